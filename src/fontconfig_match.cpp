#include "systemfonts/FontconfigMatch.h"

#include <dlfcn.h>

// The program's own definition of FcFontMatch: the dynamic linker looks in the program before
// its libraries, so Qt's font engines and the program's own lookups come here, and what the
// shorter match does not answer goes on to fontconfig's.
extern "C" FcPattern* FcFontMatch(FcConfig* config, FcPattern* pattern, FcResult* result)
{
    static const auto library =
        reinterpret_cast<vantyr::FontconfigMatch::FullMatch>(dlsym(RTLD_NEXT, "FcFontMatch"));
    return vantyr::FontconfigMatch::match(config, pattern, result, library);
}
