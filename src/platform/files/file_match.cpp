// The file layer's wildcard matcher: '?', '*', 0x1A (up to the next '.'),
// sets, negation and backquote escapes, ASCII case-insensitive.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/os_path.h"

namespace {

// Matcher state: the pattern, the name and a table of results already known
// for (pattern place, name place), so that runs of '*' stay polynomial.
struct Matcher {
    std::string_view pattern;
    std::string_view name;
    // Holds -1 for not yet worked out, 0 for no match, 1 for a match. Each pattern place has
    // name.size() + 1 slots, since a place may also be the end of its string.
    std::vector<int8_t> known;

    // The slot reference survives the recursion because known is never resized during a match.
    // compute only asks about later pattern places, so no slot waits on itself.
    bool at(size_t p, size_t n) {
        int8_t& slot = known[p * (name.size() + 1) + n];
        if (slot < 0) slot = compute(p, n) ? 1 : 0;
        return slot == 1;
    }

    // Tries the longest stretch first and includes both ends: from 0 and limit 2 gives k = 2, 1,
    // 0.
    bool any_from(size_t p, size_t from, size_t limit) {
        for (size_t k = limit + 1; k-- > from;) {
            if (at(p, k)) return true;
        }
        return false;
    }

    // One set element, possibly escaped; advances p past it.
    char set_char(size_t& p) {
        if (pattern[p] == '`') ++p;
        return os_path_fold(pattern[p++]);
    }

    bool compute(size_t p, size_t n) {
        if (p == pattern.size()) return n == name.size();
        const char c = pattern[p];
        const bool more = n < name.size();
        switch (c) {
            case '?':
                return more && at(p + 1, n + 1);
            case '*':
                return any_from(p + 1, n, name.size());
            // The dot itself stays unconsumed, so 0x1A followed by ".txt" rejects "a.b.txt", which
            // "*.txt" accepts.
            case '\x1A': {
                const size_t dot = name.find('.', n);
                return any_from(p + 1, n, dot == std::string_view::npos ? name.size() : dot);
            }
            case '[':
                return more && match_set(p, n);
            // Negates the whole rest of the pattern, not one character: "!*.txt" accepts "a.dat".
            case '!':
                return p + 1 < pattern.size() && !at(p + 1, n);
            case '`':
                return more && os_path_fold(pattern[p + 1]) == os_path_fold(name[n]) &&
                       at(p + 2, n + 1);
            default:
                return more && os_path_fold(c) == os_path_fold(name[n]) && at(p + 1, n + 1);
        }
    }

    bool match_set(size_t p, size_t n) {
        const char target = os_path_fold(name[n]);
        ++p;
        const bool negate = pattern[p] == '!';
        if (negate) ++p;
        bool inside = false;
        while (pattern[p] != ']') {
            const char low = set_char(p);
            char high = low;
            // A '-' right before the closing bracket is an ordinary element, not a range.
            if (pattern[p] == '-' && pattern[p + 1] != ']') {
                ++p;
                high = set_char(p);
            }
            // No early exit on a hit: p must still reach the ']' because the rest of the pattern
            // starts after it.
            if (target >= low && target <= high) inside = true;
        }
        return inside != negate && at(p + 1, n + 1);
    }
};

// Matcher indexes past '`' and scans for ']' without bounds checks, so both entry points must run
// this first.
bool pattern_well_formed(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '!' || c == '`') {
            if (i + 1 >= pattern.size()) return false;
            if (c == '`') ++i;
        } else if (c == '[') {
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '!') ++j;
            while (j < pattern.size() && pattern[j] != ']') j += pattern[j] == '`' ? 2 : 1;
            if (j >= pattern.size()) return false;
            i = j;
        }
    }
    return true;
}

}  // namespace

bool file_match_pattern(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    if (!pattern_well_formed(pattern)) return false;
    // Stricter than file_match, where "*" also accepts an empty name.
    if (*name == '\0') return *pattern == '\0';
    return file_match(pattern, name);
}

bool file_match(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr || !pattern_well_formed(pattern)) return false;
    Matcher matcher{pattern, name, {}};
    matcher.known.assign((matcher.pattern.size() + 1) * (matcher.name.size() + 1), -1);
    return matcher.at(0, 0);
}
