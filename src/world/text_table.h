// Small text tables of the data folder (karma variables, reputation titles,
// endgame slides, death endings, quests, Lorechips): read line by line in text
// mode through the data-file layer. A line holds at most 256 characters (the
// rest of a longer line is dropped); leading blanks are skipped; a line whose
// first other character is '#' is a comment; fields are separated by runs of
// blanks, tabs and commas. Each table decides how many fields a line needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kTextTableLineLength = 256;

// Every line that is neither blank nor a comment, split into its fields, in
// file order. False when the file cannot be opened or memory runs out (rows
// is then empty).
bool text_table_read(const char* path, std::vector<std::vector<std::string>>* rows);

// A field as an integer the way the tables were always read (atoi): optional
// blanks and sign, then digits up to the first other character; 0 without
// digits. Values beyond the int32 range are clamped.
int32_t text_table_int(const std::string& field);

// The lines that have at least count fields, their first count fields as
// integers; lines with fewer are ignored, extra fields too. False as above.
bool text_table_read_ints(const char* path, int count, std::vector<std::vector<int32_t>>* rows);
