/*
 * Builds configurations apart from the process's current one, or makes an empty one current. A
 * failed load destroys what it had built, so a caller gets either a complete configuration to
 * destroy or null.
 */
#include "systemfonts/FontconfigConfig.h"

#include "basics/Logging.h"

namespace vantyr::Fontconfig {

FcConfig* loadUserConfig(bool withFonts)
{
    FcConfig* config = FcConfigCreate();
    if (!config) {
        return nullptr;
    }
    // Cache folders are kept in the order they are read, so the in-memory piece must be parsed
    // first.
    if (!FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(userCacheFirstConfig), FcFalse) ||
        !FcConfigParseAndLoad(config, nullptr, FcFalse)) {
        VLOG_ERROR(Logger::activation(), "Couldn't load the fontconfig configuration");
        FcConfigDestroy(config);
        return nullptr;
    }
    if (withFonts && !FcConfigBuildFonts(config)) {
        VLOG_ERROR(Logger::activation(), "Couldn't read the fonts fontconfig knows");
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

void useEmptyConfig()
{
    if (FcConfig* empty = FcConfigCreate()) {
        FcConfigSetCurrent(empty);
        // The current configuration holds a reference of its own.
        FcConfigDestroy(empty);
    }
}

} // namespace vantyr::Fontconfig
