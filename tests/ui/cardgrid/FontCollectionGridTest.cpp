#include "GridTestSupport.h"

#include "basics/BackgroundTasks.h"
#include "basics/Json.h"
#include "fonts/FontTransfer.h"
#include "support/Screenshots.h"
#include "ui/cardgrid/GridLayout.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

TEST(GridLayoutTest, ColumnsAndSizesFollowTheDocumentedFormulas)
{
    struct Case {
        GridDataMode mode;
        double fontSize;
        bool paragraph;
        QString text;
        double width;
        int columns;
        QSizeF size;
    };
    const QString forty(40, QLatin1Char('x'));
    const Case cases[] = {
        {GridDataMode::local, 28, false, QStringLiteral("Hello"), 1000, 4, {234, 232.2}},
        {GridDataMode::gallery, 28, false, QStringLiteral("Hello"), 1000, 3, {316, 272}},
        // A long single line widens the minimum (610 at 28 pt and 40 characters).
        {GridDataMode::local, 28, false, forty, 1000, 1, {968, 232.2}},
        // Paragraphs ignore the text length.
        {GridDataMode::local, 28, true, forty, 1000, 4, {234, 308}},
        // An empty text contributes nothing: max(4 x 40 + 80, 220) = 240.
        {GridDataMode::local, 40, false, QString(), 1000, 3, {316, 246}},
        // At 140 pt and more: one column whatever the width.
        {GridDataMode::local, 140, false, QString(), 3000, 1, {2968, 361}},
        // Narrower than a card: one column of W - 32, never below 1.
        {GridDataMode::local, 28, false, QString(), 100, 1, {68, 232.2}},
        {GridDataMode::local, 28, false, QString(), 10, 1, {1, 232.2}},
        // The gallery keeps 2 to 6 columns.
        {GridDataMode::gallery, 28, false, QString(), 200, 2, {79, 101}},
        {GridDataMode::gallery, 10, false, QString(), 5000, 6, {819, 634}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("fs %1 width %2").arg(c.fontSize).arg(c.width)));
        GridLayout layout{c.mode, c.fontSize, c.paragraph, c.text};
        EXPECT_EQ(layout.columnCount(c.width), c.columns);
        EXPECT_NEAR(layout.itemSize(c.width).width(), c.size.width(), 1e-9);
        EXPECT_NEAR(layout.itemSize(c.width).height(), c.size.height(), 1e-9);
    }
    EXPECT_EQ((GridLayout{GridDataMode::local, 28, false, forty}).minimumCardWidth(), 610);
}

TEST_F(GridTest, LaysOutCardsAndTellsTheModelItsColumns)
{
    showFonts(makeFonts(40));
    FontCollectionGrid& g = makeGrid(1000, 700);
    EXPECT_EQ(g.viewport()->width(), 1000);
    EXPECT_EQ(g.columnCount(), 4);
    ASSERT_TRUE(waitUntil([&] { return model->gridColumnCount() == 4; }));
    const QList<NativeCardItem*> cards = g.visibleCards();
    ASSERT_GE(cards.size(), 8);
    EXPECT_EQ(cards.at(0)->geometry(), QRect(16, 16, 234, 232));
    EXPECT_EQ(cards.at(1)->geometry().left(), 16 + 234 + 10);
    EXPECT_EQ(cards.at(4)->geometry().top(), 16 + 242);
    EXPECT_EQ(cards.at(0)->nameText(), QStringLiteral("Family 000"));
    EXPECT_EQ(cards.at(0)->countText(), QStringLiteral("1 style"));
    // Only the rows on screen and one more are bound, whatever the library's size.
    EXPECT_LE(g.boundCards().size(), 4 * 4);

    // A narrower window has fewer columns, and the model hears of it.
    g.resize(600 + (g.width() - g.viewport()->width()), 700);
    settle();
    EXPECT_EQ(g.columnCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return model->gridColumnCount() == 2; }));
}

// The arrows move by the columns of the grid on screen. A hidden grid of the same model (the
// library's behind the welcome page, the catalogue's once it is left) has a width of its own and
// keeps its count to itself, until it is shown; two grids that both wrote theirs woke each other
// for ever.
TEST_F(GridTest, OnlyTheGridOnScreenTellsTheModelItsColumns)
{
    showFonts(makeFonts(40));
    FontCollectionGrid& shown = makeGrid(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return model->gridColumnCount() == 4; }));
    int writes = 0;
    QObject observer;
    QObject::connect(model.get(), &FontLibraryViewModel::gridColumnCountChanged, &observer,
                     [&writes] { ++writes; });
    FontCollectionGrid hidden(*model, GridDataMode::local);
    hidden.resize(600, 700);
    hidden.updateFromModel();
    for (int i = 0; i < 10; ++i) {
        settle();
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(model->gridColumnCount(), 4);

    shown.hide();
    hidden.show();
    ASSERT_TRUE(waitUntil([&] { return model->gridColumnCount() == hidden.columnCount(); }));
    EXPECT_NE(hidden.columnCount(), 4);
    writes = 0;
    for (int i = 0; i < 10; ++i) {
        settle();
    }
    EXPECT_EQ(writes, 0);
}

