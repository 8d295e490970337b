/*
 * Checks the file layer from the search path down to single path look-ups on disk. A name given to
 * file_open is tried against folders and archives, the newest element first, and the resulting
 * handle reads plain, gzip and archive data through the same calls. Copying, enumeration and
 * wildcard matching are tested on top of that, and the os_path functions below it are tested
 * directly. The search path, the cached folder listings and the shifted clock outlive a single
 * call, so tests that touch them must restore them.
 */
#include "platform/files/file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <chrono>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/os_path.h"
#include "writers/dat_writer.h"
#include "support/debug_capture.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"

namespace {

std::string read_all(File* file) {
    std::string text;
    // c stays an int so that a 0xFF byte is not taken for the -1 that ends the file.
    for (int c; (c = file_getc(file)) != -1;) text.push_back(static_cast<char>(c));
    return text;
}

std::string open_and_read(const std::string& path, const char* mode = "rb") {
    File* file = file_open(path.c_str(), mode);
    if (file == nullptr) return "<none>";
    std::string text = read_all(file);
    file_close(file);
    return text;
}

// file_vprintf takes a va_list, so this wrapper turns ordinary arguments into one.
int print(File* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = file_vprintf(file, format, args);
    va_end(args);
    return result;
}

class FileLayerTest : public ::testing::Test {
  protected:
    // The search path is global and would leak into the next test. TearDown runs before the folder
    // member is destroyed, so the path never names a folder that is already gone.
    void TearDown() override { file_clear_search_path(); }
    // Adds an element by its full path inside the temporary folder, so the result does not depend
    // on the current directory.
    bool add(const std::string& relative) {
        return file_add_search_path(folder.at(relative).c_str());
    }
    TempFolder folder;
};

TEST_F(FileLayerTest, ElementAddedLastIsSearchedFirstAndReAddingMovesIt) {
    DatWriter master;
    master.add_text("who.txt", "master");
    master.add_text("master_only.txt", "m", true);
    master.write(folder.path() / "master.dat");
    DatWriter critter;
    critter.add_text("who.txt", "critter", true);
    critter.add_text("art\\critter_only.txt", "c");
    critter.write(folder.path() / "critter.dat");
    folder.write_text("data/WHO.TXT", "data");

    ASSERT_TRUE(add("master.dat"));
    ASSERT_TRUE(add("data"));
    ASSERT_TRUE(add("critter.dat"));
    // The search order is now data, critter.dat, master.dat. Without the move critter.dat would
    // answer for who.txt.
    ASSERT_TRUE(add("data"));  // moves the folder back to the head
    EXPECT_EQ(open_and_read("who.txt"), "data");
    EXPECT_EQ(open_and_read("ART\\Critter_Only.txt"), "c");
    EXPECT_EQ(open_and_read("master_only.txt"), "m");

    // With the loose file gone, the same name must fall through to the next element that has it.
    std::filesystem::remove(folder.path() / "data/WHO.TXT");
    EXPECT_EQ(open_and_read("who.txt"), "critter");
    EXPECT_EQ(open_and_read("absent.txt"), "<none>");

    // Patch archives come last, the highest number first, and go before everything.
    for (int n : {0, 2}) {
        DatWriter patch;
        patch.add_text("who.txt", "patch" + std::to_string(n), n == 2);
        patch.add_text("only" + std::to_string(n) + ".txt", "p");
        patch.write(folder.path() / ("patch00" + std::to_string(n) + ".dat"));
        ASSERT_TRUE(add("patch00" + std::to_string(n) + ".dat"));
    }
    // Puts the loose file back, so that patch002.dat has to win over a real rival. only0.txt is in
    // patch000.dat alone and is reached by falling through patch002.dat.
    folder.write_text("data/who.txt", "data");
    EXPECT_EQ(open_and_read("who.txt"), "patch2");
    EXPECT_EQ(open_and_read("only0.txt"), "p");
}

TEST_F(FileLayerTest, MissingFoldersAreCreatedWhereTheyAreSearched) {
    ASSERT_TRUE(add("patches/deep/er"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "patches/deep/er"));
    // A relative name opened for writing lands in the folder on the search path, not in the
    // current directory.
    File* file = file_open("new.txt", "wb");
    ASSERT_NE(file, nullptr);
    file_close(file);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "patches/deep/er/new.txt"));
    // A folder above that cannot be made (a file is in the way) fails the call.
    folder.write_text("blocker", "x");
    // "blocker" is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(add("blocker/sub"));
}

