/*
 * Tests message files from disk to displayed text: message_load builds a path from the configured
 * language, reads the file through the db layer and fills a MessageList, which getmsg and
 * message_search then look up by number. The fixture works on a temporary folder, and some tests
 * swap that for an archive to show that both sources give the same text. The configuration and the
 * open database are global, so the language must be set and the database opened before a load. The
 * last test goes through the start-up configuration and sample archives instead.
 */
#include "world/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/db.h"
#include "writers/dat_writer.h"
#include "support/debug_capture.h"
#include "writers/message_writer.h"
#include "writers/sample_data.h"
#include "support/temp_folder.h"
#include "support/scope_exit.h"
#include "world/gconfig.h"

namespace {

class MessageTest : public ::testing::Test {
  protected:
    // ASSERT in SetUp keeps the test body from running when a step fails. The language comes first
    // because message paths contain it.
    void SetUp() override {
        ASSERT_TRUE(config_init(&game_config));
        ASSERT_TRUE(config_set_string(&game_config, "system", "language", "english"));
        ASSERT_EQ(db_init(folder_.path().string().c_str(), nullptr, nullptr, 0), 0);
        message_init(&list_);
    }
    // Undoes SetUp in reverse order. folder_ is a member and is destroyed after this, so the
    // database is closed while its folder still exists.
    void TearDown() override {
        message_exit(&list_);
        message_badwords_exit();
        db_exit();
        config_exit(&game_config);
    }

    // Writes text\english\<name> and loads it.
    bool load(const std::string& name, const std::string& text) {
        std::string relative = "text/english/" + name;
        // Message names use backslashes, while the file is written with forward slashes; the load
        // still gets the name unchanged.
        for (char& c : relative) c = c == '\\' ? '/' : c;
        folder_.write_text(relative, text);
        return message_load(&list_, name.c_str());
    }

    // Copies the text into a string. A missing number gives "Error", so comparing with the
    // expected text also proves the entry exists.
    std::string text_of(int number) {
        MessageListItem item{};
        return getmsg(&list_, &item, number);
    }

    TempFolder folder_;
    MessageList list_;
};

TEST_F(MessageTest, ReadsTheFormatWithCommentsLineBreaksAndSigns) {
    ASSERT_TRUE(load("game\\misc.msg",
                     "comment line\r\n{100}{}{First}\r\n-- another comment --\r\n"
                     "{101}{speech1}{Two\r\nlines}\r\n{-5}{}{minus}{+7}{}{plus}\r\n"
                     "{102}{}{kept\r text}\n"));
    EXPECT_EQ(list_.count, 5);
    EXPECT_EQ(text_of(100), "First");
    // The line break inside the field is dropped without a space, which joins the two words.
    EXPECT_EQ(text_of(101), "Twolines");
    EXPECT_EQ(text_of(-5), "minus");
    EXPECT_EQ(text_of(7), "plus");
    EXPECT_EQ(text_of(102), "kept\r text");  // a lone CR stays
    MessageListItem item{};
    item.number = 101;
    ASSERT_TRUE(message_search(&list_, &item));
    EXPECT_STREQ(item.audio, "speech1");
    item.number = -5;
    ASSERT_TRUE(message_search(&list_, &item));
    EXPECT_STREQ(item.audio, "");
    // Entries are kept in ascending order by number, whatever their order in the file: here -5, 7,
    // 100, 101, 102.
    for (int32_t i = 1; i < list_.count; ++i) {
        EXPECT_LT(list_.entries[i - 1].number, list_.entries[i].number);
    }
}

TEST_F(MessageTest, LoadsFromACompressedArchiveEntry) {
    DatWriter archive;
    archive.add_text("TEXT\\ENGLISH\\GAME\\ARCHIVED.MSG",
                     "{1}{}{from the\r\narchive}\r\n{2}{voice}{two}\r\n", true);
    ASSERT_TRUE(archive.write(folder_.path() / "master.dat"));
    // Closes the folder opened by SetUp, so the text can only come from the archive.
    db_exit();
    ASSERT_EQ(db_init(folder_.at("master.dat").c_str(), nullptr, nullptr, 0), 0);
    ASSERT_TRUE(message_load(&list_, "game\\archived.msg"));
    EXPECT_EQ(text_of(1), "from thearchive");
    EXPECT_EQ(text_of(2), "two");
}

// Text mode turns CR LF into LF once; a CR before it is part of the text,
// whether the file is loose or a stored or compressed archive entry.
TEST_F(MessageTest, CrBeforeCrLfStaysInTheText) {
    const std::string text = "{1}{}{a\r\r\nb}\r\n{2}{}{c\r\nd}\r\n";
    ASSERT_TRUE(load("loose.msg", text));
    // In a, CR, CR, LF, b the second CR and the LF become one LF, which is dropped; the first CR
    // stays.
    EXPECT_EQ(text_of(1), "a\rb");
    EXPECT_EQ(text_of(2), "cd");
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        DatWriter archive;
        archive.add_text("TEXT\\ENGLISH\\PACKED.MSG", text, compress);
        ASSERT_TRUE(archive.write(folder_.path() / "master.dat"));
        db_exit();
        ASSERT_EQ(db_init(folder_.at("master.dat").c_str(), nullptr, nullptr, 0), 0);
        // Emptied before each load, so texts left from the previous pass cannot satisfy the
        // checks.
        message_exit(&list_);
        message_init(&list_);
        ASSERT_TRUE(message_load(&list_, "packed.msg"));
        EXPECT_EQ(text_of(1), "a\rb");
        EXPECT_EQ(text_of(2), "cd");
    }
}

