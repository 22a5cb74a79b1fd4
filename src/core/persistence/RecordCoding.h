#pragma once

#include "basics/Date.h"
#include "basics/Json.h"
#include "basics/JsonDecoding.h"
#include "basics/Result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vantyr {

// Data files keep dates as seconds since 2001-01-01 UTC (a JSON number); backups keep the same
// records with ISO 8601 text dates. Every record codec that holds a date takes one of these.
enum class DateEncoding { referenceSeconds, iso8601 };

namespace coding {

Json encodeDate(const Date& date, DateEncoding encoding);
// A present date in the other form (a number where text is expected, or text that is no date)
// fails the reader.
std::optional<Date> optionalDate(json::ObjectReader& reader, const char* key,
                                 DateEncoding encoding);
Date requiredDate(json::ObjectReader& reader, const char* key, DateEncoding encoding);

// The standard 36-character form in upper case, as the stored files have always held it.
QString uuidString(const QUuid& uuid);
QUuid requiredUuid(json::ObjectReader& reader, const char* key);
std::optional<QUuid> optionalUuid(json::ObjectReader& reader, const char* key);

// Sets of file URLs are stored as arrays of fully encoded URL texts, sorted so that saving the
// same set twice writes the same bytes.
Json encodeURLSet(const QSet<QUrl>& urls);
// `lenient` skips entries that are no URL text instead of failing.
QSet<QUrl> requiredURLSet(json::ObjectReader& reader, const char* key, bool lenient = false);
std::optional<QSet<QUrl>> optionalURLSet(json::ObjectReader& reader, const char* key,
                                         bool lenient = false);

QString pathIndex(const QString& base, qsizetype index);

// Decodes a JSON array element by element; the first element that fails fails the whole list.
template <typename T, typename DecodeOne>
Result<QList<T>> decodeArray(const Json& value, DecodeOne decodeOne)
{
    if (!value.is_array()) {
        return Error{json::typeMismatch,
                     QStringLiteral("Expected an array but found %1").arg(json::typeName(value))};
    }
    QList<T> out;
    out.reserve(static_cast<qsizetype>(value.size()));
    qsizetype index = 0;
    for (const Json& element : value) {
        Result<T> one = decodeOne(element, pathIndex(QString(), index));
        if (!one) {
            return one.error();
        }
        out.append(std::move(one).value());
        ++index;
    }
    return out;
}

template <typename T, typename EncodeOne>
Json encodeArray(const QList<T>& values, EncodeOne encodeOne)
{
    Json array = Json::array();
    for (const T& value : values) {
        array.push_back(encodeOne(value));
    }
    return array;
}

} // namespace coding
} // namespace vantyr
