/*
 * Asks a freshly loaded fontconfig configuration for all its fonts and files them by PostScript
 * name, replacing links in our own folders by the files they point to. Everything is copied into
 * Qt strings before the fontconfig objects are freed at the end.
 */
#include "systemfonts/AvailableFonts.h"

#include "systemfonts/FontRegistry.h"
#include "systemfonts/FontconfigConfig.h"

#include <QFile>
#include <QFileInfo>
#include <fontconfig/fontconfig.h>

namespace vantyr {

AvailableFonts AvailableFonts::read()
{
    AvailableFonts available;
    FcConfig* config = Fontconfig::loadUserConfig(true);
    if (!config) {
        return available;
    }
    FcPattern* pattern = FcPatternCreate();
    // The empty pattern matches every font; the object set limits each result to these three
    // values.
    FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FILE, FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
                !name) {
                continue;
            }
            FcChar8* file = nullptr;
            QString path;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
                path = QFile::decodeName(reinterpret_cast<const char*>(file));
            }
            // Only our own links are followed. symLinkTarget() is empty for something that is not
            // a link, and the listed path then stays.
            if (!path.isEmpty() && FontRegistry::isInsideOwnFolders(path)) {
                const QString target = QFileInfo(path).symLinkTarget();
                if (!target.isEmpty()) {
                    path = target;
                }
            }
            const QString postScriptName = QString::fromUtf8(reinterpret_cast<const char*>(name));
            available.filesByPostScriptName[postScriptName].append(path);
            FcChar8* family = nullptr;
            // The first font listed with a family decides; later files of the same PostScript name
            // only add their paths.
            if (!available.familyByPostScriptName.contains(postScriptName) &&
                FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                family) {
                available.familyByPostScriptName.insert(
                    postScriptName, QString::fromUtf8(reinterpret_cast<const char*>(family)));
            }
        }
        // Frees the patterns too, and with them the strings that `name`, `file` and `family`
        // pointed into.
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return available;
}

} // namespace vantyr
