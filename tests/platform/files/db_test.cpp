/*
 * The db layer is tested through real files and archives in a temporary folder: typed values
 * stored high byte first, progress reports, whole-file reads, file lists, and the start-up that
 * registers archives and patch folders. Its functions take no handle, so the search path and the
 * progress callback are shared by the whole process and have to be undone after each test. The
 * DbTest fixture does this in TearDown; the start-up test at the end does it with a scope guard.
 * Files are found by name through the search path, where places added later win over earlier ones.
 */
#include "platform/files/db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "writers/dat_writer.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "support/scope_exit.h"

namespace {

class DbTest : public ::testing::Test {
  protected:
    // Takes back the callback as well as the search path, so that a later test's reads do not go
    // on counting.
    void TearDown() override {
        db_set_progress_callback(nullptr, 0);
        db_exit();
    }

    // Puts bytes into a plain file under the data folder and opens it.
    File* open_bytes(const std::vector<unsigned char>& bytes) {
        // Written before the folder is registered, so that the folder exists by then.
        folder.write("data/v.bin", bytes);
        // One registration lasts for the whole test; a second call only replaces v.bin.
        if (!searching) {
            searching = file_add_search_path(folder.at("data").c_str());
        }
        return db_open("v.bin", "rb");
    }

    // Runs the given writer on a new file and returns the bytes that reached the disk. The file is
    // closed before it is read back, since output may still be buffered until then.
    std::vector<unsigned char> written(const std::function<void(File*)>& write) {
        File* file = db_open(folder.at("out.bin").c_str(), "wb");
        write(file);
        db_close(file);
        return folder.read("out.bin");
    }

    TempFolder folder;
    bool searching = false;
};

TEST_F(DbTest, ReadsBigEndianValuesOfEveryWidth) {
    // The 18 bytes split into an int (258), a short (-1), a byte, an int, a four-byte bool and
    // three bytes that are left over.
    File* file = open_bytes({0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0x80, 0x12, 0x34, 0x56, 0x78, 0x00,
                             0x00, 0x00, 0x05, 0xFE, 0x00, 0x00});
    int32_t i = 0;
    int16_t s = 0;
    uint8_t b = 0;
    EXPECT_EQ(db_read_int(file, &i), 0);
    EXPECT_EQ(i, 258);
    EXPECT_EQ(db_read_short(file, &s), 0);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(db_read_byte(file, &b), 0);
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(db_read_int(file, &i), 0);
    EXPECT_EQ(i, 0x12345678);
    // A bool takes four bytes in the file but lands in one: the stored 5 is read as 1.
    EXPECT_EQ(db_read_bool(file, &b), 0);
    EXPECT_EQ(b, 1);
    // Three bytes left: a 32-bit read fails and keeps the old value.
    i = 7;
    EXPECT_EQ(db_read_int(file, &i), -1);
    EXPECT_EQ(i, 7);
    db_close(file);
}

TEST_F(DbTest, ReadsBigEndianArrays) {
    File* file = open_bytes(
        {0x00, 0x01, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFC, 0x0A, 0x0B, 0x0C});
    int16_t shorts[2];
    int32_t ints[2];
    uint8_t bytes[3];
    EXPECT_EQ(db_read_short_array(file, shorts, 2), 0);
    EXPECT_EQ(shorts[0], 1);
    EXPECT_EQ(shorts[1], -2);
    // A count of zero succeeds and consumes nothing; the next call still finds 3 and -4 in place.
    EXPECT_EQ(db_read_int_array(file, ints, 0), 0);
    EXPECT_EQ(db_read_int_array(file, ints, 2), 0);
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], -4);
    EXPECT_EQ(db_read_byte_array(file, bytes, 3), 0);
    EXPECT_EQ(bytes[2], 0x0C);
    // All 15 bytes are used by now (4 + 8 + 3), so array reads report failure instead of a partial
    // count.
    EXPECT_EQ(db_read_byte_array(file, bytes, 1), -1);
    uint32_t words[1];
    EXPECT_EQ(db_read_uint_array(file, words, 1), -1);
    db_close(file);
}

