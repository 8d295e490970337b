/*
 * Parses message files into a sorted array, answers lookups in it by binary search and overwrites
 * listed words in the loaded texts. message_load pulls brace-delimited fields in threes (number,
 * audio, text) and stores each entry at its sorted place, so a list has to go through message_init
 * first and later files add to what it holds. Lookups hand out pointers to the list's own strings,
 * which message_exit frees. Masking needs the shared word list that message_badwords_init fills;
 * with that list empty, message_filter changes nothing.
 */
#include "world/message.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/files/os_path.h"
#include "rules/roll.h"
#include "world/gconfig.h"

namespace {

constexpr const char kMask[] = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";
// Leaves out the terminating null, so a mask index never lands on it.
constexpr int kMaskLength = sizeof(kMask) - 1;
constexpr int kBadWordLineSize = 79;
// A writable array because getmsg returns char*. Failed lookups share this one buffer, so callers
// must neither free nor edit it.
char g_error_text[] = "Error";

// Uppercased words without their line ends. Blank lines of the file stay in as empty strings,
// which message_filter skips.
std::vector<std::string> g_bad_words;

int random_mask_start() { return roll_range(1, kMaskLength) - 1; }

// ASCII letters only: a digit or an accented byte beside a word counts as a boundary, so BAD is
// still masked in "BAD1".
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Changes no lengths, so an offset found in an uppercased copy fits the original text too.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Reads a message file character by character. The file is open in text mode,
// so CR LF already arrives as LF; every other character, a CR included, is
// part of the field.
class FieldReader {
  public:
    explicit FieldReader(File* file) : file_(file) {}

    int get() { return db_getc(file_); }
    long offset() const { return db_tell(file_); }

