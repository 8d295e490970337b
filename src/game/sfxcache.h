// The sound-effect cache: the compressed bytes of recently played effects,
// kept in a keyed cache (keyed by their effect-list handle) and decoded from
// memory. Its file procedures are what the game sound layer gives the sound
// library for every effect; a file handle is one of 4 open slots.
#pragma once

#include <cstdint>

constexpr int kSfxcSlotCount = 4;

// bytes must be above 0x40000. 0, or -1 (the cache stays disabled).
int sfxc_init(int32_t bytes, const char* folder);
void sfxc_exit();
// Drops every cached effect not open now.
void sfxc_flush();
bool sfxc_is_enabled();

// Sound file procedures over the cache. Paths must lie in the effects folder
// and be listed; writing is refused by the caller.
int sfxc_open(const char* path, int flags);
int sfxc_close(int slot);
int sfxc_read(int slot, void* buffer, unsigned int length);
long sfxc_seek(int slot, long offset, int whence);
long sfxc_tell(int slot);
long sfxc_filelength(int slot);

// The cache's procedures: the file size of a handle, and the file's bytes
// (exactly its listed size; a file whose size changed fails). 0 or -1.
int sfxc_cache_size(int32_t key, int32_t* size);
int sfxc_cache_read(int32_t key, int32_t* size, unsigned char* data);
