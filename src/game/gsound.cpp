/*
 * Plays the game's music, speech and sound effects on the sound library, keeps their volumes, and
 * builds the eight-letter style names that effects are stored under. All state sits in one
 * GameSound: a single music sound, a single speech sound and a small table of active effects.
 * Nothing can be loaded until gsound_init has run with sound configured on; a loaded sound is then
 * owned here until it is deleted or the library's end callback drops it from the state. Music
 * turned off by a zero volume is remembered and restarted when the volume rises. Name builders
 * share one buffer, so a result must be used before the next builder call. The file procedures at
 * the end let the library read sounds through the game's file database by integer handle.
 */
#include "game/gsound.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "game/sfxcache.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/movie/movie.h"
#include "platform/sound/audio.h"
#include "platform/sound/audio_file.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/video/rect.h"
#include "rules/combat.h"
#include "rules/item_weapon.h"
#include "rules/roll.h"
#include "screens/worldmap_query.h"
#include "rules/stat.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"

namespace {

// Full volume, and the upper bound the music, effect and speech setters accept.
constexpr int kMaxVolume = 0x7FFF;
constexpr size_t kMaxPath = 260;
// Read limit set on music and speech, either before or after the load depending on the play type.
constexpr int kReadLimit = 0x40000;
constexpr int kCopyBlock = 8192;
constexpr int kStatGender = 34;
constexpr int kStatPerception = 1;

// The defaults here are also the state after gsound_exit, which assigns a fresh GameSound.
struct GameSound {
    bool initialised = false;
    bool debug = false;
    bool effects_on = false;
    bool music_on = false;
    bool speech_on = false;
    // Set when a zero volume turned the music off, as opposed to the player's own setting. Only
    // then may a volume change turn the music back on.
    bool music_muted = false;
    int master_volume = kMaxVolume;
    int music_volume = kMaxVolume;
    int speech_volume = kMaxVolume;
    int effect_volume = kMaxVolume;
    std::string music_path1 = "sound\\music\\";
    std::string music_path2 = "sound\\music\\";
    std::string effects_folder = "sound\\sfx\\";
    std::string speech_folder = "sound\\speech\\";
    Sound* music = nullptr;
    Sound* speech = nullptr;
    std::string last_music;
    // Kept with last_loop and last_music so that the last requested music can be started again
    // with the same arguments, even if it was requested while music was off.
    int last_source = -1;
    int last_loop = -1;
    // Bare name, without folder or extension, of the one music file copied into music_path1; empty
    // when there is no copy to delete.
    std::string copied_music;
    // Effects loaded and not yet finished or deleted, with their names. An
    // effect leaves this table once, whichever of its end and its delete
    // comes first, so the count of four never drifts.
    std::unordered_map<Sound*, std::string> effects;
    // Poll time of the last ambient effect that was tried; the next must come at least 5000 later.
    uint32_t last_ambient_time = 0;
    GsoundEndProc music_end = nullptr;
    GsoundEndProc speech_end = nullptr;
    GsoundSfxPlayedProc sfx_played = nullptr;
};
GameSound g;

// The buffer every name builder writes.
char g_name[kMaxPath];

// Open files of the default file procedures; the handle is the index.
std::vector<File*> g_files;

// The format attribute lets the compiler check the arguments against the format string.
void dlog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes only when the debug setting is on. Text past 1023 characters is cut, and the finished
// text goes out through "%s" so that a percent sign in a file name is not read as a format.
void dlog(const char* format, ...) {
    if (!g.debug) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    debug_printf("%s", text);
}

// Music runs slightly below its setting: 32767 becomes 30800, the fraction being dropped. The
// stored volume stays unscaled, so the getters return what was set.
int music_scaled(int volume) {
    return int(volume * 0.94);
}
// Speech is lowered further than music: 32767 becomes 22609.
int speech_scaled(int volume) {
    return int(volume * 0.69);
}

// A missing key gives the fallback, so callers need no separate error path.
bool config_bool(const char* key, bool fallback) {
    unsigned char value = fallback ? 1 : 0;
    if (!config_get_bool(&game_config, "sound", key, &value)) return fallback;
    return value != 0;
}

int config_int(const char* key, int fallback) {
    int value = fallback;
    if (!config_get_int(&game_config, "sound", key, &value)) return fallback;
    return value;
}

// Every sound file is compressed audio.
bool query_compressed(char*) {
    return true;
}

long tell_none(int) {
    return -1;
}
int write_refused(int, const void*, unsigned int) {
    return -1;
}

// The source picks 1, 2 or 0 and playing once adds 4. A memory sound played once is 1 + 4 = 5, the
// type gsound_load_sfx passes directly; looping streamed music is 2.
int allocation_type(int source, int loop) {
    int type = source == kGsoundMemory ? 1 : source == kGsoundStreamed ? 2 : 0;
    return loop == kGsoundOnce ? type + 4 : type;
}
// Looping only adds bit 0x20 to the common 0x0A.
int allocation_flags(int loop) {
    return loop == kGsoundLoop ? 0x2A : 0x0A;
}

// Music files are plain files named with '\' and in any case: the path the
// plain-file procedures open is the name on disk.
bool plain_file_exists(std::string* path) {
    std::string resolved;
    // The resolved name replaces the caller's path only on success, so after a failure the caller
    // still has the path it built.
    FILE* f = os_path_fopen(path->c_str(), "rb", &resolved);
    if (f == nullptr) return false;
    std::fclose(f);
    *path = resolved;
    return true;
}

// A load that opened its file and failed leaves it open: close it before the
// sound is loaded again or deleted.
void close_failed_load(Sound* sound) {
    // A handle of -1 means no file is open. Setting it back to -1 afterwards keeps the same handle
    // from being closed twice.
    if (sound->file != -1 && sound->io.close != nullptr) sound->io.close(sound->file);
    sound->file = -1;
}

// Registered as a background task by gsound_init, so that sounds in progress are continued while
// the game runs its tasks.
void continue_task() {
    soundContinueAll();
}

void delete_speech() {
    if (g.speech != nullptr) {
        soundDelete(g.speech);
        g.speech = nullptr;
    }
}

// Needs a loaded g.speech. On failure the sound is left in place, and both callers delete it.
int speech_start() {
    dlog(" playing ");
    soundVolume(g.speech, speech_scaled(g.speech_volume));
    if (soundPlay(g.speech) != kSoundNoError) {
        dlog("Unable to play speech sound.\n");
        dlog("failed starting to play.\n");
        return -1;
    }
    dlog("succeeded.\n");
    return 0;
}

// Reports the name the effect was really loaded under, which is the alias if one was used. It
// looks the name up in the table, so it has to run while the effect is still listed.
void sfx_played(Sound* sound) {
    if (g.sfx_played == nullptr) return;
    auto it = g.effects.find(sound);
    if (it != g.effects.end()) g.sfx_played(it->second.c_str());
}

// On failure the sound is left without an open file, so the same Sound can be tried again with
// another name.
bool try_load(Sound* sound, const std::string& name) {
    std::string path = g.effects_folder + name + ".ACM";
    if (soundLoad(sound, path.c_str()) == kSoundNoError) return true;
    close_failed_load(sound);
    return false;
}

// Interface clicks are optional: a failed load is ignored.
void play_button(const char* name) {
    if (g.effects_on) gsound_play_sfx_file(name);
}

// Uppercases the shared buffer in place. The cast to unsigned char is needed because toupper is
// undefined for negative values other than EOF.
char* finish_name() {
    for (char* p = g_name; *p != '\0'; ++p) {
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return g_name;
}

// Index 0..4 into the letters, or 0 outside.
char action_letter(const char* letters, int action) {
    // The zero letter tells the name builders to return null instead of making a name with an
    // early end.
    if (action < 0 || action > 4) return '\0';
    return letters[action];
}

}  // namespace

// ---------------------------------------------------------------- start, reset, exit

int gsound_init() {
    if (g.initialised) {
        dlog("Trying to initialize gsound twice.\n");
        return -1;
    }
    // Sound switched off in the configuration is not an error: the result is 0 but initialised
    // stays false, and later calls to load or play are refused.
    if (!config_bool("initialize", false)) return 0;
    g.debug = config_bool("debug", false);
    dlog("Initializing sound system...");

    if (gsound_music_path(&g.music_path1, "music_path1") != 0) return -1;
    if (gsound_music_path(&g.music_path2, "music_path2") != 0) return -1;
    // 247 leaves 13 of the 260 characters for a file name, its extension and the terminator.
    // Longer names are checked again when music is looked up.
    if (g.music_path1.size() > 247 || g.music_path2.size() > 247) {
        dlog("Music paths way too long.\n");
        return -1;
    }

    // The allocators go in before soundInit so that they are in place when the library starts.
    soundSetMemoryProcs(internal_malloc, mem_realloc, mem_free);
    if (soundInit(-1, 24, 0x8000, 0x8000, 22050) != kSoundNoError) {
        dlog("failed!\n");
        return -1;
    }
    dlog("success.\n");

    AudiofInit(query_compressed);
    AudioInit(query_compressed);

    // The setting is in K. The limit 0x3FFFF keeps the multiplication by 1024 below inside an int:
    // 262143 * 1024 is 268434432. The default of 448 gives 458752 bytes.
    int cache_size = config_int("cache_size", 448);
    if (cache_size > 0x3FFFF) {
        debug_printf("\n!!! Config file needs adustment.  Please remove the ");
        debug_printf("cache_size line and run vantrel again.  This will reset ");
        debug_printf("cache_size to the new default, which is expressed in K.\n");
        AudiofExit();
        AudioExit();
        soundClose();
        return -1;
    }
    // Running without the cache is allowed: gsound_load_sfx asks sfxc_is_enabled and otherwise
    // reads effects through the Audio procedures.
    if (sfxc_init(cache_size * 1024, g.effects_folder.c_str()) != 0) {
        dlog("Unable to initialize sound effects cache.\n");
    }

    // A failure here undoes the steps above in reverse order, since gsound_exit does nothing while
    // initialised is false.
    if (soundSetDefaultFileIO(gsound_file_open, gsound_file_close, gsound_file_read,
                              gsound_file_write, gsound_file_seek, gsound_file_tell,
                              gsound_file_length) != kSoundNoError) {
        dlog("Failure setting sound I/O calls.\n");
        sfxc_exit();
        AudiofExit();
        AudioExit();
        soundClose();
        return -1;
    }

    task_add(continue_task);
    // Must be set before the settings below are applied, because enabling the music and setting
    // the volumes return early while it is false.
    g.initialised = true;

    g.effects_on = config_bool("sounds", true);
    if (config_bool("music", true)) gsound_background_enable();
    g.speech_on = config_bool("speech", true);
    if (g.debug) {
        debug_printf("Sounds are %s", g.effects_on ? "" : " not ");
        debug_printf("on.\n");
        debug_printf("Music is %s", g.music_on ? "" : " not ");
        debug_printf("on.\n");
        debug_printf("Speech is %s", g.speech_on ? "" : " not ");
        debug_printf("on.\n");
    }

    // The master volume comes first. If it is 0 the music is muted here, and the music volume call
    // that follows sees the zero master volume and leaves it muted.
    if (gsound_master_volume_set(config_int("master_volume", kMaxVolume)) != 0) {
        dlog("Error setting master sound volume.\n");
    }
    gsound_background_volume_set(config_int("music_volume", kMaxVolume));
    g.effect_volume = config_int("sndfx_volume", kMaxVolume);
    if (g.effect_volume > kMaxVolume) dlog("Error setting sfx volume.\n");
    gsound_speech_volume_set(config_int("speech_volume", kMaxVolume));

    g.last_music.clear();
    return 0;
}

void gsound_reset() {
    if (!g.initialised) return;
    dlog("Resetting sound system...");
    if (g.speech_on) delete_speech();
    if (g.music_muted) gsound_background_enable();
    gsound_background_stop();
    // This frees the library's sounds wholesale, so the music and speech pointers and the effect
    // table are emptied right after it; they would otherwise name deleted sounds.
    soundDeleteAll();
    g.music = nullptr;
    g.speech = nullptr;
    sfxc_flush();
    g.effects.clear();
    dlog("done.\n");
}

int gsound_exit() {
    if (!g.initialised) return -1;
    // The task goes first, so that soundContinueAll is not called on a closed library.
    task_remove(continue_task);
    if (g.speech_on) delete_speech();
    // The music is stopped before its copied file is deleted, so the file is no longer being read
    // when it is removed.
    gsound_background_stop();
    gsound_background_remove_copy();
    soundClose();
    g.music = nullptr;
    g.speech = nullptr;
    g.effects.clear();
    sfxc_exit();
    AudiofExit();
    AudioExit();
    // Closes whatever handles are still open, after soundClose has had its chance to close files
    // through them.
    for (File*& file : g_files) {
        if (file != nullptr) db_close(file);
        file = nullptr;
    }
    g_files.clear();
    // The next start reads the configuration afresh.
    GsoundSfxPlayedProc observer = g.sfx_played;
    // Everything goes back to its defaults except the observer of played effects, which survives a
    // restart of the sound system.
    g = GameSound{};
    g.sfx_played = observer;
    return 0;
}

bool gsound_is_initialized() {
    return g.initialised;
}

// ---------------------------------------------------------------- volumes

int gsound_master_volume_set(int volume) {
    if (!g.initialised) return -1;
    // Music muted by volume comes back only if both volumes are now above zero; with a music
    // volume of 0 it would be silent anyway. Enabling also restarts the last music.
    if (g.music_muted && volume != 0 && g.music_volume != 0) {
        gsound_background_enable();
        g.music_muted = false;
    }
    if (soundSetMasterVolume(volume) != kSoundNoError) {
        dlog("Error setting master sound volume.\n");
        return -1;
    }
    // Stored only after the library accepted it, so a refused value leaves the old master volume
    // in force.
    g.master_volume = volume;
    // A zero master volume stops the music instead of playing it silently. music_muted records
    // that it may return later.
    if (g.music_on && volume == 0) {
        gsound_background_disable();
        g.music_muted = true;
    }
    return 0;
}

int gsound_master_volume_get() {
    return g.master_volume;
}

void gsound_background_volume_set(int volume) {
    if (!g.initialised) return;
    if (volume < 0 || volume > kMaxVolume) {
        dlog("Requested background volume out of range.\n");
        return;
    }
    // Stored even when music is off, so that a later gsound_background_enable uses it.
    g.music_volume = volume;
    // Unmutes first and checks again below. With the master volume at 0, raising the music volume
    // to 20000 turns the music on here and off again at the end, so it stays muted with the new
    // volume stored.
    if (g.music_muted) {
        gsound_background_enable();
        g.music_muted = false;
    }
    if (g.music_on) {
        // Movies follow the music volume, with the same scaling.
        setMovieVolume(music_scaled(volume));
        if (g.music != nullptr) soundVolume(g.music, music_scaled(volume));
        if (volume == 0 || g.master_volume == 0) {
            gsound_background_disable();
            g.music_muted = true;
        }
    }
}

int gsound_background_volume_get() {
    return g.music_volume;
}

// Lets a caller change the volume for a while and put it back. The old value is returned even when
// the new one is out of range and ignored.
int gsound_background_volume_get_set(int volume) {
    int previous = g.music_volume;
    gsound_background_volume_set(volume);
    return previous;
}

int gsound_sfx_volume_set(int volume) {
    if (g.initialised && volume >= 0 && volume <= kMaxVolume) {
        g.effect_volume = volume;
        return 0;
    }
    dlog("Error setting sfx volume.\n");
    return -1;
}

int gsound_sfx_volume_get() {
    return g.effect_volume;
}

void gsound_speech_volume_set(int volume) {
    if (!g.initialised) return;
    if (volume < 0 || volume > kMaxVolume) {
        dlog("Requested speech volume out of range.\n");
        return;
    }
    g.speech_volume = volume;
    // Applies to a speech already loaded; otherwise the stored value is used when the next one
    // starts.
    if (g.speech_on && g.speech != nullptr) soundVolume(g.speech, speech_scaled(volume));
}

int gsound_speech_volume_get() {
    return g.speech_volume;
}

// ---------------------------------------------------------------- music

void gsound_background_enable() {
    if (!g.initialised || g.music_on) return;
    setMovieVolume(music_scaled(g.music_volume));
    // Has to be set before the restart below, because gsound_background_play refuses to play while
    // music is off.
    g.music_on = true;
    if (!g.last_music.empty()) {
        // The copy keeps the name separate from last_music, which gsound_background_play assigns
        // while it still uses its argument.
        std::string name = g.last_music;
        if (gsound_background_play(name.c_str(), kGsoundPlay, g.last_source, g.last_loop) != 0) {
            dlog(" background restart failed ");
        }
    }
}

void gsound_background_disable() {
    if (!g.initialised || !g.music_on) return;
    // Stop first: gsound_background_stop does nothing once music_on is false. The last music name
    // is kept, so enabling can restart it.
    gsound_background_stop();
    setMovieVolume(0);
    g.music_on = false;
}

bool gsound_background_is_enabled() {
    return g.music_on;
}

void gsound_background_stop() {
    if (!g.initialised || !g.music_on || g.music == nullptr) return;
    Sound* music = g.music;
    // Cleared before the deletion, so nothing that runs during soundDelete can reach the dying
    // sound through g.music.
    g.music = nullptr;
    soundDelete(music);
}

void gsound_background_pause() {
    if (g.music != nullptr) soundPause(g.music);
}

void gsound_background_resume() {
    if (g.music != nullptr) soundResume(g.music);
}

void gsound_background_restart_last(int play_type) {
    if (g.last_music.empty()) return;
    std::string name = g.last_music;
    if (gsound_background_play(name.c_str(), play_type, g.last_source, g.last_loop) != 0) {
        dlog(" background restart failed ");
    }
}

void gsound_background_callback_set(GsoundEndProc procedure) {
    g.music_end = procedure;
}

Sound* gsound_background_sound() {
    return g.music;
}

const char* gsound_background_name() {
    return g.last_music.c_str();
}

int gsound_music_path(std::string* path, const char* key) {
    if (path == nullptr || key == nullptr) return -1;
    char* value = nullptr;
    if (!config_get_string(&game_config, "sound", key, &value) || value == nullptr) {
        dlog("config_get_string failed in gsound_music_path.\n");
        return -1;
    }
    std::string text = value;
    // The folder must end in a backslash because file names are appended to it directly. A value
    // such as "sound\music" becomes "sound\music\" and is written back to the configuration, so
    // the next read takes this short way out.
    if (!text.empty() && text.back() == '\\') {
        *path = text;
        return 0;
    }
    text += '\\';
    if (!config_set_string(&game_config, "sound", key, text.c_str())) {
        dlog("config_set_string failed in gsound_music_path.\n");
        return -1;
    }
    if (!config_get_string(&game_config, "sound", key, &value) || value == nullptr) {
        dlog("config_get_string failed in gsound_music_path.\n");
        return -1;
    }
    *path = value;
    return 0;
}

int gsound_background_find_with_copy(std::string* out_path, const char* name) {
    if (out_path == nullptr || name == nullptr) return -1;
    size_t length = std::strlen(name);
    // The 4 counts ".ACM". Both folders are checked up front, as the file may be read from the
    // second and written to the first.
    if (g.music_path1.size() + length + 4 > kMaxPath || g.music_path2.size() + length + 4 > kMaxPath) {
        dlog("Full background path too long.\n");
        return -1;
    }
    dlog(" finding background sound ");
    std::string target = g.music_path1 + name + ".ACM";
    // A file already in the first folder is used where it is and is not recorded as a copy, so it
    // is never deleted by gsound_background_remove_copy.
    if (plain_file_exists(&target)) {
        *out_path = target;
        return 0;
    }
    dlog("by copy ");
    // The previous copy is deleted before the new one is made, so at most one copied music file
    // takes up disk space.
    gsound_background_remove_copy();
    std::string source_path = g.music_path2 + name + ".ACM";
    FILE* source = os_path_fopen(source_path.c_str(), "rb");
    if (source == nullptr) {
        dlog("Unable to find music file %s to copy down.\n", name);
        return -1;
    }
    // The copy goes to a temporary name and takes the real one only when
    // complete, so a copy that fails half-way is never played.
    std::string temporary = target + ".tmp";
    FILE* dest = os_path_fopen(temporary.c_str(), "wb");
    if (dest == nullptr) {
        dlog("Unable to open music file %s for copying to.", name);
        std::fclose(source);
        return -1;
    }
    std::vector<char> block(kCopyBlock);
    bool ok = true;
    for (;;) {
        size_t n = std::fread(block.data(), 1, block.size(), source);
        if (n == 0) break;
        if (std::fwrite(block.data(), 1, n, dest) != n) {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read.
    if (std::ferror(source)) ok = false;
    std::fclose(source);
    // The last buffered bytes are written at fclose, so a full disk may show up only here.
    if (std::fclose(dest) != 0) ok = false;
    if (!ok || os_path_rename(temporary.c_str(), target.c_str()) != 0) {
        os_path_remove(temporary.c_str());
        dlog("Background sound file copy failed on write -- ");
        dlog("likely out of disc space.\n");
        return -1;
    }
    g.copied_music = name;
    // Run again after the rename so that the returned path is the name as it stands on disk.
    plain_file_exists(&target);
    *out_path = target;
    return 0;
}

void gsound_background_remove_copy() {
    if (g.copied_music.empty()) return;
    std::string path = g.music_path1 + g.copied_music + ".ACM";
    if (os_path_remove(path.c_str()) != 0) dlog("Deleting old music file failed.\n");
    // Forgotten even if the deletion failed, so the same file is not tried again.
    g.copied_music.clear();
}

int gsound_background_play(const char* name, int play_type, int source, int loop) {
    if (name == nullptr) return -1;
    // Recorded before any check can fail: music requested while music is off returns -1 here but
    // starts once gsound_background_enable runs.
    g.last_source = source;
    g.last_loop = loop;
    g.last_music = name;
    if (!g.initialised || !g.music_on) return -1;
    dlog("Loading background sound file %s%s...", name, ".acm");
    gsound_background_stop();

    Sound* sound = soundAllocate(allocation_type(source, loop), allocation_flags(loop));
    if (sound == nullptr) {
        dlog("failed because sound could not be allocated.\n");
        return -1;
    }
    // Shared exit for every failure after the allocation: the sound is deleted and g.music left
    // null, so no half-prepared sound stays behind.
    auto fail = [sound]() {
        soundDelete(sound);
        g.music = nullptr;
        return -1;
    };
    if (soundSetFileIO(sound, AudiofOpen, AudiofClose, AudiofRead, nullptr, AudiofSeek, tell_none,
                       AudiofFileSize) != kSoundNoError) {
        dlog("failed because file IO could not be set for compression.\n");
        return fail();
    }
    if (soundSetChannels(sound, 3) != kSoundNoError) {
        dlog("failed because the channel could not be set.\n");
        return fail();
    }

    std::string path;
    size_t length = std::strlen(name);
    // Memory music is read from whichever folder has it, the first being preferred. Streamed music
    // always plays from the first folder and is copied there if needed.
    if (source == kGsoundMemory) {
        if (g.music_path1.size() + length + 4 > kMaxPath ||
            g.music_path2.size() + length + 4 > kMaxPath) {
            dlog("Full background path too long.\n");
            dlog("'failed because the file could not be found.\n");
            return fail();
        }
        dlog(" finding background sound ");
        path = g.music_path1 + name + ".ACM";
        if (!plain_file_exists(&path)) {
            dlog("in 2nd path ");
            path = g.music_path2 + name + ".ACM";
            if (!plain_file_exists(&path)) {
                dlog("-- find failed ");
                dlog("'failed because the file could not be found.\n");
                return fail();
            }
        }
    } else if (source == kGsoundStreamed) {
        if (gsound_background_find_with_copy(&path, name) != 0) {
            dlog("'failed because the file could not be found.\n");
            return fail();
        }
    } else {
        dlog("'failed because the file could not be found.\n");
        return fail();
    }

    if (loop == kGsoundLoop && soundSetLooping(sound, 0xFFFF) != kSoundNoError) {
        dlog("failed because looping could not be set.\n");
        return fail();
    }
    // Not fatal: the music still plays if the end callback cannot be set. The same holds for the
    // read limits.
    if (soundSetCallback(sound, gsound_background_end_callback, nullptr) != kSoundNoError) {
        dlog("soundSetCallback failed for background sound\n");
    }
    // With kGsoundLimitFirst the limit is already in force during soundLoad; the other play types
    // load first and are limited afterwards.
    if (play_type == kGsoundLimitFirst && soundSetReadLimit(sound, kReadLimit) != kSoundNoError) {
        dlog("unable to set read limit ");
    }
    if (soundLoad(sound, path.c_str()) != kSoundNoError) {
        close_failed_load(sound);
        dlog("failed on call to soundLoad.\n");
        return fail();
    }
    if (play_type != kGsoundLimitFirst && soundSetReadLimit(sound, kReadLimit) != kSoundNoError) {
        dlog("unable to set read limit ");
    }
    g.music = sound;
    // The sound stays loaded in g.music without being started, and its volume has not been applied
    // yet.
    if (play_type == kGsoundLoadOnly) return 0;
    dlog(" playing ");
    soundVolume(sound, music_scaled(g.music_volume));
    if (soundPlay(sound) != kSoundNoError) {
        dlog("Unable to play background sound.\n");
        dlog("failed starting to play.\n");
        return fail();
    }
    dlog("succeeded.\n");
    return 0;
}

// Map music is streamed and looped, so it goes through the copy into the first music folder.
int gsound_background_play_level_music(const char* name, int play_type) {
    return gsound_background_play(name, play_type, kGsoundStreamed, kGsoundLoop);
}

void gsound_background_end_callback(void* user, int reason) {
    if (reason != kSoundCallbackDone) return;
    // Cleared before the handler is called. A handler that starts new music then finds nothing to
    // stop, and does not delete the sound that is just ending.
    g.music = nullptr;
    if (g.music_end != nullptr) g.music_end(user, reason);
}

// ---------------------------------------------------------------- speech

int gsound_speech_play(const char* name, int play_type, int source, int loop) {
    if (!g.initialised || !g.speech_on || name == nullptr) return -1;
    dlog("Loading speech sound file %s%s...", name, ".ACM");
    // Only one speech exists at a time: a new line cuts off the one before, even if the new one
    // then fails to load.
    delete_speech();

    Sound* sound = soundAllocate(allocation_type(source, loop), allocation_flags(loop));
    if (sound == nullptr) {
        dlog("failed because sound could not be allocated.\n");
        return -1;
    }
    auto fail = [sound]() {
        soundDelete(sound);
        if (g.speech == sound) g.speech = nullptr;
        return -1;
    };
    // Speech reads through the Audio procedures and is looked up with db_file_size, whereas music
    // uses the Audiof procedures on plain files.
    if (soundSetFileIO(sound, AudioOpen, AudioClose, AudioRead, nullptr, AudioSeek, tell_none,
                       AudioFileSize) != kSoundNoError) {
        dlog("failed because file IO could not be set for compression.\n");
        return fail();
    }
    // The bound counts the name too.
    if (g.speech_folder.size() + std::strlen(name) + 4 > kMaxPath) {
        dlog("Full background path too long.\n");
        return fail();
    }
    std::string path = g.speech_folder + name + ".ACM";
    dlog(" finding speech sound ");
    if (db_file_size(path.c_str(), nullptr) != 0) {
        dlog("-- find failed ");
        dlog("failed because the file could not be found.\n");
        return fail();
    }
    if (loop == kGsoundLoop && soundSetLooping(sound, 0xFFFF) != kSoundNoError) {
        dlog("failed because looping could not be set.\n");
        return fail();
    }
    if (soundSetCallback(sound, gsound_speech_end_callback, nullptr) != kSoundNoError) {
        dlog("soundSetCallback failed for speech sound\n");
    }
    if (play_type == kGsoundLimitFirst && soundSetReadLimit(sound, kReadLimit) != kSoundNoError) {
        dlog("unable to set read limit ");
    }
    if (soundLoad(sound, path.c_str()) != kSoundNoError) {
        close_failed_load(sound);
        dlog("failed on call to soundLoad.\n");
        return fail();
    }
    if (play_type != kGsoundLimitFirst && soundSetReadLimit(sound, kReadLimit) != kSoundNoError) {
        dlog("unable to set read limit ");
    }
    g.speech = sound;
    if (play_type == kGsoundLoadOnly) return 0;
    if (speech_start() != 0) return fail();
    return 0;
}

int gsound_speech_play_preloaded() {
    if (!g.initialised || !g.speech_on || g.speech == nullptr) return -1;
    // Only a speech that was loaded and never started qualifies; one that is playing, paused or
    // done is refused and left alone.
    if (soundPlaying(g.speech) || soundPaused(g.speech) || soundDone(g.speech)) return -1;
    if (speech_start() != 0) {
        delete_speech();
        return -1;
    }
    return 0;
}

void gsound_speech_stop() {
    if (g.initialised && g.speech_on) delete_speech();
}

int gsound_speech_length() {
    if (!g.initialised || g.speech == nullptr) return 0;
    return soundLength(g.speech);
}

bool gsound_speech_is_enabled() {
    return g.speech_on;
}

void gsound_speech_callback_set(GsoundEndProc procedure) {
    g.speech_end = procedure;
}

void gsound_speech_end_callback(void* user, int reason) {
    if (reason != kSoundCallbackDone) return;
    // As with music, the pointer is dropped before the handler runs, so the handler may start the
    // next speech.
    g.speech = nullptr;
    if (g.speech_end != nullptr) g.speech_end(user, reason);
}

// ---------------------------------------------------------------- effects

Sound* gsound_load_sfx(const char* name, Object* object) {
    // Returns an effect that is loaded but silent. The caller then either plays it or gives it to
    // gsound_delete_sfx; until it ends or is deleted it takes one of the limited places.
    if (!g.initialised || !g.effects_on || name == nullptr) return nullptr;
    dlog("Loading sound file %s%s...", name, ".ACM");
    if (int(g.effects.size()) >= kGsoundMaxActiveEffects) {
        dlog("failed because there are already %d active effects.\n", int(g.effects.size()));
        return nullptr;
    }
    Sound* sound = soundAllocate(5, 0x0A);
    if (sound == nullptr) {
        dlog(" Can't allocate sound for effect. ");
        dlog("soundAllocate returned: %d, %s\n", 0, soundError(-1));
        dlog("failed.\n");
        return nullptr;
    }
    int rc = sfxc_is_enabled()
                 ? soundSetFileIO(sound, sfxc_open, sfxc_close, sfxc_read, write_refused, sfxc_seek,
                                  sfxc_tell, sfxc_filelength)
                 : soundSetFileIO(sound, AudioOpen, AudioClose, AudioRead, nullptr, AudioSeek,
                                  tell_none, AudioFileSize);
    if (rc != kSoundNoError) {
        dlog("Can't set file IO on sound effect.\n");
        dlog("soundSetFileIO returned: %d, %s\n", rc, soundError(rc));
        soundDelete(sound);
        return nullptr;
    }
    // The sound itself is the callback's user value, because it is the key that
    // gsound_sfx_done_callback removes from the table.
    rc = soundSetCallback(sound, gsound_sfx_done_callback, sound);
    if (rc != kSoundNoError) {
        dlog("failed because the callback could not be set.\n");
        dlog("soundSetCallback returned: %d, %s\n", rc, soundError(rc));
        soundDelete(sound);
        return nullptr;
    }
    soundVolume(sound, g.effect_volume);
    // Listed before loading, so a failure has to take it out again at the end.
    g.effects[sound] = name;

    if (try_load(sound, name)) {
        dlog("succeeded.\n");
        return sound;
    }

    // Aliases take the name from its seventh character on: shorter names have none.
    size_t length = std::strlen(name);
    if (length >= 6) {
        std::string tail = name + 6;
        if (object != nullptr && obj_art_type(object) == 1 && (name[0] == 'H' || name[0] == 'N')) {
            char c = name[1];
            // The letter 'A' is replaced by the critter's gender. "HFCMBTBF" becomes "HFXXXXBF",
            // and if that is missing too, "HMXXXXBF" is tried below.
            if (c == 'A') c = stat_value(object, kStatGender) != 0 ? 'F' : 'M';
            std::string alias = std::string("H") + c + "XXXX" + tail;
            dlog("tyring %s ", (alias + ".ACM").c_str());
            if (try_load(sound, alias)) {
                g.effects[sound] = alias;
                dlog("succeeded (with alias).\n");
                return sound;
            }
            if (c == 'F') {
                alias = "HMXXXX" + tail;
                dlog("tyring %s ", (alias + ".ACM").c_str());
                if (try_load(sound, alias)) {
                    g.effects[sound] = alias;
                    dlog("succeeded (with male alias).\n");
                    return sound;
                }
            }
        }
        // These two names fall back to a shared set: "MALIEUAO" is tried as "MAMTNTAO". No critter
        // object is needed for this.
        if (std::strncmp(name, "MALIEU", 6) == 0 || std::strncmp(name, "MAMTN2", 6) == 0) {
            std::string alias = "MAMTNT" + tail;
            dlog("tyring %s ", (alias + ".ACM").c_str());
            if (try_load(sound, alias)) {
                g.effects[sound] = alias;
                dlog("succeeded (with alias).\n");
                return sound;
            }
        }
    }

    g.effects.erase(sound);
    soundDelete(sound);
    dlog("failed.\n");
    return nullptr;
}

void gsound_sfx_done_callback(void* user, int reason) {
    // Only a finished or freed sound gives up its place; other reasons leave the table alone. The
    // pointer serves purely as a key and is not followed.
    if (reason != kSoundCallbackDone) return;
    g.effects.erase(static_cast<Sound*>(user));
}

void gsound_delete_sfx(Sound* sound) {
    if (!g.initialised || !g.effects_on || sound == nullptr) return;
    // Only effects this layer holds: a finished one is gone already.
    if (g.effects.find(sound) == g.effects.end()) return;
    // An effect that is already playing is left to finish and is removed by its done callback.
    if (soundPlaying(sound)) {
        dlog("Trying to manually delete a sound effect after it has started playing.\n");
        return;
    }
    if (soundDelete(sound) != kSoundNoError) {
        dlog("Unable to delete sound effect -- active effect counter may get out of sync.\n");
        return;
    }
    // The library's free path reported the end already; this only makes sure.
    g.effects.erase(sound);
}

Sound* gsound_load_sfx_volume(const char* name, Object* object, int volume) {
    Sound* sound = gsound_load_sfx(name, object);
    // Scales the request by the effect volume: 16000 with a setting of 20000 gives 320000000 /
    // 32767 = 9765. Two full volumes multiply to 1073676289, which still fits an int.
    if (sound != nullptr) soundVolume(sound, volume * g.effect_volume / kMaxVolume);
    return sound;
}

int gsound_play_sfx(Sound* sound) {
    if (!g.effects_on || sound == nullptr) return -1;
    // Reported before soundPlay, because the name is lost as soon as the effect ends.
    sfx_played(sound);
    soundPlay(sound);
    return 0;
}

int gsound_play_sfx_callback(Sound* sound) {
    // Gives 0 even when the effect was refused, unlike gsound_play_sfx.
    gsound_play_sfx(sound);
    return 0;
}

int gsound_play_sfx_file(const char* name) {
    if (!g.effects_on) return -1;
    Sound* sound = gsound_load_sfx(name, nullptr);
    if (sound == nullptr) return -1;
    sfx_played(sound);
    soundPlay(sound);
    return 0;
}

int gsound_play_sfx_file_volume(const char* name, int volume) {
    if (!g.effects_on) return -1;
    Sound* sound = gsound_load_sfx_volume(name, nullptr, volume);
    if (sound == nullptr) return -1;
    sfx_played(sound);
    soundPlay(sound);
    return 0;
}

int gsound_active_effect_count() {
    return int(g.effects.size());
}

void gsound_set_sfx_played_proc(GsoundSfxPlayedProc procedure) {
    g.sfx_played = procedure;
}

int gsound_compute_relative_volume(Object* object) {
    if (object == nullptr) return kMaxVolume;
    int type = obj_art_type(object);
    if (type != 0 && type != 1 && type != 2) return kMaxVolume;
    // A carried object is measured from whoever holds it in the end, since that is what stands on
    // the map.
    Object* holder = object->owner != nullptr ? obj_outermost_owner(object) : object;
    if (holder == nullptr) holder = object;

    Rect screen{};
    Rect map_rect{};
    obj_screen_rect(holder, &screen);
    if (map_window != -1 && win_get_rect(map_window, &map_rect) == 0 &&
        rect_intersect(&screen, &map_rect, &screen) == 0) {
        return kMaxVolume;
    }
    if (obj_dude == nullptr) return kMaxVolume;
    int distance = obj_hex_distance(holder, obj_dude);
    int perception = stat_value(obj_dude, kStatPerception);
    if (distance <= perception) return kMaxVolume;
    if (distance < 2 * perception) {
        // Falls in a straight line between one and two times the player's perception. With
        // perception 5, distance 7 gives 32767 - 2 * 21844 / 5 = 24030, and from distance 10 on it
        // is the floor of 10922. Perception 0 never reaches the division, as no distance is below
        // 0.
        return kMaxVolume + (perception - distance) * 21844 / perception;
    }
    return 10922;
}

// ---------------------------------------------------------------- button sounds

void gsound_button1_press() {
    play_button("ib1p1xx1");
}
void gsound_button1_release() {
    play_button("ib1lu1x1");
}
void gsound_button2_press() {
    play_button("ib2p1xx1");
}
void gsound_button2_release() {
    play_button("ib2lu1x1");
}
void gsound_button3_press() {
    play_button("ib3p1xx1");
}
void gsound_button3_release() {
    play_button("ib3lu1x1");
}
void gsound_toggle_sound() {
    play_button("toggle");
}

// ---------------------------------------------------------------- name builders

char* gsound_build_character_sfx_name(Object* critter, int animation, int extra) {
    if (critter == nullptr) return nullptr;
    // The art number packs several fields: bits 24 to 27 the art type, bits 12 to 15 the weapon
    // code, bits 0 to 11 the list index. 0x01005003 is type 1, weapon 5, index 3.
    const uint32_t fid = static_cast<uint32_t>(critter->fid);
    char art_name[32] = {};
    if (art_list_entry_name(int((fid >> 24) & 0xF), int(fid & 0xFFF), art_name) != 0) {
        return nullptr;
    }
    art_name[sizeof art_name - 1] = '\0';
    // Animation 38 takes its weapon code from the caller instead of from the art the critter is
    // showing.
    int weapon = animation == 38 ? extra : int((fid >> 12) & 0xF);
    char first = 0, second = 0;
    if (art_anim_letters(animation, weapon, &first, &second) != 0) return nullptr;
    // For these animations the extra value changes the first letter only; the second stays as
    // art_anim_letters gave it.
    if ((animation == 16 || animation == 17) && extra == 4) first = 'Z';
    if ((animation == 20 || animation == 21) && extra == 2) first = 'Y';
    if ((animation == 20 || animation == 21) && extra == 3) first = 'Z';
    std::snprintf(g_name, sizeof g_name, "%s%c%c", art_name, first, second);
    return finish_name();
}

namespace {

// Queues the next ambient event and plays the effect chosen for now (-1:
// none). No more than one ambient event is ever queued.
int map_ambient_step(int effect) {
    // Clearing first is what keeps the chain single: starting it again on a new map replaces the
    // waiting event instead of adding a second one.
    queue_clear_type(EVENT_TYPE_AMBIENT_SOUND, nullptr);
    auto* next = static_cast<int32_t*>(internal_malloc(sizeof(int32_t)));
    if (next == nullptr) return -1;
    // Without a map name nothing is queued, so the chain ends here until gsound_map_ambient_start
    // is called again.
    if (map_header()->name[0] == '\0') {
        mem_free(next);
        return 0;
    }
    if (wmSfxCount() > 0) {
        *next = wmSfxPickRandom();
        // The delay is ten times a roll between 15 and 20. Once queued, the block belongs to the
        // event; on failure it is still ours and is freed.
        if (queue_add(roll_range(15, 20) * 10, nullptr, next, EVENT_TYPE_AMBIENT_SOUND) == -1) {
            mem_free(next);
            return -1;
        }
    } else {
        mem_free(next);
    }
    const char* name = nullptr;
    // The next event is queued by now, so combat silences this effect without breaking the chain.
    if ((combat_flags & COMBAT_RUNNING) != 0 || effect == -1 || wmSfxName(effect, &name) == -1) {
        return 0;
    }
    const uint32_t now = input_get_poll_time();
    if (time_diff(now, g.last_ambient_time) >= 5000) {
        if (gsound_play_sfx_file(name) == 0) {
            debug_printf("\nGsound: playing ambient map sfx: %s", name);
        } else {
            debug_printf("\nGsound: playing ambient map sfx: %s.  FAILED", name);
        }
        // Updated even if the effect failed to play, so a missing file is not tried again at once.
        g.last_ambient_time = now;
    }
    return 0;
}

}  // namespace

int gsound_map_ambient_start() {
    return map_ambient_step(wmSfxCount() > 0 ? wmSfxPickRandom() : -1);
}

int gsound_map_ambient_event(Object* /*object*/, void* data) {
    // The event carries the effect picked when it was queued. It is read out by value before
    // map_ambient_step clears the waiting ambient events.
    return map_ambient_step(data != nullptr ? *static_cast<const int32_t*>(data) : -1);
}

char* gsound_build_ambient_sfx_name(const char* name) {
    // A six-letter name gives eight characters: "wind12" becomes "AWIND121". Shorter names are
    // padded with spaces on the left, longer ones are not cut at six.
    std::snprintf(g_name, sizeof g_name, "A%6s%1d", name != nullptr ? name : "", 1);
    return finish_name();
}

char* gsound_build_interface_sfx_name(const char* name) {
    std::snprintf(g_name, sizeof g_name, "N%6s%1d", name != nullptr ? name : "", 1);
    return finish_name();
}

char* gsound_build_open_sfx_name(Object* object, int action) {
    char letter = action_letter("OCLNU", action);
    if (object == nullptr || letter == '\0') return nullptr;
    Proto* proto = nullptr;
    // Scenery uses the door pattern and any other object the container pattern. Action 0 with
    // sound 'A' gives "SODOORSA" or "IOCNTNRA"; 'A' is also the fallback when the prototype cannot
    // be found.
    if (obj_art_type(object) == 2) {
        char sound = 'A';
        if (proto_ptr(object->pid, &proto) != -1 && proto != nullptr) {
            sound = char(proto->scenery.sound_id);
        }
        std::snprintf(g_name, sizeof g_name, "S%cDOORS%c", letter, sound);
    } else {
        char sound = 'A';
        if (proto_ptr(object->pid, &proto) != -1 && proto != nullptr) {
            sound = char(proto->item.sound_id);
        }
        std::snprintf(g_name, sizeof g_name, "I%cCNTNR%c", letter, sound);
    }
    return finish_name();
}

char* gsound_build_scenery_sfx_name(int type, int action, const char* name) {
    char letter = action_letter("OCLNU", action);
    if (letter == '\0') return nullptr;
    // Type 1 with action 1 and the name "door" gives "SPCDOOR1"; any other type puts 'A' in the
    // second place.
    std::snprintf(g_name, sizeof g_name, "S%c%c%4s%1d", type == 1 ? 'P' : 'A', letter,
                  name != nullptr ? name : "", 1);
    return finish_name();
}

namespace {

// The letter of a hit target's material: 'M' metal, 'W' wood, 'S' stone and
// the like, 'F' flesh and anything else.
char material_letter(Object* target) {
    Proto* proto = nullptr;
    const int type = obj_art_type(target);
    // Only types 0, 2 and 3 have a material to read here; other targets, and those without a
    // prototype, count as flesh.
    if ((type != 0 && type != 2 && type != 3) || proto_ptr(target->pid, &proto) == -1 || proto == nullptr) {
        return 'F';
    }
    const int material = type == 0 ? proto->item.material : type == 2 ? proto->scenery.material : proto->wall.material;
    if (material >= 0 && material <= 2) return 'M';
    if (material == 3) return 'W';
    if (material >= 4 && material <= 6) return 'S';
    return 'F';
}

}  // namespace

char* gsound_build_weapon_sfx_name(int action, Object* weapon, int hit_mode, Object* target) {
    const char letter = action_letter("RAOFH", action);
    if (letter == '\0') return nullptr;
    const int code = item_weapon_sound_id(weapon);
    // A code outside 1 to 255 cannot be a letter in the name, so 'A' stands in.
    const char sound = code > 0 && code < 256 ? static_cast<char>(code) : 'A';
    int digit = 1;
    // Actions 0 and 2 use digit 1 whatever the hit mode. For the others, hit modes 0, 2 and 4 give
    // 1 and the rest give 2.
    if (action != 0 && action != 2 && hit_mode != 0 && hit_mode != 2 && hit_mode != 4) digit = 2;
    char material = 'X';
    if (letter == 'H' && target != nullptr) {
        const int type = item_weapon_damage_type(nullptr, weapon);
        // Damage types 3, 5 and 6 sound the same on every target, so the material stays 'X'. A hit
        // (action 4) with sound 'P' in hit mode 0 on metal gives "WHP1MXX1".
        if (type != 3 && type != 5 && type != 6) material = material_letter(target);
    }
    std::snprintf(g_name, sizeof g_name, "W%c%c%1d%cXX%1d", letter, sound, digit, material, 1);
    return finish_name();
}

// ---------------------------------------------------------------- file procedures

int gsound_file_open(const char* name, int flags) {
    // Sound files are opened for reading only; a request to read and write is refused.
    if ((flags & kSoundOpenReadWrite) != 0 || name == nullptr) return -1;
    File* file = db_open(name, "rb");
    if (file == nullptr) return -1;
    // Closed slots are reused and the table is never compacted, so the handles of other open files
    // stay valid. Handle 0 is a normal handle and -1 the failure.
    for (size_t i = 0; i < g_files.size(); ++i) {
        if (g_files[i] == nullptr) {
            g_files[i] = file;
            return int(i);
        }
    }
    g_files.push_back(file);
    return int(g_files.size() - 1);
}

namespace {
File* file_of(int handle) {
    // Null for a handle out of range and for one already closed, so the procedures below answer a
    // stale handle with -1.
    if (handle < 0 || size_t(handle) >= g_files.size()) return nullptr;
    return g_files[size_t(handle)];
}
}  // namespace

int gsound_file_close(int handle) {
    File* file = file_of(handle);
    if (file == nullptr) return -1;
    // The slot is freed whatever db_close returns, so closing the same handle again fails instead
    // of closing the file twice.
    g_files[size_t(handle)] = nullptr;
    return db_close(file);
}

int gsound_file_read(int handle, void* buffer, unsigned int length) {
    File* file = file_of(handle);
    if (file == nullptr) return -1;
    // With an item size of 1 the count of items read is the count of bytes, which may be short at
    // the end of the file.
    return int(db_read(buffer, 1, length, file));
}

int gsound_file_write(int, const void*, unsigned int) {
    return -1;
}

long gsound_file_seek(int handle, long offset, int whence) {
    File* file = file_of(handle);
    if (file == nullptr) return -1;
    if (db_seek(file, offset, whence) != 0) return -1;
    // The result is the new position from the start of the file, not the 0 of a plain seek.
    return db_tell(file);
}

long gsound_file_tell(int handle) {
    File* file = file_of(handle);
    if (file == nullptr) return -1;
    return db_tell(file);
}

long gsound_file_length(int handle) {
    File* file = file_of(handle);
    if (file == nullptr) return -1;
    return db_filelength(file);
}
