/*
 * Archives are built in memory with DatWriter, written to a temporary folder, opened again and
 * read through streams, and the result is compared with what went in. The DatArchiveTest suite
 * runs twice over the same entries, stored and compressed, so both kinds have to behave alike. The
 * plain tests build small archives of their own; some damage single fields or data bytes to pin
 * down what is refused when the archive opens, what fails when an entry opens, and what shows up
 * as a stream error during a read. A stream depends on its archive, so the archive is closed last.
 */
#include "platform/files/dat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "writers/dat_writer.h"
#include "support/temp_folder.h"

namespace {

// The bytes depend on nothing but size and seed. The seek test relies on this: it calls the
// function again with 5000 and 7 and gets the same bytes that contents() put into the archive.
std::vector<unsigned char> pattern_bytes(size_t size, uint32_t seed) {
    std::vector<unsigned char> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which the generator needs. The byte below is taken
        // from the upper half of x because the low bits repeat quickly; bit 0 merely alternates.
        x = x * 1103515245u + 12345u;
        // Mostly text-like so that compression has something to do, with CRs in it.
        b = static_cast<unsigned char>((x >> 16) % 7 == 0 ? '\r' : 'a' + (x >> 16) % 26);
    }
    return bytes;
}

// Text of about 64 KB with a CR on the last byte of every 4 KB: followed by
// LF (read as one newline) or, at 16 KB and 48 KB, by another byte (the CR
// stays), so long reads meet both across the blocks they are inflated in.
std::vector<unsigned char> long_text() {
    std::string text;
    while (text.size() < 64000) text += "line " + std::to_string(text.size()) + "\r\n";
    // Both bytes around a block edge are overwritten, so k * 4096 itself must be a valid index.
    // With slightly more than 64000 bytes k runs from 1 to 15 (offset 61440); 16 would need offset
    // 65536.
    for (size_t k = 1; k * 4096 < text.size(); ++k) {
        text[k * 4096 - 1] = '\r';
        text[k * 4096] = k % 8 == 4 ? 'Q' : '\n';
    }
    return std::vector<unsigned char>(text.begin(), text.end());
}

struct Content {
    const char* name;
    std::vector<unsigned char> bytes;
};

// The order matters: one test picks entries 2 and 3 by index, and the find test expects the three
// .txt names in this sequence. No content holds a zero byte, which the line-reading test needs
// because it measures its pieces with strlen.
std::vector<Content> contents() {
    return {
        {"empty.txt", {}},
        {"maps\\small.txt", dat_writer_bytes("a\r\nb")},
        {"text\\lines.txt", dat_writer_bytes("one\r\ntwo\rX\r\nthree\n\r")},
        {"art\\big.bin", pattern_bytes(5000, 7)},
        {"text\\long.log", long_text()},
    };
}

// Every test gets a fresh archive holding all of contents(). The parameter is handed to the writer
// as its compression choice, true meaning compressed.
class DatArchiveTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        DatWriter writer;
        for (const auto& c : contents()) writer.add(c.name, c.bytes, GetParam());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
        // archive without checking it again.
        ASSERT_TRUE(writer.write(folder.path() / "test.dat"));
        archive = dat_archive_open(folder.at("test.dat").c_str());
        ASSERT_NE(archive, nullptr);
    }
    // gtest calls this even when SetUp failed, so the close function has to accept null. The
    // folder is a member and is destroyed later, after the archive has let go of its file.
    void TearDown() override { dat_archive_close(archive); }

    DatStream* open(const char* name, const char* mode = "rb") {
        return dat_stream_open(archive, name, mode);
    }

    TempFolder folder;
    DatArchive* archive = nullptr;
};

