#include "library/TextPresetList.h"

#include <gtest/gtest.h>

using namespace vantyr;
using P = PresetCategory;

namespace {

TextPreset preset(P category, qint64 sortOrder, const char* text = "Sample", bool isCustom = false)
{
    return TextPreset{QUuid::createUuid(),
                      QString::fromUtf8(text),
                      QStringLiteral("EN"),
                      category,
                      isCustom,
                      sortOrder,
                      Date::now()};
}

QStringList textsOf(const QList<TextPreset>& presets)
{
    QStringList texts;
    for (const TextPreset& p : presets) {
        texts.append(p.text);
    }
    return texts;
}

} // namespace

TEST(TextPresetList, GroupsInCategoryOrderSortedStably)
{
    const QList<TextPreset> presets{
        preset(P::length, 0, "long"),   preset(P::pangram, 2, "two"),
        preset(P::pangram, 1, "one a"), preset(P::custom, 7, "mine"),
        preset(P::pangram, 1, "one b"),
    };
    const QList<PresetGroup> groups = presetGroups(presets);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].category, P::custom);
    EXPECT_EQ(groups[1].category, P::pangram);
    EXPECT_EQ(textsOf(groups[1].presets), QStringList({"one a", "one b", "two"}));
    EXPECT_EQ(groups[2].category, P::length);
    EXPECT_TRUE(presetGroups({}).isEmpty());

    // The built-in list: six pangrams, four alphabets, two numbers and symbols, three lengths.
    QList<qsizetype> sizes;
    for (const PresetGroup& group : presetGroups(TextPreset::defaultPresets())) {
        sizes.append(group.presets.size());
    }
    EXPECT_EQ(sizes, QList<qsizetype>({6, 4, 2, 3}));
}

TEST(TextPresetList, ParagraphRule)
{
    const TextPreset pangram = preset(P::pangram, 0);
    const TextPreset numbers = preset(P::numbersSymbols, 0);
    const TextPreset custom = preset(P::custom, 0, "x", true);
    const QList<TextPreset> presets{pangram, numbers, custom};
    const QString text79(79, u'a');
    const QString text80(80, u'a');
    // 80 letters with a combining accent each are still 80 characters.
    QString accented;
    for (int i = 0; i < 80; ++i) {
        accented += QStringLiteral("e\u0301");
    }

    struct Case {
        std::optional<QUuid> active;
        QString text;
        bool expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, text79, false},
        {std::nullopt, text80, true},
        {std::nullopt, accented.left(158), false},
        {std::nullopt, accented, true},
        {pangram.id, QStringLiteral("short"), true},
        {numbers.id, text79, false},
        {numbers.id, QString(100, u'9'), true},
        {custom.id, QStringLiteral("short"), false},
        {QUuid::createUuid(), QStringLiteral("short"), false}, // a sample no longer listed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isParagraphPreviewText(presets, c.active, c.text), c.expected) << c.text.size();
    }
    for (const TextPreset& builtIn : TextPreset::defaultPresets()) {
        const bool multiLine = builtIn.category == P::pangram || builtIn.category == P::alphabet ||
                               builtIn.category == P::length;
        EXPECT_EQ(isParagraphPreviewText(TextPreset::defaultPresets(), builtIn.id, builtIn.text),
                  multiLine)
            << builtIn.text.toStdString();
    }
}

TEST(TextPresetList, NewCustomPreset)
{
    QList<TextPreset> presets = TextPreset::defaultPresets();
    const auto first = newCustomPreset(presets, QStringLiteral("  Hamburgefonstiv \n"), "DE");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "Hamburgefonstiv");
    EXPECT_EQ(first->languageCode, "DE");
    EXPECT_EQ(first->category, P::custom);
    EXPECT_TRUE(first->isCustom);
    EXPECT_EQ(first->sortOrder, 0); // built-in samples go up to 14, but only custom ones count
    presets.append(*first);

    EXPECT_FALSE(newCustomPreset(presets, QStringLiteral("Hamburgefonstiv"), "EN"));
    EXPECT_FALSE(newCustomPreset(presets, QStringLiteral(" \t\n "), "EN"));
    // A built-in sample's text may become a custom one.
    EXPECT_TRUE(newCustomPreset(presets, TextPreset::defaultPresets().first().text, "EN"));

    presets.append(preset(P::custom, 5, "Café", true));
    EXPECT_FALSE(newCustomPreset(presets, QStringLiteral("Cafe\u0301"), "EN"));
    const auto next = newCustomPreset(presets, QStringLiteral("Another"), "EN");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->sortOrder, 6);
    EXPECT_NE(next->id, first->id);
}

TEST(TextPresetList, ActivePresetAfterEdit)
{
    const TextPreset sample = preset(P::pangram, 0, "Café au lait");
    const QList<TextPreset> presets{sample};
    EXPECT_EQ(activePresetAfterEdit(presets, sample.id, QStringLiteral("Cafe\u0301 au lait")),
              sample.id);
    EXPECT_EQ(activePresetAfterEdit(presets, sample.id, QStringLiteral("Café au lai")),
              std::nullopt);
    EXPECT_EQ(activePresetAfterEdit(presets, std::nullopt, sample.text), std::nullopt);
    const QUuid gone = QUuid::createUuid();
    EXPECT_EQ(activePresetAfterEdit(presets, gone, QStringLiteral("anything")), gone);
}
