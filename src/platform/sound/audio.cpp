/*
 * Binds an AudioFileTable to the db file layer and offers it as plain functions. The db_stream
 * functions adapt db calls to the table's untyped streams, and the Audio functions forward to the
 * one table, g_audio. AudioInit resets that table and registers the functions as the sound code's
 * default file access.
 */
#include "platform/sound/audio.h"

#include "platform/files/db.h"
#include "platform/sound/sound.h"

namespace {

void* db_stream_open(const char* name, const char* mode) {
    return db_open(name, mode);
}
int db_stream_close(void* stream) {
    return db_close(static_cast<File*>(stream));
}
int db_stream_read(void* stream, void* buffer, unsigned int length) {
    // With an item size of 1, the item count db_read returns is a count of bytes.
    return int(db_read(buffer, 1, length, static_cast<File*>(stream)));
}
int db_stream_seek(void* stream, long offset, int whence) {
    return db_seek(static_cast<File*>(stream), offset, whence);
}
long db_stream_length(void* stream) {
    return db_filelength(static_cast<File*>(stream));
}

// Names longer than 79 characters are refused, and a file that cannot be opened is reported
// through the debug output.
AudioFileTable g_audio({"Audio", 79, "AudioOpen: Couldn't open %s for read\n", db_stream_open,
                        db_stream_close, db_stream_read, db_stream_seek, db_stream_length});

}  // namespace

int AudioInit(AudioQueryProc query) {
    g_audio.init(query);
    return soundSetDefaultFileIO(AudioOpen, AudioClose, AudioRead, AudioWrite, AudioSeek, AudioTell,
                                 AudioFileSize);
}
void AudioExit() {
    g_audio.exit();
}
int AudioOpen(const char* name, int flags) {
    return g_audio.open(name, flags);
}
int AudioClose(int handle) {
    return g_audio.close(handle);
}
int AudioRead(int handle, void* buffer, unsigned int length) {
    return g_audio.read(handle, buffer, length);
}
int AudioWrite(int handle, const void* buffer, unsigned int length) {
    return g_audio.write(handle, buffer, length);
}
long AudioSeek(int handle, long offset, int whence) {
    return g_audio.seek(handle, offset, whence);
}
long AudioTell(int handle) {
    return g_audio.tell(handle);
}
long AudioFileSize(int handle) {
    return g_audio.filelength(handle);
}
