/*
 * Turns the position of a playing speech into the mouth shape to show. lips_load_file drops the
 * former speech, fills the one shared record from the lip-sync file and opens the sound;
 * lips_play_speech starts it; lips_update_speech, called each tick, moves marker_index past the
 * markers the sound has gone beyond and takes the phoneme of the same index. A change raises a
 * flag that stays up until its reader clears it. The calls must come in that order, as playing and
 * updating work on what the load left.
 */
#include "game/lips.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/gsound.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/sound/audio.h"
#include "platform/sound/sound.h"
#include "platform/ui/input.h"

namespace {

constexpr const char* kSpeechFolder = "SOUND\\SPEECH\\";
// Words 13 to 19 fill the seven timing entries, so the count reaches exactly to the end of that
// copy.
constexpr int kVersion1HeaderWords = 20;
// Two 32-bit words in the file; the same figure sizes the array in memory, so LipsMarker must stay
// exactly this large.
constexpr int kMarkerBytes = 8;
// The product is cut to a whole number: a speech volume of 32767 gives 22609.
constexpr double kSpeechVolumeShare = 0.69;

LipsData lips{};
uint8_t current_phoneme = 0;
// The phoneme at the last comparison in lips_update_speech; a difference from the current one
// raises phoneme_changed.
uint8_t reported_phoneme = 0;
bool phoneme_changed = false;
// Index of the first marker the sound has not yet passed, from 0 to marker_count.
int32_t marker_index = 0;
uint32_t start_time = 0;

// The text up to the first '.'.
std::string before_dot(const char* text) {
    // A null text counts as empty, because a std::string must not be built from a null pointer.
    std::string out(text != nullptr ? text : "");
    const size_t dot = out.find('.');
    if (dot != std::string::npos) out.resize(dot);
    return out;
}

// The text may have at most four characters; three leave the fourth byte as the terminator.
void copy_type(char* out, const char* text) {
    std::memset(out, 0, 4);
    std::memcpy(out, text, std::strlen(text));
}

// Clearing the pointer lets a second call skip the sound; the index and both flags are reset even
// when there was none.
void stop_sound() {
    if (lips.sound != nullptr) {
        soundStop(lips.sound);
        soundDelete(lips.sound);
        lips.sound = nullptr;
    }
    marker_index = 0;
    lips.flags &= ~(kLipsLoop | kLipsPlaying);
}

void free_arrays() {
    if (lips.buffer != nullptr) mem_free(lips.buffer);
    lips.buffer = nullptr;
    if (lips.phonemes != nullptr) mem_free(lips.phonemes);
    lips.phonemes = nullptr;
    if (lips.markers != nullptr) mem_free(lips.markers);
    lips.markers = nullptr;
    // The counts go to zero with the arrays because the marker loops and phoneme_at use them as
    // bounds.
    lips.phoneme_count = 0;
    lips.marker_count = 0;
}

// An index without a phoneme keeps the mouth as it is, so a file with more markers than phonemes
// holds its last shape.
uint8_t phoneme_at(int32_t index) {
    if (lips.phonemes == nullptr || index < 0 || index >= lips.phoneme_count) return current_phoneme;
    return lips.phonemes[index];
}

// Back to the first phoneme; the speech stops unless it loops.
void start_over() {
    current_phoneme = phoneme_at(0);
    marker_index = 0;
    // With the loop flag set the sound is left running and both flags stay, so the next updates
    // walk the markers again from 0.
    if ((lips.flags & kLipsLoop) == 0) {
        if (lips.sound != nullptr) soundStop(lips.sound);
        lips.flags &= ~(kLipsLoop | kLipsPlaying);
    }
}

bool read_words(File* file, int32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        if (db_read_int(file, &words[i]) != 0) return false;
    }
    return true;
}

bool read_version1(File* file) {
    int32_t words[kVersion1HeaderWords];
    if (!read_words(file, words, kVersion1HeaderWords)) return false;
    // Words 3, 5, 6 and 12 are read to keep the place in the file but are not stored.
    lips.version = words[0];
    lips.reserved_word = words[1];
    lips.flags = words[2];
    lips.sound_word = words[4];
    lips.sound_length = words[7];
    lips.start_offset = words[8];
    lips.phoneme_count = words[9];
    lips.phoneme_word = words[10];
    lips.marker_count = words[11];
    std::memcpy(lips.timing, words + 13, sizeof lips.timing);
    // 280 bytes: 8, then 12, then the file name from offset 20. The first 20 are passed over,
    // since lips_load_file sets the name and types itself.
    char names[kLipsNameSize + 12 + kLipsFileNameSize];
    if (db_read(names, 1, sizeof names, file) != sizeof names) return false;
    std::memcpy(lips.file_name, names + kLipsNameSize + 12, kLipsFileNameSize);
    // A name that fills all 260 bytes would otherwise have no end.
    lips.file_name[kLipsFileNameSize - 1] = '\0';
    lips.reserved_word = 0x5800;
    return true;
}

