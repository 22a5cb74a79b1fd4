#pragma once

#include "fonts/Font.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantyr {

// Family name to category, taken from the Google Fonts catalogue shipped inside the program. The
// category chain asks it first: a family the catalogue knows gets the catalogue's category.
class CatalogCategoryTable {
public:
    CatalogCategoryTable() = default;

    // Reads "families" with "family" and "category" of each; anything else in the document is
    // ignored. One malformed family leaves the whole table empty: a half-read catalogue would
    // give answers that depend on where the damage is.
    static CatalogCategoryTable fromJson(const QByteArray& bytes);

    // The table of the shipped catalogue (":/google_fonts_catalog.json"), built on first use by
    // whichever thread asks first and never changed afterwards. A catalogue placed in the data
    // folder for the Google Fonts browser never reaches it.
    static const CatalogCategoryTable& catalogCategoryTable();

    // The shipped table's answer for a family name: its category, or nothing when the name is
    // absent, empty or unknown to the catalogue.
    static std::optional<FontCategory> catalogCategory(const std::optional<QString>& familyName);

    // Lower-cased, cut at spaces, hyphens and low lines, empty pieces dropped.
    static QStringList catalogNameTokens(const QString& name);

    // The catalogue's category names: "Handwriting" or one of the eight stored category texts.
    static std::optional<FontCategory> categoryForCatalogName(const QString& name);

    // Whole name first, then shorter prefixes down to two words (never a single word, which
    // would let "Roboto Flex Foo" fall back to a family merely called "Roboto").
    std::optional<FontCategory> lookup(const std::optional<QString>& familyName) const;

    bool isEmpty() const { return m_table.isEmpty(); }
    qsizetype size() const { return m_table.size(); }

private:
    QHash<QString, FontCategory> m_table;
};

} // namespace vantyr