TEST_F(FileLayerTest, SetSearchPathAddsEachElementInOrder) {
    folder.write_text("a/x.txt", "a");
    folder.write_text("b/x.txt", "b");
    std::string list = folder.at("a") + ";" + folder.at("b");
    // Elements are separated by semicolons and added from left to right, so "b", added last, is
    // searched first. The call takes a writable string, hence data() and not c_str().
    ASSERT_TRUE(file_set_search_path(list.data()));
    EXPECT_EQ(open_and_read("x.txt"), "b");
    // Null empties the search path and still counts as success.
    EXPECT_TRUE(file_set_search_path(nullptr));
    EXPECT_EQ(open_and_read("x.txt"), "<none>");
}

TEST_F(FileLayerTest, ExplicitPathsBypassTheSearchPathAndSearchedNamesStayInside) {
    folder.write_text("data/x.txt", "searched");
    folder.write_text("x.txt", "beside");
    folder.write_text("secret.txt", "secret");
    // The relative element "data" and the ".\\" name below are both resolved against this
    // directory.
    ScopedCwd cwd(folder.path());
    ASSERT_TRUE(file_add_search_path("data"));
    EXPECT_EQ(open_and_read("x.txt"), "searched");
    // The leading ".\\" makes the path explicit, so the copy beside the data folder is read
    // although "data" has a file of the same name.
    EXPECT_EQ(open_and_read(".\\x.txt"), "beside");
    EXPECT_EQ(open_and_read(folder.at("x.txt")), "beside");
    DebugCapture capture;
    EXPECT_EQ(open_and_read("maps\\..\\..\\secret.txt"), "<none>");
    EXPECT_TRUE(capture.contains("leaves the data folders"));
}

TEST_F(FileLayerTest, PathsResolveWhateverTheirCaseAndWritesReuseExistingNames) {
    folder.write_text("Data/Maps/Start.MAP", "map");
    ASSERT_TRUE(add("data"));
    EXPECT_EQ(open_and_read("MAPS\\start.map"), "map");
    EXPECT_EQ(open_and_read("maps/START.map"), "map");

    // Opening for writing in another case has to truncate Start.MAP and not create START.MAP next
    // to it, which a case-sensitive disk would allow.
    File* file = file_open("maps\\START.MAP", "wb");
    ASSERT_NE(file, nullptr);
    file_putc('n', file);
    file_close(file);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "Data/Maps")) {
        names.push_back(entry.path().filename().string());
    }
    // Exactly one name in its old spelling proves that no twin was made.
    EXPECT_EQ(names, std::vector<std::string>{"Start.MAP"});
    EXPECT_EQ(folder.read("Data/Maps/Start.MAP"), std::vector<unsigned char>{'n'});
    // Only regular files open as files.
    EXPECT_EQ(file_open("maps", "rb"), nullptr);
}

TEST_F(FileLayerTest, FilesCreatedBehindTheCacheAreStillFound) {
    ASSERT_TRUE(add("data"));
    // This miss makes the layer look into the folder before the file exists. The file is then
    // written without going through the layer, so a remembered listing or miss must not hide it.
    EXPECT_EQ(open_and_read("late.txt"), "<none>");
    folder.write_text("data/LATE.txt", "late");
    EXPECT_EQ(open_and_read("late.txt"), "late");
}

TEST_F(FileLayerTest, PlainTextModeFoldsCrLf) {
    folder.write_text("data/t.txt", "a\r\nb\rc\r\n");
    ASSERT_TRUE(add("data"));
    // Only the pair CR LF becomes LF; a CR alone stays. The 8 bytes on disk read as 6 characters
    // in text mode and as all 8 in binary mode.
    EXPECT_EQ(open_and_read("t.txt", "rt"), "a\nb\rc\n");
    EXPECT_EQ(open_and_read("t.txt", "rb"), "a\r\nb\rc\r\n");
    File* file = file_open("t.txt", "rt");
    char line[16];
    ASSERT_NE(file_gets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "a\n");
    file_close(file);
}

