/*
 * Checks the configuration store: parsing lines into sections and keys, typed getters and setters,
 * command-line overrides, and loading and saving through plain files or the data layer. The
 * ConfigTest fixture gives each test a fresh Config and a temporary folder, and most checks
 * compare what get() or contents_of() reads back. One rule runs through the tests: a value that a
 * saved file could not give back unchanged is refused when it is set. The parser's current section
 * lives outside the Config and outlasts a load, so the fixture resets it first.
 */
#include "platform/files/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "support/config_contents.h"
#include "support/debug_capture.h"
#include "writers/dat_writer.h"
#include "support/scope_exit.h"

namespace {

namespace fs = std::filesystem;

using Contents = ConfigContents;

Contents contents_of(Config* config) {
    return config_contents(config);
}

class ConfigTest : public ::testing::Test {
  protected:
    // Without the reset, a key that comes before any header would land in the section an earlier
    // test ended with. The process id in the folder name keeps test runs at the same time apart.
    void SetUp() override {
        config_reset_current_section();
        ASSERT_TRUE(config_init(&config_));
        dir_ = fs::temp_directory_path() / ("config_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        config_exit(&config_);
        fs::remove_all(dir_);
    }

    // Feeds the text line by line, as a file would. getline drops the newline but leaves a
    // carriage return for the parser to trim. Each line is copied into its own buffer with a
    // terminator, because config_parse_line takes writable text.
    void parse(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<char> buffer(line.begin(), line.end());
            buffer.push_back('\0');
            ASSERT_TRUE(config_parse_line(&config_, buffer.data()));
        }
    }

    // "<absent>" stands for a failed lookup, so a missing key cannot be mistaken for one with an
    // empty value.
    std::string get(const char* section, const char* key) {
        char* value = nullptr;
        if (!config_get_string(&config_, section, key, &value)) return "<absent>";
        return value;
    }

