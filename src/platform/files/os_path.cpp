#include "platform/files/os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// How far a cached listing may be trusted while its folder's times stay the same.
enum class Trust {
    // Read when the folder had not changed for over a second: a later change
    // falls in a later tick of the file system's clock and moves its times.
    kSettled,
    // Read while the folder was still changing: another program may change it
    // again within the same clock tick without moving its times, so it is read
    // afresh for every look-up; kept only as the base of this program's next
    // change to the folder.
    kRead,
    // Kept up to date through this program's own changes since it was read,
    // stamped with the folder's times right after the latest one: trusted
    // while those times stay, read again once the folder has settled.
    kKept,
};

struct Listing {
    struct timespec mtime {};
    struct timespec ctime {};
    // Folded name -> name on disk (the smallest in byte order among case twins).
    std::unordered_map<std::string, std::string> names;
    // Case twins seen: a removal cannot tell which of them the entry still names.
    bool twins = false;
    Trust trust = Trust::kRead;
};

std::unordered_map<std::string, Listing> listings;
// Bumped with every drop of cached listings, whole or of one folder.
uint32_t change_count = 0;

// The failing-operation seam: operations counted since the last set, and the
// one that fails (0: none); the one before which the process ends (0: none).
int operation_count = 0;
int failing_operation = 0;
int ending_operation = 0;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = os_path_fold(c);
    return out;
}

std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Seconds added to the clock by the test seam.
int clock_offset = 0;

// A folder changed within the last second may change again within the same
// tick of the file system's clock without its times moving, so a listing read
// then is not trusted for later look-ups.
bool settled(const struct stat& st) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += clock_offset;
    return now.tv_sec - st.st_ctim.tv_sec > 1 && now.tv_sec - st.st_mtim.tv_sec > 1;
}

bool read_listing(const std::string& folder, const struct stat& st, Listing& listing) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    listing.mtime = st.st_mtim;
    listing.ctime = st.st_ctim;
    listing.names.clear();
    listing.twins = false;
    listing.trust = settled(st) ? Trust::kSettled : Trust::kRead;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto [it, inserted] = listing.names.emplace(fold(name), name);
        if (inserted) continue;
        listing.twins = true;
        if (name < it->second) it->second = name;
    }
    closedir(dir);
    return true;
}

