// Saving and loading a whole game. SaveSlot of the sample game on a small
// map with 19 more working map states of about 300 KB and the automap,
// against writing the same files with the same bytes through plain write and
// gzwrite (the map states and the automap read from the same sources) with
// the same syncs and the same folder swap; LoadSlot of that save against
// reading the same files raw.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "platform/text/font_aaf.h"
#include "platform/text/font_manager.h"
#include "support/game_session.h"
#include "support/save_game_world.h"
#include "world/object.h"
#include "writers/map_writer.h"
#include "writers/object_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExtraMaps = 19;
constexpr int kSlot = 1;

// A working map state of about 300 KB: three elevations of floors drawn from
// a few tiles in runs, and about 2,000 objects.
std::vector<unsigned char> map_state(int number) {
    std::mt19937 draw(static_cast<unsigned>(number));
    MapFixture map;
    char name[32];
    std::snprintf(name, sizeof name, "AREA%.2d.MAP", number);
    map.name = name;
    map.number = number;
    map.flags = 1;
    for (auto& squares : map.squares) {
        squares.resize(kMapFixtureSquares);
        int floor = 1;
        for (int32_t& square : squares) {
            if (draw() % 8 == 0) floor = 2 + static_cast<int>(draw() % 40);
            square = map_square(floor, 1);
        }
    }
    const std::vector<ObjectFixture> sample = object_sample_objects();
    for (int i = 0; i < 400; ++i) {
        for (ObjectFixture object : sample) {
            object.id = 1000 + i;
            object.tile = static_cast<int32_t>(draw() % 40000);
            map.objects[0].push_back(object);
        }
    }
    return map_file_bytes(map);
}

std::vector<unsigned char> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

// The entry of a folder whose name matches in any case (the name itself when
// there is none yet).
fs::path child_nocase(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string found = entry.path().filename().string();
        if (found.size() == name.size() &&
            std::equal(found.begin(), found.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return entry.path();
        }
    }
    return folder / name;
}

bool sync_path(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// A session of the sample game at the main menu with the small map loaded and
// the extra map states written; body runs inside it.
void with_game(benchmark::State& state, const std::function<void(const fs::path&)>& body) {
    // A whole game starts only in a process where no other case keeps a
    // world of its own started.
    if (obj_dude != nullptr) {
        state.SkipWithError("another case of this process keeps a world started");
        return;
    }
    // Fonts another case of this process left loaded (with the memory
    // procedures of before the game's start) go first: the game loads its own.
    font_aaf_exit();
    fon_exit();
    font_managers_clear();
    GameSession session;
    if (!session.ok()) {
        state.SkipWithError("the session did not start");
        return;
    }
    save_game_write_maps(session.folder());
    bool ran = false;
    session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        ran = true;
        {
            SaveGameWorld world;
            if (world.ok()) {
                const fs::path data = session.folder().path() / "data";
                const fs::path maps = child_nocase(data, "MAPS");
                fs::create_directories(maps);
                for (int i = 0; i < kExtraMaps; ++i) {
                    char name[32];
                    std::snprintf(name, sizeof name, "AREA%.2d.SAV", i + 1);
                    std::ofstream out(maps / name, std::ios::binary | std::ios::trunc);
                    const std::vector<unsigned char> bytes = map_state(i + 1);
                    out.write(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<long>(bytes.size()));
                }
                loadsave_set_current_slot(kSlot);
                body(data);
            } else {
                state.SkipWithError("the map did not load");
            }
        }
        game.key(27);
        game.poll(5);
    });
    loadsave_set_current_slot(0);
    if (!ran) {
        state.SkipWithError("the game did not reach its menu");
    } else if (!GameSession::failures().empty()) {
        state.SkipWithError(GameSession::failures()[0].c_str());
    }
}

fs::path slot_path(const fs::path& data) {
    char name[32];
    std::snprintf(name, sizeof name, "SLOT%.2d", kSlot + 1);
    return child_nocase(child_nocase(data, "SAVEGAME"), name);
}

