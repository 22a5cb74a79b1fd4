#pragma once

#include "basics/InputLimits.h"
#include "packs/FontPack.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// The file-system side of font packs. Every installed pack lives in one install folder directly
// inside the packs folder, with one subfolder per entry (named by its slug) and a hidden marker
// file ".vantyrpack" holding the pack's id, so that a later version of the same pack installs
// into the same folder. Every operation blocks; the library model runs them in the background.
namespace vantyr {

inline constexpr const char* packMarkerFileName = ".vantyrpack";
// The hidden folders in the packs folder that an install unpacks into before it moves the
// entries into place.
inline constexpr const char* unpackFolderPrefix = ".unpack-";

// 1 to 120 characters, each of a-z, A-Z, 0-9, "-" and "_". Slugs and stale folder names are
// used as folder names only when they pass.
bool isSafePackFolderName(const QString& name);

// The install folder whose marker holds exactly `packId`; the first by name when several do.
std::optional<QUrl> findPackInstall(const QString& packId, const QUrl& packsFolder);

// The folder name a new install of a pack called `name` starts from: "/" and ":" become "-",
// control characters go, blanks around it too, at most 80 characters, and short enough that a
// number can follow it within the 255 bytes a file name may have. "Pack" when nothing usable is
// left or it would be hidden.
QString packInstallBaseName(const QString& name);

// The earlier install of the pack, or a new folder (base name, then "<base> 2" up to
// "<base> 99") with the marker written when the pack has an id. When every one of those names
// is taken the install fails rather than use another pack's folder.
PackResult<QUrl> packInstallFolder(const std::optional<QString>& packId, const QString& name,
                                   const QUrl& packsFolder);

// What one pack may unpack to, against archives built to fill the disk ("zip bombs"). Counted
// on what really comes out of the archive, not on what it declares.
struct PackUnpackLimits {
    qint64 maxTotalBytes = qint64(1) << 30;
    qint64 maxMembers = inputlimits::entryCount;
};

// Unpacks the chosen entries' "fonts/<slug>/" and "previews/<slug>/" members into the pack's
// install folder, one folder per entry, without replacing anything already there. A new install
// is gathered whole (its marker last) in an unpack folder and only then takes its name, so that a
// failed or killed install leaves no folder under the pack's name. Only regular files and
// folders with plain relative names are taken; links, special files, names that would leave
// their folder and names longer than a file name may be are skipped. `progress` is called on the
// calling thread with (entries done, entries in all).
PackResult<QUrl> unpackPackEntries(const QUrl& packURL, const QList<FontPackEntry>& entries,
                                   const QString& name, const std::optional<QString>& packId,
                                   const QUrl& packsFolder,
                                   const std::function<void(qint64, qint64)>& progress = {},
                                   const PackUnpackLimits& limits = {});

// What the archive holds in the entries' folders ("fonts/<slug>/", "previews/<slug>/"), by slug.
struct PackSlugFiles {
    // Folders with at least one file the install would take.
    QSet<QString> withFiles;
    // Folders with a file or folder whose name is longer than a file name may be: the install
    // cannot write it.
    QSet<QString> withUnwritableNames;
    bool operator==(const PackSlugFiles&) const = default;
};
// Nothing when the archive cannot be read.
std::optional<PackSlugFiles> packSlugFiles(const QUrl& packURL);

struct StaleTrashResult {
    qint64 trashed = 0;
    // Names that could not be moved to the Trash, in the order given.
    QStringList failed;
    bool operator==(const StaleTrashResult&) const = default;
};

// Moves the named entry folders of the pack's earlier install to the Trash. Unsafe names are
// skipped and counted neither way; without an earlier install nothing is touched and every name
// counts as failed.
StaleTrashResult trashStalePackFolders(const QStringList& names,
                                       const std::optional<QString>& packId,
                                       const QUrl& packsFolder);

// Deletes the unpack folders in the packs folder (what installs that were killed left); returns
// how many. Called at start and by every install.
int removeUnpackLeftovers(const QUrl& packsFolder);

// Deletes a file or folder, ignoring every error.
void removeItemQuietly(const QUrl& url);

} // namespace vantyr