std::string listing_key(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

// True when a cached listing shows the folder (whose stat was taken just now)
// as it is, by the rule above.
bool trusted(const Listing& listing, const struct stat& st) {
    if (!same_time(listing.mtime, st.st_mtim) || !same_time(listing.ctime, st.st_ctim)) {
        return false;
    }
    return listing.trust == Trust::kSettled || (listing.trust == Trust::kKept && !settled(st));
}

// The listing of a folder whose stat was taken just now: the cached one when
// it can be trusted, else read afresh.
Listing* listing_of(const std::string& key, const struct stat& st) {
    auto found = listings.find(key);
    if (found != listings.end() && trusted(found->second, st)) return &found->second;
    Listing& listing = listings[key];
    if (read_listing(key, st, listing)) return &listing;
    listings.erase(key);
    return nullptr;
}

// Finds one component in a folder: the exact name first, then a case-folded
// one. A cached listing that can be trusted answers both without asking for
// the exact name on disk. checked is set to the folder's listing when it was
// checked against the folder's times (or read) on the way.
bool find_component(const std::string& folder, std::string_view component, std::string& out,
                    Listing*& checked) {
    const std::string key = listing_key(folder);
    struct stat st {};
    bool have_stat = false;
    auto cached = listings.find(key);
    if (cached != listings.end() && cached->second.trust != Trust::kRead) {
        if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        have_stat = true;
        Listing& listing = cached->second;
        if (trusted(listing, st)) {
            checked = &listing;
            auto found = listing.names.find(fold(component));
            if (found == listing.names.end()) return false;
            if (found->second == component || !listing.twins) {
                out = join(folder, found->second);
                return true;
            }
        }
    }
    std::string exact = join(folder, component);
    struct stat entry {};
    if (lstat(exact.c_str(), &entry) == 0) {
        out = exact;
        return true;
    }
    if (!have_stat && (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return false;
    Listing* listing = listing_of(key, st);
    if (listing == nullptr) return false;
    checked = listing;
    auto found = listing->names.find(fold(component));
    if (found == listing->names.end()) return false;
    out = join(folder, found->second);
    return true;
}

// checked is set to the listing of the folder the last component was looked
// up in when it was checked against the folder's times on the way, so a
// change that follows at once need not check it again; else null.
bool resolve(const char* path, bool for_write, std::string& out, Listing*& checked) {
    checked = nullptr;
    if (path == nullptr || *path == '\0') return false;
    std::string current = is_separator(path[0]) ? "/" : "";
    std::vector<std::string_view> parts = split(path);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        checked = nullptr;
        if (part == ".") continue;
        if (part == "..") {
            current = join(current, part);
            continue;
        }
        std::string next;
        if (!find_component(current, part, next, checked)) {
            if (!for_write || i + 1 != parts.size()) return false;
            next = join(current, part);
        }
        current = std::move(next);
    }
    out = current.empty() ? "." : current;
    return true;
}

bool resolve(const char* path, bool for_write, std::string& out) {
    Listing* checked = nullptr;
    return resolve(path, for_write, out, checked);
}

// The folder an entry is in (its listing's key) and the entry's name there.
std::string folder_of(const std::string& resolved) {
    const size_t slash = resolved.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
}

std::string name_of(const std::string& resolved) {
    const size_t slash = resolved.rfind('/');
    return slash == std::string::npos ? resolved : resolved.substr(slash + 1);
}

// The cached listing of a folder this program is about to change, when it
// still shows the folder as it is now (its times have not moved since it was
// read or last kept); a listing that does not is dropped. checked is one the
// look-up of the entry found current a moment ago.
Listing* listing_before_change(const std::string& folder, Listing* checked = nullptr) {
    auto found = listings.find(folder);
    if (found == listings.end()) return nullptr;
    if (&found->second == checked) return checked;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && same_time(found->second.mtime, st.st_mtim) &&
        same_time(found->second.ctime, st.st_ctim)) {
        return &found->second;
    }
    listings.erase(found);
    return nullptr;
}

// One entry (a resolved path) this program added to or removed from a folder.
struct EntryChange {
    const std::string& resolved;
    bool added;
};

// After this program changed a folder's entries: its listing, taken before
// the change by listing_before_change, takes the changes and the folder's new
// times instead of being read again. Without one (or when it cannot tell the
// result, as with case twins) the folder's listing is dropped. The listing of
// a removed entry itself (an empty folder's) goes in any case.
void keep_listing(const std::string& folder, Listing* listing,
                  std::initializer_list<EntryChange> changes) {
    ++change_count;
    for (const EntryChange& change : changes) {
        if (!change.added) listings.erase(change.resolved);
    }
    struct stat st {};
    bool kept = listing != nullptr && stat(folder.c_str(), &st) == 0;
    for (const EntryChange& change : changes) {
        if (!kept) break;
        const std::string name = name_of(change.resolved);
        if (change.added) {
            auto [it, inserted] = listing->names.emplace(fold(name), name);
            kept = inserted || it->second == name;
            continue;
        }
        auto it = listing->names.find(fold(name));
        kept = !listing->twins && it != listing->names.end() && it->second == name;
        if (kept) listing->names.erase(it);
    }
    if (!kept) {
        listings.erase(folder);
        return;
    }
    listing->mtime = st.st_mtim;
    listing->ctime = st.st_ctim;
    listing->trust = Trust::kKept;
}

bool mode_writes(const char* mode) {
    return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
           std::strchr(mode, '+') != nullptr;
}

}  // namespace

bool os_path_resolve(const char* path, std::string& out) {
    return resolve(path, false, out);
}