void BM_SaveSlot(benchmark::State& state) {
    with_game(state, [&](const fs::path&) {
        for (auto _ : state) {
            if (SaveSlot() != 0) {
                state.SkipWithError("the save failed");
                break;
            }
        }
    });
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slot's files written by hand: SAVE.DAT as the save made it, every other
// file compressed from its working source, each synced, the folder synced and
// swapped in.
void BM_SaveSlotBaseline(benchmark::State& state) {
    with_game(state, [&](const fs::path& data) {
        if (SaveSlot() != 0) {
            state.SkipWithError("the save failed");
            return;
        }
        const fs::path slot = slot_path(data);
        const std::vector<unsigned char> save_dat = read_file(slot / "SAVE.DAT");
        std::vector<fs::path> sources;
        for (const auto& entry : fs::directory_iterator(slot)) {
            const std::string name = entry.path().filename().string();
            if (name == "SAVE.DAT" || !entry.is_regular_file()) continue;
            const fs::path maps = child_nocase(data, "MAPS");
            sources.push_back(child_nocase(maps, name == "AUTOMAP.SAV" ? "AUTOMAP.DB" : name));
        }
        const fs::path saves = child_nocase(data, "SAVEGAME");
        const fs::path temporary = saves / "BASELINE.TMP";
        const fs::path target = saves / "BASELINE";
        const fs::path old = saves / "BASELINE.OLD";
        fs::create_directories(target);
        std::vector<char> block(1 << 16);
        bool ok = true;
        for (auto _ : state) {
            fs::remove_all(temporary);
            ok = fs::create_directory(temporary) && fs::create_directory(temporary / "proto") &&
                 fs::create_directory(temporary / "proto/critters") &&
                 fs::create_directory(temporary / "proto/items");
            const int fd = open((temporary / "SAVE.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ok = ok && fd >= 0 &&
                 write(fd, save_dat.data(), save_dat.size()) == static_cast<ssize_t>(save_dat.size());
            if (fd >= 0) ok = ok && fsync(fd) == 0 && close(fd) == 0;
            for (const fs::path& source : sources) {
                const std::string name =
                    source.filename() == "AUTOMAP.DB" ? "AUTOMAP.SAV" : source.filename().string();
                FILE* in = std::fopen(source.c_str(), "rb");
                gzFile out = gzopen((temporary / name).c_str(), "wb");
                ok = ok && in != nullptr && out != nullptr;
                while (ok) {
                    const size_t got = std::fread(block.data(), 1, block.size(), in);
                    if (got == 0) break;
                    ok = gzwrite(out, block.data(), static_cast<unsigned>(got)) == static_cast<int>(got);
                }
                if (in != nullptr) std::fclose(in);
                if (out != nullptr) ok = gzclose(out) == Z_OK && ok;
                ok = ok && sync_path(temporary / name);
            }
            for (const char* folder : {"proto/critters", "proto/items", "proto", ""}) {
                ok = ok && sync_path(temporary / folder);
            }
            fs::rename(target, old);
            fs::rename(temporary, target);
            fs::remove_all(old);
            ok = ok && sync_path(saves);
            if (!ok) {
                state.SkipWithError("the baseline could not write");
                break;
            }
        }
    });
}
BENCHMARK(BM_SaveSlotBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// A game's data folder was made long before it loads a save, while the
// session's was made a moment ago: the file layer reads the listing of a
// folder changed within the last second afresh at every lookup that misses.
// The load is timed once the folders it does not change have settled.
void let_folders_settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

void BM_LoadSlot(benchmark::State& state) {
    with_game(state, [&](const fs::path&) {
        if (SaveSlot() != 0 || ReadSlotList() != kSaveSlotCount) {
            state.SkipWithError("the save failed");
            return;
        }
        let_folders_settle();
        for (auto _ : state) {
            if (LoadSlot(kSlot) != 0) {
                state.SkipWithError("the load failed");
                break;
            }
        }
    });
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every file of the slot read into memory as it is.
void BM_LoadSlotBaseline(benchmark::State& state) {
    with_game(state, [&](const fs::path& data) {
        if (SaveSlot() != 0) {
            state.SkipWithError("the save failed");
            return;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(slot_path(data))) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        for (auto _ : state) {
            size_t total = 0;
            for (const fs::path& file : files) total += read_file(file).size();
            const size_t bytes_read = total;
            benchmark::DoNotOptimize(bytes_read);
        }
    });
}
BENCHMARK(BM_LoadSlotBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
