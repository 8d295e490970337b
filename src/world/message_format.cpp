/*
 * Expands a printf-style format with arguments that carry their own type. It copies plain text
 * through, takes each conversion apart, and rebuilds it as a small checked format that snprintf
 * applies to a single value. Each piece goes through Output, which cuts at the end of the caller's
 * buffer. One running argument index serves '*' fields and values alike, so the order in which a
 * conversion's parts are read decides which argument each gets. A refused conversion is logged and
 * written as it stood, and the walk goes on after it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/memory/debug.h"
#include "world/message.h"

namespace {

// Appends bytes to the caller's buffer, cutting at its end.
class Output {
  public:
    Output(char* out, size_t size) : out_(out), size_(size) {}
    void put(const char* text, size_t length) {
        if (out_ == nullptr || size_ == 0) return;
        // Holds one byte back for the terminator. With size 8 and 5 bytes used, room is 2, so
        // "abcd" adds "ab". used_ never passes size_ - 1, so the subtraction can't wrap.
        size_t room = size_ - 1 - used_;
        size_t n = length < room ? length : room;
        std::memcpy(out_ + used_, text, n);
        used_ += n;
        out_[used_] = '\0';
    }
    void finish() {
        if (out_ != nullptr && size_ != 0) out_[used_] = '\0';
    }
    // Counts the bytes stored, not the length an uncut result would have had.
    int length() const { return static_cast<int>(used_); }

  private:
    char* out_;
    size_t size_;
    size_t used_ = 0;
};

// Ll also stands for j, z and t. Big is L, which is parsed only so that it can be refused as a
// whole.
enum class Length { None, Hh, H, L, Ll, Big };

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Prints the argument number counted from 1. The format is passed as a %s value, so its own
// percent signs are not interpreted.
void report(const char* format, const std::string& conversion, int arg_index, const char* why) {
    debug_printf("message_format: \"%s\" (argument %d) %s in \"%.120s\"\n", conversion.c_str(), arg_index + 1,
                 why, format);
}

}  // namespace

int message_format_args(char* out, size_t out_size, const char* format, const MessageArg* args, int count) {
    Output output(out, out_size);
    // Terminates the buffer first, so it holds "" even when the format is null or empty.
    output.finish();
    if (format == nullptr) return 0;
    // Makes a null array look like an empty one, so conversions take the "has no argument" path.
    if (args == nullptr) count = 0;

    int next = 0;
    const char* p = format;
    while (*p != '\0') {
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            output.put(p, std::strlen(p));
            break;
        }
        output.put(p, static_cast<size_t>(percent - p));
        if (percent[1] == '%') {
            output.put("%", 1);
            p = percent + 2;
            continue;
        }

        // Parse the conversion: flags, width, precision, length, letter.
        const char* q = percent + 1;
        // Rebuilt piece by piece instead of copied, because the length modifier is replaced
        // further down.
        std::string spec = "%";
        bool bad = false;
        const char* why = "";
        // Remembered before '*' fields move next on, so the log names the first argument of the
        // conversion.
        int first_arg = next;
        int star_values[2] = {0, 0};
        int star_count = 0;
        while (is_flag(*q)) spec += *q++;
        // Reads one width or precision at q, either '*' or digits. With neither present it adds
        // nothing, so "%.f" keeps an empty precision, which printf takes as zero.
        auto field = [&]() {
            if (*q == '*') {
                ++q;
                if (next >= count) {
                    bad = true;
                    why = "has no argument";
                } else if (args[next].kind != MessageArg::Kind::Int || args[next].i < -kMessageFormatFieldMax ||
                           args[next].i > kMessageFormatFieldMax) {
                    bad = true;
                    why = "has a '*' argument that is no small int";
                    // The unusable argument is still consumed, which keeps later conversions lined
                    // up with theirs.
                    ++next;
                } else {
                    // star_count grows exactly where a '*' joins spec; emit relies on the two
                    // agreeing.
                    star_values[star_count++] = static_cast<int>(args[next++].i);
                    spec += '*';
                }
                return;
            }
            long value = 0;
            while (is_digit(*q)) {
                value = value * 10 + (*q - '0');
                // Clamping keeps a long run of digits from overflowing value. For "%5000d" the
                // limit is passed at the fourth digit, and the loop still reads every digit so
                // that q reaches the letter.
                if (value > kMessageFormatFieldMax) {
                    bad = true;
                    why = "asks for too wide a field";
                    value = kMessageFormatFieldMax;
                }
                spec += *q++;
            }
        };
        field();
        if (*q == '.') {
            spec += *q++;
            field();
        }
        Length length = Length::None;
        // The two-letter forms come first; otherwise the second h or l would be taken for the
        // conversion letter.
        if (q[0] == 'h' && q[1] == 'h') {
            length = Length::Hh;
            q += 2;
        } else if (q[0] == 'l' && q[1] == 'l') {
            length = Length::Ll;
            q += 2;
        } else if (*q == 'h') {
            length = Length::H;
            ++q;
        } else if (*q == 'l') {
            length = Length::L;
            ++q;
        } else if (*q == 'j' || *q == 'z' || *q == 't') {
            length = Length::Ll;
            ++q;
        } else if (*q == 'L') {
            length = Length::Big;
            ++q;
        }
        char letter = *q;
        // Never steps past the terminator, so a format ending in a lone '%' stops the outer loop.
        const char* end = letter == '\0' ? q : q + 1;
        // The conversion exactly as written. spec can't serve for this, since a refused '*' is
        // missing from it.
        std::string literal(percent, static_cast<size_t>(end - percent));

        MessageArg::Kind wanted = MessageArg::Kind::Int;
        bool known = true;
        switch (letter) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
            wanted = MessageArg::Kind::Int;
            break;
        case 's':
            wanted = MessageArg::Kind::Text;
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            wanted = MessageArg::Kind::Real;
            break;
        default:
            known = false;
            // Keeps the first reason found, here and in the checks below.
            if (!bad) {
                bad = true;
                why = letter == '\0' ? "is cut off" : "is not allowed";
            }
            break;
        }
        // With s and c, a length modifier would ask printf for another argument type than the one
        // emit passes.
        if (!bad && (length == Length::Big || ((letter == 's' || letter == 'c') && length != Length::None))) {
            bad = true;
            why = "is not allowed";
        }

        const MessageArg* arg = nullptr;
        // An unknown letter takes no value argument: "%q %d" with the single int 5 gives "%q 5".
        if (known) {
            if (next >= count) {
                if (!bad) {
                    bad = true;
                    why = "has no argument";
                }
            } else {
                // The argument this conversion stands for is used up even
                // when the conversion is refused.
                arg = &args[next++];
                if (!bad && arg->kind != wanted) {
                    bad = true;
                    why = "does not match its argument";
                }
            }
        }

        if (bad) {
            report(format, literal, first_arg, why);
            output.put(literal.data(), literal.size());
            p = end;
            continue;
        }

        // Prints one value with the checked conversion and the '*' fields.
        auto emit = [&](auto value) {
            // The first snprintf only measures, the second prints into a string of that size. An
            // empty result or an encoding error adds nothing.
            int n = 0;
            if (star_count == 0) n = std::snprintf(nullptr, 0, spec.c_str(), value);
            else if (star_count == 1) n = std::snprintf(nullptr, 0, spec.c_str(), star_values[0], value);
            else n = std::snprintf(nullptr, 0, spec.c_str(), star_values[0], star_values[1], value);
            if (n <= 0) return;
            // One byte more for snprintf's terminator, which is not passed on to output.
            std::string piece(static_cast<size_t>(n) + 1, '\0');
            if (star_count == 0) std::snprintf(piece.data(), piece.size(), spec.c_str(), value);
            else if (star_count == 1) std::snprintf(piece.data(), piece.size(), spec.c_str(), star_values[0], value);
            else std::snprintf(piece.data(), piece.size(), spec.c_str(), star_values[0], star_values[1], value);
            output.put(piece.data(), static_cast<size_t>(n));
        };
        if (wanted == MessageArg::Kind::Text) {
            spec += 's';
            emit(arg->s != nullptr ? arg->s : "(null)");
        } else if (wanted == MessageArg::Kind::Real) {
            spec += letter;
            emit(arg->d);
        } else if (letter == 'c') {
            spec += 'c';
            emit(static_cast<int>(static_cast<unsigned char>(arg->i)));
        } else {
            // Reduce the value to the width the length asks for, then print
            // it as a long long of the matching signedness.
            long long v = arg->i;
            unsigned long long u = static_cast<unsigned long long>(arg->i);
            switch (length) {
            case Length::Hh:
                // For example, 300 under %hhd becomes 44, and -1 under %hhu becomes 255.
                v = static_cast<signed char>(arg->i);
                u = static_cast<unsigned char>(arg->i);
                break;
            case Length::H:
                v = static_cast<short>(arg->i);
                u = static_cast<unsigned short>(arg->i);
                break;
            case Length::None:
                // Without this step, -1 under %x would print 16 f digits instead of the 8 of a
                // 32-bit int.
                v = static_cast<int>(arg->i);
                u = static_cast<unsigned>(arg->i);
                break;
            default:
                break;
            }
            // The value is passed as a long long whatever the format asked for, so spec must say
            // ll to match. Only d and i are signed; u, o, x and X take the unsigned copy.
            spec += "ll";
            spec += letter;
            if (letter == 'd' || letter == 'i') emit(v);
            else emit(u);
        }
        p = end;
    }
    // Only logged; the text already written stands.
    if (next < count) {
        debug_printf("message_format: %d argument(s) left over in \"%.120s\"\n", count - next, format);
    }
    return output.length();
}
