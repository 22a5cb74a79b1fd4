#include "library/LibraryFiles.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "fonts/FontParser.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Trash.h"
#include "text/FontEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace vantyr::LibraryFiles {

const QSet<QString>& fontFileExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("otf"), QStringLiteral("ttf"),
                                             QStringLiteral("ttc")};
    return extensions;
}

bool hasFontFileExtension(const QUrl& url)
{
    return fontFileExtensions().contains(FileURL::pathExtension(url));
}

QList<QUrl> fontFileURLs(const QList<QUrl>& urls)
{
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (hasFontFileExtension(url)) {
            kept.append(url);
        }
    }
    return kept;
}

void UnreadableItems::add(const UnreadableItems& other)
{
    for (auto it = other.filesByFolder.cbegin(); it != other.filesByFolder.cend(); ++it) {
        filesByFolder[it.key()] += it.value();
    }
    for (const QString& folder : other.folders) {
        if (!folders.contains(folder)) {
            folders.append(folder);
        }
    }
}

void UndecodableFiles::add(const UndecodableFiles& other)
{
    count += other.count;
    for (const QString& name : other.names) {
        if (names.size() < namesKept) {
            names.append(name);
        }
    }
}

QList<QUrl> scanFolderForFonts(const QUrl& folder, UndecodableFiles* undecodable,
                               UnreadableItems* unreadable)
{
    QList<QUrl> urls;
    const QList<FoundFontFile> found = scanFolderForFontFiles(folder, undecodable, unreadable);
    urls.reserve(found.size());
    for (const FoundFontFile& file : found) {
        urls.append(file.url);
    }
    return urls;
}

namespace {

// One entry the walk met that may be a font file: its path as the file system has it, and
// whether the directory listing said it is a link (or could not say).
struct Candidate {
    QByteArray path;
    unsigned char type = DT_UNKNOWN;
};

bool isHiddenName(const char* name)
{
    return name[0] == '.';
}

// Whether the lower-cased text after the last dot of a file name (as the file system has it) is a
// font file extension, as QFileInfo::suffix().toLower() would find. The extensions are ASCII, and
// no other character lowers to one of their letters: a suffix that is not ASCII is none of them.
bool hasFontExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot) {
        return false;
    }
    char lowered[8];
    size_t length = 0;
    for (const char* c = dot + 1; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x80 || length == sizeof lowered) {
            return false;
        }
        lowered[length++] = byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : char(byte);
    }
    const QLatin1String suffix(lowered, qsizetype(length));
    for (const QString& extension : fontFileExtensions()) {
        if (extension == suffix) {
            return true;
        }
    }
    return false;
}

// What the walk takes from one entry of a folder.
struct WalkEntry {
    enum class Kind { skipped, folder, file, undecodableFile };
    Kind kind = Kind::skipped;
    Candidate candidate;
    // For a folder: whether its path is not UTF-8 (nor then any path below it).
    bool undecodable = false;
};

WalkEntry readEntry(const QByteArray& folder, bool folderUndecodable, const dirent& entry)
{
    const char* name = entry.d_name;
    if (isHiddenName(name)) {
        return {}; // ".", ".." and hidden entries
    }
    unsigned char type = entry.d_type;
    const bool fontName = hasFontExtension(name);
    // Only folders and font files need their path.
    if (type != DT_DIR && type != DT_UNKNOWN && !fontName) {
        return {};
    }
    const bool undecodableName = folderUndecodable || !QUtf8StringView(name).isValidUtf8();
    QByteArray path = folder.endsWith('/') ? folder + name : folder + '/' + name;
    if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0) {
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                   : S_ISREG(info.st_mode) ? DT_REG
                                           : DT_UNKNOWN;
        }
    }
    if (type == DT_DIR) {
        return {WalkEntry::Kind::folder, {std::move(path), type}, undecodableName};
    }
    if (!fontName) {
        return {};
    }
    if (undecodableName) {
        if (type != DT_REG && type != DT_LNK) {
            return {};
        }
        return {WalkEntry::Kind::undecodableFile, {std::move(path), type}, false};
    }
    return {WalkEntry::Kind::file, {std::move(path), type}, false};
}