TEST_F(MessageTest, LaterEntryReplacesAnEarlierNumber) {
    ASSERT_TRUE(load(
        "a.msg", message_file_text({{1, "old", "first"}, {2, "", "two"}, {1, "new", "second"}})));
    // The second entry 1 takes the place of the first, with its audio name as well as its text, so
    // three entries leave two.
    EXPECT_EQ(list_.count, 2);
    MessageListItem item{};
    EXPECT_EQ(std::string(getmsg(&list_, &item, 1)), "second");
    EXPECT_STREQ(item.audio, "new");
}

TEST_F(MessageTest, FieldLimitIs1024Characters) {
    std::string exact(kMessageFieldMax, 'x');
    ASSERT_TRUE(load("exact.msg", "{1}{}{" + exact + "}"));
    EXPECT_EQ(text_of(1), exact);
    DebugCapture capture;
    // One character beyond kMessageFieldMax fails the whole load; the text is not cut to fit.
    EXPECT_FALSE(load("over.msg", "{2}{}{" + exact + "y}"));
    EXPECT_TRUE(capture.contains("\nError reading message file - text exceeds limit.\n"));
}

struct BadFileCase {
    const char* name;
    std::string text;
    std::vector<std::string> messages;
    // Entries completed before the error stay in the list. In "bad number" entry 1 is kept, and
    // entry 3 is never reached.
    int entries_left;
};

TEST_F(MessageTest, ErrorsStopTheLoadAndKeepWhatWasRead) {
    const BadFileCase cases[] = {
        {"bad number",
         "{1}{}{one}\n{12a}{}{x}\n{3}{}{three}",
         {"\nError parsing number.\n",
          "Error loading message file text\\english\\bad.msg at offset "},
         1},
        {"empty number", "{}{}{x}", {"\nError parsing number.\n"}, 0},
        {"spaced number", "{ 5}{}{x}", {"\nError parsing number.\n"}, 0},
        {"mismatched",
         "{1}{}{one} } {2}{}{two}",
         {"\nError reading message file - mismatched delimiters.\n"},
         1},
        {"eof in field",
         "{1}{}{one",
         {"\nError reading message file - EOF reached.\n", "\nError loading text field.\n"},
         0},
        {"no audio", "{1}", {"\nError loading audio field.\n"}, 0},
        {"no text", "{1}{}", {"\nError loading text field.\n"}, 0},
    };
    for (const auto& c : cases) {
        // Frees the previous case's entries, since a failed load leaves them in the list and they
        // would add to the count.
        message_exit(&list_);
        DebugCapture capture;
        EXPECT_FALSE(load("bad.msg", c.text)) << c.name;
        for (const auto& m : c.messages)
            EXPECT_TRUE(capture.contains(m)) << c.name << ": " << capture.text();
        EXPECT_EQ(list_.count, c.entries_left) << c.name;
    }
}

TEST_F(MessageTest, MissingTextsShowErrorAndPathsNeedALanguage) {
    DebugCapture capture;
    EXPECT_EQ(text_of(5), "Error");
    EXPECT_TRUE(capture.contains("\n ** String not found @ getmsg(), MESSAGE **\n"));
    MessageListItem item{};
    // Even without a list the caller's item gets the "Error" text, so it can be shown like a found
    // message.
    EXPECT_STREQ(getmsg(nullptr, &item, 1), "Error");
    EXPECT_STREQ(item.text, "Error");

    EXPECT_FALSE(message_load(&list_, "missing.msg"));
    EXPECT_FALSE(message_load(&list_, nullptr));
    EXPECT_FALSE(message_load(nullptr, "x.msg"));
    EXPECT_FALSE(message_load(&list_, "..\\..\\outside.msg"));
    EXPECT_FALSE(message_exit(nullptr));

    char path[32];
    ASSERT_TRUE(message_make_path(path, sizeof(path), "credits.txt"));
    EXPECT_STREQ(path, "text\\english\\credits.txt");
    // The path has 24 characters and needs 25 bytes with its terminator: 32 are enough, 20 are
    // not.
    EXPECT_FALSE(message_make_path(path, 20, "credits.txt"));  // does not fit
    config_set_string(&game_config, "system", "language", "");
    Config empty;
    config_init(&empty);
    // Swaps in a configuration with no entries, so the language key is missing altogether. It must
    // be swapped back before config_exit, or TearDown would work on the wrong one.
    std::swap(empty, game_config);
    EXPECT_FALSE(message_make_path(path, sizeof(path), "credits.txt"));
    EXPECT_FALSE(message_load(&list_, "game\\misc.msg"));
    std::swap(empty, game_config);
    config_exit(&empty);
}

