// Movie stream decoder: reads a movie file chunk by chunk, runs its opcodes,
// keeps time, streams the sound into a looping sound buffer, keeps the palette
// and decodes pictures into two 8-bit surfaces. The player installs its
// procedures and steps it one frame at a time.
#pragma once

#include <cstdint>

using MveAllocProc = void* (*)(int32_t size);
using MveFreeProc = void (*)(void* block);
// Reads length bytes from file into buffer; true when all came.
using MveReadProc = bool (*)(void* file, void* buffer, int32_t length);
// palette: 768 bytes of 6-bit red, green, blue; first and count select entries.
using MvePaletteProc = void (*)(const uint8_t* palette, int32_t first, int32_t count);
// surface: frame_width x frame_height pixels, pitch = frame_width.
using MveShowProc = void (*)(const uint8_t* surface, int32_t frame_width, int32_t frame_height,
                             int32_t region_x, int32_t region_y, int32_t region_width,
                             int32_t region_height, int32_t x, int32_t y);

// Results.
constexpr int kMveOk = 0;
constexpr int kMveEnd = -1;
constexpr int kMveChunkError = -2;
constexpr int kMveBadHeader = -8;
constexpr int kMveNotOpen = -10;
constexpr int kMveNoSurfaces = -11;

void mveSetMemoryProcs(MveAllocProc alloc, MveFreeProc free);
void mveSetReadProc(MveReadProc read);
// Whether the movie may create a sound buffer on the host audio output.
void mveSetDirectSound(bool enabled);
// Whether the movie may create its two offscreen surfaces.
void mveSetDirectDraw(bool enabled);
void mveSetPaletteProc(MvePaletteProc proc);
void mveSetShowProc(MveShowProc proc);
void mveSetScreen(int32_t screen_width, int32_t screen_height, int32_t unused1, int32_t unused2,
                  int32_t unused3, int32_t unused4, int32_t unused5, int32_t unused6,
                  int32_t blackout_off);
void mveSetVolume(int32_t attenuation);
void mveSetScale(int32_t scale);

int mveOpen(void* file, int32_t x, int32_t y, int32_t track);
int mveStep();
void mveStopSound();
void mveClose();
void mveFrameCounts(int32_t* shown, int32_t* dropped);

// Decodes one audio opcode's data into up to two locked regions (exposed for
// tests): silence when data is null, else a copy or the compressed deltas.
void mveDecodeAudio(const uint8_t* data, int32_t data_length, bool stereo, bool bits16,
                    bool compressed, uint8_t* region1, uint32_t bytes1, uint8_t* region2,
                    uint32_t bytes2);

// The audio step table entry for a delta byte (exposed for tests).
int16_t mveAudioStep(uint8_t delta);
