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