TEST_F(DbTest, WritesBigEndianValuesOfEveryWidth) {
    using Bytes = std::vector<unsigned char>;
    struct Case {
        const char* what;
        std::function<void(File*)> write;
        Bytes bytes;
    };
    // The writers below capture these arrays by reference, so they have to stay alive until the
    // loop has run.
    const int16_t shorts[] = {1, -2};
    const int32_t ints[] = {258, -1};
    const uint8_t raw[] = {9, 8};
    const Case cases[] = {
        {"int 258", [](File* f) { EXPECT_EQ(db_write_int(f, 258), 0); }, {0, 0, 1, 2}},
        {"bool 5", [](File* f) { EXPECT_EQ(db_write_bool(f, 5), 0); }, {0, 0, 0, 1}},
        {"bool 0", [](File* f) { EXPECT_EQ(db_write_bool(f, 0), 0); }, {0, 0, 0, 0}},
        {"uint",
         [](File* f) { EXPECT_EQ(db_write_uint(f, 0xA1B2C3D4u), 0); },
         {0xA1, 0xB2, 0xC3, 0xD4}},
        {"short -2", [](File* f) { EXPECT_EQ(db_write_short(f, -2), 0); }, {0xFF, 0xFE}},
        {"byte", [](File* f) { EXPECT_EQ(db_write_byte(f, 0x41), 0); }, {0x41}},
        {"short array",
         [&](File* f) { EXPECT_EQ(db_write_short_array(f, shorts, 2), 0); },
         {0, 1, 0xFF, 0xFE}},
        {"int array",
         [&](File* f) { EXPECT_EQ(db_write_int_array(f, ints, 2), 0); },
         {0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"byte array", [&](File* f) { EXPECT_EQ(db_write_byte_array(f, raw, 2), 0); }, {9, 8}},
        {"printf",
         [](File* f) { EXPECT_EQ(db_printf(f, "%d-%s", 12, "x"), 4); },
         {'1', '2', '-', 'x'}},
    };
    // Every writer checks its own return value, and the bytes on disk are compared afterwards.
    // Writing the bool 5 stores 1, again in four bytes, and db_printf returns the number of
    // characters written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.write), c.bytes);
    }
}

TEST_F(DbTest, WritesRoundTripThroughReads) {
    File* file = db_open(folder.at("rt.bin").c_str(), "wb");
    // The extremes and -1 would show a sign lost while bytes are put together, and 0x01020304
    // would show a wrong byte order. The file holds no type marks, so the reads must repeat the
    // order of the writes.
    const int32_t values[] = {0, 1, -1, INT32_MIN, INT32_MAX, 0x01020304};
    for (int32_t v : values) EXPECT_EQ(db_write_int(file, v), 0);
    EXPECT_EQ(db_write_short(file, INT16_MIN), 0);
    db_close(file);
    file = db_open(folder.at("rt.bin").c_str(), "rb");
    for (int32_t v : values) {
        int32_t read = 0;
        EXPECT_EQ(db_read_int(file, &read), 0);
        EXPECT_EQ(read, v);
    }
    int16_t s = 0;
    EXPECT_EQ(db_read_short(file, &s), 0);
    EXPECT_EQ(s, INT16_MIN);
    db_close(file);
}

TEST_F(DbTest, WritesToArchiveEntriesFail) {
    DatWriter writer;
    writer.add_text("a.txt", "abcd");
    writer.write(folder.path() / "a.dat");
    ASSERT_TRUE(file_add_search_path(folder.at("a.dat").c_str()));
    File* file = db_open("a.txt", "rb");
    ASSERT_NE(file, nullptr);
    // Each kind of call reports the failure in its own way: -1 from the typed writers, a negative
    // number from db_printf and zero items from db_write.
    EXPECT_EQ(db_write_int(file, 1), -1);
    EXPECT_EQ(db_write_byte(file, 1), -1);
    EXPECT_LT(db_printf(file, "x"), 0);
    EXPECT_EQ(db_write("x", 1, 1, file), 0u);
    db_close(file);
}

// A global, because the callback takes no argument through which a counter could be passed.
int progress_calls = 0;
void count_progress() {
    ++progress_calls;
}

