#include "fonts/CatalogCategoryTable.h"

#include "basics/Json.h"

#include <QFile>
#include <mutex>

namespace vantyr {

namespace {

const char* const kShippedCatalog = ":/google_fonts_catalog.json";

} // namespace

QStringList CatalogCategoryTable::catalogNameTokens(const QString& name)
{
    // QString::toLower is Unicode lower-casing that ignores the user's locale.
    const QString lowered = name.toLower();
    QStringList words;
    QString current;
    for (const QChar c : lowered) {
        if (c == u' ' || c == u'-' || c == u'_') {
            if (!current.isEmpty()) {
                words.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        words.append(current);
    }
    return words;
}

std::optional<FontCategory> CatalogCategoryTable::categoryForCatalogName(const QString& name)
{
    if (name == QLatin1String("Handwriting")) {
        return FontCategory::script;
    }
    return fontCategoryFromRawValue(name);
}

namespace {

// Reads the two names of every family as the parser meets them, without building the document:
// the shipped catalogue is 1.4 MB of JSON, whose whole tree costs every process that parses a
// font many megabytes and more time than the names. It gives what reading the tree would: a
// repeated key counts with its last value, and any fault leaves nothing.
class FamilyNamesReader : public nlohmann::json_sax<Json> {
public:
    // The pairs of the last "families" member, in order; nothing when the document is no object,
    // that member is missing or no array, or one of its families is malformed.
    std::optional<std::vector<std::pair<std::string, std::string>>> result() const
    {
        if (!m_familiesSeen || m_broken) {
            return std::nullopt;
        }
        return m_pairs;
    }

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool string(string_t& value) override { return scalar(&value); }
    bool binary(binary_t&) override { return scalar(nullptr); }

    bool start_object(std::size_t) override
    {
        open(Kind::object);
        if (m_depth == 3 && m_inFamilies) {
            m_family.reset();
            m_category.reset();
        }
        return true;
    }
    bool end_object() override
    {
        if (m_depth == 3 && m_inFamilies) {
            if (m_family && m_category) {
                m_pairs.emplace_back(std::move(*m_family), std::move(*m_category));
            } else {
                m_broken = true;
            }
        }
        close();
        return true;
    }
    bool start_array(std::size_t) override
    {
        open(Kind::array);
        return true;
    }
    bool end_array() override
    {
        if (m_depth == 2 && m_inFamilies) {
            m_inFamilies = false;
        }
        close();
        return true;
    }
    bool key(string_t& value) override
    {
        m_key = value;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_broken = true;
        m_familiesSeen = false;
        return false;
    }

private:
    enum class Kind { object, array };

    // A value starts: at the top it must be the object; in it, the value of "families" decides
    // the table anew; in that array, each element must be an object; in an element, the last
    // "family" and "category" must be strings.
    void valueStarts(std::optional<Kind> kind)
    {
        if (m_depth == 0) {
            m_topIsObject = kind == Kind::object;
            if (!m_topIsObject) {
                m_broken = true;
            }
        } else if (m_depth == 1 && m_topIsObject && m_key == "families") {
            m_familiesSeen = true;
            m_broken = kind != Kind::array;
            m_pairs.clear();
            m_inFamilies = kind == Kind::array;
        } else if (m_depth == 2 && m_inFamilies && kind != Kind::object) {
            m_broken = true;
        }
    }
    void member(const string_t* text)
    {
        if (m_depth != 3 || !m_inFamilies) {
            return;
        }
        std::optional<std::string>* target = m_key == "family"     ? &m_family
                                             : m_key == "category" ? &m_category
                                                                   : nullptr;
        if (target) {
            *target = text ? std::optional<std::string>(*text) : std::nullopt;
        }
    }
    bool scalar(const string_t* text)
    {
        valueStarts(std::nullopt);
        member(text);
        return true;
    }
    void open(Kind kind)
    {
        valueStarts(kind);
        member(nullptr);
        ++m_depth;
    }
    void close() { --m_depth; }

    int m_depth = 0;
    std::string m_key;
    bool m_topIsObject = false;
    bool m_familiesSeen = false;
    bool m_inFamilies = false;
    bool m_broken = false;
    std::optional<std::string> m_family;
    std::optional<std::string> m_category;
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

} // namespace

CatalogCategoryTable CatalogCategoryTable::fromJson(const QByteArray& bytes)
{
    CatalogCategoryTable result;
    FamilyNamesReader reader;
    if (!Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader)) {
        return result;
    }
    const auto pairs = reader.result();
    if (!pairs) {
        return result;
    }
    QHash<QString, FontCategory> table;
    for (const auto& [family, category] : *pairs) {
        const std::optional<FontCategory> mapped =
            categoryForCatalogName(json::toQString(category));
        if (!mapped) {
            continue;
        }
        table.insert(catalogNameTokens(json::toQString(family)).join(u' '), *mapped);
    }
    result.m_table = std::move(table);
    return result;
}

const CatalogCategoryTable& CatalogCategoryTable::catalogCategoryTable()
{
    static CatalogCategoryTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(QString::fromLatin1(kShippedCatalog));
        if (file.open(QIODevice::ReadOnly)) {
            table = fromJson(file.readAll());
        }
    });
    return table;
}

std::optional<FontCategory>
CatalogCategoryTable::catalogCategory(const std::optional<QString>& familyName)
{
    if (!familyName || familyName->isEmpty()) {
        return std::nullopt;
    }
    return catalogCategoryTable().lookup(familyName);
}

std::optional<FontCategory>
CatalogCategoryTable::lookup(const std::optional<QString>& familyName) const
{
    if (!familyName || familyName->isEmpty() || m_table.isEmpty()) {
        return std::nullopt;
    }
    QStringList words = catalogNameTokens(*familyName);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    const auto find = [this](const QStringList& w) -> std::optional<FontCategory> {
        const auto it = m_table.constFind(w.join(u' '));
        if (it == m_table.constEnd()) {
            return std::nullopt;
        }
        return *it;
    };
    if (const auto found = find(words)) {
        return found;
    }
    while (words.size() >= 3) {
        words.removeLast();
        if (const auto found = find(words)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace vantyr