TEST_F(FileLayerTest, GzipFilesFromTheSystemToolReadBackDecompressed) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    folder.write_text("data/maps/saved.sav", text);
    // -n leaves the name and time out of the gzip header and -c writes to standard output, so the
    // original stays in place. The quotes keep the shell from splitting the paths.
    const std::string command = "gzip -n -c '" + folder.at("data/maps/saved.sav") + "' > '" +
                                folder.at("data/maps/packed.sav") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(add("data"));

    File* file = file_open("maps\\packed.sav", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_kind(file), kFileGzip);
    // The length reported is that of the decompressed text, not the size on disk.
    EXPECT_EQ(file_filelength(file), static_cast<long>(text.size()));
    char line[32];
    ASSERT_NE(file_gets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "line 0\n");
    EXPECT_EQ(file_seek(file, 7, SEEK_SET), 0);
    EXPECT_EQ(file_tell(file), 7);
    std::vector<char> rest(text.size());
    // Asks for 7 bytes more than are left. The short count is the true remainder, and running into
    // the end is what sets the end-of-file state tested below.
    EXPECT_EQ(file_read(rest.data(), 1, rest.size(), file), text.size() - 7);
    EXPECT_EQ(std::string(rest.data(), text.size() - 7), text.substr(7));
    EXPECT_TRUE(file_eof(file));
    // Rewinding must work after the end was reached, which for gzip means decompressing from the
    // start again.
    EXPECT_EQ(file_rewind(file), 0);
    EXPECT_EQ(file_getc(file), 'l');
    EXPECT_EQ(file_close(file), 0);
}

