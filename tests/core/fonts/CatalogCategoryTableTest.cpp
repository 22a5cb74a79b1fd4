/*
 * Checks how the category table is read from catalogue JSON and how a family name is looked up in
 * it. Names are cut into lower-case words, which serve as the key both for the entries and for the
 * lookup, so spelling variants meet. Most tests build a small table from JSON text and compare the
 * answer as a string, with "none" for no answer. The last two use the shared table of the shipped
 * catalogue.
 */
#include "fonts/CatalogCategoryTable.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

std::string name(const std::optional<FontCategory>& category)
{
    return category ? rawValue(*category).toStdString() : std::string("none");
}

// Puts the given text in as the value of "families" without checking it, so a test can pass an
// array, an object or malformed entries.
CatalogCategoryTable tableOf(const char* familiesJson)
{
    return CatalogCategoryTable::fromJson(QByteArray("{\"version\": 1, \"families\": ") +
                                          familiesJson + "}");
}

// "Epsilon Text" and "epsilon-text" give the same key on purpose. The last two entries have
// unknown category names: they get no answer themselves but leave the other entries usable, unlike
// a malformed entry.
const char* const kSmallCatalog = R"([
    {"family": "Gamma Hand", "category": "Handwriting"},
    {"family": "Delta Sans", "category": "Sans Serif", "popularity": 3},
    {"family": "Beta", "category": "Serif"},
    {"family": "Epsilon Text", "category": "Serif"},
    {"family": "epsilon-text", "category": "Display"},
    {"family": "Zeta Mono", "category": "Monospace"},
    {"family": "Eta Slab", "category": "Slab Serif"},
    {"family": "Theta Other", "category": "Other"},
    {"family": "Iota Written", "category": "Handwritten"},
    {"family": "Kappa Lower", "category": "sans serif"}
])";

} // namespace