// Reference model for text mode: what a stream opened with "rt" should deliver for these raw
// bytes. A CR is dropped only when the next raw byte is LF, so "\r\r\n" becomes "\r\n" and a CR on
// the last byte stays.
std::vector<unsigned char> text_mode(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

TEST_P(DatArchiveTest, EveryEntryReadsBackWholeByGetcAndByLines) {
    for (const auto& c : contents()) {
        SCOPED_TRACE(c.name);
        DatStream* s = open(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(dat_stream_size(s), static_cast<long>(c.bytes.size()));
        // Ten bytes more than the entry holds: the read must stop at the entry's end, return the
        // true count and set the end flag. For the empty entry that means 0 of 10.
        std::vector<unsigned char> whole(c.bytes.size() + 10);
        EXPECT_EQ(dat_stream_read(whole.data(), 1, whole.size(), s), c.bytes.size());
        whole.resize(c.bytes.size());
        EXPECT_EQ(whole, c.bytes);
        EXPECT_TRUE(dat_stream_eof(s));

        dat_stream_rewind(s);
        std::vector<unsigned char> by_getc;
        // The result is kept as an int until the test against -1, so that no byte value can be
        // taken for the end.
        for (int ch; (ch = dat_stream_getc(s)) != -1;)
            by_getc.push_back(static_cast<unsigned char>(ch));
        EXPECT_EQ(by_getc, c.bytes);

        // Reads of mixed sizes, small and larger than a whole block.
        dat_stream_rewind(s);
        std::vector<unsigned char> by_chunks;
        const size_t sizes[] = {1, 7, 5000, 20000};
        // A short read ends the loop. The 5000-byte entry gives 1, 7 and then 4992 of 5000. An
        // entry ending exactly on a chunk border still stops, since the following read returns 0
        // and no chunk size is 0.
        for (size_t i = 0;; ++i) {
            std::vector<unsigned char> chunk(sizes[i % 4]);
            const size_t got = dat_stream_read(chunk.data(), 1, chunk.size(), s);
            by_chunks.insert(by_chunks.end(), chunk.begin(), chunk.begin() + got);
            if (got < chunk.size()) break;
        }
        EXPECT_EQ(by_chunks, c.bytes);
        EXPECT_EQ(dat_stream_close(s), 0);

        s = open(c.name, "rt");
        std::vector<unsigned char> by_lines;
        // Room for seven characters and the terminator, so longer lines arrive in pieces and the
        // pieces are joined before comparing. This also moves CR LF pairs to varying places in the
        // buffer.
        char line[8];
        while (dat_stream_gets(line, sizeof line, s) != nullptr) {
            by_lines.insert(by_lines.end(), line, line + std::strlen(line));
        }
        EXPECT_EQ(by_lines, text_mode(c.bytes));
        EXPECT_TRUE(dat_stream_eof(s));
        dat_stream_close(s);
    }
}

TEST_P(DatArchiveTest, SeeksLandWhereAskedAndReadOnFromThere) {
    const auto big = pattern_bytes(5000, 7);
    struct Case {
        long offset;
        int whence;
        int result;
        long position;
    };
    // The cases run in order on one stream, and relative seeks start where the case before ended:
    // -3990 from 4000 gives 10, and -500 from 2500 gives 2000. The four refused seeks (result 1)
    // all leave the position at 4999. Offset 5000, the size itself, is refused too, so valid
    // positions run from 0 to 4999.
    const Case cases[] = {
        {10, SEEK_SET, 0, 10},     {4000, SEEK_SET, 0, 4000}, {-3990, SEEK_CUR, 0, 10},
        {-1, SEEK_END, 0, 4999},   {0, SEEK_END, 1, 4999},    {5000, SEEK_SET, 1, 4999},
        {-1, SEEK_SET, 1, 4999},   {100, 7, 1, 4999},         {0, SEEK_SET, 0, 0},
        {2500, SEEK_SET, 0, 2500}, {-500, SEEK_CUR, 0, 2000},
    };
    DatStream* s = open("art\\big.bin");
    ASSERT_NE(s, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.whence);
        EXPECT_EQ(dat_stream_seek(s, c.offset, c.whence), c.result);
        // Fatal on mismatch, because the position also indexes the expected bytes below.
        ASSERT_EQ(dat_stream_tell(s), c.position);
        unsigned char byte = 0;
        ASSERT_EQ(dat_stream_read(&byte, 1, 1, s), 1u);
        EXPECT_EQ(byte, big[c.position]);
        // Steps back over the byte just read, so that the next case starts from the position in
        // the table and not one past it.
        dat_stream_seek(s, -1, SEEK_CUR);
    }
    dat_stream_close(s);
}

TEST_P(DatArchiveTest, TextModeFoldsCrLfAndCountsBothBytes) {
    DatStream* s = open("maps\\small.txt", "rt");
    EXPECT_EQ(dat_stream_getc(s), 'a');
    EXPECT_EQ(dat_stream_getc(s), '\n');
    // Two characters were delivered but three raw bytes consumed: the position counts the CR that
    // was folded away.
    EXPECT_EQ(dat_stream_tell(s), 3);
    EXPECT_EQ(dat_stream_getc(s), 'b');
    EXPECT_EQ(dat_stream_getc(s), -1);
    EXPECT_TRUE(dat_stream_eof(s));
    dat_stream_close(s);

    // A CR before another byte stays a CR; one at the very end too.
    s = open("text\\lines.txt", "rt");
    char line[64];
    ASSERT_NE(dat_stream_gets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(dat_stream_gets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "two\rX\n");
    // Raw bytes again: "one\r\n" is 5 and "two\rX\r\n" is 7, which makes 12, although only 10
    // characters were returned.
    EXPECT_EQ(dat_stream_tell(s), 12);
    ASSERT_NE(dat_stream_gets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "three\n");
    // The line ended at its newline with one CR still unread, so the end has not been met. The
    // next call runs into it while collecting that CR, and both returns the CR and sets the flag.
    EXPECT_FALSE(dat_stream_eof(s));
    ASSERT_NE(dat_stream_gets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "\r");
    EXPECT_TRUE(dat_stream_eof(s));
    EXPECT_EQ(dat_stream_gets(line, sizeof line, s), nullptr);
    dat_stream_close(s);
}

TEST_P(DatArchiveTest, ShortReadsGiveWholeItemsAndSetTheEndFlag) {
    DatStream* s = open("art\\big.bin");
    std::vector<unsigned char> buffer(5000);
    ASSERT_EQ(dat_stream_seek(s, 4990, SEEK_SET), 0);
    // Ten bytes remain, which is two whole items of 4 and a rest of 2. The rest is not counted,
    // and the one-byte read that follows gets nothing.
    EXPECT_EQ(dat_stream_read(buffer.data(), 4, 10, s), 2u);
    EXPECT_TRUE(dat_stream_eof(s));
    EXPECT_EQ(dat_stream_read(buffer.data(), 1, 1, s), 0u);
    EXPECT_EQ(dat_stream_getc(s), -1);
    // A successful seek clears the end flag, so the stream can be read again without a rewind.
    EXPECT_EQ(dat_stream_seek(s, 0, SEEK_SET), 0);
    EXPECT_FALSE(dat_stream_eof(s));
    char line[4];
    // A buffer of one has room for the terminator alone, so no line can be returned.
    EXPECT_EQ(dat_stream_gets(line, 1, s), nullptr);
    // Archive streams cannot be written. The result is one item fewer than asked, 2 for 3, so a
    // caller comparing it with the count sees a failure.
    EXPECT_EQ(dat_stream_write(buffer.data(), 1, 3, s), 2u);
    dat_stream_close(s);
}

TEST_P(DatArchiveTest, LookupsFoldCaseButNotSeparators) {
    EXPECT_NE(open("MAPS\\Small.TXT"), nullptr);
    EXPECT_EQ(open("maps/small.txt"), nullptr);
    EXPECT_EQ(open("maps\\small.txt", "wb"), nullptr);
    EXPECT_EQ(open("missing.txt"), nullptr);
    // Streams left open are closed with the archive (TearDown).
}

TEST_P(DatArchiveTest, FindWalksMatchingEntriesInDirectoryOrder) {
    DatFindData find;
    std::vector<std::string> found;
    // The find data carries the place in the directory from one call to the next, so dat_find_next
    // follows a successful dat_find_first. The star also spans backslashes, and the names come
    // back with their folder part.
    for (bool more = dat_find_first(archive, &find, "*.TXT"); more;
         more = dat_find_next(archive, &find)) {
        found.push_back(find.name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"empty.txt", "maps\\small.txt", "text\\lines.txt"}));
    EXPECT_FALSE(dat_find_first(archive, &find, "*.none"));
}

// This covers every TEST_P of the suite, including the one defined further down, because gtest
// expands the parameters when the program starts.
INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, DatArchiveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compressed" : "Stored"; });

// Entries read one after another (the reader of a closed entry is used again
// for the next): a partly read entry leaves nothing behind for the next one.
TEST_P(DatArchiveTest, EntriesReadOneAfterAnotherAfterPartReads) {
    // Kept in a local because big and lines refer into it; a temporary vector would be gone before
    // they are used.
    const auto all = contents();
    const Content& big = all[3];
    const Content& lines = all[2];
    std::vector<unsigned char> buffer(big.bytes.size());
    for (int round = 0; round < 3; ++round) {
        DatStream* part = open(big.name);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(dat_stream_read(buffer.data(), 1, 100, part), 100u);
        dat_stream_close(part);
        DatStream* whole = open(lines.name);
        ASSERT_NE(whole, nullptr);
        std::vector<unsigned char> got(lines.bytes.size());
        EXPECT_EQ(dat_stream_read(got.data(), 1, got.size(), whole), got.size());
        EXPECT_EQ(got, lines.bytes);
        // Two at once: the second gets a reader of its own.
        DatStream* again = open(big.name);
        DatStream* second = open(big.name);
        ASSERT_NE(again, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(dat_stream_read(buffer.data(), 1, buffer.size(), again), buffer.size());
        EXPECT_EQ(buffer, big.bytes);
        EXPECT_EQ(dat_stream_read(buffer.data(), 1, buffer.size(), second), buffer.size());
        EXPECT_EQ(buffer, big.bytes);
        dat_stream_close(second);
        dat_stream_close(again);
        dat_stream_close(whole);
    }
}

TEST(DatArchive, EmptyArchiveOpensAndFindsNothing) {
    TempFolder folder;
    ASSERT_TRUE(DatWriter().write(folder.path() / "none.dat"));
    DatArchive* archive = dat_archive_open(folder.at("none.dat").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(dat_stream_open(archive, "a", "rb"), nullptr);
    DatFindData find;
    // A lone star matches any name, so false can only mean that there are no entries.
    EXPECT_FALSE(dat_find_first(archive, &find, "*"));
    dat_archive_close(archive);
}

TEST(DatArchive, ArchiveAppendedToAnotherFileReadsFromItsBase) {
    TempFolder folder;
    DatWriter writer;
    writer.add_text("x.txt", "payload", true);
    writer.add_text("y.txt", "stored");
    folder.write("joined.dat", writer.build(true, 37));
    DatArchive* archive = dat_archive_open(folder.at("joined.dat").c_str());
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"x.txt", "y.txt"}) {
        DatStream* s = dat_stream_open(archive, name, "rb");
        // Zeroed and read with one byte less than its size, so the text is terminated whatever the
        // read returns.
        char text[16] = {};
        dat_stream_read(text, 1, sizeof text - 1, s);
        EXPECT_STREQ(text, name[0] == 'x' ? "payload" : "stored");
    }
    dat_archive_close(archive);
}

// Directory layout: count, then per entry: length, name(5), flag, unpacked, packed, offset.
struct TwoEntryArchive {
    std::vector<unsigned char> good;
    size_t trailer = 0;
    size_t directory = 0;
    size_t first = 0;   // a.txt, compressed
    size_t second = 0;  // b.txt, stored
    TwoEntryArchive() {
        DatWriter writer;
        writer.add_text("b.txt", "bbbb");
        writer.add_text("a.txt", "aaaa", true);
        good = writer.build();
        const size_t n = good.size();
        trailer = n - 8;
        // The trailer's first word is the directory size, low byte first, and two bytes of it are
        // enough here: 4 for the count plus two entries of 22 make 48. The shift binds tighter
        // than the OR.
        directory = n - 8 - (good[trailer] | good[trailer + 1] << 8);
        first = directory + 4;
        // Skips the length word, the five name characters and 13 bytes of fixed fields: one flag
        // byte and three 4-byte words.
        second = first + 4 + 5 + 13;
    }
    // Overwrites four bytes in place, low byte first, so 0x01020304 is stored as 04 03 02 01. The
    // vector does not grow: at + 4 must not exceed its size.
    static void put(std::vector<unsigned char>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

// Only a short file, a bad trailer or a directory that cannot be read in full
// make a file no archive.
TEST(DatArchive, MalformedArchivesAreRefusedWhole) {
    TwoEntryArchive a;
    const size_t n = a.good.size();
    auto put = TwoEntryArchive::put;
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    // Each edit breaks one thing. Cutting out the second entry keeps the trailer, which still
    // promises 48 directory bytes where 26 are left. A name length of 10 in the second entry
    // leaves 8 of the 18 bytes after the length word, too few for the 13 of fixed fields. The
    // values near the 32-bit limit would wrap round if added to an offset in 32 bits.
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }},
        {"shorter than a trailer", [](auto& b) { b.resize(7); }},
        {"truncated in the directory", [&](auto& b) { b.erase(b.begin() + a.second, b.end() - 8); }},
        {"truncated at the start", [](auto& b) { b.erase(b.begin(), b.begin() + 20); }},
        {"directory larger than the file", [&](auto& b) { put(b, a.trailer, 0xFFFFFFF0u); }},
        {"directory size below the count word", [&](auto& b) { put(b, a.trailer, 2); }},
        {"archive larger than the file", [&](auto& b) { put(b, a.trailer + 4, n + 1); }},
        {"archive smaller than its directory", [&](auto& b) { put(b, a.trailer + 4, 12); }},
        {"count beyond the directory", [&](auto& b) { put(b, a.directory, 3); }},
        {"huge count", [&](auto& b) { put(b, a.directory, 0x40000000u); }},
        {"name length past the directory", [&](auto& b) { put(b, a.first, 0xFFFFFFFFu); }},
        {"name length eats the sizes", [&](auto& b) { put(b, a.second, 10); }},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = a.good;
        c.edit(bytes);
        folder.write("bad.dat", bytes);
        DatArchive* archive = dat_archive_open(folder.at("bad.dat").c_str());
        EXPECT_EQ(archive, nullptr);
        dat_archive_close(archive);
    }
    // The unedited bytes must open; otherwise the refusals above would prove nothing about the
    // edits.
    folder.write("good.dat", a.good);
    DatArchive* archive = dat_archive_open(folder.at("good.dat").c_str());
    EXPECT_NE(archive, nullptr);
    dat_archive_close(archive);
    EXPECT_EQ(dat_archive_open(folder.at("missing.dat").c_str()), nullptr);
    EXPECT_EQ(dat_archive_open(folder.path().c_str()), nullptr);
}

