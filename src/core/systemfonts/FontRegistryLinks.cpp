// Making and removing the links that stand for fonts turned on, and looking after the folders
// that hold them.
#include "systemfonts/FontRegistry.h"

#include "basics/BackgroundTasks.h"
#include "basics/Logging.h"
#include "systemfonts/FontRegistryInternals.h"
#include "systemfonts/SystemFontFolders.h"
#include "text/FontEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantyr {

using namespace fontregistry;

namespace {

// What stands where a font's link belongs.
enum class LinkPlace { free, stale, alreadyThisFilesLink };

// The checks of a file about to be linked at `link` that read only the file system, so that any
// thread may make them: the file is a readable font file, and `link` is free, a link of ours to a
// file that is gone (`stale`, replaced), or already this file's link (told as
// alreadyRegistered).
Result<LinkPlace> checkLinkable(const QString& path, const QString& link)
{
    const QByteArray file = encoded(path);
    struct stat st;
    // stat follows links, so a path that is itself a link is judged by the file it leads to.
    if (::stat(file.constData(), &st) != 0) {
        const int error = errno;
        // ENOTDIR means that a part of the path is no folder, as in /a/b.ttf/c, so nothing can be
        // there: the same as a missing file. Any other error, such as a refusal on a folder above,
        // does not say that the file is gone and is told with the system's own text.
        if (error == ENOENT || error == ENOTDIR) {
            return Error{FontRegistryError::fileNotFound,
                         QStringLiteral("No such file: %1").arg(path)};
        }
        return fileSystemError(error, QStringLiteral("Can't reach %1").arg(path));
    }
    // Folders, pipes and devices end here, before faceCount would try to open one.
    if (!S_ISREG(st.st_mode)) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a font file: %1").arg(path)};
    }
    // Asked before the faces are counted, so that a refusal is told as missing permission and not
    // as a file in the wrong format.
    if (::access(file.constData(), R_OK) != 0) {
        return fileSystemError(errno, QStringLiteral("Can't read %1").arg(path));
    }
    const QByteArray linkBytes = encoded(link);
    LinkPlace place = LinkPlace::free;
    struct stat linkStat;
    // lstat looks at the name itself. With stat, a link whose file is gone would look like a free
    // name. When lstat fails for another reason than a missing name, `place` stays `free` and
    // placeLink meets the error.
    if (::lstat(linkBytes.constData(), &linkStat) == 0) {
        if (!S_ISLNK(linkStat.st_mode)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("Something else is in the way at %1").arg(link)};
        }
        const QByteArray target = readLink(linkBytes);
        // Compared byte for byte: a link that reaches the same file by another spelling of its
        // path is not taken for this one. Returning here also spares an already linked file the
        // reading below.
        if (target == file) {
            return LinkPlace::alreadyThisFilesLink;
        }
        // Only a link that leads nowhere may be replaced. One that still reaches another file, or
        // whose file cannot be looked at, keeps its name.
        if (!isDangling(linkBytes)) {
            return Error{FontRegistryError::registrationFailed,
                         QStringLiteral("The link name %1 is taken by %2")
                             .arg(link, QFile::decodeName(target))};
        }
        place = LinkPlace::stale;
    }
    // Read as the font engine reads every font file: opened without blocking, read without a
    // mapping (threads that map files side by side wait for each other).
    if (FontFace::faceCount(path) <= 0) {
        return Error{FontRegistryError::unrecognizedFormat,
                     QStringLiteral("Not a readable font file: %1").arg(path)};
    }
    return place;
}

// Makes the link, a stale one replaced in one step so that no reader sees the name missing;
// 0 or the error.
int placeLink(const QByteArray& file, const QByteArray& link, LinkPlace place)
{
    // symlink never replaces anything: if the name was taken after checkLinkable saw it free, this
    // gives EEXIST and what stands there stays.
    if (place != LinkPlace::stale) {
        return ::symlink(file.constData(), link.constData()) == 0 ? 0 : errno;
    }
    // The new link is made beside the old one, x.ttf.new next to x.ttf, because rename replaces a
    // name in one step only within a file system. A leftover of that name would make symlink fail,
    // so it is removed first.
    const QByteArray temporary = link + ".new";
    ::unlink(temporary.constData());
    if (::symlink(file.constData(), temporary.constData()) != 0) {
        return errno;
    }
    if (::rename(temporary.constData(), link.constData()) != 0) {
        // Kept before the unlink below, which may set errno anew.
        const int error = errno;
        ::unlink(temporary.constData());
        return error;
    }
    return 0;
}

} // namespace

