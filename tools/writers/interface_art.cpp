#include "writers/interface_art.h"

#include <algorithm>

#include "screens/worldmap_screen.h"
#include "writers/art_writer.h"
#include "writers/font_writer.h"

namespace {

// Colours are indexes of the sample palette's 6 × 6 × 6 cube: 36 r + 6 g + b.
constexpr uint8_t cube(int r, int g, int b) { return static_cast<uint8_t>(36 * r + 6 * g + b); }

constexpr uint8_t kBorderDark = 216;   // grey ramp, darkest
constexpr uint8_t kBorderLight = 226;  // grey ramp, light
constexpr uint8_t kInkLight = cube(5, 5, 5);
constexpr uint8_t kInkDark = cube(0, 0, 0) + 1;  // near black: 0 is transparent
// The strips of digit cells: digit n in the cell at n cells from the start
// (runs: the big strip holds a second row of ten from 12 cells on, the
// warning digits).
struct DigitStrip {
    int32_t art;
    int cell_width;
    int runs;
};
constexpr DigitStrip kDigitStrips[] = {
    {82, 9, 1},    // the date and the clock of the wrist computer and the world map
    {170, 14, 2},  // the character sheet's counters and the skilldex
    {290, 10, 1},  // the interface bar's action point costs
};
// The mouse's picture of cursor kind 0 (over the map, with the hex cursor).
constexpr int32_t kMapCursorArt = 266;
// The interface bar, and the combat panel that opens at 580,38 of it.
constexpr int32_t kBarArt = 16;
constexpr int32_t kCombatPanelArt = 104;
constexpr int kCombatPanelX = 580;
constexpr int kCombatPanelY = 38;
// The character editor's backgrounds (creating a character, the sheet in
// the game) and the tops of their statistics' rows.
constexpr int32_t kEditorCreateArt = 169;
constexpr int32_t kEditorSheetArt = 177;
constexpr int kEditorStatTop[7] = {37, 70, 103, 136, 169, 202, 235};
// The premade-character selector's background and where its four buttons
// (15 x 16) stand.
constexpr int32_t kSelectorArt = 174;
struct SelectorButton {
    int x;
    int y;
    const char* name;
};
constexpr SelectorButton kSelectorButtons[] = {
    {81, 323, "TAKE"}, {435, 320, "MODIFY"}, {80, 425, "CREATE"}, {461, 425, "BACK"}};
// The month names of the date: one 15-pixel row a month.
constexpr int32_t kMonthsArt = 129;
constexpr int kMonthRowHeight = 15;
// The world map's frame: a panel with a clear hole for the view.
constexpr int32_t kWorldMapFrameArt = 136;

// clang-format off
// Used from other writers' static initialisers: built on first use.
const std::vector<InterfaceArtRow>& table() {
    static const std::vector<InterfaceArtRow> rows = {
    {1,   "panel01.frm",  100,  60, 1, 10, cube(1, 2, 3), "PANEL"},
    {8,   "btnup.frm",     15,  16, 1, 10, cube(4, 4, 1), "U"},
    {9,   "btndown.frm",   15,  16, 1, 10, cube(2, 2, 0), "D"},
    // The game mouse's canvases: overwritten in place while the game runs.
    {0,   "hexlabel.frm",  40,  20, 1, 10, cube(0, 0, 1), ""},
    // Interface bar.
    {6,   "bigbtnup.frm",  22,  21, 1, 10, cube(3, 3, 3), "B"},
    {7,   "bigbtndn.frm",  22,  21, 1, 10, cube(2, 2, 2), "B"},
    {10,  "mapdn.frm",     41,  19, 1, 10, cube(0, 2, 2), "MAP"},
    {13,  "mapup.frm",     41,  19, 1, 10, cube(0, 3, 3), "MAP"},
    {16,  "ifacebar.frm", 640,  99, 1, 10, cube(1, 1, 0), "BAR", true},
    {17,  "optdn.frm",     34,  34, 1, 10, cube(2, 1, 2), "OPT"},
    {18,  "optup.frm",     34,  34, 1, 10, cube(3, 2, 3), "OPT"},
    {31,  "itemdn.frm",   188,  67, 1, 10, cube(1, 2, 2), "", true},
    {32,  "itemup.frm",   188,  67, 1, 10, cube(1, 3, 3), "", true},
    {46,  "invdn.frm",     32,  21, 1, 10, cube(2, 2, 1), "INV"},
    {47,  "invup.frm",     32,  21, 1, 10, cube(3, 3, 1), "INV"},
    {56,  "chadn.frm",     41,  19, 1, 10, cube(2, 1, 1), "CHA"},
    {57,  "chaup.frm",     41,  19, 1, 10, cube(3, 1, 1), "CHA"},
    {58,  "wridn.frm",     41,  19, 1, 10, cube(1, 2, 1), "PIP"},
    {59,  "wriup.frm",     41,  19, 1, 10, cube(1, 3, 1), "PIP"},
    {73,  "itemempt.frm", 188,  67, 1, 10, cube(1, 1, 1), "", true},
    {82,  "numbers.frm",  360,  17, 1, 10, cube(1, 0, 0), "DIGITS"},
    {83,  "aplight.frm",    5,   5, 1, 10, cube(0, 5, 0), ""},
    {84,  "apbonus.frm",    5,   5, 1, 10, cube(5, 5, 0), ""},
    {85,  "apall.frm",      5,   5, 1, 10, cube(5, 0, 0), ""},
    {104, "cmbpanel.frm",  57,  58, 4, 10, cube(2, 0, 2), "CMB"},
    {105, "endtrnup.frm",  38,  22, 1, 10, cube(3, 0, 3), "TURN"},
    {106, "endtrndn.frm",  38,  22, 1, 10, cube(2, 0, 2), "TURN"},
    {107, "endcbtup.frm",  38,  22, 1, 10, cube(3, 0, 1), "END"},
    {108, "endcbtdn.frm",  38,  22, 1, 10, cube(2, 0, 1), "END"},
    {109, "lightgrn.frm",  57,  58, 1, 10, cube(0, 4, 0), "YOU", true},
    {110, "lightred.frm",  57,  58, 1, 10, cube(4, 0, 0), "FOE", true},
    {126, "indbox.frm",   130,  21, 1, 10, cube(1, 1, 2), ""},
    // The item button's labels (attack kinds, reload, use), the aim mark,
    // the "AP" mark and the cost digits (ten 10-pixel cells).
    {40,  "burst.frm",     60,  16, 1, 10, cube(4, 1, 1), "BURST"},
    {41,  "kick.frm",      60,  16, 1, 10, cube(4, 1, 2), "KICK"},
    {42,  "punch.frm",     60,  16, 1, 10, cube(4, 1, 3), "PUNCH"},
    {43,  "single.frm",    60,  16, 1, 10, cube(4, 1, 4), "SINGLE"},
    {44,  "swing.frm",     60,  16, 1, 10, cube(4, 2, 1), "SWING"},
    {45,  "thrust.frm",    60,  16, 1, 10, cube(4, 2, 2), "THRUST"},
    {117, "throw.frm",     60,  16, 1, 10, cube(4, 2, 3), "THROW"},
    {288, "aimmark.frm",   16,  16, 1, 10, cube(5, 4, 1), "+"},
    {289, "apmark.frm",    20,  12, 1, 10, cube(2, 4, 1), "AP"},
    {290, "apdigits.frm", 100,  12, 1, 10, cube(2, 4, 1), ""},
    {291, "reload.frm",    60,  16, 1, 10, cube(4, 2, 4), "RELOAD"},
    {292, "uselabel.frm",  60,  16, 1, 10, cube(4, 3, 1), "USE"},
    {294, "useonlbl.frm",  60,  16, 1, 10, cube(4, 3, 2), "USE ON"},
    {421, "jab.frm",       60,  16, 1, 10, cube(5, 1, 0), "JAB"},
    {422, "pkick.frm",     60,  16, 1, 10, cube(5, 1, 1), "P KICK"},
    {423, "palm.frm",      60,  16, 1, 10, cube(5, 1, 2), "PALM"},
    {424, "pstrike.frm",   60,  16, 1, 10, cube(5, 1, 3), "P STRIKE"},
    {425, "hammer.frm",    60,  16, 1, 10, cube(5, 1, 4), "HAMMER"},
    {426, "hipkick.frm",   60,  16, 1, 10, cube(5, 1, 5), "HIP KICK"},
    {427, "hookkick.frm",  60,  16, 1, 10, cube(5, 2, 0), "HOOK"},
    {428, "haymaker.frm",  60,  16, 1, 10, cube(5, 2, 1), "HAYMAKER"},
    {429, "powkick.frm",   60,  16, 1, 10, cube(5, 2, 2), "POW KICK"},
    {430, "strkick.frm",   60,  16, 1, 10, cube(5, 2, 3), "STR KICK"},
    {431, "snapkick.frm",  60,  16, 1, 10, cube(5, 2, 4), "SNAP"},
    {432, "strpunch.frm",  60,  16, 1, 10, cube(5, 2, 5), "STR PUNCH"},
    // Game mouse: mode overlays, pointers, canvases, cursors and action icons.
    {249, "hexmove.frm",    32,  16, 1, 10, cube(0, 4, 4), ""},
    {250, "actpoint.frm",   24,  24, 1, 10, cube(4, 4, 4), "ACT"},
    {251, "atkpoint.frm",   24,  24, 1, 10, cube(5, 1, 1), "ATK"},
    {282, "iconcanv.frm",   64,  80, 1, 10, cube(0, 0, 2), ""},
    {283, "menucanv.frm",   64, 360, 1, 10, cube(0, 0, 2), ""},
    {284, "atkcanv.frm",   100,  30, 1, 10, cube(0, 0, 2), ""},
    {285, "actpntmr.frm",   24,  24, 1, 10, cube(4, 4, 3), "TCA"},
    {266, "crsr266.frm",   24,  24, 1, 10, cube(4, 3, 0), "MAP"},
    {267, "crsr267.frm",   24,  24, 1, 10, cube(5, 1, 0), "ARR"},
    {268, "crsr268.frm",   24,  24, 1, 10, cube(2, 2, 0), "UP"},
    {269, "crsr269.frm",   24,  24, 1, 10, cube(3, 3, 0), "DN"},
    {270, "crsr270.frm",   24,  24, 1, 10, cube(4, 1, 0), "NW"},
    {271, "crsr271.frm",   24,  24, 1, 10, cube(5, 2, 0), "N"},
    {272, "crsr272.frm",   24,  24, 1, 10, cube(2, 3, 0), "NE"},
    {273, "crsr273.frm",   24,  24, 1, 10, cube(3, 1, 0), "E"},
    {274, "crsr274.frm",   24,  24, 1, 10, cube(4, 2, 0), "SE"},
    {275, "crsr275.frm",   24,  24, 1, 10, cube(5, 3, 0), "S"},
    {276, "crsr276.frm",   24,  24, 1, 10, cube(2, 1, 0), "SW"},
    {277, "crsr277.frm",   24,  24, 1, 10, cube(3, 2, 0), "W"},
    {279, "crsr279.frm",   24,  24, 1, 10, cube(5, 1, 0), "HIT"},
    {280, "crsr280.frm",   24,  24, 1, 10, cube(2, 2, 0), "P1"},
    {281, "crsr281.frm",   24,  24, 1, 10, cube(3, 3, 0), "P2"},
    {293, "crsr293.frm",   24,  24, 1, 10, cube(3, 3, 0), "USE"},
    {310, "crsr310.frm",   24,  24, 1, 10, cube(4, 2, 0), "P3"},
    {328, "crsr328.frm",   24,  24, 1, 10, cube(2, 2, 0), "E!"},
    {329, "crsr329.frm",   24,  24, 1, 10, cube(3, 3, 0), "NE!"},
    {330, "crsr330.frm",   24,  24, 1, 10, cube(4, 1, 0), "NW!"},
    {331, "crsr331.frm",   24,  24, 1, 10, cube(5, 2, 0), "N!"},
    {332, "crsr332.frm",   24,  24, 1, 10, cube(2, 3, 0), "SE!"},
    {333, "crsr333.frm",   24,  24, 1, 10, cube(3, 1, 0), "SW!"},
    {334, "crsr334.frm",   24,  24, 1, 10, cube(4, 2, 0), "S!"},
    {335, "crsr335.frm",   24,  24, 1, 10, cube(5, 3, 0), "W!"},
    {278, "busy.frm",       24,  24, 4, 10, cube(5, 2, 0), "B"},
    {295, "wait.frm",       24,  24, 4, 10, cube(5, 4, 0), "W"},
    {253, "icon253.frm",     40,  40, 1, 10, cube(1, 1, 3), "CANCEL"},
    {252, "icon253h.frm",    40,  40, 1, 10, cube(3, 3, 5), "CANCEL"},
    {255, "icon255.frm",     40,  40, 1, 10, cube(1, 1, 3), "DROP"},
    {254, "icon255h.frm",    40,  40, 1, 10, cube(3, 3, 5), "DROP"},
    {257, "icon257.frm",     40,  40, 1, 10, cube(1, 1, 3), "USE ON"},
    {256, "icon257h.frm",    40,  40, 1, 10, cube(3, 3, 5), "USE ON"},
    {259, "icon259.frm",     40,  40, 1, 10, cube(1, 1, 3), "LOOK"},
    {258, "icon259h.frm",    40,  40, 1, 10, cube(3, 3, 5), "LOOK"},
    {261, "icon261.frm",     40,  40, 1, 10, cube(1, 1, 3), "TURN"},
    {260, "icon261h.frm",    40,  40, 1, 10, cube(3, 3, 5), "TURN"},
    {263, "icon263.frm",     40,  40, 1, 10, cube(1, 1, 3), "TALK"},
    {262, "icon263h.frm",    40,  40, 1, 10, cube(3, 3, 5), "TALK"},
    {265, "icon265.frm",     40,  40, 1, 10, cube(1, 1, 3), "USE"},
    {264, "icon265h.frm",    40,  40, 1, 10, cube(3, 3, 5), "USE"},
    {302, "icon302.frm",     40,  40, 1, 10, cube(1, 1, 3), "UNLOAD"},
    {301, "icon302h.frm",    40,  40, 1, 10, cube(3, 3, 5), "UNLOAD"},
    {304, "icon304.frm",     40,  40, 1, 10, cube(1, 1, 3), "SKILL"},
    {303, "icon304h.frm",    40,  40, 1, 10, cube(3, 3, 5), "SKILL"},
    {435, "icon435.frm",     40,  40, 1, 10, cube(1, 1, 3), "PUSH"},
    {434, "icon435h.frm",    40,  40, 1, 10, cube(3, 3, 5), "PUSH"},
    // Skilldex: background, skill button faces (down, up) and the digit strip.
    {121, "skldxbox.frm",  185, 368, 1, 10, cube(1, 1, 2), "SKILLDEX", true},
    {119, "skldxon.frm",    86,  34, 1, 10, cube(2, 2, 1), "", true},
    {120, "skldxoff.frm",   86,  34, 1, 10, cube(3, 3, 1), "", true},
    {170, "bignum.frm",    336,  24, 1, 10, cube(1, 0, 1), "DIGITS"},
    // Dialogue screen: backdrop, the bottom panels (party members have their
    // own), the two highlight overlays over the head area, the small panel
    // buttons and the review button; the review window and its buttons.
    {103, "dlgback.frm",   640, 480, 1, 10, cube(1, 1, 1), "TALK", true},
    {99,  "dlgpanel.frm",  640, 190, 1, 10, cube(1, 2, 1), "DIALOGUE", true},
    {389, "dlgpanpm.frm",  640, 190, 1, 10, cube(1, 2, 2), "DIALOGUE PARTY", true},
    {111, "trdpanel.frm",  640, 190, 1, 10, cube(2, 2, 1), "BARTER", true},
    {420, "trdpanpm.frm",  640, 190, 1, 10, cube(2, 2, 2), "BARTER PARTY", true},
    {115, "dlglite1.frm",   80,  40, 1, 10, cube(3, 3, 3), ""},
    {116, "dlglite2.frm",   60,  24, 1, 10, cube(4, 4, 3), ""},
    {96,  "smbtnup.frm",    14,  14, 1, 10, cube(3, 3, 2), ""},
    {95,  "smbtndn.frm",    14,  14, 1, 10, cube(2, 2, 1), ""},
    {97,  "revbtnup.frm",   51,  29, 1, 10, cube(2, 3, 2), "REV"},
    {98,  "revbtndn.frm",   51,  29, 1, 10, cube(1, 2, 1), "REV"},
    {102, "revback.frm",   640, 480, 1, 10, cube(0, 1, 1), "REVIEW", true},
    {89,  "revupup.frm",    35,  35, 1, 10, cube(2, 3, 3), "UP"},
    {90,  "revupdn.frm",    35,  35, 1, 10, cube(1, 2, 2), "UP"},
    {87,  "revdnup.frm",    35,  37, 1, 10, cube(2, 3, 3), "DN"},
    {88,  "revdndn.frm",    35,  37, 1, 10, cube(1, 2, 2), "DN"},
    {91,  "revdone.frm",    82,  46, 1, 10, cube(3, 3, 2), "DONE"},
    {92,  "revdoned.frm",   82,  46, 1, 10, cube(2, 2, 1), "DONE"},
    // Item screens: the player's inventory, use-on, loot and the quantity box.
    {48,  "invbox.frm",    499, 377, 1, 10, cube(1, 2, 0), "INVENTORY", true},
    {113, "useon.frm",     292, 376, 1, 10, cube(0, 2, 1), "USE ON", true},
    {114, "loot.frm",      537, 376, 1, 10, cube(2, 1, 0), "LOOT", true},
    // The box writes its own title.
    {305, "numbox.frm",    259, 162, 1, 10, cube(1, 1, 3), "", true},
    {306, "timebox.frm",   105,  81, 1, 10, cube(2, 2, 3), "TIMER", true},
    {307, "allup.frm",      94,  33, 1, 10, cube(3, 2, 0), "", true},
    {308, "alldown.frm",    94,  33, 1, 10, cube(2, 1, 0), "", true},
    {286, "invcrsr.frm",    24,  24, 1, 10, cube(5, 5, 2), "INV"},
    {49,  "invupout.frm",   22,  23, 1, 10, cube(0, 3, 3), "UP"},
    {50,  "invupin.frm",    22,  23, 1, 10, cube(0, 2, 2), "UP"},
    {51,  "invdnout.frm",   22,  23, 1, 10, cube(0, 3, 2), "DN"},
    {52,  "invdnin.frm",    22,  23, 1, 10, cube(0, 2, 1), "DN"},
    {53,  "invupds.frm",    22,  23, 1, 10, cube(1, 1, 1), "-"},
    {54,  "invdnds.frm",    22,  23, 1, 10, cube(1, 1, 0), "-"},
    {122, "prevbody.frm",   20,  18, 1, 10, cube(4, 2, 2), "<"},
    {123, "prevbdyd.frm",   20,  18, 1, 10, cube(3, 1, 1), "<"},
    {124, "nextbody.frm",   20,  18, 1, 10, cube(4, 2, 3), ">"},
    {125, "nextbdyd.frm",   20,  18, 1, 10, cube(3, 1, 2), ">"},
    {191, "minusup.frm",    17,  12, 1, 10, cube(4, 0, 2), "-"},
    {192, "minusdn.frm",    17,  12, 1, 10, cube(3, 0, 1), "-"},
    {193, "plusup.frm",     16,  12, 1, 10, cube(0, 4, 2), "+"},
    {194, "plusdn.frm",     16,  12, 1, 10, cube(0, 3, 1), "+"},
    {436, "takeall.frm",    39,  41, 1, 10, cube(4, 4, 1), "ALL"},
    {437, "takealld.frm",   39,  41, 1, 10, cube(3, 3, 0), "ALL"},
    // The called-shot window's background.
    {118, "called.frm",    504, 309, 1, 10, cube(1, 1, 1), "AIM", true},
    // Elevator panels: floor buttons, panels by kind, labels and the
    // indicator strip (13 frames of 20 rows stacked in one picture).
    {141, "ebut_in.frm",    30,  30, 1, 10, cube(2, 1, 0), "", true},
    {142, "ebut_out.frm",   30,  30, 1, 10, cube(4, 2, 0), "", true},
    {143, "el_vault.frm",  230, 280, 1, 10, cube(1, 2, 2), "LIFT A", true},
    {144, "el_mill.frm",   230, 280, 1, 10, cube(2, 2, 1), "LIFT B", true},
    {145, "el_mill3.frm",   60,  40, 1, 10, cube(3, 3, 2), "3-4"},
    {146, "el_tower.frm",  230, 280, 1, 10, cube(1, 1, 2), "LIFT C", true},
    {147, "el_towr3.frm",   60,  40, 1, 10, cube(3, 2, 3), "3-4"},
    {148, "el_depot.frm",  230, 280, 1, 10, cube(2, 1, 1), "LIFT D", true},
    {149, "el_lamps.frm",   50, 260, 1, 10, cube(0, 3, 1), "LEVEL"},
    {150, "el_gnd.frm",     60,  40, 1, 10, cube(3, 3, 3), "G-1"},
    {151, "el_346.frm",     60,  40, 1, 10, cube(2, 3, 3), "3-4-6"},
    {388, "el_deep.frm",   230, 280, 1, 10, cube(1, 2, 1), "LIFT E", true},
    // Load and save screens.
    {237, "lsgame.frm",     640, 480, 1, 10, cube(1, 1, 1), "SAVED GAMES", true},
    {238, "lscover.frm",    220, 100, 1, 10, cube(1, 2, 1), "", true},
    {239, "lsnopic.frm",    275, 173, 1, 10, cube(0, 0, 1), "NO PICTURE"},
    {181, "dnarwoff.frm",    24,  25, 1, 10, cube(2, 3, 2), "DN"},
    {182, "dnarwon.frm",     24,  25, 1, 10, cube(1, 2, 1), "DN"},
    {199, "uparwoff.frm",    24,  25, 1, 10, cube(2, 3, 2), "UP"},
    {200, "uparwon.frm",     24,  25, 1, 10, cube(1, 2, 1), "UP"},
    {140, "mainmenu.frm", 640, 480, 1, 10, cube(1, 1, 2), "MAIN MENU"},
    {297, "helpscrn.frm", 640, 480, 1, 10, cube(0, 2, 1), "HELP SCREEN: PRESS A KEY"},
    {209, "dlgplate.frm", 100,  25, 1, 10, cube(1, 2, 1), "", false},
    {217, "dlgbig.frm",   300, 135, 1, 10, cube(1, 1, 1), "large box", true},
    {218, "dlgsmall.frm", 250, 115, 1, 10, cube(1, 0, 1), "small box", true},
    // Options menu, preferences screen and pause window.
    {208, "pausewin.frm", 280, 100, 1, 10, cube(1, 1, 2), "PAUSED", true},
    {220, "opbase.frm",   164, 217, 1, 10, cube(1, 1, 0), "OPTIONS", true},
    {221, "opbtnoff.frm", 138,  35, 1, 10, cube(2, 2, 1), "", true},
    {222, "opbtnon.frm",  138,  35, 1, 10, cube(3, 3, 1), "", true},
    // The screen writes its own title.
    {240, "prfbknd.frm",  640, 480, 1, 10, cube(1, 0, 0), "", true},
    {241, "prfsldon.frm",  21,  12, 1, 10, cube(5, 4, 0), ""},
    {242, "prfbigkn.frm",  46,  47, 4, 10, cube(3, 2, 0), "K"},
    {243, "prflknob.frm",  22,  25, 2, 10, cube(3, 3, 0), "S"},
    {244, "prfxin.frm",    15,  16, 1, 10, cube(0, 4, 0), "X"},
    {245, "prfxout.frm",   15,  16, 1, 10, cube(0, 2, 0), ""},
    {246, "prefxin.frm",   15,  16, 1, 10, cube(0, 4, 1), ""},
    {247, "prefxout.frm",  15,  16, 1, 10, cube(0, 2, 1), ""},
    {299, "menuup.frm",    26,  26, 1, 10, cube(3, 1, 0), "UP"},
    {300, "menudown.frm",  26,  26, 1, 10, cube(5, 3, 0), "DN"},
    {309, "death.frm",    640, 480, 1, 10, cube(2, 0, 0), "YOU HAVE DIED"},
    // World map: area circles, world tiles, a town map and city labels.
    {336, "wmcircs.frm",   24,  24, 1, 10, cube(0, 5, 0), ""},
    {337, "wmcircm.frm",   40,  40, 1, 10, cube(0, 4, 0), ""},
    {338, "wmcircl.frm",   56,  56, 1, 10, cube(0, 3, 0), ""},
    {480, "wmtile0.frm",  350, 300, 1, 10, cube(1, 3, 1), "MEADOWS"},
    {481, "wmtile1.frm",  350, 300, 1, 10, cube(1, 2, 2), "FENS"},
    {482, "wmtile2.frm",  350, 300, 1, 10, cube(3, 2, 1), "RIDGES"},
    {483, "wmtile3.frm",  350, 300, 1, 10, cube(2, 2, 2), "CRAGS"},
    {484, "wmtown0.frm",  450, 443, 1, 10, cube(2, 3, 1), "THORNWICK"},
    {485, "wmlabel0.frm", 100,  16, 1, 10, cube(1, 1, 0), "THORNWICK"},
    {486, "wmlabel1.frm", 100,  16, 1, 10, cube(1, 1, 0), "THORNFORD"},
    {487, "wmlabel2.frm", 100,  16, 1, 10, cube(1, 1, 0), "THORNSTEAD"},
    // The world-map screen: its frame (a panel round the clear view, which
    // hides what is drawn past the view's edges), markers, encounter icons,
    // the city list, dial, car and panels.
    {136, "wmapbox.frm",  640, 480, 1, 10, cube(1, 1, 1), "", true},
    {168, "wmaploc.frm",   14,  14, 1, 10, cube(5, 5, 0), ""},
    {223, "wmlocpr.frm",   14,  14, 1, 10, cube(5, 3, 0), ""},
    {138, "wmapwalk.frm",  14,  14, 1, 10, cube(5, 4, 1), ""},
    {139, "wmapdest.frm",  14,  14, 1, 10, cube(5, 0, 0), ""},
    {154, "wmenc0.frm",    20,  20, 1, 10, cube(4, 0, 0), ""},
    {155, "wmenc1.frm",    20,  20, 1, 10, cube(5, 1, 1), ""},
    {438, "wmspec0.frm",   20,  20, 1, 10, cube(0, 0, 4), ""},
    {439, "wmspec1.frm",   20,  20, 1, 10, cube(1, 1, 5), ""},
    {364, "wmcities.frm", 128, 230, 1, 10, cube(1, 1, 1), "CITIES", true},
    {367, "wmcitfrm.frm", 119, 178, 1, 10, 0, ""},
    {365, "wmdial.frm",    60,  60, 24, 10, cube(2, 2, 3), "TIME"},
    {363, "wmcarpan.frm", 120, 140, 1, 10, cube(2, 1, 0), "CAR", true},
    {366, "wmnocar.frm",  125, 140, 1, 10, cube(1, 1, 2), "ON FOOT"},
    {433, "wmcar.frm",     40,  20, 4, 10, cube(4, 4, 4), "CAR"},
    {200, "lstupup.frm",   12,  12, 1, 10, cube(3, 3, 0), ""},
    {199, "lstupdn.frm",   12,  12, 1, 10, cube(2, 2, 0), ""},
    {182, "lstdnup.frm",   12,  12, 1, 10, cube(3, 3, 0), ""},
    {181, "lstdndn.frm",   12,  12, 1, 10, cube(2, 2, 0), ""},
    {129, "months.frm",    29, 180, 1, 10, cube(1, 0, 1), "", true},
    // The endgame: the panorama that pans and a still slide.
    {327, "endpan.frm",  1280, 480, 1, 10, cube(3, 1, 2), "THE VALLEY AFTER"},
    {345, "endslid1.frm", 640, 480, 1, 10, cube(1, 3, 3), "THE FORD REBUILT"},
    {127, "tablix.frm",   640, 480, 1, 10, cube(0, 1, 0), "WRIST COMPUTER", true},
    {128, "tbxpanel.frm",  40,  20, 1, 10, cube(1, 2, 1), "P"},
    {130, "tbxframe.frm",  40,  20, 1, 10, cube(1, 2, 2), "F"},
    {131, "alarmup.frm",   24,  22, 1, 10, cube(4, 3, 0), "AL"},
    {132, "alarmdn.frm",   24,  22, 1, 10, cube(3, 2, 0), "AL"},
    {133, "greeting.frm", 200, 130, 1, 10, cube(0, 2, 2), "HELLO", true},
    {226, "tbxspr.frm",    16,  16, 1, 10, cube(5, 5, 0), ""},
    {171, "automap.frm",  519, 480, 1, 10, cube(0, 1, 1), "AUTOMAP", true},
    {172, "autoup.frm",    42,  74, 1, 10, cube(3, 2, 1), "LOW"},
    {173, "autodn.frm",    42,  74, 1, 10, cube(1, 3, 2), "HIGH"},
    // Character editor: the two sheets, the perk dialog, plates and tabs
    // (labels are drawn on them), buttons, dialogs and spare pictures; the
    // sheet also uses 122 (radio on), 191-194 (tag and trait buttons) and
    // 123-125 as they are drawn for other screens.
    {169, "edtrcrte.frm", 640, 480, 1, 10, cube(0, 1, 1), "NEW CHARACTER", true},
    {177, "edtredt.frm",  640, 480, 1, 10, cube(1, 1, 0), "CHARACTER", true},
    {86,  "perkwin.frm",  573, 230, 1, 10, cube(1, 1, 1), "PERKS", true},
    {175, "slider.frm",    20,  22, 1, 10, cube(4, 4, 0), "<"},
    {176, "nameoff.frm",  104,  26, 1, 10, cube(1, 2, 1), ""},
    {184, "nameon.frm",   104,  26, 1, 10, cube(2, 3, 2), ""},
    {185, "ageoff.frm",    70,  26, 1, 10, cube(1, 2, 1), ""},
    {188, "ageon.frm",     70,  26, 1, 10, cube(2, 3, 2), ""},
    {189, "sexoff.frm",    70,  26, 1, 10, cube(1, 2, 1), ""},
    {204, "sexon.frm",     70,  26, 1, 10, cube(2, 3, 2), ""},
    {183, "splsoff.frm",   20,  16, 1, 10, cube(3, 4, 3), "+"},
    {186, "splson.frm",    20,  16, 1, 10, cube(2, 3, 2), "+"},
    {187, "snegoff.frm",   20,  16, 1, 10, cube(3, 4, 3), "-"},
    {190, "snegon.frm",    20,  16, 1, 10, cube(2, 3, 2), "-"},
    {195, "slupoff.frm",   14,  10, 1, 10, cube(3, 4, 3), ""},
    {196, "slupon.frm",    14,  10, 1, 10, cube(2, 3, 2), ""},
    {197, "sldnoff.frm",   14,  10, 1, 10, cube(3, 3, 4), ""},
    {198, "sldnon.frm",    14,  10, 1, 10, cube(2, 2, 3), ""},
    {205, "namebox.frm",  160,  70, 1, 10, cube(1, 1, 2), "NAME", true},
    {206, "nameentr.frm", 134,  22, 1, 10, cube(0, 1, 0), ""},
    {207, "agebox.frm",   160,  70, 1, 10, cube(1, 2, 2), "AGE", true},
    {210, "agelwoff.frm",  24,  24, 1, 10, cube(3, 3, 4), "-"},
    {211, "agelwon.frm",   24,  24, 1, 10, cube(2, 2, 3), "-"},
    {212, "ageupoff.frm",  24,  24, 1, 10, cube(3, 4, 3), "+"},
    {213, "ageupon.frm",   24,  24, 1, 10, cube(2, 3, 2), "+"},
    {214, "radiooff.frm",  20,  18, 1, 10, cube(2, 2, 2), ""},
    {219, "edspare4.frm",  10,  10, 1, 10, cube(2, 1, 2), ""},
    {215, "edspare5.frm",  10,  10, 1, 10, cube(2, 1, 2), ""},
    {216, "edspare6.frm",  10,  10, 1, 10, cube(2, 1, 2), ""},
    {178, "perksfdr.frm", 306,  33, 1, 10, cube(1, 3, 2), "", true},
    {179, "karmafdr.frm", 306,  33, 1, 10, cube(2, 3, 1), "", true},
    {180, "killsfdr.frm", 306,  33, 1, 10, cube(3, 2, 1), "", true},
    {38,  "sexbox.frm",   130,  70, 1, 10, cube(2, 1, 1), "", true},
    // Barter: the scroll arrows of the two sides.
    {100, "barupout.frm",   22,  23, 1, 10, cube(0, 4, 3), "UP"},
    {101, "barupin.frm",    22,  23, 1, 10, cube(0, 3, 2), "UP"},
    {93,  "bardnout.frm",   22,  23, 1, 10, cube(0, 4, 2), "DN"},
    {94,  "bardnin.frm",    22,  23, 1, 10, cube(0, 3, 1), "DN"},
    // A party member's control and custom panels, their buttons and the
    // list window of a custom setting.
    {390, "control.frm",   640, 190, 1, 10, cube(3, 2, 1), "CONTROL", true},
    {391, "custom.frm",    640, 190, 1, 10, cube(3, 1, 2), "CUSTOM", true},
    {392, "aggrdn.frm",    104,  25, 1, 10, cube(3, 1, 0), "AGGRESSIVE"},
    {393, "aggrds.frm",    104,  25, 1, 10, cube(2, 1, 1), "AGGRESSIVE"},
    {394, "aggrup.frm",    104,  25, 1, 10, cube(5, 2, 0), "AGGRESSIVE"},
    {395, "berzdn.frm",    104,  25, 1, 10, cube(3, 0, 0), "BERSERK"},
    {396, "berzds.frm",    104,  25, 1, 10, cube(2, 1, 2), "BERSERK"},
    {397, "berzup.frm",    104,  25, 1, 10, cube(5, 0, 0), "BERSERK"},
    {398, "cowrdn.frm",    104,  25, 1, 10, cube(2, 2, 0), "COWARD"},
    {399, "cowrds.frm",    104,  25, 1, 10, cube(2, 2, 1), "COWARD"},
    {400, "cowrup.frm",    104,  25, 1, 10, cube(4, 4, 0), "COWARD"},
    {401, "cstmdn.frm",    104,  25, 1, 10, cube(0, 1, 3), "CUSTOM"},
    {402, "cstmds.frm",    104,  25, 1, 10, cube(1, 2, 2), "CUSTOM"},
    {403, "cstmup.frm",    104,  25, 1, 10, cube(0, 2, 5), "CUSTOM"},
    {404, "defndn.frm",    104,  25, 1, 10, cube(0, 2, 0), "DEFENSIVE"},
    {405, "defnds.frm",    104,  25, 1, 10, cube(1, 2, 1), "DEFENSIVE"},
    {406, "defnup.frm",    104,  25, 1, 10, cube(0, 4, 0), "DEFENSIVE"},
    {407, "whodn.frm",     132,  26, 1, 10, cube(2, 0, 2), "ATTACK WHOM"},
    {408, "whoup.frm",     132,  26, 1, 10, cube(4, 0, 4), "ATTACK WHOM"},
    {409, "areadn.frm",    132,  26, 1, 10, cube(2, 1, 0), "AREA ATTACKS"},
    {410, "areaup.frm",    132,  26, 1, 10, cube(4, 2, 0), "AREA ATTACKS"},
    {411, "drugdn.frm",    132,  26, 1, 10, cube(0, 2, 2), "DRUGS"},
    {412, "drugup.frm",    132,  26, 1, 10, cube(0, 4, 4), "DRUGS"},
    {413, "distdn.frm",    132,  26, 1, 10, cube(1, 2, 0), "DISTANCE"},
    {414, "distup.frm",    132,  26, 1, 10, cube(2, 4, 0), "DISTANCE"},
    {415, "rundn.frm",     132,  26, 1, 10, cube(2, 0, 1), "RUN AWAY"},
    {416, "runup.frm",     132,  26, 1, 10, cube(4, 0, 1), "RUN AWAY"},
    {417, "wpndn.frm",     132,  26, 1, 10, cube(1, 0, 2), "WEAPON"},
    {418, "wpnup.frm",     132,  26, 1, 10, cube(3, 0, 4), "WEAPON"},
    {419, "cstmlist.frm",  280, 192, 1, 10, cube(2, 2, 3), "SETTING", true},
    // The premade-character selector: its background and one portrait per
    // premade (the arrows 122-125 and buttons 8 and 9 are shared).
    {174, "pickchar.frm", 640, 480, 1, 10, cube(1, 0, 2), "CHOOSE YOUR WANDERER", true},
    {201, "combat.frm",   190, 280, 1, 10, cube(3, 0, 2), "GARROW"},
    {202, "stealth.frm",  190, 280, 1, 10, cube(0, 2, 3), "SELLA"},
    {203, "diplomat.frm", 190, 280, 1, 10, cube(0, 1, 2), "ODO"},
    };
    return rows;
}
// clang-format on

int luminance(uint8_t colour) {
    const int r = colour / 36, g = (colour / 6) % 6, b = colour % 6;
    return 3 * r + 6 * g + b;
}

// The label centred in the frame, scaled up on large panels, clipped to it.
// margin: the rim the label leaves free (a panel's border); a cell of a
// strip has none.
void draw_label(ArtFrameLayout& frame, const std::string& text, uint8_t ink, bool at_top, int margin = 2) {
    static const PixelFont font = sample_pixel_font();
    const int scale = frame.width >= 320 ? 3 : 1;
    int text_width = 0;
    for (unsigned char c : text) text_width += (font.glyphs[c].width + 1) * scale;
    int x = (frame.width - text_width) / 2;
    const int top = at_top ? 3 : (frame.height - kPixelFontHeight * scale) / 2;
    for (unsigned char c : text) {
        const PixelGlyph& glyph = font.glyphs[c];
        for (int gy = 0; gy < kPixelFontHeight * scale; ++gy) {
            for (int gx = 0; gx < glyph.width * scale; ++gx) {
                const int px = x + gx, py = top + gy;
                if (px < margin || py < margin || px >= frame.width - margin || py >= frame.height - margin) {
                    continue;
                }
                if (glyph.ink(gx / scale, gy / scale)) {
                    frame.pixels[static_cast<size_t>(py) * frame.width + px] = ink;
                }
            }
        }
        x += (glyph.width + 1) * scale;
    }
}

// Writes text at scale 1 with its top left at (x, y), inside the border.
void draw_text_at(ArtFrameLayout& frame, const std::string& text, uint8_t ink, int x, int y) {
    static const PixelFont font = sample_pixel_font();
    for (unsigned char c : text) {
        const PixelGlyph& glyph = font.glyphs[c];
        for (int gy = 0; gy < kPixelFontHeight; ++gy) {
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + gx, py = y + gy;
                if (px < 2 || py < 2 || px >= frame.width - 2 || py >= frame.height - 2) continue;
                if (glyph.ink(gx, gy)) frame.pixels[static_cast<size_t>(py) * frame.width + px] = ink;
            }
        }
        x += glyph.width + 1;
    }
}

