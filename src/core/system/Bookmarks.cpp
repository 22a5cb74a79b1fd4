#include "system/Bookmarks.h"

#include "basics/FileURL.h"
#include "basics/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQueue>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vantyr::Bookmarks {

namespace {

constexpr const char* kKind = "vantyr-folder-bookmark";
// Folders looked at while searching for a moved folder: enough for the neighbourhood of the old
// place, small enough that a missing folder never stalls the start-up load.
constexpr int kSearchBudget = 5000;
constexpr int kSearchDepth = 3;

struct Record {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    QString volume;
    // Creation time in nanoseconds where the file system keeps one. Inode numbers are handed out
    // again as soon as a folder is deleted, so the inode alone could lead to an unrelated folder.
    std::optional<qint64> birth;
};

struct Identity {
    bool isDirectory = false;
    quint64 device = 0;
    quint64 inode = 0;
    std::optional<qint64> birth;
};

// With `mount` false an automount point at the end of `path` is looked at as it is, not mounted.
std::optional<Identity> identityOf(const QString& path, bool followLinks, bool mount)
{
    struct statx stx;
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | (mount ? 0 : AT_NO_AUTOMOUNT);
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), flags,
                STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0) {
        return std::nullopt;
    }
    Identity id;
    id.isDirectory = S_ISDIR(stx.stx_mode);
    id.device = quint64(makedev(stx.stx_dev_major, stx.stx_dev_minor)); // as stat() gives st_dev
    id.inode = stx.stx_ino;
    if (stx.stx_mask & STATX_BTIME) {
        id.birth = qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
    }
    return id;
}

bool isSameFolder(const Identity& id, const Record& record)
{
    return id.device == record.device && id.inode == record.inode &&
           (!id.birth || !record.birth || *id.birth == *record.birth);
}

Error error(const QString& message)
{
    return Error{0, message};
}

std::optional<Record> parseRecord(const QByteArray& data)
{
    const std::optional<Json> value = json::parse(data);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    const auto kind = value->find("kind");
    const auto path = value->find("path");
    const auto device = value->find("device");
    const auto inode = value->find("inode");
    const auto volume = value->find("volume");
    if (kind == value->end() || !kind->is_string() || kind->get<std::string>() != kKind ||
        path == value->end() || !path->is_string() || device == value->end() ||
        !device->is_number_unsigned() || inode == value->end() || !inode->is_number_unsigned() ||
        volume == value->end() || !volume->is_string()) {
        return std::nullopt;
    }
    Record record{json::toQString(path->get<std::string>()), device->get<quint64>(),
                  inode->get<quint64>(), json::toQString(volume->get<std::string>()), std::nullopt};
    const auto birth = value->find("birth");
    if (birth != value->end() && birth->is_number_integer()) {
        record.birth = birth->get<qint64>();
    }
    if (!QDir::isAbsolutePath(record.path) || !QDir::isAbsolutePath(record.volume)) {
        return std::nullopt;
    }
    return record;
}

// Breadth-first search below `start` for the directory with the given identity, staying on its
// device and never following symbolic links.
QString findByIdentity(const QString& start, const Record& record, int& budget)
{
    QQueue<std::pair<QString, int>> queue;
    queue.enqueue({start, 0});
    while (!queue.isEmpty() && budget > 0) {
        const auto [folder, depth] = queue.dequeue();
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir) {
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
                continue;
            }
            const QString child = (folder == QLatin1String("/") ? QString() : folder) +
                                  QLatin1Char('/') + QFile::decodeName(entry->d_name);
            // Never mounts: an automount point below stays a folder of another device.
            const std::optional<Identity> id = identityOf(child, false, false);
            if (!id || !id->isDirectory) {
                continue;
            }
            if (--budget <= 0) {
                break;
            }
            if (id->device != record.device) {
                continue;
            }
            if (isSameFolder(*id, record)) {
                ::closedir(dir);
                return child;
            }
            if (depth + 1 < kSearchDepth) {
                queue.enqueue({child, depth + 1});
            }
        }
        ::closedir(dir);
    }
    return QString();
}

} // namespace