namespace fontregistry {

// readlink adds no terminating zero, so the length has to come from its return value.
QByteArray readLink(const QByteArray& link)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    // A result that fills the whole buffer may have been cut short, and half a path must not be
    // compared or shown as a target; it counts as no link.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    return QByteArray(buffer, n);
}

// The lstat check is not redundant: readLink answers empty for anything that is no link, so an
// empty `target` would otherwise match an ordinary file.
bool isOwnLink(const QByteArray& link, const QByteArray& target)
{
    struct stat st;
    return ::lstat(link.constData(), &st) == 0 && S_ISLNK(st.st_mode) && readLink(link) == target;
}

// stat follows the link to its end. Only the two errors that mean "not there" count: after a
// refusal or an I/O error the file may well exist, and callers delete or replace links on the
// strength of this answer.
bool isDangling(const QByteArray& link)
{
    struct stat st;
    return ::stat(link.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// `path` must be the full path of `entry`, since it is what gets looked at when the type is
// unknown. The link itself is judged, not what it leads to.
bool isLinkEntry(const dirent& entry, const QByteArray& path)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_LNK;
    }
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Returns false when the folder can't be opened for a reason other than being gone, or can't be
// removed. Links are removed whatever their target, so pass only folders that unlinkWholeFolders
// has renamed or takenOutFolders has found.
bool removeTakenOutFolder(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir) {
        return errno == ENOENT;
    }
    const QByteArray prefix = folder + '/';
    while (const dirent* entry = ::readdir(dir)) {
        // The entries "." and ".." are folders and fail this test like every other entry that is
        // no link. Whatever stays makes the rmdir below fail, which is how foreign files keep
        // their folder.
        if (const QByteArray link = prefix + entry->d_name; isLinkEntry(*entry, link)) {
            ::unlink(link.constData());
        }
    }
    ::closedir(dir);
    // Gone meanwhile: whoever else was removing it has done so.
    if (::rmdir(folder.constData()) == 0 || errno == ENOENT) {
        return true;
    }
    VLOG_ERROR(Logger::activation(), "Left %s in place: it holds more than links (%s)",
               folder.constData(), std::strerror(errno));
    return false;
}

} // namespace fontregistry

// linkFonts gives one result for each path, so there is always a first one here.
Result<void> FontRegistry::linkFont(const QString& path, FontScope scope)
{
    return linkFonts(QStringList{path}, scope).first();
}

// Works in three steps: the link names are worked out, the links are removed side by side, and the
// changed folders are noted once all threads are done. The answers stand in the order of `paths`.
// Unlike unregisterLinked, this neither releases the app's own hold on a font nor starts a cache
// update.
QList<bool> FontRegistry::unlinkFonts(const QStringList& paths, FontScope scope)
{
    struct Link {
        QByteArray link;
        QByteArray target;
        bool removed = false;
    };
    std::vector<Link> links;
    links.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        const QString cleaned = QDir::cleanPath(path);
        // Process fonts have no links, system fonts are never turned off, and a relative path
        // can't name a link's target. Such a path keeps its place in the list with an empty link,
        // which the threads skip and which is answered with false.
        const bool ours = scope != FontScope::process && QDir::isAbsolutePath(cleaned) &&
                          !SystemFontFolders::contains(cleaned);
        links.push_back(
            {ours ? encoded(linkPath(cleaned, scope)) : QByteArray(), encoded(cleaned)});
    }
    // Removing a link whose target does not fit in its inode frees a block, and on a disk that
    // discards freed blocks at once each removal waits for the device: side by side they overlap.
    tasks::parallelFor(qsizetype(links.size()), 16, [&links](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            Link& entry = links[size_t(i)];
            // Checked right before the removal, so that a file, or a link to another font, under
            // the same name is left alone. For a path listed twice only one unlink can succeed, so
            // true is given once.
            if (entry.link.isEmpty() || !isOwnLink(entry.link, entry.target)) {
                continue;
            }
            entry.removed = ::unlink(entry.link.constData()) == 0;
        }
    });
    QList<bool> removed;
    removed.reserve(paths.size());
    for (const Link& entry : links) {
        if (entry.removed) {
            // Called here and not in the threads above, so that the registry's notes are changed
            // by the calling thread alone.
            markChanged(parentOf(QFile::decodeName(entry.link)), scope);
        }
        removed.append(entry.removed);
    }
    return removed;
}

