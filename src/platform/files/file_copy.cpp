// Copies between operating-system paths: exact, into a gzip stream, or out of
// one; or a second name of the same file. A copy that cannot be finished
// removes what it wrote.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_internal.h"
#include "platform/files/os_path.h"

namespace {

// Copies exactly; a write or close that fails removes the target and fails.
int copy_exact(FILE* source, const char* to) {
    // Receives the disk name of the opened file, which the removal below needs; it may differ from
    // the name in to.
    std::string target;
    FILE* out = os_path_fopen(to, "wb", &target);
    if (out == nullptr) return -1;
    const std::unique_ptr<unsigned char[]> block(new unsigned char[kFileCopyBlock]);
    bool ok = true;
    while (ok) {
        const size_t got = std::fread(block.get(), 1, kFileCopyBlock, source);
        if (got == 0) {
            // A read of 0 bytes means either the end or an error, and only ferror tells them
            // apart.
            ok = !std::ferror(source);
            break;
        }
        ok = os_path_operation_allowed() && std::fwrite(block.get(), 1, got, out) == got;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. The copy counts
    // as done only when this succeeds too.
    const bool closed = std::fclose(out) == 0;
    // The permission call stands first so that the close is counted even when an earlier step has
    // already failed.
    ok = os_path_operation_allowed() && closed && ok;
    if (!ok) os_path_remove(target.c_str());
    return ok ? 0 : -1;
}

// Takes a name instead of an open stream, because zlib opens the source itself and reads it from
// the start.
int copy_from_gzip(const std::string& source, const char* to) {
    gzFile in = gzopen(source.c_str(), "rb");
    if (in == nullptr) return -1;
    std::string target;
    FILE* out = os_path_fopen(to, "wb", &target);
    if (out == nullptr) {
        gzclose(in);
        return -1;
    }
    const std::unique_ptr<unsigned char[]> block(new unsigned char[kFileCopyBlock]);
    bool ok = true;
    for (;;) {
        const int got = gzread(in, block.get(), static_cast<unsigned>(kFileCopyBlock));
        if (got <= 0) {
            // gzread gives 0 at the end and a negative value for an error such as damaged data,
            // which makes the copy fail.
            ok = got == 0;
            break;
        }
        if (!os_path_operation_allowed() ||
            std::fwrite(block.get(), 1, static_cast<size_t>(got), out) !=
                static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    gzclose(in);
    const bool closed = std::fclose(out) == 0;
    ok = os_path_operation_allowed() && closed && ok;
    if (!ok) os_path_remove(target.c_str());
    return ok ? 0 : -1;
}

int copy_to_gzip(FILE* source, const char* to) {
    std::string target;
    FILE* created = os_path_fopen(to, "wb", &target);
    if (created == nullptr) return -1;
    // The target is created through os_path_fopen to get its disk name, then handed to zlib. The
    // duplicate descriptor stays open when fclose closes the first one, and gzclose later closes
    // the duplicate.
    const int fd = dup(fileno(created));
    std::fclose(created);
    gzFile out = fd < 0 ? nullptr : gzdopen(fd, "wb");
    if (out == nullptr) {
        // gzdopen does not take over the descriptor when it fails, so it is closed here.
        if (fd >= 0) close(fd);
        os_path_remove(target.c_str());
        return -1;
    }
    const std::unique_ptr<unsigned char[]> block(new unsigned char[kFileCopyBlock]);
    bool ok = true;
    while (ok) {
        const size_t got = std::fread(block.get(), 1, kFileCopyBlock, source);
        if (got == 0) {
            ok = !std::ferror(source);
            break;
        }
        ok = os_path_operation_allowed() &&
             gzwrite(out, block.get(), static_cast<unsigned>(got)) == static_cast<int>(got);
    }
    // gzclose compresses and writes the remaining data and the trailer, so its result decides
    // whether the file is complete.
    const bool closed = gzclose(out) == Z_OK;
    ok = os_path_operation_allowed() && closed && ok;
    if (!ok) os_path_remove(target.c_str());
    return ok ? 0 : -1;
}

enum class Copy { Exact, Compress, Decompress };

// Opens the source once to look at its first bytes, then picks the copy. Compressing a file that
// is already gzip, or decompressing one that is not, becomes an exact copy, so nothing is
// compressed twice and a plain file passes through unchanged.
int copy_file(const char* from, const char* to, Copy how) {
    if (from == nullptr || to == nullptr) return -1;
    std::string source;
    FILE* in = os_path_fopen(from, "rb", &source);
    if (in == nullptr) return -1;
    // The check rewinds the stream, so the copies that read from it start at byte 0.
    const bool gzip = file_starts_with_gzip_signature(in);
    int result = 0;
    if (how == Copy::Compress && !gzip) {
        result = copy_to_gzip(in, to);
    } else if (how == Copy::Decompress && gzip) {
        result = copy_from_gzip(source, to);
    } else {
        result = copy_exact(in, to);
    }
    std::fclose(in);
    return result;
}

// Errors of a link that say only that this file system cannot link these
// names: an exact copy does instead.
bool cannot_link_here(int error) {
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP ||
           error == ENOSYS || error == EACCES;
}

}  // namespace

int file_copy(const char* from, const char* to) {
    return copy_file(from, to, Copy::Exact);
}

int file_copy_compress(const char* from, const char* to) {
    return copy_file(from, to, Copy::Compress);
}

int file_copy_decompress(const char* from, const char* to) {
    return copy_file(from, to, Copy::Decompress);
}

int file_link_or_copy(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return -1;
    if (os_path_link(from, to) == 0) return 0;
    // errno has to be read before another call can change it.
    if (errno == EEXIST) {
        std::string target;
        struct stat st {};
        // The target is examined before it is removed, as its link count is needed afterwards. A
        // folder or other special file in its place is refused.
        if (!os_path_resolve(to, target) || stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return -1;
        }
        if (os_path_remove(target.c_str()) != 0) {
            // Written over in place, as a plain copy would: only when that
            // changes no other name's file.
            return st.st_nlink == 1 ? file_copy(from, to) : -1;
        }
        // Under the name it had, whatever the case asked for.
        if (os_path_link(from, target.c_str()) == 0) return 0;
        // This errno comes from the second link attempt; the old target is already removed, so the
        // copy creates a new file.
        return cannot_link_here(errno) ? file_copy(from, target.c_str()) : -1;
    }
    return cannot_link_here(errno) ? file_copy(from, to) : -1;
}
