#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

#include <algorithm>

namespace vantyr {

namespace {

constexpr qsizetype maxTagNameLength = 30;

std::optional<QString> validTagName(const QString& raw)
{
    const QString name = Tag::normalizedName(raw);
    if (name.isEmpty() || name.size() > maxTagNameLength) {
        return std::nullopt;
    }
    return name;
}

} // namespace

void FontLibraryViewModel::setTags(const QList<Tag>& tags)
{
    m_tags = tags;
    Q_EMIT tagsChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::saveTags()
{
    PersistenceService::shared().saveTags(m_tags);
}

void FontLibraryViewModel::reloadIfShowingTag(const QUuid& tagID)
{
    if (m_selectionState.showsTag(tagID)) {
        loadFonts();
    }
}

QList<Tag> FontLibraryViewModel::tagsInDisplayOrder() const
{
    QList<Tag> ordered = m_tags;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    return ordered;
}

int FontLibraryViewModel::tagState(const QList<Font>& fonts, const QUuid& tagID) const
{
    const auto tag = std::find_if(m_tags.cbegin(), m_tags.cend(),
                                  [&tagID](const Tag& t) { return t.id == tagID; });
    if (fonts.isEmpty() || tag == m_tags.cend()) {
        return 0;
    }
    qsizetype inside = 0;
    for (const Font& font : fonts) {
        if (tag->fontURLs.contains(font.fileURL)) {
            ++inside;
        }
    }
    if (inside == 0) {
        return 0;
    }
    return inside == fonts.size() ? 2 : 1;
}

std::optional<Tag> FontLibraryViewModel::createTag(const QString& name)
{
    const std::optional<QString> normalized = validTagName(name);
    if (!normalized) {
        return std::nullopt;
    }
    Tag tag;
    tag.id = QUuid::createUuid();
    tag.name = *normalized;
    tag.createdAt = Date::now();
    std::optional<qint64> largest;
    for (const Tag& existing : m_tags) {
        largest = std::max(largest.value_or(existing.sortOrder), existing.sortOrder);
    }
    tag.sortOrder = largest ? *largest + 1 : 0;
    QList<Tag> tags = m_tags;
    tags.append(tag);
    setTags(tags);
    saveTags();
    updateTagFamilyCounts();
    return tag;
}

bool FontLibraryViewModel::renameTag(const QUuid& tagID, const QString& name)
{
    const std::optional<QString> normalized = validTagName(name);
    if (!normalized) {
        return false;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_tags.size(); ++i) {
        if (m_tags[i].id == tagID) {
            index = i;
        } else if (m_tags[i].name == *normalized) {
            return false;
        }
    }
    if (index < 0) {
        return false;
    }
    QList<Tag> tags = m_tags;
    tags[index].name = *normalized;
    setTags(tags);
    saveTags();
    updateTagFamilyCounts();
    return true;
}

void FontLibraryViewModel::changeTagFiles(const QUuid& tagID, bool onlyWhenChanged,
                                          const std::function<void(QSet<QUrl>&)>& change)
{
    QList<Tag> tags = m_tags;
    bool found = false;
    bool changed = false;
    for (Tag& tag : tags) {
        if (tag.id == tagID) {
            found = true;
            const qsizetype before = tag.fontURLs.size();
            change(tag.fontURLs);
            changed = changed || tag.fontURLs.size() != before;
        }
    }
    if (!found || (onlyWhenChanged && !changed)) {
        return;
    }
    setTags(tags);
    saveTags();
    updateTagFamilyCounts();
    reloadIfShowingTag(tagID);
}

void FontLibraryViewModel::clearTag(const QUuid& tagID)
{
    changeTagFiles(tagID, false, [](QSet<QUrl>& files) { files.clear(); });
}

void FontLibraryViewModel::deleteTag(const QUuid& tagID)
{
    QList<Tag> tags = m_tags;
    tags.removeIf([&tagID](const Tag& tag) { return tag.id == tagID; });
    setTags(tags);
    saveTags();
    updateTagFamilyCounts();
    if (m_selectionState.showsTag(tagID)) {
        setSelection(SidebarSelection::allFonts());
    }
}

void FontLibraryViewModel::moveTag(const QUuid& dragged, const QUuid& target, bool before)
{
    if (dragged == target) {
        return;
    }
    QList<Tag> ordered = tagsInDisplayOrder();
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
        return;
    }
    const Tag moving = ordered.takeAt(from);
    const qsizetype to = byID(target);
    ordered.insert(before ? to : to + 1, moving);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        ordered[i].sortOrder = i;
    }
    setTags(ordered);
    saveTags();
    updateTagFamilyCounts();
}

void FontLibraryViewModel::toggleTag(const QUuid& tagID, const QList<Font>& fonts)
{
    if (fonts.isEmpty()) {
        return;
    }
    const bool removing = tagState(fonts, tagID) == 2;
    changeTagFiles(tagID, false, [&fonts, removing](QSet<QUrl>& files) {
        for (const Font& font : fonts) {
            if (removing) {
                files.remove(font.fileURL);
            } else {
                files.insert(font.fileURL);
            }
        }
    });
}

void FontLibraryViewModel::addFonts(const QList<Font>& fonts, const QUuid& tagID)
{
    changeTagFiles(tagID, true, [&fonts](QSet<QUrl>& files) {
        for (const Font& font : fonts) {
            files.insert(font.fileURL);
        }
    });
}

void FontLibraryViewModel::updateTagFamilyCounts()
{
    QHash<QUuid, qint64> counts;
    counts.reserve(m_tags.size());
    for (const Tag& tag : m_tags) {
        counts.insert(tag.id, familiesOfFiles(tag.fontURLs).size());
    }
    if (counts != m_tagFamilyCounts) {
        m_tagFamilyCounts = counts;
        Q_EMIT tagFamilyCountsChanged();
    }
}

qint64 FontLibraryViewModel::familyCount(const Tag& tag) const
{
    const auto known = m_tagFamilyCounts.constFind(tag.id);
    if (known != m_tagFamilyCounts.constEnd()) {
        return *known;
    }
    return familiesOfFiles(tag.fontURLs).size();
}

} // namespace vantyr
