/*
 * Builds the ending tables and narration subtitles as literal text and registers them as entries
 * of master.dat. Each registration passes a callback that calls the text function again and
 * converts the result to bytes, so an edit to a literal reaches direct callers and the archive
 * alike.
 */
#include "writers/endgame_sample.h"

#include "writers/dat_writer.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// The separators differ between rows: comma and blank, a tab, or blanks alone, and one comment is
// indented. The last row ends after two fields, so a reader meets a row with neither picture nor
// narration.
std::string endgame_sample_slides_text() {
    return "# The closing slides of the sample game: global variable, value, picture,\r\n"
           "# narration, and for the panorama the direction (1 when left out).\r\n"
           "\r\n"
           "   # the ford was rebuilt when global 6 is 0 (a new game)\r\n"
           "6, 0, 345, ford_done\r\n"
           "6\t1\t345\tford_fail\r\n"
           "7, 0, 327, valley_pan, -1\r\n"
           "7 0 327 valley_east\r\n"
           "8, 0\r\n";
}

// A full row has seven fields. The last one stops after the fourth, before level, weight and
// narration.
std::string endgame_sample_deaths_text() {
    return "# Death endings: global, bound, known area, area not yet known, level,\r\n"
           "# weight, narration under narrator\\.\r\n"
           "-1, 0, -1, -1, 1, 10, dth_plain\r\n"
           "-1, 0, -1, -1, 1, 0, dth_never\r\n"
           "5, 3, -1, -1, 1, 20, dth_global\r\n"
           "-1, 0, 0, -1, 1, 20, dth_known\r\n"
           "-1, 0, -1, 8, 1, 20, dth_unknown\r\n"
           "-1, 0, -1, -1, 4, 20, dth_veteran\r\n"
           "-1, 0, 8, -1, 1, 5, dth_far\r\n"
           "-1, 0, -1, 0, 1, 5, dth_lost\r\n"
           "-1, 0, -1, -1, 40, 5, dth_hero\r\n"
           "4, 0, -1, -1, 1, 5, dth_none\r\n"
           "-1, 0, -1, -1, 99, 5, dth_legend\r\n"
           "-1 0 -1 -1 1 5 dth_long_name_cut_here\r\n"
           "-1, 0, -1, -1, 1, 0, dth_forced\r\n"
           "-1, 0, -1, -1\r\n";
}

std::vector<EndgameSubtitleFile> endgame_sample_subtitles() {
    return {
        {"ford_done",
         "1:The ford at Brannock was rebuilt in stone.\r\n"
         "no colon here is skipped\r\n"
         "2:Carts cross it every market day.\r\n"},
        {"valley_pan", "1:The valley turned green again.\r\n"},
    };
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\endgame.txt", true,
                     [] { return bytes_of(endgame_sample_slides_text()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\enddeath.txt", true,
                     [] { return bytes_of(endgame_sample_deaths_text()); });
// The index ties this path to the first element of the subtitle list, so reordering that list
// would put the wrong text under both paths.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\cuts\\ford_done.txt", true,
                     [] { return bytes_of(endgame_sample_subtitles()[0].text); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\cuts\\valley_pan.txt", true,
                     [] { return bytes_of(endgame_sample_subtitles()[1].text); });
