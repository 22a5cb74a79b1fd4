#pragma once

#include "duplicates/DuplicateCopy.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantyr {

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
