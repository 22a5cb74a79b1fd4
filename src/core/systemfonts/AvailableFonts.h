#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace vantyr {

// The fonts every program of the user can use at one moment, by PostScript name, as a newly
// started program's fontconfig finds them. A font this program turned on is listed by fontconfig
// under our link to it; it is given here as the file the link stands for, as the font managers
// of other systems name a registered file.
struct AvailableFonts {
    // PostScript name (exactly as the font gives it) -> the absolute paths of its files, in
    // fontconfig's order.
    QHash<QString, QStringList> filesByPostScriptName;
    // PostScript name -> the family fontconfig names first for it.
    QHash<QString, QString> familyByPostScriptName;

    bool contains(const QString& postScriptName) const
    {
        return filesByPostScriptName.contains(postScriptName);
    }
    QStringList files(const QString& postScriptName) const
    {
        return filesByPostScriptName.value(postScriptName);
    }

    // Reads the configuration and caches afresh; takes a moment, so call it off the main thread.
    // Empty when fontconfig cannot be loaded.
    static AvailableFonts read();
};

} // namespace vantyr
