// Sample data of the wrist computer: its messages (tablix.msg), the quest
// texts (quests.msg), the Lorechip list and the quest list.
#include <string>
#include <vector>

#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "writers/sample_data.h"
#include "writers/tbx_sample.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// Three groups share one number space: interface texts from 100, film titles from 500 and the
// chips from 1000, 1100 and 1200. A chip has its title at the round hundred, its lines right after
// it and then an end mark, so it has room for 98 lines before it runs into the next hundred.
std::vector<MessageFixtureEntry> tbx_sample_messages() {
    std::vector<MessageFixtureEntry> entries = {
        {100, "", "A happy new year!"},
        {101, "", "A day for sweethearts."},
        {102, "", "Do not believe a word today."},
        {103, "", "Happy founding day."},
        {104, "", "Fireworks over the valley."},
        {105, "", "Mind the lanterns tonight."},
        {106, "", "A feast for the harvest."},
        {107, "", "Peace over the valley."},
        {200, "", "MORE"},
        {201, "", "BACK"},
        {202, "", "STATUS"},
        {203, "", "No tasks at hand."},
        {204, "", "PLACES"},
        {205, "", "PLANS"},
        {206, "", "ARCHIVES"},
        {207, "", "ALARM"},
        {208, "", "DATE"},
        {209, "", "TIME"},
        {210, "", "tasks"},
        {211, "", "LORECHIPS"},
        {212, "", "of"},
        {213, "", "LOADING"},
        {214, "", "DONE"},
        {215, "", "You cannot rest here."},
        {300, "", "REST"},
        {301, "", "Hit points"},
        {302, "", "Rest ten minutes"},
        {303, "", "Rest thirty minutes"},
        {304, "", "Rest one hour"},
        {305, "", "Rest two hours"},
        {306, "", "Rest three hours"},
        {307, "", "Rest four hours"},
        {308, "", "Rest five hours"},
        {309, "", "Rest six hours"},
        {310, "", "Rest until morning (8:00)"},
        {311, "", "Rest until noon (12:00)"},
        {312, "", "Rest until evening (18:00)"},
        {313, "", "Rest until midnight"},
        {314, "", "Rest until healed"},
        {315, "", "Rest until the party is healed"},
    };
    static const char* const kMovies[] = {"Opening",      "The valley",   "The wrist",
                                          "The mill",     "Cold water",   "The elder",
                                          "Fern crossing", "The gate",    "The crest",
                                          "Ash road",     "Thorn watch",  "The ford",
                                          "Long night",   "The holm",     "Brack tide",
                                          "Homecoming"};
    // The titles get numbers 500 to 515. The 16 has to match the length of kMovies, as a larger
    // bound would read past the array.
    for (int m = 0; m < 16; ++m) entries.push_back({500 + m, "", kMovies[m]});
    // Lorechip 1 (title 1000): 35 lines, one page. Lorechip 2 (title 1100):
    // 36 lines, two pages. Lorechip 3 (title 1200): three lines.
    entries.push_back({1000, "", "Mill ledger"});
    for (int n = 0; n < 35; ++n) {
        entries.push_back({1001 + n, "", n == 10 ? "**END-PAR**" : "Ledger line " + std::to_string(n + 1)});
    }
    entries.push_back({1036, "", "**END-DISK**"});
    entries.push_back({1100, "", "Ferry log"});
    // One line more than the ledger, 1101 to 1136, and that one line is what makes the second
    // page; the end mark moves to 1137 accordingly.
    for (int n = 0; n < 36; ++n) {
        entries.push_back({1101 + n, "", "Log line " + std::to_string(n + 1)});
    }
    entries.push_back({1137, "", "**END-DISK**"});
    entries.push_back({1200, "", "Short note"});
    entries.push_back({1201, "", "Meet me at the ford."});
    entries.push_back({1202, "", "**END-PAR**"});
    entries.push_back({1203, "", "Come alone."});
    entries.push_back({1204, "", "**END-DISK**"});
    return entries;
}

// The rows differ in form: commas with spaces, then leading blanks with tabs, and a last row of
// two fields that has no first text line. Where the third column is present it is the title number
// plus one, in step with tbx_sample_messages.
std::string tbx_sample_lorechips() {
    return "# Lorechips: global variable, title, first text line (tablix.msg)\r\n"
           "40, 1000, 1001\r\n"
           "  41\t1100\t1101\r\n"
           "42, 1200, 1201\r\n"
           "43, 1200\r\n";
}

// The rows are not grouped by place: 1508 comes before and after 1500, so its two tasks have to be
// gathered by number. For variable 44, value 0 keeps the task hidden, 1 and 2 show it as open and
// 3 counts as done. A place is 1500 plus the area number, thus 1508 is area 8, Ashford.
std::string tbx_sample_quests() {
    // Two places: Ashford (1508) with two tasks, Thornwick (1500) with one;
    // Millwick (1514) has a task that is never shown at the start.
    return "# Quests: place (map.msg), text (quests.msg), variable, shown from, done from\r\n"
           "1508, 100, 44, 1, 3\r\n"
           "1500, 101, 45, 1, 2\r\n"
           "1508, 102, 46, 2, 4\r\n"
           "1514, 103, 47, 5, 6\r\n";
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\tablix.msg", true,
                     [] { return bytes_of(message_file_text(tbx_sample_messages())); });
// Numbers 100 to 103 are the second column of tbx_sample_quests; a task added there needs its text
// here.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\quests.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "Find the lost miller of the ford."},
                                       {101, "", "Carry Hesk's sealed letter to the miller of Oakmere."},
                                       {102, "", "Bring the ferry log back to its keeper, who waits "
                                                 "by the water every evening."},
                                       {103, "", "Clear the cellar of the old mill."}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\lorechip.txt", true,
                     [] { return bytes_of(tbx_sample_lorechips()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\quests.txt", true,
                     [] { return bytes_of(tbx_sample_quests()); });
