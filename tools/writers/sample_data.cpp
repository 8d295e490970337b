/*
 * Keeps one table of named writer steps and runs them to fill a folder with files. Static
 * initialisers add the steps, the run functions look up one or walk them all, and the file helpers
 * put a step's bytes on disk.
 */
#include "writers/sample_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

// The local static is built on the first call, so registrations from other files work in whatever
// order their static initialisers run. Names sort as text: "20-palette" comes before "40-scripts".
std::map<std::string, std::function<bool(const std::filesystem::path&)>>& registry() {
    static std::map<std::string, std::function<bool(const std::filesystem::path&)>> steps;
    return steps;
}

}  // namespace

bool sample_data_register(const std::string& name,
                          std::function<bool(const std::filesystem::path&)> write) {
    // A second step of the same name replaces the first.
    registry()[name] = std::move(write);
    return true;
}

std::vector<SampleDataStep> sample_data_steps() {
    std::vector<SampleDataStep> steps;
    for (const auto& [name, write] : registry()) steps.push_back({name, write});
    return steps;
}

bool sample_data_write_step(const std::string& name, const std::filesystem::path& root) {
    const auto found = registry().find(name);
    return found != registry().end() && found->second(root);
}

bool sample_data_write_all(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    bool ok = true;
    for (const auto& step : sample_data_steps()) {
        // A failed step is reported but does not keep the later ones from running.
        if (!step.write(root)) {
            std::fprintf(stderr, "sample data step %s failed\n", step.name.c_str());
            ok = false;
        }
    }
    return ok;
}

bool sample_data_write_file(const std::filesystem::path& root, const std::string& relative,
                            const std::vector<unsigned char>& bytes) {
    std::filesystem::path path = root / relative;
    std::error_code ec;
    // The error code is ignored because a missing folder makes the open below fail, which turns
    // the result false.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool sample_data_write_text(const std::filesystem::path& root, const std::string& relative,
                            const std::string& text) {
    return sample_data_write_file(root, relative,
                                  std::vector<unsigned char>(text.begin(), text.end()));
}
