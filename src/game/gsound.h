// The game's sound: background music from two music folders (the first may
// hold a hard-disk copy of a file of the second), one speech sound at a time,
// up to four sound effects loaded at once (read through the effect cache),
// the names of effects built from objects, weapons, doors and scenery, a
// volume for sounds at a distance, random ambient sounds of the current map,
// and the four volumes. Everything runs on the main thread; nothing here
// starts a volume fade.
//
// With "initialize" of section "sound" false the layer stays uninitialised:
// every call then does nothing, returns -1 or null.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/sound.h"

struct Object;
struct File;

// Play types of music and speech requests.
constexpr int kGsoundLoadOnly = 10;     // loaded and left ready, not played
constexpr int kGsoundLimitFirst = 11;   // read limit set before the load, then played
constexpr int kGsoundPlay = 12;         // loaded, read limit set, played (any other value too)
// Sources.
constexpr int kGsoundMemory = 13;    // memory sound; music: music_path1, then music_path2
constexpr int kGsoundStreamed = 14;  // streamed; music: music_path1, copied from music_path2
// Loop arguments.
constexpr int kGsoundOnce = 15;  // deleted when it has finished
constexpr int kGsoundLoop = 16;  // loops

// At most this many effects are loaded and not yet finished or deleted.
constexpr int kGsoundMaxActiveEffects = 4;

// Called when the music or the speech ends (user value, reason).
using GsoundEndProc = void (*)(void* user, int reason);

// Start, reset, exit. gsound_init: 0 (also when "initialize" is off), -1 on
// failure; gsound_exit: 0, -1 when not initialised.
int gsound_init();
void gsound_reset();
int gsound_exit();
// True while initialised.
bool gsound_is_initialized();

// Volumes, 0..0x7FFF.
int gsound_master_volume_set(int volume);
int gsound_master_volume_get();
void gsound_background_volume_set(int volume);
int gsound_background_volume_get();
// Sets the music volume; the previous one.
int gsound_background_volume_get_set(int volume);
int gsound_sfx_volume_set(int volume);
int gsound_sfx_volume_get();
void gsound_speech_volume_set(int volume);
int gsound_speech_volume_get();

// Background music. Names are given without folder and extension.
int gsound_background_play(const char* name, int play_type, int source, int loop);
// = gsound_background_play (name, play type, streamed, loop).
int gsound_background_play_level_music(const char* name, int play_type);
void gsound_background_restart_last(int play_type);
void gsound_background_stop();
void gsound_background_pause();
void gsound_background_resume();
void gsound_background_enable();
void gsound_background_disable();
bool gsound_background_is_enabled();
void gsound_background_callback_set(GsoundEndProc procedure);
// Reads the folder of the "sound" key, adding a final backslash (also in the
// configuration). 0 or -1.
int gsound_music_path(std::string* path, const char* key);
// The path of the music file, copied from music_path2 into music_path1 when
// only the second holds it. 0 or -1.
int gsound_background_find_with_copy(std::string* out_path, const char* name);
// Deletes the copied music file, if any.
void gsound_background_remove_copy();
// The current music sound (null when none).
Sound* gsound_background_sound();
// The name of the music last asked for, also when it did not load ("" before
// any since the start).
const char* gsound_background_name();

// Speech ("sound\speech\" + name + ".ACM").
int gsound_speech_play(const char* name, int play_type, int source, int loop);
int gsound_speech_play_preloaded();
void gsound_speech_stop();
// Whole seconds of the speech sound.
int gsound_speech_length();
bool gsound_speech_is_enabled();
void gsound_speech_callback_set(GsoundEndProc procedure);

// Sound effects ("sound\sfx\" + name + ".ACM"). gsound_load_sfx gives a sound
// that is deleted when it has finished playing; null when effects are off,
// four are active or no file (nor alias) loads.
Sound* gsound_load_sfx(const char* name, Object* object);
// The same, at volume × effect volume / 0x7FFF.
Sound* gsound_load_sfx_volume(const char* name, Object* object, int volume);
int gsound_play_sfx(Sound* sound);
int gsound_play_sfx_callback(Sound* sound);
// Deletes a loaded effect that has not started playing.
void gsound_delete_sfx(Sound* sound);
// Loads and plays the effect. 0, or -1 when effects are off or it does not load.
int gsound_play_sfx_file(const char* name);
int gsound_play_sfx_file_volume(const char* name, int volume);
// 0x7FFF for sounds on screen, of no object or of art other than items,
// critters and scenery; quieter with the distance to the player beyond his
// perception, down to 10922 at twice it.
int gsound_compute_relative_volume(Object* object);
// Effects loaded and not yet finished or deleted.
int gsound_active_effect_count();

// Button sounds for the window manager.
void gsound_button1_press();
void gsound_button1_release();
void gsound_button2_press();
void gsound_button2_release();
void gsound_button3_press();
void gsound_button3_release();
void gsound_toggle_sound();

// Name builders: each writes one shared buffer (overwritten by the next call)
// and returns it upper-cased; null where a name cannot be built.
// Door and scenery actions index "OCLNU", weapon actions "RAOFH" (0..4).
char* gsound_build_character_sfx_name(Object* critter, int animation, int extra);
char* gsound_build_ambient_sfx_name(const char* name);
char* gsound_build_interface_sfx_name(const char* name);
char* gsound_build_open_sfx_name(Object* object, int action);
char* gsound_build_scenery_sfx_name(int type, int action, const char* name);
char* gsound_build_weapon_sfx_name(int action, Object* weapon, int hit_mode, Object* target);

// Ambient map sounds: the start after a map load, and the process procedure
// of the ambient event (type 13). 0 or -1.
int gsound_map_ambient_start();
int gsound_map_ambient_event(Object* object, void* data);

// The default sound file procedures, over the data-file layer (read only).
int gsound_file_open(const char* name, int flags);
int gsound_file_close(int handle);
int gsound_file_read(int handle, void* buffer, unsigned int length);
int gsound_file_write(int handle, const void* buffer, unsigned int length);
long gsound_file_seek(int handle, long offset, int whence);
long gsound_file_tell(int handle);
long gsound_file_length(int handle);

// The library's callbacks of music, speech and effects.
void gsound_background_end_callback(void* user, int reason);
void gsound_speech_end_callback(void* user, int reason);
void gsound_sfx_done_callback(void* user, int reason);

// Test seam: called with the effect's name whenever an effect starts playing
// (null: nobody listens). The game-test harness records effects through it.
using GsoundSfxPlayedProc = void (*)(const char* name);
void gsound_set_sfx_played_proc(GsoundSfxPlayedProc procedure);
