// The sample data set: every writer of our own data registers a step that adds
// its files to the set. tools/make_sample_data runs all steps into one folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct SampleDataStep {
    std::string name;
    // Writes the step's files below root; returns false on failure.
    std::function<bool(const std::filesystem::path& root)> write;
};

// Registers a step (from a static initialiser). Steps run in name order.
bool sample_data_register(const std::string& name,
                          std::function<bool(const std::filesystem::path&)> write);
std::vector<SampleDataStep> sample_data_steps();
// Runs the one step of that name; false when there is none or it fails.
bool sample_data_write_step(const std::string& name, const std::filesystem::path& root);

// Runs every step; returns false when any fails.
bool sample_data_write_all(const std::filesystem::path& root);

// Writes bytes to root/relative, creating folders.
bool sample_data_write_file(const std::filesystem::path& root, const std::string& relative,
                            const std::vector<unsigned char>& bytes);
bool sample_data_write_text(const std::filesystem::path& root, const std::string& relative,
                            const std::string& text);

#define SAMPLE_DATA_CONCAT2(a, b) a##b
#define SAMPLE_DATA_CONCAT(a, b) SAMPLE_DATA_CONCAT2(a, b)
// SAMPLE_DATA_STEP("20-palette", [](const std::filesystem::path& root) { ... });
#define SAMPLE_DATA_STEP(name, fn) \
    static const bool SAMPLE_DATA_CONCAT(sample_step_, __LINE__) = sample_data_register(name, fn)
