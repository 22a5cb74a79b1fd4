#include "ui/list/TagOrder.h"

#include <algorithm>

namespace vantyr {

void sortTagsBySortOrder(QList<Tag>& tags)
{
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
}

bool containsCyrillic(const QString& text)
{
    // Every row asks while it is drawn, so no copy: a surrogate half never lies in the block, so
    // the UTF-16 units answer as the scalars would.
    for (const QChar unit : text) {
        if ((unit.unicode() & ~0xFFu) == 0x400u) {
            return true;
        }
    }
    return false;
}

} // namespace vantyr
