#include "fonts/CoverFiles.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <sys/stat.h>

namespace vantyr::CoverFiles {

namespace {

constexpr int coverNumbers = 5;
constexpr qsizetype safeNameLength = 80;
constexpr qsizetype unnamedFolderLimit = 4;

QString folderPath(const QUrl& folder)
{
    QString path = folder.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

QString childPath(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (taken < count) {
        if (finder.toNextBoundary() < 0) {
            return text;
        }
        ++taken;
    }
    return text.left(finder.position());
}

// "01" and "1" for number 1, in that order.
QStringList numberedStems(int number)
{
    return {QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')), QString::number(number)};
}

QSet<QString> buildStopPaths()
{
    QSet<QString> paths;
    // The tops of the file system and of its mounts, and the folders where programs live.
    for (const char* top : {"/", "/home", "/media", "/mnt", "/run/media", "/usr", "/opt", "/srv",
                            "/Users", "/Volumes", "/Applications", "/Library", "/System"}) {
        paths.insert(QString::fromLatin1(top));
    }
    paths.insert(QDir::cleanPath(QDir::homePath()));
    // A font that lies loose in one of the user's standard folders is not part of a presentation
    // folder, whatever else lies there.
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation,
          QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation,
          QStandardPaths::GenericDataLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty()) {
            paths.insert(QDir::cleanPath(path));
        }
    }
    return paths;
}

} // namespace

const QStringList& imageExtensions()
{
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("png"), QStringLiteral("webp")};
    return extensions;
}

namespace {

// Anything at all, whatever its kind: a cover is only ever looked for by name.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString safeFamilyName(const QString& familyName)
{
    QString name = familyName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    qsizetype start = 0;
    qsizetype end = name.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(name.at(start))) {
        ++start;
    }
    while (end > start && blank(name.at(end - 1))) {
        --end;
    }
    return firstGraphemes(name.mid(start, end - start), safeNameLength);
}

QList<QUrl> coverURLs(const QUrl& folder, const QString& familyName)
{
    const QString safe = safeFamilyName(familyName);
    if (safe.isEmpty()) {
        return {};
    }
    const QString base = folderPath(folder);
    QList<QUrl> covers;
    for (int n = 1; n <= coverNumbers; ++n) {
        for (const QString& extension : imageExtensions()) {
            const QString name = QStringLiteral("%1 cover-%2.%3")
                                     .arg(safe)
                                     .arg(n, 2, 10, QLatin1Char('0'))
                                     .arg(extension);
            const QString path = childPath(base, name);
            if (exists(path)) {
                covers.append(QUrl::fromLocalFile(path));
                break;
            }
        }
    }
    return covers;
}

std::optional<QUrl> numberedImageURL(int number, const QUrl& folder)
{
    const QString base = folderPath(folder);
    for (const QString& stem : numberedStems(number)) {
        for (const QString& extension : imageExtensions()) {
            const QString path = childPath(base, stem + QLatin1Char('.') + extension);
            if (exists(path)) {
                return QUrl::fromLocalFile(path);
            }
        }
    }
    return std::nullopt;
}

QList<QUrl> numberedImageURLs(const QUrl& folder)
{
    QList<QUrl> images;
    for (int n = 1; n <= coverNumbers; ++n) {
        if (const std::optional<QUrl> image = numberedImageURL(n, folder)) {
            images.append(*image);
        }
    }
    return images;
}

QList<QUrl> findCoverURLs(const QUrl& fontURL, const std::optional<QString>& familyName,
                          const QList<QUrl>& memberFolders)
{
    const QString fontFolder = parentPath(folderPath(fontURL));
    if (familyName) {
        QList<QUrl> folders{QUrl::fromLocalFile(fontFolder)};
        for (const QUrl& folder : memberFolders) {
            if (!folders.contains(folder)) {
                folders.append(folder);
            }
        }
        for (const QUrl& folder : folders) {
            QList<QUrl> covers = coverURLs(folder, *familyName);
            if (!covers.isEmpty()) {
                return covers;
            }
        }
    }

    for (const QString& folder : unnamedSearchFolders(fontFolder)) {
        QList<QUrl> covers = numberedImageURLs(QUrl::fromLocalFile(folder));
        if (!covers.isEmpty()) {
            return covers;
        }
    }
    return {};
}

QStringList unnamedSearchFolders(const QString& fontFolder)
{
    const QSet<QString> stops = searchStopPaths();
    QStringList folders;
    QString current = fontFolder;
    while (folders.size() < unnamedFolderLimit) {
        if (stops.contains(QDir::cleanPath(current))) {
            break;
        }
        folders.append(current);
        const QString parent = parentPath(current);
        if (parent == current || parent == QLatin1String("/")) {
            break;
        }
        current = parent;
    }
    return folders;
}

FolderCovers folderCovers(const QStringList& entryNames)
{
    static const QSet<QString> numbered = [] {
        QSet<QString> names;
        for (int n = 1; n <= coverNumbers; ++n) {
            for (const QString& stem : numberedStems(n)) {
                for (const QString& extension : imageExtensions()) {
                    names.insert(stem + QLatin1Char('.') + extension);
                }
            }
        }
        return names;
    }();
    static const QRegularExpression named(
        QStringLiteral("^(.*) cover-0[1-5]\\.(?:jpg|jpeg|png|webp)$"));
    FolderCovers covers;
    for (const QString& name : entryNames) {
        if (numbered.contains(name)) {
            covers.hasNumberedImages = true;
        } else if (name.contains(QLatin1String(" cover-0"))) {
            const QRegularExpressionMatch match = named.match(name);
            if (match.hasMatch()) {
                covers.namedFamilies.insert(match.captured(1));
            }
        }
    }
    return covers;
}

QSet<QString> searchStopPaths()
{
    // Built once per home: a test that moves HOME gets the folders of its own.
    static QMutex mutex;
    static QString builtFor;
    static QSet<QString> paths;
    const QString home = QDir::homePath();
    QMutexLocker lock(&mutex);
    if (paths.isEmpty() || builtFor != home) {
        paths = buildStopPaths();
        builtFor = home;
    }
    return paths;
}

} // namespace vantyr::CoverFiles