// What a walk leaves out, gathered as it goes.
struct LeftOut {
    qint64 undecodable = 0;
    // The first few of those, as the file system names them.
    QList<QByteArray> undecodablePaths;
    // Folders that could not be opened for lack of permission, as the file system names them.
    QList<QByteArray> unreadableFolders;

    void addUndecodable(QByteArray path)
    {
        ++undecodable;
        if (undecodablePaths.size() < UndecodableFiles::namesKept) {
            undecodablePaths.append(std::move(path));
        }
    }
};

// Opens a folder of the walk; one this user may not open is noted.
DIR* openFolder(const QByteArray& path, LeftOut& leftOut)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir && fileops::isPermissionDenied(errno)) {
        leftOut.unreadableFolders.append(path);
    }
    return dir;
}

// Lists the tree below `root` in the order a recursive directory iterator gives (each folder's
// entries in the file system's order, a subfolder's entries right after the subfolder), without
// entering hidden folders or following links to folders. Only names are read here, so the
// listing costs one read of each folder; files with names that are not UTF-8 are counted, not
// listed, because no text path can name them (the first few are kept to be told of).
void listSubtree(const QByteArray& root, bool rootUndecodable, QList<Candidate>& candidates,
                 LeftOut& leftOut)
{
    struct Open {
        DIR* dir;
        QByteArray path;
        bool undecodable;
    };
    std::vector<Open> stack;
    if (DIR* dir = openFolder(root, leftOut)) {
        stack.push_back({dir, root, rootUndecodable});
    }
    while (!stack.empty()) {
        Open& top = stack.back();
        const dirent* entry = ::readdir(top.dir);
        if (!entry) {
            ::closedir(top.dir);
            stack.pop_back();
            continue;
        }
        WalkEntry found = readEntry(top.path, top.undecodable, *entry);
        switch (found.kind) {
        case WalkEntry::Kind::skipped:
            break;
        case WalkEntry::Kind::folder:
            if (DIR* dir = openFolder(found.candidate.path, leftOut)) {
                // `top` is not used after this: the push may move it.
                stack.push_back({dir, std::move(found.candidate.path), found.undecodable});
            }
            break;
        case WalkEntry::Kind::file:
            candidates.append(std::move(found.candidate));
            break;
        case WalkEntry::Kind::undecodableFile:
            leftOut.addUndecodable(std::move(found.candidate.path));
            break;
        }
    }
}

// The same listing, the folders right inside `root` listed side by side on every core and put
// together in the root's order.
void listTree(const QByteArray& root, QList<Candidate>& candidates, LeftOut& leftOut)
{
    DIR* dir = openFolder(root, leftOut);
    if (!dir) {
        return;
    }
    struct Part {
        WalkEntry entry;
        QList<Candidate> inside;
        LeftOut leftOutInside;
    };
    std::vector<Part> parts;
    while (const dirent* entry = ::readdir(dir)) {
        WalkEntry found = readEntry(root, false, *entry);
        if (found.kind != WalkEntry::Kind::skipped) {
            parts.push_back({std::move(found), {}, {}});
        }
    }
    ::closedir(dir);
    tasks::parallelFor(
        qsizetype(parts.size()), 1,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                Part& part = parts[size_t(i)];
                if (part.entry.kind == WalkEntry::Kind::folder) {
                    listSubtree(part.entry.candidate.path, part.entry.undecodable, part.inside,
                                part.leftOutInside);
                }
            }
        },
        tasks::Priority::scanning);
    for (Part& part : parts) {
        switch (part.entry.kind) {
        case WalkEntry::Kind::skipped:
            break;
        case WalkEntry::Kind::folder:
            candidates.append(std::move(part.inside));
            // Those whose paths are kept count as they are added.
            leftOut.undecodable +=
                part.leftOutInside.undecodable - part.leftOutInside.undecodablePaths.size();
            for (QByteArray& path : part.leftOutInside.undecodablePaths) {
                leftOut.addUndecodable(std::move(path));
            }
            leftOut.unreadableFolders.append(std::move(part.leftOutInside.unreadableFolders));
            break;
        case WalkEntry::Kind::file:
            candidates.append(std::move(part.entry.candidate));
            break;
        case WalkEntry::Kind::undecodableFile:
            leftOut.addUndecodable(std::move(part.entry.candidate.path));
            break;
        }
    }
}

} // namespace

