#include "writers/message_writer.h"

#include "writers/dat_writer.h"
#include "writers/sample_data.h"

std::string message_file_text(const std::vector<MessageFixtureEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text +=
            "{" + std::to_string(entry.number) + "}{" + entry.audio + "}{" + entry.text + "}\r\n";
    }
    return text;
}

// Sample data: a few message files of the English text folder in the master
// archive, the bad-word list beside them, and one loose patch message file.
namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\misc.msg", true, [] {
    return bytes_of("# Messages of the game shell.\r\n" +
                    message_file_text({{0, "", "Leave this game and go back to the main menu?"},
                                       {3, "", "Screenshot saved."},
                                       {4, "", "Quick load done."},
                                       {5, "", "Quick save done."},
                                       {7, "", "The wrist computer cannot be used in combat."},
                                       {8, "", "The screenshot could not be saved."},
                                       {9, "", "INTRO"},
                                       {10, "", "NEW GAME"},
                                       {11, "", "LOAD GAME"},
                                       {12, "", "OPTIONS"},
                                       {13, "", "CREDITS"},
                                       {14, "", "EXIT"},
                                       {20, "", "Vantrel II sample game, made by its own writers"},
                                       {100, "", "Vantrel II"},
                                       {101, "", "Sample data set: no game data was given."},
                                       {102, "", "Press any key."}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\proto.msg", false, [] {
    return bytes_of(message_file_text({{1, "", "item"},
                                       {2, "", "critter"},
                                       {3, "", "scenery"},
                                       {4, "", "wall"},
                                       {5, "", "tile"},
                                       {6, "", "misc"},
                                       {10, "", "Unknown"},
                                       {621, "", "%s You earn %d experience points."},
                                       {622, "", "Well fought."},
                                       {623, "", "That settles it."},
                                       {624, "", "The dust clears."},
                                       {625, "", "Another day survived."},
                                       {626, "", "Not a scratch on you."}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\dbox.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "DONE"}, {101, "", "YES"}, {102, "", "NO"}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\intrface.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "SNEAK"},
                                       {101, "", "LEVEL"},
                                       {102, "", "ADDICT"},
                                       {103, "", "POISONED"},
                                       {104, "", "RADIATED"}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\editor.msg", true, [] {
    return bytes_of(message_file_text({{500, "", "JAN"},
                                       {501, "", "FEB"},
                                       {502, "", "MAR"},
                                       {503, "", "APR"},
                                       {504, "", "MAY"},
                                       {505, "", "JUN"},
                                       {506, "", "JUL"},
                                       {507, "", "AUG"},
                                       {508, "", "SEP"},
                                       {509, "", "OCT"},
                                       {510, "", "NOV"},
                                       {511, "", "DEC"}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\badwords.txt", false,
                     [] { return bytes_of("DARN\r\nHECK\r\n"); });

SAMPLE_DATA_STEP("30-messages", [](const std::filesystem::path& root) {
    return sample_data_write_text(
        root, "data/text/english/game/map.msg",
        "# A loose patch file: found in the patch folder before the archives.\r\n" +
            message_file_text({{100, "", "Sample map"}, {101, "", "A quiet place."}}));
});