// While a start reads the library, the window makes the cards of its first screen; the first list
// binds those cards and makes no others for the screen.
TEST_F(GridTest, CardsMadeAheadOfTheFirstListAreTheOnesItBinds)
{
    FontCollectionGrid& g = makeGrid(1000, 700);
    g.prepareCards(g.viewport()->size());
    const QList<NativeCardItem*> made =
        g.viewport()->findChildren<NativeCardItem*>(Qt::FindDirectChildrenOnly);
    // Four columns of cards 242 pixels apart in rows, three rows reaching into 700 pixels.
    EXPECT_EQ(made.size(), 4 * 3);
    EXPECT_EQ(g.poolSize(), 4 * 3);
    EXPECT_TRUE(g.boundCards().isEmpty());
    for (NativeCardItem* card : made) {
        EXPECT_TRUE(card->isHidden());
    }

    showFonts(makeFonts(40));
    settle();
    ASSERT_TRUE(waitUntil([&] { return g.visibleCards().size() == 4 * 3; }));
    for (NativeCardItem* card : g.visibleCards()) {
        EXPECT_TRUE(made.contains(card));
        EXPECT_TRUE(card->isVisible());
    }
    EXPECT_EQ(g.cardAt(0)->nameText(), QStringLiteral("Family 000"));
    EXPECT_EQ(g.cardAt(11)->nameText(), QStringLiteral("Family 011"));

    // Once cards are bound, or in the other modes, nothing is made ahead.
    const int pool = g.poolSize();
    g.prepareCards(g.viewport()->size());
    EXPECT_EQ(g.poolSize(), pool);
    FontCollectionGrid gallery(*model, GridDataMode::gallery);
    gallery.prepareCards(QSize(1000, 700));
    EXPECT_EQ(gallery.poolSize(), 0);
}

TEST_F(GridTest, RecycledCardsStartFresh)
{
    showFonts(makeFonts(200, 2));
    FontCollectionGrid& g = makeGrid();
    NativeCardItem* first = g.cardAt(0);
    ASSERT_NE(first, nullptr);
    first->setCurrentMember(first->family()->members.at(1));
    first->setWeightAxisValue(700);
    first->setExtraAxisValue(QStringLiteral("wdth"), 80);
    first->applyHover(true);
    EXPECT_NE(first->lastContentSignature(), 0u);

    // Far down, the pool rebinds every card to other families.
    g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(g.cardAt(0), nullptr);
    EXPECT_LE(g.poolSize(), 4 * 5);
    bool reused = false;
    for (NativeCardItem* card : g.boundCards()) {
        if (card == first) {
            reused = true;
            EXPECT_NE(card->family()->name, QStringLiteral("Family 000"));
            EXPECT_FALSE(card->currentMember());
            EXPECT_FALSE(card->weightAxisValue());
            EXPECT_TRUE(card->extraAxisValues().isEmpty());
            EXPECT_FALSE(card->isHovering());
            EXPECT_FALSE(card->footerControls()->isVisible());
        }
    }
    EXPECT_TRUE(reused);
}

TEST_F(GridTest, AnUnchangedListRedrawsWithoutReloadAndKeepsTheScrollPosition)
{
    QList<Font> fonts = makeFonts(120);
    showFonts(fonts);
    FontCollectionGrid& g = makeGrid();
    const int reloads = g.reloadCount();
    g.verticalScrollBar()->setValue(1500);
    settle();
    NativeCardItem* card = g.visibleCards().first();
    const QString shown = card->family()->name;

    model->setFavorite(true, card->family()->members);
    settle();
    EXPECT_EQ(g.reloadCount(), reloads);
    EXPECT_EQ(g.verticalScrollBar()->value(), 1500);
    EXPECT_EQ(card->family()->name, shown);
    EXPECT_EQ(card->favoriteButton()->iconName(), QStringLiteral("icon-favorites-fill"));
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);

    // The same identities with new records (a file replaced under its name): the cards take
    // the new records and draw from the new file.
    const int index = int(g.families().indexOf(*card->family()));
    for (Font& font : fonts) {
        if (font.familyName == shown) {
            font.fileModificationDate = Date::fromSecondsSinceReferenceDate(12345);
        }
    }
    showFonts(fonts);
    settle();
    EXPECT_EQ(g.reloadCount(), reloads);
    EXPECT_EQ(
        g.families().at(index).members.first().fileModificationDate->secondsSinceReferenceDate,
        12345);
    EXPECT_EQ(card->preview()->inputs().font.fileStamp, 12345);

    // A family that gains a member is another card: the grid reloads.
    fonts.append(makeFonts(1, 2).last());
    showFonts(fonts);
    settle();
    EXPECT_EQ(g.reloadCount(), reloads + 1);
}

