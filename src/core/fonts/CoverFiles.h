#pragma once

#include "fonts/Font.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Cover images of a family are plain image files beside its fonts: "Inter cover-01.png" and so
// on (named covers), or, for a family without any, files called only by a number ("01.jpg",
// "2.png") in the font's folder or up to three folders above it. Nothing here lists a folder or
// opens an image: candidate names are probed for existence, so a folder costs at most a few
// dozen probes. Every function blocks on the disk; call them from background work only.
namespace vantyr {

// Where the covers of one family are looked for. `fontURL`'s path is also the key under which
// the answer is cached.
struct CoverLookup {
    QUrl fontURL;
    QString familyName;
    QList<QUrl> memberFolders;
    bool operator==(const CoverLookup&) const = default;
};

// What the full-window cover viewer shows: the cover files and the one on screen.
struct CoverLightboxState {
    QList<QUrl> urls;
    qint64 index = 0;
    bool operator==(const CoverLightboxState&) const = default;
};

namespace CoverFiles {

// Cover numbers run from 1 to 5.
constexpr int maxCovers = 5;
// Longest safe family name kept in a cover file name, in user-perceived characters.
constexpr int maxSafeNameLength = 80;

// "jpg", "jpeg", "png", "webp": the order of preference when names differ only in extension,
// and the extensions a new cover may have.
const QStringList& imageExtensions();

// The family name as cover file names carry it: "/" and ":" become "-", NUL and other control
// characters are dropped, blanks are trimmed and the rest is cut to 80 characters. Empty: the
// family has no named covers.
QString safeFamilyName(const QString& familyName);
// "Inter cover-01.png" for ("Inter", 1, "png"); the name must already be safe.
QString coverFileName(const QString& safeName, int number, const QString& extension);

// The named covers of a family in one folder, one per number at most (the first extension that
// exists), in number order. Only files count: a folder or device that carries a cover's name is
// not a cover.
QList<QUrl> coverURLs(const QUrl& folder, const QString& familyName);
// The first existing unnamed image for `number` ("01.jpg" before "1.jpg").
std::optional<QUrl> numberedImageURL(int number, const QUrl& folder);
QList<QUrl> numberedImageURLs(const QUrl& folder);

// The covers of a family: the named covers of the first folder that has any (the font's folder,
// then the member folders), else the unnamed covers of the first folder that has any from the
// font's folder up to three folders above it, never searching the root, the home folder, the
// user's standard folders or top-level system folders. Without a family name only the unnamed
// search runs.
QList<QUrl> findCoverURLs(const QUrl& fontURL, const std::optional<QString>& familyName,
                          const QList<QUrl>& memberFolders);

// Folders where the unnamed-cover search never begins or continues; made once per home folder.
QStringList searchStopPaths();
// The folders the unnamed-cover search looks at for a font in `fontFolder`, in order: the folder
// and up to three above it, ending before a stop folder or the file system's root.
QStringList unnamedSearchFolders(const QString& fontFolder);

// What a folder's files say about covers, for a caller that lists a folder once and then asks
// about many families (the duplicate search): the safe family names with a named cover there,
// and whether an unnamed numbered image lies there. `fileNames` are the names of the folder's
// files (regular files and links to them).
struct FolderCovers {
    QSet<QString> namedFamilies;
    bool hasNumberedImages = false;
};
FolderCovers folderCovers(const QStringList& fileNames);

// The folder of a file URL (the URL less its last component).
QUrl folderOf(const QUrl& fileURL);
// Each font's folder once, in the order first met.
QList<QUrl> distinctFontFolders(const QList<Font>& fonts);

} // namespace CoverFiles
} // namespace vantyr

Q_DECLARE_METATYPE(vantyr::CoverLookup)
Q_DECLARE_METATYPE(vantyr::CoverLightboxState)
