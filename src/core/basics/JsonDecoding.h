#pragma once

#include "basics/Json.h"
#include "basics/Result.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vantyr::json {

// Error codes of a failed decode, one per way a stored value can be unusable.
enum DecodingErrorCode {
    keyNotFound = 1,
    valueNotFound = 2, // the key is there but holds null
    typeMismatch = 3,
    dataCorrupted = 4, // right JSON type, unusable content
};

// Reads the members of one JSON object in the order the caller asks for them. The first failure
// is kept and every later read gives a default, so a decoder can read all its fields in order and
// check `ok()` once at the end; the error names the first key that failed. nlohmann throws on type
// errors, so every read checks the JSON type itself and nothing here throws.
class ObjectReader {
public:
    // `path` prefixes the key names in error texts ("variationAxes[2]").
    explicit ObjectReader(const Json& value, QString path = QString());

    bool ok() const { return !m_error.has_value(); }
    const Error& error() const { return *m_error; }
    // Records a failure of the caller's own checks (only the first failure is kept).
    void fail(int code, const QString& message);
    QString pathOf(const char* key) const;

    // The member, or nullptr when it is absent or null.
    const Json* member(const char* key) const;
    // The member for a required key: fails with keyNotFound or valueNotFound.
    const Json* required(const char* key);

    QString requiredString(const char* key);
    std::optional<QString> optionalString(const char* key);
    bool boolOr(const char* key, bool fallback);
    double requiredDouble(const char* key);
    std::optional<double> optionalDouble(const char* key);
    // Accepts integers and numbers with an integral value that fits.
    qint64 requiredInt64(const char* key);
    qint64 int64Or(const char* key, qint64 fallback);
    std::optional<QStringList> optionalStringList(const char* key);

    // Type checks for callers that read nested values themselves; they fail and give false.
    bool expectString(const Json& value, const QString& path);
    bool expectArray(const Json& value, const QString& path);

private:
    bool expectNumber(const Json& value, const QString& path);
    std::optional<qint64> toInt64(const Json& value, const QString& path);

    const Json& m_value;
    QString m_path;
    std::optional<Error> m_error;
};

// The name of a JSON value's type for error texts ("string", "null", ...).
QString typeName(const Json& value);

} // namespace vantyr::json
