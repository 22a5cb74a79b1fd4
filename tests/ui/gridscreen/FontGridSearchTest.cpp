#include "FontGridViewTestSupport.h"

#include "filtering/FilterPipeline.h"
#include "system/NotificationCenter.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/Style.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Searching the library from the toolbar: the debounce, the next screen bound ahead, the search
// command.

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
