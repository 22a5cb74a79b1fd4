#pragma once

#include <QString>
#include <QUrl>

// File URLs are how the library names font files and folders. Their text form is always fully
// percent-encoded ("file:///My%20Fonts/A.otf"), in identities and in every JSON file.
namespace vantyr::FileURL {

QUrl fromPath(const QString& absolutePath);
// Builds a folder URL; folder URLs keep no trailing slash so that equal folders compare equal.
QUrl fromFolderPath(const QString& absolutePath);
QString absoluteString(const QUrl& url);
// Parses a stored URL text; an invalid text gives an invalid QUrl.
QUrl fromString(const QString& text);
QString path(const QUrl& url);
QString lastPathComponent(const QUrl& url);
// Lower-cased extension of the last path component, without the dot ("" when there is none).
QString pathExtension(const QUrl& url);
// The file name without its extension.
QString deletingPathExtension(const QString& fileName);
// True when `path` is `folder` itself or lies inside it (compared on a "/" boundary).
bool isPath(const QString& path, const QString& folder);
bool isInside(const QString& path, const QString& folder);

} // namespace vantyr::FileURL