QList<FoundFontFile> scanFolderForFontFiles(const QUrl& folder, UndecodableFiles* undecodable,
                                            UnreadableItems* unreadable)
{
    const QString folderPath = FileURL::path(folder);
    const QFileInfo folderInfo(folderPath);
    if (folderPath.isEmpty() || !folderInfo.isDir() || !folderInfo.isReadable()) {
        VLOG_ERROR(Logger::scanner(), "Failed to open folder: %s", qUtf8Printable(folderPath));
        if (unreadable && folderInfo.isDir()) {
            unreadable->folders.append(folderPath);
        }
        return {};
    }

    QList<Candidate> candidates;
    LeftOut leftOut;
    const QByteArray root = QFile::encodeName(folderPath);
    listTree(root, candidates, leftOut);

    // Each file's date (and, for a link, what it points to) is one stat; on a large library
    // these and the URLs are most of the walk, so they are spread over the cores.
    std::vector<std::optional<FoundFontFile>> checked(size_t(candidates.size()));
    // Files this user may not read (one flag a byte, as the slices write side by side).
    std::vector<unsigned char> denied(size_t(candidates.size()), 0);
    tasks::parallelFor(
        candidates.size(), 256,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype index = begin; index < end; ++index) {
                const Candidate& candidate = candidates[index];
                struct stat target {};
                const bool reachable = ::stat(candidate.path.constData(), &target) == 0;
                // A folder listed without search permission names its files, but they cannot be
                // reached; a file without read permission cannot be read. Both are left out and
                // told, never handed to the reader to fail on.
                if ((!reachable && fileops::isPermissionDenied(errno)) ||
                    (reachable && S_ISREG(target.st_mode) &&
                     !fileops::mayRead(candidate.path, target))) {
                    denied[size_t(index)] = 1;
                    continue;
                }
                // A link is left out only when its target is known not to be a regular file; a
                // broken one stays for the reader to reject. Anything else that is known not to be
                // a regular file (a pipe, a device) is left out too.
                if (reachable && !S_ISREG(target.st_mode)) {
                    continue;
                }
                FoundFontFile found{QUrl::fromLocalFile(QFile::decodeName(candidate.path)),
                                    std::nullopt};
                if (reachable) {
                    // As FontParser::fileModificationDate reads it and the font cache keeps it.
                    found.modified = FontParser::dateFromModificationMSecs(
                        fileops::modificationTimeMSecs(target));
                }
                checked[size_t(index)] = std::move(found);
            }
        },
        tasks::Priority::scanning);
    QList<FoundFontFile> found;
    found.reserve(candidates.size());
    UnreadableItems leftUnread;
    for (size_t index = 0; index < checked.size(); ++index) {
        if (checked[index]) {
            found.append(std::move(*checked[index]));
        } else if (denied[index]) {
            const QByteArray& path = candidates[qsizetype(index)].path;
            ++leftUnread.filesByFolder[QFile::decodeName(path.left(path.lastIndexOf('/')))];
        }
    }
    for (const QByteArray& path : std::as_const(leftOut.unreadableFolders)) {
        leftUnread.folders.append(QFile::decodeName(path));
    }
    VLOG_INFO(Logger::scanner(), "Found %ld fonts in %s", long(found.size()),
              qUtf8Printable(FileURL::lastPathComponent(folder)));
    for (auto it = leftUnread.filesByFolder.cbegin(); it != leftUnread.filesByFolder.cend(); ++it) {
        VLOG_ERROR(Logger::scanner(), "Left out %ld fonts in %s that may not be read: %s",
                   long(it.value()), qUtf8Printable(it.key()),
                   qUtf8Printable(fileops::errorText(EACCES)));
    }
    for (const QString& path : std::as_const(leftUnread.folders)) {
        VLOG_ERROR(Logger::scanner(), "Left out the folder %s, which may not be opened: %s",
                   qUtf8Printable(path), qUtf8Printable(fileops::errorText(EACCES)));
    }
    if (unreadable) {
        unreadable->add(leftUnread);
    }
    if (undecodable) {
        if (leftOut.undecodable > 0) {
            VLOG_ERROR(Logger::scanner(), "Left out %ld fonts in %s whose names are not UTF-8",
                       long(leftOut.undecodable),
                       qUtf8Printable(FileURL::lastPathComponent(folder)));
        }
        UndecodableFiles found{leftOut.undecodable, {}};
        const QByteArray inside = root.endsWith('/') ? root : root + '/';
        for (const QByteArray& path : std::as_const(leftOut.undecodablePaths)) {
            found.names.append(
                FileURL::readablePath(path.startsWith(inside) ? path.mid(inside.size()) : path));
        }
        undecodable->add(found);
    }
    return found;
}

