// Where the engine's path texts meet the operating system. The engine names
// paths with '\' (or '/') between components and in any letter case; here they
// are split and every component is found case-insensitively (ASCII) in its
// folder. Folder listings are cached and read again when a folder's times
// change. A folder changed within the last second may change again within the
// same tick of the file system's clock without its times moving, so its
// listing is read afresh for every look-up, unless the changes since it was
// read are this program's own through this module: those the cached listing
// takes as they are made (a listing kept so is read once more when the folder
// has settled). Moving or making a folder drops every cached listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

// Resolves the path of an existing file or folder to its name on disk.
// An exact match of a component wins over a case-folded one. False when a
// component is missing.
bool os_path_resolve(const char* path, std::string& out);

// Resolves a path that is about to be created or replaced: every folder on the
// way must exist; the last component reuses the name of an existing entry
// whatever its case (so no case twins appear), else it is taken as given.
bool os_path_resolve_for_write(const char* path, std::string& out);

// True when the path names an existing folder / regular file.
bool os_path_is_folder(const char* path);
bool os_path_is_file(const char* path);

// fopen over a resolved path. Only regular files open; a mode that writes
// ('w', 'a' or '+') resolves for writing; a file it creates counts as a change
// of its folder. The name on disk is stored through resolved when given.
FILE* os_path_fopen(const char* path, const char* mode, std::string* resolved = nullptr);

// Creates one folder (its parent must exist). True when it exists afterwards.
bool os_path_make_folder(const char* path);
// Creates the folder with every missing folder above it.
bool os_path_make_folders(const char* path);

// remove / rename over resolved paths; 0 on success, -1 on failure.
int os_path_remove(const char* path);
int os_path_rename(const char* from, const char* to);
// Gives the existing file `from` a second name `to` (a hard link: one file,
// two names), following a symbolic link at `from`. Fails when `to` exists
// (EEXIST) and for a folder. 0, or -1 with errno set (EXDEV, EPERM, EMLINK or
// EOPNOTSUPP where the file system cannot link there).
int os_path_link(const char* from, const char* to);

// Exchanges two existing folders (or files) atomically where the file system
// can; 0, or -1 (errno EINVAL or ENOSYS when it cannot exchange at all).
int os_path_exchange(const char* a, const char* b);
// Flushes a file's or a folder's contents to the disk; 0 or -1.
int os_path_sync(const char* path);
// Flushes every file and folder below a folder, and the folder; 0 or -1.
int os_path_sync_tree(const char* path);
// Removes a folder with everything in it (a missing one is fine); 0 or -1.
int os_path_remove_tree(const char* path);

// Test seam over the operations that change the disk (opening a file for
// writing, writes, closes of written files, copies' blocks, folder creation,
// renames, exchanges, removals, syncs): with n > 0 the nth such operation from
// now fails with ENOSPC; 0 turns the seam off. os_path_operation_count gives the operations counted
// since the last set.
void os_path_fail_operation(int n);
// The same count ends the process instead: with n > 0, _exit(kOsPathEndedExit)
// just before the nth operation from now, as a kill there would (nothing is
// flushed, no exit handler runs); 0 turns it off. Only for forked test children.
constexpr int kOsPathEndedExit = 77;
void os_path_exit_at_operation(int n);
int os_path_operation_count();
// Counts one operation; false when the seam makes it fail (errno is then set).
bool os_path_operation_allowed();

// Test seam: the clock that tells whether a folder has settled runs the given
// number of seconds ahead (0 puts it right), so a folder changed a moment ago
// counts as changed long ago.
void os_path_shift_clock(int seconds);

// Drops every cached folder listing.
void os_path_forget();
// Counts the changes this program makes through this module (files created,
// renamed, linked or removed, folders made or moved) and the drops of cached
// listings: whatever was found on disk or missing (or in the search path,
// whose changes drop the listings too) stays so while the count stays the
// same, unless another program changes it.
uint32_t os_path_change_count();

// Paths a reader found missing, remembered while the change count stays the
// same, so that a file looked for at every map load (a map's variables, a
// script program) is not looked for on disk again each time. A file another
// program puts into the data folders meanwhile is not seen until this program
// changes them (or the search path). Holds up to kLimit paths, then starts
// again. Each reader keeps its own.
class OsPathMisses {
  public:
    static constexpr size_t kLimit = 256;
    // True when the path was noted missing and nothing changed since.
    bool known(const char* path);
    void note(const char* path);
    void forget();

  private:
    std::unordered_set<std::string> paths_;
    uint32_t changes_ = 0;
};

// True for a name that stays inside the folder it is looked up in: relative,
// no leading separator, no drive letter, no ".." component. Names that come
// from game data or saved games are checked with it before use.
bool os_path_is_safe_name(const char* name);

// ASCII case-insensitive comparison (letters folded to lower case, then byte
// order), independent of the locale: '\' and '_' sort before letters.
int os_path_compare_nocase(const char* a, const char* b);
inline char os_path_fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