    // The temporary stream closes at the end of its statement, so the file is complete when the
    // path is returned.
    std::string write_file(const std::string& name, const std::string& text) {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    Config config_;
    fs::path dir_;
};

TEST_F(ConfigTest, ParsesLinesAsTheFormatSays) {
    parse(
        "before=header\n"
        "[ sys ]\n"
        "key = value ; comment\n"
        "a=b=c\n"
        "[x=1\n"
        "[x\n"
        "no equals here\n"
        "empty=\n"
        "\t spaced \t=\t  v w \r\n"
        "[Sound]\nmusic=1\n[sound]\nspeech=0\n"
        "dup=first\n[other]\nz=[bracket]\nq=2\n[SOUND]\ndup=second\n");
    // A key before any header goes to "unknown". "[x=1" has no closing bracket, so it is a key
    // named "[x", while "[x" and "no equals here" have no equals sign and are dropped. Only the
    // first equals sign splits, so "a=b=c" gives a the value "b=c". Section names match in any
    // case and keep their first spelling: [sound] and [SOUND] add to "Sound", where the later dup
    // wins.
    Contents expected = {
        {"unknown", {{"before", "header"}}},
        {"sys", {{"key", "value"}, {"a", "b=c"}, {"[x", "1"}, {"empty", ""}, {"spaced", "v w"}}},
        {"Sound", {{"music", "1"}, {"speech", "0"}, {"dup", "second"}}},
        // 'z=[bracket]' is taken for a header, so q lands in "bracket"; a
        // header alone makes no section.
        {"bracket", {{"q", "2"}}},
    };
    EXPECT_EQ(contents_of(&config_), expected);
}

TEST_F(ConfigTest, TrimRemovesEveryKindOfWhiteSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {" \t\r\n\v\f", ""}, {"  a b  ", "a b"}, {"x\r\n", "x"}, {"\vy", "y"}};
    for (const auto& [in, out] : cases) {
        std::string text = in;
        config_trim(text.data());
        // config_trim works in place and the string object keeps its old size, so the comparison
        // goes by the terminator.
        EXPECT_STREQ(text.c_str(), out) << "[" << in << "]";
    }
}

TEST_F(ConfigTest, TypedGettersAndSetters) {
    parse(
        "[s]\nzero=0\ntwo=2\nyes=yes\nneg= -17\nreal=3.25\nbig=99999999999\nsmall=-99999999999\n");
    struct BoolCase {
        const char* key;
        unsigned char value;
    } bools[] = {{"zero", 0}, {"two", 1}, {"yes", 0}};
    for (const auto& c : bools) {
        // Starts at 7, a value the getter does not produce, to show that it was written. A bool
        // comes from the number in the text: 2 counts as 1, and "yes" has no number and gives 0.
        unsigned char value = 7;
        EXPECT_TRUE(config_get_bool(&config_, "s", c.key, &value));
        EXPECT_EQ(value, c.value) << c.key;
    }
    int number = 5;
    // Section and key are found in any case, and the blank before -17 was trimmed by the parser.
    EXPECT_TRUE(config_get_int(&config_, "S", "NEG", &number));
    EXPECT_EQ(number, -17);
    EXPECT_TRUE(config_get_int(&config_, "s", "big", &number));
    // A number too large for an int stops at the nearest limit and does not wrap around.
    EXPECT_EQ(number, 2147483647);
    EXPECT_TRUE(config_get_int(&config_, "s", "small", &number));
    EXPECT_EQ(number, -2147483647 - 1);
    double real = 0;
    EXPECT_TRUE(config_get_double(&config_, "s", "real", &real));
    EXPECT_EQ(real, 3.25);

    // Missing section or key: false and the output untouched.
    number = 42;
    EXPECT_FALSE(config_get_int(&config_, "s", "missing", &number));
    EXPECT_FALSE(config_get_int(&config_, "missing", "zero", &number));
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(config_get_int(nullptr, "s", "zero", &number));

    // Written as a subtraction because 2147483648 does not fit in an int, so the lowest value has
    // no plain int literal.
    EXPECT_TRUE(config_set_int(&config_, "n", "i", -2147483647 - 1));
    EXPECT_EQ(get("n", "i"), "-2147483648");
    EXPECT_TRUE(config_set_double(&config_, "n", "d", 3.5));
    EXPECT_EQ(get("n", "d"), "3.500000");
    EXPECT_TRUE(config_set_double(&config_, "n", "d", 1.399994));
    EXPECT_EQ(get("n", "d"), "1.399994");
    // Doubles are written in full with six decimals: 1e200 takes 201 digits and 7 more characters,
    // 208 in all, which still fits a line together with its key. 1e300 would take 308.
    EXPECT_TRUE(config_set_double(&config_, "n", "big", 1e200));
    const std::string big = get("n", "big");
    EXPECT_GT(big.size(), 200u);
    EXPECT_EQ(big.substr(big.size() - 7), ".000000");
    // Longer than a line of the file: refused.
    EXPECT_FALSE(config_set_double(&config_, "n", "huge", 1e300));
}

TEST_F(ConfigTest, NumbersIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since a later setlocale call may overwrite the text the pointer leads to.
    std::string saved = previous != nullptr ? previous : "C";
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = true;
            break;
        }
    }
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    bool set = config_set_double(&config_, "n", "d", 2.25);
    std::string text = get("n", "d");
    double value = 0;
    bool got = config_get_double(&config_, "n", "d", &value);
    // The locale goes back before any check, so a failure is not reported, nor the next test run,
    // under the foreign one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(set && got);
    EXPECT_EQ(text, "2.250000");
    EXPECT_EQ(value, 2.25);
}

