/*
 * Turns the members of one parsed JSON object into Qt and C++ values, testing the type of each
 * before nlohmann converts it. A typed read fetches its member through required or member, checks
 * it, then converts it, and failures end in fail, which keeps the first. From then on the typed
 * reads give their defaults without looking at the object, so a default means nothing until ok()
 * is checked. The reader holds a reference to the Json value, which has to outlive it.
 */
#include "basics/JsonDecoding.h"

#include <cmath>
#include <limits>

namespace vantyr::json {

QString typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("object");
    case Json::value_t::array:
        return QStringLiteral("array");
    case Json::value_t::string:
        return QStringLiteral("string");
    case Json::value_t::boolean:
        return QStringLiteral("boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("number");
    // Binary and discarded values, which no JSON text holds.
    default:
        return QStringLiteral("other");
    }
}

ObjectReader::ObjectReader(const Json& value, QString path)
    : m_value(value)
    , m_path(std::move(path))
{
    // A value that is no object fails at once, so the typed reads that follow, which test ok()
    // first, never search it.
    if (!m_value.is_object()) {
        fail(typeMismatch, QStringLiteral("Expected an object at %1 but found %2")
                               .arg(m_path.isEmpty() ? QStringLiteral("the top level") : m_path,
                                    typeName(m_value)));
    }
}

void ObjectReader::fail(int code, const QString& message)
{
    // A default returned after a failure may well fail the caller's own checks next; keeping the
    // first error leaves the key that caused it in the message.
    if (!m_error) {
        m_error = Error{code, message};
    }
}

QString ObjectReader::pathOf(const char* key) const
{
    const QString name = QString::fromUtf8(key);
    // With the path "variationAxes[2]" the key "tag" gives "variationAxes[2].tag"; at the top
    // level it stays "tag".
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

const Json* ObjectReader::member(const char* key) const
{
    // Does not look at ok(), so it can be called on a reader whose value was no object and tests
    // the type itself. The pointer it gives points into the caller's Json and holds as long as
    // that member does.
    if (!m_value.is_object()) {
        return nullptr;
    }
    const auto it = m_value.find(key);
    if (it == m_value.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json* ObjectReader::required(const char* key)
{
    if (!ok()) {
        return nullptr;
    }
    const auto it = m_value.find(key);
    if (it == m_value.end()) {
        fail(keyNotFound, QStringLiteral("No value for the key \"%1\"").arg(pathOf(key)));
        return nullptr;
    }
    // Unlike in member, null is not the same as absent here: each has its own error code.
    if (it->is_null()) {
        fail(valueNotFound, QStringLiteral("The key \"%1\" holds null").arg(pathOf(key)));
        return nullptr;
    }
    return &*it;
}

bool ObjectReader::expectString(const Json& value, const QString& path)
{
    if (value.is_string()) {
        return true;
    }
    // Both texts go into one arg call, so a "%2" within the path is not taken for a placeholder.
    fail(typeMismatch,
         QStringLiteral("Expected a string at \"%1\" but found %2").arg(path, typeName(value)));
    return false;
}

bool ObjectReader::expectArray(const Json& value, const QString& path)
{
    if (value.is_array()) {
        return true;
    }
    fail(typeMismatch,
         QStringLiteral("Expected an array at \"%1\" but found %2").arg(path, typeName(value)));
    return false;
}

bool ObjectReader::expectNumber(const Json& value, const QString& path)
{
    if (value.is_number()) {
        return true;
    }
    fail(typeMismatch,
         QStringLiteral("Expected a number at \"%1\" but found %2").arg(path, typeName(value)));
    return false;
}

QString ObjectReader::requiredString(const char* key)
{
    const Json* v = required(key);
    if (!v || !expectString(*v, pathOf(key))) {
        return QString();
    }
    return toQString(v->get_ref<const std::string&>());
}

std::optional<QString> ObjectReader::optionalString(const char* key)
{
    // Absent or null gives nothing and leaves the reader ok; a member of another type gives
    // nothing too, but records a failure.
    const Json* v = ok() ? member(key) : nullptr;
    if (!v || !expectString(*v, pathOf(key))) {
        return std::nullopt;
    }
    return toQString(v->get_ref<const std::string&>());
}

bool ObjectReader::boolOr(const char* key, bool fallback)
{
    const Json* v = ok() ? member(key) : nullptr;
    if (!v) {
        return fallback;
    }
    // Nothing is converted: 0, 1 or "true" is a type mismatch, not a boolean.
    if (!v->is_boolean()) {
        fail(typeMismatch, QStringLiteral("Expected a boolean at \"%1\" but found %2")
                               .arg(pathOf(key), typeName(*v)));
        return fallback;
    }
    return v->get<bool>();
}

double ObjectReader::requiredDouble(const char* key)
{
    const Json* v = required(key);
    if (!v || !expectNumber(*v, pathOf(key))) {
        return 0.0;
    }
    // Integers pass expectNumber as well, so 400 reads as 400.0.
    return v->get<double>();
}

std::optional<double> ObjectReader::optionalDouble(const char* key)
{
    const Json* v = ok() ? member(key) : nullptr;
    if (!v || !expectNumber(*v, pathOf(key))) {
        return std::nullopt;
    }
    return v->get<double>();
}

std::optional<qint64> ObjectReader::toInt64(const Json& value, const QString& path)
{
    // nlohmann counts unsigned numbers as integers too and parses those without a minus sign as
    // unsigned: -5 is taken here, 5 in the next branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned()) {
        const quint64 u = value.get<quint64>();
        // The largest that fits is 9223372036854775807; one more falls through to the
        // dataCorrupted failure below instead of wrapping to a negative number.
        if (u <= quint64(std::numeric_limits<qint64>::max())) {
            return qint64(u);
        }
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // 12.0 is taken, 12.5 is not. The bounds differ because -2^63 fits a qint64 while 2^63
        // does not, and converting a double out of range is undefined in C++, so the test has to
        // come first.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return qint64(d);
        }
    } else {
        // Called for its error alone: a value that is no number is a typeMismatch, not
        // dataCorrupted.
        expectNumber(value, path);
        return std::nullopt;
    }
    fail(dataCorrupted, QStringLiteral("The number at \"%1\" does not fit an integer").arg(path));
    return std::nullopt;
}

qint64 ObjectReader::requiredInt64(const char* key)
{
    const Json* v = required(key);
    if (!v) {
        return 0;
    }
    return toInt64(*v, pathOf(key)).value_or(0);
}

qint64 ObjectReader::int64Or(const char* key, qint64 fallback)
{
    const Json* v = ok() ? member(key) : nullptr;
    if (!v) {
        return fallback;
    }
    // The fallback also stands in for a number that does not fit, but then the reader is no longer
    // ok.
    return toInt64(*v, pathOf(key)).value_or(fallback);
}

std::optional<QStringList> ObjectReader::optionalStringList(const char* key)
{
    const Json* v = ok() ? member(key) : nullptr;
    if (!v || !expectArray(*v, pathOf(key))) {
        return std::nullopt;
    }
    QStringList list;
    list.reserve(qsizetype(v->size()));
    for (size_t i = 0; i < v->size(); ++i) {
        const Json& element = (*v)[i];
        // One bad element gives up the whole list, and the error names its place, such as
        // "tags[2]". An empty array is a valid, empty list, distinct from nothing.
        if (!expectString(element, QStringLiteral("%1[%2]").arg(pathOf(key)).arg(i))) {
            return std::nullopt;
        }
        list.append(toQString(element.get_ref<const std::string&>()));
    }
    return list;
}

} // namespace vantyr::json
