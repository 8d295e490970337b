/*
 * Holds settings as a dictionary of sections, each of them a dictionary from key to an owned
 * string. File lines and command-line words both end in config_set_string, which refuses text that
 * would not survive a save and a load. The typed getters fetch that string and convert it on each
 * call. A config must pass through config_init first and is released by config_exit. The section
 * that file lines fall under is shared by all configs and carries over from one file to the next.
 */
#include "platform/files/config.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/files/os_path.h"

namespace {

constexpr int32_t kInitialCapacity = 10;
// Includes the terminator, so a section name read from a file is cut to 255 characters. The
// parser's local name buffer has the same size, which lets it be copied over without a further
// check.
constexpr size_t kSectionNameSize = 256;
// Longest line the reader takes whole: what the file may hold in one line.
constexpr size_t kLineTextMax = kConfigLineSize - 1;

// Keys that appear before any header are stored under this starting name.
char g_current_section[kSectionNameSize] = "unknown";

// A fixed set of characters, so trimming does not depend on the locale and characters with
// negative values need no cast.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_valid(const Config* config) {
    return config != nullptr && config->magic == kDictMagic;
}

Dict* section_of(Config* config, const char* section) {
    int index = dict_find(config, section);
    if (index < 0) return nullptr;
    return static_cast<Dict*>(config->entries[index].value);
}

// Gives the address of the stored string pointer, or null when an argument is missing, the config
// is not initialised, or the section or key does not exist.
char** value_slot(Config* config, const char* section, const char* key) {
    if (!is_valid(config) || section == nullptr || key == nullptr) return nullptr;
    Dict* entries = section_of(config, section);
    if (entries == nullptr) return nullptr;
    int index = dict_find(entries, key);
    if (index < 0) return nullptr;
    return static_cast<char**>(entries->entries[index].value);
}

Dict* find_or_add_section(Config* config, const char* section) {
    Dict* entries = section_of(config, section);
    if (entries != nullptr) return entries;
    Dict fresh;
    if (dict_init(&fresh, kInitialCapacity, sizeof(char*)) != 0) return nullptr;
    // The section is still owned here when the insertion fails, so it has to be freed.
    if (dict_insert(config, section, &fresh) != 0) {
        dict_free(&fresh);
        return nullptr;
    }
    // Looks the section up again because fresh is a local variable; callers need the dictionary
    // held by the config.
    return section_of(config, section);
}

// Frees the strings before the dictionary, because the pointers to them are reached through its
// entries.
void free_section(Dict* entries) {
    for (int32_t i = 0; i < entries->count; ++i) {
        auto* slot = static_cast<char**>(entries->entries[i].value);
        if (slot != nullptr) mem_free(*slot);
    }
    dict_free(entries);
}

// True when the text is its own trimmed form.
bool is_trimmed(std::string_view text) {
    return text.empty() || (!is_space(text.front()) && !is_space(text.back()));
}

// Why a section, key and value written as '[section]' and 'key=value' lines
// would not read back the same; null when they would.
const char* unstorable_reason(std::string_view section, std::string_view key,
                              std::string_view value) {
    // Two characters go to the brackets and one to the equals sign. With 255 characters per line a
    // section name may have 253, and a key of 10 leaves 244 for the value.
    if (section.size() + 2 > kLineTextMax || key.size() + 1 + value.size() > kLineTextMax) {
        return "longer than a line of the file";
    }
    // A ']' would end the header early, ';' would start a comment and a line break would split it.
    // A '[' is harmless, since the parser opens the header at the first one in the line.
    if (section.find_first_of("];\n") != std::string_view::npos || !is_trimmed(section)) {
        return "section name not a header of its own";
    }
    // The parser splits at the first '=', so the value may contain more of them: a=b=c reads as
    // key a with value b=c.
    if (key.find('=') != std::string_view::npos) return "'=' in the key";
    if (!is_trimmed(key) || !is_trimmed(value)) return "white space around the key or value";
    // Checked as one line because a bracket pair can span both parts: key a[1 with value 2] would
    // read back as a header named 1=2.
    std::string line = std::string(key) + "=" + std::string(value);
    if (line.find_first_of(";\n") != std::string::npos) return "';' or a line break";
    const size_t open = line.find('[');
    if (open != std::string::npos && line.find(']', open + 1) != std::string::npos) {
        return "'[' and ']' would read as a section header";
    }
    return nullptr;
}