// Turns off many fonts with one rename for each folder instead of one unlink for each link. This
// works only for a folder in which every entry is among the links wanted gone. False means that
// this call did not take the path's link away; unlinkFonts can still remove it singly.
QList<bool> FontRegistry::unlinkWholeFolders(const QStringList& paths, FontScope scope)
{
    QList<bool> removed(paths.size(), false);
    if (scope == FontScope::process || !m_spreadsLinks) {
        return removed;
    }
    struct Folder {
        QByteArray path;
        QByteArray hiddenPath;
        // The names of the links wanted gone in it, with the files they lead to.
        QHash<QByteArray, QByteArray> links;
        // Those found there; the folder is taken out only when it holds nothing else.
        QSet<QByteArray> found;
        bool takenOut = false;
    };
    std::vector<Folder> folders;
    // Holds indexes into `folders`, not pointers, because the vector moves its elements as it
    // grows.
    QHash<QByteArray, size_t> folderOf;
    // For each path: its folder and its link's name; no folder for a path that has no link.
    std::vector<std::pair<size_t, QByteArray>> linkOf(size_t(paths.size()), {SIZE_MAX, {}});
    // The hidden name lies directly in the scope's folder, where takenOutFolders looks for it. The
    // process number and a running count keep the names apart: folder "ab", taken out first by
    // process 4242, becomes ".vantyr-off-ab-4242-1", and a later "ab" gets another count.
    const QByteArray hiddenPrefix = encoded(scopeFolder(scope)) + '/' + takenOutPrefix;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString cleaned = QDir::cleanPath(paths.at(i));
        if (!QDir::isAbsolutePath(cleaned) || SystemFontFolders::contains(cleaned)) {
            continue;
        }
        const QByteArray link = encoded(linkPath(cleaned, scope));
        // The link /f/ab/x.ttf is split into the folder /f/ab and the name x.ttf, the form in
        // which readdir gives names below.
        const qsizetype slash = link.lastIndexOf('/');
        const QByteArray folder = link.left(slash);
        auto known = folderOf.constFind(folder);
        if (known == folderOf.constEnd()) {
            // The size before the push_back is the index the new folder is about to get.
            known = folderOf.insert(folder, folders.size());
            folders.push_back(Folder{folder,
                                     hiddenPrefix + folder.mid(folder.lastIndexOf('/') + 1) + '-' +
                                         QByteArray::number(::getpid()) + '-' +
                                         QByteArray::number(++m_takenOutCount),
                                     {},
                                     {},
                                     false});
        }
        // Taken only after the push_back above, which may move the elements and leave an earlier
        // reference pointing at nothing.
        Folder& entry = folders[*known];
        // A path listed twice gives one entry here but two in `linkOf`, so both places are
        // answered with true when the folder goes.
        entry.links.insert(link.mid(slash + 1), encoded(cleaned));
        linkOf[size_t(i)] = {*known, link.mid(slash + 1)};
    }
    // Each thread writes only to the Folder elements of its own range, so no lock is needed.
    tasks::parallelFor(qsizetype(folders.size()), 1, [&folders](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            Folder& folder = folders[size_t(i)];
            DIR* dir = ::opendir(folder.path.constData());
            if (!dir) {
                continue;
            }
            const QByteArray prefix = folder.path + '/';
            bool onlyThese = true;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name == "." || name == "..") {
                    continue;
                }
                const auto target = folder.links.constFind(name);
                // One foreign entry, be it a file, a subfolder, a link nobody listed or a listed
                // name leading to another file, settles it: the folder stays, and reading on would
                // change nothing.
                if (target == folder.links.constEnd() || !isOwnLink(prefix + name, *target)) {
                    onlyThese = false;
                    break;
                }
                folder.found.insert(name);
            }
            ::closedir(dir);
            // Never over anything: a name taken (by a run of an earlier process of this number
            // that was ended) leaves the folder to have its links removed one by one.
            folder.takenOut = onlyThese && !folder.found.isEmpty() &&
                              ::renameat2(AT_FDCWD, folder.path.constData(), AT_FDCWD,
                                          folder.hiddenPath.constData(), RENAME_NOREPLACE) == 0;
        }
    });
    qsizetype fonts = 0;
    qsizetype takenOut = 0;
    for (const Folder& folder : folders) {
        if (!folder.takenOut) {
            continue;
        }
        ++takenOut;
        fonts += folder.found.size();
        // The links still exist under the hidden name. The folder is queued for
        // removeTakenOutFolder, so the slow removals need not be waited for here.
        m_takenOutFolders.append(folder.hiddenPath);
        const QString path = QFile::decodeName(folder.path);
        // Both are noted: the folder because its fonts are gone from that path, and the one above
        // because it lost an entry.
        markChanged(path, scope);
        markChanged(parentOf(path), scope);
    }
    for (size_t i = 0; i < linkOf.size(); ++i) {
        const auto& [folder, name] = linkOf[i];
        // SIZE_MAX is ruled out first, as it is no index. A link wanted gone but not found is
        // false even when its folder went: with three names listed and two there, two answers are
        // true.
        removed[qsizetype(i)] =
            folder != SIZE_MAX && folders[folder].takenOut && folders[folder].found.contains(name);
    }
    if (takenOut > 0) {
        VLOG_INFO(Logger::activation(), "Took %lld link folders with %lld fonts out of %s",
                  static_cast<long long>(takenOut), static_cast<long long>(fonts),
                  qPrintable(scopeFolder(scope)));
    }
    return removed;
}

