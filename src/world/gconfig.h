// The game configuration: every known key with its default, then
// "vantrel2.cfg" from the program's folder, then command-line overrides;
// written back whole at exit.
#pragma once

#include "platform/files/config.h"

extern Config game_config;

bool gconfig_init(int argc, char** argv);
bool gconfig_save();
bool gconfig_exit(bool save);

// The path of the configuration file (empty before gconfig_init).
const char* gconfig_path();