// One damaged entry does not cost the archive: the archive opens, the damaged
// entry fails when it is opened, the other entry reads.
TEST(DatArchive, DamagedEntriesFailWhenOpened) {
    TwoEntryArchive a;
    auto put = TwoEntryArchive::put;
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> edit;
        const char* damaged;
        const char* intact;
    };
    // Past the length word and the name, the flag is at 0, the unpacked size at 1, the packed size
    // at 5 and the offset at 9. The stored entry claims 9 unpacked bytes but has 4.
    const Case cases[] = {
        {"offset outside the data", [&](auto& b) { put(b, a.first + 4 + 5 + 9, 0x7FFFFFFFu); },
         "a.txt", "b.txt"},
        {"packed size outside the data", [&](auto& b) { put(b, a.first + 4 + 5 + 5, 5000); },
         "a.txt", "b.txt"},
        {"stored entry larger than its data", [&](auto& b) { put(b, a.second + 4 + 5 + 1, 9); },
         "b.txt", "a.txt"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = a.good;
        c.edit(bytes);
        folder.write("bad.dat", bytes);
        DatArchive* archive = dat_archive_open(folder.at("bad.dat").c_str());
        ASSERT_NE(archive, nullptr);
        DebugCapture capture;
        EXPECT_EQ(dat_stream_open(archive, c.damaged, "rb"), nullptr);
        EXPECT_TRUE(capture.contains("lies outside the archive's data"));
        DatStream* stream = dat_stream_open(archive, c.intact, "rb");
        ASSERT_NE(stream, nullptr);
        char text[8] = {};
        EXPECT_EQ(dat_stream_read(text, 1, 4, stream), 4u);
        // Each entry is filled with the first letter of its own name, so the name gives the
        // expected byte.
        EXPECT_EQ(text[0], c.intact[0]);
        dat_stream_close(stream);
        dat_archive_close(archive);
    }
}