// A number before the last of the n places counts only if a comma follows it. "1,2" read with n =
// 3 therefore stores 1 and leaves the 2 out, and "9" read with n = 2 stores nothing. The call
// still returns true, so a caller has to fill in defaults beforehand.
TEST_F(ConfigTest, IntListFillsWhatTheFormatAllows) {
    parse("[l]\nthree=1,2,3\ntwo=1,2\nfour=1,2,3,4\nempty=\none=9\n");
    struct Case {
        const char* key;
        int n;
        std::vector<int> expected;  // starting from all -1
    } cases[] = {
        {"three", 3, {1, 2, 3}}, {"two", 3, {1, -1, -1}},
        {"four", 3, {1, 2, 3}},  // only the first n are stored
        {"four", 2, {1, 2}},     {"empty", 3, {-1, -1, -1}},
        {"one", 2, {-1, -1}},
    };
    for (const auto& c : cases) {
        // One element more than asked for, so that a write past the end shows up as a changed -1.
        std::vector<int> values(c.n + 1, -1);
        EXPECT_TRUE(config_get_int_list(&config_, "l", c.key, values.data(), c.n)) << c.key;
        EXPECT_EQ(values[c.n], -1) << c.key << ": written past the array";
        values.resize(c.n);
        EXPECT_EQ(values, c.expected) << c.key << " n=" << c.n;
    }
    int one[1] = {-1};
    // A list of one is refused even though the key exists.
    EXPECT_FALSE(config_get_int_list(&config_, "l", "three", one, 1));
    EXPECT_FALSE(config_get_int_list(&config_, "l", "missing", one, 2));
}

