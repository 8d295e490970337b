/*
 * Makes the script, messages, lip-sync data and speech of one talking character and registers each
 * for master.dat. The pieces are tied by numbers and names alone: the bytecode pushes message
 * numbers 100 to 106, which talker_messages has to define. The sound name of message 100 is also
 * the name in the lip-sync data and, in lower case, the stem of both sound files.
 */
#include "writers/talker_sample.h"

#include "writers/audio_stream_writer.h"
#include "writers/dat_writer.h"
#include "writers/head_sample.h"
#include "writers/lips_writer.h"
#include "writers/script_assembler.h"

namespace {

using namespace sasm;

// Game opcodes of the talk script.
constexpr uint16_t kOpSelfObj = 0x80BC;
constexpr uint16_t kOpLocalVar = 0x80C1;
constexpr uint16_t kOpSetLocalVar = 0x80C2;
constexpr uint16_t kOpStartGdialog = 0x80DE;
constexpr uint16_t kOpGdialogClose = 0x80DF;
constexpr uint16_t kOpGsayStart = 0x811C;
constexpr uint16_t kOpGsayEnd = 0x811D;
constexpr uint16_t kOpGsayReply = 0x811E;
constexpr uint16_t kOpGsayOption = 0x811F;
constexpr uint16_t kOpGsayMessage = 0x8120;
constexpr uint16_t kOpGiqOption = 0x8121;

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The ferryman's tale of the river, 900 characters.
std::string river_tale() {
    const std::string sentences[] = {
        "The Grey Lark rises in the hills above Oakmere and runs cold all year. ",
        "In spring it swells with snow water and carries whole trees past my landing. ",
        "My father kept this ferry before me, and his mother before him. ",
        "We pull the raft along a rope of twisted hemp, three hundred paces from bank to bank. ",
        "Eels live under the landing, fat as a wrist, and the children of the mill catch them at night. ",
        "Twice the rope has parted in a flood, and twice we swam for it. ",
    };
    std::string tale;
    // Sentences are added in turn until the text reaches 900; the cut to 899 and the full stop
    // then make it exactly 900, even if a word is split. The 6 has to equal the number of
    // sentences.
    for (int k = 0; tale.size() < 900; ++k) tale += sentences[k % 6];
    tale.resize(899);
    tale += ".";
    return tale;
}

}  // namespace

std::vector<MessageFixtureEntry> talker_messages() {
    return {
        {100, "TOVAR1", "Ho there. The ferry crosses at dawn and at dusk, no sooner."},
        {101, "", "Tell me about the river."},
        {102, "", "What does the crossing cost?"},
        {103, "", "Boat go now?"},
        {104, "", river_tale()},
        {105, "", "Thank you, ferryman."},
        {106, "", "Two silver, paid on the far bank."},
    };
}

std::vector<unsigned char> talker_script() {
    Assembler a;
    a.procedure("no_p_proc", "no_proc");
    // Start runs on into idle, where the jump leads back to Stop, so a resumed script halts again.
    a.label("start").op(SetGlobalsBase);
    a.label("idle").op(Stop).jump("idle");
    a.procBegin("no_proc").procEnd();
    // Procedures the script lacks run procedure 1: an empty one.
    a.procedure("idle_p_proc", "idle_proc");
    a.procBegin("idle_proc").procEnd();
    a.procedure("talk_p_proc", "talk");
    const int river = a.procedure("node_river", "river");
    const int cost = a.procedure("node_cost", "cost");

    a.procBegin("talk");
    a.pushInt(0).op(kOpSelfObj).pushInt(4).pushInt(kHeadSampleTovar).pushInt(kHeadSampleBackground);
    a.op(kOpStartGdialog);
    a.op(kOpGsayStart);
    a.pushInt(kTalkerList).pushInt(100).op(kOpGsayReply);
    a.pushInt(kTalkerList).pushInt(101).pushInt(river).pushInt(49).op(kOpGsayOption);
    // The first value picks the audience: 4 offers this line to clever characters, -3 the next one
    // to dull ones; both lead to the node cost.
    a.pushInt(4).pushInt(kTalkerList).pushInt(102).pushInt(cost).pushInt(50).op(kOpGiqOption);
    a.pushInt(-3).pushInt(kTalkerList).pushInt(103).pushInt(cost).pushInt(51).op(kOpGiqOption);
    a.pushInt(kTalkerList).pushString(kTalkerFarewell).pushInt(0).pushInt(50).op(kOpGsayOption);
    a.op(kOpGsayEnd);
    a.op(kOpGdialogClose);
    // The first 0 stays on the stack as the index to store to, the second is used up by the read:
    // a count of 2 is read, 1 is added and 3 goes back. Placed after the close, it counts a
    // conversation once it is over.
    a.pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar);
    a.procEnd();

    a.procBegin("river");
    a.pushInt(kTalkerList).pushInt(104).op(kOpGsayReply);
    a.pushInt(kTalkerList).pushInt(105).pushInt(0).pushInt(50).op(kOpGsayOption);
    a.procEnd();

    a.procBegin("cost");
    a.pushInt(kTalkerList).pushInt(106).pushInt(0).op(kOpGsayMessage);
    a.procEnd();

    const std::vector<uint8_t> code = a.build();
    return std::vector<unsigned char>(code.begin(), code.end());
}

std::vector<unsigned char> talker_lips() {
    LipsFixture lips;
    lips.sound_length = 16000;
    lips.name = "TOVAR1";
    lips.phonemes = {0, 9, 13, 23, 25, 36, 1, 0};
    // Eight markers pair with the eight phonemes, at 0, 1800 and so on to 12600, within the sound
    // length of 16000, the byte size of the 8000 two-byte samples in talker_speech.
    for (int k = 0; k < 8; ++k) lips.markers.push_back({k % 2, k * 1800});
    const std::vector<uint8_t> bytes = lips_file_bytes(lips);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<unsigned char> talker_speech() {
    std::vector<int16_t> pcm;
    // A sawtooth of 50 samples a cycle: i % 50 = 0 gives -2000 and 49 gives 1920, well inside 16
    // bits.
    for (int i = 0; i < 8000; ++i) pcm.push_back(static_cast<int16_t>((i % 50) * 80 - 2000));
    const std::vector<uint8_t> bytes = audio_encode_pcm(pcm);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\talker.int", true, talker_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\dialog\\talker.msg", true,
                     [] { return bytes_of(message_file_text(talker_messages())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "sound\\speech\\tovar\\tovar1.lip", true, talker_lips);
SAMPLE_ARCHIVE_ENTRY("master.dat", "sound\\speech\\tovar\\tovar1.acm", true, talker_speech);
