#include "packs/FontPackInstaller.h"

#include "basics/FileURL.h"
#include "basics/InputLimits.h"
#include "basics/Logging.h"
#include "packs/FontPackPlan.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/SafeFiles.h"
#include "system/Trash.h"
#include "system/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace vantyr {

namespace {

// A marker holds an id, not a document: anything longer is not one of ours.
constexpr qint64 markerByteLimit = 4096;
constexpr qsizetype baseNameCharacterLimit = 80;
// A file name's limit, less room for " 99".
constexpr qsizetype baseNameByteLimit = inputlimits::nameBytes - 3;
constexpr int lastNumberedName = 99;

const QString fontsFolder = QStringLiteral("fonts");
const QString previewsFolder = QStringLiteral("previews");

QString pathOf(const QUrl& url)
{
    return QDir::cleanPath(FileURL::path(url));
}

bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The first `count` user-perceived characters of `text`, no more than `maxBytes` UTF-8 bytes.
QString leadingGraphemes(const QString& text, qsizetype count, qsizetype maxBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype taken = 0;
    qsizetype bytes = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        bytes += text.mid(end, next - end).toUtf8().size();
        if (bytes > maxBytes) {
            break;
        }
        end = next;
        ++taken;
    }
    return text.left(end);
}

// One archive member to take, split into its folders and its own name.
struct Member {
    qint64 index = 0;
    QStringList folders;
    QString name; // empty for a folder member
};

// True when every part of the member's name can be a file name here.
bool hasWritableNames(const QStringList& parts)
{
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return inputlimits::fitsBytes(part, inputlimits::nameBytes);
    });
}

// Where a member of the chosen slugs goes, or nothing when it is not to be taken. `unsafe`
// counts the members under a chosen slug that were refused, and `unwritable` (when given) those
// of them whose only fault is a name too long to write.
std::optional<std::pair<QString, Member>> placeMember(const ZipArchive::Entry& entry, qint64 index,
                                                      const QSet<QString>& slugs, qint64& unsafe,
                                                      qint64* unwritable = nullptr)
{
    const QString& name = entry.name;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() < 3 || (parts[0] != fontsFolder && parts[0] != previewsFolder) ||
        !slugs.contains(parts[1])) {
        return std::nullopt; // not a member of the documented folders: never read
    }
    const bool isFolder = entry.type == ZipArchive::EntryType::folder;
    QStringList path = parts;
    if (isFolder && path.last().isEmpty()) {
        path.removeLast();
    }
    const bool plain = std::none_of(path.begin(), path.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
    const bool regular = isFolder || entry.type == ZipArchive::EntryType::file;
    if (!plain || !regular || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        ++unsafe;
        return std::nullopt;
    }
    // A name longer than the file system allows could not be written: taken, it would fail the
    // whole install.
    if (!hasWritableNames(path)) {
        ++unsafe;
        if (unwritable) {
            ++*unwritable;
        }
        return std::nullopt;
    }
    Member member;
    member.index = index;
    if (isFolder) {
        member.folders = path;
    } else {
        member.name = path.takeLast();
        member.folders = path;
    }
    return std::make_pair(parts[1], member);
}

// The text of an unpack failure, in the interface language.
FontPackError unpackError(const QString& text)
{
    return FontPackError::unpackFailed(text);
}

// Extracts the members into the temporary folder. Fails on the first error that is not a name
// clash inside the archive (two members of one name: the first stays).
std::optional<FontPackError>
extractMembers(const ZipArchive& archive, safefiles::ConfinedFolder& folder,
               const QStringList& slugs, const QHash<QString, QList<Member>>& membersBySlug,
               const PackUnpackLimits& limits, const std::function<void(qint64, qint64)>& progress)
{
    qint64 budget = limits.maxTotalBytes;
    qint64 clashes = 0;
    qint64 done = 0;
    const auto tooLarge = [&] {
        return unpackError(
            Lf("the pack would unpack to more than %d MB", limits.maxTotalBytes / (1024 * 1024)));
    };
    const auto isClash = [](int code) {
        return code == EEXIST || code == ENOTDIR || code == ELOOP || code == EISDIR;
    };
    for (const QString& slug : slugs) {
        for (const Member& member : membersBySlug.value(slug)) {
            QString error;
            if (member.name.isEmpty()) {
                if (!folder.makeFolders(member.folders, &error)) {
                    if (!isClash(folder.lastError())) {
                        return unpackError(error);
                    }
                    ++clashes;
                }
                continue;
            }
            const int fd = folder.createFile(member.folders, member.name, &error);
            if (fd < 0) {
                if (!isClash(folder.lastError())) {
                    return unpackError(error);
                }
                ++clashes;
                continue;
            }
            const ZipArchive::CopyResult copied = archive.copyTo(member.index, fd, budget, &error);
            ::close(fd);
            if (copied == ZipArchive::CopyResult::tooLarge) {
                return tooLarge();
            }
            if (copied == ZipArchive::CopyResult::failed) {
                return unpackError(error);
            }
        }
        ++done;
        if (progress) {
            progress(done, slugs.size());
        }
    }
    if (clashes > 0) {
        VLOG_ERROR(Logger::pack(), "pack: skipped %ld archive members whose names were taken",
                   long(clashes));
    }
    return std::nullopt;
}