TEST_F(ConfigTest, CommandLineWordsOverride) {
    std::string long_value(400, 'v');
    std::string long_word = "[s]k=" + long_value;
    std::vector<std::string> words = {"program",    "[sound]music=0", "prefix[ p ] key = v ",
                                      "[nobracket", "[s]noequals",    "plain",
                                      "[s]a=b=c",   long_word};
    std::vector<char*> argv;
    // argv points into the strings themselves, so words must not grow or change after this.
    for (auto& w : words) argv.push_back(w.data());
    // Words that are no "[section]key=value" are skipped without making the call fail.
    ASSERT_TRUE(config_cmd_line_parse(&config_, static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(get("sound", "music"), "0");
    EXPECT_EQ(get("s", "a"), "b=c");
    // The section name is not trimmed, and " p " would come back from the file
    // as "p"; a value longer than a line of the file would come back cut. Both
    // words are skipped; later words still count.
    EXPECT_EQ(get(" p ", "key"), "<absent>");
    EXPECT_EQ(get("s", "k"), "<absent>");
    // Just "sound" and "s" remain, so the skipped words left no empty sections behind.
    EXPECT_EQ(contents_of(&config_).size(), 2u);
}

// What the file could not hold is refused when it is set, so a saved file
// always reads back the same, whether the value came from the command line
// or from the program.
TEST_F(ConfigTest, ValuesTheFileCannotHoldAreRefused) {
    struct Case {
        std::string section;
        const char* key;
        std::string value;
    };
    // Each row would read back as something else. A newline starts a new line, a semicolon a
    // comment, and outer blanks are trimmed. An equals sign in the key moves the split. A "[" with
    // a "]" after it turns the line into a header: key "k[" with value "x]" gives "k[=x]". The
    // length limit is 255 characters a line: "k=" and 254 make 256, and so do 254 characters of
    // section name with their two brackets.
    const Case refused[] = {
        {"sound", "music_path1", "x\n[system]\nlanguage=german"},
        {"system", "subtitles", "1;2"},
        {"a", "", "[b]c=d"},
        {"a", "k[", "x]"},
        {"s", "k", std::string(300, 'v')},
        {"s", "k", std::string(254, 'v')},  // "k=" and 254 characters pass a line
        {"s", "k=", "v"},
        {"s", " k", "v"},
        {"s", "k", "v "},
        {"s;", "k", "v"},
        {"s]", "k", "v"},
        {" s", "k", "v"},
        {"s\nt", "k", "v"},
        {std::string(254, 's'), "k", "v"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.section.substr(0, 20) + "|" + c.key + "|" + c.value.substr(0, 20));
        DebugCapture capture;
        EXPECT_FALSE(config_set_string(&config_, c.section.c_str(), c.key, c.value.c_str()));
        EXPECT_TRUE(capture.contains("refused"));
    }
    // A refused value must not leave its section behind either.
    EXPECT_EQ(contents_of(&config_).size(), 0u);

    // The same kinds of value come in as words here. "[a]=[b]c=d" has an empty key, and only the
    // last word can be kept.
    std::vector<std::string> words = {"[sound]music_path1=x\n[system]language=german",
                                      "[system]subtitles=1;2", "[a]=[b]c=d",
                                      "[s]k=" + std::string(300, 'v'), "[ok]k=v"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    ASSERT_TRUE(config_cmd_line_parse(&config_, static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(contents_of(&config_), (Contents{{"ok", {{"k", "v"}}}}));

    // Right at the limits the values still read back.
    ASSERT_TRUE(config_set_string(&config_, "s", "k", std::string(253, 'v').c_str()));
    // 253 characters and two brackets make exactly 255, as do "k=" and 253 characters of value
    // above.
    ASSERT_TRUE(config_set_string(&config_, std::string(253, 's').c_str(), "k", "v"));
    // Brackets are allowed where they make no header: "[x=y" never closes, and in "x]=[y" the
    // closing one comes first. The section "[s" is written as "[[s]", and its name is read from
    // after the first bracket.
    ASSERT_TRUE(config_set_string(&config_, "s", "[x", "y"));
    ASSERT_TRUE(config_set_string(&config_, "s", "x]", "[y"));
    ASSERT_TRUE(config_set_string(&config_, "[s", "a", "b=c"));
    std::string path = (dir_ / "limits.cfg").string();
    ASSERT_TRUE(config_save(&config_, path.c_str(), false));
    Config reread;
    ASSERT_TRUE(config_init(&reread));
    ASSERT_TRUE(config_load(&reread, path.c_str(), false));
    EXPECT_EQ(contents_of(&reread), contents_of(&config_));
    config_exit(&reread);
}

TEST_F(ConfigTest, SaveWritesSortedSectionsAndReloadsTheSame) {
    parse("[zeta]\nb=2\nA=1\n[Alpha]\nx=y\n[a_b]\n_k=v\n\\k=w\n");
    std::string path = (dir_ / "out.cfg").string();
    ASSERT_TRUE(config_save(&config_, path.c_str(), false));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The order ignores case: "a_b" comes before "Alpha" because "_" (95) is below "l" (108),
    // while a capital "L" (76) would come before it. The names keep their own spelling, and a
    // blank line ends each section.
    EXPECT_EQ(text, "[a_b]\n\\k=w\n_k=v\n\n[Alpha]\nx=y\n\n[zeta]\nA=1\nb=2\n\n");
    // The save goes through a file of this name, which must be gone after success.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    Config reread;
    ASSERT_TRUE(config_init(&reread));
    ASSERT_TRUE(config_load(&reread, path.c_str(), false));
    EXPECT_EQ(contents_of(&reread), contents_of(&config_));
    config_exit(&reread);
}

TEST_F(ConfigTest, LoadSplitsLongLinesAndKeepsTheSectionAcrossFiles) {
    // "k=" and 253 of the 300 characters fill the first piece of 255. The other 47 form a piece
    // with no equals sign, which adds nothing.
    std::string long_line = "k=" + std::string(300, 'x') + "\r\n";
    std::string first = write_file("a.cfg", "[first]\r\nkey=1\r\n" + long_line);
    std::string second = write_file("b.cfg", "carried=yes\n");
    ASSERT_TRUE(config_load(&config_, first.c_str(), false));
    // The second file has no header, so its key joins [first], where the file before it ended.
    ASSERT_TRUE(config_load(&config_, second.c_str(), false));
    EXPECT_EQ(get("first", "key"), "1");
    EXPECT_EQ(get("first", "k"), std::string(253, 'x'));  // the first 255 characters
    EXPECT_EQ(get("first", "carried"), "yes");
    // A missing file is no error and changes nothing.
    EXPECT_TRUE(config_load(&config_, (dir_ / "none.cfg").c_str(), false));
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFile) {
    std::string path = write_file("keep.cfg", "[old]\nk=v\n");
    parse("[new]\nk=v\n");
    // A folder in the way of the temporary file makes the write fail.
    fs::create_directories(path + ".tmp");
    EXPECT_FALSE(config_save(&config_, path.c_str(), false));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[old]\nk=v\n");
    // Clears the way again, so that the next save can fail only because of the size limit.
    fs::remove_all(path + ".tmp");

    // A full disk (a file-size limit makes every write past 16 bytes fail):
    // the save fails and the old file stays whole, with no temporary left.
    for (int i = 0; i < 50; ++i)
        config_set_int(&config_, "new", ("key" + std::to_string(i)).c_str(), i);
    rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error, which
    // config_save has to notice.
    auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_limit;
    // Only the soft limit is lowered; it can be raised again up to the hard limit without special
    // rights.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = config_save(&config_, path.c_str(), false);
    // Restored before any check, because the limit holds for every file this process writes, a
    // test report included.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);
    EXPECT_FALSE(saved);
    std::ifstream again(path);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, "[old]\nk=v\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // Missing folders are not created for a plain file.
    EXPECT_FALSE(config_save(&config_, (dir_ / "no/such/folder/x.cfg").c_str(), false));
}

// A read-only file is reported and left as it is; a writable one keeps its
// permissions when it is replaced.
TEST_F(ConfigTest, SaveKeepsPermissionsAndLeavesReadOnlyFiles) {
    parse("[new]\nk=v\n");
    std::string locked = write_file("locked.cfg", "[old]\nk=v\n");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    DebugCapture capture;
    // On POSIX, renaming over a file asks for write permission on the folder, not on the file, so
    // the refusal has to come from config_save itself.
    EXPECT_FALSE(config_save(&config_, locked.c_str(), false));
    EXPECT_TRUE(capture.contains("could not write"));
    std::ifstream in(locked);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[old]\nk=v\n");
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(locked + ".tmp"));

    std::string own = write_file("own.cfg", "[old]\nk=v\n");
    // Readable and writable by the owner alone, which differs from what a newly created file
    // usually gets, so a lost mode would show.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(own, mode);
    ASSERT_TRUE(config_save(&config_, own.c_str(), false));
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, mode);
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ConfigTest, PlainFilesAreFoundAndReplacedWhateverTheirCase) {
    write_file("VANTREL2.CFG", "[system]\nlanguage=german\n");
    std::string asked = (dir_ / "vantrel2.cfg").string();
    ASSERT_TRUE(config_load(&config_, asked.c_str(), false));
    EXPECT_EQ(get("system", "language"), "german");
    ASSERT_TRUE(config_set_string(&config_, "system", "language", "english"));
    ASSERT_TRUE(config_save(&config_, asked.c_str(), false));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // One entry proves that the save replaced the file under its existing name, with no lower-case
    // twin and no temporary beside it.
    EXPECT_EQ(names, std::vector<std::string>{"VANTREL2.CFG"});
    std::ifstream in(dir_ / "VANTREL2.CFG");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[system]\nlanguage=english\n\n");
}

TEST_F(ConfigTest, ThroughTheDataLayerFromArchivesAndFolders) {
    DatWriter archive;
    archive.add_text("data\\ai.txt", "[Coward]\r\nmax_dist=8 ; keeps away\r\n", true);
    ASSERT_TRUE(archive.write(dir_ / "master.dat"));
    fs::create_directories(dir_ / "patches");
    ASSERT_EQ(db_init((dir_ / "master.dat").string().c_str(), nullptr,
                      (dir_ / "patches").string().c_str(), 0),
              0);
    // Made right after db_init, so the data layer is closed even when a later ASSERT leaves the
    // test early, and before TearDown deletes the folder it uses.
    ScopeExit end_db(db_exit);
    // The last argument sends the load through the data layer, where the name in the archive
    // matches in any case.
    ASSERT_TRUE(config_load(&config_, "DATA\\AI.TXT", true));
    EXPECT_EQ(get("coward", "max_dist"), "8");
    // As with plain files, a missing file counts as success, so true does not prove that anything
    // was read.
    EXPECT_TRUE(config_load(&config_, "data\\missing.txt", true));

    // Written through the layer: lands in the patches folder, reads back.
    ASSERT_TRUE(config_save(&config_, "saved.cfg", true));
    EXPECT_TRUE(fs::exists(dir_ / "patches" / "saved.cfg"));
    Config reread;
    ASSERT_TRUE(config_init(&reread));
    ASSERT_TRUE(config_load(&reread, "saved.cfg", true));
    EXPECT_EQ(contents_of(&reread), contents_of(&config_));
    config_exit(&reread);
}

}  // namespace
