/*
 * Checks message_format, a printf-like formatter that compares each conversion with the argument
 * it is given. A conversion that does not match, or is not supported, is copied to the output as
 * written and logged, and formatting goes on after it. The first test runs a table of calls and
 * compares both text and log; the second covers the buffer limit and the returned length.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/debug_capture.h"
#include "world/message.h"

namespace {

struct Case {
    const char* name;
    // A plain function pointer, because every case passes a different argument list and so needs
    // its own call; lambdas without captures convert to it.
    std::string (*run)(char* out, size_t size);
    const char* expected;
    bool logs;
};

// Gives the lambdas their std::string return type, which they must have to fit Case::run.
std::string text(char* out) { return out; }

TEST(MessageFormatTest, ChecksEveryConversionAgainstItsArgument) {
    const Case cases[] = {
        {"plain text", [](char* o, size_t n) { message_format(o, n, "Too heavy to run."); return text(o); },
         "Too heavy to run.", false},
        {"name into %s", [](char* o, size_t n) { message_format(o, n, "%s is too heavy to run.", "Marta"); return text(o); },
         "Marta is too heavy to run.", false},
        {"ints and widths", [](char* o, size_t n) { message_format(o, n, "[%5d|%-3i|%03u|%x|%X|%o]", 42, 7, 5u, 255, 255, 8); return text(o); },
         "[   42|7  |005|ff|FF|10]", false},
        {"int-sized hex of -1", [](char* o, size_t n) { message_format(o, n, "%x %hx %hhx %lld", -1, -1, -1, -1); return text(o); },
         "ffffffff ffff ff -1", false},
        {"char and percent", [](char* o, size_t n) { message_format(o, n, "%c%% done", 'A'); return text(o); },
         "A% done", false},
        {"real", [](char* o, size_t n) { message_format(o, n, "%.2f", 2.5); return text(o); }, "2.50", false},
        {"star width", [](char* o, size_t n) { message_format(o, n, "[%*d][%.*s]", 4, 9, 2, "abc"); return text(o); },
         "[   9][ab]", false},
        {"null text", [](char* o, size_t n) { message_format(o, n, "%s", static_cast<const char*>(nullptr)); return text(o); },
         "(null)", false},
        {"text for %d printed literally", [](char* o, size_t n) { message_format(o, n, "%d hits, %s", "Marta", "ok"); return text(o); },
         "%d hits, ok", true},
        {"int for %s printed literally", [](char* o, size_t n) { message_format(o, n, "%s!", 5); return text(o); },
         "%s!", true},
        {"missing argument", [](char* o, size_t n) { message_format(o, n, "%s and %s", "one"); return text(o); },
         "one and %s", true},
        {"%n refused", [](char* o, size_t n) { message_format(o, n, "a%nb", 1); return text(o); }, "a%nb", true},
        {"%p refused", [](char* o, size_t n) { message_format(o, n, "%p", 1); return text(o); }, "%p", true},
        {"huge width refused", [](char* o, size_t n) { message_format(o, n, "%99999d.", 1); return text(o); },
         "%99999d.", true},
        {"huge star refused", [](char* o, size_t n) { message_format(o, n, "%*d.", 100000, 1); return text(o); },
         "%*d.", true},
        {"cut-off conversion", [](char* o, size_t n) { message_format(o, n, "50%"); return text(o); }, "50%", true},
        {"long double refused", [](char* o, size_t n) { message_format(o, n, "%Lf", 1.0); return text(o); },
         "%Lf", true},
        {"arguments left over", [](char* o, size_t n) { message_format(o, n, "none", 1, "x"); return text(o); },
         "none", true},
        {"null format", [](char* o, size_t n) { message_format(o, n, nullptr, 1); return text(o); }, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        // Filled beforehand so that the null format case proves an empty string is written and the
        // buffer is not just left alone.
        char out[128] = "garbage";
        EXPECT_EQ(c.run(out, sizeof out), c.expected);
        // Tests both directions: a refused conversion must be logged, and a good one must not be.
        EXPECT_EQ(capture.contains("message_format"), c.logs) << capture.text();
    }
}

TEST(MessageFormatTest, CutsAtTheBufferAndReturnsTheLengthWritten) {
    char out[8];
    // "Anselm wins" has 11 characters, but 8 bytes hold 7 and the terminator. The result is the 7
    // written, where snprintf would return 11.
    EXPECT_EQ(message_format(out, sizeof out, "%s wins", "Anselm"), 7);
    EXPECT_STREQ(out, "Anselm ");
    std::string long_name(5000, 'n');
    char big[6000];
    // 5000 characters and the two brackets make 5002, so a long argument is not cut while the
    // buffer has room; the closing bracket sits at index 5001.
    EXPECT_EQ(message_format(big, sizeof big, "<%s>", long_name.c_str()), 5002);
    EXPECT_EQ(big[5001], '>');
    // Size 0 with a null buffer is allowed and writes nothing.
    EXPECT_EQ(message_format(nullptr, 0, "%d", 3), 0);
}

}  // namespace