// An unsorted directory opens with a debug line; lookups bisect as for a
// sorted one, so they find what the bisection reaches.
TEST(DatArchive, UnsortedDirectoryOpensWithADebugLine) {
    DatWriter writer;
    for (const char* name : {"c.txt", "a.txt", "b.txt"}) writer.add_text(name, name);
    TempFolder folder;
    // Passing false keeps the order in which the names were added: c, a, b.
    const std::vector<unsigned char> bytes = writer.build(false);
    folder.write("unsorted.dat", bytes);
    DebugCapture capture;
    DatArchive* archive = dat_archive_open(folder.at("unsorted.dat").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(capture.contains("directory not sorted"));
    ASSERT_EQ(archive->count, 3u);
    EXPECT_STREQ(archive->entries[0].name, "c.txt");
    // Bisection looks at the middle entry first: a.txt is found there.
    DatStream* middle = dat_stream_open(archive, "A.TXT", "rb");
    EXPECT_NE(middle, nullptr);
    dat_stream_close(middle);
    // c.txt sorts after a.txt and b.txt, so the search goes right and misses it.
    EXPECT_EQ(dat_stream_open(archive, "c.txt", "rb"), nullptr);
    dat_archive_close(archive);

    // Equal names count as unsorted too.
    TwoEntryArchive a;
    std::vector<unsigned char> equal = a.good;
    // Turns the second name into "A.txt", which equals "a.txt" once case is folded.
    equal[a.second + 4] = 'A';
    folder.write("equal.dat", equal);
    // Without this the line logged for the first archive would satisfy the check below.
    capture.clear();
    archive = dat_archive_open(folder.at("equal.dat").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(capture.contains("directory not sorted"));
    dat_archive_close(archive);
}

TEST(DatArchive, BrokenCompressedDataSetsTheErrorFlagUntilRewind) {
    TempFolder folder;
    DatWriter writer;
    writer.add_text("z.txt", std::string(3000, 'z'), true);
    auto& entry = writer.entries()[0];
    // The low four bits of a zlib stream's first byte hold the method, 8. Flipped they read 7, so
    // inflating fails before any output. The change has to come before build(), which lays out the
    // file.
    entry.data[0] ^= 0xFF;  // the zlib header no longer checks
    folder.write("z.dat", writer.build());
    DatArchive* archive = dat_archive_open(folder.at("z.dat").c_str());
    ASSERT_NE(archive, nullptr);
    DatStream* s = dat_stream_open(archive, "z.txt", "rb");
    std::vector<char> buffer(3000);
    EXPECT_EQ(dat_stream_read(buffer.data(), 1, buffer.size(), s), 0u);
    EXPECT_TRUE(dat_stream_flags(s) & kDatStreamError);
    EXPECT_EQ(dat_stream_getc(s), -1);
    // Offset 0 is in range, yet the seek is refused while the error flag is set; rewinding is what
    // clears it.
    EXPECT_EQ(dat_stream_seek(s, 0, SEEK_SET), 1);
    dat_stream_rewind(s);
    EXPECT_FALSE(dat_stream_flags(s) & kDatStreamError);
    EXPECT_EQ(dat_stream_tell(s), 0);
    dat_archive_close(archive);
}

TEST(DatArchive, CompressedEntryShorterThanItsSizeFailsTheRead) {
    TempFolder folder;
    DatWriter writer;
    writer.add_text("z.txt", "short", true);
    // The directory now promises 50 bytes while the data inflates to 5. The read reports 0 and an
    // error instead of passing the 5 bytes off as a short read.
    writer.entries()[0].unpacked_size = 50;
    folder.write("z.dat", writer.build());
    DatArchive* archive = dat_archive_open(folder.at("z.dat").c_str());
    ASSERT_NE(archive, nullptr);
    DatStream* s = dat_stream_open(archive, "z.txt", "rb");
    char buffer[50];
    EXPECT_EQ(dat_stream_read(buffer, 1, sizeof buffer, s), 0u);
    EXPECT_TRUE(dat_stream_flags(s) & kDatStreamError);
    dat_archive_close(archive);
}

}  // namespace