// Moves the top-level items of the slug's two extracted folders into its folder of the install,
// never replacing what is there. Nothing when neither folder was extracted.
std::optional<bool> moveIntoPlace(const QString& temporary, const QString& install,
                                  const QString& slug, QString* error)
{
    const QString destination = install + QLatin1Char('/') + slug;
    bool found = false;
    for (const QString& top : {fontsFolder, previewsFolder}) {
        const QString source = temporary + QLatin1Char('/') + top + QLatin1Char('/') + slug;
        if (!isRealFolder(source)) {
            continue;
        }
        if (!found) {
            if (!QDir().mkpath(destination)) {
                *error = Lf("Couldn't create the folder “%@”.", destination);
                return std::nullopt;
            }
            found = true;
        }
        const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            // Refuses an existing destination itself: an installed file is never replaced.
            fileops::moveItem(source + QLatin1Char('/') + name,
                              destination + QLatin1Char('/') + name);
        }
    }
    return found;
}

// Marks `folder` as the install of the pack with `packId`; a marker that cannot be written is
// logged: the install works without it, only a later update of the pack will not find it.
void writePackMarker(const QString& folder, const QString& packId)
{
    QString error;
    if (!fileops::writeAtomically(folder + QLatin1Char('/') + QLatin1String(packMarkerFileName),
                                  packId.toUtf8(), &error)) {
        VLOG_ERROR(Logger::pack(), "pack: failed to write marker: %s", qUtf8Printable(error));
    }
}

// The folder inside the unpack folder where a new install is gathered before it takes its name.
constexpr const char* newInstallFolder = "install";

// Gives a new install its folder in the packs folder under the first free name of the pack's:
// the base name, then "<base> 2" up to "<base> 99". `claim` makes the folder under that path,
// refusing one that exists (a name taken meanwhile is passed over).
PackResult<QUrl> claimInstallName(const QString& name, const QUrl& packsFolder,
                                  const std::function<bool(const QString&, QString*)>& claim)
{
    const QString folder = pathOf(packsFolder);
    const QString base = packInstallBaseName(name);
    for (int number = 1; number <= lastNumberedName; ++number) {
        const QString path =
            folder + QLatin1Char('/') +
            (number == 1 ? base : base + QLatin1Char(' ') + QString::number(number));
        if (fileops::exists(path)) {
            continue;
        }
        QString error;
        if (claim(path, &error)) {
            return FileURL::fromFolderPath(path);
        }
        if (!fileops::exists(path)) {
            return FontPackError::other(error);
        }
    }
    // clang-format off
    return FontPackError::other(Lf("Every folder name for this pack is taken in the Packs folder (“%@” to “%@ 99”). Remove the ones you no longer need and open the pack again.", base, base));
    // clang-format on
}

// Moves a new install, gathered whole at `staged`, under its name in the packs folder.
PackResult<QUrl> placeNewInstall(const QString& staged, const QString& name,
                                 const QUrl& packsFolder)
{
    return claimInstallName(name, packsFolder, [&](const QString& path, QString* error) {
        QString reason;
        if (fileops::moveItem(staged, path, &reason)) {
            return true;
        }
        VLOG_ERROR(Logger::pack(), "pack: cannot move the install into place: %s",
                   qUtf8Printable(reason));
        *error = Lf("Couldn't create the folder “%@”.", path);
        return false;
    });
}

} // namespace

bool isSafePackFolderName(const QString& name)
{
    if (name.isEmpty() || name.size() > 120) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'-' || u == u'_';
    });
}

std::optional<QUrl> findPackInstall(const QString& packId, const QUrl& packsFolder)
{
    const QString folder = pathOf(packsFolder);
    QDir dir(folder);
    if (packId.isEmpty() || !dir.exists()) {
        return std::nullopt;
    }
    QStringList names =
        dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), scalarLess);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!isRealFolder(path)) {
            continue;
        }
        // Read only from a small regular file: a FIFO or a huge file planted under the
        // marker's name must not stall or flood the install.
        const std::optional<QByteArray> bytes = safefiles::readRegularFile(
            path + QLatin1Char('/') + QLatin1String(packMarkerFileName), markerByteLimit);
        if (!bytes || !bytes->isValidUtf8()) {
            continue;
        }
        if (QString::fromUtf8(*bytes).trimmed() == packId) {
            return FileURL::fromFolderPath(path);
        }
    }
    return std::nullopt;
}