bool os_path_resolve_for_write(const char* path, std::string& out) {
    return resolve(path, true, out);
}

bool os_path_is_folder(const char* path) {
    std::string resolved;
    struct stat st {};
    return os_path_resolve(path, resolved) && stat(resolved.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool os_path_is_file(const char* path) {
    std::string resolved;
    struct stat st {};
    return os_path_resolve(path, resolved) && stat(resolved.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

FILE* os_path_fopen(const char* path, const char* mode, std::string* resolved_out) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const bool writes = mode_writes(mode);
    std::string resolved;
    Listing* checked = nullptr;
    if (!resolve(path, writes, resolved, checked)) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat st {};
    const bool exists = stat(resolved.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (!exists && !writes) return nullptr;
    if (writes && !os_path_operation_allowed()) return nullptr;
    const std::string folder = folder_of(resolved);
    Listing* listing = exists ? nullptr : listing_before_change(folder, checked);
    FILE* stream = std::fopen(resolved.c_str(), mode);
    if (stream != nullptr && !exists) keep_listing(folder, listing, {{resolved, true}});
    if (stream != nullptr && resolved_out != nullptr) *resolved_out = resolved;
    return stream;
}

bool os_path_make_folder(const char* path) {
    std::string resolved;
    if (!os_path_resolve_for_write(path, resolved)) return false;
    struct stat before {};
    if (stat(resolved.c_str(), &before) == 0) return S_ISDIR(before.st_mode);
    if (!os_path_operation_allowed()) return false;
    if (mkdir(resolved.c_str(), 0777) == 0) os_path_forget();
    struct stat st {};
    return stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_path_make_folders(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::string_view text(path);
    for (size_t i = 1; i < text.size(); ++i) {
        if (!is_separator(text[i]) || is_separator(text[i - 1])) continue;
        std::string part(text.substr(0, i));
        if (!os_path_is_folder(part.c_str()) && !os_path_make_folder(part.c_str())) return false;
    }
    return os_path_is_folder(path) || os_path_make_folder(path);
}

int os_path_remove(const char* path) {
    std::string resolved;
    Listing* checked = nullptr;
    if (!resolve(path, false, resolved, checked)) return -1;
    if (!os_path_operation_allowed()) return -1;
    const std::string folder = folder_of(resolved);
    Listing* listing = listing_before_change(folder, checked);
    const bool removed = std::remove(resolved.c_str()) == 0;
    keep_listing(folder, removed ? listing : nullptr, {{resolved, false}});
    return removed ? 0 : -1;
}

int os_path_rename(const char* from, const char* to) {
    std::string source;
    std::string target;
    Listing* checked = nullptr;
    if (!os_path_resolve(from, source) || !resolve(to, true, target, checked)) return -1;
    if (!os_path_operation_allowed()) return -1;
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        // A folder moves every listing below it.
        os_path_forget();
        return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
    }
    const std::string from_folder = folder_of(source);
    const std::string to_folder = folder_of(target);
    Listing* from_listing = listing_before_change(from_folder);
    Listing* to_listing =
        to_folder == from_folder ? from_listing : listing_before_change(to_folder, checked);
    const bool renamed = std::rename(source.c_str(), target.c_str()) == 0;
    if (to_folder == from_folder) {
        keep_listing(from_folder, renamed ? from_listing : nullptr,
                     {{source, false}, {target, true}});
    } else {
        keep_listing(from_folder, renamed ? from_listing : nullptr, {{source, false}});
        keep_listing(to_folder, renamed ? to_listing : nullptr, {{target, true}});
    }
    return renamed ? 0 : -1;
}

int os_path_link(const char* from, const char* to) {
    std::string source;
    std::string target;
    Listing* checked = nullptr;
    if (!os_path_resolve(from, source) || !resolve(to, true, target, checked)) {
        errno = ENOENT;
        return -1;
    }
    if (!os_path_operation_allowed()) return -1;
    const std::string folder = folder_of(target);
    Listing* listing = listing_before_change(folder, checked);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
    keep_listing(folder, listing, {{target, true}});
    return 0;
}

int os_path_exchange(const char* a, const char* b) {
    std::string first;
    std::string second;
    if (!os_path_resolve(a, first) || !os_path_resolve(b, second)) return -1;
    if (!os_path_operation_allowed()) return -1;
    os_path_forget();
#if defined(SYS_renameat2)
    constexpr unsigned kRenameExchange = 1U << 1;
    return syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(),
                   kRenameExchange) == 0
               ? 0
               : -1;
#else
    errno = ENOSYS;
    return -1;
#endif
}

namespace {

int sync_resolved(const std::string& path) {
    if (!os_path_operation_allowed()) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = fsync(fd);
    close(fd);
    return result == 0 ? 0 : -1;
}

// Children of a folder on disk (not "." and ".."); false when it cannot be read.
bool children_of(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(folder + "/" + name);
    }
    closedir(dir);
    return true;
}

int sync_tree(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> children;
        if (!children_of(path, children)) return -1;
        for (const std::string& child : children) {
            if (sync_tree(child) != 0) return -1;
        }
    } else if (!S_ISREG(st.st_mode)) {
        return 0;
    }
    return sync_resolved(path);
}

int remove_tree(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> children;
        if (!children_of(path, children)) return -1;
        for (const std::string& child : children) {
            if (remove_tree(child) != 0) return -1;
        }
        if (!os_path_operation_allowed()) return -1;
        return rmdir(path.c_str()) == 0 ? 0 : -1;
    }
    if (!os_path_operation_allowed()) return -1;
    return unlink(path.c_str()) == 0 ? 0 : -1;
}

}  // namespace

