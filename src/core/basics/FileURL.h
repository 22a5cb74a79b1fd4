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
// A file URL for a path given as the file system's bytes. A path that is not UTF-8 keeps its
// bytes percent-encoded in the URL (where path() would garble them), so that readableName can
// still show it.
QUrl fromPathBytes(const QByteArray& absolutePath);
// Whether the URL's path, as bytes, is valid UTF-8: only such paths can be opened through path().
bool hasUTF8Path(const QUrl& url);
// Whether the URL's path holds a NUL byte (%00), which no file's path can hold: the system would
// read it cut short at the NUL, as the path of another file.
bool hasNulInPath(const QUrl& url);
// The last path component for people to read: as it is when it is UTF-8, else with every byte
// that is not part of a UTF-8 character written as \xNN ("caf\xE9.ttf"); a NUL is written as
// \x00, never the end of the name.
QString readableName(const QUrl& url);
// The same for any bytes of a path, with its slashes.
QString readablePath(const QByteArray& bytes);
// Lower-cased extension of the last path component, without the dot ("" when there is none).
QString pathExtension(const QUrl& url);
// The file name without its extension.
QString deletingPathExtension(const QString& fileName);
// True when `path` is `folder` itself or lies inside it (compared on a "/" boundary).
bool isPath(const QString& path, const QString& folder);
bool isInside(const QString& path, const QString& folder);

} // namespace vantyr::FileURL
