#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// Finding a family's cover images on disk. Covers are plain image files beside the fonts:
// named ones ("Inter cover-01.png", numbers 01 to 05) in the folders of the family, and unnamed
// numbered ones ("01.jpg", "1.png") in the font's folder or up to three folders above it. Nothing
// here lists a folder or opens an image: candidate names are probed for existence only, so the
// cost is bounded per folder. Blocking file-system work: call it off the main thread.
namespace vantyr::CoverFiles {

// "jpg", "jpeg", "png", "webp": the accepted extensions, in order of preference.
const QStringList& imageExtensions();

// Whether anything exists at a path. The default probe asks the file system; a caller that has
// listed a folder already can answer from its listing.
using ExistenceProbe = std::function<bool(const QString& path)>;
bool existsOnDisk(const QString& path);

// The family name as cover file names carry it: "/" and ":" become "-", blanks are trimmed and
// the result is cut to 80 characters. Empty: the family has no named covers.
QString safeFamilyName(const QString& familyName);

// The named covers of the family in one folder, at most one per number, numbers ascending.
QList<QUrl> coverURLs(const QUrl& folder, const QString& familyName,
                      const ExistenceProbe& exists = existsOnDisk);

// The first existing unnamed image for a number (1 to 5) in a folder.
std::optional<QUrl> numberedImageURL(int number, const QUrl& folder,
                                     const ExistenceProbe& exists = existsOnDisk);
QList<QUrl> numberedImageURLs(const QUrl& folder, const ExistenceProbe& exists = existsOnDisk);

// The covers of a family: the named covers of the first of the font's folder and the member
// folders that has any (only when a family name is given), else the unnamed covers of the first
// folder that has any from the font's folder upwards (four folders at most, never the file
// system's root, the home folder, the top-level system folders or the user's standard folders).
QList<QUrl> findCoverURLs(const QUrl& fontURL, const std::optional<QString>& familyName,
                          const QList<QUrl>& memberFolders,
                          const ExistenceProbe& exists = existsOnDisk);

// The folders at which the search for unnamed covers stops.
QSet<QString> searchStopPaths();

} // namespace vantyr::CoverFiles
