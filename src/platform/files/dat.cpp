/*
 * Reads named entries, stored plain or packed with zlib, from an archive whose directory stands at
 * its end. Opening an archive loads the directory into memory and closes the file; each stream
 * then has a file handle and position of its own. Streams are linked to their archive, and closing
 * the archive closes them too. One closed stream for packed data is kept as a spare and reused by
 * the next packed entry. Once the end or error flag is set, reads return nothing until a seek or
 * rewind clears it.
 */
#include "platform/files/dat.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/files/byte_order.h"

// One open entry. The inflater and both buffers are used only for packed entries and stay null for
// stored ones, which are read straight from the file.
struct DatStream {
    DatArchive* archive;
    // Points into the archive's own entry array, so a stream cannot outlive its archive.
    DatEntry* entry;
    uint32_t flags;
    FILE* stream;
    z_stream* inflater;
    unsigned char* input;
    // Inflated bytes not yet handed out: output[output_start..output_end).
    unsigned char* output;
    uint32_t output_start;
    uint32_t output_end;
    // The byte read after a carriage return in text mode that turned out not to be a line feed. It
    // is meaningful only while kDatStreamHeld is set, and position does not count it yet.
    int held;
    // Packed bytes fetched from the file so far. It runs ahead of what has been inflated and is
    // capped by the entry's packed size.
    uint32_t consumed;
    // Unpacked bytes handed to the caller, not counting those inflated ahead.
    uint32_t position;
    DatStream* next;
};

