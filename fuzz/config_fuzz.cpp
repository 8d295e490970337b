// Configuration reader on arbitrary text: every line through the parser, then
// the typed getters over everything stored, a save and a reload that must
// give back exactly what was saved.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "support/config_contents.h"

namespace {

// Walks every key of every section through all four typed getters. Their results are ignored,
// since arbitrary text need not convert, and the outputs are never read, so a getter may leave
// them unset.
void read_back(Config* config) {
    for (int32_t s = 0; s < config->count; ++s) {
        auto* section = static_cast<Dict*>(config->entries[s].value);
        for (int32_t k = 0; k < section->count; ++k) {
            const char* name = config->entries[s].key;
            const char* key = section->entries[k].key;
            int list[4];
            int number;
            double real;
            unsigned char flag;
            config_get_int(config, name, key, &number);
            config_get_double(config, name, key, &real);
            config_get_bool(config, name, key, &flag);
            config_get_int_list(config, name, key, list, 4);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // Runs share one process, so the section reached by the previous input must not carry over
    // into this one.
    config_reset_current_section();
    Config config;
    if (!config_init(&config)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    // With <= an empty text, or the end after a final newline, still gives the parser one empty
    // line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Lines arrive in pieces of at most 255 characters, as from the file reader.
        for (size_t piece = start; piece < end || piece == start; piece += kConfigLineSize - 1) {
            std::string line =
                text.substr(piece, std::min<size_t>(end - piece, kConfigLineSize - 1));
            // Makes the terminator part of the string's own writable bytes, since the parser is
            // handed a mutable pointer.
            line.resize(line.size() + 1);
            config_parse_line(&config, line.data());
            if (piece >= end) break;
        }
        start = end + 1;
    }
    read_back(&config);

    // The same words as command-line overrides.
    std::vector<std::string> words;
    // Here < is used, so a final newline adds no empty word, while blank lines in between still
    // do.
    for (size_t i = 0; i < text.size();) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, because growing the vector could move
    // the strings they point into.
    for (auto& w : words) argv.push_back(w.data());
    config_cmd_line_parse(&config, static_cast<int>(argv.size()), argv.data());
    read_back(&config);

    char path[] = "/tmp/config_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        // Only the unique name is needed; the save and the load both open the file by path.
        close(fd);
        Config again;
        if (config_save(&config, path, false) && config_init(&again)) {
            config_load(&again, path, false);
            if (config_contents(&config) != config_contents(&again)) __builtin_trap();
            config_exit(&again);
        }
        std::remove(path);
    }
    config_exit(&config);
    return 0;
}
