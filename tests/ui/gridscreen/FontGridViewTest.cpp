#include "../cardgrid/GridTestSupport.h"

#include "filtering/FilterPipeline.h"
#include "platform/NotificationCenter.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/DropHintOverlay.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FamilyHeaderBar.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FontFileDropCatcher.h"
#include "ui/kit/SheetFrame.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"
#include "ui/list/ListModeHost.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
// How many pixels of `area` of `image` are within `tolerance` (the sum of the three channels'
// differences) of `colour`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         tolerance
                     ? 1
                     : 0;
        }
    }
    return n;
}
} // namespace

// The grid screen over a real library model, with the window's widths as plain variables.
class FontGridViewTest : public GridTest {
protected:
    void TearDown() override
    {
        view.reset();
        GridTest::TearDown();
    }

    FontGridView& makeView()
    {
        FontGridView::Bindings bindings;
        bindings.isSidebarVisible = [this] { return sidebarVisible; };
        bindings.setSidebarVisible = [this](bool v) { sidebarVisible = v; };
        bindings.detailPanelWidth = [this] { return detailWidth; };
        bindings.setDetailPanelWidth = [this](double w) { detailWidth = w; };
        bindings.lastExpandedDetailWidth = [this] { return lastDetailWidth; };
        bindings.setLastExpandedDetailWidth = [this](double w) { lastDetailWidth = w; };
        view = std::make_unique<FontGridView>(*model, bindings);
        view->resize(1300, 800);
        view->show();
        QApplication::setActiveWindow(view.get());
        settle();
        view->refresh();
        return *view;
    }

    // Families of different sizes and kinds: "Family 000" has three styles.
    QList<Font> variedFonts()
    {
        QList<Font> fonts = makeFonts(6, 3);
        const FontCategory categories[] = {FontCategory::sansSerif, FontCategory::serif,
                                           FontCategory::monospace};
        for (int i = 0; i < fonts.size(); ++i) {
            fonts[i].category = categories[i % 3];
            fonts[i].supportedLanguages = {QStringLiteral("Latin")};
        }
        return fonts;
    }

    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([&] { return model->isFilteringIdle(); }));
        settle();
        view->refresh();
    }

    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    std::unique_ptr<FontGridView> view;
    bool sidebarVisible = true;
    double detailWidth = 0;
    double lastDetailWidth = 350;
};

TEST_F(FontGridViewTest, TypingASearchNarrowsTheGridAfterTheDebounce)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_EQ(v.content(), FontGridView::Content::fonts);
    ASSERT_TRUE(waitUntil([&] { return v.grid()->families().size() == 6; }));
    QLineEdit* field = v.searchField()->field();
    EXPECT_FALSE(v.searchField()->clearButton()->isVisibleTo(v.searchField()));

    QTest::keyClicks(field, QStringLiteral("001"));
    // Every keystroke reaches the model at once; the grid follows after the debounce.
    EXPECT_EQ(model->searchText(), QStringLiteral("001"));
    EXPECT_TRUE(v.searchField()->clearButton()->isVisibleTo(v.searchField()));
    ASSERT_TRUE(waitUntil([&] { return v.grid()->families().size() == 1; }));
    EXPECT_EQ(v.grid()->families().first().name, QStringLiteral("Family 001"));

    // A search that matches nothing shows the no-match state, which clears the search.
    QTest::keyClicks(field, QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
    EmptyStateView* noMatch = v.emptyState(FontGridView::Content::noMatch);
    EXPECT_EQ(v.currentContentWidget(), noMatch);
    EXPECT_EQ(noMatch->detailText(), QStringLiteral("No fonts match \"001zz\""));
    EXPECT_FALSE(noMatch->clearFiltersLink()->isVisibleTo(noMatch));
    click(noMatch->clearSearchLink());
    EXPECT_EQ(model->searchText(), QString());
    ASSERT_TRUE(waitUntil([&] { return v.grid()->families().size() == 6; }));
    v.refresh();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(v.content(), FontGridView::Content::fonts);

    // The clear button empties the field and the model's search.
    QTest::keyClicks(field, QStringLiteral("Family 00"));
    click(v.searchField()->clearButton());
    EXPECT_EQ(model->searchText(), QString());
    EXPECT_EQ(field->text(), QString());
}

// A long list is filtered while the search waits out the typing pause: the cards of the next
// screen are bound meanwhile, hidden, and make their previews, and the new result shows those
// very cards, each with its preview, the moment it is laid out.
TEST_F(FontGridViewTest, ALongListsNextScreenIsBoundAheadWithItsPreviewsWhileTheSearchWaits)
{
    const QList<Font> files = makeFonts(4);
    QList<Font> fonts;
    for (int i = 0; i < int(FilterPipeline::backgroundThreshold) + 1000; ++i) {
        Font font = files.at(i % files.size());
        font.familyName = QStringLiteral("Long %1").arg(i, 4, 10, QLatin1Char('0'));
        font.postScriptName = QStringLiteral("Long-%1").arg(i);
        fonts.append(font);
    }
    showFonts(fonts);
    FontGridView& v = makeView();
    FontCollectionGrid* g = v.grid();
    ASSERT_TRUE(waitUntil(
        [&] { return g->families().size() == fonts.size() && g->previewsOnScreenReady(); }));
    const QList<NativeCardItem*> before = g->visibleCards();
    QStringList shownBefore;
    for (NativeCardItem* card : before) {
        shownBefore.append(card->family()->name);
    }

    // Only what the workers post is handled here: the filter's delay, a timer, cannot end.
    auto untilPosted = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 60000) {
                return false;
            }
            QCoreApplication::sendPostedEvents();
            QThread::yieldCurrentThread();
        }
        return true;
    };
    QTest::keyClick(v.searchField()->field(), Qt::Key_5);
    ASSERT_TRUE(untilPosted([&] { return model->upcomingFamilyCards().has_value(); }));
    const QList<FontFamily> upcoming = *model->upcomingFamilyCards();
    ASSERT_GT(upcoming.size(), before.size());
    ASSERT_EQ(g->families().size(), fonts.size()); // not published yet
    QSet<QString> next;
    for (qsizetype i = 0; i < before.size(); ++i) {
        next.insert(upcoming.at(i).name);
    }
    // The search puts other families first ("Long 5000" and on).
    ASSERT_TRUE(std::any_of(next.begin(), next.end(),
                            [&](const QString& name) { return !shownBefore.contains(name); }));
    auto cardsOfNext = [&] {
        QHash<QString, NativeCardItem*> cards;
        for (NativeCardItem* card : g->viewport()->findChildren<NativeCardItem*>()) {
            if (card->family() && next.contains(card->family()->name) &&
                card->preview()->isPreviewReady()) {
                cards.insert(card->family()->name, card);
            }
        }
        return cards;
    };
    ASSERT_TRUE(untilPosted([&] { return cardsOfNext().size() == next.size(); }));
    const QHash<QString, NativeCardItem*> ahead = cardsOfNext();
    // The screen did not change meanwhile.
    EXPECT_EQ(g->visibleCards(), before);
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before.at(i)->family()->name, shownBefore.at(i));
    }

    QList<NativeCardItem*> laidOut;
    bool readyWhenLaidOut = false;
    const auto connection = QObject::connect(g, &FontCollectionGrid::cardsLaidOut, g, [&] {
        if (laidOut.isEmpty() && g->families().size() < fonts.size()) {
            laidOut = g->visibleCards();
            readyWhenLaidOut = g->previewsOnScreenReady();
        }
    });
    ASSERT_TRUE(waitUntil([&] { return !laidOut.isEmpty(); }));
    QObject::disconnect(connection);
    EXPECT_TRUE(readyWhenLaidOut);
    ASSERT_EQ(laidOut.size(), before.size());
    for (qsizetype i = 0; i < laidOut.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(laidOut.at(i)->family()->name, upcoming.at(i).name);
        EXPECT_EQ(laidOut.at(i), ahead.value(upcoming.at(i).name));
    }
}

// A new result binds the cards on screen first and the row ahead after them; a card of the old
// result is never left on screen, and the frame shows each card's plate over the grid's
// background with nothing left unpainted under or between the cards.
TEST_F(FontGridViewTest, ANewSearchResultShowsItsCardsAndThenBindsTheRowAhead)
{
    showFonts(makeFonts(120));
    FontGridView& v = makeView();
    FontCollectionGrid* g = v.grid();
    ASSERT_TRUE(waitUntil([&] { return g->families().size() == 120; }));
    const int columns = g->columnCount();
    ASSERT_GT(columns, 0);
    // The first index of the row below the last row on screen.
    auto firstIndexAhead = [&] {
        const QList<NativeCardItem*> onScreen = g->visibleCards();
        return onScreen.isEmpty()
                   ? -1
                   : (int(g->boundCards().key(onScreen.last())) / columns + 1) * columns;
    };
    auto shownCards = [&] {
        QSet<NativeCardItem*> shown;
        for (NativeCardItem* card : g->viewport()->findChildren<NativeCardItem*>()) {
            if (card->isVisible()) {
                shown.insert(card);
            }
        }
        return shown;
    };
    auto boundSet = [&] {
        const QList<NativeCardItem*> bound = g->boundCards().values();
        return QSet<NativeCardItem*>(bound.begin(), bound.end());
    };

    struct Step {
        QString typed;
        qsizetype families;
    };
    // "1" keeps more than a screen of families, "11" fewer, "111" one.
    const Step steps[] = {
        {QStringLiteral("1"), -1}, {QStringLiteral("1"), 11}, {QStringLiteral("1"), 1}};
    QString search;
    for (const Step& step : steps) {
        search += step.typed;
        SCOPED_TRACE(search.toStdString());
        QTest::keyClicks(v.searchField()->field(), step.typed);
        ASSERT_TRUE(waitUntil([&] {
            return model->isFilteringIdle() && g->families().size() < 120 &&
                   std::all_of(g->families().begin(), g->families().end(),
                               [&](const FontFamily& family) {
                                   return family.name.contains(search) ||
                                          family.members.first().postScriptName.contains(search);
                               });
        }));
        if (step.families >= 0) {
            EXPECT_EQ(g->families().size(), step.families);
        }
        // Every card shown is bound and shows the family of its place.
        EXPECT_EQ(shownCards(), boundSet());
        for (auto it = g->boundCards().constBegin(); it != g->boundCards().constEnd(); ++it) {
            ASSERT_TRUE(it.value()->family());
            EXPECT_EQ(it.value()->family()->name, g->families().at(it.key()).name);
        }
        ASSERT_TRUE(waitUntil([&] {
            const int ahead = firstIndexAhead();
            return ahead >= g->families().size() || g->cardAt(ahead) != nullptr;
        }));
        EXPECT_EQ(shownCards(), boundSet());
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            const QList<NativeCardItem*> cards = g->visibleCards();
            return std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                return card->preview()->isPreviewReady();
            });
        }));

        const QImage frame = g->viewport()->grab().toImage();
        const NativeCardItem* first = g->cardAt(0);
        ASSERT_TRUE(first);
        const QRect card = first->geometry();
        const bool dark = Palette::isDark(g);
        // Between the cards, and in the corner outside the rounded plate: the grid's background.
        EXPECT_EQ(frame.pixelColor(card.right() + 5, card.center().y()),
                  Palette::contentBackground(g));
        EXPECT_EQ(frame.pixelColor(card.left() + 1, card.top() + 1), Palette::contentBackground(g));
        // Inside the plate, beside the preview: the card's own background.
        EXPECT_EQ(frame.pixelColor(card.left() + 10, card.center().y()),
                  NativeCardItem::cardBackground(dark));
    }
}

TEST_F(FontGridViewTest, FocusSearchCommandPutsTheCaretInTheSearchField)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    NotificationCenter::shared().post(Notifications::shortcutAction,
                                      QVariant::fromValue(ShortcutAction::toggleViewMode));
    EXPECT_FALSE(v.isSearchFocused());
    NotificationCenter::shared().post(Notifications::shortcutAction,
                                      QVariant::fromValue(ShortcutAction::focusSearch));
    EXPECT_TRUE(waitUntil([&] { return v.isSearchFocused(); }));
}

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

TEST_F(FontGridViewTest, PresetsApplyAndACustomPresetSurvivesARestart)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_EQ(model->textPresets().size(), 15);
    click(v.previewControl()->sampleButton());
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->rows().size(), 15);
    EXPECT_EQ(picker->countText(), QStringLiteral("15 samples"));
    EXPECT_FALSE(picker->addButton()) << "no custom group, so no \"+ add\"";

    PaintedButton* pangram = picker->rows().first();
    const QString text = pangram->text();
    click(pangram);
    EXPECT_EQ(model->previewText(), text);
    ASSERT_TRUE(model->activePresetID().has_value());
    EXPECT_FALSE(v.showTextPicker()) << "choosing a sample closes the picker";
    v.refresh();
    EXPECT_EQ(v.previewControl()->field()->text(), text);

    // Typing forgets the applied sample.
    QTest::keyClicks(v.previewControl()->field(), QStringLiteral("!"));
    EXPECT_EQ(model->previewText(), text + QStringLiteral("!"));
    EXPECT_FALSE(model->activePresetID().has_value());

    // A custom sample: Create needs more than blanks; it is added, applied and kept. The picker
    // stays open under the sheet, and shows the new sample as the applied one.
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(v.showTextPicker());
    QPointer<Popover> popover = v.textPicker();
    picker = qobject_cast<TextPickerPopover*>(popover->content());
    auto openSheet = [&](PaintedButton* button) {
        clickThroughWindow(button);
        AddCustomPresetSheet* opened = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            opened = v.window()->findChild<AddCustomPresetSheet*>();
            return opened && opened->isVisible();
        }));
        return opened;
    };
    QPointer<AddCustomPresetSheet> sheet = openSheet(picker->footerAddButton());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(popover && popover->isVisible()) << "the sheet leaves the picker open";
    EXPECT_EQ(sheet->languageMenu()->currentText(), QStringLiteral("EN"));
    EXPECT_EQ(sheet->languageMenu()->count(), 11);
    sheet->textField()->setPlainText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    sheet->textField()->setPlainText(QStringLiteral("\n"));
    EXPECT_TRUE(sheet->createButton()->isEnabled()) << "line breaks are not blanks here";
    sheet->textField()->setPlainText(QStringLiteral("  Hamburgefonstiv  "));
    sheet->languageMenu()->setCurrentText(QStringLiteral("OTHER"));
    clickThroughWindow(sheet->createButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_EQ(model->previewText(), QStringLiteral("Hamburgefonstiv"));
    ASSERT_EQ(model->textPresets().size(), 16);
    const TextPreset added = model->textPresets().last();
    EXPECT_EQ(added.languageCode, QStringLiteral("OTHER"));
    EXPECT_TRUE(added.isCustom);
    EXPECT_EQ(model->activePresetID(), added.id);
    // The same picker, still open, lists it first, checked.
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    EXPECT_EQ(v.textPicker(), popover.data());
    ASSERT_TRUE(waitUntil([&] { return picker->rows().size() == 16; }));
    ASSERT_TRUE(picker->addButton());
    EXPECT_EQ(picker->rows().first()->text(), QStringLiteral("Hamburgefonstiv"));
    EXPECT_TRUE(picker->rows().first()->isChecked());
    const QList<PaintedButton*> rows = picker->rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const PaintedButton* row) { return row->isChecked(); }),
              1);

    // "+ add" opens the sheet too; Cancel leaves the picker open and changes nothing.
    sheet = openSheet(picker->addButton());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(popover && popover->isVisible());
    clickThroughWindow(sheet->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    EXPECT_EQ(model->textPresets().size(), 16);
    // Back as a pop-up: a click outside it closes it.
    clickThroughWindow(v.grid(), QPoint(10, 10));
    EXPECT_TRUE(waitUntil([&] { return !popover || !popover->isVisible(); }));
    v.toggleTextPicker();
    picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());

    // A duplicate adds nothing; Cancel reports nothing.
    sheet = qobject_cast<AddCustomPresetSheet*>(picker->openAddPresetSheet());
    sheet->textField()->setPlainText(QStringLiteral("Hamburgefonstiv\n"));
    sheet->create();
    EXPECT_EQ(model->textPresets().size(), 16);

    // A new window's model reads the sample back.
    model->flushPendingSaves();
    FontLibraryViewModel restarted(environment());
    ASSERT_EQ(restarted.textPresets().size(), 16);
    EXPECT_EQ(restarted.textPresets().last().text, QStringLiteral("Hamburgefonstiv"));
    EXPECT_EQ(restarted.previewText(), QStringLiteral("Hamburgefonstiv"));
}

TEST_F(FontGridViewTest, SelectionBarActsOnTheSelection)
{
    const QList<Font> fonts = variedFonts();
    showFonts(fonts);
    FontGridView& v = makeView();
    model->setSelectedFonts({fonts.at(3)});
    v.refresh();
    EXPECT_FALSE(v.selectionBar()->isVisible()) << "one font shows no bar";
    const QList<Font> chosen = {fonts.at(3), fonts.at(4), fonts.at(5)};
    model->setSelectedFonts(chosen);
    v.refresh();
    SelectionActionBar* bar = v.selectionBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countText(), QStringLiteral("3 selected"));
    EXPECT_EQ(bar->shownButtons(),
              (QStringList{"selectionActivate", "selectionFavorite", "selectionTag",
                           "selectionExport", "selectionClear"}));
    // It floats 48 above the bottom, centred.
    EXPECT_EQ(bar->geometry().bottom() + 1, v.height() - 48);
    EXPECT_LE(std::abs(bar->geometry().center().x() - v.width() / 2), 1);

    // A mixed selection offers both favourite buttons.
    model->setFavorite(true, {fonts.at(3)});
    v.refresh();
    EXPECT_TRUE(bar->button("selectionFavorite")->isVisibleTo(bar));
    EXPECT_TRUE(bar->button("selectionUnfavorite")->isVisibleTo(bar));
    click(bar->button("selectionFavorite"));
    for (const Font& f : chosen) {
        EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
    }
    v.refresh();
    EXPECT_FALSE(bar->button("selectionFavorite")->isVisibleTo(bar));
    EXPECT_EQ(model->selectedFonts(), chosen) << "the selection stays";

    // The tag menu: a new tag for the selection, through the sheet.
    bar->openTagMenu();
    ASSERT_TRUE(bar->tagPopover());
    auto* create = bar->tagPopover()->findChild<PaintedButton*>("createTagMenuItem");
    ASSERT_TRUE(create);
    EXPECT_TRUE(bar->tagPopover()->findChildren<PaintedButton*>("tagMenuItem").isEmpty());
    click(create);
    ASSERT_TRUE(waitUntil([&] { return bar->newTagSheet() != nullptr; }));
    auto* sheet = qobject_cast<NewTagSheet*>(bar->newTagSheet());
    EXPECT_EQ(sheet->hintText(), QStringLiteral("Tag will be applied to 3 selected fonts"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Brand Work"));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_EQ(model->tags().size(), 1);
    const Tag tag = model->tags().first();
    EXPECT_EQ(tag.name, QStringLiteral("brand-work"));
    EXPECT_EQ(tag.fontURLs.size(), 3);

    // Choosing the tag again takes all of them out; the menu lists "#brand-work".
    bar->openTagMenu();
    const auto items = bar->tagPopover()->findChildren<PaintedButton*>("tagMenuItem");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), QStringLiteral("#brand-work"));
    click(items.first());
    EXPECT_TRUE(model->tags().first().fontURLs.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !bar->tagPopover(); })) << "a choice closes the menu";

    // Escape that nothing took clears the selection, and the bar goes.
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_TRUE(model->selectedFonts().isEmpty());
    v.refresh();
    EXPECT_FALSE(bar->isVisible());

    // The clear button does the same.
    model->setSelectedFonts(chosen);
    v.refresh();
    click(bar->button("selectionClear"));
    EXPECT_TRUE(model->selectedFonts().isEmpty());
}

TEST_F(FontGridViewTest, TheSizeSliderCommitsOncePerEdit)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    SizeSliderView* slider = v.sizeSlider();
    EXPECT_EQ(slider->value(), 28.0);
    QSignalSpy committed(model.get(), &FontLibraryViewModel::fontSizeChanged);
    QSignalSpy live(model.get(), &FontLibraryViewModel::liveFontSize);
    QList<bool> dragging;
    bool wasDraggingWhenCommitted = true;
    QObject::connect(model.get(), &FontLibraryViewModel::fontSizeChanged, slider,
                     [&] { wasDraggingWhenCommitted = v.isSizeSliderDragging(); });

    PreviewSizeSlider* track = slider->slider();
    auto xFor = [&](double size) {
        return int(std::lround(7 + (size - 22) / (160 - 22) * (track->width() - 14)));
    };
    const int y = track->height() / 2;
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(xFor(28), y));
    EXPECT_TRUE(v.isSizeSliderDragging());
    for (double size : {32.0, 40.0, 36.0, 30.0}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(xFor(size), y),
                         track->mapToGlobal(QPointF(xFor(size), y)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(track, &move);
    }
    EXPECT_EQ(committed.size(), 0) << "no commit while dragging";
    EXPECT_EQ(model->fontSize(), 28.0);
    EXPECT_GE(live.size(), 4);
    EXPECT_EQ(model->liveFontSizeValue, std::optional<double>(30.0));
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(xFor(30), y));
    EXPECT_FALSE(v.isSizeSliderDragging());
    EXPECT_FALSE(wasDraggingWhenCommitted) << "the screen hears the end before the commit";
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(model->fontSize(), 30.0);
    EXPECT_EQ(model->gridMetricsFontSize(), 30.0);
    EXPECT_FALSE(model->liveFontSizeValue.has_value());

    // Rounding: positions that round to the shown size write nothing.
    live.clear();
    slider->writePosition(30.4);
    slider->writePosition(29.5);
    EXPECT_EQ(live.size(), 0);
    slider->writePosition(30.5);
    EXPECT_EQ(live.size(), 1);
    EXPECT_EQ(slider->value(), 31.0);

    // A size changed elsewhere moves the knob, without an edit.
    committed.clear();
    model->setFontSize(48);
    EXPECT_EQ(slider->value(), 48.0);
    EXPECT_EQ(committed.size(), 1);

    // One wheel notch is one edit and one commit.
    committed.clear();
    QWheelEvent wheel(QPointF(10, y), track->mapToGlobal(QPointF(10, y)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(track, &wheel);
    EXPECT_EQ(committed.size(), 1);
    EXPECT_EQ(model->fontSize(), 49.0);
}

// A screen reader hears what the user sees: the preview size in points (the slider counts in
// hundredths), no filter strip while no filter is set, and the picker's count as plain text.
TEST_F(FontGridViewTest, ScreenReadersHearTheToolbarAsItIsShown)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    QAccessibleInterface* size = QAccessible::queryAccessibleInterface(v.sizeSlider()->slider());
    ASSERT_TRUE(size && size->valueInterface());
    EXPECT_EQ(size->role(), QAccessible::Slider);
    EXPECT_EQ(size->valueInterface()->currentValue().toDouble(), 28.0);
    EXPECT_EQ(size->valueInterface()->minimumValue().toDouble(), 22.0);
    EXPECT_EQ(size->valueInterface()->maximumValue().toDouble(), 160.0);
    EXPECT_EQ(size->text(QAccessible::Value), QStringLiteral("28"));
    // A size set by the screen reader is one edit, committed like a notch of the wheel.
    size->valueInterface()->setCurrentValue(36.0);
    EXPECT_EQ(model->fontSize(), 36.0);
    EXPECT_EQ(size->valueInterface()->currentValue().toDouble(), 36.0);

    SearchFilterPanel* strip = v.filterPanel();
    auto shown = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible && !accessible->state().invisible;
    };
    QWidget* label = strip->findChild<QWidget*>(QStringLiteral("activeFiltersLabel"));
    ASSERT_TRUE(label && strip->resetButton());
    EXPECT_FALSE(shown(label));
    EXPECT_FALSE(shown(strip->resetButton()));
    model->setCategoryFilters({FontCategory::serif});
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->height() > 0; }));
    EXPECT_TRUE(shown(label));
    EXPECT_TRUE(shown(strip->resetButton()));
    model->clearFilters();
    ASSERT_TRUE(waitUntil([&] { return !shown(label) && !shown(strip->resetButton()); }));

    v.toggleTextPicker();
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    auto* count = picker->findChild<QWidget*>(QStringLiteral("presetCountLabel"));
    ASSERT_TRUE(count);
    QAccessibleInterface* countAccessible = QAccessible::queryAccessibleInterface(count);
    ASSERT_TRUE(countAccessible);
    EXPECT_EQ(countAccessible->role(), QAccessible::StaticText);
    EXPECT_EQ(countAccessible->text(QAccessible::Name), QStringLiteral("15 samples"));
    // The applied sample is the checked row.
    model->applyPreset(model->textPresets().first());
    const QList<PaintedButton*> rows = picker->rows();
    const auto checked =
        std::find_if(rows.begin(), rows.end(), [](PaintedButton* row) { return row->isChecked(); });
    ASSERT_NE(checked, rows.end());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(*checked)->state().checked);
    EXPECT_EQ((*checked)->text(), model->textPresets().first().text);
}

// Font files dropped on the grid are imported, each once; a folder is refused, whatever it holds
// or however it is named: folders become sources where the sidebar lists them.
TEST_F(FontGridViewTest, DroppedFontFilesAreImportedOnceEachAndFoldersAreRefused)
{
    // The shown folder is a source; a drop copies font files into it.
    const QString source = env().path(QStringLiteral("Source"));
    const QString outside = env().path(QStringLiteral("Outside"));
    QDir().mkpath(source);
    QDir().mkpath(outside + QStringLiteral("/Pack/Sub"));
    QDir().mkpath(outside + QStringLiteral("/Folder.ttf"));
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    QFile::copy(dejavu + "DejaVuSans.ttf", outside + "/Loose.ttf");
    QFile::copy(dejavu + "DejaVuSerif.ttf", outside + "/Second.TTF");
    QFile::copy(dejavu + "DejaVuSerif.ttf", outside + "/Pack/Inner.TTF");
    QFile::copy(dejavu + "DejaVuSansMono.ttf", outside + "/Pack/Sub/Deep.otf");
    QFile::copy(dejavu + "DejaVuSans-Bold.ttf", outside + "/Folder.ttf/Hidden.ttf");
    QFile note(outside + "/Pack/readme.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("not a font");
    note.close();
    model->setFolders({QUrl::fromLocalFile(source)});
    model->setSelection(SidebarSelection::folder(QUrl::fromLocalFile(source)));
    FontGridView& v = makeView();
    EXPECT_EQ(v.dropHintText(), QStringLiteral("Release to copy into “Source”"));

    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(outside + "/Loose.ttf"), QUrl::fromLocalFile(outside + "/Pack"),
         QUrl::fromLocalFile(outside + "/Loose.ttf"), QUrl::fromLocalFile(outside + "/Folder.ttf"),
         QUrl::fromLocalFile(outside + "/Second.TTF"),
         QUrl::fromLocalFile(outside + "/Pack/readme.txt")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(v.isFinderDropTargeted());
    EXPECT_TRUE(v.dropHint()->isVisible());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(v.isFinderDropTargeted());
    EXPECT_EQ(v.dropCatcher()->deliveredDrops(), 1);
    // The two font files once each; nothing from inside the folders, no text file.
    ASSERT_TRUE(waitUntil(
        [&] { return QDir(source).entryList(QDir::Files).size() == 2 && !model->errorMessage(); }));
    settleBackgroundWork();
    EXPECT_EQ(QDir(source).entryList(QDir::Files, QDir::Name),
              (QStringList{"Loose.ttf", "Second.TTF"}));

    // A drag of folders alone (of fonts, or named like one) or of other files never shows the
    // hint and is not taken.
    for (const QStringList& paths :
         {QStringList{outside + "/Pack"}, QStringList{outside + "/Folder.ttf"},
          QStringList{outside + "/Pack/readme.txt"}}) {
        QMimeData other;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.append(QUrl::fromLocalFile(path));
        }
        other.setUrls(urls);
        QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &other, Qt::LeftButton,
                                Qt::NoModifier);
        refused.ignore();
        QApplication::sendEvent(&v, &refused);
        EXPECT_FALSE(refused.isAccepted()) << paths.first().toStdString();
        EXPECT_FALSE(v.isFinderDropTargeted());
    }
    EXPECT_EQ(v.dropCatcher()->deliveredDrops(), 1);
}

TEST_F(FontGridViewTest, DropHintNamesWhatTheDropWillDo)
{
    FontGridView& v = makeView();
    struct Case {
        SidebarSelection selection;
        QString text;
    };
    const std::optional<Tag> tag = model->createTag(QStringLiteral("logos"));
    ASSERT_TRUE(tag);
    for (const Case& c :
         {Case{SidebarSelection::activated(), "Release to activate fonts"},
          Case{SidebarSelection::tag(tag->id), "Release to add tag “logos”"},
          Case{SidebarSelection::tag(QUuid::createUuid()), "Release to import and activate"},
          Case{SidebarSelection::favorites(), "Release to import and activate"},
          Case{SidebarSelection::folder(QUrl::fromLocalFile("/nowhere/Fonts Here")),
               "Release to copy into “Fonts Here”"}}) {
        model->setSelection(c.selection);
        EXPECT_EQ(v.dropHintText(), c.text);
    }
}

TEST_F(FontGridViewTest, EachEmptyStateAppearsForItsCase)
{
    FontGridView& v = makeView();
    // No sources, All Fonts: the welcome state, without a top bar while the sidebar shows.
    EXPECT_EQ(v.content(), FontGridView::Content::welcome);
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::none);
    EXPECT_EQ(v.currentContentWidget(), v.emptyState(FontGridView::Content::welcome));
    EXPECT_TRUE(v.emptyState(FontGridView::Content::welcome)->chooseFolderButton()->isVisible());
    // With the sidebar hidden only its toggle is left at the top.
    sidebarVisible = false;
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::minimal);
    EXPECT_TRUE(v.minimalBar()->isVisible());
    click(v.minimalSidebarToggle());
    EXPECT_TRUE(sidebarVisible);

    struct Case {
        SidebarSelection selection;
        const char* title;
        const char* symbol;
    };
    for (const Case& c :
         {Case{SidebarSelection::favorites(), "No favorites", "heart"},
          Case{SidebarSelection::recent(), "No recent fonts", "clock"},
          Case{SidebarSelection::activated(), "No activated fonts", "bolt"},
          Case{SidebarSelection::tag(QUuid::createUuid()), "No fonts in this tag", "tag"},
          Case{SidebarSelection::systemFonts(), "No Fonts", "textformat"}}) {
        model->setSelection(c.selection);
        ASSERT_TRUE(waitUntil([&] {
            v.refresh();
            return v.content() == FontGridView::Content::emptySelection;
        }));
        EmptyStateView* state = v.emptyState(FontGridView::Content::emptySelection);
        EXPECT_EQ(v.currentContentWidget(), state);
        EXPECT_EQ(state->titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(state->symbolName(), QString::fromLatin1(c.symbol));
    }

    // Fonts all filtered out: the toolbar stays, the no-match state names the filters.
    model->setSelection(SidebarSelection::allFonts());
    showFonts(variedFonts());
    model->setCategoryFilters({FontCategory::script});
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EmptyStateView* noMatch = v.emptyState(FontGridView::Content::noMatch);
    EXPECT_EQ(noMatch->detailText(), QStringLiteral("No fonts match the selected filters"));
    EXPECT_FALSE(noMatch->clearSearchLink()->isVisibleTo(noMatch));
    model->setSearchText(QStringLiteral("  "));
    v.refresh();
    EXPECT_EQ(noMatch->detailText(), QStringLiteral("No fonts match \"  \""));
    EXPECT_TRUE(noMatch->clearSearchLink()->isVisibleTo(noMatch));
    click(noMatch->clearFiltersLink());
    EXPECT_FALSE(model->hasActiveFilters());
    EXPECT_EQ(model->searchText(), QStringLiteral("  "));
}

TEST_F(FontGridViewTest, ALibraryStillBeingFilteredShowsScanningNotNoMatches)
{
    FontGridView& v = makeView();
    // A library larger than the pipeline filters on the main thread: its first result comes
    // from a worker, some time after the fonts are shown.
    const QList<Font> few = makeFonts(4);
    QList<Font> fonts;
    for (int i = 0; fonts.size() <= FilterPipeline::backgroundThreshold; ++i) {
        Font font = few.at(i % few.size());
        font.familyName = QStringLiteral("Family %1").arg(i, 5, 10, QLatin1Char('0'));
        font.postScriptName = QStringLiteral("Family%1-Regular").arg(i);
        fonts.append(font);
    }
    // Each refresh on the way records what the column showed.
    QList<FontGridView::Content> shown;
    const auto record =
        QObject::connect(model.get(), &FontLibraryViewModel::cachedFilteredFontsChanged, view.get(),
                         [&] { shown.append(v.content()); });
    model->setFonts(fonts);
    model->applyFilters();
    v.refresh();
    EXPECT_EQ(v.content(), FontGridView::Content::scanning);
    EXPECT_EQ(v.currentContentWidget(), v.emptyState(FontGridView::Content::scanning));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::fonts;
    }));
    EXPECT_FALSE(shown.contains(FontGridView::Content::noMatch));
    QObject::disconnect(record);
    // Once filtered, a search that matches nothing says so at once.
    model->setSearchText(QStringLiteral("zzzz"));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
}

TEST_F(FontGridViewTest, ToolbarTogglesModesAndTooltips)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EXPECT_FALSE(v.sidebarToggle()->isVisibleTo(v.toolbarFrame()));
    sidebarVisible = false;
    v.refresh();
    ASSERT_TRUE(v.sidebarToggle()->isVisibleTo(v.toolbarFrame()));
    click(v.sidebarToggle());
    EXPECT_TRUE(sidebarVisible);

    // The inspector: 200 counts as open, 199 as closed.
    detailWidth = 200;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 0);
    EXPECT_EQ(lastDetailWidth, 200);
    detailWidth = 199;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 280);
    lastDetailWidth = 420;
    detailWidth = 0;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 420);

    // Each mode shows its screen: the list in the list mode, cover cards in the gallery.
    ViewModeToggle* modes = v.viewModeToggle();
    click(modes->segment(ViewMode::list));
    EXPECT_EQ(model->viewMode(), ViewMode::list);
    v.refresh();
    EXPECT_EQ(v.currentContentWidget(), v.fontsContent());
    EXPECT_NE(v.fontsContent()->list(), nullptr);
    EXPECT_FALSE(v.grid()->isVisibleTo(v.fontsContent()));
    click(modes->segment(ViewMode::gallery));
    EXPECT_EQ(model->viewMode(), ViewMode::gallery);
    v.refresh();
    EXPECT_EQ(v.currentContentWidget(), v.fontsContent());
    EXPECT_EQ(v.grid()->mode(), GridDataMode::gallery);
    EXPECT_TRUE(v.grid()->isVisibleTo(v.fontsContent()));
    click(modes->segment(ViewMode::grid));
    EXPECT_EQ(model->viewMode(), ViewMode::grid);

    // Recent has no Sort; Google Fonts has no gallery segment.
    model->setSelection(SidebarSelection::recent());
    model->setFonts(variedFonts());
    v.refresh();
    EXPECT_FALSE(v.sortButton()->isVisibleTo(v.toolbarFrame()));
    model->setSelection(SidebarSelection::googleFonts());
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EXPECT_TRUE(v.sortButton()->isVisibleTo(v.toolbarFrame()));
    EXPECT_FALSE(modes->segment(ViewMode::gallery)->isVisibleTo(modes));

    // Every toolbar control has a tooltip; the panel and mode toggles show their shortcuts.
    QStringList titles;
    for (Tooltip* tip : v.toolbarTooltips()) {
        titles << tip->property("title").toString();
    }
    ASSERT_EQ(v.toolbarTooltips().size(), 8);
    EXPECT_TRUE(v.toolbarTooltips().at(0)->shortcutText().has_value());
    EXPECT_TRUE(v.toolbarTooltips().at(2)->shortcutText().has_value());
    EXPECT_TRUE(v.toolbarTooltips().at(3)->shortcutText().has_value());
    EXPECT_EQ(v.sidebarToggle()->accessibleName(), QStringLiteral("Toggle Sidebar"));
    EXPECT_EQ(v.inspectorToggle()->accessibleName(), QStringLiteral("Toggle Inspector"));
    EXPECT_EQ(v.searchField()->field()->accessibleName(), QStringLiteral("Search"));
    EXPECT_EQ(v.previewControl()->field()->accessibleName(), QStringLiteral("Preview text"));
    EXPECT_EQ(v.sizeSlider()->slider()->accessibleName(), QStringLiteral("Preview size"));
}

TEST_F(FontGridViewTest, TheViewModeSwitchNamesTheModeAlsoWithoutASegmentForIt)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    // The view-mode command passes through the paragraph mode, which has no segment.
    const std::pair<ViewMode, const char*> modes[] = {{ViewMode::list, "List"},
                                                      {ViewMode::paragraph, "Paragraph"},
                                                      {ViewMode::gallery, "Gallery"},
                                                      {ViewMode::grid, "Grid"}};
    for (const auto& [mode, name] : modes) {
        model->setViewMode(mode);
        v.refresh();
        EXPECT_EQ(v.viewModeToggle()->accessibleDescription(), QString::fromLatin1(name));
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    model->setViewMode(ViewMode::paragraph);
    v.refresh();
    EXPECT_EQ(v.viewModeToggle()->accessibleDescription(), QStringLiteral("Абзац"));
}

TEST_F(FontGridViewTest, FamilyHeaderActsOnEveryStyle)
{
    QList<Font> fonts = variedFonts();
    showFonts(fonts);
    FontGridView& v = makeView();
    model->setExpandedFamily(QStringLiteral("Family 000"));
    v.refresh();
    ASSERT_EQ(v.topBar(), FontGridView::TopBar::familyHeader);
    FamilyHeaderBar* header = v.familyHeader();
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->nameLabel()->text(), QStringLiteral("Family 000"));
    const qsizetype styles = model->expandedFamilyFonts().size();
    EXPECT_EQ(header->countLabel()->text(), Lcount(styles, "style"));

    std::unique_ptr<QMenu> menu(header->buildActionsMenu(nullptr));
    QStringList names;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            names << a->objectName();
        }
    }
    if (styles == 0) {
        EXPECT_EQ(names, (QStringList{"activateAllStyles", "favoriteAllStyles"}));
    } else {
        EXPECT_EQ(names, (QStringList{"activateAllStyles", "favoriteAllStyles", "revealFamily"}));
        menu->findChild<QAction*>("favoriteAllStyles")->trigger();
        for (const Font& f : model->expandedFamilyFonts()) {
            EXPECT_TRUE(model->favoriteFonts().contains(f.fileURL));
        }
        menu.reset(header->buildActionsMenu(nullptr));
        EXPECT_FALSE(menu->findChild<QAction*>("favoriteAllStyles"));
        EXPECT_TRUE(menu->findChild<QAction*>("unfavoriteAllStyles"));
    }
    click(header->backButton());
    EXPECT_FALSE(model->expandedFamily().has_value());
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
}

// A right click on a custom sample offers "Delete preset" alone, drawn as the destructive item
// (its title and symbol in the program's red, white under the keyboard or the pointer like any
// item); a built-in sample offers nothing. Chosen with the keys, it deletes the applied sample,
// which empties the preview text, and the picker stays open.
TEST_F(FontGridViewTest, CustomSamplesCanBeDeletedButBuiltInOnesCannot)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    const std::optional<TextPreset> mine =
        model->addCustomPreset(QStringLiteral("Grumpy wizards"), QStringLiteral("EN"));
    ASSERT_TRUE(mine);
    model->applyPreset(*mine);
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    QPointer<Popover> popover = v.textPicker();
    auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);
    PaintedButton* custom = picker->rows().first();
    EXPECT_EQ(custom->text(), QStringLiteral("Grumpy wizards"));

    // A built-in sample (the first pangram, under it): no menu, and the picker stays open.
    PaintedButton* builtIn = picker->rows().at(1);
    ASSERT_FALSE(builtIn->property("presetID").toUuid() == mine->id);
    clickThroughWindow(builtIn, QPoint(40, builtIn->height() / 2), {}, Qt::RightButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(popover);
    EXPECT_EQ(QApplication::activePopupWidget(), popover.data()) << "no menu over it";

    // The menu runs its own loop: it is read and answered from there once it is on screen.
    auto redPixels = [](const QImage& image) {
        return pixelsNear(image, image.rect(), Palette::destructiveRed(), 90);
    };
    QStringList offered;
    int redIdle = -1;
    int redChosen = -1;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        reader.stop();
        for (const QAction* action : menu->actions()) {
            offered << action->text();
        }
        QAction* remove = menuItem(menu, QStringLiteral("Delete preset"));
        if (!remove || menu->activeAction()) {
            closeMenus();
            return;
        }
        const QRect item = menu->actionGeometry(remove);
        redIdle = redPixels(menu->grab(item).toImage());
        press(Qt::Key_Down);
        if (menu->activeAction() == remove) {
            redChosen = redPixels(menu->grab(item).toImage());
        }
        press(Qt::Key_Return);
    });
    reader.start(10);
    clickThroughWindow(custom, QPoint(40, custom->height() / 2), {}, Qt::RightButton);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Delete preset")});
    EXPECT_GT(redIdle, 40) << "the title and the symbol in red";
    EXPECT_GE(redChosen, 0);
    EXPECT_LT(redChosen, 5) << "white on the accent while chosen";

    ASSERT_TRUE(waitUntil([&] { return model->textPresets().size() == 15; }));
    EXPECT_EQ(model->previewText(), QString());
    EXPECT_FALSE(model->activePresetID().has_value());
    ASSERT_TRUE(waitUntil([&] { return picker->rows().size() == 15; }));
    EXPECT_EQ(picker->countText(), QStringLiteral("15 samples"));
    EXPECT_TRUE(popover && popover->isVisible()) << "the picker stays open";
}

// The custom sample sheet opens over the middle of the window, which is dimmed under it, and the
// sample picker, which stays open under the sheet, is dimmed with the rest of the window. Once
// the sheet has closed both are bright again and the picker is in reach.
TEST_F(FontGridViewTest, TheCustomSampleSheetOpensCentredOverTheDimmedWindowAndPicker)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    QWidget* window = v.window();
    clickThroughWindow(v.previewControl()->sampleButton());
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    QPointer<Popover> popover = v.textPicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);
    flushBeforeGrab();
    const QImage pickerBefore = popover->grab().toImage();
    const QImage windowBefore = window->grab().toImage();
    // Places of the picker's surface: its header, the middle of its list, its footer.
    const QRect surface = popover->surfaceRect();
    const QList<QPoint> onPicker = {surface.topLeft() + QPoint(surface.width() / 2, 6),
                                    surface.center(),
                                    surface.bottomLeft() + QPoint(surface.width() / 2, -6)};
    const QPoint farOnWindow(12, window->height() - 12);

    clickThroughWindow(picker->footerAddButton());
    QPointer<AddCustomPresetSheet> sheet;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->findChild<AddCustomPresetSheet*>();
        return sheet && sheet->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(popover && popover->isVisible()) << "the picker stays open under the sheet";

    const QPoint sheetCentre = sheet->mapToGlobal(sheet->rect().center());
    const QPoint windowCentre = window->mapToGlobal(window->rect().center());
    EXPECT_LE((sheetCentre - windowCentre).manhattanLength(), 2)
        << "the sheet's middle " << sheetCentre.x() << "," << sheetCentre.y() << ", the window's "
        << windowCentre.x() << "," << windowCentre.y();
    ASSERT_TRUE(SheetFrame::dimmedFor(window));

    flushBeforeGrab();
    const QImage pickerUnder = popover->grab().toImage();
    const QImage windowUnder = window->grab().toImage();
    EXPECT_LT(windowUnder.pixelColor(farOnWindow).lightness() + 8,
              windowBefore.pixelColor(farOnWindow).lightness());
    for (const QPoint& at : onPicker) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        EXPECT_LT(pickerUnder.pixelColor(at).lightness() + 8,
                  pickerBefore.pixelColor(at).lightness())
            << "the picker dimmed with the window";
    }

    clickThroughWindow(sheet->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
    ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !SheetFrame::dimmedFor(window); }));
    flushBeforeGrab();
    const QImage pickerAfter = popover->grab().toImage();
    for (const QPoint& at : onPicker) {
        EXPECT_EQ(pickerAfter.pixelColor(at), pickerBefore.pixelColor(at)) << "bright again";
    }
    EXPECT_EQ(QApplication::activePopupWidget(), popover.data()) << "in reach again";
}

// A screen reader that reaches the custom sample sheet's text box, as the focus or under the
// pointer, hears "Sample text", an editable text, and reads what was typed; in Russian it
// hears the Russian label.
TEST_F(FontGridViewTest, TheCustomSampleSheetsTextBoxIsNamedForScreenReadersInBothLanguages)
{
    const struct {
        const char* language;
        QString name;
    } languages[] = {{"en", QStringLiteral("Sample text")},
                     {"ru", QStringLiteral("Образец текста")}};
    showFonts(variedFonts());
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        useLanguage(language.language);
        FontGridView& v = makeView();
        ASSERT_TRUE(activateWindow(v.windowHandle()));
        clickThroughWindow(v.previewControl()->sampleButton());
        ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
        auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
        ASSERT_TRUE(picker);
        clickThroughWindow(picker->footerAddButton());
        QPointer<AddCustomPresetSheet> sheet;
        ASSERT_TRUE(waitUntil([&] {
            sheet = v.window()->findChild<AddCustomPresetSheet*>();
            return sheet && sheet->isVisible();
        }));
        QPlainTextEdit* field = sheet->textField();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
        QTest::keyClicks(field, QStringLiteral("Hamburgefonstiv"));

        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(field);
        ASSERT_TRUE(box);
        // What a screen reader asks for at the middle of the box, and the box's part that the
        // focus state is on: both are the box.
        const QPoint middle = field->mapToGlobal(field->rect().center());
        QAccessibleInterface* atPointer = box->childAt(middle.x(), middle.y());
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(field->viewport());
        for (QAccessibleInterface* heard : {box, atPointer, shown}) {
            ASSERT_TRUE(heard);
            EXPECT_EQ(heard->role(), QAccessible::EditableText);
            EXPECT_EQ(heard->text(QAccessible::Name), language.name);
            EXPECT_TRUE(heard->state().editable);
            EXPECT_TRUE(heard->state().multiLine);
            EXPECT_TRUE(heard->state().focused);
            ASSERT_TRUE(heard->textInterface());
            EXPECT_EQ(heard->textInterface()->text(0, heard->textInterface()->characterCount()),
                      QStringLiteral("Hamburgefonstiv"));
        }
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !sheet; }));
        view.reset();
    }
}

// A sample may hold line breaks: its row in the picker shows one line, its first, cut with an
// ellipsis where the text goes on; a first line too long for the row is cut at the row's end.
TEST_F(FontGridViewTest, ASampleOfSeveralLinesShowsItsFirstLineCutInThePicker)
{
    const QString longLine = QStringLiteral("Sphinx of black quartz, judge my vow; the five "
                                            "boxing wizards jump quickly over the lazy dog");
    struct Case {
        QString text;
        QString drawnAs;
    };
    const Case cases[] = {
        {QStringLiteral("Grumpy wizards\nmake toxic brew"), QStringLiteral("Grumpy wizards…")},
        {QStringLiteral("Quick zephyrs\r\nblow, vexing daft Jim"),
         QStringLiteral("Quick zephyrs…")},
        {longLine + QStringLiteral("\nand more"), longLine},
    };
    showFonts(variedFonts());
    FontGridView& v = makeView();
    // The keyboard starts on the first row; the rows compared come after it.
    ASSERT_TRUE(model->addCustomPreset(QStringLiteral("First"), QStringLiteral("EN")));
    for (const Case& c : cases) {
        ASSERT_TRUE(model->addCustomPreset(c.text, QStringLiteral("EN")));
        ASSERT_TRUE(model->addCustomPreset(c.drawnAs, QStringLiteral("EN")));
    }
    // The pointer far from the picker: no row is hovered.
    QCursor::setPos(v.mapToGlobal(QPoint(5, v.height() - 5)));
    v.toggleTextPicker();
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.textPicker()));
    settle();
    const QList<PaintedButton*> rows = picker->rows();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        PaintedButton* row = rows.at(1 + 2 * i);
        PaintedButton* reference = rows.at(2 + 2 * i);
        ASSERT_EQ(row->text(), cases[i].text);
        ASSERT_EQ(reference->text(), cases[i].drawnAs);
        ASSERT_EQ(row->size(), reference->size());
        ASSERT_FALSE(row->isHovered() || reference->isHovered());
        EXPECT_EQ(row->grab().toImage(), reference->grab().toImage());
    }
}

