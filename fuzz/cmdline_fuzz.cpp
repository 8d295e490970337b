// The command line as one text (split at blanks and tabs) and as the
// process's own argument vector (the input's lines).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app/entry.h"

namespace {

void check(const CommandLineArgs& args) {
    // Even an empty command line must give one argument.
    if (args.argc < 1 || args.argv == nullptr) __builtin_trap();
    for (int32_t i = 0; i < args.argc; ++i) {
        // strlen reads each argument up to its terminator, so a memory checker can notice one that
        // is not ended.
        if (args.argv[i] == nullptr) __builtin_trap();
        (void)std::strlen(args.argv[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CommandLineArgs args;
    cmdline_init(&args);
    if (cmdline_split(&args, text.c_str())) check(args);
    cmdline_free(&args);

    std::vector<std::string> words;
    // The <= keeps empty lines, a final one included: "a\n" gives "a" and "", and empty input
    // gives one empty word, so argv is never empty.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    // Pointers are taken only once words is complete, since its growth could move the strings.
    for (const std::string& word : words) argv.push_back(word.c_str());
    cmdline_init(&args);
    if (cmdline_from_argv(&args, static_cast<int>(argv.size()), argv.data())) {
        check(args);
        if (args.argc != static_cast<int32_t>(argv.size())) __builtin_trap();
        // Argument 0 is left out of the comparison; check only requires it to be readable.
        for (size_t i = 1; i < argv.size(); ++i) {
            if (std::strcmp(args.argv[i], argv[i]) != 0) __builtin_trap();
        }
    }
    cmdline_free(&args);
    return 0;
}