// `path` has to be cleaned already; planLinks does so before asking.
Result<void> FontRegistry::refuseLink(const QString& path) const
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font is always on: %1").arg(path)};
    }
    // Linking a path from the link folders would make a link to a link, which dies as soon as the
    // first one is removed.
    if (isInsideOwnFolders(path)) {
        return Error{FontRegistryError::invalidFilePath,
                     QStringLiteral("Refusing a link of our own: %1").arg(path)};
    }
    return {};
}

// Returns just the folders this call made, topmost first, which is the order removeFolders
// expects. An empty list is a success: everything was there.
Result<QStringList> FontRegistry::createFolders(const QString& folder, FontScope scope)
{
    // Made one by one so that a failure can take back what was made.
    QStringList missing;
    // Climbs until a folder exists. For /h/a/b with only /h there, `missing` becomes /h/a, /h/a/b,
    // so each mkdir finds its parent made. The size test ends the climb at "/".
    for (QString dir = folder; !QFileInfo::exists(dir) && dir.size() > 1; dir = parentOf(dir)) {
        missing.prepend(dir);
    }
    QStringList created;
    for (const QString& dir : std::as_const(missing)) {
        // Session folders are closed to other users, while the others may be read by them. The
        // process's umask can narrow both further.
        const mode_t mode = scope == FontScope::session ? 0700 : 0755;
        if (::mkdir(encoded(dir).constData(), mode) == 0) {
            created.append(dir);
        } else if (errno != EEXIST) {
            // Kept before removeFolders, whose rmdir calls may overwrite errno.
            const int error = errno;
            removeFolders(created);
            return fileSystemError(error, QStringLiteral("Can't create the folder %1").arg(dir));
        }
        // Made meanwhile by another thread that links files: that thread's, not ours to remove.
    }
    return created;
}

// Goes from the deepest up, as rmdir takes only empty folders. For the same reason a folder that
// someone has filled meanwhile stays, and that failure is deliberately passed over.
void FontRegistry::removeFolders(const QStringList& created)
{
    for (auto it = created.crbegin(); it != created.crend(); ++it) {
        ::rmdir(encoded(*it).constData());
    }
}

// The links of one linkFonts or placeUserLinks call, by link folder: each folder is made (when
// missing) and filled by one thread.
struct FontRegistry::LinkPlan {
    struct Entry {
        // The position in the caller's list. Grouping by folder breaks the order up, and this
        // leads each outcome back to its place in `results`.
        qsizetype index = 0;
        QString path;
        QString link;
        bool placed = false;
    };
    struct Folder {
        QString path;
        std::vector<Entry> entries;
        // The folder was there or has been made, so the remaining entries need not look again.
        bool ready = false;
        // Made by this call, and so to be removed again if no link ends up in it.
        bool created = false;
        // The errno of a failed mkdir, kept so that the folder's later entries fail with the same
        // error without another try.
        int createError = 0;
    };
    FontScope scope = FontScope::user;
    // Starts out as success for every path; only failures are written in.
    QList<Result<void>> results;
    std::vector<Folder> folders;