QString numberedFileName(const QString& fileName, const QString& separator, qint64 number)
{
    const QString base = FileURL::deletingPathExtension(fileName);
    const QString rest = fileName.mid(base.size()); // "" or ".ext"
    return base + separator + QString::number(number) + rest;
}

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A last path component that cannot climb out of the folder it is joined to.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

} // namespace

QUrl exportFile(const QUrl& source, const QUrl& folder, const QString& description)
{
    const QString sourcePath = FileURL::path(source);
    const QString folderPath = FileURL::path(folder);
    const QString fileName = FileURL::lastPathComponent(source);
    if (!isPlainFileName(fileName)) {
        VLOG_ERROR(Logger::app(), "Failed to export %s: %s", qUtf8Printable(description),
                   "not a file");
        return QUrl();
    }
    QString candidate = joined(folderPath, fileName);
    qint64 n = 1;
    QString lastError;
    // A name can be taken between the test and the copy; the copy never replaces a file, so
    // such a clash only moves on to the next name.
    for (int attempts = 0; attempts < 100000; ++attempts) {
        if (!fileops::exists(candidate)) {
            if (fileops::copyFile(sourcePath, candidate, &lastError)) {
                return QUrl::fromLocalFile(candidate);
            }
            if (!fileops::exists(candidate)) {
                break;
            }
        }
        candidate = joined(folderPath, numberedFileName(fileName, QStringLiteral("_"), n));
        ++n;
    }
    VLOG_ERROR(Logger::app(), "Failed to export %s: %s", qUtf8Printable(description),
               qUtf8Printable(lastError));
    return QUrl();
}

CopyCounts copyFilesIntoFolder(const QList<QUrl>& files, const QUrl& folder)
{
    CopyCounts counts;
    const QString folderPath = FileURL::path(folder);
    for (const QUrl& url : files) {
        const QString name = FileURL::lastPathComponent(url);
        if (!isPlainFileName(name)) {
            ++counts.failed;
            continue;
        }
        const QString destination = joined(folderPath, name);
        if (fileops::exists(destination)) {
            ++counts.existed;
            continue;
        }
        if (fileops::copyFile(FileURL::path(url), destination)) {
            ++counts.copied;
        } else if (fileops::exists(destination)) {
            // Another copy got there first.
            ++counts.existed;
        } else {
            ++counts.failed;
        }
    }
    return counts;
}

QSet<QString> postScriptNamesInFile(const QUrl& url)
{
    QSet<QString> names;
    const QString path = FileURL::path(url);
    // A file the parser refuses for its size has no faces here either.
    const int faces = FontFace::faceCount(path);
    if (faces > FontParser::maxFacesPerFile) {
        return names;
    }
    for (int index = 0; index < faces; ++index) {
        if (const std::unique_ptr<FontFace> face = FontFace::open(path, index, 12.0)) {
            const QString name = face->postScriptName();
            if (!name.isEmpty()) {
                names.insert(name);
            }
        }
    }
    return names;
}

