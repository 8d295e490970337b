// The bad-word list on arbitrary text ("data\badwords.txt"), then the filter
// over a message list whose texts are the same bytes, with the filter on.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "writers/message_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const TempFolder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    folder.write_text("data/badwords.txt", text);
    // The texts: the input cut into lines without braces.
    std::vector<MessageFixtureEntry> entries;
    std::string line;
    int number = 1;
    for (char c : text) {
        if (c == '\n' || line.size() >= 200) {
            entries.push_back({number++, "", line});
            line.clear();
        }
        if (c != '\n' && c != '{' && c != '}' && c != '\0') line.push_back(c);
    }
    entries.push_back({number, "", line});
    folder.write_text("text/english/f.msg", message_file_text(entries));
    if (!config_init(&game_config)) return 0;
    config_set_string(&game_config, "system", "language", "english");
    config_set_int(&game_config, "preferences", "language_filter", 1);
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) == 0) {
        MessageList list;
        message_init(&list);
        if (message_badwords_init() == 0 && message_load(&list, "f.msg")) {
            const int32_t count = list.count;
            if (!message_filter(&list)) __builtin_trap();
            if (list.count != count) __builtin_trap();
        }
        message_exit(&list);
        message_badwords_exit();
        db_exit();
    }
    config_exit(&game_config);
    return 0;
}
