/*
 * Derives two answers from a group's copies on each call and stores neither: the identity that
 * DuplicateFinder::plan looks up among skipped groups, and the copies that may go.
 */
#include "duplicates/DuplicateGroup.h"

#include "basics/FileURL.h"

#include <algorithm>

namespace vantyr {

QString DuplicateGroup::id() const
{
    QStringList paths;
    paths.reserve(copies.size());
    for (const DuplicateCopy& copy : copies) {
        paths.append(FileURL::path(copy.url));
    }
    std::sort(paths.begin(), paths.end());
    return paths.join(QLatin1Char('\n'));
}

QList<DuplicateCopy> DuplicateGroup::removableCopies(const QUrl& keeping) const
{
    QList<DuplicateCopy> removable;
    for (const DuplicateCopy& copy : copies) {
        // A `keeping` that matches no copy excludes nothing, so every trashable copy is returned.
        if (copy.url != keeping && copy.canTrash) {
            removable.append(copy);
        }
    }
    return removable;
}

} // namespace vantyr