// The same ten digits are stored as two archive entries, a plain file and a gzip file, and each
// must answer alike.
TEST_F(FileLayerTest, SeekResultsMeanTheSameForEveryKind) {
    DatWriter writer;
    writer.add_text("s.txt", "0123456789");
    writer.add_text("z.txt", "0123456789", true);
    writer.write(folder.path() / "a.dat");
    folder.write_text("data/p.txt", "0123456789");
    ASSERT_EQ(file_copy_compress(folder.at("data/p.txt").c_str(), folder.at("data/g.txt").c_str()),
              0);
    ASSERT_TRUE(add("a.dat"));
    ASSERT_TRUE(add("data"));
    for (const char* name : {"s.txt", "z.txt", "p.txt", "g.txt"}) {
        SCOPED_TRACE(name);
        File* file = file_open(name, "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file_filelength(file), 10);
        // Each digit equals its own offset. Reading '4' leaves the position at 5, two further is
        // 7, and reading '7' leaves it at 8.
        EXPECT_EQ(file_seek(file, 4, SEEK_SET), 0);
        EXPECT_EQ(file_getc(file), '4');
        EXPECT_EQ(file_seek(file, 2, SEEK_CUR), 0);
        EXPECT_EQ(file_getc(file), '7');
        EXPECT_EQ(file_tell(file), 8);
        // A target before the start is refused with -1.
        EXPECT_EQ(file_seek(file, -20, SEEK_SET), -1);
        // The handle was opened with "rb", so writing fails whatever the kind.
        EXPECT_EQ(file_putc('x', file), -1);
        file_close(file);
    }
}

TEST_F(FileLayerTest, WritesToArchiveEntriesFail) {
    DatWriter writer;
    writer.add_text("s.txt", "abc");
    writer.write(folder.path() / "a.dat");
    ASSERT_TRUE(add("a.dat"));
    File* file = file_open("s.txt", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_kind(file), kFileArchive);
    // For an archive entry file_write answers 1 to a request for 2 items, while the character and
    // formatted writes below answer -1.
    EXPECT_EQ(file_write("xy", 1, 2, file), 1u);
    EXPECT_EQ(file_putc('x', file), -1);
    EXPECT_EQ(print(file, "x%d", 1), -1);
    file_close(file);
}

TEST_F(FileLayerTest, CopiesCompressAndDecompressAndTheSystemToolAcceptsThem) {
    std::string text(5000, 'q');
    // A different ending after the long run of one letter shows up a copy that loses its last
    // bytes.
    text += "tail";
    folder.write_text("plain.txt", text);
    const std::string plain = folder.at("plain.txt");
    const std::string packed = folder.at("sub/PACKED.gz");
    std::filesystem::create_directories(folder.path() / "sub");
    ASSERT_EQ(file_copy_compress(plain.c_str(), packed.c_str()), 0);
    // gzip -t unpacks the data and checks its stored checksum and length, so the output is judged
    // by something other than the layer's own reader.
    EXPECT_EQ(std::system(("gzip -t '" + packed + "'").c_str()), 0);
    // Already compressed: copied as is.
    ASSERT_EQ(file_copy_compress(packed.c_str(), folder.at("again.gz").c_str()), 0);
    EXPECT_EQ(folder.read("again.gz"), folder.read("sub/PACKED.gz"));
    ASSERT_EQ(file_copy(packed.c_str(), folder.at("copy.gz").c_str()), 0);
    EXPECT_EQ(folder.read("copy.gz"), folder.read("sub/PACKED.gz"));
    // The source is spelled in another case than sub/PACKED.gz on disk, so copying goes through
    // the same case-insensitive look-up as opening.
    ASSERT_EQ(
        file_copy_decompress(folder.at("SUB/packed.GZ").c_str(), folder.at("back.txt").c_str()), 0);
    EXPECT_EQ(folder.read("back.txt"), folder.read("plain.txt"));
    // A source that is not compressed is copied unchanged, so callers need not know its kind
    // beforehand.
    ASSERT_EQ(file_copy_decompress(plain.c_str(), folder.at("same.txt").c_str()), 0);
    EXPECT_EQ(folder.read("same.txt"), folder.read("plain.txt"));

    EXPECT_EQ(file_copy(folder.at("missing").c_str(), folder.at("x").c_str()), -1);
    // Copying does not create missing folders for its target; each variant fails instead.
    EXPECT_EQ(file_copy(plain.c_str(), folder.at("no/such/folder/x").c_str()), -1);
    EXPECT_EQ(file_copy_compress(plain.c_str(), folder.at("no/such/x").c_str()), -1);
    EXPECT_EQ(file_copy_decompress(packed.c_str(), folder.at("no/such/x").c_str()), -1);
}

// Working copies that share the file they were made from: the same bytes,
// no case twin beside an existing name, and never a write through a name that
// shares its file with another.
TEST_F(FileLayerTest, LinkedCopiesGetTheBytesAndNeverWriteThroughAnotherName) {
    folder.write_text("slot/A.SAV", "state a");
    folder.write_text("slot/B.SAV", "state b");
    folder.write_text("other/KEEP.SAV", "kept");
    std::filesystem::create_directories(folder.path() / "maps");
    const std::string a = folder.at("SLOT/a.sav");

    ASSERT_EQ(file_link_or_copy(a.c_str(), folder.at("MAPS/A.SAV").c_str()), 0);
    EXPECT_EQ(folder.read("maps/A.SAV"), folder.read("slot/A.SAV"));
    // Replaced the way every writer of working files replaces them: the
    // slot's file stays as it was.
    folder.write_text("maps/A.TMP", "changed");
    // The rename swaps the directory entry and leaves the old file's bytes alone. Writing into
    // maps/A.SAV directly would change slot/A.SAV too whenever the two share one file.
    ASSERT_EQ(os_path_rename(folder.at("maps/A.TMP").c_str(), folder.at("MAPS/a.sav").c_str()), 0);
    EXPECT_EQ(open_and_read(folder.at("slot/A.SAV")), "state a");

    // An existing target sharing its file with another name (as the working
    // copy of an earlier load would): that name keeps its bytes.
    std::filesystem::create_hard_link(folder.path() / "other/KEEP.SAV", folder.path() / "maps/b.sav");
    ASSERT_EQ(file_link_or_copy(folder.at("slot/B.SAV").c_str(), folder.at("MAPS/B.SAV").c_str()), 0);
    EXPECT_EQ(open_and_read(folder.at("other/KEEP.SAV")), "kept");
    EXPECT_EQ(open_and_read(folder.at("maps/b.sav")), "state b");
    // The target was asked for as B.SAV, but the existing spelling b.sav has to be kept.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "maps/B.SAV")) << "a case twin";

    EXPECT_EQ(file_link_or_copy(folder.at("slot/none.sav").c_str(), folder.at("maps/C.SAV").c_str()),
              -1);
    EXPECT_EQ(file_link_or_copy(a.c_str(), folder.at("no/such/C.SAV").c_str()), -1);
    // Arms a forced failure inside the os_path functions; 0 disarms it again, so that later calls
    // work normally.
    os_path_fail_operation(1);
    EXPECT_EQ(file_link_or_copy(a.c_str(), folder.at("maps/C.SAV").c_str()), -1);
    os_path_fail_operation(0);
    // Neither the missing source nor the forced failure may leave a partial target behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "maps/C.SAV"));
    EXPECT_EQ(open_and_read(folder.at("slot/A.SAV")), "state a");
}

// Lets files grow to a few kilobytes only while it lives, as a full disk would.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the code under test can report.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays, which lets an ordinary user raise
        // the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, so no write can meet the low limit while
        // the default action is in force.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

  private:
    rlimit previous_{};
    void (*previous_signal_)(int) = nullptr;
};