TEST_F(DbTest, ProgressIsReportedEveryStepOfBytesRead) {
    std::vector<unsigned char> bytes(100, 'x');
    // Newlines at 9, 19, 29 and so on make every line exactly ten bytes, the same as the progress
    // step.
    for (size_t i = 9; i < bytes.size(); i += 10) bytes[i] = '\n';
    File* file = open_bytes(bytes);
    progress_calls = 0;
    db_set_progress_callback(count_progress, 10);
    char buffer[100];
    EXPECT_EQ(db_read(buffer, 1, 25, file), 25u);
    // 25 bytes hold two full steps; the remaining 5 are carried over to the next read, of whatever
    // kind.
    EXPECT_EQ(progress_calls, 2);
    // Five counted; five more bytes reach the step.
    for (int i = 0; i < 5; ++i) db_getc(file);
    EXPECT_EQ(progress_calls, 3);
    EXPECT_EQ(db_read(buffer, 5, 2, file), 2u);  // ten bytes: one whole step
    EXPECT_EQ(progress_calls, 4);
    // The position is 40 here (25 + 5 + 10), the start of a line, so this call reads up to the
    // newline at 49.
    ASSERT_NE(db_gets(buffer, sizeof buffer, file), nullptr);  // ten bytes up to a newline
    EXPECT_EQ(progress_calls, 5);
    // With no callback set, the next 40 bytes leave the counter alone.
    db_set_progress_callback(nullptr, 10);
    EXPECT_EQ(db_read(buffer, 1, 40, file), 40u);
    EXPECT_EQ(progress_calls, 5);
    db_close(file);
}

TEST_F(DbTest, WholeFilesAndTheirSizesIncludingGzip) {
    std::string text(3000, 'g');
    folder.write_text("data/plain.txt", text);
    ASSERT_TRUE(file_add_search_path(folder.at("data").c_str()));
    ASSERT_EQ(file_copy_compress(folder.at("data/plain.txt").c_str(),
                                 folder.at("data/packed.txt").c_str()),
              0);
    // The second file is compressed on disk, yet its size and content must come out as for the
    // plain one. Its name is also given in another case than on disk.
    for (const char* name : {"plain.txt", "PACKED.TXT"}) {
        SCOPED_TRACE(name);
        int32_t size = 0;
        ASSERT_EQ(db_file_size(name, &size), 0);
        EXPECT_EQ(size, 3000);
        std::string buffer(static_cast<size_t>(size), '\0');
        // The call takes no buffer size, so the caller has to ask db_file_size first and provide
        // that much room.
        EXPECT_EQ(db_read_file(name, buffer.data()), 0);
        EXPECT_EQ(buffer, text);
    }
    int32_t size = 5;
    EXPECT_EQ(db_file_size("none.txt", &size), -1);
    EXPECT_EQ(size, 5);
    // The null buffer is harmless only because the missing file is noticed before anything is
    // stored.
    EXPECT_EQ(db_read_file("none.txt", nullptr), -1);
}

