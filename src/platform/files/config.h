// Configuration files: sections of key=value strings on the sorted
// dictionary, read from and written to '[section]' / 'key=value' text files,
// with '[section]key=value' overrides from the command line.
#pragma once

#include <cstdint>

#include "platform/files/dict.h"

// Section names map to section dictionaries; each section maps keys to an
// owned value string (the entry's value holds the char* of the copy).
using Config = Dict;

// Longest line the reader takes in one piece (a longer line arrives in pieces).
constexpr int kConfigLineSize = 256;

bool config_init(Config* config);
bool config_exit(Config* config);
// With through_db the file is found along the search path; otherwise the path
// names a file of the operating system. A file that does not open is no error.
bool config_load(Config* config, const char* path, bool through_db);
bool config_save(Config* config, const char* path, bool through_db);
bool config_cmd_line_parse(Config* config, int argc, char** argv);

bool config_get_string(Config* config, const char* section, const char* key, char** out);
bool config_get_int(Config* config, const char* section, const char* key, int* out);
bool config_get_bool(Config* config, const char* section, const char* key, unsigned char* out);
bool config_get_double(Config* config, const char* section, const char* key, double* out);
bool config_get_int_list(Config* config, const char* section, const char* key, int* out, int n);

bool config_set_string(Config* config, const char* section, const char* key, const char* value);
bool config_set_int(Config* config, const char* section, const char* key, int value);
bool config_set_double(Config* config, const char* section, const char* key, double value);

// One line of a configuration file: a section header changes the reader's
// current section, a key=value line is stored under it. The line is modified.
bool config_parse_line(Config* config, char* line);
// Removes trailing, then leading white space in place.
void config_trim(char* text);
// The reader's current section name ("unknown" until a header is read; kept
// from one file to the next).
const char* config_current_section();
void config_reset_current_section();

// Locale-independent number conversions used for configuration values.
// config_atoi: leading white space, optional sign, decimal digits; saturates
// instead of overflowing. config_strtod: as strtod in the "C" locale.
int config_atoi(const char* text);
double config_strtod(const char* text);
