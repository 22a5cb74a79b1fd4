/*
 * Builds zip archives and manifests for the pack tests. The ZipWriter calls just queue members in
 * memory and return the writer for chaining; write() then hands them to libzip in the order they
 * were added. Member names go in unchecked, so a test can store paths that a normal packer would
 * not. The queue is left as it was, so one writer can write several archives.
 */
#include "support/PackArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>

namespace vantyr::testing {

ZipWriter& ZipWriter::file(const QString& name, const QByteArray& data, unsigned mode)
{
    m_members.append({name, data, mode, false});
    return *this;
}

ZipWriter& ZipWriter::copy(const QString& name, const QString& sourcePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(sourcePath));
    }
    return file(name, source.readAll());
}

ZipWriter& ZipWriter::folder(const QString& name)
{
    m_members.append({name, {}, S_IFDIR | 0755, true});
    return *this;
}

ZipWriter& ZipWriter::symbolicLink(const QString& name, const QString& target)
{
    // A zip stores a link as a member whose data is the target path; the mode is what marks it as
    // a link.
    return file(name, target.toUtf8(), S_IFLNK | 0777);
}

ZipWriter& ZipWriter::special(const QString& name, unsigned mode)
{
    return file(name, {}, mode);
}

ZipWriter& ZipWriter::zeros(const QString& name, qint64 size)
{
    return file(name, QByteArray(qsizetype(size), '\0'));
}

ZipWriter& ZipWriter::manifest(const Json& json)
{
    return file(QStringLiteral("manifest.json"), json::dumpPretty(json));
}

bool ZipWriter::write(const QString& path) const
{
    // ZIP_EXCL refuses a file that exists, so an older archive has to go first.
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) {
        std::fprintf(stderr, "zip_open failed: %d\n", error);
        return false;
    }
    for (const Member& member : m_members) {
        const QByteArray name = member.name.toUtf8();
        zip_int64_t index = -1;
        if (member.isFolder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip frees the copy when it closes the archive.
            void* data = nullptr;
            // An empty member passes a null pointer with length 0, and the last argument then
            // tells libzip there is nothing to free.
            if (!member.data.isEmpty()) {
                data = std::malloc(size_t(member.data.size()));
                std::memcpy(data, member.data.constData(), size_t(member.data.size()));
            }
            zip_source_t* source =
                zip_source_buffer(archive, data, zip_uint64_t(member.data.size()), data ? 1 : 0);
            // With ZIP_FL_OVERWRITE a file name added twice keeps the later data instead of
            // failing.
            index = zip_file_add(archive, name.constData(), source,
                                 ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // libzip owns the source only once it has been added; after a failure it is still
                // ours to free.
                zip_source_free(source);
            }
        }
        if (index < 0) {
            std::fprintf(stderr, "cannot add %s: %s\n", name.constData(), zip_strerror(archive));
            zip_discard(archive);
            return false;
        }
        if (member.mode != 0) {
            // The Unix mode sits in the upper 16 bits: 0100644 is 0x81A4 and is stored as
            // 0x81A40000.
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(member.mode) << 16);
        }
    }
    // The archive is written to disk here. When that fails it stays open, so it has to be
    // discarded.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "zip_close failed: %s\n", zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

Json packManifest(const QString& name, const std::optional<QString>& packId,
                  const QList<ManifestEntry>& entries)
{
    Json manifest = Json::object();
    manifest["format"] = 1;
    manifest["name"] = name;
    if (packId) {
        manifest["packId"] = *packId;
    }
    Json fonts = Json::array();
    for (const ManifestEntry& entry : entries) {
        Json item = Json::object();
        item["slug"] = entry.slug;
        item["name"] = entry.name;
        // An empty "faces" list and a missing key are different manifests: withFaces without names
        // gives the first, withFaces off without names the second.
        if (entry.withFaces || !entry.faces.isEmpty()) {
            Json faces = Json::array();
            for (const QString& face : entry.faces) {
                faces.push_back(Json{{"postScriptName", json::toStd(face)}});
            }
            item["faces"] = faces;
        }
        item["files"] = Json::array();
        fonts.push_back(item);
    }
    manifest["fonts"] = fonts;
    return manifest;
}

bool writeGroteskPack(const QString& path, const QList<QPair<QString, QString>>& members)
{
    ZipWriter writer;
    writer.manifest(packManifest(QStringLiteral("Grotesk"), QStringLiteral("grotesk"), {}));
    for (const auto& [name, source] : members) {
        // A member "A.ttf" ends up as "fonts/A.ttf".
        writer.copy(QStringLiteral("fonts/") + name, source);
    }
    // libzip does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writer.write(path);
}

QString dejaVuPath(const QString& fileName)
{
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + fileName;
}

} // namespace vantyr::testing
