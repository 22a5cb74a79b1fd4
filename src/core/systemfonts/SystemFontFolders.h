#pragma once

#include "basics/FileURL.h"

#include <QDir>
#include <QString>
#include <QStringList>

// The folders whose fonts belong to the system. The program reads and shows their fonts but never
// activates or deactivates them and never records them as activations: they are on for every
// application already, and the files are not the user's to turn off. The first two are where such
// files live on a Mac (paths in libraries brought over from one keep them); the others are the
// Linux system font folders.
namespace vantyr::SystemFontFolders {

inline const QStringList& all()
{
    static const QStringList folders = {
        QStringLiteral("/System/Library/Fonts"),
        QStringLiteral("/Library/Fonts"),
        QStringLiteral("/usr/share/fonts"),
        QStringLiteral("/usr/local/share/fonts"),
    };
    return folders;
}

// True when `path` lies inside one of the folders (on a "/" boundary, so "/Library/FontsX" is not
// inside "/Library/Fonts"). The path is cleaned first so that ".." cannot step in or out.
inline bool contains(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    for (const QString& folder : all()) {
        if (FileURL::isInside(cleaned, folder)) {
            return true;
        }
    }
    return false;
}

} // namespace vantyr::SystemFontFolders
