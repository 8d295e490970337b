// The options menu's, preferences screen's and pause window's messages of
// the sample data set ("game\options.msg").
#include "writers/dat_writer.h"
#include "writers/message_writer.h"

namespace {

// Builds the message file's text from entries of number, an empty middle field and the words
// shown. The numbers are the keys and have gaps, as from 122 to 201 and from 219 to 221, so a new
// entry must not shift the others. The same words may stand under several numbers: NORMAL is 204,
// 207 and 209, one for each setting that uses it.
std::string options_messages() {
    return message_file_text({
        {0, "", "SAVE GAME"},       {1, "", "LOAD GAME"},       {2, "", "PREFERENCES"},
        {3, "", "EXIT"},            {4, "", "DONE"},            {100, "", "PREFERENCES"},
        {101, "", "GAME DIFFICULTY"}, {102, "", "COMBAT DIFFICULTY"}, {103, "", "VIOLENCE LEVEL"},
        {104, "", "TARGET HIGHLIGHT"}, {105, "", "COMBAT LOOKS"},  {106, "", "COMBAT MESSAGES"},
        {107, "", "COMBAT TAUNTS"}, {108, "", "LANGUAGE FILTER"}, {109, "", "RUNNING"},
        {110, "", "SUBTITLES"},     {111, "", "ITEM HIGHLIGHT"}, {112, "", "COMBAT SPEED"},
        {113, "", "TEXT DELAY"},    {114, "", "MASTER VOLUME"}, {115, "", "MUSIC VOLUME"},
        {116, "", "SOUND VOLUME"},  {117, "", "SPEECH VOLUME"}, {118, "", "BRIGHTNESS"},
        {119, "", "MOUSE SPEED"},   {120, "", "DEFAULT"},       {121, "", "CANCEL"},
        {122, "", "SPEED UP"},      {201, "", "ON"},            {202, "", "OFF"},
        {203, "", "EASY"},          {204, "", "NORMAL"},        {205, "", "HARD"},
        {206, "", "WIMPY"},         {207, "", "NORMAL"},        {208, "", "ROUGH"},
        {209, "", "NORMAL"},        {210, "", "FASTEST"},       {211, "", "VERBOSE"},
        {212, "", "BRIEF"},         {213, "", "TARGETING ONLY"}, {214, "", "NONE"},
        {215, "", "MINIMAL"},       {216, "", "MAXIMUM BLOOD"}, {217, "", "SLOW"},
        {218, "", "FAST"},          {219, "", "ALWAYS"},        {221, "", "QUIET"},
        {222, "", "LOUD"},          {223, "", "BRIGHTER"},
        {300, "", "DONE"},          {301, "", "PAUSED"},
    });
}

}  // namespace

// The text is built when the function is called and copied by length, so no closing NUL gets into
// the entry. The doubled backslashes stand for single ones in the entry's name.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\options.msg", true, [] {
    const std::string text = options_messages();
    return std::vector<unsigned char>(text.begin(), text.end());
});
