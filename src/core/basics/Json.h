#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantyr {

// The JSON value type of the program. Objects keep their members in insertion order, so records
// are written with their keys in field order.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

inline QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Pretty-printed text (two-space indent), as every data file is written. Invalid UTF-8 in a
// string is replaced rather than failing the whole write.
QByteArray dumpPretty(const Json& value);
QByteArray dumpCompact(const Json& value);

// How deeply a document may nest its arrays and objects. Copying, comparing and writing a value
// recurse once per level, so text from outside the program that nests deeper is refused before
// it becomes a value at all. Data files, packs and catalogues nest a handful of levels.
inline constexpr int documentDepthLimit = 64;
// The requests that other programs send over the sockets are one object of plain members.
inline constexpr int requestDepthLimit = 4;

// The members of one object, found by key in constant time. Json's objects keep their members in a
// list that its own look-up (object[key], find) walks from the start, so an object of many thousand
// members (a map of family names) filled that way takes time in the square of their number. A key
// set twice keeps its first place and takes the last value, as object[key] does. While it lives,
// the object changes only through it.
class ObjectMembers {
public:
    // Makes a null `object` an empty object.
    explicit ObjectMembers(Json& object);
    // The member of `key`, added at the end (null) if the object has none.
    Json& operator[](std::string key);

private:
    // The list of the members itself, looked into by place.
    Json::object_t::Container* m_members;
    // Made once the object is no longer small; a walk along a few members is cheaper.
    std::unordered_map<std::string, size_t> m_index;
};

// Parses without throwing; gives nothing (and fills `error`) for text that is not JSON or that
// nests deeper than `maxDepth`.
std::optional<Json> parse(const QByteArray& bytes, QString* error = nullptr,
                          int maxDepth = documentDepthLimit);
// The same with nlohmann's parse callback, which decides what of the document is kept. Unlike
// parse, it fills objects through Json's own look-up: what it keeps is to be small.
std::optional<Json> parseFiltered(const QByteArray& bytes, const Json::parser_callback_t& keep,
                                  QString* error = nullptr, int maxDepth = documentDepthLimit);
// True when no array or object of the text lies deeper than `maxDepth` (the top level is 1). A
// scan of the bytes: nothing is parsed or built.
bool nestsWithin(const QByteArray& bytes, int maxDepth);

} // namespace json
} // namespace vantyr

// Lets nlohmann convert QString directly: json j = someQString; QString s = j.get<QString>();
namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(vantyr::Json& j, const QString& s) { j = vantyr::json::toStd(s); }
    static void to_json(nlohmann::json& j, const QString& s) { j = vantyr::json::toStd(s); }
    template <typename BasicJson> static void from_json(const BasicJson& j, QString& s)
    {
        s = vantyr::json::toQString(j.template get_ref<const std::string&>());
    }
};
} // namespace nlohmann
