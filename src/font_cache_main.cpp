// vantyr-font-cache: rebuilds the fontconfig caches of the font folders it is given, with the
// configuration Vantyr writes caches with (the user's cache folder first). A folder that is gone
// has its cache removed. Exits with 1 when a cache could not be written.
//
// Vantyr runs several of these side by side after turning many fonts on or off: FreeType maps
// every font file it reads into memory, and threads of one process mapping and unmapping files
// wait for each other, while processes do not.
#include "systemfonts/FontconfigConfig.h"

#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    FcConfig* config = FcConfigCreate();
    if (!config ||
        !FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(vantyr::Fontconfig::userCacheFirstConfig),
            FcFalse) ||
        !FcConfigParseAndLoad(config, nullptr, FcFalse)) {
        std::fprintf(stderr, "vantyr-font-cache: couldn't load the fontconfig configuration\n");
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const auto* folder = reinterpret_cast<const FcChar8*>(argv[i]);
        struct stat st;
        if (::stat(argv[i], &st) != 0 || !S_ISDIR(st.st_mode)) {
            FcDirCacheUnlink(folder, config);
        } else if (FcCache* cache = FcDirCacheRead(folder, FcTrue, config)) {
            FcDirCacheUnload(cache);
        } else {
            std::fprintf(stderr, "vantyr-font-cache: couldn't update the cache of %s\n", argv[i]);
            status = 1;
        }
    }
    FcConfigDestroy(config);
    return status;
}
