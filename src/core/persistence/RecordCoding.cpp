/*
 * Turns dates, UUIDs and sets of file URLs into JSON values and reads them back through a shared
 * `ObjectReader`. The decoders report a bad value by failing that reader, with the path of the
 * value in the message, and then return an empty or default result. Required readers fold that
 * result into a plain value, so a caller has to check the reader before using what it got. UUIDs
 * and URL sets each have one private parser that their required and optional readers share.
 */
#include "persistence/RecordCoding.h"

#include "basics/FileURL.h"

#include <algorithm>
#include <cmath>

namespace vantyr::coding {

Json encodeDate(const Date& date, DateEncoding encoding)
{
    if (encoding == DateEncoding::iso8601) {
        return json::toStd(date.iso8601());
    }
    return date.secondsSinceReferenceDate;
}

// An empty result has three causes: the reader had already failed, the key is absent, or the value
// was bad. Only the reader's state tells them apart.
std::optional<Date> optionalDate(json::ObjectReader& reader, const char* key, DateEncoding encoding)
{
    if (!reader.ok()) {
        return std::nullopt;
    }
    const Json* value = reader.member(key);
    if (!value) {
        return std::nullopt;
    }
    if (encoding == DateEncoding::iso8601) {
        if (!value->is_string()) {
            reader.fail(json::typeMismatch,
                        QStringLiteral("Expected a date string for \"%1\" but found %2")
                            .arg(reader.pathOf(key), json::typeName(*value)));
            return std::nullopt;
        }
        const QString text = json::toQString(value->get_ref<const std::string&>());
        const std::optional<Date> date = Date::fromIso8601(text);
        // No early return is needed here: the empty `date` is returned below, after the reader has
        // been failed.
        if (!date) {
            reader.fail(json::dataCorrupted,
                        QStringLiteral("Date string \"%1\" for \"%2\" is not in ISO 8601 form")
                            .arg(text, reader.pathOf(key)));
        }
        return date;
    }
    if (!value->is_number()) {
        reader.fail(json::typeMismatch,
                    QStringLiteral("Expected a number of seconds for \"%1\" but found %2")
                        .arg(reader.pathOf(key), json::typeName(*value)));
        return std::nullopt;
    }
    const double seconds = value->get<double>();
    if (!std::isfinite(seconds)) {
        reader.fail(json::dataCorrupted,
                    QStringLiteral("The date \"%1\" is not finite").arg(reader.pathOf(key)));
        return std::nullopt;
    }
    return Date::fromSecondsSinceReferenceDate(seconds);
}

Date requiredDate(json::ObjectReader& reader, const char* key, DateEncoding encoding)
{
    if (!reader.required(key)) {
        return Date{};
    }
    // The default date stands in for a bad value and looks like any real date, so only the reader
    // shows the failure.
    return optionalDate(reader, key, encoding).value_or(Date{});
}

QString uuidString(const QUuid& uuid)
{
    // `QUuid` writes its hex digits in lower case, hence the conversion.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

std::optional<QUuid> uuidFromMember(json::ObjectReader& reader, const char* key, const Json& value)
{
    if (!value.is_string()) {
        reader.fail(json::typeMismatch,
                    QStringLiteral("Expected a UUID string for \"%1\" but found %2")
                        .arg(reader.pathOf(key), json::typeName(value)));
        return std::nullopt;
    }
    const QString text = json::toQString(value.get_ref<const std::string&>());
    // Only the bare 36-character form is a stored UUID; QUuid would also take braces.
    const QUuid uuid = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // `QUuid::fromString` gives a null UUID for text it cannot parse, which is also the correct
    // result for the all-zero text. Comparing the text keeps that one valid and fails the others.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) {
        reader.fail(
            json::dataCorrupted,
            QStringLiteral("\"%1\" for \"%2\" is not a UUID").arg(text, reader.pathOf(key)));
        return std::nullopt;
    }
    return uuid;
}

// Entries that name the same URL collapse into one, so the set can be smaller than the array. A
// lenient read whose entries are all skipped gives an empty set, not an empty optional; a value
// that is no array fails in both modes.
std::optional<QSet<QUrl>> urlSetFromMember(json::ObjectReader& reader, const char* key,
                                           const Json& value, bool lenient)
{
    if (!reader.expectArray(value, reader.pathOf(key))) {
        return std::nullopt;
    }
    QSet<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(value.size()));
    qsizetype index = 0;
    for (const Json& element : value) {
        // The index advances before any entry is skipped, so a path names the position in the
        // stored array: if entry 0 is skipped, the next one is still reported as [1].
        const QString path = pathIndex(reader.pathOf(key), index++);
        if (!element.is_string()) {
            if (lenient) {
                continue;
            }
            // Reached only with an element that is no string, so the result of the check is not
            // looked at.
            reader.expectString(element, path);
            return std::nullopt;
        }
        const QUrl url =
            FileURL::fromString(json::toQString(element.get_ref<const std::string&>()));
        if (!url.isValid() || url.isEmpty()) {
            if (lenient) {
                continue;
            }
            reader.fail(json::dataCorrupted, QStringLiteral("Invalid URL string at %1").arg(path));
            return std::nullopt;
        }
        urls.insert(url);
    }
    return urls;
}

} // namespace

QUuid requiredUuid(json::ObjectReader& reader, const char* key)
{
    const Json* value = reader.required(key);
    if (!value) {
        return QUuid();
    }
    return uuidFromMember(reader, key, *value).value_or(QUuid());
}

// Unlike `requiredUuid`, this keeps a stored all-zero UUID distinct from an absent one.
std::optional<QUuid> optionalUuid(json::ObjectReader& reader, const char* key)
{
    if (!reader.ok()) {
        return std::nullopt;
    }
    const Json* value = reader.member(key);
    if (!value) {
        return std::nullopt;
    }
    return uuidFromMember(reader, key, *value);
}

Json encodeURLSet(const QSet<QUrl>& urls)
{
    QStringList texts;
    texts.reserve(urls.size());
    for (const QUrl& url : urls) {
        texts.append(FileURL::absoluteString(url));
    }
    // `QSet` iterates in no fixed order, so the texts have to be sorted before they are written.
    std::sort(texts.begin(), texts.end());
    Json array = Json::array();
    for (const QString& text : texts) {
        array.push_back(json::toStd(text));
    }
    return array;
}

QSet<QUrl> requiredURLSet(json::ObjectReader& reader, const char* key, bool lenient)
{
    const Json* value = reader.required(key);
    if (!value) {
        return {};
    }
    // A failed read and a stored empty array both come back as an empty set.
    return urlSetFromMember(reader, key, *value, lenient).value_or(QSet<QUrl>());
}

std::optional<QSet<QUrl>> optionalURLSet(json::ObjectReader& reader, const char* key, bool lenient)
{
    if (!reader.ok()) {
        return std::nullopt;
    }
    const Json* value = reader.member(key);
    if (!value) {
        return std::nullopt;
    }
    return urlSetFromMember(reader, key, *value, lenient);
}

// Gives "folders[2]" for base "folders" and index 2; with an empty base, as `decodeArray` passes,
// just "[2]".
QString pathIndex(const QString& base, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(base).arg(index);
}

} // namespace vantyr::coding
