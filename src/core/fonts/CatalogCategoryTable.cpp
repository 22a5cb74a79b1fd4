#include "fonts/CatalogCategoryTable.h"

#include "platform/Json.h"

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

CatalogCategoryTable CatalogCategoryTable::fromJson(const QByteArray& bytes)
{
    CatalogCategoryTable result;
    const std::optional<Json> document = json::parse(bytes);
    if (!document || !document->is_object()) {
        return result;
    }
    const auto families = document->find("families");
    if (families == document->end() || !families->is_array()) {
        return result;
    }
    QHash<QString, FontCategory> table;
    for (const Json& family : *families) {
        if (!family.is_object()) {
            return result;
        }
        const auto name = family.find("family");
        const auto category = family.find("category");
        if (name == family.end() || category == family.end() || !name->is_string() ||
            !category->is_string()) {
            return result;
        }
        const std::optional<FontCategory> mapped =
            categoryForCatalogName(json::toQString(category->get_ref<const std::string&>()));
        if (!mapped) {
            continue;
        }
        const QString key =
            catalogNameTokens(json::toQString(name->get_ref<const std::string&>())).join(u' ');
        table.insert(key, *mapped);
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
