/*
 * Looks up tags and builds changed tag lists for the caller to store with setTags(). The editing
 * methods work on a copy of the stored list and return it, or nothing when they refuse;
 * setFamilyCounts() is the one method here that changes the object. Names pass through validName()
 * before they are stored or compared, so newTag() and renamed() accept the same ones. Stored order
 * and display order may differ: inDisplayOrder() sorts by sortOrder, and moved() makes the two
 * agree.
 */
#include "library/TagList.h"

#include "filtering/GoogleCatalogFilter.h"

#include <algorithm>

namespace vantyr {

std::optional<QString> TagList::validName(const QString& raw)
{
    const QString name = Tag::normalizedName(raw);
    // Measured after normalizing, in UTF-16 units: 30 pass, 31 are refused.
    if (name.isEmpty() || name.size() > maxNameLength) {
        return std::nullopt;
    }
    return name;
}

QSet<QUrl> TagList::fontURLs(const QUuid& tagID) const
{
    for (const Tag& tag : m_tags) {
        if (tag.id == tagID) {
            return tag.fontURLs;
        }
    }
    return {};
}

QSet<QUrl> TagList::taggedFontURLs() const
{
    // The qualifier is needed: a plain taggedFontURLs would find this method and not the free
    // function.
    return vantyr::taggedFontURLs(m_tags);
}

int TagList::state(const QList<Font>& fonts, const QUuid& tagID) const
{
    const auto tag = std::find_if(m_tags.cbegin(), m_tags.cend(),
                                  [&tagID](const Tag& t) { return t.id == tagID; });
    if (fonts.isEmpty() || tag == m_tags.cend()) {
        return 0;
    }
    qsizetype inside = 0;
    for (const Font& font : fonts) {
        // Counts fonts, not distinct files, so that two fonts sharing one file both count and the
        // total can be compared with fonts.size().
        if (tag->fontURLs.contains(font.fileURL)) {
            ++inside;
        }
    }
    if (inside == 0) {
        return 0;
    }
    return inside == fonts.size() ? 2 : 1;
}

QList<Tag> TagList::inDisplayOrder() const
{
    QList<Tag> ordered = m_tags;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    return ordered;
}

std::optional<Tag> TagList::newTag(const QString& name) const
{
    const std::optional<QString> normalized = validName(name);
    if (!normalized) {
        return std::nullopt;
    }
    Tag tag;
    tag.id = QUuid::createUuid();
    tag.name = *normalized;
    tag.createdAt = Date::now();
    std::optional<qint64> largest;
    for (const Tag& existing : m_tags) {
        // Starting from the first tag's own sortOrder, not from 0, keeps negative orders right: -5
        // and -3 give -2 for the new tag.
        largest = std::max(largest.value_or(existing.sortOrder), existing.sortOrder);
    }
    tag.sortOrder = largest ? *largest + 1 : 0;
    return tag;
}

std::optional<QList<Tag>> TagList::renamed(const QUuid& tagID, const QString& name) const
{
    const std::optional<QString> normalized = validName(name);
    if (!normalized) {
        return std::nullopt;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_tags.size(); ++i) {
        if (m_tags[i].id == tagID) {
            // The tag itself is left out of the name comparison, so giving it the name it already
            // has is accepted.
            index = i;
        } else if (m_tags[i].name == *normalized) {
            return std::nullopt;
        }
    }
    if (index < 0) {
        return std::nullopt;
    }
    QList<Tag> tags = m_tags;
    tags[index].name = *normalized;
    return tags;
}

QList<Tag> TagList::without(const QUuid& tagID) const
{
    QList<Tag> tags = m_tags;
    tags.removeIf([&tagID](const Tag& tag) { return tag.id == tagID; });
    return tags;
}

std::optional<QList<Tag>> TagList::moved(const QUuid& dragged, const QUuid& target,
                                         bool before) const
{
    if (dragged == target) {
        return std::nullopt;
    }
    QList<Tag> ordered = inDisplayOrder();
    const auto byID = [&ordered](const QUuid& id) -> qsizetype {
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (ordered[i].id == id) {
                return i;
            }
        }
        return -1;
    };
    const qsizetype from = byID(dragged);
    if (from < 0 || byID(target) < 0) {
        return std::nullopt;
    }
    const Tag moving = ordered.takeAt(from);
    // The target is looked up again because taking out the dragged tag may have shifted it: in A,
    // B, C, moving A after C finds C at 1 and inserts at 2.
    const qsizetype to = byID(target);
    ordered.insert(before ? to : to + 1, moving);
    // Renumbering all tags removes ties and gaps, so orders 0, 0, 5 become 0, 1, 2 and the next
    // sort keeps this order.
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        ordered[i].sortOrder = i;
    }
    return ordered;
}

std::optional<QList<Tag>>
TagList::withChangedFonts(const QUuid& tagID, bool onlyWhenChanged,
                          const std::function<void(QSet<QUrl>&)>& change) const
{
    QList<Tag> tags = m_tags;
    bool found = false;
    bool changed = false;
    for (Tag& tag : tags) {
        if (tag.id == tagID) {
            found = true;
            const qsizetype before = tag.fontURLs.size();
            change(tag.fontURLs);
            // Only the size is compared: adding a font the tag already has leaves it the same and
            // counts as no change.
            changed = changed || tag.fontURLs.size() != before;
        }
    }
    if (!found || (onlyWhenChanged && !changed)) {
        return std::nullopt;
    }
    return tags;
}

bool TagList::setFamilyCounts(const QHash<QUuid, qint64>& counts)
{
    if (counts == m_familyCounts) {
        return false;
    }
    m_familyCounts = counts;
    return true;
}

} // namespace vantyr