TEST_F(FileLayerTest, CopiesThatCannotBeWrittenWholeFailAndLeaveNoTarget) {
    std::string text;
    // Varied digits, beginning 0, 7919, 5831, compress poorly, so the gzip copy also grows past
    // the 4096 bytes allowed below. A run of one letter would fit and the compress case would not
    // fail.
    for (int i = 0; i < 40000; ++i) text += std::to_string(i * 7919 % 10007);
    folder.write_text("plain.txt", text);
    // Must be made before the limit starts, because the limit holds for every file this process
    // writes.
    ASSERT_EQ(file_copy_compress(folder.at("plain.txt").c_str(), folder.at("packed.gz").c_str()),
              0);
    using Copy = int (*)(const char*, const char*);
    struct Case {
        const char* what;
        Copy copy;
        const char* from;
    };
    const Case cases[] = {
        {"exact", file_copy, "plain.txt"},
        {"compress", file_copy_compress, "plain.txt"},
        {"decompress", file_copy_decompress, "packed.gz"},
    };
    FileSizeLimit limit(4096);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three share one target name, so a file left by one case would also be seen by the
        // next.
        EXPECT_EQ(c.copy(folder.at(c.from).c_str(), folder.at("target").c_str()), -1);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "target"));
    }
}

// Records each match as path#kind; returning true asks for the next one.
bool collect(FileMatch* match) {
    auto* found = static_cast<std::vector<std::string>*>(match->user);
    found->push_back(std::string(match->path) + "#" + std::to_string(match->kind));
    return true;
}

// Counts its calls through the user pointer and returns false, which ends the walk.
bool stop_at_first(FileMatch* match) {
    ++*static_cast<int*>(match->user);
    return false;
}

TEST_F(FileLayerTest, EnumerationWalksArchivesAndFoldersAndStopsWhenAsked) {
    DatWriter writer;
    writer.add_text("maps\\a.sav", "1");
    writer.add_text("maps\\b.map", "2");
    writer.write(folder.path() / "m.dat");
    folder.write_text("data/MAPS/C.SAV", "3");
    // A folder whose name fits the pattern. It is reported with its own kind, so a callback has to
    // check the kind before treating a match as a file.
    std::filesystem::create_directories(folder.path() / "data/MAPS/x.sav");
    ASSERT_TRUE(add("m.dat"));
    ASSERT_TRUE(add("data"));
    std::vector<std::string> found;
    file_enumerate("maps\\*.sav", collect, &found);
    // Sorting makes the result independent of the order of the walk. Capitals come first in byte
    // order, so C.SAV leads.
    std::sort(found.begin(), found.end());
    // The folder part is spelled as in the pattern ("maps") although the disk has MAPS, while the
    // last part keeps its stored spelling. The kinds seen are 0 for a plain file, 1 for a folder
    // and 2 for an archive entry.
    EXPECT_EQ(found, (std::vector<std::string>{"maps\\C.SAV#0", "maps\\a.sav#2", "maps\\x.sav#1"}));

    int calls = 0;
    file_enumerate("maps\\*", stop_at_first, &calls);
    // "maps\\*" fits several entries in both elements, so a single call shows that stopping ends
    // the whole walk and not just the current element.
    EXPECT_EQ(calls, 1);

    FileList list{0, nullptr};
    ASSERT_TRUE(file_list_build("maps\\*.sav", &list));
    // The enumeration above gave three matches; the list holds two because the folder x.sav is
    // left out.
    EXPECT_EQ(list.count, 2);
    file_list_free(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names, nullptr);
}