TEST_F(GridTest, ClicksSelectAndTogglesReachTheModel)
{
    showFonts(makeFonts(12));
    FontCollectionGrid& g = makeGrid();
    NativeCardItem* a = g.cardAt(0);
    NativeCardItem* b = g.cardAt(1);
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(20, a->height() - 20));
    ASSERT_EQ(model->selectedFonts().size(), 1);
    EXPECT_EQ(model->selectedFonts().first(), a->shownFont());
    settle();
    EXPECT_TRUE(a->isDrawnSelected());
    QTest::mouseClick(b, Qt::LeftButton, Qt::ControlModifier, QPoint(20, b->height() - 20));
    EXPECT_EQ(model->selectedFonts().size(), 2);
    QTest::mouseClick(b, Qt::LeftButton, Qt::ControlModifier, QPoint(20, b->height() - 20));
    EXPECT_EQ(model->selectedFonts().size(), 1);
    // Shift is a plain click.
    QTest::mouseClick(b, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, b->height() - 20));
    EXPECT_EQ(model->selectedFonts(), QList<Font>{b->shownFont()});

    QTest::mouseClick(a->favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(model->favoriteFonts().contains(a->shownFont().fileURL));
    QTest::mouseClick(a->favoriteButton(), Qt::LeftButton);
    EXPECT_FALSE(model->favoriteFonts().contains(a->shownFont().fileURL));

    EXPECT_EQ(a->activationButton()->accessibleName(), QStringLiteral("Activate font"));
    QTest::mouseClick(a->activationButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->isActivated(a->shownFont()); }));
    settle();
    EXPECT_EQ(a->activationButton()->accessibleName(), QStringLiteral("Deactivate font"));
    EXPECT_EQ(a->activationButton()->iconName(), QStringLiteral("icon-activated-fill"));
    QTest::mouseClick(a->activationButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !model->isActivated(a->shownFont()); }));
}

TEST_F(GridTest, DragsCarryTheCardOrTheWholeSelection)
{
    showFonts(makeFonts(6));
    FontCollectionGrid& g = makeGrid();
    NativeCardItem* a = g.cardAt(0);
    auto recordsOf = [](QMimeData* data) {
        std::unique_ptr<QMimeData> owned(data);
        return fonttransfer::read(*owned);
    };
    EXPECT_EQ(recordsOf(a->dragItems()), QList<Font>{a->shownFont()});

    const QList<Font> three = {g.cardAt(2)->shownFont(), a->shownFont(), g.cardAt(4)->shownFont()};
    model->setSelectedFonts(three);
    std::unique_ptr<QMimeData> data(a->dragItems());
    // One JSON array of records, in selection order.
    const std::optional<Json> json = json::parse(data->data(fonttransfer::jsonType));
    ASSERT_TRUE(json && json->is_array());
    EXPECT_EQ(json->size(), 3u);
    EXPECT_EQ(fonttransfer::read(*data), three);
    // A card outside the selection drags only itself.
    EXPECT_EQ(recordsOf(g.cardAt(1)->dragItems()), QList<Font>{g.cardAt(1)->shownFont()});
    EXPECT_FALSE(a->cardSnapshot().isNull());
}

TEST_F(GridTest, LiveZoomKeepsTheTopCardInPlace)
{
    showFonts(makeFonts(300));
    FontCollectionGrid& g = makeGrid();
    g.verticalScrollBar()->setValue(2000);
    settle();
    const NativeCardItem* top = g.visibleCards().first();
    const int index = int(g.boundCards().key(const_cast<NativeCardItem*>(top)));
    const int distance = top->geometry().top();

    // The steps of one zoom come within the anchor's lifetime. Here they come without a turn of
    // the event loop between them, so that a slow machine cannot let it run out between two.
    for (double size : {34.0, 48.0, 60.0}) {
        model->liveFontSizeValue = size;
        Q_EMIT model->liveFontSize(size);
        ASSERT_TRUE(g.anchorIndex());
        EXPECT_EQ(*g.anchorIndex(), index);
        ASSERT_NE(g.cardAt(index), nullptr);
        EXPECT_NEAR(g.cardAt(index)->geometry().top(), distance, 1);
        EXPECT_EQ(g.cardAt(index)->preview()->inputs().baseSize, size);
    }
    // After a quiet moment a new anchor is chosen.
    ASSERT_TRUE(waitUntil([&] { return !g.anchorIndex(); }));
    // Near the top the offset never goes below zero.
    g.verticalScrollBar()->setValue(0);
    model->liveFontSizeValue = 20;
    Q_EMIT model->liveFontSize(20);
    EXPECT_EQ(g.verticalScrollBar()->value(), 0);
}

TEST_F(GridTest, ScrollRequestsBringTheCardIntoViewAndAreCleared)
{
    showFonts(makeFonts(200));
    FontCollectionGrid& g = makeGrid();
    const Font target = g.families().at(150).members.first();
    model->setScrollToFontID(target.id());
    ASSERT_TRUE(waitUntil([&] { return !model->scrollToFontID(); }));
    ASSERT_NE(g.cardAt(150), nullptr);
    EXPECT_TRUE(g.viewport()->rect().contains(g.cardAt(150)->geometry()));
    EXPECT_FALSE(g.scrollTo(QStringLiteral("file:///nowhere#None")));
}

TEST_F(GridTest, ChangingTheCommonTextDropsCardTextsAndRelayouts)
{
    showFonts(makeFonts(20));
    FontCollectionGrid& g = makeGrid();
    NativeCardItem* card = g.cardAt(0);
    g.textStore()->localText.insert(card->family()->representativeFont().id(),
                                    QStringLiteral("Typed"));
    card->refresh();
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral("Typed"));
    model->setPreviewText(QStringLiteral("Common"));
    settle();
    EXPECT_TRUE(g.textStore()->localText.isEmpty());
    EXPECT_EQ(card->preview()->inputs().text, QStringLiteral("Common"));
}

TEST_F(GridTest, RefreshWithNothingChangedLeavesTheCardAlone)
{
    showFonts(makeFonts(4));
    FontCollectionGrid& g = makeGrid();
    NativeCardItem* card = g.cardAt(0);
    const int applied = card->contentApplyCount();
    card->refresh();
    card->refresh();
    EXPECT_EQ(card->contentApplyCount(), applied);
    EXPECT_FALSE(card->preview()->setInputs(card->preview()->inputs()));
    // The language is part of what a card shows.
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    settle();
    EXPECT_EQ(card->countText(), QStringLiteral("1 стиль"));
    EXPECT_GT(card->contentApplyCount(), applied);
}

