#include "basics/Json.h"

#include <utility>
#include <vector>

namespace vantyr::json {

namespace {

// Up to this many members, a walk along them finds a key sooner than an index would.
constexpr size_t kIndexedFrom = 16;

// Builds the value of a document from nlohmann's parse events as nlohmann's own builder does, but
// fills each object through ObjectMembers: the own builder looks every key up among the members
// before it, and a data file of 50,000 family names took seconds to read.
class DocumentBuilder {
public:
    explicit DocumentBuilder(Json& root)
        : m_root(root)
    {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/)
    {
        return add(value);
    }
    // The parser's buffer is filled afresh for the next string, so its text is taken, not copied.
    bool string(Json::string_t& value) { return add(std::move(value)); }
    bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }
    bool start_object(std::size_t /*size*/)
    {
        Json& object = place(Json::value_t::object);
        m_open.push_back({&object, std::optional<ObjectMembers>(std::in_place, object)});
        return true;
    }
    bool key(Json::string_t& key)
    {
        m_member = &(*m_open.back().members)[std::move(key)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/)
    {
        m_open.push_back({&place(Json::value_t::array), std::nullopt});
        return true;
    }
    bool end_array() { return close(); }
    template <typename Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Exception& /*error*/)
    {
        return false;
    }

private:
    // An object or array whose end has not come yet. Nothing is added to the one around it
    // meanwhile, so the pointer into it holds.
    struct Open {
        Json* value;
        std::optional<ObjectMembers> members; // for an object
    };

    template <typename Value> bool add(Value&& value)
    {
        place(std::forward<Value>(value));
        return true;
    }

    template <typename Value> Json& place(Value&& value)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(value));
            return m_root;
        }
        Open& open = m_open.back();
        if (open.members) {
            *m_member = Json(std::forward<Value>(value));
            return *m_member;
        }
        Json::array_t& elements = open.value->get_ref<Json::array_t&>();
        elements.emplace_back(std::forward<Value>(value));
        return elements.back();
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    std::vector<Open> m_open;
    Json* m_member = nullptr; // the member whose key came last
};

} // namespace

ObjectMembers::ObjectMembers(Json& object)
{
    if (object.is_null()) {
        object = Json::object();
    }
    m_members = &static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
}

Json& ObjectMembers::operator[](std::string key)
{
    Json::object_t::Container& members = *m_members;
    if (m_index.empty() && members.size() < kIndexedFrom) {
        for (auto& member : members) {
            if (member.first == key) {
                return member.second;
            }
        }
    } else {
        if (m_index.empty()) {
            m_index.reserve(members.size() * 2);
            for (size_t i = 0; i < members.size(); ++i) {
                m_index.emplace(members[i].first, i);
            }
        }
        const auto [found, added] = m_index.emplace(key, members.size());
        if (!added) {
            return members[found->second].second;
        }
    }
    members.emplace_back(std::move(key), nullptr);
    return members.back().second;
}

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

bool nestsWithin(const QByteArray& bytes, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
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
    Json value;
    bool parsed = false;
    if (keep) {
        value = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), keep, false);
        parsed = !value.is_discarded();
    } else {
        DocumentBuilder builder(value);
        parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    }
    if (!parsed) {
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