// Copies a cell into the frame with its top left at (x, y), clipped.
void paste(ArtFrameLayout& frame, const ArtFrameLayout& cell, int x, int y) {
    for (int row = 0; row < cell.height && y + row < frame.height; ++row) {
        for (int col = 0; col < cell.width && x + col < frame.width; ++col) {
            frame.pixels[static_cast<size_t>(y + row) * frame.width + x + col] =
                cell.pixels[static_cast<size_t>(row) * cell.width + col];
        }
    }
}

}  // namespace

const std::vector<InterfaceArtRow>& interface_art_table() { return table(); }

const InterfaceArtRow* interface_art_row(int32_t number) {
    for (const InterfaceArtRow& row : table()) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

uint8_t interface_art_colour(int32_t number) {
    const InterfaceArtRow* row = interface_art_row(number);
    return row != nullptr ? row->colour : 0;
}

std::string interface_art_list() {
    int32_t highest = 0;
    for (const InterfaceArtRow& row : table()) highest = std::max(highest, row.number);
    std::vector<std::string> lines(static_cast<size_t>(highest) + 1, "reserved.frm");
    for (const InterfaceArtRow& row : table()) lines[static_cast<size_t>(row.number)] = row.file;
    return art_write_list(lines);
}

namespace {

// Frame n of a row: the labelled panel, or the strip of cells it holds.
ArtFrameLayout panel_frame(const InterfaceArtRow& row, int n) {
    const uint8_t ink = luminance(row.colour) >= 20 ? kInkDark : kInkLight;
    ArtFrameLayout frame = art_make_frame(row.width, row.height, [&](int x, int y) {
        if (x == 0 || y == 0) return kBorderLight;
        if (x == row.width - 1 || y == row.height - 1) return kBorderDark;
        if (x == 1 || y == 1 || x == row.width - 2 || y == row.height - 2) return ink;
        return row.colour;
    });
    std::string label = row.label;
    if (row.frames > 1) label += " " + std::to_string(n);
    const DigitStrip* strip = nullptr;
    for (const DigitStrip& candidate : kDigitStrips) {
        if (candidate.art == row.number) strip = &candidate;
    }
    if (strip != nullptr) {
        const int cell_width = strip->cell_width;
        for (int run = 0; run < strip->runs; ++run) {
            for (int digit = 0; digit < 10; ++digit) {
                ArtFrameLayout cell = art_make_frame(cell_width, row.height, [&](int, int) { return row.colour; });
                draw_label(cell, std::to_string(digit), ink, false, 0);
                paste(frame, cell, cell_width * (12 * run + digit), 0);
            }
        }
    } else if (row.number == kMonthsArt) {
        static const char* const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        for (int month = 0; month < 12 && kMonthRowHeight * (month + 1) <= row.height; ++month) {
            ArtFrameLayout cell = art_make_frame(row.width, kMonthRowHeight, [&](int, int) { return row.colour; });
            draw_label(cell, kMonthNames[month], ink, false, 0);
            paste(frame, cell, 0, kMonthRowHeight * month);
        }
    } else if (row.number == kMapCursorArt) {
        // The pointer over the map is the hex cursor: the mouse's own
        // picture shows nothing (also where the credits set it).
        std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{0});
    } else if (row.number == kCombatPanelArt && n == 0) {
        // The closed panel is the bar's own picture at the panel's place, so
        // nothing of it stays on the bar once a fight is over.
        const InterfaceArtRow* bar = interface_art_row(kBarArt);
        if (bar != nullptr) {
            const ArtFrameLayout whole = panel_frame(*bar, 0);
            for (int y = 0; y < row.height && kCombatPanelY + y < whole.height; ++y) {
                for (int x = 0; x < row.width && kCombatPanelX + x < whole.width; ++x) {
                    frame.pixels[static_cast<size_t>(y) * row.width + x] =
                        whole.pixels[static_cast<size_t>(kCombatPanelY + y) * whole.width + kCombatPanelX + x];
                }
            }
        }
    } else {
        draw_label(frame, label, ink, row.label_at_top);
    }
    if (row.number == kWorldMapFrameArt) {
        // The view's hole, clear, in a rim of the border's colours: what is
        // drawn past the view's edges stays under the frame.
        for (int y = kWmViewY - 1; y <= kWmViewY + kWmViewHeight; ++y) {
            for (int x = kWmViewX - 1; x <= kWmViewX + kWmViewWidth; ++x) {
                const bool rim = x < kWmViewX || y < kWmViewY || x == kWmViewX + kWmViewWidth ||
                                 y == kWmViewY + kWmViewHeight;
                const bool dark = x < kWmViewX || y < kWmViewY;
                frame.pixels[static_cast<size_t>(y) * row.width + x] = rim ? (dark ? kBorderDark : kBorderLight) : 0;
            }
        }
    }
    if (row.number == kSelectorArt) {
        // The names of the selector's four buttons, right of each.
        for (const SelectorButton& button : kSelectorButtons) {
            draw_text_at(frame, button.name, ink, button.x + 20, button.y + 4);
        }
    }
    if (row.number == kEditorCreateArt || row.number == kEditorSheetArt) {
        // The names of the seven statistics left of their counters.
        static const char* const kNames[7] = {"BRAWN", "WITS", "GRIT", "PRESENCE", "LEARNING", "NIMBLE", "FORTUNE"};
        for (int i = 0; i < 7; ++i) draw_text_at(frame, kNames[i], ink, 5, kEditorStatTop[i] + 8);
    }
    return frame;
}

}  // namespace

std::vector<unsigned char> interface_art_frame_file(const InterfaceArtRow& row) {
    ArtFileLayout layout;
    layout.fps = static_cast<int16_t>(row.fps);
    std::vector<ArtFrameLayout> frames;
    for (int n = 0; n < row.frames; ++n) frames.push_back(panel_frame(row, n));
    layout.directions = {frames};
    const std::vector<uint8_t> bytes = art_write_frame_file(layout);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> interface_art_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    const std::string list = interface_art_list();
    files.emplace_back("art\\intrface\\intrface.lst",
                       std::vector<unsigned char>(list.begin(), list.end()));
    for (const InterfaceArtRow& row : table()) {
        files.emplace_back(std::string("art\\intrface\\") + row.file, interface_art_frame_file(row));
    }
    return files;
}
