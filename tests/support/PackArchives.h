#pragma once

#include "basics/Json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// Real zip archives for the pack tests, written with libzip: ordinary members, and the hostile
// ones a pack could carry (names that climb out, links, FIFOs, members that unpack to far more
// than they take).
namespace vantyr::testing {

class ZipWriter {
public:
    // A regular file (mode 0644 unless given, recorded as a Unix member).
    ZipWriter& file(const QString& name, const QByteArray& data, unsigned mode = 0100644);
    // A copy of a file from disk.
    ZipWriter& copy(const QString& name, const QString& sourcePath);
    ZipWriter& folder(const QString& name);
    ZipWriter& symbolicLink(const QString& name, const QString& target);
    // A member with any Unix mode, e.g. S_IFIFO | 0644.
    ZipWriter& special(const QString& name, unsigned mode);
    // `size` zero bytes, deflated: a few KB in the archive.
    ZipWriter& zeros(const QString& name, qint64 size);
    ZipWriter& manifest(const Json& json);

    // Writes the archive; false (with the reason printed) when libzip refuses.
    bool write(const QString& path) const;

private:
    struct Member {
        QString name;
        QByteArray data;
        unsigned mode = 0;
        bool isFolder = false;
    };
    QList<Member> m_members;
};

// One entry of a test manifest: its slug, its name and the PostScript names of its faces (no
// "faces" key when nothing is given and `withFaces` is false).
struct ManifestEntry {
    QString slug;
    QString name;
    QStringList faces;
    bool withFaces = true;
};

Json packManifest(const QString& name, const std::optional<QString>& packId,
                  const QList<ManifestEntry>& entries);

// The pack "Grotesk" (id "grotesk", a manifest without entries) that the update tests install
// again and again: a copy of each {member name below "fonts/", file on disk}, written to `path`,
// its folder made first. False (with the reason printed) when it could not be written.
bool writeGroteskPack(const QString& path, const QList<QPair<QString, QString>>& members);

// The DejaVu faces the pack tests ship, by file name in /usr/share/fonts/truetype/dejavu.
QString dejaVuPath(const QString& fileName);

} // namespace vantyr::testing