TEST_F(FileLayerTest, FolderSearchMatchesNamesWithTheEnginesWildcards) {
    folder.write_text("f/One.txt", "");
    folder.write_text("f/two.TXT", "");
    folder.write_text("f/three.bin", "");
    FileFindData find;
    std::vector<std::string> names;
    // file_find_first already delivers a name, so the body runs before file_find_next is called.
    // The folder part may differ in case from the disk.
    for (bool more = file_find_first(folder.at("F/*.txt").c_str(), &find); more;
         more = file_find_next(&find)) {
        names.push_back(find.name);
    }
    EXPECT_TRUE(file_find_close(&find));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One.txt", "two.TXT"}));
    EXPECT_FALSE(file_find_first(folder.at("nowhere/*").c_str(), &find));
    // The record is closed after a failed first search as well.
    file_find_close(&find);
}

TEST(FileMatch, WildcardsFollowTheEnginesRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Case is ignored and "*" runs across backslashes. A backquote makes the next character
    // literal, even inside brackets, and a pattern ending in one or in an open bracket matches
    // nothing. "*" does not match an empty name, though an empty pattern does. The \x1A character
    // covers a stretch without a dot, so it fits "name" before ".txt" but not "a.c" before ".b".
    // The pattern with many stars can never match, and a matcher that tried every split would take
    // practically forever to say so.
    const Case cases[] = {
        {"*.SAV", "maps\\a.sav", true},
        {"*.sav", "a.map", false},
        {"[!a]*", "abc", false},
        {"[!a]*", "bcd", true},
        {"a`*", "a*", true},
        {"a`*", "ab", false},
        {"*", "", false},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"?", "x", true},
        {"??", "x", false},
        {"[a-c]x", "Bx", true},
        {"[a-c]x", "dx", false},
        {"[`]]", "]", true},
        {"[", "[", false},
        {"a[b", "ab", false},
        {"a`", "a", false},
        {"!", "a", false},
        {"!a*", "bcd", true},
        {"!a*", "abc", false},
        {"\x1A.txt", "name.txt", true},
        {"\x1A", "a.b", false},
        {"\x1A.b", "a.c.b", false},
        {"*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"MAPS\\*", "maps\\sub\\deep.map", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_match_pattern(c.pattern, c.name), c.match)
            << "'" << c.pattern << "' vs '" << c.name << "'";
    }
    // Null on either side is a plain mismatch, not an error.
    EXPECT_FALSE(file_match_pattern(nullptr, "a"));
    EXPECT_FALSE(file_match_pattern("a", nullptr));
}

TEST(OsPath, SafeNamesStayInsideTheDataFolders) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Only a whole component equal to ".." is refused, so "a..b.txt" and "..." pass. Both kinds of
    // slash separate components. A leading slash, a drive letter even without a slash, and the
    // empty name are refused too.
    const Case cases[] = {
        {"maps\\arroyo.map", true},
        {"a..b.txt", true},
        {"..\\x", false},
        {"maps\\..\\x", false},
        {"maps/../x", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"C:\\x", false},
        {"c:x", false},
        {"", false},
        {"maps\\..", false},
        {"...", true},
    };
    for (const auto& c : cases) EXPECT_EQ(os_path_is_safe_name(c.name), c.safe) << c.name;
}

TEST(OsPath, CaseInsensitiveOrderPutsBackslashAndUnderscoreBeforeLetters) {
    // Only the sign of the result is tested, as with strcmp. A name that is the beginning of
    // another sorts before it.
    EXPECT_LT(os_path_compare_nocase("a\\b", "aa"), 0);
    EXPECT_LT(os_path_compare_nocase("A_B", "aab"), 0);
    EXPECT_EQ(os_path_compare_nocase("MAPS\\A.SAV", "maps\\a.sav"), 0);
    EXPECT_GT(os_path_compare_nocase("b", "A"), 0);
    EXPECT_LT(os_path_compare_nocase("a", "ab"), 0);
}