QString packInstallBaseName(const QString& name)
{
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    base = leadingGraphemes(base.trimmed(), baseNameCharacterLimit, baseNameByteLimit);
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) {
        return QStringLiteral("Pack");
    }
    return base;
}

PackResult<QUrl> packInstallFolder(const std::optional<QString>& packId, const QString& name,
                                   const QUrl& packsFolder)
{
    const QString folder = pathOf(packsFolder);
    if (!QDir().mkpath(folder)) {
        return FontPackError::other(Lf("Couldn't create the folder “%@”.", folder));
    }
    const bool hasId = packId && !packId->isEmpty();
    if (hasId) {
        if (const std::optional<QUrl> earlier = findPackInstall(*packId, packsFolder)) {
            return *earlier;
        }
    }
    // mkdir, not mkpath: a folder that appeared meanwhile belongs to someone else.
    const PackResult<QUrl> made =
        claimInstallName(name, packsFolder, [](const QString& path, QString* error) {
            if (QDir().mkdir(path)) {
                return true;
            }
            *error = Lf("Couldn't create the folder “%@”.", path);
            return false;
        });
    if (made.ok() && hasId) {
        writePackMarker(pathOf(made.value()), *packId);
    }
    return made;
}

PackResult<QUrl> unpackPackEntries(const QUrl& packURL, const QList<FontPackEntry>& entries,
                                   const QString& name, const std::optional<QString>& packId,
                                   const QUrl& packsFolder,
                                   const std::function<void(qint64, qint64)>& progress,
                                   const PackUnpackLimits& limits)
{
    QStringList slugs;
    qint64 unsafeSlugs = 0;
    for (const FontPackEntry& entry : entries) {
        if (!isSafePackFolderName(entry.slug)) {
            ++unsafeSlugs;
        } else if (!slugs.contains(entry.slug)) {
            slugs.append(entry.slug);
        }
    }
    if (slugs.isEmpty()) {
        return FontPackError::nothingToInstall();
    }
    if (unsafeSlugs > 0) {
        VLOG_ERROR(Logger::pack(), "pack: skipped %ld entries with unsafe folder names",
                   long(unsafeSlugs));
    }

    // The archive is read before anything is created, so that a pack that cannot be read leaves
    // nothing behind.
    QString openError;
    const std::unique_ptr<ZipArchive> archive =
        ZipArchive::open(FileURL::path(packURL), nullptr, &openError);
    if (!archive) {
        return unpackError(openError);
    }
    const QSet<QString> slugSet(slugs.begin(), slugs.end());
    QHash<QString, QList<Member>> membersBySlug;
    qint64 memberCount = 0;
    qint64 unsafeMembers = 0;
    quint64 declaredBytes = 0;
    const qint64 entryCount = archive->entryCount();
    for (qint64 i = 0; i < entryCount; ++i) {
        const std::optional<ZipArchive::Entry> entry = archive->entry(i);
        if (!entry) {
            continue;
        }
        const auto placed = placeMember(*entry, i, slugSet, unsafeMembers);
        if (!placed) {
            continue;
        }
        if (++memberCount > limits.maxMembers) {
            return unpackError(Lf("the pack holds more than %d files", limits.maxMembers));
        }
        declaredBytes += entry->declaredSize;
        membersBySlug[placed->first].append(placed->second);
    }
    if (unsafeMembers > 0) {
        VLOG_ERROR(Logger::pack(),
                   "pack: skipped %ld archive members that are links, special files or have "
                   "names leaving their folder or too long for a file name",
                   long(unsafeMembers));
    }
    if (membersBySlug.isEmpty()) {
        return unpackError(L("archive has no files for the listed fonts"));
    }
    if (declaredBytes > quint64(limits.maxTotalBytes)) {
        return unpackError(
            Lf("the pack would unpack to more than %d MB", limits.maxTotalBytes / (1024 * 1024)));
    }

    // A new install is put together inside the unpack folder, marker last, and only then moved
    // under its name: a folder with a marker is an installed pack, and an install that fails or is
    // killed must leave nothing that looks like one, nor an empty folder under the pack's name.
    // Only the unpack folder is left, which the next start clears. An update moves its entries
    // into the earlier install, which keeps what it had when the unpack fails.
    const bool hasId = packId && !packId->isEmpty();
    const std::optional<QUrl> earlier =
        hasId ? findPackInstall(*packId, packsFolder) : std::optional<QUrl>();
    const QString packs = pathOf(packsFolder);
    if (!QDir().mkpath(packs)) {
        return FontPackError::other(Lf("Couldn't create the folder “%@”.", packs));
    }
    // What an earlier install left when it was killed is of no use to anyone.
    removeUnpackLeftovers(packsFolder);
    const QString temporary = packs + QLatin1Char('/') + QLatin1String(unpackFolderPrefix) +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto fail = [&](const FontPackError& error) -> PackResult<QUrl> {
        removeItemQuietly(FileURL::fromFolderPath(temporary));
        return error;
    };
    if (!QDir(packs).mkdir(QFileInfo(temporary).fileName())) {
        return fail(FontPackError::other(Lf("Couldn't create the folder “%@”.", temporary)));
    }
    QString error;
    const std::unique_ptr<safefiles::ConfinedFolder> confined =
        safefiles::ConfinedFolder::open(temporary, &error);
    if (!confined) {
        return fail(FontPackError::other(error));
    }
    if (const std::optional<FontPackError> failed =
            extractMembers(*archive, *confined, slugs, membersBySlug, limits, progress)) {
        return fail(*failed);
    }

    // The extracted members lie in "fonts/" and "previews/" of the unpack folder; a new install
    // is gathered beside them.
    const QString install =
        earlier ? pathOf(*earlier) : temporary + QLatin1Char('/') + QLatin1String(newInstallFolder);
    if (!earlier && !QDir(temporary).mkdir(QLatin1String(newInstallFolder))) {
        return fail(FontPackError::other(Lf("Couldn't create the folder “%@”.", install)));
    }
    qint64 counted = 0;
    for (const QString& slug : slugs) {
        const std::optional<bool> found = moveIntoPlace(temporary, install, slug, &error);
        if (!found) {
            return fail(FontPackError::other(error));
        }
        counted += *found ? 1 : 0;
    }
    if (counted == 0) {
        return fail(unpackError(L("archive has no files for the listed fonts")));
    }
    QUrl installed = earlier.value_or(QUrl());
    if (!earlier) {
        if (hasId) {
            writePackMarker(install, *packId);
        }
        const PackResult<QUrl> placed = placeNewInstall(install, name, packsFolder);
        if (!placed.ok()) {
            return fail(placed.error());
        }
        installed = placed.value();
    }
    removeItemQuietly(FileURL::fromFolderPath(temporary));
    return installed;
}