// This header has no start offset, timing or file name. Its last 12 bytes are unused but must be
// read, since the phonemes follow them.
bool read_version2(File* file) {
    int32_t words[8];
    if (!read_words(file, words, 8)) return false;
    lips.version = words[0];
    lips.reserved_word = words[1];
    lips.flags = words[2];
    lips.sound_word = words[3];
    lips.sound_length = words[4];
    lips.phoneme_count = words[5];
    lips.phoneme_word = words[6];
    lips.marker_count = words[7];
    char name_and_type[kLipsNameSize + 4];
    return db_read(name_and_type, 1, sizeof name_and_type, file) == sizeof name_and_type;
}

// Reads the phonemes and markers after the header. 0, or -1 (arrays freed).
int read_body(File* file, const char* path) {
    // The bytes left bound both counts. With 100 left and 20 phonemes, at most (100 - 20) / 8 = 10
    // markers pass; dividing instead of multiplying keeps a huge count from overflowing.
    const long left = db_filelength(file) - db_tell(file);
    // Counts that the rest of the file cannot hold are refused before any
    // allocation.
    if (lips.phoneme_count < 0 || lips.marker_count < 0 || lips.phoneme_count > left ||
        lips.marker_count > (left - lips.phoneme_count) / kMarkerBytes) {
        debug_printf("\nError: Lips file counts do not fit the file: %s!", path);
        free_arrays();
        return -1;
    }

    if (lips.phoneme_count > 0) {
        lips.phonemes = static_cast<uint8_t*>(internal_malloc(lips.phoneme_count));
        if (lips.phonemes == nullptr) {
            debug_printf("Out of memory in lips_load_file.'\n");
            free_arrays();
            return -1;
        }
        if (db_read(lips.phonemes, 1, static_cast<size_t>(lips.phoneme_count), file) !=
            static_cast<size_t>(lips.phoneme_count)) {
            debug_printf("lips_load_file: Error reading phoneme type.\n");
            free_arrays();
            return -1;
        }
        // A code above 41 is logged and kept, so whoever draws the head can still receive it.
        for (int32_t i = 0; i < lips.phoneme_count; ++i) {
            if (lips.phonemes[i] > kLipsPhonemeMax) {
                debug_printf("\nLoad error: Speech phoneme %d is invalid (%d)!", i, lips.phonemes[i]);
            }
        }
    }

    if (lips.marker_count > 0) {
        lips.markers =
            static_cast<LipsMarker*>(internal_malloc(lips.marker_count * kMarkerBytes));
        if (lips.markers == nullptr) {
            debug_printf("Out of memory in lips_load_file.'\n");
            free_arrays();
            return -1;
        }
        for (int32_t i = 0; i < lips.marker_count; ++i) {
            LipsMarker& marker = lips.markers[i];
            if (db_read_int(file, &marker.type) != 0 || db_read_int(file, &marker.position) != 0) {
                debug_printf("lips_load_file: Error reading marker type.");
                free_arrays();
                return -1;
            }
            if (marker.type != 0 && marker.type != 1) {
                debug_printf("\nLoad error: Speech marker %d is invalid (%d)!", i, marker.type);
            }
            if (i == 0 && marker.position != 0) {
                debug_printf("Load error: Speech marker 0 has invalid position(%d)!", marker.position);
            }
            // An out-of-order marker stays in the list; the update passes it in the same loop as
            // the higher one before it.
            if (i > 0 && marker.position < lips.markers[i - 1].position) {
                debug_printf("Load error: Speech marker %d has invalid position(%d)!", i,
                             marker.position);
            }
        }
    }
    return 0;
}

void load_sound(const std::string& path) {
    lips.sound = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit);
    if (lips.sound == nullptr) {
        debug_printf("\nsoundAllocate falied in lips_make_speech!");
        return;
    }
    if (soundSetFileIO(lips.sound, AudioOpen, AudioClose, AudioRead, AudioWrite, AudioSeek,
                       AudioTell, AudioFileSize) != 0) {
        debug_printf("Ack!");
        debug_printf("Error!");
    }
    // On failure the null pointer is what marks the record as having no speech, and the timing
    // entries stay as they were.
    if (soundLoad(lips.sound, path.c_str()) != 0) {
        soundDelete(lips.sound);
        lips.sound = nullptr;
        debug_printf("lips_make_speech: soundLoad failed with path ");
        debug_printf("%s -- file probably doesn't exist.\n", path.c_str());
        return;
    }
    // The division comes first and drops its remainder: 1000 bytes over 30 markers give 33 * 8 =
    // 264. Entries 4 and 6 are left alone.
    lips.timing[0] = lips.marker_count > 0 ? lips.sound_length / lips.marker_count * 8 : 0;
    lips.timing[1] = 0;
    lips.timing[2] = 50;
    lips.timing[3] = 100;
    lips.timing[5] = 0;
}

}  // namespace