TEST_F(MessageTest, FilterMasksWholeBadWordsOnly) {
    folder_.write_text("data/badwords.txt", "darn\r\n\r\nHeck\n");
    ASSERT_EQ(message_badwords_init(), 0);
    ASSERT_TRUE(load("f.msg", message_file_text({{1, "", "DARNING is fine"},
                                                 {2, "", "DARN. That"},
                                                 {3, "", "oh heck, darn it, xdarn"},
                                                 {4, "", "clean"}})));
    // Off unless the preference is 1.
    EXPECT_TRUE(message_filter(&list_));
    EXPECT_EQ(text_of(2), "DARN. That");
    ASSERT_TRUE(config_set_int(&game_config, "preferences", "language_filter", 1));
    EXPECT_TRUE(message_filter(&list_));

    // The characters the filter writes over a word, taken in this order and starting again at the
    // end.
    const std::string mask = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";
    auto is_mask_run = [&](const std::string& run) {
        // Doubled so that a run passing from the last mask character back to the first is found
        // too.
        std::string doubled = mask + mask;
        return doubled.find(run) != std::string::npos;
    };
    EXPECT_EQ(text_of(1), "DARNING is fine");
    EXPECT_EQ(list_.entries[0].flags & kMessageFiltered, 0);
    std::string two = text_of(2);
    EXPECT_TRUE(is_mask_run(two.substr(0, 4))) << two;
    EXPECT_EQ(two.substr(4), ". That");
    EXPECT_EQ(list_.entries[1].flags & kMessageFiltered, kMessageFiltered);
    // In "oh heck, darn it, xdarn" the words start at 3 and 9. The darn in xdarn stays because a
    // letter comes before it, as DARNING stays because letters follow.
    std::string three = text_of(3);
    EXPECT_EQ(three.substr(0, 3), "oh ");
    EXPECT_TRUE(is_mask_run(three.substr(3, 4)));
    EXPECT_TRUE(is_mask_run(three.substr(9, 4)));
    EXPECT_EQ(three.substr(13), " it, xdarn");
    // The mask carries on from one occurrence to the next: entry by entry,
    // word by word (DARN before HECK), occurrence by occurrence.
    const std::string carried = two.substr(0, 4) + three.substr(9, 4) + three.substr(3, 4);
    EXPECT_TRUE(is_mask_run(carried)) << carried;
    EXPECT_EQ(text_of(4), "clean");
    EXPECT_EQ(list_.entries[3].flags, 0);
    EXPECT_FALSE(message_filter(nullptr));
}

TEST_F(MessageTest, BadWordListMissing) {
    EXPECT_EQ(message_badwords_init(), -1);
    ASSERT_TRUE(config_set_int(&game_config, "preferences", "language_filter", 1));
    ASSERT_TRUE(load("f.msg", message_file_text({{1, "", "darn"}})));
    // Without a word list filtering still reports success and leaves the text as it was.
    EXPECT_TRUE(message_filter(&list_));
    EXPECT_EQ(text_of(1), "darn");
}

}  // namespace

namespace {

// The sample data set as start-up sees it: configuration, archives with their
// patch folder, message files from the archive and from the loose folder.
TEST(MessageSampleData, LoadsThroughTheSampleSearchPath) {
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_all(folder.path()));
    // Declared after folder, so it is destroyed first and the working directory is restored before
    // the folder goes. The relative patch folder "data" depends on it.
    ScopedCwd cwd(folder.path());
    config_reset_current_section();
    char program[] = "vantrel2";
    char* argv[] = {program};
    ASSERT_TRUE(gconfig_init(1, argv));
    char* master = nullptr;
    char* critter = nullptr;
    ASSERT_TRUE(config_get_string(&game_config, "system", "master_dat", &master));
    ASSERT_TRUE(config_get_string(&game_config, "system", "critter_dat", &critter));
    ASSERT_EQ(db_init(master, nullptr, "data", 0), 0);
    // Set up right after the first open, so the databases are closed even if a later ASSERT
    // returns early.
    ScopeExit end_db(db_exit);
    ASSERT_EQ(db_init(critter, nullptr, "data", 0), 0);

    // Both files have a message 100, so separate lists are needed to keep the two texts apart.
    MessageList misc;
    MessageList map;
    message_init(&misc);
    message_init(&map);
    EXPECT_TRUE(message_load(&misc, "game\\misc.msg"));
    EXPECT_TRUE(message_load(&map, "game\\map.msg"));
    MessageListItem item{};
    EXPECT_STREQ(getmsg(&misc, &item, 100), "Vantrel II");
    EXPECT_STREQ(getmsg(&map, &item, 100), "Sample map");
    EXPECT_EQ(message_badwords_init(), 0);
    message_badwords_exit();
    message_exit(&misc);
    message_exit(&map);
    EXPECT_TRUE(gconfig_exit(true));
}

}  // namespace
