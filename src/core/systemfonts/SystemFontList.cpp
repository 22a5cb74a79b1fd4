/*
 * Lists the files of the fonts fontconfig knows, through a configuration loaded for this one call
 * and destroyed at its end. The result is empty when that configuration cannot be loaded.
 */
#include "systemfonts/SystemFontList.h"

#include "systemfonts/FontRegistry.h"
#include "systemfonts/FontconfigConfig.h"

#include <QFile>
#include <QSet>
#include <fontconfig/fontconfig.h>

namespace vantyr::SystemFontList {

QStringList fontFiles()
{
    // A configuration of our own: the process-wide one is the text system's and was read when
    // the program started.
    FcConfig* config = Fontconfig::loadUserConfig(true);
    if (!config) {
        return {};
    }
    // A collection is listed once per face, always with the same file, so a set keeps each path
    // once; it has no order, hence the sort at the end.
    QSet<QString> files;
    // An empty pattern matches every font.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) {
                continue;
            }
            const QString path = QFile::decodeName(reinterpret_cast<const char*>(file));
            if (!FontRegistry::isInsideOwnFolders(path)) {
                files.insert(path);
            }
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    QStringList sorted(files.cbegin(), files.cend());
    sorted.sort();
    return sorted;
}

} // namespace vantyr::SystemFontList