    // Reaches only the paths that were planned. Those planLinks refused are in no folder and keep
    // their own error.
    void failEvery(const Error& error)
    {
        for (const Folder& folder : folders) {
            for (const Entry& entry : folder.entries) {
                results[entry.index] = error;
            }
        }
    }
};

// Sorts the paths into link folders and makes nothing yet. When every path is refused, `folders`
// stays empty, which callers take as the sign to stop.
FontRegistry::LinkPlan FontRegistry::planLinks(const QStringList& paths, FontScope scope) const
{
    LinkPlan plan;
    plan.scope = scope;
    plan.results = QList<Result<void>>(paths.size(), Result<void>{});
    QHash<QString, size_t> folderOf;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString cleaned = QDir::cleanPath(paths.at(i));
        if (scope == FontScope::process || paths.at(i).isEmpty() ||
            !QDir::isAbsolutePath(cleaned)) {
            plan.results[i] =
                Error{FontRegistryError::invalidFilePath,
                      QStringLiteral("Not an absolute file path to link: %1").arg(paths.at(i))};
            continue;
        }
        if (Result<void> refused = refuseLink(cleaned); !refused) {
            plan.results[i] = refused;
            continue;
        }
        const QString link = linkPath(cleaned, scope);
        const QString folder = parentOf(link);
        auto known = folderOf.constFind(folder);
        if (known == folderOf.constEnd()) {
            known = folderOf.insert(folder, plan.folders.size());
            plan.folders.push_back(LinkPlan::Folder{folder, {}, false, false, 0});
        }
        // Entries of a folder are worked through in order by one thread. A path listed twice
        // therefore gets its link from the first entry, and the second finds it and is told as
        // alreadyRegistered.
        plan.folders[*known].entries.push_back(LinkPlan::Entry{i, cleaned, link, false});
    }
    return plan;
}

// Changes the disk but none of the registry's own notes: what has to be noted is handed back in
// PlacedLinks, for notePlacedLinks to take over.
FontRegistry::PlacedLinks FontRegistry::placePlanned(LinkPlan& plan)
{
    const FontScope scope = plan.scope;
    PlacedLinks placed;
    placed.scope = scope;
    // The scope's own folder and those above it first, then every link folder side by side.
    const Result<QStringList> above = createFolders(scopeFolder(scope), scope);
    if (!above) {
        plan.failEvery(above.error());
        placed.results = plan.results;
        return placed;
    }
    placed.attempted = true;
    // Fetched once before the threads start: a writing access through the QList could detach its
    // shared data in several threads at once. Through the pointer each thread writes only at the
    // indexes of its own entries.
    Result<void>* out = plan.results.data();
    const mode_t mode = scope == FontScope::session ? 0700 : 0755;
    std::vector<LinkPlan::Folder>& folders = plan.folders;
    tasks::parallelFor(
        qsizetype(folders.size()), 1, [&folders, out, mode](qsizetype begin, qsizetype end) {
            for (qsizetype f = begin; f < end; ++f) {
                LinkPlan::Folder& folder = folders[size_t(f)];
                for (LinkPlan::Entry& entry : folder.entries) {
                    // Comes before the folder is made, so that a file that can't be linked leaves
                    // no empty folder behind.
                    const Result<LinkPlace> place = checkLinkable(entry.path, entry.link);
                    if (!place) {
                        out[entry.index] = place.error();
                        continue;
                    }
                    if (*place == LinkPlace::alreadyThisFilesLink) {
                        out[entry.index] =
                            Error{FontRegistryError::alreadyRegistered,
                                  QStringLiteral("Already registered: %1").arg(entry.path)};
                        continue;
                    }
                    // Made for the first file that needs it. Looked at first: making a folder
                    // that is there already holds every other change to the folder above it
                    // up, and links come many at a time from many threads.
                    if (!folder.ready && folder.createError == 0) {
                        struct stat st;
                        if (::stat(encoded(folder.path).constData(), &st) == 0 &&
                            S_ISDIR(st.st_mode)) {
                            folder.ready = true;
                        } else if (::mkdir(encoded(folder.path).constData(), mode) == 0) {
                            folder.created = true;
                            folder.ready = true;
                        } else if (errno == EEXIST) {
                            // Another thread or program made it between the stat and the mkdir, so
                            // it is usable but not ours to remove. Should a plain file stand
                            // there, placeLink fails and its error is told.
                            folder.ready = true;
                        } else {
                            folder.createError = errno;
                        }
                    }
                    if (folder.createError != 0) {
                        out[entry.index] = fileSystemError(
                            folder.createError,
                            QStringLiteral("Can't create the folder %1").arg(folder.path));
                        continue;
                    }
                    if (const int error =
                            placeLink(encoded(entry.path), encoded(entry.link), *place);
                        error != 0) {
                        out[entry.index] = fileSystemError(
                            error, QStringLiteral("Can't add the font to %1").arg(folder.path));
                        continue;
                    }
                    entry.placed = true;
                }
            }
        });
    bool anyPlaced = false;
    for (const LinkPlan::Folder& folder : folders) {
        const bool placedHere =
            std::any_of(folder.entries.cbegin(), folder.entries.cend(),
                        [](const LinkPlan::Entry& entry) { return entry.placed; });
        if (!placedHere) {
            // Every link meant for the new folder failed. If someone else has put a link there
            // meanwhile, rmdir refuses and the folder stays.
            if (folder.created) {
                ::rmdir(encoded(folder.path).constData());
            }
            continue;
        }
        anyPlaced = true;
        // A new folder is also a new entry in the one above it, so that one has changed as well.
        if (folder.created) {
            placed.changedFolders.append(parentOf(folder.path));
        }
        placed.changedFolders.append(folder.path);
    }
    // Takes back only what createFolders made for this call; folders that were there before are
    // not in the list.
    if (!anyPlaced) {
        removeFolders(*above);
    } else {
        for (const QString& dir : *above) {
            placed.changedFolders.append(parentOf(dir));
        }
    }
    placed.results = plan.results;
    return placed;
}