  private:
    File* file_;
};

enum class FieldResult { kRead, kNoMore, kError };

// Skips everything before the next '{', so stray text between fields is ignored. The line
// "{100}{}{Hello}" gives "100", "" and "Hello" over three calls. A '{' inside a field is kept as
// text.
FieldResult read_field(FieldReader& reader, std::string& field) {
    field.clear();
    int c;
    do {
        c = reader.get();
        // The file ended between fields. Only the caller knows whether an entry was half read at
        // that point.
        if (c == -1) return FieldResult::kNoMore;
        if (c == '}') {
            debug_printf("\nError reading message file - mismatched delimiters.\n");
            return FieldResult::kError;
        }
    } while (c != '{');
    while (true) {
        c = reader.get();
        if (c == -1) {
            debug_printf("\nError reading message file - EOF reached.\n");
            return FieldResult::kError;
        }
        if (c == '}') return FieldResult::kRead;
        // Line breaks are dropped before the limit is tested, so they don't count towards it and a
        // field wrapped over two lines is joined without a space.
        if (c == '\n') continue;
        // Tested before the append: a field of exactly kMessageFieldMax characters passes, one
        // more fails.
        if (static_cast<int>(field.size()) == kMessageFieldMax) {
            debug_printf("\nError reading message file - text exceeds limit.\n");
            return FieldResult::kError;
        }
        field.push_back(static_cast<char>(c));
    }
}

// Decimal with an optional sign; saturates instead of overflowing.
bool parse_number(const std::string& field, int32_t* number) {
    size_t start = (!field.empty() && (field[0] == '+' || field[0] == '-')) ? 1 : 0;
    // Refuses an empty field and a lone sign.
    if (field.size() == start) return false;
    for (size_t i = start; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
    }
    *number = config_atoi(field.c_str());
    return true;
}

// Index of the number, or the insertion point (as a negative value - 1).
int32_t find_number(const MessageList* list, int32_t number) {
    int32_t low = 0;
    int32_t high = list->count - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int32_t at = list->entries[mid].number;
        if (at == number) return mid;
        if (at < number) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // The extra -1 keeps insertion point 0 distinct from index 0. With numbers 100 and 200, a
    // search for 150 ends with low = 1 and returns -2, which store_entry turns back into 1.
    return -low - 1;
}

// Inserts at the sorted place, or replaces the strings when the number is already there, so the
// later of two equal numbers wins.
bool store_entry(MessageList* list, int32_t number, const std::string& audio,
                 const std::string& text) {
    int32_t index = find_number(list, number);
    if (index >= 0) {
        MessageListItem& item = list->entries[index];
        mem_free(item.audio);
        mem_free(item.text);
        item.audio = nullptr;
        item.text = nullptr;
    } else {
        index = -index - 1;
        // Computed in 64 bits so the limit can be tested before the size is narrowed to the 32-bit
        // argument of mem_realloc.
        int64_t bytes = (static_cast<int64_t>(list->count) + 1) * sizeof(MessageListItem);
        if (bytes > INT32_MAX) return false;
        auto* entries =
            static_cast<MessageListItem*>(mem_realloc(list->entries, static_cast<int32_t>(bytes)));
        // list->entries is replaced only after success, so a failed call leaves the list with its
        // old pointer and count.
        if (entries == nullptr) return false;
        list->entries = entries;
        // Opens a gap at index. The ranges overlap, hence memmove; an append at the end moves zero
        // bytes.
        std::memmove(&entries[index + 1], &entries[index],
                     static_cast<size_t>(list->count - index) * sizeof(MessageListItem));
        entries[index] = MessageListItem{number, 0, nullptr, nullptr};
        list->count++;
    }
    MessageListItem& item = list->entries[index];
    item.audio = mem_strdup(audio.c_str());
    item.text = mem_strdup(text.c_str());
    if (item.audio != nullptr && item.text != nullptr) return true;
    // No half entries: a failed copy takes the entry out again.
    mem_free(item.audio);
    mem_free(item.text);
    // Closes the gap again. The array keeps its size, and count alone says how many entries are
    // valid.
    std::memmove(&list->entries[index], &list->entries[index + 1],
                 static_cast<size_t>(list->count - index - 1) * sizeof(MessageListItem));
    list->count--;
    return false;
}

// Reads entries until the file ends; false at the first error (logged).
bool read_entries(MessageList* list, FieldReader& reader) {
    std::string number_field;
    std::string audio;
    std::string text;
    while (true) {
        FieldResult result = read_field(reader, number_field);
        // The only place where the end of the file is a success: before a number field. After a
        // number, a missing audio or text field is an error.
        if (result == FieldResult::kNoMore) return true;
        if (result == FieldResult::kError) return false;
        if (read_field(reader, audio) != FieldResult::kRead) {
            debug_printf("\nError loading audio field.\n");
            return false;
        }
        if (read_field(reader, text) != FieldResult::kRead) {
            debug_printf("\nError loading text field.\n");
            return false;
        }
        int32_t number;
        if (!parse_number(number_field, &number)) {
            debug_printf("\nError parsing number.\n");
            return false;
        }
        if (!store_entry(list, number, audio, text)) {
            debug_printf("\nError adding message.\n");
            return false;
        }
    }
}

// Masks every counted occurrence of the word in the text; the working copy
// is the uppercased text.
void mask_word(MessageListItem& item, const std::string& upper_text, const std::string& word,
               int& mask_at) {
    size_t from = 0;
    while (true) {
        size_t at = upper_text.find(word, from);
        if (at == std::string::npos) return;
        size_t end = at + word.size();
        // Moves on before the boundary tests, so both continue statements resume after this match
        // instead of finding it again.
        from = end;
        // Only whole words count: BAD is masked in "bad!" but not in "badge".
        if (at > 0 && is_letter(upper_text[at - 1])) continue;
        if (end < upper_text.size() && is_letter(upper_text[end])) continue;
        item.flags |= kMessageFiltered;
        // Writes into the real text while upper_text stays unmasked, so later words are still
        // compared with the original letters.
        for (size_t i = at; i < end; ++i) {
            item.text[i] = kMask[mask_at];
            mask_at = (mask_at + 1) % kMaskLength;
        }
    }
}

}  // namespace

// Overwrites the pointer without freeing it, so a list that holds entries must go through
// message_exit first.
bool message_init(MessageList* list) {
    if (list != nullptr) {
        list->count = 0;
        list->entries = nullptr;
    }
    return true;
}

// Pointers obtained from message_search or getmsg end here. The list is left empty and can be
// loaded again.
bool message_exit(MessageList* list) {
    if (list == nullptr) return false;
    for (int32_t i = 0; i < list->count; ++i) {
        mem_free(list->entries[i].audio);
        mem_free(list->entries[i].text);
    }
    mem_free(list->entries);
    list->count = 0;
    list->entries = nullptr;
    return true;
}

