// Message files: numbered texts in a folder per language, loaded into a
// MessageList sorted by number, and the filter that masks bad words.
#pragma once

#include <cstddef>
#include <cstdint>

struct MessageListItem {
    int32_t number;
    int32_t flags;  // bit 0: the bad-word filter changed the text
    char* audio;    // name of a speech file, or empty
    char* text;
};

struct MessageList {
    int32_t count;
    MessageListItem* entries;  // sorted by number, numbers unique
};

// Longest field of a message file.
constexpr int kMessageFieldMax = 1024;
constexpr int32_t kMessageFiltered = 0x1;

bool message_init(MessageList* list);
bool message_exit(MessageList* list);
// Loads "text\<language>\<file name>" along the search path.
bool message_load(MessageList* list, const char* file_name);
bool message_search(MessageList* list, MessageListItem* item);
// The text of a number, or "Error" when it is absent.
char* getmsg(MessageList* list, MessageListItem* item, int number);
// Writes "text\<language>\<file name>" into out (out_size bytes); false when
// it does not fit.
bool message_make_path(char* out, size_t out_size, const char* file_name);

int message_badwords_init();
void message_badwords_exit();
bool message_filter(MessageList* list);

// Message texts used as formats. Message files are outside input, so a text
// is never handed to printf as it is: message_format checks every conversion
// against the type of the argument it takes. A conversion that finds no
// argument, an argument of another type, or one that is not allowed (%n, %p,
// an unknown letter, a width or precision above kMessageFormatFieldMax) is
// copied to the output literally, the argument (if any) is used up, and a
// debug line names the text. Arguments left over also get a debug line.
//
// Integer conversions (d i u o x X c) take int-like arguments, %s a text (a
// null text prints "(null)"), e f g a (either case) a double; a '*' width or
// precision takes an int. Length modifiers act as in printf (hh h l ll j z t;
// L is refused).
struct MessageArg {
    enum class Kind { Int, Text, Real };
    Kind kind;
    long long i = 0;
    const char* s = nullptr;
    double d = 0.0;

    MessageArg(int v) : kind(Kind::Int), i(v) {}
    MessageArg(long v) : kind(Kind::Int), i(v) {}
    MessageArg(long long v) : kind(Kind::Int), i(v) {}
    MessageArg(unsigned v) : kind(Kind::Int), i(v) {}
    MessageArg(char v) : kind(Kind::Int), i(static_cast<unsigned char>(v)) {}
    MessageArg(double v) : kind(Kind::Real), d(v) {}
    MessageArg(const char* v) : kind(Kind::Text), s(v) {}
    MessageArg(char* v) : kind(Kind::Text), s(v) {}
};

constexpr int kMessageFormatFieldMax = 1024;

// Formats into out (out_size bytes, always terminated when out_size > 0; a
// longer result is cut). Returns the length written. A null format writes "".
int message_format_args(char* out, size_t out_size, const char* format, const MessageArg* args,
                        int count);

template <typename... Args>
int message_format(char* out, size_t out_size, const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return message_format_args(out, out_size, format, nullptr, 0);
    } else {
        const MessageArg list[] = {MessageArg(args)...};
        return message_format_args(out, out_size, format, list, static_cast<int>(sizeof...(Args)));
    }
}
