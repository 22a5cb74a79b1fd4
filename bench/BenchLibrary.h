#pragma once
// The benchmarks' library of distinct font faces: renamed copies of the fonts of Debian's
// fonts-* packages that scripts/bench-library makes once into a cache folder. Every benchmark
// that needs a large real library reads this one, so that their figures can be compared.

#include "fonts/FontParser.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace vantyr::bench {

// The cache folder of the user who runs the benchmark, read before any benchmark gives the
// process a home of its own: the library is made once there and found there by every run.
inline const QString userCacheHome = [] {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    return xdg.isEmpty() ? qEnvironmentVariable("HOME") + QStringLiteral("/.cache") : xdg;
}();

struct Library {
    QString fontsFolder; // the font files, in subfolders of 150
    qint64 faces = 0;
};

// Makes the library when it is not there yet (which takes a few minutes and a few GB) and
// returns it; nothing when it could not be made. The first call may take long; later calls and
// later runs find it made.
inline std::optional<Library> library(qint64 faces = 20000)
{
    static QHash<qint64, std::optional<Library>> made;
    if (const auto it = made.constFind(faces); it != made.constEnd()) {
        return it.value();
    }
    return made[faces] = [faces]() -> std::optional<Library> {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!environment.contains(QStringLiteral("VANTYR_BENCH_LIBRARY"))) {
            environment.insert(QStringLiteral("VANTYR_BENCH_LIBRARY"),
                               userCacheHome +
                                   QStringLiteral("/vantyr-bench/library-%1").arg(faces));
        }
        make.setProcessEnvironment(environment);
        make.start(QStringLiteral(VANTYR_SOURCE_DIR "/scripts/bench-library"),
                   {QString::number(faces)});
        if (!make.waitForFinished(-1) || make.exitStatus() != QProcess::NormalExit ||
            make.exitCode() != 0) {
            return std::nullopt;
        }
        const QString root =
            QString::fromLocal8Bit(make.readAllStandardOutput()).trimmed().section(u'\n', -1);
        QFile marker(root + QStringLiteral("/faces.txt"));
        if (root.isEmpty() || !marker.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // "20000 v1": the face count, then the generator's version.
        const qint64 count = marker.readAll().trimmed().split(' ').value(0).toLongLong();
        return Library{root + QStringLiteral("/fonts"), count};
    }();
}

// The library size a benchmark reads: `usual`, or VANTYR_BENCH_FACES when set (to measure at
// another size, or where the disk has no room for the usual one).
inline qint64 facesWanted(qint64 usual)
{
    const qint64 asked = qEnvironmentVariableIntValue("VANTYR_BENCH_FACES");
    return asked > 0 ? asked : usual;
}

// Every face of the library of `faces` distinct faces, read from its files by the parser as the
// program reads a library, in the order of the files' paths; nothing when it cannot be made.
inline QList<Font> libraryFonts(qint64 faces)
{
    const std::optional<Library> made = library(faces);
    if (!made) {
        return {};
    }
    QList<QUrl> urls;
    QDirIterator it(made->fontsFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        urls.append(QUrl::fromLocalFile(it.next()));
    }
    std::sort(urls.begin(), urls.end());
    QList<Font> fonts = FontParser::parseAll(urls);
    std::fprintf(stderr, "library: %lld faces read from %lld files of %s\n",
                 static_cast<long long>(fonts.size()), static_cast<long long>(urls.size()),
                 qPrintable(made->fontsFolder));
    return fonts;
}

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine, so that a parent
// can time a child from the moment it started it.
inline qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace vantyr::bench
