/*
 * Edits to the tag list share one path: m_tags works out a changed list, and storeTags puts it in
 * place, saves it and recounts the families. Where m_tags returns an optional, an empty one means
 * nothing is stored or saved. Changes to a tag's files go through changeTagFiles, which also
 * reloads the fonts if that tag is on show. setTags alone neither saves nor recounts.
 */
#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"

namespace vantyr {

void FontLibraryViewModel::setTags(const QList<Tag>& tags)
{
    m_tags.setTags(tags);
    Q_EMIT tagsChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::saveTags()
{
    PersistenceService::shared().saveTags(tags());
}

void FontLibraryViewModel::reloadIfShowingTag(const QUuid& tagID)
{
    if (m_selectionState.showsTag(tagID)) {
        loadFonts();
    }
}

void FontLibraryViewModel::storeTags(const QList<Tag>& tags)
{
    setTags(tags);
    // Saving and counting both read tags(), so the new list has to be in place first.
    saveTags();
    updateTagFamilyCounts();
}

int FontLibraryViewModel::tagState(const QList<Font>& fonts, const QUuid& tagID) const
{
    return m_tags.state(fonts, tagID);
}

std::optional<Tag> FontLibraryViewModel::createTag(const QString& name)
{
    // A name is stored in its one spelling, and one that normalises to nothing or too long a
    // name gives no tag: the screens that take names show no message for either.
    const std::optional<Tag> tag = m_tags.newTag(name);
    if (tag) {
        storeTags(tags() + QList<Tag>{*tag});
    }
    return tag;
}

bool FontLibraryViewModel::renameTag(const QUuid& tagID, const QString& name)
{
    const std::optional<QList<Tag>> renamed = m_tags.renamed(tagID, name);
    if (renamed) {
        storeTags(*renamed);
    }
    return renamed.has_value();
}

void FontLibraryViewModel::changeTagFiles(const QUuid& tagID, bool onlyWhenChanged,
                                          const std::function<void(QSet<QUrl>&)>& change)
{
    if (const std::optional<QList<Tag>> changed =
            m_tags.withChangedFonts(tagID, onlyWhenChanged, change)) {
        storeTags(*changed);
        reloadIfShowingTag(tagID);
    }
}

void FontLibraryViewModel::clearTag(const QUuid& tagID)
{
    changeTagFiles(tagID, false, [](QSet<QUrl>& files) { files.clear(); });
}

void FontLibraryViewModel::deleteTag(const QUuid& tagID)
{
    storeTags(m_tags.without(tagID));
    // The selection may still name the tag just removed, so it falls back to all fonts.
    if (m_selectionState.showsTag(tagID)) {
        setSelection(SidebarSelection::allFonts());
    }
}

void FontLibraryViewModel::moveTag(const QUuid& dragged, const QUuid& target, bool before)
{
    if (const std::optional<QList<Tag>> ordered = m_tags.moved(dragged, target, before)) {
        storeTags(*ordered);
    }
}

void FontLibraryViewModel::toggleTag(const QUuid& tagID, const QList<Font>& fonts)
{
    if (fonts.isEmpty()) {
        return;
    }
    // Decided once for the whole list, so one toggle never adds some fonts and removes others.
    // Only state 2 removes; in any other state, files already in the set stay and the rest join
    // them.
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
            // The set holds files, not faces: three faces from one file add a single entry.
            files.insert(font.fileURL);
        }
    });
}

void FontLibraryViewModel::updateTagFamilyCounts()
{
    QHash<QUuid, qint64> counts;
    counts.reserve(tags().size());
    for (const Tag& tag : tags()) {
        counts.insert(tag.id, familiesOfFiles(tag.fontURLs).size());
    }
    if (m_tags.setFamilyCounts(counts)) {
        Q_EMIT tagFamilyCountsChanged();
    }
}

qint64 FontLibraryViewModel::familyCount(const Tag& tag) const
{
    // The stored count is found by id alone, so it wins even if the given tag's files differ. Only
    // an id without a count is counted from fontURLs.
    const auto known = tagFamilyCounts().constFind(tag.id);
    if (known != tagFamilyCounts().constEnd()) {
        return *known;
    }
    return familiesOfFiles(tag.fontURLs).size();
}

} // namespace vantyr
