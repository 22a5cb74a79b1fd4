#include "duplicates/DuplicateCopy.h"

#include "basics/FileURL.h"

namespace vantyr {

namespace {

// Paths compare by code point of their composed form, so that a name typed on one system and
// read back decomposed from another still ranks the same.
QString composed(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300) {
            return text.normalized(QString::NormalizationForm_C);
        }
    }
    return text;
}

} // namespace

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
    const QString aPath = composed(FileURL::path(a.url));
    const QString bPath = composed(FileURL::path(b.url));
    return aPath != bPath && aPath < bPath;
}

} // namespace vantyr
