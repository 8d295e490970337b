// The credits and quotes of the sample data set: every kind of line the roll
// knows (comment, heading, '#', plain) and one line too wide for the screen.
#include "writers/credits_sample.h"

#include "writers/dat_writer.h"

namespace {

// Copies the characters one for one, with no closing zero and no line-end conversion, so the
// "\r\n" pairs reach the archive as written.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

std::string credits_sample_text() {
    // Each literal is one line ending in its own "\r\n", except the wide one: its two halves are
    // joined by the compiler into a single line. A line break put between them would make two
    // shorter lines and lose the too-wide case.
    return "; Credits of the Vantrel II sample game\r\n"
           "@Vantrel II\r\n"
           "#an engine of our own\r\n"
           "\r\n"
           "@Programming\r\n"
           "The Vantrel team\r\n"
           "\r\n"
           "@Sample Art and Maps\r\n"
           "Drawn by the writers library\r\n"
           "; the next line is wider than the screen and is never shown\r\n"
           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"
           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\r\n"
           "\r\n"
           "#Thank you for playing\r\n";
}

// Uses the same leading marks as the credits, but has no over-wide line.
std::string quotes_sample_text() {
    return "; Quotes of the sample game\r\n"
           "@The Lamplighter of Brannock Ford\r\n"
           "Every road in the valley ends at somebody's door.\r\n"
           "\r\n"
           "@Old Mirel\r\n"
           "#Keep your canteen full and your boots dry.\r\n";
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\credits.txt", true,
                     [] { return bytes_of(credits_sample_text()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\quotes.txt", true,
                     [] { return bytes_of(quotes_sample_text()); });
