/*
 * Converts between local paths and file URLs and takes names apart as plain text, without looking
 * at the disk. Nothing here resolves ".." or links, so the containment tests need cleaned paths in
 * the same form.
 */
#include "platform/FileURL.h"

#include <QFileInfo>

namespace vantyr::FileURL {

QUrl fromPath(const QString& absolutePath)
{
    return QUrl::fromLocalFile(absolutePath);
}

QUrl fromFolderPath(const QString& absolutePath)
{
    QString p = absolutePath;
    // Stops at one character so that the root stays "/", while "/fonts//" becomes "/fonts".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return QUrl::fromLocalFile(p);
}

QString absoluteString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl fromString(const QString& text)
{
    return QUrl(text, QUrl::StrictMode);
}

QString path(const QUrl& url)
{
    return url.toLocalFile();
}

QString lastPathComponent(const QUrl& url)
{
    QString p = url.toLocalFile();
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden name, not an extension: ".fonts" has none, while "A.tar.GZ"
    // gives "gz".
    if (dot <= 0) {
        return QString();
    }
    return name.mid(dot + 1).toLower();
}

QString deletingPathExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return fileName;
    }
    return fileName.left(dot);
}

bool isPath(const QString& path, const QString& folder)
{
    return path == folder || isInside(path, folder);
}

bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    if (folder.endsWith(QLatin1Char('/'))) {
        return path.size() > folder.size() && path.startsWith(folder);
    }
    // The character after the folder must be a slash, so "/fonts2/A.otf" is not inside "/fonts".
    // The size check also turns down "/fonts/", which names nothing below the folder.
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

} // namespace vantyr::FileURL
