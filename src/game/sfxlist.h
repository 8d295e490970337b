// The list of sound-effect files: every compressed effect in the effects
// folder with its decoded and compressed sizes, sorted by name without regard
// to case. Read from "SNDLIST.LST" in that folder, or built by scanning the
// folder (and then written there). Entry i is named by the handle 2 × (i + 1),
// which is also the effect cache's key.
//
// SNDLIST.LST: the entry count, then per entry four lines: the name, the
// decoded length (bytes of 16-bit samples), the file size and 0. A list that
// does not read whole (a bad count, a missing line, a size below 1) is built
// again from the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kSfxListMaxEntries = 10000;

// Loads or builds the list. 0, or 1 on failure (nothing kept).
int sfxlist_init(const char* folder);
void sfxlist_exit();
// Frees every entry of the list (count 0); the folder and the loaded state
// stay.
void sfxlist_free_entries();
// 0 and the handle when the path is the list's folder followed by a listed
// name (both without regard to case); else 1.
int sfxlist_find(const char* path, int32_t* handle);
// 0, or 2 for an invalid handle.
int sfxlist_get_decoded_size(int32_t handle, int32_t* size);
int sfxlist_get_file_size(int32_t handle, int32_t* size);
// Folder + name in a block from internal_malloc that the caller frees: 0, 2
// for an invalid handle, 1 when memory runs out.
int sfxlist_get_path(int32_t handle, char** out);
bool sfxlist_is_valid_handle(int32_t handle);
// Entries listed (0 when not loaded).
int32_t sfxlist_count();

struct SfxListEntry {
    std::string name;        // file name with extension, as listed
    int32_t decoded_length;  // sample count × 2
    int32_t file_size;       // bytes of the compressed file
    int32_t spare;           // written as 0
};
// Parses the text of a list file (lines of at most 255 characters); false
// when it is damaged: a count outside 0..10000, a missing or non-numeric line,
// an empty or unsafe name, a file size below 1 or a negative decoded length.
bool sfxlist_parse(const char* text, size_t size, std::vector<SfxListEntry>* out);