// A tab is not a separator and stays inside its word, and runs of separators leave no empty words,
// so "-_ " gives an empty list.
TEST(CatalogCategoryTable, NameTokensCutAtSpacesHyphensAndLowLinesOnly)
{
    const struct {
        const char* input;
        QStringList words;
    } cases[] = {
        {"Alpha Sans", {"alpha", "sans"}},
        {"alpha-sans", {"alpha", "sans"}},
        {"ALPHA_SANS", {"alpha", "sans"}},
        {"  Alpha   Sans  ", {"alpha", "sans"}},
        {"Alpha\tSans", {"alpha\tsans"}},
        {"-_ ", {}},
        {"", {}},
        {"ÉCOLE Script", {"école", "script"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CatalogCategoryTable::catalogNameTokens(QString::fromUtf8(c.input)), c.words)
            << c.input;
    }
}

// "Delta Sans Display Light" has four words: the lookup fails with four and with three, then finds
// "delta sans". "Beta" is found because it is the whole name, while "Beta Black" stops at two
// words, so a common first word cannot decide for an unrelated family.
TEST(CatalogCategoryTable, LookupTriesTheWholeNameThenPrefixesDownToTwoWords)
{
    const CatalogCategoryTable table = tableOf(kSmallCatalog);
    const struct {
        std::optional<QString> family;
        const char* expected;
    } cases[] = {
        {"Gamma Hand", "Script"},
        {"gamma hand", "Script"},
        {"GAMMA-HAND", "Script"},
        {"Delta Sans Display Light", "Sans Serif"},
        {"Delta Sans Condensed", "Sans Serif"},
        {"Beta", "Serif"},
        {"Beta Black", "none"},      // a single-word prefix is never tried
        {"Epsilon Text", "Display"}, // the later spelling of one key wins
        {"Zeta Mono", "Monospace"},
        {"Eta Slab", "Slab Serif"},
        {"Theta Other", "Other"},
        {"Iota Written", "none"}, // "Handwritten" is not a category name
        {"Kappa Lower", "none"},  // names are case-sensitive
        {"- _", "none"},
        {"", "none"},
        {std::nullopt, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(table.lookup(c.family)), c.expected)
            << c.family.value_or("(absent)").toStdString();
    }
}

// The first four inputs begin with a valid Beta entry, so losing Beta shows that one bad entry
// discards everything read before it. The fifth has an object where the array should be.
TEST(CatalogCategoryTable, OneMalformedFamilyEmptiesTheWholeTable)
{
    const char* const broken[] = {
        R"([{"family": "Beta", "category": "Serif"}, {"family": "Gamma"}])",
        R"([{"family": "Beta", "category": "Serif"}, {"family": "Gamma", "category": 3}])",
        R"([{"family": "Beta", "category": "Serif"}, {"family": null, "category": "Serif"}])",
        R"([{"family": "Beta", "category": "Serif"}, "Gamma"])",
        R"({"family": "Beta", "category": "Serif"})",
    };
    for (const char* families : broken) {
        const CatalogCategoryTable table = tableOf(families);
        EXPECT_TRUE(table.isEmpty()) << families;
        EXPECT_EQ(name(table.lookup(QStringLiteral("Beta"))), "none");
    }
    EXPECT_TRUE(CatalogCategoryTable::fromJson("{\"families\": [").isEmpty());
    EXPECT_TRUE(CatalogCategoryTable::fromJson("[]").isEmpty());
    EXPECT_TRUE(CatalogCategoryTable::fromJson("{\"count\": 0}").isEmpty());
}

// The order of repeated members decides: "families" as 3 and then as an array works, the reverse
// gives no table. A "family" inside "files" or a "families" inside "meta" sits at another depth
// and does not replace the outer one.
TEST(CatalogCategoryTable, RepeatedKeysCountWithTheirLastValueAndDeeperMembersAreIgnored)
{
    const char* const beta = R"({"family": "Beta", "category": "Serif"})";
    const struct {
        std::string document;
        const char* expected;
    } cases[] = {
        {std::string(R"({"families": 3, "families": [)") + beta + "]}", "Serif"},
        {std::string(R"({"families": [)") + beta + R"(], "families": 3})", "none"},
        {std::string(R"({"families": [)") + beta + R"(], "families": []})", "none"},
        {R"({"families": [{"family": 3, "family": "Beta", "category": "Serif"}]})", "Serif"},
        {R"({"families": [{"family": "Beta", "category": "Serif", "family": null}]})", "none"},
        {R"({"families": [{"family": "Beta", "category": "Sans Serif", "category": "Serif"}]})",
         "Serif"},
        {R"({"families": [{"family": "Beta", "category": "Serif",
             "files": {"family": 3, "category": [1], "families": {}}}]})",
         "Serif"},
        {R"({"meta": {"families": 3}, "families": [{"family": "Beta", "category": "Serif"}]})",
         "Serif"},
        {R"({"families": [{"family": "Beta", "category": "Serif"}]} trailing)", "none"},
        {R"({"families": [{"family": "Beta", "category": {"name": "Serif"}}]})", "none"},
    };
    for (const auto& c : cases) {
        const CatalogCategoryTable table =
            CatalogCategoryTable::fromJson(QByteArray::fromStdString(c.document));
        EXPECT_EQ(name(table.lookup(QStringLiteral("Beta"))), c.expected) << c.document;
    }
}

TEST(CatalogCategoryTable, ShippedCatalogueAnswersForItsFamilies)
{
    const CatalogCategoryTable& table = CatalogCategoryTable::catalogCategoryTable();
    EXPECT_GT(table.size(), 1500);
    const struct {
        const char* family;
        const char* expected;
    } cases[] = {
        {"Roboto", "Sans Serif"},
        {"Roboto Slab", "Serif"},
        {"Dancing Script", "Script"},
        {"JetBrains Mono", "Monospace"},
        {"Lobster", "Display"},
        {"Noto Sans Symbols", "Sans Serif"},
        {"Open Sans Condensed SemiBold", "Sans Serif"},
        {"No Such Family Here", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(CatalogCategoryTable::catalogCategory(QString::fromUtf8(c.family))),
                  c.expected)
            << c.family;
    }
}

// Eight tasks ask for the shared table, and addresses are compared because equal contents would
// not prove a single object. The tasks return pointers so that the futures hold the address and no
// copy of the table; result() waits for its task.
TEST(CatalogCategoryTable, ConcurrentFirstUseBuildsOneTable)
{
    QList<QFuture<const CatalogCategoryTable*>> futures;
    for (int i = 0; i < 8; ++i) {
        futures.append(
            QtConcurrent::run([] { return &CatalogCategoryTable::catalogCategoryTable(); }));
    }
    for (auto& future : futures) {
        EXPECT_EQ(future.result(), &CatalogCategoryTable::catalogCategoryTable());
        EXPECT_FALSE(future.result()->isEmpty());
    }
}
