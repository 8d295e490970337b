// The sample data set for tests: written once per test process into a folder
// of its own, then copied into each test's folder. Writing the whole set
// (palettes, compressed archives, sounds) costs far more than copying it.
#pragma once

#include <filesystem>

// Puts the whole sample data set under root (created if missing), as
// sample_data_write_all would. Returns false when the set could not be
// written or copied.
bool sample_data_copy_to(const std::filesystem::path& root);
