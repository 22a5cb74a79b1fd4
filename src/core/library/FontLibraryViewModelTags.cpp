#include "library/FontLibraryViewModel.h"

#include "persistence/PersistenceService.h"
#include "platform/Localization.h"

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
    saveTags();
    updateTagFamilyCounts();
}

int FontLibraryViewModel::tagState(const QList<Font>& fonts, const QUuid& tagID) const
{
    return m_tags.state(fonts, tagID);
}

std::optional<Tag> FontLibraryViewModel::createTag(const QString& name)
{
    const std::optional<Tag> tag = m_tags.newTag(name);
    if (tag) {
        storeTags(tags() + QList<Tag>{*tag});
    }
    explainTagName(name, tag.has_value());
    return tag;
}

bool FontLibraryViewModel::renameTag(const QUuid& tagID, const QString& name)
{
    const std::optional<QList<Tag>> renamed = m_tags.renamed(tagID, name);
    if (renamed) {
        storeTags(*renamed);
    }
    explainTagName(name, renamed.has_value());
    return renamed.has_value();
}

void FontLibraryViewModel::explainTagName(const QString& typed, bool accepted)
{
    // Tags are stored in one spelling; a user who typed another is told what became of it,
    // rather than finding a different name, or none, in the sidebar.
    const QString trimmed = typed.trimmed();
    const QString stored = Tag::normalizedName(typed);
    if (!accepted && stored.size() > TagList::maxNameLength) {
        // clang-format off
        setErrorMessage(Lf("The tag name “%@” is too long: a tag name can have at most %d characters.", trimmed, int(TagList::maxNameLength)));
        // clang-format on
    } else if (accepted && stored != trimmed) {
        // clang-format off
        setErrorMessage(Lf("Tag names are written in lower case, with dashes for spaces: “%@” was saved as “%@”.", trimmed, stored));
        // clang-format on
    }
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
    const auto known = tagFamilyCounts().constFind(tag.id);
    if (known != tagFamilyCounts().constEnd()) {
        return *known;
    }
    return familiesOfFiles(tag.fontURLs).size();
}

} // namespace vantyr