bool contentsEqual(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (fa.size() != fb.size()) {
        return false;
    }
    constexpr qint64 chunk = 1 << 16;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(chunk);
        const QByteArray cb = fb.read(chunk);
        if (ca != cb) {
            return false;
        }
        if (ca.isEmpty()) {
            break;
        }
    }
    return fb.atEnd();
}

namespace {

// Puts the new version in place of a file that holds the same fonts. Any failure leaves the
// earlier file where it was. True when the file was replaced.
bool replaceWithNewVersion(const QString& source, const QString& candidate, const QString& folder,
                           const QString& extension)
{
    QString tempName = QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!extension.isEmpty()) {
        tempName += QLatin1Char('.') + extension;
    }
    const QString temporary = joined(folder, tempName);
    if (!fileops::copyFile(source, temporary)) {
        QFile::remove(temporary);
        return false;
    }
    QString inTrash;
    if (!Trash::moveToTrash(candidate, &inTrash)) {
        QFile::remove(temporary);
        return false;
    }
    if (!fileops::moveItem(temporary, candidate)) {
        if (!inTrash.isEmpty()) {
            fileops::moveItem(inTrash, candidate);
        }
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

QString importRefusal(const QUrl& source, const PostScriptNameReader& postScriptNames,
                      QSet<QString>* names)
{
    if (FileURL::hasNulInPath(source)) {
        // Opened, it would be the file named by what comes before the NUL.
        return L("its name holds a NUL character");
    }
    if (!FileURL::hasUTF8Path(source)) {
        return L("its name is not valid UTF-8");
    }
    struct stat info {};
    if (::stat(QFile::encodeName(FileURL::path(source)).constData(), &info) != 0) {
        return fileops::errorText(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return L("not a regular file");
    }
    // A file this user may not read would otherwise read as no font at all.
    if (!fileops::mayRead(QFile::encodeName(FileURL::path(source)), info)) {
        return fileops::errorText(EACCES);
    }
    QSet<QString> found = postScriptNames(source);
    if (found.isEmpty()) {
        return L("not a font file");
    }
    if (names) {
        *names = std::move(found);
    }
    return {};
}

ImportCopyResult copyFilesForImport(const QList<QUrl>& sources, const QUrl& folder,
                                    const PostScriptNameReader& postScriptNames)
{
    using Kind = ImportedFile::Kind;
    ImportCopyResult result;
    const QString folderPath = FileURL::path(folder);
    for (const QUrl& source : sources) {
        const QString sourcePath = FileURL::path(source);
        const QString fileName = FileURL::lastPathComponent(source);
        QSet<QString> sourceNames;
        // Read before anything is written: a file that is no font never leaves a copy.
        if (const QString refusal = importRefusal(source, postScriptNames, &sourceNames);
            !refusal.isEmpty()) {
            result.files.append({Kind::refused, QUrl(), refusal});
            continue;
        }
        if (!isPlainFileName(fileName)) {
            result.files.append({Kind::notCopied, source, L("not a plain file name")});
            continue;
        }
        const QString base = FileURL::deletingPathExtension(fileName);
        const QString extension = fileName.mid(base.size() + 1);
        QString candidate = joined(folderPath, fileName);
        qint64 n = 2;
        while (true) {
            if (!fileops::exists(candidate)) {
                QString error;
                if (fileops::copyFile(sourcePath, candidate, &error)) {
                    result.files.append({Kind::copied, QUrl::fromLocalFile(candidate), {}});
                } else if (fileops::exists(candidate)) {
                    // Taken while we copied: settle the clash like any other.
                    continue;
                } else {
                    VLOG_ERROR(Logger::app(), "Could not copy %s for import: %s",
                               qUtf8Printable(fileName), qUtf8Printable(error));
                    result.files.append({Kind::notCopied, source, error});
                }
                break;
            }
            if (contentsEqual(candidate, sourcePath)) {
                result.files.append({Kind::existing, QUrl::fromLocalFile(candidate), {}});
                break;
            }
            if (postScriptNames(QUrl::fromLocalFile(candidate)) == sourceNames) {
                if (replaceWithNewVersion(sourcePath, candidate, folderPath, extension)) {
                    result.replacedFiles.append(QUrl::fromLocalFile(candidate));
                    result.files.append({Kind::replaced, QUrl::fromLocalFile(candidate), {}});
                } else {
                    result.files.append({Kind::existing, QUrl::fromLocalFile(candidate), {}});
                }
                break;
            }
            candidate = joined(folderPath, numberedFileName(fileName, QStringLiteral("-"), n));
            ++n;
        }
    }
    return result;
}

ImportResult readImportedFiles(const QList<QUrl>& sources, const ImportCopyResult& copied,
                               const std::function<void(qsizetype)>& progress)
{
    using Kind = ImportedFile::Kind;
    ImportResult result;
    result.replacedFiles = copied.replacedFiles;
    for (qsizetype i = 0; i < copied.files.size(); ++i) {
        const ImportedFile& file = copied.files[i];
        const QString name = FileURL::readableName(sources.value(i, file.file));
        QString failure = file.reason;
        if (file.kind != Kind::refused) {
            const QList<Font> faces = FontParser::parseFile(file.file);
            if (faces.isEmpty()) {
                failure = L("not a font file");
                // A copy that gives no font is not kept in the library's folder.
                if (file.isNewCopy()) {
                    fileops::removeFile(FileURL::path(file.file));
                }
            } else if (file.kind == Kind::notCopied) {
                ++result.notCopied;
                if (!result.notCopiedReasons.contains(file.reason)) {
                    result.notCopiedReasons.append(file.reason);
                }
                failure.clear();
            } else {
                failure.clear();
            }
            result.fonts.append(faces);
        }
        if (!failure.isEmpty()) {
            result.failedNames.append(name + QStringLiteral(": ") + failure);
        }
        result.handled = i + 1;
        progress(i + 1);
    }
    return result;
}

namespace {

// The sources that may claim the same name in the folder, in chains: two sources of one name, or
// one named like a numbered copy of another (Text-2.ttf beside Text.ttf), are in one chain. The
// chains hold the sources' places in order and stand in the order of their first source, so that
// a chain copied in order settles its clashes as copying every source in order would, whatever
// the other chains do meanwhile.
QList<QList<qsizetype>> clashChains(const QList<QUrl>& sources)
{
    std::vector<qsizetype> parent(size_t(sources.size()));
    for (qsizetype i = 0; i < sources.size(); ++i) {
        parent[size_t(i)] = i;
    }
    const auto root = [&parent](qsizetype i) {
        while (parent[size_t(i)] != i) {
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        }
        return i;
    };
    const auto join = [&](qsizetype a, qsizetype b) {
        a = root(a);
        b = root(b);
        if (a != b) {
            parent[size_t(std::max(a, b))] = std::min(a, b);
        }
    };
    // By base name and extension ("" and "" for a name without a dot): the first source of each.
    QHash<std::pair<QString, QString>, qsizetype> firstOf;
    std::vector<std::pair<QString, QString>> parts(size_t(sources.size()));
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString fileName = FileURL::lastPathComponent(sources[i]);
        const QString base = FileURL::deletingPathExtension(fileName);
        parts[size_t(i)] = {base, fileName.mid(base.size())};
        if (const auto known = firstOf.constFind(parts[size_t(i)]); known != firstOf.constEnd()) {
            join(*known, i);
        } else {
            firstOf.insert(parts[size_t(i)], i);
        }
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto& [base, extension] = parts[size_t(i)];
        // "Name-<digits>": the numbered name a clash of "Name" may take.
        qsizetype dash = base.size();
        while (dash > 0 && base[dash - 1].isDigit()) {
            --dash;
        }
        if (dash == base.size() || dash < 2 || base[dash - 1] != QLatin1Char('-')) {
            continue;
        }
        if (const auto other = firstOf.constFind({base.left(dash - 1), extension});
            other != firstOf.constEnd()) {
            join(*other, i);
        }
    }
    QList<QList<qsizetype>> chains;
    QHash<qsizetype, qsizetype> chainOf;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const qsizetype first = root(i);
        auto chain = chainOf.constFind(first);
        if (chain == chainOf.constEnd()) {
            chain = chainOf.insert(first, chains.size());
            chains.append(QList<qsizetype>{});
        }
        chains[*chain].append(i);
    }
    return chains;
}

} // namespace

ImportResult importFiles(const QList<QUrl>& sources, const QUrl& folder,
                         const PostScriptNameReader& postScriptNames,
                         const std::function<void(qsizetype)>& progress,
                         const std::function<bool()>& stop,
                         const std::function<void(const QList<Font>&)>& read,
                         tasks::Priority priority)
{
    // Most of a file's time goes into the file system making its copy, which many files do side
    // by side; each file is still copied and read before its worker looks at the next.
    const QList<QList<qsizetype>> chains = clashChains(sources);
    std::vector<std::optional<ImportResult>> done(size_t(sources.size()));
    // The files each source left in the folder: the copy, or the new version put in place.
    std::vector<QString> written(size_t(sources.size()));
    std::mutex progressMutex;
    qsizetype handled = 0;
    std::atomic<bool> stopped = false;
    tasks::parallelFor(
        chains.size(), 1,
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype c = begin; c < end; ++c) {
                for (const qsizetype i : chains[c]) {
                    if (stopped.load() || stop()) {
                        stopped.store(true);
                        return;
                    }
                    const QList<QUrl> source{sources[i]};
                    std::optional<ImportResult>& file = done[size_t(i)];
                    const ImportCopyResult copied =
                        copyFilesForImport(source, folder, postScriptNames);
                    file = readImportedFiles(source, copied, [](qsizetype) {});
                    const ImportedFile& copy = copied.files.first();
                    if (!file->fonts.isEmpty() && (copy.kind == ImportedFile::Kind::copied ||
                                                   copy.kind == ImportedFile::Kind::replaced)) {
                        written[size_t(i)] = FileURL::path(copy.file);
                    }
                    if (read && !file->fonts.isEmpty()) {
                        read(file->fonts);
                    }
                    std::lock_guard lock(progressMutex);
                    progress(++handled);
                }
            }
        },
        priority);
    // What the import hands back is recorded (the tags, the activated fonts, the library's list):
    // the copies are on the disk first, all in one wait.
    QStringList copies;
    for (QString& path : written) {
        if (!path.isEmpty()) {
            copies.append(std::move(path));
        }
    }
    if (QString error; !copies.isEmpty() && !fileops::makeDurable(copies, &error)) {
        VLOG_ERROR(Logger::app(), "Could not flush %ld imported copies to the disk: %s",
                   long(copies.size()), qUtf8Printable(error));
    }
    ImportResult result;
    for (const std::optional<ImportResult>& file : done) {
        if (!file) {
            continue;
        }
        result.fonts.append(file->fonts);
        result.replacedFiles.append(file->replacedFiles);
        result.failedNames.append(file->failedNames);
        result.notCopied += file->notCopied;
        for (const QString& reason : file->notCopiedReasons) {
            if (!result.notCopiedReasons.contains(reason)) {
                result.notCopiedReasons.append(reason);
            }
        }
        ++result.handled;
    }
    return result;
}

std::optional<QString> importSummary(const ImportResult& result, qint64 total)
{
    const qint64 failed = result.failedNames.size();
    QStringList message;
    if (failed > 0) {
        message << Lf("Imported %d of %d fonts. Failed: %@%@", result.imported(total), total,
                      QString::number(failed),
                      QStringLiteral(" (") + result.failedNames.join(QStringLiteral(", ")) +
                          QLatin1Char(')'));
    } else if (result.notCopied > 0) {
        message << Lf("Imported %d of %d fonts.", result.imported(total), total);
    }
    if (result.notCopied > 0) {
        // clang-format off
        message << Lf("%d could not be copied into the library (%@) and are used from where they lie.", result.notCopied, result.notCopiedReasons.join(QStringLiteral("; ")));
        // clang-format on
    }
    if (message.isEmpty()) {
        return std::nullopt;
    }
    return message.join(QLatin1Char(' '));
}

} // namespace vantyr::LibraryFiles
