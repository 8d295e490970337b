// The scripts.lst reader on arbitrary text: every row is looked at.
#include <cstdint>
#include <cstring>
#include <string>

#include "script/scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The string copy adds the terminator that the parser needs.
    std::string text(reinterpret_cast<const char*>(data), size);
    int bad = 0;
    if (scr_lst_parse(text.c_str(), &bad) == 0) {
        for (int32_t i = 0; i < scr_lst_count(); ++i) {
            const ScriptLstEntry* row = scr_lst_entry(i);
            // Each index below the count must give a row with a name of at most 13 characters; a
            // trap ends the run as a crash.
            if (row == nullptr || strlen(row->name) > 13) __builtin_trap();
            scr_file_name(i);
        }
    }
    scr_lst_parse("", &bad);
    return 0;
}
