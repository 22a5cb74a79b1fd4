/*
 * Finds the cover images that belong to a font by looking for fixed file names on disk.
 * findCoverURLs() first tries names that contain the family, in the font's own folder and then in
 * the folders of the other members, and only then plain numbered images in the font's folder and
 * its parents. The climb ends at the folders from searchStopPaths(), where a numbered image could
 * belong to anything. folderCovers() applies the same naming rules to a ready list of file names
 * without touching the disk, so both sides must change together.
 */
#include "fonts/CoverFiles.h"

#include "basics/FileURL.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

namespace vantyr::CoverFiles {

namespace {

// Only something that reads as a file counts: a regular file, or a link to one. A folder, a
// device or a dangling link with a cover's name is never a cover.
bool isCoverFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The slash is added only when missing, so the root folder gives "/01.jpg" and not "//01.jpg".
QString joined(const QUrl& folder, const QString& name)
{
    QString dir = FileURL::path(folder);
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir + name;
}

// Stop folders are compared as plain strings, so both sides need one spelling without a trailing
// slash. The size test keeps "/" itself from becoming empty.
QString standardized(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) {
        clean.chop(1);
    }
    return clean;
}

// Cuts a text after `limit` user-perceived characters.
QString leftGraphemes(const QString& text, int limit)
{
    // Cutting at grapheme boundaries keeps a letter together with its combining accents: "e"
    // followed by U+0301 counts as one character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text ended before the limit was reached, so it is returned whole.
        if (next < 0) {
            return text;
        }
        position = next;
        ++count;
    }
    return text.left(position);
}

// The names of unnamed image number n without extension: "01" before "1".
QStringList numberedStems(int n)
{
    // For 3 this gives "03" and "3"; from 10 on both stems are the same.
    return {QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), QString::number(n)};
}

} // namespace

// The order is a preference: where one number exists in several formats, the searches take the
// first extension listed here.
const QStringList& imageExtensions()
{
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("png"), QStringLiteral("webp")};
    return extensions;
}

// Makes the family part of a cover's file name. A slash would be read as a folder boundary, so
// "A/B: C" becomes "A-B- C". Different families can end up with the same name, and a name of
// nothing but blanks comes out empty.
QString safeFamilyName(const QString& familyName)
{
    QString name;
    name.reserve(familyName.size());
    for (const QChar c : familyName) {
        if (c == QLatin1Char('/') || c == QLatin1Char(':')) {
            name += QLatin1Char('-');
        } else if (c.category() == QChar::Other_Control) {
            // A control character (NUL above all) cannot stand in a file name the user reads.
            continue;
        } else {
            name += c;
        }
    }
    // Blanks only: spaces and tabs, so that the cut below may leave a trailing one.
    qsizetype begin = 0;
    qsizetype end = name.size();
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && isBlank(name.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(name.at(end - 1))) {
        --end;
    }
    return leftGraphemes(name.mid(begin, end - begin), maxSafeNameLength);
}

// The number is padded to two digits: "Universal Pi", 3 and "png" give "Universal Pi
// cover-03.png". The pattern in folderCovers() reads this form back.
QString coverFileName(const QString& safeName, int number, const QString& extension)
{
    return QStringLiteral("%1 cover-%2.%3")
        .arg(safeName)
        .arg(number, 2, 10, QLatin1Char('0'))
        .arg(extension);
}

QList<QUrl> coverURLs(const QUrl& folder, const QString& familyName)
{
    const QString safe = safeFamilyName(familyName);
    QList<QUrl> result;
    // An empty name would look for " cover-01.jpg", which belongs to no family.
    if (safe.isEmpty()) {
        return result;
    }
    for (int n = 1; n <= maxCovers; ++n) {
        for (const QString& extension : imageExtensions()) {
            const QString path = joined(folder, coverFileName(safe, n, extension));
            if (isCoverFile(path)) {
                result.append(FileURL::fromPath(path));
                // One file per number: once "cover-01.jpg" is found, "cover-01.png" is ignored. A
                // missing number does not end the search, so covers 01 and 03 are both returned
                // without 02.
                break;
            }
        }
    }
    return result;
}

std::optional<QUrl> numberedImageURL(int number, const QUrl& folder)
{
    // The stem weighs more than the extension: "01.webp" is chosen before "1.jpg".
    for (const QString& stem : numberedStems(number)) {
        for (const QString& extension : imageExtensions()) {
            const QString path = joined(folder, stem + QLatin1Char('.') + extension);
            if (isCoverFile(path)) {
                return FileURL::fromPath(path);
            }
        }
    }
    return std::nullopt;
}

// Results come in number order, and gaps are skipped.
QList<QUrl> numberedImageURLs(const QUrl& folder)
{
    QList<QUrl> result;
    for (int n = 1; n <= maxCovers; ++n) {
        if (std::optional<QUrl> url = numberedImageURL(n, folder)) {
            result.append(*url);
        }
    }
    return result;
}