int os_path_sync(const char* path) {
    std::string resolved;
    if (!os_path_resolve(path, resolved)) return -1;
    return sync_resolved(resolved);
}

int os_path_sync_tree(const char* path) {
    std::string resolved;
    if (!os_path_resolve(path, resolved)) return -1;
    return sync_tree(resolved);
}

int os_path_remove_tree(const char* path) {
    std::string resolved;
    if (!os_path_resolve(path, resolved)) return 0;
    os_path_forget();
    const int result = remove_tree(resolved);
    os_path_forget();
    return result;
}

void os_path_fail_operation(int n) {
    operation_count = 0;
    failing_operation = n > 0 ? n : 0;
}

void os_path_exit_at_operation(int n) {
    operation_count = 0;
    ending_operation = n > 0 ? n : 0;
}

int os_path_operation_count() {
    return operation_count;
}

bool os_path_operation_allowed() {
    ++operation_count;
    if (ending_operation != 0 && operation_count == ending_operation) _exit(kOsPathEndedExit);
    if (failing_operation == 0 || operation_count != failing_operation) return true;
    errno = ENOSPC;
    return false;
}

void os_path_shift_clock(int seconds) {
    clock_offset = seconds;
}

void os_path_forget() {
    listings.clear();
    ++change_count;
}

uint32_t os_path_change_count() {
    return change_count;
}

bool OsPathMisses::known(const char* path) {
    if (paths_.empty() || path == nullptr) return false;
    if (changes_ != change_count) {
        forget();
        return false;
    }
    return paths_.count(path) != 0;
}

void OsPathMisses::note(const char* path) {
    if (path == nullptr) return;
    if (changes_ != change_count || paths_.size() >= kLimit) forget();
    paths_.insert(path);
}

void OsPathMisses::forget() {
    paths_.clear();
    changes_ = change_count;
}

bool os_path_is_safe_name(const char* name) {
    if (name == nullptr || *name == '\0' || is_separator(name[0])) return false;
    if (name[1] == ':') return false;
    for (std::string_view part : split(name)) {
        if (part == "..") return false;
    }
    return true;
}

int os_path_compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(os_path_fold(*a));
        const auto cb = static_cast<unsigned char>(os_path_fold(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
