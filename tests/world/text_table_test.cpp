/*
 * Writes small files into a temporary folder, opens that folder as the database and compares the
 * rows read back. The string reader yields every field of a row, while the integer reader takes a
 * fixed number of columns. The conversion of single fields to integers is checked on its own,
 * without files.
 */
#include "world/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/db.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class TextTable : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(db_init(folder_.path().string().c_str(), nullptr, nullptr, 0), 0);
    }
    // TearDown runs before the members are destroyed, so the database closes while its folder
    // still exists.
    void TearDown() override { db_exit(); }

    TempFolder folder_;
};

TEST_F(TextTable, SplitsFieldsSkipsCommentsAndBlankLines) {
    folder_.write_text("data/table.txt",
                       "# a comment\n"
                       "   # an indented comment\n"
                       "\n"
                       "  \t \n"
                       "  10, 20\t30 ,,  name.txt\r\n"
                       "1\n"
                       "-4,+5,x7,8y");
    Rows rows;
    ASSERT_TRUE(text_table_read("data\\TABLE.TXT", &rows));
    // A run of blanks, tabs and commas is one separator, so ",," gives no empty field. The last
    // row counts without a newline.
    const Rows expected = {{"10", "20", "30", "name.txt"}, {"1"}, {"-4", "+5", "x7", "8y"}};
    EXPECT_EQ(rows, expected);

    std::vector<std::vector<int32_t>> numbers;
    // With two columns asked for, the row "1" is too short and is dropped, and longer rows lose
    // their extra fields.
    ASSERT_TRUE(text_table_read_ints("data\\table.txt", 2, &numbers));
    const std::vector<std::vector<int32_t>> expected_numbers = {{10, 20}, {-4, 5}};
    EXPECT_EQ(numbers, expected_numbers);
}

TEST_F(TextTable, ALineLongerThan256CharactersLosesItsTail) {
    // 4 + 252 characters fill the limit exactly. The excess " 3 4 5" is discarded, not carried
    // into the next row.
    const std::string head = "1 2 " + std::string(252, 'a');  // 256 characters
    folder_.write_text("data/long.txt", head + " 3 4 5\n6 7\n" + head + "\n8 9");
    Rows rows;
    ASSERT_TRUE(text_table_read("data\\long.txt", &rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "2", std::string(252, 'a')}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"6", "7"}));
    EXPECT_EQ(rows[2], rows[0]);
    EXPECT_EQ(rows[3], (std::vector<std::string>{"8", "9"}));
}

TEST_F(TextTable, AMissingFileFails) {
    // The old row shows that a failed read also empties the output.
    Rows rows = {{"old"}};
    EXPECT_FALSE(text_table_read("data\\none.txt", &rows));
    EXPECT_TRUE(rows.empty());
    std::vector<std::vector<int32_t>> numbers;
    EXPECT_FALSE(text_table_read_ints("data\\none.txt", 1, &numbers));
}

// Digits are read up to the first other character, and text without leading digits gives 0. The
// 20-digit inputs exceed even 64 bits and must still clamp.
TEST(TextTableInt, ReadsLikeAtoiAndClamps) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},          {"42", 42},   {"-42", -42}, {"+7", 7},
        {"12abc", 12},     {"abc", 0},   {"", 0},      {"-", 0},
        {"2147483647", INT32_MAX},       {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},      {"-99999999999999999999", INT32_MIN},
        {"99999999999999999999", INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_table_int(c.text), c.value);
    }
}

}  // namespace
