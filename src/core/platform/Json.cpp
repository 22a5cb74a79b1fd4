/*
 * Turns JSON values into bytes and bytes back into values, without throwing on malformed text.
 * Parsing first scans the raw bytes for nesting depth, then runs the parser; either failure gives
 * an empty optional and, if asked for, a message.
 */
#include "platform/Json.h"

namespace vantyr::json {

QByteArray dumpPretty(const Json& value)
{
    // Invalid UTF-8 in a string becomes U+FFFD; the strict handler would throw.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray dumpCompact(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Brackets inside strings don't count: with maxDepth 1, ["[["] passes and [[]] fails at its second
// bracket.
bool nestsWithin(const QByteArray& bytes, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote doesn't end the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseFiltered(const QByteArray& bytes, const Json::parser_callback_t& keep,
                                  QString* error, int maxDepth)
{
    if (!nestsWithin(bytes, maxDepth)) {
        if (error) {
            *error = QStringLiteral("The data is nested more than %1 levels deep.").arg(maxDepth);
        }
        return std::nullopt;
    }
    // The false makes a syntax error yield a discarded value instead of an exception.
    Json value = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), keep, false);
    if (value.is_discarded()) {
        if (error) {
            *error = QStringLiteral("The data isn't valid JSON.");
        }
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parse(const QByteArray& bytes, QString* error, int maxDepth)
{
    return parseFiltered(bytes, nullptr, error, maxDepth);
}

} // namespace vantyr::json