TEST_F(DbTest, FileListsAreSortedWithoutTwinsOrFolders) {
    DatWriter writer;
    writer.add_text("maps\\a.sav", "1");
    writer.add_text("maps\\b.sav", "2");
    writer.add_text("deep\\c.sav", "3");
    writer.add_text("top.sav", "4");
    writer.write(folder.path() / "m.dat");
    folder.write_text("data/MAPS/A.SAV", "5");
    folder.write_text("data/MAPS/Z.sav", "6");
    ASSERT_TRUE(file_add_search_path(folder.at("m.dat").c_str()));
    ASSERT_TRUE(file_add_search_path(folder.at("data").c_str()));

    char** names = nullptr;
    // Four files match but two are twins: maps\a.sav in the archive and MAPS/A.SAV in the folder.
    // The folder was added later, so its spelling is kept. Sorting ignores case; plain byte order
    // would put Z.sav before b.sav.
    ASSERT_EQ(db_get_file_list("maps\\*.sav", &names), 3);
    EXPECT_STREQ(names[0], "A.SAV");
    EXPECT_STREQ(names[1], "b.sav");
    EXPECT_STREQ(names[2], "Z.sav");
    char** top = nullptr;
    // Here the star does not reach into folders, so the files under maps and deep are left out.
    ASSERT_EQ(db_get_file_list("*.sav", &top), 1);
    EXPECT_STREQ(top[0], "top.sav");
    // Freed in either order; unknown pointers are ignored.
    char* stranger[1] = {nullptr};
    char** stranger_ptr = stranger;
    db_free_file_list(&stranger_ptr, 0);
    db_free_file_list(&names, 0);
    db_free_file_list(&top, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(top, nullptr);
    EXPECT_EQ(db_get_file_list("*.none", &names), 0);
}

TEST_F(DbTest, InitNeedsARealMasterArchiveAndCreatesThePatchesFolder) {
    DatWriter writer;
    writer.add_text("master.txt", "m");
    writer.write(folder.path() / "master.dat");
    folder.write_text("broken.dat", "this is not an archive");
    // db_init is given relative names below, so the working directory must be the test folder.
    ScopedCwd cwd(folder.path());
    struct Case {
        const char* master;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"missing.dat", -1, "not found: missing.dat"},
        {"broken.dat", -1, "not a valid data archive: broken.dat"},
        {nullptr, -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        DebugCapture capture;
        EXPECT_EQ(db_init(c.master, nullptr, "data", 1), c.result);
        EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    }
    // The failed attempt must not have created the file it was looking for.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.dat"));
    // The name is found despite its case, and the backslash in the patches path becomes a folder
    // level on disk.
    EXPECT_EQ(db_init("MASTER.DAT", nullptr, "patches\\data", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "patches/data"));
    // Written after db_init and still found below: the folder is looked into when a file is
    // opened, not listed once at start-up.
    folder.write_text("patches/data/loose.txt", "loose");
    File* file = db_open("master.txt", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(db_getc(file), 'm');
    db_close(file);
    file = db_open("LOOSE.TXT", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(db_getc(file), 'l');
    db_close(file);
    // An existing folder serves as the master too.
    std::filesystem::create_directories(folder.path() / "unpacked");
    EXPECT_EQ(db_init("unpacked", nullptr, nullptr, 0), 0);
}

}  // namespace

namespace {

// The start-up sequence over the sample archives: master with its patches
// folder, critter with its patches folder, then the patch archives that exist.
TEST(DbSampleData, StartUpSearchPathFindsTheSampleArchives) {
    TempFolder folder;
    ASSERT_TRUE(sample_archive_build("master.dat").write(folder.path() / "master.dat"));
    ASSERT_TRUE(sample_archive_build("critter.dat").write(folder.path() / "critter.dat"));
    DatWriter patch;
    patch.add_text("text\\readme.txt", "patched\r\n");
    ASSERT_TRUE(patch.write(folder.path() / "patch001.dat"));
    ScopedCwd cwd(folder.path());
    ASSERT_EQ(db_init("master.dat", nullptr, "data", 1), 0);
    // Also runs when an assertion leaves the test early. Being declared after cwd and folder, it
    // is destroyed first, so the archives are closed before the folder goes.
    ScopeExit end_db(db_exit);
    ASSERT_EQ(db_init("critter.dat", nullptr, "data", 1), 0);
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "patch%03d.dat", n);
        // Checked first because db_init fails on a missing archive; of patch000.dat to
        // patch999.dat only patch001.dat exists here.
        if (std::filesystem::exists(name)) db_init(name, nullptr, nullptr, 1);
    }
    struct Case {
        const char* name;
        const char* first_line;
    };
    // The first line comes from patch001.dat, which was added last. Text mode turns its CR LF into
    // a single newline.
    const Case cases[] = {
        {"TEXT\\README.TXT", "patched\n"},
        {"data\\sample.txt", "a sample table\n"},
        {"art\\critters\\readme.txt", "Critter art goes here.\n"},
    };
    for (const auto& c : cases) {
        File* file = db_open(c.name, "rt");
        ASSERT_NE(file, nullptr) << c.name;
        char line[64];
        ASSERT_NE(db_gets(line, sizeof line, file), nullptr);
        EXPECT_STREQ(line, c.first_line);
        db_close(file);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data"));
}

}  // namespace