QByteArray makeRecord(const QString& path, quint64 device, quint64 inode, const QString& volume,
                      std::optional<qint64> birth)
{
    Json object = Json::object();
    object["kind"] = kKind;
    object["path"] = json::toStd(path);
    object["device"] = device;
    object["inode"] = inode;
    object["volume"] = json::toStd(volume);
    if (birth) {
        object["birth"] = *birth;
    }
    return json::dumpCompact(object);
}

Result<QByteArray> make(const QUrl& folder)
{
    const QString path = FileURL::path(folder);
    const std::optional<Identity> id = identityOf(path, true, true);
    if (!id) {
        return error(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!id->isDirectory) {
        return error(QStringLiteral("Not a folder"));
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return makeRecord(path, id->device, id->inode,
                      volumeRoot(canonical.isEmpty() ? path : canonical), id->birth);
}

Result<Resolution> resolve(const QByteArray& data, Mounting mounting)
{
    const std::optional<Record> record = parseRecord(data);
    if (!record) {
        return error(QStringLiteral("The bookmark data is not in a form this program can read."));
    }
    const bool mount = mounting == Mounting::allowed;
    if (!mount) {
        // Walking a path into an automount point that nothing is mounted on mounts it, so such a
        // volume counts as not mounted, just like one missing from the table.
        const QHash<QString, QString> mounts = mountTypes(readMountInfo());
        if ((record->volume != QLatin1String("/") && !mounts.contains(record->volume)) ||
            mounts.value(volumeRoot(record->path, mounts.keys())) == QLatin1String("autofs")) {
            return error(QStringLiteral("The volume %1 is not mounted.").arg(record->volume));
        }
    }
    if (const std::optional<Identity> id = identityOf(record->path, true, mount);
        id && id->isDirectory) {
        return Resolution{FileURL::fromFolderPath(record->path), !isSameFolder(*id, *record)};
    }
    // The folder is not at its path: look for it near its old place on its own volume, in the
    // nearest folder above it that still exists and in the one above that.
    const std::optional<Identity> volume = identityOf(record->volume, true, mount);
    if (!volume || volume->device != record->device) {
        return error(QStringLiteral("The volume %1 is not available.").arg(record->volume));
    }
    QString ancestor = QFileInfo(record->path).path();
    while (!QFileInfo(ancestor).isDir() && ancestor != record->volume &&
           ancestor != QLatin1String("/")) {
        ancestor = QFileInfo(ancestor).path();
    }
    int budget = kSearchBudget;
    for (int level = 0; level < 2 && FileURL::isPath(ancestor, record->volume); ++level) {
        const QString found = findByIdentity(ancestor, *record, budget);
        if (!found.isEmpty()) {
            return Resolution{FileURL::fromFolderPath(found), true};
        }
        if (ancestor == record->volume || ancestor == QLatin1String("/")) {
            break;
        }
        ancestor = QFileInfo(ancestor).path();
    }
    return error(QStringLiteral("The folder %1 could not be found.").arg(record->path));
}

bool startAccess(const QUrl& folder)
{
    const QByteArray path = QFile::encodeName(FileURL::path(folder));
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.constData(), R_OK | X_OK) == 0;
}

void stopAccess(const QUrl&) {}

QString unescapeMountPath(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QByteArray readMountInfo()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHash<QString, QString> mountTypes(const QByteArray& mountInfo)
{
    QHash<QString, QString> types;
    // Fields: id, parent id, major:minor, root, mount point, options, optional fields ending with
    // "-", then the file-system type. Lines come in mount order, so a file system mounted over an
    // automount point comes after it and is the one on top.
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() > 4) {
            types.insert(unescapeMountPath(fields[4]),
                         separator > 0 && separator + 1 < fields.size()
                             ? QString::fromLatin1(fields[separator + 1])
                             : QString());
        }
    }
    return types;
}

QStringList mountPoints()
{
    return mountTypes(readMountInfo()).keys();
}

QString volumeRoot(const QString& path)
{
    return volumeRoot(path, mountPoints());
}

QString volumeRoot(const QString& path, const QStringList& mountPoints)
{
    QString best = QStringLiteral("/");
    for (const QString& point : mountPoints) {
        if (FileURL::isPath(path, point) && point.size() > best.size()) {
            best = point;
        }
    }
    return best;
}

} // namespace vantyr::Bookmarks
