// Message-file reader on arbitrary bytes: the file is loaded along the search
// path, filtered against a small bad-word list, and every entry looked up.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "world/gconfig.h"
#include "world/message.h"

namespace {

// Builds a data folder once per process, with English as the language, the filter on and two bad
// words. Each input then overwrites one message file there and goes through load, filter and
// lookup with a fresh list. The process id in the folder name keeps parallel runs apart, and the
// destructor shuts things down in reverse order before deleting the folder.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root =
            std::filesystem::temp_directory_path() / ("message_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "text" / "english");
        std::filesystem::create_directories(root / "data");
        std::ofstream(root / "data" / "badwords.txt") << "darn\nheck\n";
        config_init(&game_config);
        config_set_string(&game_config, "system", "language", "english");
        config_set_int(&game_config, "preferences", "language_filter", 1);
        db_init(root.string().c_str(), nullptr, nullptr, 0);
        message_badwords_init();
    }
    ~Folder() {
        message_badwords_exit();
        db_exit();
        config_exit(&game_config);
        std::filesystem::remove_all(root);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    {
        // The inner scope closes the stream, so the bytes are on disk before message_load opens
        // the file.
        std::ofstream out(folder.root / "text" / "english" / "fuzz.msg",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MessageList list;
    message_init(&list);
    message_load(&list, "fuzz.msg");
    message_filter(&list);
    for (int32_t i = 0; i < list.count; ++i) {
        MessageListItem item{};
        getmsg(&list, &item, list.entries[i].number);
        // The item starts zeroed, so a lookup that leaves either pointer unset traps, even though
        // getmsg's result is not checked.
        if (item.text == nullptr || item.audio == nullptr) __builtin_trap();
    }
    message_exit(&list);
    return 0;
}
