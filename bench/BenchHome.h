#pragma once

#include "text/FontEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <functional>

namespace vantyr::bench {

// Points HOME and the XDG folders at `home` (kept between runs, so that caches written by one
// run serve the next), with an empty "system-fonts" folder for the library's system fonts.
inline void setUpHome(const QString& home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QDir().mkpath(home + QStringLiteral("/system-fonts"));
}

// Runs the event loop until `done` holds.
inline void runUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The font files (ttf, otf) holding one face each under /usr/share/fonts, or under the folder
// VANTYR_BENCH_FONTS names, sorted by path.
inline QStringList singleFaceFontFiles()
{
    const QString fonts = qEnvironmentVariableIsSet("VANTYR_BENCH_FONTS")
                              ? qEnvironmentVariable("VANTYR_BENCH_FONTS")
                              : QStringLiteral("/usr/share/fonts");
    QStringList files;
    QDirIterator it(fonts, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if ((suffix == QLatin1String("ttf") || suffix == QLatin1String("otf")) &&
            FontFace::faceCount(path) == 1) {
            files.append(path);
        }
    }
    files.sort();
    return files;
}

} // namespace vantyr::bench
