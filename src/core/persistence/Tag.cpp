/*
 * Turns tags and their drag payload into JSON and back, and gives tags a normalized name and a
 * hash. Writing builds an object member by member; reading takes the members through one
 * ObjectReader, which is asked for a failure only at the end. The list functions apply the
 * single-tag ones to each element with one date encoding, so a list must be read with the encoding
 * it was written in.
 */
#include "persistence/Tag.h"

#include <QHashFunctions>
#include <algorithm>

namespace vantyr {

// Trimming comes first, then the forbidden characters go, then case and spaces change: " Sans:
// Serif " becomes "sans-serif". Each inner space gives its own hyphen, so two in a row give "--".
QString Tag::normalizedName(const QString& raw)
{
    static const QString forbidden = QStringLiteral("/\\:*?<>|\"");
    QString name = raw.trimmed();
    name.removeIf([](QChar c) { return forbidden.contains(c); });
    return name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

size_t qHash(const Tag& tag, size_t seed) noexcept
{
    // The URL set is unordered: combine its members with a commutative sum.
    size_t urls = 0;
    for (const QUrl& url : tag.fontURLs) {
        urls += ::qHash(url, 0);
    }
    return qHashMulti(seed, tag.id, tag.name, urls, tag.createdAt.secondsSinceReferenceDate,
                      tag.sortOrder);
}

Json toJson(const Tag& tag, DateEncoding dates)
{
    Json object = Json::object();
    object["id"] = json::toStd(coding::uuidString(tag.id));
    object["name"] = json::toStd(tag.name);
    object["fontURLs"] = coding::encodeURLSet(tag.fontURLs);
    object["createdAt"] = coding::encodeDate(tag.createdAt, dates);
    object["sortOrder"] = tag.sortOrder;
    return object;
}

Result<Tag> tagFromJson(const Json& value, DateEncoding dates, const QString& path)
{
    json::ObjectReader reader(value, path);
    Tag tag;
    tag.id = coding::requiredUuid(reader, "id");
    tag.name = reader.requiredString("name");
    tag.fontURLs = coding::optionalURLSet(reader, "fontURLs", true).value_or(QSet<QUrl>());
    tag.createdAt = coding::optionalDate(reader, "createdAt", dates).value_or(Date::now());
    tag.sortOrder = reader.int64Or("sortOrder", 0);
    // A member of the wrong type can have left a default above, so the tag counts only once this
    // check has passed.
    if (!reader.ok()) {
        return reader.error();
    }
    return tag;
}

Json tagsToJson(const QList<Tag>& tags, DateEncoding dates)
{
    return coding::encodeArray(tags, [dates](const Tag& tag) { return toJson(tag, dates); });
}

Result<QList<Tag>> tagsFromJson(const Json& value, DateEncoding dates)
{
    return coding::decodeArray<Tag>(value, [dates](const Json& element, const QString& path) {
        return tagFromJson(element, dates, path);
    });
}

Json toJson(const TagDragData& data)
{
    Json object = Json::object();
    object["id"] = json::toStd(coding::uuidString(data.id));
    return object;
}

Result<TagDragData> tagDragDataFromJson(const Json& value)
{
    json::ObjectReader reader(value);
    TagDragData data{coding::requiredUuid(reader, "id")};
    if (!reader.ok()) {
        return reader.error();
    }
    return data;
}

} // namespace vantyr
