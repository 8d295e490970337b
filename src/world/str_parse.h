// List parsers: read one comma-separated item at a time from a value of the
// data folder's text tables through a cursor (a pointer into writable text
// that each call advances). Each call lowercases the remaining text in place.
#pragma once

using StrParseLookup = int (*)(const char* item, int* out);

int strParseInt(char** cursor, int* out);
int strParseKeyValue(char** cursor, const char* key, int* out, const char* separators);
// The name is cut to name_size - 1 characters.
int strParseNameAndInt(char** cursor, char* name, int name_size, int* out, const char* separators);
// NAME:INTEGER into a name buffer of kStrParseNameSize bytes (cut to fit).
constexpr int kStrParseNameSize = 40;
int strParseStrAndInt(char** cursor, char* name, int* out, const char* separators);
int strParseStrFromFunc(char** cursor, int* out, StrParseLookup lookup);
int strParseStrFromList(char** cursor, int* out, const char* const* names, int count);
