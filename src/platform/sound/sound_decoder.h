// Compressed audio decoder: turns a compressed audio stream (".ACM") into
// 16-bit signed little-endian PCM. The compressed bytes come from a caller's
// byte-source procedure; the decoder calls nothing else of the engine.
#pragma once

#include <cstdint>

// Byte source: fills buffer with up to length bytes, returns the count (0 at the end).
using SoundDecoderReadProc = int (*)(void* user, void* buffer, unsigned int length);

struct SoundDecoder;  // opaque, one per open stream

// Header limits: streams asking for more are refused at open.
constexpr int32_t kSoundDecoderMaxSamples = 1 << 26;      // 128 MiB of PCM
constexpr int32_t kSoundDecoderMaxBlockValues = 1 << 20;  // 4 MiB block buffer

// Opens a decoder over the source. Null (and zero outputs) for a bad header.
SoundDecoder* soundDecoderOpen(SoundDecoderReadProc read, void* user, int* channels, int* rate,
                               int* sample_count);
// Lowers the sample count of a decoder just opened to the most that a stream
// of input_bytes bytes (header included) can hold, for a caller that knows
// the stream's length; returns the sample count now.
int soundDecoderLimitInput(SoundDecoder* decoder, int64_t input_bytes);
// Writes whole samples, at most length bytes; fewer only at the end of the
// stream, when a block cannot be decoded, or when the input ends: a block cut
// short by the end of the input is decoded (the missing bits read as zero)
// and is the last. Returns the bytes written.
int soundDecoderRead(SoundDecoder* decoder, void* buffer, int length);
void soundDecoderClose(SoundDecoder* decoder);
