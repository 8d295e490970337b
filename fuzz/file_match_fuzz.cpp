// The wildcard matcher on arbitrary patterns and names: the input up to the
// first NUL is the pattern, the rest the name.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) size = 1024;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    const std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);
    const bool matched = file_match_pattern(pattern.c_str(), name.c_str());
    // A pattern without wildcard characters matches exactly its own folded text.
    if (pattern.find_first_of("?*[!`\x1A") == std::string::npos && !name.empty() &&
        std::strlen(name.c_str()) == name.size() && pattern.size() == name.size() && !matched) {
        bool same = true;
        for (size_t i = 0; i < name.size(); ++i) {
            char a = pattern[i], b = name[i];
            if (a >= 'A' && a <= 'Z') a += 32;
            if (b >= 'A' && b <= 'Z') b += 32;
            same = same && a == b;
        }
        if (same) __builtin_trap();
    }
    return 0;
}
