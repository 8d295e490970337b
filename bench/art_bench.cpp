#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/memory/cache.h"
#include "platform/files/db.h"
#include "writers/art_sample.h"
#include "support/temp_folder.h"
#include "world/art.h"
#include "world/gconfig.h"

namespace {

// The sample art as loose files, found through the data-file layer.
class ArtBenchData {
  public:
    ArtBenchData() {
        for (const auto& [name, bytes] : art_sample_files()) {
            std::string native = "data/" + name;
            for (char& c : native) {
                if (c == '\\') c = '/';
            }
            folder_.write(native, bytes);
        }
        cwd_ = std::make_unique<ScopedCwd>(folder_.path());
        config_init(&game_config);
        db_init("data", nullptr, nullptr, 0);
        art_init();
    }
    ~ArtBenchData() {
        art_exit();
        db_exit();
        config_exit(&game_config);
    }

  private:
    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
};

std::vector<Fid> sample_ids() {
    return {art_fid_make(kArtTiles, 1, 0, 0, 0), art_fid_make(kArtTiles, 2, 0, 0, 0),
            art_fid_make(kArtWalls, 1, 0, 0, 0), art_fid_make(kArtCritters, 0, 0, 0, 0),
            art_fid_make(kArtInterface, 1, 0, 0, 0)};
}

// Lock and unlock of frame files already in the art cache.
void BM_ArtLockHit(benchmark::State& state) {
    ArtBenchData data;
    const std::vector<Fid> ids = sample_ids();
    size_t i = 0;
    for (auto _ : state) {
        CacheEntry* handle = nullptr;
        benchmark::DoNotOptimize(art_lock_fid(ids[i], &handle));
        art_unlock_handle(handle);
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_ArtLockHit);

// Lock, one frame's pixels and unlock, as a drawing routine does.
void BM_ArtLockFramePixelsHit(benchmark::State& state) {
    ArtBenchData data;
    const std::vector<Fid> ids = sample_ids();
    size_t i = 0;
    for (auto _ : state) {
        CacheEntry* handle = nullptr;
        benchmark::DoNotOptimize(art_lock_frame_pixels(ids[i], 0, 0, &handle));
        art_unlock_handle(handle);
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_ArtLockFramePixelsHit);

// Baseline: the same ids looked up in a hash map of loaded blocks.
void BM_UnorderedMapLookup(benchmark::State& state) {
    const std::vector<Fid> ids = sample_ids();
    std::unordered_map<Fid, std::vector<unsigned char>> blocks;
    for (Fid id : ids) blocks[id].resize(64);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(blocks.find(ids[i])->second.data());
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace
