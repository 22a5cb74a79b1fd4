#include "FontGridViewTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// The filter and sort popovers: the chips, their counts and names, and the order.

TEST_F(FontGridViewTest, FilterChipsShowTheModelsCountsAndReset)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));
    EXPECT_EQ(v.filterButton()->badge(), 0);
    click(v.filterButton());
    ASSERT_TRUE(v.showFilterPopover());
    auto* content = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
    ASSERT_TRUE(content);
    const FontFilter::Counts counts = model->filterCounts();
    EXPECT_EQ(content->chipCount("category:serif"), counts.category.value(FontCategory::serif));
    // "Family 000" has a face of each kind, so it counts everywhere.
    EXPECT_EQ(content->chipCount("category:serif"), 3);
    EXPECT_EQ(content->chipCount("language:Latin"), 6);
    EXPECT_EQ(content->statusText(), QStringLiteral("All 6"));
    EXPECT_FALSE(content->footerReset()->isEnabled());
    EXPECT_FALSE(content->sectionReset("category")->isVisibleTo(content));
    // An option that would give nothing cannot be chosen.
    EXPECT_EQ(content->chipCount("category:script"), 0);
    EXPECT_FALSE(content->chip("category:script")->isEnabled());
    EXPECT_EQ(content->chip("weight:Bold")->text(), QStringLiteral("Bold"));

    click(content->chip("category:serif"));
    EXPECT_EQ(model->categoryFilters(), QSet<FontCategory>{FontCategory::serif});
    EXPECT_TRUE(content->isChipSelected("category:serif"));
    EXPECT_TRUE(content->sectionReset("category")->isVisibleTo(content));
    EXPECT_TRUE(content->footerReset()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return content->statusText() == QStringLiteral("Shown 3"); }));
    // Counts of the chip's own section stay; the others follow the new list.
    EXPECT_EQ(content->chipCount("category:sansSerif"), 3);
    EXPECT_EQ(content->chipCount("language:Latin"), 3);
    v.refresh();
    EXPECT_EQ(v.filterButton()->badge(), 1);
    EXPECT_TRUE(waitUntil([&] { return v.grid()->families().size() == 3; }));

    // The strip under the toolbar restates it; its chip removes it.
    SearchFilterPanel* panel = v.filterPanel();
    ASSERT_TRUE(waitUntil([&] { return panel->isShowing() && panel->height() > 0; }));
    ASSERT_EQ(panel->chips().size(), 1);
    EXPECT_EQ(panel->chips().first()->text(), QStringLiteral("Serif"));
    click(content->chip("favorite"));
    EXPECT_FALSE(model->favoritesOnly()) << "a chip with no families ignores clicks";

    click(content->chip("weight:Regular"));
    EXPECT_EQ(model->activeFilterCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return panel->chips().size() == 2; }));
    click(content->sectionReset("weight"));
    EXPECT_TRUE(model->weightFilters().isEmpty());
    EXPECT_FALSE(model->categoryFilters().isEmpty());

    // The footer reset clears every filter and keeps the search.
    model->setSearchText(QStringLiteral("Family"));
    click(content->footerReset());
    EXPECT_FALSE(model->hasActiveFilters());
    EXPECT_EQ(model->searchText(), QStringLiteral("Family"));
    ASSERT_TRUE(waitUntil([&] { return !panel->isShowing() && panel->height() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return content->statusText() == QStringLiteral("All 6"); }));

    // The strip's "Reset" clears too.
    model->setCategoryFilters({FontCategory::monospace});
    ASSERT_TRUE(waitUntil([&] { return panel->isShowing(); }));
    click(panel->resetButton());
    EXPECT_FALSE(model->hasActiveFilters());
}

// The weights are named by their stored values in every language; the languages, categories
// and states are named in the interface's.
TEST_F(FontGridViewTest, WeightChipsKeepTheirNamesInTheRussianInterface)
{
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    LocalizationManager::shared().resetForTesting();
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));
    click(v.filterButton());
    ASSERT_TRUE(v.showFilterPopover());
    auto* content = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
    ASSERT_TRUE(content);
    for (const char* weight : {"Light", "Regular", "Medium", "Bold", "Black"}) {
        const QString key = QStringLiteral("weight:") + QString::fromLatin1(weight);
        ASSERT_TRUE(content->chip(key)) << weight;
        EXPECT_EQ(content->chip(key)->text(), QString::fromLatin1(weight));
    }
    const std::pair<const char*, const char*> localized[] = {
        {"language:Latin", "Латиница"}, {"category:serif", "С засечками"},
        {"variable", "Вариативные"},    {"favorite", "Избранное"},
        {"untagged", "Без тегов"},
    };
    for (const auto& [key, title] : localized) {
        EXPECT_EQ(content->chip(QString::fromLatin1(key))->text(), QString::fromUtf8(title)) << key;
    }

    // The strip under the toolbar restates each chosen chip with the popover's name for it.
    click(content->chip("weight:Bold"));
    click(content->chip("category:serif"));
    click(content->chip("language:Latin"));
    SearchFilterPanel* strip = v.filterPanel();
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->chips().size() == 3; }));
    QStringList titles;
    for (const QAbstractButton* chip : strip->chips()) {
        titles << chip->text();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("Bold"), QStringLiteral("С засечками"),
                                   QStringLiteral("Латиница")}));
}

// A chip grows by its tick when chosen and shrinks again when not, also where its own count
// stays as it was (the chips of its section keep theirs): the title and the count stay whole.
TEST_F(FontGridViewTest, AChosenChipMakesRoomForItsTickAndKeepsItsCountWhole)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));
    clickThroughWindow(v.filterButton());
    ASSERT_TRUE(waitUntil([&] { return v.showFilterPopover(); }));
    auto* content = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
    ASSERT_TRUE(content);
    for (const char* key : {"language:Latin", "category:serif", "weight:Bold"}) {
        SCOPED_TRACE(key);
        PaintedButton* chip = content->chip(QString::fromLatin1(key));
        ASSERT_TRUE(chip && chip->isEnabled());
        const int count = content->chipCount(QString::fromLatin1(key));
        ASSERT_TRUE(waitUntil([&] { return chip->width() == chip->sizeHint().width(); }));
        const int idleWidth = chip->width();
        for (const bool chosen : {true, false}) {
            clickThroughWindow(chip);
            ASSERT_EQ(content->isChipSelected(QString::fromLatin1(key)), chosen);
            // The counts are published again after the click; its own stays.
            waitIdle();
            ASSERT_EQ(content->chipCount(QString::fromLatin1(key)), count);
            settle();
            EXPECT_EQ(chip->width(), chip->sizeHint().width()) << "chosen " << chosen;
            if (chosen) {
                EXPECT_GT(chip->width(), idleWidth);
            } else {
                EXPECT_EQ(chip->width(), idleWidth);
            }
        }
    }
}

TEST_F(FontGridViewTest, OnePopoverAtATime)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    v.toggleFilterPopover();
    EXPECT_TRUE(v.showFilterPopover());
    v.toggleSortPopover();
    EXPECT_TRUE(v.showSortPopover());
    EXPECT_FALSE(v.showFilterPopover());
    v.toggleTextPicker();
    EXPECT_TRUE(v.showTextPicker());
    EXPECT_FALSE(v.showSortPopover());
    v.toggleTextPicker();
    EXPECT_FALSE(v.showTextPicker());
    // Escape closes a popover.
    v.toggleSortPopover();
    ASSERT_TRUE(v.showSortPopover());
    QTest::keyClick(v.sortPopover(), Qt::Key_Escape);
    EXPECT_FALSE(v.showSortPopover());
}

TEST_F(FontGridViewTest, SortPopoverChangesTheOrder)
{
    model->setSortMode(FontSortMode::name);
    model->setSortAscending(true);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(waitUntil([&] { return v.grid()->families().size() == 6; }));
    v.toggleSortPopover();
    auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->offeredModes(),
              (QList<FontSortMode>{FontSortMode::name, FontSortMode::dateAdded,
                                   FontSortMode::styleCount}));
    EXPECT_FALSE(sort->row(FontSortMode::popularity)->isVisibleTo(sort));

    // The key in use reverses; the popover stays open.
    click(sort->row(FontSortMode::name));
    EXPECT_FALSE(model->sortAscending());
    EXPECT_TRUE(v.showSortPopover());
    ASSERT_TRUE(waitUntil(
        [&] { return v.grid()->families().first().name == QStringLiteral("Family 005"); }));

    // Another key keeps the direction; by style count, ascending puts the most styles first.
    click(sort->row(FontSortMode::styleCount));
    EXPECT_EQ(model->sortMode(), FontSortMode::styleCount);
    EXPECT_FALSE(model->sortAscending());
    ASSERT_TRUE(waitUntil(
        [&] { return v.grid()->families().last().name == QStringLiteral("Family 000"); }));
    click(sort->row(FontSortMode::styleCount));
    EXPECT_TRUE(model->sortAscending());
    ASSERT_TRUE(waitUntil(
        [&] { return v.grid()->families().first().name == QStringLiteral("Family 000"); }));

    // In Google Fonts the second key is popularity.
    model->setSelection(SidebarSelection::googleFonts());
    settle();
    EXPECT_EQ(sort->offeredModes().at(1), FontSortMode::popularity);
    EXPECT_TRUE(sort->row(FontSortMode::popularity)->isVisibleTo(sort));
    EXPECT_FALSE(sort->row(FontSortMode::dateAdded)->isVisibleTo(sort));
}
