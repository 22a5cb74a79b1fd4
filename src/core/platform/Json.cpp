#include "platform/Json.h"

namespace vantyr::json {

QByteArray dumpPretty(const Json& value)
{
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray dumpCompact(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<Json> parse(const QByteArray& bytes, QString* error)
{
    Json value = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (value.is_discarded()) {
        if (error) {
            *error = QStringLiteral("The data isn't valid JSON.");
        }
        return std::nullopt;
    }
    return value;
}

} // namespace vantyr::json