// Partial success is normal: each path has its own result, and one failure does not undo the other
// links.
QList<Result<void>> FontRegistry::linkFonts(const QStringList& paths, FontScope scope)
{
    LinkPlan plan = planLinks(paths, scope);
    if (plan.folders.empty()) {
        return plan.results;
    }
    // The fragment comes before the links, since it is what tells fontconfig of the session
    // folder: links made without it would turn nothing on. If it can't be written, no link is
    // made.
    if (scope == FontScope::session) {
        if (Result<void> written = ensureSessionConfig(); !written) {
            plan.failEvery(written.error());
            return plan.results;
        }
    }
    const PlacedLinks placed = placePlanned(plan);
    notePlacedLinks(placed);
    return placed.results;
}

// Being const, it can't note the changed folders itself. The caller has to pass the result to
// notePlacedLinks, or the caches of those folders are not marked for an update.
FontRegistry::PlacedLinks FontRegistry::placeUserLinks(const QStringList& paths) const
{
    LinkPlan plan = planLinks(paths, FontScope::user);
    if (plan.folders.empty()) {
        PlacedLinks placed;
        placed.results = plan.results;
        return placed;
    }
    return placePlanned(plan);
}

void FontRegistry::notePlacedLinks(const PlacedLinks& placed)
{
    for (const QString& folder : placed.changedFolders) {
        markChanged(folder, placed.scope);
    }
    // `attempted` is set once the scope's folder is there, even if no link was placed after that.
    // It stays unset when the call failed before.
    if (placed.attempted) {
        updateCachesIfIdle();
    }
}

// `path` is used as given, both for the link's name and for comparing its target. Links are made
// from cleaned paths, so an uncleaned one would be told as notRegistered.
Result<void> FontRegistry::unregisterLinked(const QString& path, FontScope scope)
{
    if (SystemFontFolders::contains(path)) {
        return Error{FontRegistryError::systemRequired,
                     QStringLiteral("A system font can't be turned off: %1").arg(path)};
    }
    const QString link = linkPath(path, scope);
    const QByteArray linkBytes = encoded(link);
    // The link may have been removed from outside while this process still holds the font for the
    // scope. That hold is released even though the caller is told that nothing was registered.
    if (!isOwnLink(linkBytes, encoded(path))) {
        releaseAppFont(path, scope);
        updateCachesIfIdle();
        return Error{FontRegistryError::notRegistered,
                     QStringLiteral("Not registered: %1").arg(path)};
    }
    // On failure the font is still on, so the folder is not marked and the app's hold is kept.
    if (::unlink(linkBytes.constData()) != 0) {
        return fileSystemError(errno,
                               QStringLiteral("Can't remove the font from %1").arg(parentOf(link)));
    }
    markChanged(parentOf(link), scope);
    releaseAppFont(path, scope);
    updateCachesIfIdle();
    return {};
}

