#pragma once

#include "basics/Date.h"

#include <QUrl>
#include <optional>

namespace vantyr {

// One file copy of a font, with what decides whether it is the copy to keep when the same font
// exists as several files. Auto-activation ranks the copies it can serve by the same rule, so
// that both features prefer the same file.
struct DuplicateCopy {
    // As the library's font record names it (not standardized).
    QUrl url;
    // Bytes on disk as the file system reports them for the item itself; 0 when unreadable.
    qint64 fileSize = 0;
    std::optional<Date> modified;
    // A favourite, activated or tagged file: the user's data hangs on it.
    bool isMarked = false;
    // Inside one of the program's own folders ("Imported Fonts", "Packs", the Google Fonts store).
    bool isManagedCopy = false;
    // Part of a folder that presents its family (cover images beside it).
    bool isPresentation = false;
    // The file may go to the Trash: not a collection (it holds other faces too), not a
    // presentation copy, not a file of the system's font folders.
    bool canTrash = false;

    bool operator==(const DuplicateCopy&) const = default;

    // True when `a` is the better copy to keep: marked first, then presentation copies, then
    // copies outside the managed folders, then the newer file, then the smaller path. A strict
    // ordering for a stable sort; copies with the same path are equivalent.
    static bool keepOrder(const DuplicateCopy& a, const DuplicateCopy& b);
};

} // namespace vantyr