bool message_make_path(char* out, size_t out_size, const char* file_name) {
    if (out == nullptr || file_name == nullptr) return false;
    char* language;
    if (!config_get_string(&game_config, "system", "language", &language)) return false;
    // snprintf returns the length it needed, so a value of out_size or more means the path was
    // cut. "text\en\a.msg" has 13 characters and needs out_size 14 for the terminator.
    int written = std::snprintf(out, out_size, "%s\\%s\\%s", "text", language, file_name);
    return written >= 0 && static_cast<size_t>(written) < out_size;
}

// Adds to the list without clearing it. After a failure, the entries stored before the error
// remain.
bool message_load(MessageList* list, const char* file_name) {
    if (list == nullptr || file_name == nullptr) return false;
    char path[260];
    if (!message_make_path(path, sizeof(path), file_name)) return false;
    // Tested on the joined path, so the configured language is covered as well as the file name.
    if (!os_path_is_safe_name(path)) return false;
    File* file = db_open(path, "rt");
    if (file == nullptr) return false;
    FieldReader reader(file);
    bool ok = read_entries(list, reader);
    // The offset is read from the open file, so this must come before db_close.
    if (!ok) {
        debug_printf("Error loading message file %s at offset %lx.", path,
                     static_cast<unsigned long>(reader.offset()));
    }
    db_close(file);
    return ok;
}

// item is both input and output: its number selects the entry, then the flags and the two pointers
// are copied. The strings stay the list's property, and a later message_filter shows through them.
bool message_search(MessageList* list, MessageListItem* item) {
    if (list == nullptr || item == nullptr || list->count == 0) return false;
    int32_t index = find_number(list, item->number);
    if (index < 0) return false;
    item->flags = list->entries[index].flags;
    item->audio = list->entries[index].audio;
    item->text = list->entries[index].text;
    return true;
}

char* getmsg(MessageList* list, MessageListItem* item, int number) {
    MessageListItem scratch{};
    // Lets callers pass null when they want only the text. The returned pointer leads to the
    // list's string, not into scratch, so it outlives this call.
    if (item == nullptr) item = &scratch;
    item->number = number;
    if (!message_search(list, item)) {
        item->text = g_error_text;
        debug_printf("\n ** String not found @ getmsg(), MESSAGE **\n");
        return g_error_text;
    }
    return item->text;
}

int message_badwords_init() {
    // Drops the words of an earlier call, so a repeated init replaces the list instead of doubling
    // it.
    message_badwords_exit();
    File* file = db_open("data\\badwords.txt", "rt");
    if (file == nullptr) return -1;
    char line[kBadWordLineSize];
    int result = 0;
    try {
        while (db_gets(line, sizeof(line), file) != nullptr) {
            size_t length = std::strlen(line);
            while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
            std::string word(line, length);
            for (char& c : word) c = upper(c);
            g_bad_words.push_back(std::move(word));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory leaves no partial word list, and control still reaches db_close.
        message_badwords_exit();
        result = -1;
    }
    db_close(file);
    return result;
}

void message_badwords_exit() {
    g_bad_words.clear();
    // clear alone would keep the vector's capacity.
    g_bad_words.shrink_to_fit();
}

// False only for a null list; true does not mean that anything was masked.
bool message_filter(MessageList* list) {
    if (list == nullptr) return false;
    if (list->count == 0 || g_bad_words.empty()) return true;
    int setting = 0;
    if (!config_get_int(&game_config, "preferences", "language_filter", &setting) || setting != 1) {
        return true;
    }
    // One random start per call. The index then runs on through all words and entries, so equal
    // words usually get different symbols.
    int mask_at = random_mask_start();
    for (int32_t i = 0; i < list->count; ++i) {
        MessageListItem& item = list->entries[i];
        // Taken once per entry, before any masking. The text is never null here because
        // store_entry keeps no entry without both strings.
        std::string upper_text(item.text);
        for (char& c : upper_text) c = upper(c);
        for (const std::string& word : g_bad_words) {
            // An empty line of the list would match everywhere.
            if (!word.empty()) mask_word(item, upper_text, word, mask_at);
        }
    }
    return true;
}
