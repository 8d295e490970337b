// A configuration's sections, keys and values as plain maps, for comparing a
// configuration with the one read back from its saved file.
#pragma once

#include <map>
#include <string>

#include "platform/files/config.h"

using ConfigContents = std::map<std::string, std::map<std::string, std::string>>;

ConfigContents config_contents(Config* config);