TEST(OsPath, RenameAndRemoveFindNamesWhateverTheirCase) {
    TempFolder folder;
    folder.write_text("Dir/File.TXT", "x");
    // The existing folder is found as Dir whatever the spelling, while the new last part is stored
    // exactly as given.
    EXPECT_EQ(os_path_rename(folder.at("dir/file.txt").c_str(), folder.at("DIR/other.txt").c_str()),
              0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Dir/other.txt"));
    EXPECT_TRUE(os_path_is_file(folder.at("dir/OTHER.TXT").c_str()));
    EXPECT_EQ(os_path_remove(folder.at("dir/Other.txt").c_str()), 0);
    EXPECT_FALSE(os_path_is_file(folder.at("dir/other.txt").c_str()));
    EXPECT_EQ(os_path_remove(folder.at("dir/other.txt").c_str()), -1);
    // "DIR" must reuse the existing Dir; only the parts that are missing are created.
    EXPECT_TRUE(os_path_make_folders(folder.at("DIR/new/deeper").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Dir/new/deeper"));
    EXPECT_TRUE(os_path_is_folder(folder.at("dir\\NEW").c_str()));
}

// A folder this program changed within the last second: each change made
// through this module shows at once, in any case, in the next look-up.
TEST(OsPath, ChangesThisProgramMakesWithinTheSameSecondAreSeenAtOnce) {
    TempFolder folder;
    // twin.sav and TWIN.SAV differ only in case, so this set needs a case-sensitive file system.
    for (const char* name : {"Old.SAV", "Gone.SAV", "Moved.SAV", "twin.sav", "TWIN.SAV"}) {
        folder.write_text(std::string("Maps/") + name, name);
    }
    folder.write_text("Slot/Linked.SAV", "l");
    const auto at = [&](const char* relative) { return folder.at(relative); };
    // The folder's listing is read before the changes.
    ASSERT_TRUE(os_path_is_file(at("MAPS/old.sav").c_str()));
    struct Lookup {
        const char* path;
        const char* on_disk;  // null: missing
    };
    // The steps run in order on the same folders. In the last one twin.sav is removed, after which
    // even its exact spelling has to resolve to the remaining TWIN.SAV.
    const struct {
        const char* name;
        std::function<int()> change;
        std::vector<Lookup> lookups;
    } steps[] = {
        {"a file created",
         [&] {
             FILE* file = os_path_fopen(at("maps/New.SAV").c_str(), "wb");
             return file != nullptr && std::fclose(file) == 0 ? 0 : -1;
         },
         {{"MAPS/new.sav", "Maps/New.SAV"}}},
        {"a file removed", [&] { return os_path_remove(at("maps/GONE.sav").c_str()); },
         {{"maps/gone.sav", nullptr}}},
        {"a file renamed",
         [&] { return os_path_rename(at("maps/moved.sav").c_str(), at("MAPS/Renamed.SAV").c_str()); },
         {{"maps/RENAMED.sav", "Maps/Renamed.SAV"}, {"maps/Moved.SAV", nullptr}}},
        {"a file linked",
         [&] { return os_path_link(at("slot/linked.sav").c_str(), at("maps/Linked.SAV").c_str()); },
         {{"MAPS/LINKED.SAV", "Maps/Linked.SAV"}}},
        {"a file moved to another folder",
         [&] { return os_path_rename(at("maps/old.sav").c_str(), at("slot/Older.SAV").c_str()); },
         {{"maps/old.sav", nullptr}, {"SLOT/older.sav", "Slot/Older.SAV"}}},
        {"one of two case twins removed", [&] { return os_path_remove(at("maps/twin.sav").c_str()); },
         {{"Maps/Twin.Sav", "Maps/TWIN.SAV"}, {"maps/twin.sav", "Maps/TWIN.SAV"}}},
    };
    for (const auto& step : steps) {
        // Only a difference matters, not how far the counter moves: one operation may count more
        // than once.
        const uint32_t changes = os_path_change_count();
        ASSERT_EQ(step.change(), 0) << step.name;
        EXPECT_NE(os_path_change_count(), changes) << step.name;
        for (const Lookup& lookup : step.lookups) {
            std::string resolved;
            const bool found = os_path_resolve(at(lookup.path).c_str(), resolved);
            EXPECT_EQ(found, lookup.on_disk != nullptr) << step.name << ": " << lookup.path;
            // on_disk is null for names expected to be missing and must not reach at(), which
            // builds a string from it.
            if (found && lookup.on_disk != nullptr) {
                EXPECT_EQ(resolved, at(lookup.on_disk)) << step.name << ": " << lookup.path;
            }
        }
    }
}

// Files another program puts into a folder (past this module) are found: in
// a folder changed a moment ago its listing is read again at every look-up;
// in one that has settled, when the folder's times move.
TEST(OsPath, FilesAnotherProgramDropsAreFound) {
    for (const bool settled : {false, true}) {
        TempFolder folder;
        folder.write_text("Maps/Old.SAV", "o");
        // Runs even when an ASSERT leaves the test early. Otherwise the shifted clock and the
        // listings read under it would affect later tests.
        ScopeExit clock([] {
            os_path_shift_clock(0);
            os_path_forget();
        });
        if (settled) {
            const std::filesystem::path maps = folder.path() / "Maps";
            // Makes the folder look long unchanged. Setting the time is itself a fresh change to
            // the folder's record, so the module's clock is moved forward as well.
            std::filesystem::last_write_time(
                maps, std::filesystem::last_write_time(maps) - std::chrono::hours(1));
            os_path_shift_clock(10);
        }
        const std::string late = folder.at("maps/late.sav");
        std::string resolved;
        // The miss has to come first: it makes the module read the listing while the file is still
        // absent.
        EXPECT_FALSE(os_path_resolve(late.c_str(), resolved)) << settled;
        EXPECT_TRUE(os_path_is_file(folder.at("maps/OLD.sav").c_str())) << settled;
        // Written past the module, so its change counter does not move. In the settled case the
        // folder's modification time jumps from an hour ago to now, and that gives the change
        // away.
        folder.write_text("Maps/LATE.SAV", "l");
        ASSERT_TRUE(os_path_resolve(late.c_str(), resolved)) << settled;
        EXPECT_EQ(resolved, folder.at("Maps/LATE.SAV")) << settled;
    }
}

TEST(OsPath, MissesAreRememberedUntilThisProgramChangesTheFolders) {
    TempFolder folder;
    folder.write_text("old.txt", "x");
    const std::string missing = folder.at("missing.txt");
    // The changes capture nothing and get the folder as an argument, so plain function pointers
    // are enough. Their order matters: new.txt is created by the first step and removed by the
    // second.
    const struct {
        const char* name;
        void (*change)(const TempFolder& f);
    } steps[] = {
        {"a file created",
         [](const TempFolder& f) {
             // The file is closed at once; creating it is the change that matters.
             std::fclose(os_path_fopen(f.at("new.txt").c_str(), "wb", nullptr));
         }},
        {"a file removed", [](const TempFolder& f) { os_path_remove(f.at("new.txt").c_str()); }},
        {"a file renamed",
         [](const TempFolder& f) {
             os_path_rename(f.at("old.txt").c_str(), f.at("older.txt").c_str());
         }},
        {"a folder made", [](const TempFolder& f) { os_path_make_folders(f.at("sub").c_str()); }},
        {"the listings dropped", [](const TempFolder&) { os_path_forget(); }},
    };
    for (const auto& step : steps) {
        // A fresh memo for each step, so a path noted earlier cannot answer for this one.
        OsPathMisses misses;
        EXPECT_FALSE(misses.known(missing.c_str())) << step.name;
        misses.note(missing.c_str());
        EXPECT_TRUE(misses.known(missing.c_str())) << step.name;
        // Noting one path says nothing about its neighbours in the same folder.
        EXPECT_FALSE(misses.known(folder.at("other.txt").c_str())) << step.name;
        // Files looked up meanwhile change nothing.
        os_path_is_file(folder.at("old.txt").c_str());
        // Looking up the missing file itself is no change either, so the remembered miss must
        // survive it.
        os_path_is_file(missing.c_str());
        EXPECT_TRUE(misses.known(missing.c_str())) << step.name;
        step.change(folder);
        // Each change drops the remembered miss, even when it concerned a different name. The
        // caller then has to look at the disk again.
        EXPECT_FALSE(misses.known(missing.c_str())) << step.name;
    }
    // Past its limit the memo starts again with the newest path.
    OsPathMisses misses;
    // The loop notes kLimit + 1 different paths, "0" up to kLimit. The last one is over the limit,
    // so the older ones are dropped and it alone must still be known.
    for (size_t i = 0; i <= OsPathMisses::kLimit; ++i) misses.note(std::to_string(i).c_str());
    EXPECT_FALSE(misses.known("0"));
    EXPECT_TRUE(misses.known(std::to_string(OsPathMisses::kLimit).c_str()));
}

}  // namespace
