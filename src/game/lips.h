// Lip-sync files: the mouth shapes (phonemes) of a spoken line and the sound
// positions at which each begins, played beside the line's speech so that a
// talking head moves its lips in step. One record exists; a new load replaces
// the speech before it.
#pragma once

#include <cstdint>

struct Sound;

constexpr int kLipsPhonemeMax = 41;
constexpr int kLipsNameSize = 8;
constexpr int kLipsFileNameSize = 260;
// Flag bits.
constexpr int32_t kLipsLoop = 0x1;     // the speech starts over after its last marker
constexpr int32_t kLipsPlaying = 0x2;

struct LipsMarker {
    int32_t type;      // 0 or 1
    int32_t position;  // sound position in bytes, never below the one before
};

// The record, fields in file order.
struct LipsData {
    int32_t version;  // 1 or 2
    int32_t reserved_word;
    int32_t flags;
    Sound* sound;
    int32_t sound_word;
    void* buffer;
    uint8_t* phonemes;
    int32_t sound_length;
    int32_t start_offset;
    int32_t phoneme_count;
    int32_t phoneme_word;
    int32_t marker_count;
    LipsMarker* markers;
    int32_t timing[7];
    char name[kLipsNameSize];
    char types[3][4];
    char file_name[kLipsFileNameSize];
};

// Loads "SOUND\SPEECH\<head>\<name>.LIP" (the name cut at its first '.' and to
// 8 characters) and the speech "SOUND\SPEECH\<head>\<name>.ACM". 0; -1 when
// the file's header, phonemes or markers cannot be read or memory runs out.
// Bad phoneme codes and markers are only logged; a missing lip-sync file or a
// version other than 1 and 2 leaves no phonemes and no markers; a missing
// sound is logged and the head then stays still.
int lips_load_file(const char* name, const char* head);
// Starts the loaded speech from its start offset. 0.
int lips_play_speech();
// Follows the speech's position: the current phoneme is the one whose marker
// the sound has passed. Called each tick while the head talks.
void lips_update_speech();
// Stops and deletes the speech and frees the arrays. 0.
int lips_free_speech();

// The record, the current phoneme, and whether it changed since the flag was
// last cleared (the dialogue screen reads and clears it).
const LipsData* lips_data();
int lips_current_phoneme();
bool lips_phoneme_changed();
void lips_clear_phoneme_changed();