QStringList searchStopPaths()
{
    // Made again when the home folder changes, which only tests do: a list kept from another
    // home would let the search into this one.
    static QMutex mutex;
    static QString madeFor;
    static QStringList paths;
    const QString home = standardized(QDir::homePath());
    const QMutexLocker lock(&mutex);
    // The list is empty only before the first call, so that test triggers the first build.
    if (paths.isEmpty() || madeFor != home) {
        QStringList list = {QStringLiteral("/"),          QStringLiteral("/home"),
                            QStringLiteral("/media"),     QStringLiteral("/mnt"),
                            QStringLiteral("/run"),       QStringLiteral("/run/media"),
                            QStringLiteral("/usr"),       QStringLiteral("/opt"),
                            QStringLiteral("/etc"),       QStringLiteral("/var"),
                            QStringLiteral("/srv"),       QStringLiteral("/tmp"),
                            QStringLiteral("/root"),      QStringLiteral("/usr/share"),
                            QStringLiteral("/usr/local"), home};
        for (const QStandardPaths::StandardLocation location :
             {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation,
              QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation,
              QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation,
              QStandardPaths::GenericDataLocation}) {
            // A location can have several folders, and each of them becomes a stop.
            for (const QString& path : QStandardPaths::standardLocations(location)) {
                list.append(standardized(path));
            }
        }
        list.removeDuplicates();
        paths = list;
        madeFor = home;
    }
    // The returned copy is made before the lock is released, so another thread cannot rebuild the
    // list halfway through it.
    return paths;
}

QUrl folderOf(const QUrl& fileURL)
{
    const QString path = FileURL::path(fileURL);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A file directly under the root has its slash at 0 and a path without one gives -1; both
    // yield "/". Otherwise "/a/b.ttf" gives "/a".
    return FileURL::fromFolderPath(slash <= 0 ? QStringLiteral("/") : path.left(slash));
}

// Folders keep the order in which the fonts first mention them, and findCoverURLs() searches such
// a list from front to back.
QList<QUrl> distinctFontFolders(const QList<Font>& fonts)
{
    QList<QUrl> folders;
    for (const Font& font : fonts) {
        const QUrl folder = folderOf(font.fileURL);
        if (!folders.contains(folder)) {
            folders.append(folder);
        }
    }
    return folders;
}

QList<QUrl> findCoverURLs(const QUrl& fontURL, const std::optional<QString>& familyName,
                          const QList<QUrl>& memberFolders)
{
    const QUrl fontFolder = folderOf(fontURL);
    // Without a family name there is nothing to build the named form from, so the search goes
    // straight to numbered images. Stop folders do not limit the named search, because the name
    // itself ties a file to its family.
    if (familyName) {
        QList<QUrl> folders = {fontFolder};
        for (const QUrl& folder : memberFolders) {
            if (!folders.contains(folder)) {
                folders.append(folder);
            }
        }
        for (const QUrl& folder : folders) {
            QList<QUrl> covers = coverURLs(folder, *familyName);
            // The first folder with a cover supplies them all; covers from different folders are
            // not mixed.
            if (!covers.isEmpty()) {
                return covers;
            }
        }
    }
    // Only the font's own folder is climbed from here, not those of the other members. The nearest
    // folder with a numbered image wins.
    for (const QString& folder : unnamedSearchFolders(FileURL::path(fontFolder))) {
        QList<QUrl> covers = numberedImageURLs(FileURL::fromFolderPath(folder));
        if (!covers.isEmpty()) {
            return covers;
        }
    }
    return {};
}

QStringList unnamedSearchFolders(const QString& fontFolder)
{
    const QStringList stops = searchStopPaths();
    QStringList folders;
    QString current = standardized(fontFolder);
    // Gives the font's folder and at most three parents, nearest first. With the home folder
    // /home/u, "/home/u/fonts/A/otf" yields itself, "/home/u/fonts/A" and "/home/u/fonts", then
    // stops at home. A font lying directly in a stop folder gets an empty list.
    while (folders.size() < 4 && !stops.contains(current)) {
        folders.append(current);
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : current.left(slash);
        if (parent == current || parent == QLatin1String("/")) {
            break;
        }
        current = parent;
    }
    return folders;
}

FolderCovers folderCovers(const QStringList& fileNames)
{
    // Built once from the same stems and extensions that numberedImageURL() tries, so each name
    // needs a single lookup. The match is case-sensitive: "01.JPG" is not counted.
    static const QSet<QString> numbered = [] {
        QSet<QString> names;
        for (int n = 1; n <= maxCovers; ++n) {
            for (const QString& stem : numberedStems(n)) {
                for (const QString& extension : imageExtensions()) {
                    names.insert(stem + QLatin1Char('.') + extension);
                }
            }
        }
        return names;
    }();
    // The greedy group splits at the last marker, so "A cover-01 cover-02.png" belongs to "A
    // cover-01". The digits are written out here while the other searches count to maxCovers, so a
    // change to that constant must be made here too.
    static const QRegularExpression named(
        QStringLiteral("^(.*) cover-0[1-5]\\.(?:jpg|jpeg|png|webp)$"));
    FolderCovers covers;
    for (const QString& name : fileNames) {
        if (numbered.contains(name)) {
            covers.hasNumberedImages = true;
        } else if (name.contains(QLatin1String(" cover-0"))) {
            const QRegularExpressionMatch match = named.match(name);
            if (match.hasMatch()) {
                // This is the name as it stands in the file, so it must be compared with the
                // result of safeFamilyName(), not with the raw family name.
                covers.namedFamilies.insert(match.captured(1));
            }
        }
    }
    return covers;
}

} // namespace vantyr::CoverFiles