// The picker stays a child of its button for screen readers while the custom sample sheet is
// over it and after the sheet closes, as long as it is on screen.
TEST_F(FontGridViewTest, ThePickerStaysReachableForScreenReadersUnderItsSheetAndAfter)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    QWidget* button = v.previewControl()->sampleButton();
    QAccessibleInterface* anchor = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(anchor);
    const int ownChildren = anchor->childCount();
    auto lastChild = [&]() -> QObject* {
        if (anchor->childCount() != ownChildren + 1) {
            return nullptr;
        }
        QAccessibleInterface* child = anchor->child(ownChildren);
        return child ? child->object() : nullptr;
    };
    auto parentOfPicker = [&]() -> QObject* {
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(v.textPicker());
        return picker && picker->parent() ? picker->parent()->object() : nullptr;
    };
    clickThroughWindow(button);
    ASSERT_TRUE(waitUntil([&] { return v.showTextPicker(); }));
    QPointer<Popover> popover = v.textPicker();
    EXPECT_EQ(lastChild(), popover.data());
    EXPECT_EQ(parentOfPicker(), button);
    EXPECT_TRUE(anchor->state().expanded);
    auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
    ASSERT_TRUE(picker);

    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "created" : "cancelled");
        clickThroughWindow(picker->footerAddButton());
        QPointer<AddCustomPresetSheet> sheet;
        ASSERT_TRUE(waitUntil([&] {
            sheet = v.window()->findChild<AddCustomPresetSheet*>();
            return sheet && sheet->isVisible();
        }));
        ASSERT_TRUE(popover && popover->isVisible());
        EXPECT_EQ(lastChild(), popover.data()) << "under the sheet";
        if (create) {
            sheet->textField()->setPlainText(QStringLiteral("Hamburgefonstiv"));
            clickThroughWindow(sheet->createButton());
        } else {
            clickThroughWindow(sheet->cancelButton());
        }
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return popover && popover->isVisible(); }));
        EXPECT_EQ(lastChild(), popover.data()) << "after the sheet";
        EXPECT_EQ(parentOfPicker(), button);
        EXPECT_TRUE(anchor->state().expanded);
    }

    // Closed, it is gone from under its button.
    QTest::keyClick(popover->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !popover || !popover->isVisible(); }));
    EXPECT_EQ(anchor->childCount(), ownChildren);
    EXPECT_FALSE(anchor->state().expanded);
}

// At the window's default size with the detail panel open, and at a smaller one, the sample and
// search fields keep room to type in, and every control of the toolbar lies whole inside it.
TEST_F(FontGridViewTest, TheFieldsKeepRoomToTypeInAtTheWindowsSizes)
{
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        LocalizationManager::shared().setCurrentLanguage(language);
        for (const QSize size : {QSize(1200, 800), QSize(1100, 700)}) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1x%2 %3")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(int(language))));
            Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), 350.0);
            MainWindow window;
            window.resize(size);
            FontLibraryViewModel& shown = window.content()->viewModel();
            shown.setFonts(variedFonts());
            shown.applyFilters();
            ASSERT_TRUE(waitUntil([&] { return shown.isFilteringIdle(); }));
            window.show();
            auto* grid = window.findChild<FontGridView*>();
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(waitUntil([&] { return grid->toolbarFrame()->isVisible(); }));
            settle();
            const QRect panel = grid->toolbarFrame()->rect();
            EXPECT_GE(grid->previewControl()->width(), textFieldMinimum);
            EXPECT_GE(grid->searchField()->width(), textFieldMinimum);
            // The fields' own text areas: a few letters of the placeholder at least.
            for (const QLineEdit* field :
                 {grid->previewControl()->field(), grid->searchField()->field()}) {
                EXPECT_GE(
                    field->width(),
                    QFontMetrics(field->font()).horizontalAdvance(QStringLiteral("Search fonts")) /
                        2)
                    << qPrintable(field->objectName());
            }
            for (QWidget* control : grid->toolbarFrame()->findChildren<QWidget*>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                if (control->isVisible()) {
                    EXPECT_TRUE(panel.contains(control->geometry()))
                        << qPrintable(control->objectName());
                    EXPECT_GE(control->width(), control->minimumSizeHint().width())
                        << qPrintable(control->objectName());
                }
            }
        }
    }
}

// As the centre column narrows, the sample and search fields give way before the Sort and Filters
// buttons lose their titles (the longer Russian ones here, the filters with their badge), but
// never below a width to type in; then a button drops its whole title, the longest first, and
// shows its icon alone, and then the size slider leaves; the row always fits.
TEST_F(FontGridViewTest, TheFieldsShrinkBeforeTheButtonTitlesAreCut)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    model->setCategoryFilters({FontCategory::serif, FontCategory::monospace});
    ASSERT_TRUE(waitUntil([&] { return v.filterButton()->badge() == 2; }));
    // Without its title the Filters button still shows its badge beside the icon.
    EXPECT_GT(v.filterButton()->iconOnlyWidth(), v.sortButton()->iconOnlyWidth());
    QWidget* buttons[] = {v.sortButton(), v.filterButton()};
    auto rowFits = [&] {
        const QRect panel = v.toolbarFrame()->rect();
        for (const QWidget* control :
             {static_cast<QWidget*>(v.sizeSlider()), static_cast<QWidget*>(v.previewControl()),
              static_cast<QWidget*>(v.sortButton()), static_cast<QWidget*>(v.filterButton()),
              static_cast<QWidget*>(v.searchField()), static_cast<QWidget*>(v.inspectorToggle())}) {
            if (control->isVisible() && (!panel.contains(control->geometry()) ||
                                         control->width() < control->minimumSizeHint().width())) {
                return false;
            }
        }
        return true;
    };
    auto titlesWhole = [&] {
        return std::all_of(std::begin(buttons), std::end(buttons),
                           [](const QWidget* b) { return b->width() >= b->sizeHint().width(); });
    };
    // Never a title cut in part: whole, or the icon alone.
    auto wholeOrIcon = [&] {
        return std::all_of(std::begin(buttons), std::end(buttons), [](const QWidget* b) {
            return b->width() >= b->sizeHint().width() ||
                   b->width() == static_cast<const ToolbarActionButton*>(b)->iconOnlyWidth();
        });
    };
    enum class Expect { natural, fieldsGiveWay, titlesCut };
    struct Case {
        int width;
        Expect expect;
        bool sliderShown; // below the titles, the size slider leaves the row
    };
    for (const Case c : {Case{1300, Expect::natural, true}, Case{980, Expect::fieldsGiveWay, true},
                         Case{900, Expect::titlesCut, true}, Case{760, Expect::titlesCut, false},
                         Case{680, Expect::titlesCut, false}, Case{1100, Expect::natural, true}}) {
        SCOPED_TRACE(c.width);
        v.resize(c.width, 800);
        ASSERT_TRUE(waitUntil([&] {
            if (v.toolbarFrame()->width() != c.width - 32 || !rowFits() ||
                v.sizeSlider()->isVisible() != c.sliderShown ||
                v.previewControl()->width() < textFieldMinimum ||
                v.searchField()->width() < textFieldMinimum) {
                return false;
            }
            switch (c.expect) {
            case Expect::natural:
                return titlesWhole() && v.searchField()->width() == 200;
            case Expect::fieldsGiveWay:
                return titlesWhole() && v.searchField()->width() < 200;
            case Expect::titlesCut:
                return !titlesWhole() && wholeOrIcon();
            }
            return false;
        }));
        // A field shows its whole placeholder, or none where not even its first letters fit.
        const QLineEdit* search = v.searchField()->field();
        const QString placeholder = search->placeholderText();
        if (c.expect == Expect::natural) {
            EXPECT_EQ(placeholder, QStringLiteral("Поиск шрифтов"));
        } else if (!placeholder.isEmpty()) {
            EXPECT_GE(search->width(),
                      QFontMetrics(search->font()).horizontalAdvance(QStringLiteral("Пои…")));
        }
    }
}

// Keyboard use of the toolbar popovers: each key goes in as the window system delivers it, to
// the open popup or else to the active window (testing::press).
class PopoverKeyboardTest : public FontGridViewTest {
protected:
    static QWidget* focus() { return QApplication::focusWidget(); }

    static std::string nameOf(const QWidget* w)
    {
        return w ? w->objectName().toStdString() : std::string("(none)");
    }

