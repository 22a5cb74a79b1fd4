#pragma once

#include "platform/Date.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vantyr {

// One file that holds a font which the library has in more than one file, with what decides
// whether it stays: user data on it, where it lies, and whether it may go to the Trash at all.
struct DuplicateCopy {
    QUrl url;
    // Bytes on disk as the file system reports them for the item itself; 0 when unreadable.
    qint64 fileSize = 0;
    std::optional<Date> modified;
    // A favourite, activated or tagged file.
    bool isMarked = false;
    // Inside one of the program's own folders ("Imported Fonts", "Packs").
    bool isManagedCopy = false;
    // Sits with cover images of its family: a folder someone arranged to present the family.
    bool isPresentation = false;
    // False for collections (they hold other faces too), presentation copies and files the
    // system owns.
    bool canTrash = true;

    const QUrl& id() const { return url; }
    bool operator==(const DuplicateCopy&) const = default;

    // True when `a` is the better copy to keep: marked first, then presentation copies, then
    // copies outside the program's own folders, then the newer file, then the smaller path.
    // A strict order for a stable sort; a copy never ranks before itself.
    static bool keepOrder(const DuplicateCopy& a, const DuplicateCopy& b);
};

// One font that exists in two or more distinct files. The first copy is the one to keep.
struct DuplicateGroup {
    // When several PostScript names always share the same files (a duplicated collection, a
    // family duplicated as a whole), the first of them in plain string order.
    QString postScriptName;
    QString familyName;
    // "Family Style" for one name, the family alone for several.
    QString displayName;
    qint64 styleCount = 1;
    bool isVariable = false;
    QList<DuplicateCopy> copies;

    // The paths of the copies, sorted and joined with line feeds: the same files give the same
    // identity in every search, whatever their order.
    QString id() const;
    // The copies that would go when `keeping` stays: every other copy that may be trashed, in
    // copy order.
    QList<DuplicateCopy> removableCopies(const QUrl& keeping) const;

    bool operator==(const DuplicateGroup&) const = default;
};

// One file of the removal plan and the copy that stays in its place.
struct DuplicatePair {
    QUrl trash;
    QUrl keep;
    bool operator==(const DuplicatePair&) const = default;
};

// How a move of duplicates to the Trash ended: the files now in the Trash, in plan order, and
// the problems to show, already in the interface language.
struct DuplicateTrashResult {
    QList<QUrl> moved;
    QStringList problems;
};

} // namespace vantyr