TEST_F(GridTest, PreviewsArriveFromWorkersAndDrawInk)
{
    showFonts(makeFonts(8));
    FontCollectionGrid& g = makeGrid();
    PreviewRenderer::shared().clearCachesForTesting();
    for (NativeCardItem* card : g.visibleCards()) {
        card->preview()->update();
    }
    ASSERT_TRUE(waitUntil([&] {
        for (NativeCardItem* card : g.visibleCards()) {
            if (!card->preview()->isPreviewReady()) {
                QCoreApplication::processEvents();
                return false;
            }
        }
        return true;
    }));
    const QImage image = g.cardAt(0)->grab().toImage();
    const QRect previewArea = g.cardAt(0)->preview()->geometry();
    int ink = 0;
    for (int y = previewArea.top(); y < previewArea.bottom(); ++y) {
        for (int x = previewArea.left(); x < previewArea.right(); ++x) {
            ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 100);
}

// A card's line too long for it shrinks down to 9 pt, whatever the grid's size, and only below
// that runs out of both sides of the preview: the whole name is drawn, never cut with "…".
TEST_F(GridTest, ALongLineShrinksToNinePointsAndThenRunsOutOfBothSides)
{
    QList<Font> fonts = makeFonts(3);
    // At 28 pt on a card of a four-column grid: about 10 pt (below 0.4 x 28, above 9 pt), and
    // far below 9 pt.
    const QString shrinks = QStringLiteral("DejaVu Math TeX Gyre");
    const QString overflows = QStringLiteral("DejaVu Math TeX Gyre Extended Compressed Ultra "
                                             "Condensed Display Titling Small Caps Oldstyle");
    fonts[1].familyName = shrinks;
    fonts[2].familyName = overflows;
    showFonts(fonts);
    FontCollectionGrid& g = makeGrid(1000, 700);
    ASSERT_EQ(model->fontSize(), 28);
    ASSERT_TRUE(waitUntil([&] { return g.previewsOnScreenReady(); }));
    struct Drawn {
        double fitted;
        QRect preview;
        QRect ink;
    };
    auto drawn = [&](const QString& family) {
        NativeCardItem* card = cardFor(family);
        EXPECT_NE(card, nullptr) << qPrintable(family);
        if (!card) {
            return Drawn{};
        }
        const PreviewView* preview = card->preview();
        EXPECT_TRUE(preview->inputs().text.startsWith(family));
        const QImage image = card->grab().toImage();
        const QRect area = preview->geometry();
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 160) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        return Drawn{preview->fittedFontSize(preview->inputs().text), area, ink};
    };

    const Drawn small = drawn(shrinks);
    EXPECT_GT(small.fitted, 9.2);
    EXPECT_LT(small.fitted, 0.4 * 28 - 0.5);
    // Fitted: the ink fills the preview less its margins of 14 px.
    EXPECT_NEAR(small.ink.left(), small.preview.left() + PreviewDrawing::lineMargin, 2);
    EXPECT_NEAR(small.ink.right(), small.preview.right() - PreviewDrawing::lineMargin, 2);

    const Drawn over = drawn(overflows);
    EXPECT_DOUBLE_EQ(over.fitted, 9);
    // At 9 pt it is wider than the preview: inked from edge to edge (up to the glyphs that the
    // edges cut through), not held inside the margins.
    EXPECT_LE(over.ink.left(), over.preview.left() + 3);
    EXPECT_GE(over.ink.right(), over.preview.right() - 3);
}

// A frame shows every preview ready by then: one drawn on a worker is in a frame painted before
// its answer has reached the main thread (so the first frame after a start hands its library
// over shows the previews made while the window was painting), and it is the new text's.
TEST_F(GridTest, AFramePaintedAfterThePreviewsWereDrawnOnTheWorkersShowsThem)
{
    showFonts(makeFonts(8));
    FontCollectionGrid& g = makeGrid(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return g.previewsOnScreenReady(); }));
    PreviewRenderer::shared().clearCachesForTesting();
    model->setPreviewText(QStringLiteral("Quiz"));
    // The grid's update gives the cards the new text, and they ask for its lines; no answer is
    // handled here.
    QCoreApplication::sendPostedEvents(&g, QEvent::MetaCall);
    const QList<NativeCardItem*> cards = g.visibleCards();
    ASSERT_GE(cards.size(), 8);
    tasks::waitForAll();
    EXPECT_FALSE(g.previewsOnScreenReady());

    const QImage frame = g.grab().toImage();
    EXPECT_TRUE(g.previewsOnScreenReady());
    vantyr::testing::settleBackgroundWork();
    const QImage settled = g.grab().toImage();
    for (NativeCardItem* card : cards) {
        const PreviewView* preview = card->preview();
        const QRect area(preview->mapTo(&g, QPoint(0, 0)), preview->size());
        EXPECT_GT(inkIn(settled, area), 50) << qPrintable(card->nameText());
        EXPECT_EQ(frame.copy(area), settled.copy(area)) << qPrintable(card->nameText());
    }
}

// A start is timed to this signal: it must come once the cards on screen show their previews,
// and only once. The viewport of a scroll area paints through the area, so a frame is only seen
// where the area paints.
TEST_F(GridTest, TellsOnceOfTheFirstFrameWhoseCardsShowTheirPreviews)
{
    showFonts(makeFonts(8));
    PreviewRenderer::shared().clearCachesForTesting();
    grid = std::make_unique<FontCollectionGrid>(*model);
    int signalled = 0;
    bool allReady = false;
    QObject::connect(grid.get(), &FontCollectionGrid::firstFrameWithPreviews, [&] {
        ++signalled;
        const QList<NativeCardItem*> cards = grid->visibleCards();
        allReady = !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](auto* card) {
            return card->preview()->isPreviewReady();
        });
    });
    grid->resize(1000, 700);
    grid->show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return signalled > 0;
    }));
    EXPECT_TRUE(allReady);
    EXPECT_GT(grid->paintedFrames(), 0);

    // Later frames say nothing more.
    const int frames = grid->paintedFrames();
    grid->viewport()->update();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return grid->paintedFrames() > frames;
    }));
    EXPECT_EQ(signalled, 1);
}
