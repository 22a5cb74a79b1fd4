#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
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

} // namespace vantyr::bench