int removeUnpackLeftovers(const QUrl& packsFolder)
{
    const QString packs = pathOf(packsFolder);
    int removed = 0;
    for (const QString& name :
         QDir(packs).entryList({QLatin1String(unpackFolderPrefix) + QLatin1Char('*')},
                               QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = packs + QLatin1Char('/') + name;
        if (!isRealFolder(path)) {
            continue;
        }
        removeItemQuietly(FileURL::fromFolderPath(path));
        ++removed;
    }
    if (removed > 0) {
        VLOG_INFO(Logger::pack(), "pack: removed %ld unpack folders left by an interrupted install",
                  long(removed));
    }
    return removed;
}

std::optional<PackSlugFiles> packSlugFiles(const QUrl& packURL)
{
    const std::unique_ptr<ZipArchive> archive = ZipArchive::open(FileURL::path(packURL));
    if (!archive) {
        return std::nullopt;
    }
    PackSlugFiles slugs;
    const qint64 count = archive->entryCount();
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<ZipArchive::Entry> entry = archive->entry(i);
        if (!entry) {
            continue;
        }
        const QStringList parts = entry->name.split(QLatin1Char('/'));
        if (parts.size() < 3 || !isSafePackFolderName(parts[1])) {
            continue;
        }
        qint64 unsafe = 0;
        qint64 unwritable = 0;
        const bool placed =
            placeMember(*entry, i, QSet<QString>{parts[1]}, unsafe, &unwritable).has_value();
        if (unwritable > 0) {
            slugs.withUnwritableNames.insert(parts[1]);
        } else if (placed && entry->type == ZipArchive::EntryType::file) {
            slugs.withFiles.insert(parts[1]);
        }
    }
    return slugs;
}

StaleTrashResult trashStalePackFolders(const QStringList& names,
                                       const std::optional<QString>& packId,
                                       const QUrl& packsFolder)
{
    StaleTrashResult result;
    std::optional<QUrl> earlier;
    if (packId && !packId->isEmpty()) {
        earlier = findPackInstall(*packId, packsFolder);
    }
    if (!earlier) {
        result.failed = names;
        return result;
    }
    const QString install = pathOf(*earlier);
    for (const QString& name : names) {
        if (!isSafePackFolderName(name)) {
            continue;
        }
        QString error;
        if (Trash::moveToTrash(install + QLatin1Char('/') + name, nullptr, &error)) {
            ++result.trashed;
        } else {
            result.failed.append(name);
            VLOG_ERROR(Logger::pack(), "pack: failed to trash %s: %s", qUtf8Printable(name),
                       qUtf8Printable(error));
        }
    }
    return result;
}

void removeItemQuietly(const QUrl& url)
{
    const QString path = FileURL::path(url);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

} // namespace vantyr