namespace {

constexpr uint32_t kInputSize = 32 * 1024;
// Small reads (characters, lines) are served from a block inflated ahead;
// larger reads inflate straight into the caller's buffer.
constexpr uint32_t kOutputSize = 16 * 1024;
constexpr size_t kFileBufferSize = 32 * 1024;
// Name length word, compression byte and three size words.
constexpr uint32_t kEntryFixedSize = 17;

void free_entries(DatEntry* entries, uint32_t count) {
    if (entries == nullptr) return;
    // The array comes zeroed from calloc, so entries that were never filled have a null name and a
    // half-parsed directory can be freed the same way.
    for (uint32_t i = 0; i < count; ++i) std::free(entries[i].name);
    std::free(entries);
}

char* copy_text(const char* text, size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

long file_length(FILE* stream) {
    if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
    return std::ftell(stream);
}

bool read_at(FILE* stream, long offset, void* buffer, size_t size) {
    return std::fseek(stream, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, stream) == size;
}

// Parses the directory block (count word and entries); false only when it
// cannot be read in full. The data area runs from the base to the start of
// the directory: an entry outside it, or a stored entry claiming more than it
// holds, is marked damaged (opening it fails). sorted tells whether the names
// ascend under the case-insensitive order the lookups' bisection relies on.
bool parse_directory(const std::vector<unsigned char>& block, uint32_t data_size,
                     DatEntry** out_entries, uint32_t* out_count, bool* sorted) {
    *sorted = true;
    if (block.size() < 4) return false;
    const uint32_t count = load_le32(block.data());
    const size_t available = block.size() - 4;
    // Bounds the count by the bytes present before allocating, so a damaged count cannot ask for a
    // huge array. A block of 100 bytes has 96 left after the count word, enough for at most five
    // entries.
    if (count > available / kEntryFixedSize) return false;
    DatEntry* entries =
        count == 0 ? nullptr : static_cast<DatEntry*>(std::calloc(count, sizeof(DatEntry)));
    if (count != 0 && entries == nullptr) return false;
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (block.size() - at < 4) return free_entries(entries, count), false;
        const uint32_t length = load_le32(&block[at]);
        at += 4;
        // Checks the name first and then the 13 bytes behind it. Each test subtracts from what is
        // left, because a sum with the length could wrap around.
        if (length > block.size() - at || block.size() - at - length < kEntryFixedSize - 4) {
            return free_entries(entries, count), false;
        }
        DatEntry& entry = entries[i];
        entry.name = copy_text(reinterpret_cast<const char*>(&block[at]), length);
        at += length;
        if (entry.name == nullptr) return free_entries(entries, count), false;
        entry.compressed = block[at];
        entry.unpacked_size = load_le32(&block[at + 1]);
        entry.packed_size = load_le32(&block[at + 5]);
        entry.offset = load_le32(&block[at + 9]);
        at += 13;
        // The offset is tested first so that the subtraction cannot go below zero, and no sum can
        // wrap. With 120 bytes of data, an entry at 100 claiming 50 fails because only 20 remain.
        const bool inside =
            entry.offset <= data_size && entry.packed_size <= data_size - entry.offset;
        // Any marker other than 1 means stored, and such an entry cannot unpack to more bytes than
        // it occupies. A packed one may well be larger when unpacked.
        const bool stored_fits = entry.compressed == 1 || entry.unpacked_size <= entry.packed_size;
        entry.damaged = !inside || !stored_fits;
        // Equal names count as unsorted too, since the bisection could land on either of them.
        if (i > 0 && os_path_compare_nocase(entries[i - 1].name, entry.name) >= 0) *sorted = false;
    }
    *out_entries = entries;
    *out_count = count;
    return true;
}

bool read_directory(FILE* stream, DatArchive* archive, bool* sorted) {
    const long length = file_length(stream);
    if (length < 8 || length > 0xFFFFFFFFL) return false;
    const auto total = static_cast<uint32_t>(length);
    unsigned char trailer[8];
    if (!read_at(stream, length - 8, trailer, sizeof trailer)) return false;
    // The last eight bytes give the directory size and the archive size. In a file of 1000 bytes
    // with sizes 92 and 900, the directory starts at 900, the base is 100 and the data area has
    // 800 bytes.
    const uint32_t directory_size = load_le32(trailer);
    const uint32_t archive_size = load_le32(trailer + 4);
    if (directory_size < 4 || directory_size > total - 8) return false;
    // The lower bound keeps the base from passing the start of the directory, so the data size
    // below cannot wrap. Adding 8 cannot overflow, since the line before limits the directory
    // size.
    if (archive_size > total || archive_size < directory_size + 8) return false;
    const uint32_t directory_at = total - 8 - directory_size;
    // The archive may sit behind other bytes in the same file; entry offsets count from this base.
    const uint32_t base = total - archive_size;
    std::vector<unsigned char> block(directory_size);
    if (!read_at(stream, directory_at, block.data(), block.size())) return false;
    archive->base = base;
    return parse_directory(block, directory_at - base, &archive->entries, &archive->count, sorted);
}

DatEntry* find_entry(DatArchive* archive, const char* name) {
    uint32_t low = 0;
    uint32_t high = archive->count;
    // The match, if there is one, lies in low up to but not including high. An empty archive skips
    // the loop and gives null.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int order = os_path_compare_nocase(archive->entries[middle].name, name);
        if (order == 0) return &archive->entries[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

bool start_inflate(DatStream* stream) {
    // Zeroed allocator fields make zlib use its own memory functions, and the zero input count
    // makes the first read fetch from the file.
    std::memset(stream->inflater, 0, sizeof(z_stream));
    return inflateInit(stream->inflater) == Z_OK;
}

void unlink_stream(DatStream* stream) {
    // Walks the links rather than the streams, so the head of the list needs no special case. A
    // stream that is not in the list is left alone.
    DatStream** link = &stream->archive->streams;
    while (*link != nullptr && *link != stream) link = &(*link)->next;
    if (*link == stream) *link = stream->next;
}

// Does not end the inflater: a caller with a running one must call inflateEnd first, or the memory
// zlib holds for it is lost. Null members are accepted, so half-built streams can be passed.
void free_stream(DatStream* stream) {
    if (stream->stream != nullptr) std::fclose(stream->stream);
    std::free(stream->inflater);
    std::free(stream->input);
    std::free(stream->output);
    std::free(stream);
}

uint32_t remaining(const DatStream* stream) {
    const uint32_t size = stream->entry->unpacked_size;
    return stream->position >= size ? 0 : size - stream->position;
}

// Inflates up to size bytes into the buffer; the count produced (short at the
// end of the packed data or on damaged data).
size_t inflate_raw(DatStream* stream, unsigned char* buffer, size_t size) {
    z_stream* z = stream->inflater;
    z->next_out = buffer;
    z->avail_out = static_cast<uInt>(size);
    while (z->avail_out > 0) {
        if (z->avail_in == 0) {
            // Reading is limited to the entry's packed bytes, so the inflater never gets data of
            // the entry behind it.
            const uint32_t left = stream->entry->packed_size - stream->consumed;
            const size_t chunk = left < kInputSize ? left : kInputSize;
            const size_t got = chunk == 0 ? 0 : std::fread(stream->input, 1, chunk, stream->stream);
            if (got == 0) break;
            stream->consumed += static_cast<uint32_t>(got);
            z->next_in = stream->input;
            z->avail_in = static_cast<uInt>(got);
        }
        // The end of the packed data leaves the loop just as an error does; callers tell them
        // apart by comparing the count with what they asked for.
        if (inflate(z, Z_NO_FLUSH) != Z_OK) break;
    }
    const size_t produced = size - z->avail_out;
    // The inflater must not keep a pointer into a buffer that belongs to the caller.
    z->next_out = nullptr;
    z->avail_out = 0;
    return produced;
}

uint32_t buffered(const DatStream* stream) {
    return stream->output_end - stream->output_start;
}

// Inflates exactly size bytes into the buffer (a held look-ahead byte first,
// then what was inflated ahead); false when the entry's data runs short.
bool inflate_bytes(DatStream* stream, unsigned char* buffer, size_t size) {
    if (size == 0) return true;
    // The held byte precedes everything in the block, so it goes out first. The position counts it
    // only now, because read_char_compressed took it back when setting it aside.
    if (stream->flags & kDatStreamHeld) {
        stream->flags &= ~kDatStreamHeld;
        *buffer++ = static_cast<unsigned char>(stream->held);
        stream->position++;
        if (--size == 0) return true;
    }
    const uint32_t ahead = buffered(stream);
    if (ahead > 0) {
        const uint32_t taken = size < ahead ? static_cast<uint32_t>(size) : ahead;
        std::memcpy(buffer, stream->output + stream->output_start, taken);
        stream->output_start += taken;
        stream->position += taken;
        buffer += taken;
        size -= taken;
        if (size == 0) return true;
    }
    // The block is empty by now, so inflating past it keeps the byte order. A read of 20000 with
    // 500 bytes ahead copies those and inflates 19500 directly.
    if (size >= kOutputSize || stream->output == nullptr) {
        if (inflate_raw(stream, buffer, size) != size) return false;
        stream->position += static_cast<uint32_t>(size);
        return true;
    }
    // Refills the block, never past the end of the entry.
    const uint32_t left = remaining(stream);
    // With nothing held or buffered, position matches what has been inflated, so the remainder is
    // exact. An entry with 100 bytes left refills 100 and not a whole block.
    const uint32_t wanted = left < kOutputSize ? left : kOutputSize;
    stream->output_start = 0;
    stream->output_end = static_cast<uint32_t>(inflate_raw(stream, stream->output, wanted));
    // Callers ask for no more than the entry has left, so falling short here means that the packed
    // data ended early or is damaged.
    if (stream->output_end < size) return false;
    std::memcpy(buffer, stream->output, size);
    stream->output_start = static_cast<uint32_t>(size);
    stream->position += static_cast<uint32_t>(size);
    return true;
}

int read_char_compressed(DatStream* stream) {
    unsigned char c = 0;
    // The quick path for a byte already inflated; a held byte has to go first and therefore takes
    // the other branch.
    if (!(stream->flags & kDatStreamHeld) && stream->output_start < stream->output_end) {
        c = stream->output[stream->output_start++];
        stream->position++;
    } else if (remaining(stream) == 0 || !inflate_bytes(stream, &c, 1)) {
        return -1;
    }
    if (!(stream->flags & kDatStreamText) || c != '\r') return c;
    unsigned char next = 0;
    // A carriage return that is the last byte of the entry, or has no readable byte behind it, is
    // returned as it stands.
    if (remaining(stream) == 0 || !inflate_bytes(stream, &next, 1)) return '\r';
    if (next == '\n') return '\n';
    stream->held = next;
    stream->flags |= kDatStreamHeld;
    // Takes back the count for the byte set aside. From position 10, a carriage return and a
    // letter count to 12, and the stream reports 11 until the letter is read.
    stream->position--;
    return '\r';
}

int read_char_stored(DatStream* stream) {
    if (stream->position >= stream->entry->unpacked_size) return -1;
    const int c = std::fgetc(stream->stream);
    if (c == EOF) return -1;
    // At least two bytes must remain, or the look-ahead would read into whatever follows the entry
    // in the file.
    if ((stream->flags & kDatStreamText) && c == '\r' && remaining(stream) >= 2) {
        const int next = std::fgetc(stream->stream);
        if (next == '\n') {
            stream->position += 2;
            return '\n';
        }
        // Returns the byte to the file buffer, so only the carriage return is counted below.
        if (next != EOF) std::ungetc(next, stream->stream);
    }
    stream->position++;
    return c;
}

int read_char(DatStream* stream) {
    return stream->entry->compressed == 1 ? read_char_compressed(stream) : read_char_stored(stream);
}

bool flags_stop(const DatStream* stream) {
    return (stream->flags & (kDatStreamEnd | kDatStreamError)) != 0;
}

// Brings the stream back to the first byte of its entry, for seeks and rewinds. The end and error
// flags are left to the caller.
bool restart(DatStream* stream) {
    const long start = static_cast<long>(stream->archive->base) + stream->entry->offset;
    if (std::fseek(stream->stream, start, SEEK_SET) != 0) return false;
    if (stream->entry->compressed == 1) {
        inflateEnd(stream->inflater);
        if (!start_inflate(stream)) return false;
        // The packed count, the inflated block and the held byte all belong to the old place;
        // keeping any of them would mix old data into the new read.
        stream->consumed = 0;
        stream->output_start = 0;
        stream->output_end = 0;
    }
    stream->position = 0;
    stream->flags &= ~kDatStreamHeld;
    return true;
}

// A compressed entry's reader from the archive's spare: its file, inflater
// (reset) and input buffer; null when there is none or the reset fails.
DatStream* take_spare(DatArchive* archive, DatEntry* entry) {
    DatStream* stream = archive->spare;
    if (stream == nullptr) return nullptr;
    // Detached before anything can fail, so the archive never points at a spare that has been
    // freed.
    archive->spare = nullptr;
    const long start = static_cast<long>(archive->base) + entry->offset;
    // Resetting keeps the memory zlib has already allocated, which is what the spare saves. Its
    // file handle suits any entry, as all of them lie in the same archive file.
    if (inflateReset(stream->inflater) != Z_OK ||
        std::fseek(stream->stream, start, SEEK_SET) != 0) {
        inflateEnd(stream->inflater);
        free_stream(stream);
        return nullptr;
    }
    stream->inflater->next_in = nullptr;  // input left over from the last entry
    stream->inflater->avail_in = 0;
    FILE* file = stream->stream;
    z_stream* inflater = stream->inflater;
    unsigned char* input = stream->input;
    unsigned char* output = stream->output;
    // Everything except the four saved pointers must start at zero as in a new stream; flags or
    // counts of the last entry would spoil the first read.
    std::memset(stream, 0, sizeof(DatStream));
    stream->stream = file;
    stream->inflater = inflater;
    stream->input = input;
    stream->output = output;
    stream->archive = archive;
    stream->entry = entry;
    stream->next = archive->streams;
    archive->streams = stream;
    return stream;
}

void free_spare(DatArchive* archive) {
    DatStream* stream = archive->spare;
    archive->spare = nullptr;
    if (stream == nullptr) return;
    inflateEnd(stream->inflater);
    free_stream(stream);
}

}  // namespace

DatArchive* dat_archive_open(const char* path) {
    if (path == nullptr) return nullptr;
    std::string os_path;
    if (!os_path_resolve(path, os_path)) return nullptr;
    FILE* stream = os_path_fopen(os_path.c_str(), "rb");
    if (stream == nullptr) return nullptr;
    auto* archive = static_cast<DatArchive*>(std::calloc(1, sizeof(DatArchive)));
    bool sorted = true;
    const bool ok = archive != nullptr && read_directory(stream, archive, &sorted);
    // The directory is in memory from here on; streams open the file again through os_path.
    std::fclose(stream);
    if (!ok) {
        // A failed parse frees its own entries, so only the archive itself is left to release.
        std::free(archive);
        return nullptr;
    }
    archive->path = copy_text(path, std::strlen(path));
    archive->os_path = copy_text(os_path.c_str(), os_path.size());
    if (archive->path == nullptr || archive->os_path == nullptr) {
        dat_archive_close(archive);
        return nullptr;
    }
    if (!sorted) debug_printf("DAT: %s: directory not sorted, lookups may miss entries\n", path);
    return archive;
}

bool dat_archive_close(DatArchive* archive) {
    if (archive == nullptr) return true;
    while (archive->streams != nullptr) dat_stream_close(archive->streams);
    // Must follow the closing of the streams, because closing one with an inflater may put it in
    // the spare's place. The entries go later still, as streams point into them.
    free_spare(archive);
    free_entries(archive->entries, archive->count);
    std::free(archive->path);
    std::free(archive->os_path);
    std::free(archive);
    return true;
}

DatStream* dat_stream_open(DatArchive* archive, const char* name, const char* mode) {
    // Only reading modes are accepted. A 't' as the second letter turns carriage return and line
    // feed into a single line feed in character and line reads.
    if (archive == nullptr || name == nullptr || mode == nullptr || mode[0] != 'r') return nullptr;
    DatEntry* entry = find_entry(archive, name);
    if (entry == nullptr) return nullptr;
    if (entry->damaged) {
        debug_printf("DAT: %s: entry %s lies outside the archive's data\n", archive->path,
                     entry->name);
        return nullptr;
    }
    if (entry->compressed == 1) {
        // When the spare cannot be used, a complete new stream is built below.
        DatStream* reused = take_spare(archive, entry);
        if (reused != nullptr) {
            if (mode[1] == 't') reused->flags |= kDatStreamText;
            return reused;
        }
    }
    auto* stream = static_cast<DatStream*>(std::calloc(1, sizeof(DatStream)));
    if (stream == nullptr) return nullptr;
    stream->archive = archive;
    stream->entry = entry;
    stream->next = archive->streams;
    // Linked before the file is opened, so the failure path has to unlink the stream again before
    // freeing it.
    archive->streams = stream;
    stream->stream = std::fopen(archive->os_path, "rb");
    // Packed data is read sequentially: a larger stdio buffer saves system calls.
    if (stream->stream != nullptr && entry->compressed == 1) {
        // Has to come before the seek below: setvbuf is allowed only before any other operation on
        // the file.
        std::setvbuf(stream->stream, nullptr, _IOFBF, kFileBufferSize);
    }
    const long start = static_cast<long>(archive->base) + entry->offset;
    bool ok = stream->stream != nullptr && std::fseek(stream->stream, start, SEEK_SET) == 0;
    if (ok && entry->compressed == 1) {
        stream->inflater = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
        stream->input = static_cast<unsigned char*>(std::malloc(kInputSize));
        // Without the block (no memory) reads inflate just what they need.
        stream->output = static_cast<unsigned char*>(std::malloc(kOutputSize));
        ok = stream->inflater != nullptr && stream->input != nullptr && start_inflate(stream);
        if (!ok && stream->inflater != nullptr) {
            std::free(stream->inflater);
            stream->inflater = nullptr;
        }
    }
    if (!ok) {
        unlink_stream(stream);
        free_stream(stream);
        return nullptr;
    }
    if (mode[1] == 't') stream->flags |= kDatStreamText;
    return stream;
}

int dat_stream_close(DatStream* stream) {
    if (stream == nullptr) return -1;
    unlink_stream(stream);
    DatArchive* archive = stream->archive;
    // Only streams for packed data have an inflater and are worth keeping. The spare is out of the
    // list and holds its file open until it is reused or the archive closes; for the caller the
    // pointer is closed either way.
    if (stream->inflater != nullptr && archive->spare == nullptr) {
        archive->spare = stream;  // kept for the next compressed entry
        return 0;
    }
    int result = 0;
    if (stream->inflater != nullptr && inflateEnd(stream->inflater) != Z_OK) result = -1;
    free_stream(stream);
    return result;
}

size_t dat_stream_read(void* buffer, size_t size, size_t count, DatStream* stream) {
    if (stream == nullptr || size == 0 || count == 0 || flags_stop(stream)) return 0;
    // Keeps the product from overflowing; the limit on the remaining bytes then shortens the
    // request further.
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    size_t wanted = size * count;
    // The end flag is set by asking for more than is left, not by reading the last byte. With 10
    // bytes left, three items of 4 read all 10, return 2 and set the flag.
    if (wanted > remaining(stream)) {
        stream->flags |= kDatStreamEnd;
        wanted = remaining(stream);
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    if (stream->entry->compressed != 1) {
        const size_t got = std::fread(bytes, 1, wanted, stream->stream);
        stream->position += static_cast<uint32_t>(got);
        return got / size;
    }
    if (!inflate_bytes(stream, bytes, wanted)) {
        // Missing packed data fails the whole read: the count is 0 even though part of the buffer
        // may have been written.
        stream->flags |= kDatStreamError;
        return 0;
    }
    return wanted / size;
}

int dat_stream_getc(DatStream* stream) {
    if (stream == nullptr || flags_stop(stream)) return -1;
    const int c = read_char(stream);
    // Every failure to get a character counts as the end of the entry, also for damaged data.
    if (c == -1) stream->flags |= kDatStreamEnd;
    return c;
}

char* dat_stream_gets(char* buffer, int size, DatStream* stream) {
    // Needs room for at least one character and the terminator.
    if (stream == nullptr || buffer == nullptr || flags_stop(stream) || size < 2) return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        // Bytes inflated ahead are taken here; a carriage return (text
        // mode's look-ahead) and everything else go through read_char.
        int c = 0;
        if (stream->output_start < stream->output_end && !(stream->flags & kDatStreamHeld) &&
            stream->output[stream->output_start] != '\r') {
            c = stream->output[stream->output_start++];
            stream->position++;
        } else {
            c = read_char(stream);
        }
        if (c == -1) {
            // The line ran into the end of the entry, as fgets reports it.
            stream->flags |= kDatStreamEnd;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // A last line without a line feed is still returned; the flag set above makes the following
    // call give null.
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

int dat_stream_seek(DatStream* stream, long offset, int whence) {
    if (stream == nullptr || (stream->flags & kDatStreamError)) return 1;
    // In text mode only absolute targets, or an offset of 0 from the current place or the end, are
    // considered.
    if ((stream->flags & kDatStreamText) && offset != 0 && whence != SEEK_SET) return 1;
    long long target = 0;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<long long>(stream->position) + offset;
            break;
        case SEEK_END:
            target = static_cast<long long>(stream->entry->unpacked_size) + offset;
            break;
        default:
            return 1;
    }
    // Valid targets run from 0 to the size less 1, so in an entry of 100 bytes 99 is accepted and
    // 100 is refused.
    if (target < 0 || target >= static_cast<long long>(stream->entry->unpacked_size)) return 1;
    const auto goal = static_cast<uint32_t>(target);
    // Nothing has to move, and a held byte stays valid; only the end flag is cleared.
    if (goal == stream->position) {
        stream->flags &= ~kDatStreamEnd;
        return 0;
    }
    // An inflater cannot run backwards. Going from 1000 to 400 in a packed entry starts over and
    // inflates the first 400 bytes again.
    if (goal == 0 || (stream->entry->compressed == 1 && goal < stream->position)) {
        if (!restart(stream)) {
            stream->flags |= kDatStreamError;
            return 1;
        }
        stream->flags &= ~kDatStreamError;
    }
    if (stream->entry->compressed == 1) {
        // Skipping forward in packed data means reading it, so the cost grows with the distance.
        while (stream->position < goal) {
            if (read_char(stream) == -1) return 1;
        }
    } else if (goal != stream->position) {
        // A relative step suffices because the file position of a stored entry moves together with
        // the stream's position.
        const long step = static_cast<long>(goal) - static_cast<long>(stream->position);
        if (std::fseek(stream->stream, step, SEEK_CUR) != 0) {
            stream->flags |= kDatStreamError;
            return 1;
        }
        stream->position = goal;
    }
    stream->flags &= ~kDatStreamEnd;
    return 0;
}

void dat_stream_rewind(DatStream* stream) {
    if (stream == nullptr) return;
    // Starts the entry afresh, also after an error (a plain seek would refuse then).
    stream->flags &= ~(kDatStreamEnd | kDatStreamError);
    if (!restart(stream)) stream->flags |= kDatStreamError;
}

long dat_stream_tell(DatStream* stream) {
    return stream == nullptr ? -1 : stream->position;
}

int dat_stream_eof(DatStream* stream) {
    return stream == nullptr ? 1 : (stream->flags & kDatStreamEnd) != 0;
}

long dat_stream_size(DatStream* stream) {
    return stream == nullptr ? -1 : stream->entry->unpacked_size;
}

size_t dat_stream_write(const void* buffer, size_t size, size_t count, DatStream* stream) {
    // Entries cannot be written. The result is one less than the count asked for, so a caller that
    // compares the two sees a short write.
    return count == 0 ? 0 : count - 1;
}

uint32_t dat_stream_flags(DatStream* stream) {
    return stream == nullptr ? 0 : stream->flags;
}

bool dat_find_next(DatArchive* archive, DatFindData* find) {
    if (archive == nullptr || find == nullptr) return false;
    // Goes on behind the last match. The index of -1 set by dat_find_first makes the first search
    // begin at entry 0, so that call has to come first.
    for (uint32_t i = static_cast<uint32_t>(find->index + 1); i < archive->count; ++i) {
        const char* name = archive->entries[i].name;
        // The find data holds 260 characters: longer names are skipped.
        if (std::strlen(name) >= sizeof find->name) continue;
        if (!file_match_pattern(find->pattern, name)) continue;
        std::strcpy(find->name, name);
        find->index = static_cast<int32_t>(i);
        return true;
    }
    return false;
}

bool dat_find_first(DatArchive* archive, DatFindData* find, const char* pattern) {
    if (archive == nullptr || find == nullptr || pattern == nullptr) return false;
    // The pattern is copied into the find data for later calls and must fit there with its
    // terminator.
    if (std::strlen(pattern) >= sizeof find->pattern) return false;
    std::strcpy(find->pattern, pattern);
    find->name[0] = '\0';
    find->index = -1;
    return dat_find_next(archive, find);
}
