// Replays fuzz targets' seed corpora as ordinary tests:
//   fuzz_replay NAME PATH...
// runs every file of the folders (or files) named through the target NAME
// once, then the empty input. Every target is built into this one program.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "replay_targets.h"

namespace {

int replay_file(const ReplayTarget& target, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so overreads show up under ASan.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    target.run(data.empty() ? nullptr : data.data(), data.size());
    return 1;
}

const ReplayTarget* find_target(const char* name) {
    for (size_t i = 0; i < kReplayTargetCount; ++i) {
        if (std::strcmp(kReplayTargets[i].name, name) == 0) return &kReplayTargets[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const ReplayTarget* target = argc > 1 ? find_target(argv[1]) : nullptr;
    if (target == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replay NAME PATH...; NAME is one of:\n");
        for (size_t i = 0; i < kReplayTargetCount; ++i) {
            std::fprintf(stderr, "  %s\n", kReplayTargets[i].name);
        }
        return 2;
    }
    if (target->init != nullptr) target->init(&argc, &argv);
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) count += replay_file(*target, entry.path());
            }
        } else if (std::filesystem::is_regular_file(arg)) {
            count += replay_file(*target, arg);
        }
    }
    // The empty input is always part of the corpus.
    target->run(nullptr, 0);
    std::printf("replayed %d inputs through %s\n", count + 1, target->name);
    return count > 0 ? 0 : 1;
}
