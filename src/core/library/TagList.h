#pragma once

#include "fonts/Font.h"
#include "persistence/Tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace vantyr {

// The user's tags, in stored order, with the number of families each holds. The operations that
// change tags give the new list and leave this one alone, so that the library model can publish,
// save and recount in its own order; nothing comes back when a change is refused.
class TagList {
public:
    static constexpr qsizetype maxNameLength = 30;
    // The stored form of a tag name; nothing when it is empty or longer than maxNameLength.
    static std::optional<QString> validName(const QString& raw);

    const QList<Tag>& tags() const { return m_tags; }
    void setTags(const QList<Tag>& tags) { m_tags = tags; }

    // The fonts of the tag; none when no tag has that id.
    QSet<QUrl> fontURLs(const QUuid& tagID) const;
    // The union of the fonts of all tags.
    QSet<QUrl> taggedFontURLs() const;
    // 0: none of the fonts' files is in the tag, 1: some, 2: all (none for an unknown tag or no
    // fonts).
    int state(const QList<Font>& fonts, const QUuid& tagID) const;
    // By ascending sortOrder, ties in stored order.
    QList<Tag> inDisplayOrder() const;

    // A new tag of that name, after every other; nothing for an invalid name.
    std::optional<Tag> newTag(const QString& name) const;
    // Nothing for an invalid name, an unknown tag or a name another tag has.
    std::optional<QList<Tag>> renamed(const QUuid& tagID, const QString& name) const;
    QList<Tag> without(const QUuid& tagID) const;
    // In display order with `dragged` just before or after `target`, every sortOrder its index;
    // nothing when the two are the same or either is unknown.
    std::optional<QList<Tag>> moved(const QUuid& dragged, const QUuid& target, bool before) const;
    // With `change` applied to the fonts of the tag; nothing for an unknown tag, and with
    // `onlyWhenChanged` nothing when the number of fonts stays the same.
    std::optional<QList<Tag>>
    withChangedFonts(const QUuid& tagID, bool onlyWhenChanged,
                     const std::function<void(QSet<QUrl>&)>& change) const;

    // Tag id to the number of families of its fonts, as last counted.
    const QHash<QUuid, qint64>& familyCounts() const { return m_familyCounts; }
    // True when the counts differ from the ones kept.
    bool setFamilyCounts(const QHash<QUuid, qint64>& counts);

private:
    QList<Tag> m_tags;
    QHash<QUuid, qint64> m_familyCounts;
};

} // namespace vantyr