// Refuses, with a debug line, what config_save could not write so that
// config_load reads it back the same.
bool storable(const char* section, const char* key, const char* value) {
    // The three strings must not be null here; config_set_string checks that before it calls.
    const char* reason = unstorable_reason(section, key, value);
    if (reason == nullptr) return true;
    debug_printf("\nError: configuration value [%.40s]%.40s refused: %s\n", section, key, reason);
    return false;
}

// Copies at most out_size - 1 characters and always terminates, so out_size must be at least 1.
// Three hundred characters into a buffer of 256 keep the first 255.
void copy_cut(char* out, size_t out_size, const char* start, size_t length) {
    if (length >= out_size) length = out_size - 1;
    std::memcpy(out, start, length);
    out[length] = '\0';
}

locale_t c_locale() {
    // Created on the first call and kept for the life of the program, so callers must not free it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads the file line by line through the given reader (fgets or db_gets).
template <typename Stream, typename Gets>
bool parse_lines(Config* config, Stream* stream, Gets gets) {
    char line[kConfigLineSize];
    while (gets(line, kConfigLineSize, stream) != nullptr) {
        // Stops at the first line that cannot be stored; the values from the lines before it stay
        // in the config.
        if (!config_parse_line(config, line)) return false;
    }
    return true;
}

// Every section in sorted order, its keys in sorted order, then an empty
// line. print(format, a, b) writes one line and reports success.
template <typename Print>
bool write_sections(Config* config, Print print) {
    for (int32_t s = 0; s < config->count; ++s) {
        auto* entries = static_cast<Dict*>(config->entries[s].value);
        // Every format takes exactly two strings, so one print signature serves all lines; the
        // empty strings fill the unused places.
        if (!print("[%s]%s\n", config->entries[s].key, "")) return false;
        for (int32_t k = 0; k < entries->count; ++k) {
            auto* slot = static_cast<char**>(entries->entries[k].value);
            const char* value = (slot != nullptr && *slot != nullptr) ? *slot : "";
            if (!print("%s=%s\n", entries->entries[k].key, value)) return false;
        }
        if (!print("%s%s\n", "", "")) return false;
    }
    return true;
}

// Writes to a temporary file beside the target and renames it over the
// target, so a failed write (a full disk) leaves the old file whole. An
// existing target keeps its name on disk whatever its case.
bool save_plain(Config* config, const char* path) {
    std::string target;
    if (!os_path_resolve_for_write(path, target)) return false;
    // A file the user may not write stays as it is; the new file takes the
    // permissions of the one it replaces.
    struct stat old_file;
    const bool replacing = ::stat(target.c_str(), &old_file) == 0;
    // Renaming needs no write permission on the file itself, so a read-only target would be
    // replaced without this test. The mode bits are looked at as well because access succeeds for
    // the superuser whatever they say.
    if (replacing && (::access(target.c_str(), W_OK) != 0 || (old_file.st_mode & 0222) == 0)) {
        return false;
    }
    std::string temporary = target + ".tmp";
    FILE* stream = std::fopen(temporary.c_str(), "w");
    if (stream == nullptr) return false;
    // Done before anything is written, so a failure here only discards an empty temporary file.
    if (replacing && ::fchmod(fileno(stream), old_file.st_mode & 07777) != 0) {
        std::fclose(stream);
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = write_sections(config, [stream](const char* format, const char* a, const char* b) {
        return std::fprintf(stream, format, a, b) >= 0;
    });
    ok = (std::fflush(stream) == 0) && ok && !std::ferror(stream);
    // The close stands left of && so that it runs even after a failed write. It must precede the
    // rename, as buffered data may only fail to reach the disk at this point.
    ok = (std::fclose(stream) == 0) && ok;
    if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    os_path_forget();
    return ok;
}

// Through the data-file layer the file is written where the search path puts
// it; every line and the close are checked.
bool save_through_db(Config* config, const char* path) {
    File* file = db_open(path, "wt");
    if (file == nullptr) return false;
    bool ok = write_sections(config, [file](const char* format, const char* a, const char* b) {
        return db_printf(file, format, a, b) >= 0;
    });
    // The close comes first in the expression so that the file is closed even when a line could
    // not be written.
    return (db_close(file) == 0) && ok;
}

}  // namespace

int config_atoi(const char* text) {
    if (text == nullptr) return 0;
    while (is_space(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at 2147483648 inside the loop keeps long digit strings from overflowing. One
        // above INT_MAX is needed to reach INT_MIN: 99999999999 gives 2147483647 and -99999999999
        // gives -2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

double config_strtod(const char* text) {
    if (text == nullptr) return 0.0;
    // Expects '.' as the decimal point whatever locale the program has set; text without a number
    // gives 0.
    return strtod_l(text, nullptr, c_locale());
}

void config_trim(char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    while (length > 0 && is_space(text[length - 1])) text[--length] = '\0';
    size_t start = 0;
    while (start < length && is_space(text[start])) ++start;
    // The extra byte moves the terminator along. A text of white space alone is already empty
    // here, so nothing moves.
    if (start > 0) std::memmove(text, text + start, length - start + 1);
}

const char* config_current_section() {
    return g_current_section;
}

void config_reset_current_section() {
    std::strcpy(g_current_section, "unknown");
}

bool config_init(Config* config) {
    if (config == nullptr) return false;
    // The element size is that of a whole dictionary: sections are stored in the config by value,
    // not as pointers.
    return dict_init(config, kInitialCapacity, sizeof(Dict)) == 0;
}

bool config_exit(Config* config) {
    if (!is_valid(config)) return false;
    for (int32_t i = 0; i < config->count; ++i) {
        auto* entries = static_cast<Dict*>(config->entries[i].value);
        if (entries != nullptr) free_section(entries);
    }
    dict_free(config);
    return true;
}

bool config_parse_line(Config* config, char* line) {
    if (config == nullptr || line == nullptr) return false;
    // The order of the tests sets the syntax: comments are cut first, then a bracket pair anywhere
    // makes the line a header, and only then does '=' count. "speed = 5 ; fast" stores 5 under
    // speed.
    char* comment = std::strchr(line, ';');
    if (comment != nullptr) *comment = '\0';

    char* open = std::strchr(line, '[');
    if (open != nullptr) {
        char* close = std::strchr(open + 1, ']');
        if (close != nullptr) {
            char name[kSectionNameSize];
            // The pointer difference less one leaves out both brackets; text before '[' and after
            // ']' is ignored.
            copy_cut(name, sizeof(name), open + 1, static_cast<size_t>(close - open - 1));
            config_trim(name);
            std::strcpy(g_current_section, name);
            return true;
        }
    }

    char* equals = std::strchr(line, '=');
    // Blank lines and lines without '=' are accepted and change nothing, so they do not stop a
    // load.
    if (equals == nullptr) return true;
    *equals = '\0';
    char* key = line;
    char* value = equals + 1;
    config_trim(key);
    config_trim(value);
    return config_set_string(config, g_current_section, key, value);
}

// Returns false for an unusable config, a null path or a refused line. The current section is not
// reset, so keys ahead of the first header go under the one last read.
bool config_load(Config* config, const char* path, bool through_db) {
    if (!is_valid(config) || path == nullptr) return false;
    if (through_db) {
        File* file = db_open(path, "rb");
        if (file == nullptr) return true;
        bool ok = parse_lines(config, file, db_gets);
        db_close(file);
        return ok;
    }
    FILE* stream = os_path_fopen(path, "r");
    if (stream == nullptr) return true;
    bool ok = parse_lines(config, stream, std::fgets);
    std::fclose(stream);
    return ok;
}

bool config_save(Config* config, const char* path, bool through_db) {
    if (!is_valid(config) || path == nullptr) return false;
    bool ok = through_db ? save_through_db(config, path) : save_plain(config, path);
    if (!ok) debug_printf("\nError: could not write the configuration file %s\n", path);
    return ok;
}

bool config_cmd_line_parse(Config* config, int argc, char** argv) {
    if (!is_valid(config) || argv == nullptr) return false;
    for (int i = 0; i < argc; ++i) {
        // A word such as [sound]volume=7 sets volume in section sound; words of another shape are
        // passed over. The current section of the file reader is neither used nor changed.
        const char* word = argv[i];
        if (word == nullptr) continue;
        const char* open = std::strchr(word, '[');
        if (open == nullptr) continue;
        const char* close = std::strchr(open + 1, ']');
        if (close == nullptr) continue;
        const char* equals = std::strchr(close + 1, '=');
        if (equals == nullptr) continue;

        std::string section(open + 1, close);
        std::string key(close + 1, equals);
        std::string value(equals + 1);
        config_trim(key.data());
        // Trimming only moves the terminator inside the string's buffer, so the length has to be
        // brought into line afterwards.
        key.resize(std::strlen(key.c_str()));
        config_trim(value.data());
        value.resize(std::strlen(value.c_str()));
        // A word the file could not hold is skipped like a malformed one.
        if (!storable(section.c_str(), key.c_str(), value.c_str())) continue;
        if (!config_set_string(config, section.c_str(), key.c_str(), value.c_str())) return false;
    }
    return true;
}

// Hands out the config's own string, which the caller must not free. It stays valid until the key
// is set again or the config is released.
bool config_get_string(Config* config, const char* section, const char* key, char** out) {
    if (out == nullptr) return false;
    char** slot = value_slot(config, section, key);
    if (slot == nullptr) return false;
    *out = *slot;
    return true;
}

bool config_get_int(Config* config, const char* section, const char* key, int* out) {
    char* text;
    if (out == nullptr || !config_get_string(config, section, key, &text)) return false;
    *out = config_atoi(text);
    return true;
}

bool config_get_bool(Config* config, const char* section, const char* key, unsigned char* out) {
    int value;
    // Goes through the integer conversion, so 2 gives 1, while words such as yes contain no digits
    // and give 0.
    if (out == nullptr || !config_get_int(config, section, key, &value)) return false;
    *out = value != 0 ? 1 : 0;
    return true;
}

bool config_get_double(Config* config, const char* section, const char* key, double* out) {
    char* text;
    if (out == nullptr || !config_get_string(config, section, key, &text)) return false;
    *out = config_strtod(text);
    return true;
}

bool config_get_int_list(Config* config, const char* section, const char* key, int* out, int n) {
    char* text;
    // Needs room for at least two elements. Elements the list does not supply keep what the caller
    // put there, and an empty value succeeds without writing any.
    if (out == nullptr || n < 2 || !config_get_string(config, section, key, &text)) return false;
    char buffer[kConfigLineSize];
    copy_cut(buffer, sizeof(buffer), text, std::strlen(text));
    if (buffer[0] == '\0') return true;

    int commas = 0;
    char* element = buffer;
    for (char* comma = std::strchr(element, ','); comma != nullptr;
         comma = std::strchr(element, ',')) {
        *comma = '\0';
        // A longer list than the array stores only its first n elements.
        if (commas < n) out[commas] = config_atoi(element);
        ++commas;
        element = comma + 1;
    }
    // The last element has no comma behind it and is handled here. For 1,2,3 with n = 3 two commas
    // were counted, so 3 goes to out[2].
    if (commas == n - 1) out[commas] = config_atoi(element);
    return true;
}

bool config_set_string(Config* config, const char* section, const char* key, const char* value) {
    if (!is_valid(config) || section == nullptr || key == nullptr || value == nullptr) return false;
    if (!storable(section, key, value)) return false;
    Dict* entries = find_or_add_section(config, section);
    if (entries == nullptr) return false;
    int index = dict_find(entries, key);
    if (index >= 0) {
        auto* slot = static_cast<char**>(entries->entries[index].value);
        // The entry holds only a pointer, so the old string is freed before the entry that leads
        // to it is removed.
        if (slot != nullptr) mem_free(*slot);
        dict_remove(entries, key);
    }
    char* copy = mem_strdup(value);
    if (copy == nullptr) return false;
    if (dict_insert(entries, key, &copy) != 0) {
        // The dictionary takes over the copy only when the insertion succeeds.
        mem_free(copy);
        return false;
    }
    return true;
}

bool config_set_int(Config* config, const char* section, const char* key, int value) {
    char text[16];
    // to_chars writes no terminator, so one byte is held back for it. The longest value,
    // -2147483648, needs 11 characters.
    auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return config_set_string(config, section, key, text);
}

bool config_set_double(Config* config, const char* section, const char* key, double value) {
    // Room for the largest double in fixed notation with six decimals.
    char text[400];
    // Writes 1.5 as 1.500000, with '.' in every locale. A value near 1e300 fits this buffer but is
    // then refused by config_set_string as longer than a line.
    auto result = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return false;
    *result.ptr = '\0';
    return config_set_string(config, section, key, text);
}