int lips_load_file(const char* name, const char* head) {
    // The dot is cut before the length: "HELLO1234.TXT" becomes "HELLO123".
    const std::string base = before_dot(name).substr(0, kLipsNameSize);
    const std::string folder = before_dot(head);
    const std::string lip_path = kSpeechFolder + folder + "\\" + base + ".LIP";
    const std::string sound_path = kSpeechFolder + folder + "\\" + base + ".ACM";

    // Both go before the file is opened, so a load that fails leaves neither old markers nor an
    // old sound.
    free_arrays();
    stop_sound();

    File* file = db_open(lip_path.c_str(), "rb");
    if (file != nullptr) {
        int32_t version = 0;
        // The version is only peeked at; the seek goes back because both header readers read it
        // again as word 0.
        bool header = db_read_int(file, &version) == 0 && db_seek(file, 0, SEEK_SET) == 0;
        bool known = true;
        if (header && version == 1) {
            debug_printf("\nLoading old save-file version (1)");
            header = read_version1(file);
        } else if (header && version == 2) {
            debug_printf("\nLoading current save-file version (2)");
            header = read_version2(file);
        } else if (header) {
            debug_printf("\nError: Lips file WRONG version: %s!", lip_path.c_str());
            // The body of an unknown version is not read, and the counts stay at the zero
            // free_arrays gave them.
            known = false;
        }
        if (!header) {
            // A header that broke off late may have stored its counts already, with no arrays
            // behind them.
            free_arrays();
            db_close(file);
            return -1;
        }
        if (known && read_body(file, lip_path.c_str()) == -1) {
            db_close(file);
            return -1;
        }
        db_close(file);
    }

    // Replaces the offset of a version 1 header too, so speech begins at the start of the sound.
    lips.start_offset = 0;
    copy_type(lips.types[0], "ACM");
    copy_type(lips.types[1], "TXT");
    copy_type(lips.types[2], "LIP");
    std::memset(lips.name, 0, sizeof lips.name);
    // A name of eight characters fills the field without a terminator, so read it by its size.
    std::memcpy(lips.name, base.data(), base.size());

    load_sound(sound_path);

    marker_index = 0;
    current_phoneme = lips.phoneme_count > 0 ? lips.phonemes[0] : 0;
    return 0;
}

int lips_play_speech() {
    lips.flags |= kLipsPlaying;
    marker_index = 0;
    if (soundSetPosition(lips.sound, lips.start_offset) != 0) {
        debug_printf("Failed set of start_offset!\n");
    }
    // Skips the markers before the start offset; with offset 0 and no negative positions none is
    // skipped.
    while (marker_index < lips.marker_count &&
           lips.markers[marker_index].position < lips.start_offset) {
        current_phoneme = phoneme_at(marker_index + 1);
        ++marker_index;
    }
    soundVolume(lips.sound, static_cast<int>(gsound_speech_volume_get() * kSpeechVolumeShare));
    start_time = time_now();
    if (soundPlay(lips.sound) != 0) {
        debug_printf("Failed play!\n");
        marker_index = 0;
        soundStop(lips.sound);
        lips.flags &= ~(kLipsLoop | kLipsPlaying);
    }
    return 0;
}

void lips_update_speech() {
    if (lips.flags & kLipsPlaying) {
        const int position = soundGetPosition(lips.sound);
        // Several markers may pass in one tick and the last one counts: with markers at 0, 500,
        // 900 and 1400 and the sound at 950, phoneme 2 becomes current and the index is 3.
        while (marker_index < lips.marker_count && position > lips.markers[marker_index].position) {
            current_phoneme = phoneme_at(marker_index);
            ++marker_index;
            if (marker_index == lips.marker_count) {
                start_over();
                break;
            }
        }
        // While the last marker is awaited, a position below that of marker 3 means the sound has
        // already wrapped to its start. With five markers or fewer, marker 0 is the reference
        // instead.
        if (lips.marker_count > 0 && marker_index >= lips.marker_count - 1) {
            int reference = 3;
            if (lips.marker_count <= 5) {
                debug_printf("Error: Too few markers to stop speech!");
                reference = 0;
            }
            if (position < lips.markers[reference].position) start_over();
        }
    }
    // Compared once after all moves, so shapes passed within one tick are not reported.
    if (current_phoneme != reported_phoneme) {
        reported_phoneme = current_phoneme;
        phoneme_changed = true;
    }
    // Runs even when no speech plays, as it serves the whole sound layer.
    soundContinueAll();
}

// Ends with null pointers and zero counts, so a repeated call finds nothing left to free.
int lips_free_speech() {
    if (lips.buffer != nullptr) mem_free(lips.buffer);
    lips.buffer = nullptr;
    if (lips.phonemes != nullptr) mem_free(lips.phonemes);
    lips.phonemes = nullptr;
    lips.phoneme_count = 0;
    stop_sound();
    if (lips.markers != nullptr) mem_free(lips.markers);
    lips.markers = nullptr;
    lips.marker_count = 0;
    return 0;
}

const LipsData* lips_data() {
    return &lips;
}

int lips_current_phoneme() {
    return current_phoneme;
}

bool lips_phoneme_changed() {
    return phoneme_changed;
}

void lips_clear_phoneme_changed() {
    phoneme_changed = false;
}
