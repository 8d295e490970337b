/*
 * Turns a text file into rows of fields, and if wanted into rows of integers. Each line is read
 * into a fixed buffer, cut to the allowed length, passed over if it is a comment or has no fields,
 * and otherwise split into strings. The integer reader first loads the whole table this way and
 * then converts it, so on failure both readers return false with rows empty.
 */
#include "world/text_table.h"

#include <cstring>
#include <new>

#include "platform/files/db.h"

namespace {

constexpr const char* kSeparators = " \t,\r\n";

bool is_separator(char c) {
    // strchr also finds the terminator of kSeparators, so without the first test '\0' would count
    // as a separator and split would run past the end of the line.
    return c != '\0' && std::strchr(kSeparators, c) != nullptr;
}

void split(const char* line, std::vector<std::string>* fields) {
    const char* cursor = line;
    while (*cursor != '\0') {
        while (is_separator(*cursor)) ++cursor;
        // Separators at the end of a line lead here, so they add no empty field: "a, b\n" gives
        // just "a" and "b".
        if (*cursor == '\0') break;
        const char* start = cursor;
        while (*cursor != '\0' && !is_separator(*cursor)) ++cursor;
        fields->emplace_back(start, static_cast<size_t>(cursor - start));
    }
}

}  // namespace

bool text_table_read(const char* path, std::vector<std::vector<std::string>>* rows) {
    rows->clear();
    File* file = db_open(path, "rt");
    if (file == nullptr) return false;
    // Room for 256 characters, a line end and the terminator.
    char line[kTextTableLineLength + 2];
    bool ok = true;
    try {
        while (db_gets(line, sizeof line, file) != nullptr) {
            const size_t length = std::strlen(line);
            if (length > 0 && line[length - 1] != '\n' && length > kTextTableLineLength) {
                // A line longer than the table allows: keep its first part,
                // drop the rest up to the line end.
                line[kTextTableLineLength] = '\0';
                char rest[kTextTableLineLength + 2];
                // Without this loop the tail of a long line would come back as further rows.
                while (db_gets(rest, sizeof rest, file) != nullptr) {
                    const size_t rest_length = std::strlen(rest);
                    if (rest_length > 0 && rest[rest_length - 1] == '\n') break;
                }
            }
            const char* text = line;
            while (*text == ' ' || *text == '\t') ++text;
            // Only blanks and tabs were skipped, so a line starting with ",#x" is no comment and
            // gives the field "#x".
            if (*text == '#') continue;
            std::vector<std::string> fields;
            split(text, &fields);
            if (fields.empty()) continue;
            rows->push_back(std::move(fields));
        }
    } catch (const std::bad_alloc&) {
        // Rows read so far are dropped, and control still reaches the db_close below.
        rows->clear();
        ok = false;
    }
    db_close(file);
    return ok;
}

int32_t text_table_int(const std::string& field) {
    const char* cursor = field.c_str();
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    bool negative = false;
    if (*cursor == '-' || *cursor == '+') {
        negative = *cursor == '-';
        ++cursor;
    }
    int64_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        value = value * 10 + (*cursor - '0');
        // Holding the value at 2^31 keeps the next multiplication inside int64. It is one more
        // than INT32_MAX, so "-99999999999" still ends at INT32_MIN, while the positive number is
        // cut to 2147483647 below.
        if (value > INT64_C(2147483648)) value = INT64_C(2147483648);
        ++cursor;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

bool text_table_read_ints(const char* path, int count, std::vector<std::vector<int32_t>>* rows) {
    rows->clear();
    std::vector<std::vector<std::string>> lines;
    if (!text_table_read(path, &lines)) return false;
    try {
        for (const std::vector<std::string>& fields : lines) {
            if (static_cast<int>(fields.size()) < count) continue;
            std::vector<int32_t> values;
            values.reserve(static_cast<size_t>(count));
            for (int n = 0; n < count; ++n) values.push_back(text_table_int(fields[n]));
            rows->push_back(std::move(values));
        }
    } catch (const std::bad_alloc&) {
        rows->clear();
        return false;
    }
    return true;
}
