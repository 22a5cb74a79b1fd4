#include "fonts/CategoryOverrides.h"

#include <QLatin1String>
#include <optional>

namespace vantyr {

namespace {

struct FamilyTally {
    // Few distinct categories per family: a small list beats a map.
    QList<QPair<FontCategory, int>> counts;
    FontCategory firstFace = FontCategory::unknown;
    std::optional<FontCategory> regularFace;

    void add(FontCategory category)
    {
        for (auto& entry : counts) {
            if (entry.first == category) {
                ++entry.second;
                return;
            }
        }
        counts.append({category, 1});
    }

    FontCategory decide() const
    {
        if (counts.size() == 1) {
            return counts.first().first;
        }
        int highest = 0;
        for (const auto& entry : counts) {
            highest = std::max(highest, entry.second);
        }
        QList<FontCategory> tied;
        for (const auto& entry : counts) {
            if (entry.second == highest) {
                tied.append(entry.first);
            }
        }
        if (tied.size() == 1) {
            return tied.first();
        }
        if (regularFace && tied.contains(*regularFace)) {
            return *regularFace;
        }
        return firstFace;
    }
};

bool isPlainRegularStyle(const QString& styleName)
{
    // Lowering keeps the length of every text that can lower to one of these names, and an ASCII
    // letter lowers to an ASCII letter: most styles are told apart without lowering them.
    const qsizetype size = styleName.size();
    if (size != 4 && size != 6 && size != 7) {
        return false;
    }
    const char16_t first = styleName.front().unicode();
    if (first < 0x80) {
        const char16_t lower = first >= u'A' && first <= u'Z' ? first + (u'a' - u'A') : first;
        if (lower != u'r' && lower != u'n' && lower != u'b') {
            return false;
        }
    }
    const QString lowered = styleName.toLower();
    return lowered == QLatin1String("regular") || lowered == QLatin1String("normal") ||
           lowered == QLatin1String("book");
}

} // namespace

QList<Font> harmonizeFamilyCategories(const QList<Font>& fonts)
{
    if (fonts.isEmpty()) {
        return {};
    }
    // The faces of a family mostly come one after another: each run of them looks its family
    // up once.
    QHash<QString, FamilyTally> families;
    QHash<QString, FamilyTally>::iterator it;
    const QString* lastFamily = nullptr;
    for (const Font& font : fonts) {
        if (!lastFamily || *lastFamily != font.familyName) {
            lastFamily = &font.familyName;
            it = families.find(font.familyName);
            if (it == families.end()) {
                it = families.insert(font.familyName, FamilyTally{});
                it->firstFace = font.category;
            }
        }
        it->add(font.category);
        if (!it->regularFace && isPlainRegularStyle(font.styleName)) {
            it->regularFace = font.category;
        }
    }
    QHash<QString, FontCategory> decided;
    decided.reserve(families.size());
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        decided.insert(it.key(), it->decide());
    }
    // Written only where a category changes, so that a list already in agreement (a library
    // read back from its cache) stays shared instead of copied.
    QList<Font> result = fonts;
    FontCategory category = FontCategory::unknown;
    lastFamily = nullptr;
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        if (!lastFamily || *lastFamily != fonts.at(i).familyName) {
            lastFamily = &fonts.at(i).familyName;
            category = decided.value(*lastFamily);
        }
        if (fonts.at(i).category != category) {
            result[i].category = category;
        }
    }
    return result;
}

QList<Font> applyCategoryOverrides(const QList<Font>& fonts, const CategoryOverrideMap& overrides)
{
    QList<Font> result = harmonizeFamilyCategories(fonts);
    if (overrides.isEmpty()) {
        return result;
    }
    for (qsizetype i = 0; i < result.size(); ++i) {
        const auto it = overrides.constFind(result.at(i).familyName);
        if (it != overrides.constEnd() && result.at(i).category != *it) {
            result[i].category = *it;
        }
    }
    return result;
}

CategoryOverrideMap categoryOverridesFromStrings(const QHash<QString, QString>& stored)
{
    CategoryOverrideMap result;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (const auto category = fontCategoryFromRawValue(it.value())) {
            result.insert(it.key(), *category);
        }
    }
    return result;
}

QHash<QString, QString> categoryOverridesToStrings(const CategoryOverrideMap& overrides)
{
    QHash<QString, QString> result;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        result.insert(it.key(), rawValue(it.value()));
    }
    return result;
}

} // namespace vantyr
