#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Zip archives read in process with libzip. Nothing here runs a program or interprets a member's
// name as a path: deciding which members to take and where they may go is the caller's.
namespace vantyr {

class ZipArchive {
public:
    // What a member says it is. Only Unix archivers record links and special files; other
    // archivers' members are files, or folders when their name ends in "/".
    enum class EntryType { file, folder, symbolicLink, other };

    struct Entry {
        // The name as stored, decoded as UTF-8 (or as the old DOS code page when the archive
        // does not mark it as UTF-8).
        QString name;
        EntryType type = EntryType::file;
        // The uncompressed size the archive claims; a damaged or hostile archive may lie.
        quint64 declaredSize = 0;
    };

    enum class OpenError {
        // No regular file at the path.
        missing,
        // A file, but not a zip archive (or a damaged one).
        notAnArchive,
    };

    // Opens the regular file at `path` for reading. `error` receives the kind of failure and
    // `description` libzip's or the system's text.
    static std::unique_ptr<ZipArchive> open(const QString& path, OpenError* error = nullptr,
                                            QString* description = nullptr);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    qint64 entryCount() const;
    // Nothing for an index the archive cannot describe.
    std::optional<Entry> entry(qint64 index) const;
    // The index of the member with exactly this name.
    std::optional<qint64> find(const QString& name) const;

    // Up to `limit` bytes of a member's uncompressed content, whatever its declared size says.
    // Nothing when it cannot be read (a CRC or decompression error included).
    std::optional<QByteArray> read(qint64 index, qint64 limit, QString* error = nullptr) const;

    enum class CopyResult { done, tooLarge, failed };
    // Writes a member's uncompressed content to `fd`, counting every byte against `budget`
    // (decreased by what was written): `tooLarge` as soon as the content would pass it, whatever
    // size the archive declared.
    CopyResult copyTo(qint64 index, int fd, qint64& budget, QString* error = nullptr) const;

private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> d;
};

} // namespace vantyr
