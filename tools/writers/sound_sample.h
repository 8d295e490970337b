// The sample game's sounds, simple tones: a tune per adventure map (loose
// files in the music folder "sound\music\", where the game looks for music),
// the main menu's tune, the wind of a map loading, the world map's tunes
// (two channels, as music plays), and the effects the engine asks for by name
// in the adventure (doors, the chest, the slug pistol, the combat lights, the
// first maps' birds, crickets and wind) and in the interface (buttons, the
// menu, the monitor, refusals, the combat panel; one channel), in master.dat
// under "sound\sfx\".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Music of the maps of the adventure (the "music" key of their rows in the
// world map's map table).
inline constexpr const char* kSoundSampleTownMusic = "thornwck";
inline constexpr const char* kSoundSampleQuayMusic = "quayside";
inline constexpr const char* kSoundSampleRoadMusic = "roadside";
// The tune the main menu asks for.
inline constexpr const char* kSoundSampleMenuMusic = "07desert";
// What the engine plays by name: the wind while a map loads, the world map's
// tune on foot and in the car.
inline constexpr const char* kSoundSampleWindMusic = "wind2";
inline constexpr const char* kSoundSampleWorldMusic = "23world";
inline constexpr const char* kSoundSampleCarMusic = "20car";

// Effects, as the engine names them: the house door (scenery sound 'B')
// opening, closing and locked; the wicker chest (item sound 'C') opening and
// closing; the slug pistol (weapon sound 'P') firing and being reloaded from
// the bar; the combat lights turning to the others and to the player.
inline constexpr const char* kSoundSampleDoorOpen = "SODOORSB";
inline constexpr const char* kSoundSampleDoorClose = "SCDOORSB";
inline constexpr const char* kSoundSampleDoorLocked = "SLDOORSB";
inline constexpr const char* kSoundSampleChestOpen = "IOCNTNRC";
inline constexpr const char* kSoundSampleChestClose = "ICCNTNRC";
inline constexpr const char* kSoundSamplePistolShot = "WAP1XXX1";
inline constexpr const char* kSoundSamplePistolReload = "WRP1XXX1";
inline constexpr const char* kSoundSampleCombatOthers = "ICOMBAT1";
inline constexpr const char* kSoundSampleCombatPlayer = "ICOMBAT2";
// The first maps' ambient effects (their "ambient_sfx" in the world map's map
// table): two bird calls by day, the crickets the world map plays in their
// place at night, the wind.
inline constexpr const char* kSoundSampleBirds = "brdchir1";
inline constexpr const char* kSoundSampleBirdCall = "brdchirp";
inline constexpr const char* kSoundSampleCrickets = "cricket";
inline constexpr const char* kSoundSampleCricketCall = "cricket1";
inline constexpr const char* kSoundSampleWind = "wind1";

// The shell's interface effects: the press and release of the small (1),
// medium (2) and large (3) buttons, the switches, the main menu's button
// press and selection, the message monitor's new message, the refusal (an
// error), the combat panel opening and closing, the effect-volume slider.
inline constexpr const char* kSoundSampleButton1Press = "ib1p1xx1";
inline constexpr const char* kSoundSampleButton1Release = "ib1lu1x1";
inline constexpr const char* kSoundSampleButton2Press = "ib2p1xx1";
inline constexpr const char* kSoundSampleButton2Release = "ib2lu1x1";
inline constexpr const char* kSoundSampleButton3Press = "ib3p1xx1";
inline constexpr const char* kSoundSampleButton3Release = "ib3lu1x1";
inline constexpr const char* kSoundSampleToggle = "toggle";
inline constexpr const char* kSoundSampleMenuPress = "nmselec0";
inline constexpr const char* kSoundSampleMenuSelect = "nmselec1";
inline constexpr const char* kSoundSampleMonitor = "monitor";
inline constexpr const char* kSoundSampleRefusal = "iisxxxx1";
inline constexpr const char* kSoundSampleCombatPanelOpen = "iciboxx1";
inline constexpr const char* kSoundSampleCombatPanelClose = "icibcxx1";
inline constexpr const char* kSoundSampleVolumeTick = "butin1";

// The music name of the map table's row for map number m: the adventure's
// maps their own tunes, every other map the menu's.
std::string sound_sample_map_music(int m);

// A tune of notes (frequency in Hz, 0 a rest; each note the given
// milliseconds) as 16-bit mono samples at 22050 Hz, each note with a short
// rise and fall so that notes do not click.
std::vector<int16_t> sound_sample_tune(const std::vector<int>& notes, int note_ms, int amplitude);
