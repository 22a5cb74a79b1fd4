#include "duplicates/DuplicateGroup.h"

#include "filtering/Collation.h"
#include "platform/FileURL.h"

#include <algorithm>

namespace vantyr {

bool DuplicateCopy::keepOrder(const DuplicateCopy& a, const DuplicateCopy& b)
{
    if (a.isMarked != b.isMarked) {
        return a.isMarked;
    }
    if (a.isPresentation != b.isPresentation) {
        return a.isPresentation;
    }
    if (a.isManagedCopy != b.isManagedCopy) {
        return !a.isManagedCopy;
    }
    const Date aDate = a.modified.value_or(Date::distantPast());
    const Date bDate = b.modified.value_or(Date::distantPast());
    if (aDate != bDate) {
        return aDate > bDate;
    }
    return Collation::ordinalCompare(FileURL::path(a.url), FileURL::path(b.url)) < 0;
}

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
        if (copy.url != keeping && copy.canTrash) {
            removable.append(copy);
        }
    }
    return removable;
}

} // namespace vantyr
