// Shared inside the file layer's files (file, file_copy).
#pragma once

#include <cstddef>
#include <cstdio>

// Block size of copies and of measuring gzip streams.
constexpr size_t kFileCopyBlock = 64 * 1024;

// True when the stream begins with the gzip signature; rewinds it either way.
bool file_starts_with_gzip_signature(FILE* stream);
