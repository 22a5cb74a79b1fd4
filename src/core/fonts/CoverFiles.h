#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Finding a family's cover images on disk. Covers are plain image files beside the fonts:
// named ones ("Inter cover-01.png", numbers 01 to 05) in the folders of the family, and unnamed
// numbered ones ("01.jpg", "1.png") in the font's folder or up to three folders above it. Nothing
// here lists a folder or opens an image: candidate names are probed for existence only, so the
// cost is bounded per folder. Blocking file-system work: call it off the main thread.
namespace vantyr::CoverFiles {

// "jpg", "jpeg", "png", "webp": the accepted extensions, in order of preference.
const QStringList& imageExtensions();

// The family name as cover file names carry it: "/" and ":" become "-", blanks are trimmed and
// the result is cut to 80 characters. Empty: the family has no named covers.
QString safeFamilyName(const QString& familyName);

// The named covers of the family in one folder, at most one per number, numbers ascending.
QList<QUrl> coverURLs(const QUrl& folder, const QString& familyName);

// The first existing unnamed image for a number (1 to 5) in a folder.
std::optional<QUrl> numberedImageURL(int number, const QUrl& folder);
QList<QUrl> numberedImageURLs(const QUrl& folder);

// The covers of a family: the named covers of the first of the font's folder and the member
// folders that has any (only when a family name is given), else the unnamed covers of the first
// folder that has any from the font's folder upwards (four folders at most, never the file
// system's root, the home folder, the top-level system folders or the user's standard folders).
QList<QUrl> findCoverURLs(const QUrl& fontURL, const std::optional<QString>& familyName,
                          const QList<QUrl>& memberFolders);

// The folders at which the search for unnamed covers stops.
QSet<QString> searchStopPaths();
// The folders the unnamed-cover search looks at for a font in `fontFolder`, in order: the folder
// and up to three above it, ending before a stop folder or the file system's root.
QStringList unnamedSearchFolders(const QString& fontFolder);

// What one folder's entries say about covers, for a caller that lists a folder once and then
// asks about many families: the safe family names with named covers there, and whether any
// unnamed numbered image lies there.
struct FolderCovers {
    QSet<QString> namedFamilies;
    bool hasNumberedImages = false;
};
FolderCovers folderCovers(const QStringList& entryNames);

} // namespace vantyr::CoverFiles