// Looks at this one folder without going into subfolders, and returns how many links it removed. A
// folder that can't be opened counts as 0.
int FontRegistry::sweepFolder(const QString& folder)
{
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir) {
        return 0;
    }
    int removed = 0;
    const QByteArray prefix = encoded(folder) + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray link = prefix + entry->d_name;
        // The entry's type comes first because it mostly needs no call to the file system, while
        // isDangling has to follow the link.
        if (!isLinkEntry(*entry, link) || !isDangling(link)) {
            continue;
        }
        // Read before the unlink, after which the log line could no longer name the file.
        const QByteArray target = readLink(link);
        if (::unlink(link.constData()) == 0) {
            ++removed;
            VLOG_INFO(Logger::activation(), "Removed the link of a font file that is gone: %s",
                      target.constData());
        }
    }
    ::closedir(dir);
    return removed;
}

QStringList FontRegistry::registeredPaths(FontScope scope) const
{
    if (scope == FontScope::process) {
        QStringList paths;
        for (auto it = m_appFonts.cbegin(); it != m_appFonts.cend(); ++it) {
            // `holders` has one bit for each scope, so a font held by several scopes is listed for
            // each of them.
            if ((it->holders & holderBit(scope)) != 0) {
                paths.append(it.key());
            }
        }
        paths.sort();
        return paths;
    }
    QStringList paths;
    const QString root = scopeFolder(scope);
    QStringList folders{root};
    QDir top(root);
    // Without QDir::Hidden the list leaves out names that begin with a dot. Link folders taken out
    // under takenOutPrefix are thus no longer counted as registered, though their links may still
    // exist.
    for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.append(root + QLatin1Char('/') + sub);
    }
    for (const QString& folder : std::as_const(folders)) {
        DIR* dir = ::opendir(encoded(folder).constData());
        if (!dir) {
            continue;
        }
        const QByteArray prefix = encoded(folder) + '/';
        while (const dirent* entry = ::readdir(dir)) {
            // Empty for "." and ".." and everything else that is no link. The target is not looked
            // up, so a font whose file is gone is listed until removeDanglingLinks runs.
            const QByteArray target = readLink(prefix + entry->d_name);
            if (!target.isEmpty()) {
                paths.append(QFile::decodeName(target));
            }
        }
        ::closedir(dir);
    }
    // readdir gives entries in no set order; sorting makes the answer the same from call to call.
    paths.sort();
    return paths;
}

int FontRegistry::removeDanglingLinks(FontScope scope)
{
    if (scope == FontScope::process) {
        return 0;
    }
    const QString root = scopeFolder(scope);
    // The same folders registeredPaths reads: the scope's own and one level below, hidden ones
    // left out.
    QStringList folders{root};
    for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.append(root + QLatin1Char('/') + sub);
    }
    int removed = 0;
    for (const QString& folder : std::as_const(folders)) {
        if (const int n = sweepFolder(folder); n > 0) {
            removed += n;
            markChanged(folder, scope);
        }
    }
    // Hidden folders whose removal was cut short, perhaps in an earlier run, are queued again.
    // This process's own waiting ones are found here too, hence the check against queuing one
    // twice.
    for (const QString& left : takenOutFolders(scope)) {
        const QByteArray folder = encoded(left);
        if (!m_takenOutFolders.contains(folder)) {
            m_takenOutFolders.append(folder);
        }
    }
    updateCachesIfIdle();
    return removed;
}

QStringList FontRegistry::takenOutFolders(FontScope scope)
{
    QStringList folders;
    const QString root = scopeFolder(scope);
    DIR* dir = ::opendir(encoded(root).constData());
    if (!dir) {
        return folders;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // sizeof counts the terminating zero of the array: 13 bytes, of which the 12 visible
        // characters are compared.
        if (std::strncmp(entry->d_name, takenOutPrefix, sizeof takenOutPrefix - 1) != 0) {
            continue;
        }
        const QString folder = root + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        struct stat st;
        // lstat, so that a link to a folder under such a name is not taken for a folder that was
        // renamed here.
        if (::lstat(encoded(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folders.append(folder);
        }
    }
    ::closedir(dir);
    return folders;
}

} // namespace vantyr
