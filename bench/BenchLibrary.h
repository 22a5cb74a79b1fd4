#pragma once
// The benchmarks' library of distinct font faces: renamed copies of the fonts of Debian's
// fonts-* packages that scripts/bench-library makes once into a cache folder. Every benchmark
// that needs a large real library reads this one, so that their figures can be compared.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <ctime>
#include <optional>

namespace vantyr::bench {

struct Library {
    QString fontsFolder; // the font files, in subfolders of 150
    qint64 faces = 0;
};

// Makes the library when it is not there yet (which takes a few minutes and a few GB) and
// returns it; nothing when it could not be made. The first call may take long; later calls and
// later runs find it made.
inline std::optional<Library> library(qint64 faces = 20000)
{
    static std::optional<Library> made = [faces]() -> std::optional<Library> {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    return made;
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
