/*
 * Copies the sections of a Config and their string values into standard maps, which stay valid
 * after the Config is gone.
 */
#include "support/config_contents.h"

ConfigContents config_contents(Config* config) {
    ConfigContents out;
    for (int32_t s = 0; s < config->count; ++s) {
        auto* section = static_cast<Dict*>(config->entries[s].value);
        // Looking the section up creates it, so one without keys still appears.
        auto& keys = out[config->entries[s].key];
        for (int32_t k = 0; k < section->count; ++k) {
            keys[section->entries[k].key] = *static_cast<char**>(section->entries[k].value);
        }
    }
    return out;
}
