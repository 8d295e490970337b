// The audio file layer on arbitrary bytes, as a compressed and as a plain
// sound, from a plain file (the Audiof set) and from an archive entry through
// the data-file layer (the Audio set): open, size, reads, seeks forward
// (skipping decoded samples), backward (decoding again from the start) and
// relative, tell.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/sound/audio.h"
#include "platform/sound/audio_file.h"
#include "platform/sound/sound.h"
#include "writers/dat_writer.h"

namespace {

struct Set {
    int (*init)(AudioQueryProc);
    void (*exit)();
    int (*open)(const char*, int);
    int (*close)(int);
    int (*read)(int, void*, unsigned int);
    long (*seek)(int, long, int);
    long (*tell)(int);
    long (*size)(int);
};

const Set kAudiof = {AudiofInit, AudiofExit, AudiofOpen, AudiofClose,
                     AudiofRead, AudiofSeek, AudiofTell, AudiofFileSize};
const Set kAudio = {AudioInit, AudioExit, AudioOpen, AudioClose,
                    AudioRead, AudioSeek, AudioTell, AudioFileSize};

// Names ending in ".acm" are compressed.
bool by_extension(char* name) {
    const std::string text(name);
    return text.size() >= 4 && text.compare(text.size() - 4, 4, ".acm") == 0;
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        path = std::filesystem::temp_directory_path() /
               ("vantrel2-audio-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& folder() {
    static const Folder made;
    return made.path;
}

void exercise(const Set& set, const std::string& name) {
    const int handle = set.open(name.c_str(), kSoundOpenBinary);
    if (handle <= 0) return;
    char copy[260];
    std::snprintf(copy, sizeof(copy), "%s", name.c_str());
    const bool compressed = by_extension(copy);
    const long size = set.size(handle);
    std::vector<uint8_t> buffer(4096);
    long total = 0;
    // Read to the end, bounded.
    for (int round = 0; round < 512; ++round) {
        const int n = set.read(handle, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0 || n > static_cast<int>(buffer.size())) __builtin_trap();
        if (n == 0) break;
        total += n;
    }
    if (size >= 0 && total > size) __builtin_trap();
    for (long target : {size / 2, size / 4, size - 2, 0L, size + 10}) {
        // A compressed handle's seek returns where decoding stands; a plain
        // one returns the stream's seek result.
        const long at = set.seek(handle, target, SEEK_SET);
        if (compressed && at >= 0 && set.tell(handle) != at) __builtin_trap();
        set.read(handle, buffer.data(), 64);
    }
    set.seek(handle, 100, SEEK_CUR);
    set.seek(handle, -50, SEEK_CUR);
    set.seek(handle, -10, SEEK_END);
    set.read(handle, buffer.data(), 64);
    set.close(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    const std::vector<unsigned char> bytes(data, data + size);
    {
        FILE* out = std::fopen((folder() / "x.acm").c_str(), "wb");
        if (out == nullptr) return 0;
        if (size > 0) std::fwrite(data, 1, size, out);
        std::fclose(out);
        std::filesystem::copy_file(folder() / "x.acm", folder() / "x.raw",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    kAudiof.init(by_extension);
    for (const char* name : {"x.acm", "x.raw"}) exercise(kAudiof, (folder() / name).string());
    kAudiof.exit();

    DatWriter archive;
    archive.add("SOUND\\X.ACM", bytes, true);
    archive.add("SOUND\\Y.ACM", bytes, false);
    archive.add("SOUND\\X.RAW", bytes, false);
    if (!archive.write(folder() / "master.dat")) return 0;
    if (db_init((folder() / "master.dat").c_str(), nullptr, nullptr, 0) != 0) return 0;
    kAudio.init(by_extension);
    for (const char* name : {"sound\\x.acm", "sound\\y.acm", "sound\\x.raw"}) exercise(kAudio, name);
    kAudio.exit();
    db_exit();
    return 0;
}
