// The Audio set of sound file procedures: like the Audiof set in
// platform/audio_file.h, over the data-file layer, so that sounds can come
// from the data archives.
#pragma once

#include "platform/sound/audio_file.h"

int AudioInit(AudioQueryProc query);
void AudioExit();
int AudioOpen(const char* name, int flags);
int AudioClose(int handle);
int AudioRead(int handle, void* buffer, unsigned int length);
int AudioWrite(int handle, const void* buffer, unsigned int length);
long AudioSeek(int handle, long offset, int whence);
long AudioTell(int handle);
long AudioFileSize(int handle);