    // From the search field back to the control named, with Shift+Tab.
    void backtabTo(FontGridView& v, QWidget* control)
    {
        click(v.searchField()->field());
        ASSERT_TRUE(v.searchField()->field()->hasFocus());
        for (int i = 0; i < 6 && focus() != control; ++i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
        }
        ASSERT_EQ(focus(), control) << nameOf(focus());
    }
};

TEST_F(PopoverKeyboardTest, FiltersSortAndSamplesWorkFromTheKeyboardAndGiveTheFocusBack)
{
    model->setSortMode(FontSortMode::name);
    model->setSortAscending(true);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));

    // Filters: Tab reaches the button, Space opens the popover on its first chip that can be
    // chosen (no family is Cyrillic), Tab and the arrows walk the chips, Space toggles.
    backtabTo(v, v.filterButton());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showFilterPopover());
    auto* filters = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
    ASSERT_TRUE(filters);
    ASSERT_TRUE(waitUntil([&] { return focus() == filters->chip("language:Latin"); }))
        << nameOf(focus());
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), filters->chip("category:sansSerif")) << nameOf(focus());
    EXPECT_TRUE(AppStyle::showsFocusRing(focus())) << "the keyboard's chip is ringed";
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(), QSet<FontCategory>{FontCategory::sansSerif});
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), filters->chip("category:serif")) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(),
              (QSet<FontCategory>{FontCategory::sansSerif, FontCategory::serif}));
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), filters->chip("category:sansSerif")) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->categoryFilters(), QSet<FontCategory>{FontCategory::serif});
    // Backwards from the first chip of the section: the section's reset, which now shows.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), filters->sectionReset("category")) << nameOf(focus());
    // Escape closes and gives the keyboard back to the button.
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showFilterPopover());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.filterButton(); })) << nameOf(focus());
    EXPECT_TRUE(AppStyle::showsFocusRing(v.filterButton()));
    model->clearFilters();

    // Sort: the popover starts on the key in use; the arrows walk the keys, Space chooses.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), v.sortButton()) << nameOf(focus());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showSortPopover());
    auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
    ASSERT_TRUE(sort);
    ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(FontSortMode::name); }))
        << nameOf(focus());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), sort->row(FontSortMode::styleCount)) << nameOf(focus());
    press(Qt::Key_Space);
    EXPECT_EQ(model->sortMode(), FontSortMode::styleCount);
    EXPECT_TRUE(v.showSortPopover());
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showSortPopover());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.sortButton(); })) << nameOf(focus());

    // Text samples: back over the preview field to the sample button; the list starts on the
    // first sample, Down moves, Space applies and closes, and the button has the keyboard again.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focus(), v.previewControl()->sampleButton()) << nameOf(focus());
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showTextPicker());
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().first(); })) << nameOf(focus());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), picker->rows().at(1)) << nameOf(focus());
    // The last sample comes before "+ Add custom".
    for (int i = 2; i < picker->rows().size(); ++i) {
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(focus(), picker->rows().last()) << nameOf(focus());
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), picker->footerAddButton()) << nameOf(focus());
    press(Qt::Key_Up);
    ASSERT_EQ(focus(), picker->rows().last()) << nameOf(focus());
    const QString chosen = picker->rows().last()->text();
    press(Qt::Key_Space);
    EXPECT_EQ(model->previewText(), chosen);
    EXPECT_FALSE(v.showTextPicker());
    ASSERT_TRUE(waitUntil([&] { return focus() == v.previewControl()->sampleButton(); }))
        << nameOf(focus());
    // Open again, it starts on the sample in use.
    press(Qt::Key_Space);
    ASSERT_TRUE(v.showTextPicker());
    picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().last(); })) << nameOf(focus());
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showTextPicker());
}

TEST_F(PopoverKeyboardTest, FocusRingsOfThePopoversScreenshot)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    showFonts(variedFonts());
    // The ring: the accent at its strength over the popover's surface.
    auto ringPixels = [](const QImage& image, const QRect& area, const QWidget* w) {
        const QColor accent = Palette::accent(w);
        const QColor surface = PopoverFrame::surfaceColor(w);
        const double a = 0.55;
        const QColor ring =
            QColor::fromRgbF(float(accent.redF() * a + surface.redF() * (1 - a)),
                             float(accent.greenF() * a + surface.greenF() * (1 - a)),
                             float(accent.blueF() * a + surface.blueF() * (1 - a)));
        return pixelsNear(image, area, ring, 48);
    };
    auto rectInPopover = [](const QWidget* w, const QWidget* popover) {
        const qreal dpr = popover->devicePixelRatioF();
        const QRect r(w->mapTo(popover, QPoint(0, 0)), w->size());
        return QRect(r.topLeft() * dpr, r.size() * dpr);
    };
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        view.reset();
        FontGridView& v = makeView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(waitUntil([&] { return model->filterCounts().total == 6; }));
        const QString suffix = QLatin1Char('-') + QString::fromLatin1(language);

        backtabTo(v, v.filterButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showFilterPopover());
        auto* filters = qobject_cast<FilterPopoverContent*>(v.filterPopover()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == filters->chip("language:Latin"); }));
        press(Qt::Key_Tab);
        ASSERT_EQ(focus(), filters->chip("category:sansSerif"));
        QImage shot = v.filterPopover()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-filters") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.filterPopover()), focus()), 40);
        EXPECT_LT(ringPixels(shot,
                             rectInPopover(filters->chip("category:serif"), v.filterPopover()),
                             focus()),
                  4)
            << "no ring where the keyboard is not";
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return focus() == v.filterButton(); }));

        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showSortPopover());
        auto* sort = qobject_cast<SortPopoverContent*>(v.sortPopover()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == sort->row(model->activeSortMode()); }));
        press(Qt::Key_Down);
        shot = v.sortPopover()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-sort") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.sortPopover()), focus()), 40);
        press(Qt::Key_Escape);

        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(focus(), v.previewControl()->sampleButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(v.showTextPicker());
        auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
        ASSERT_TRUE(waitUntil([&] { return focus() == picker->rows().first(); }));
        press(Qt::Key_Down);
        shot = v.textPicker()->grab().toImage();
        saveScreenshot(shot, QStringLiteral("popover-focus-samples") + suffix);
        EXPECT_GT(ringPixels(shot, rectInPopover(focus(), v.textPicker()), focus()), 40);
        press(Qt::Key_Escape);
    }
}

TEST_F(FontGridViewTest, TabReachesTheEmptyStatesButtonAndLinksWithARingInBothSchemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useScheme(dark);
        FontGridView& v = makeView();
        ASSERT_EQ(v.content(), FontGridView::Content::welcome);
        ASSERT_TRUE(activateWindow(v.windowHandle()));
        QPushButton* choose = v.emptyState(FontGridView::Content::welcome)->chooseFolderButton();
        const QImage unfocused = choose->grab().toImage();
        // The window may open with the keyboard on the button already: the ring shows once Tab
        // brings it there.
        QTest::keyClick(v.windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(tabTo(&v, choose));
        EXPECT_TRUE(AppStyle::showsFocusRing(choose));
        // A ring all round the plate, in the colour of its text.
        EXPECT_GE(changedPixels(choose->grab().toImage(), unfocused, 40),
                  choose->width() + choose->height())
            << "no ring to be seen";
        saveScreenshot(v.grab().toImage(),
                       QStringLiteral("welcome-focus-ring-%1")
                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        view.reset();
    }

    // The no-match state's link: Tab comes to it, it shows the ring, and Return clears the search.
    showFonts(variedFonts());
    FontGridView& v = makeView();
    model->setSearchText(QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::noMatch;
    }));
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    PaintedButton* link = v.emptyState(FontGridView::Content::noMatch)->clearSearchLink();
    const QImage unfocused = link->grab().toImage();
    QTest::keyClick(v.windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(tabTo(&v, link));
    EXPECT_TRUE(AppStyle::showsFocusRing(link));
    EXPECT_GE(changedPixels(link->grab().toImage(), unfocused, 40), link->width())
        << "no ring to be seen";
    QTest::keyClick(v.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(model->searchText(), QString());
    ASSERT_TRUE(waitUntil([&] {
        v.refresh();
        return v.content() == FontGridView::Content::fonts;
    }));
}
