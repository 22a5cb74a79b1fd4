#pragma once

#include "basics/Date.h"
#include "basics/Json.h"
#include "basics/Result.h"
#include "persistence/RecordCoding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace vantyr {

// A user tag: a named set of font files. Lists of tags are shown by ascending `sortOrder`.
struct Tag {
    QUuid id;
    QString name; // stored in the form normalizedName() gives
    QSet<QUrl> fontURLs;
    Date createdAt;
    qint64 sortOrder = 0;

    bool operator==(const Tag&) const = default;

    // Trimmed, without / \ : * ? < > | and the double quote, lower-cased, spaces as "-". May be
    // empty.
    static QString normalizedName(const QString& raw);
};
size_t qHash(const Tag& tag, size_t seed = 0) noexcept;

// Every member is written. The reader is lenient so that a hand-edited or older tags.json keeps
// its tags: only "id" and "name" are required, "fontURLs" may be missing (no fonts) and skips
// entries that are no URL, "createdAt" defaults to the time of reading and "sortOrder" to 0.
// A member of the wrong JSON type still fails the tag.
Json toJson(const Tag& tag, DateEncoding dates = DateEncoding::referenceSeconds);
Result<Tag> tagFromJson(const Json& value, DateEncoding dates = DateEncoding::referenceSeconds,
                        const QString& path = QString());
Json tagsToJson(const QList<Tag>& tags, DateEncoding dates = DateEncoding::referenceSeconds);
Result<QList<Tag>> tagsFromJson(const Json& value,
                                DateEncoding dates = DateEncoding::referenceSeconds);

// The drag payload of a tag row: {"id": "<UUID>"}.
struct TagDragData {
    QUuid id;
    bool operator==(const TagDragData&) const = default;

    static QString contentType() { return QStringLiteral("com.vantyrhq.tag-drag"); }
};
Json toJson(const TagDragData& data);
Result<TagDragData> tagDragDataFromJson(const Json& value);

} // namespace vantyr
