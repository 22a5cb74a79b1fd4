#include "GalleryTestSupport.h"

#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
const QColor orange(230, 120, 40);
}

class GalleryGridTest : public GalleryTest {
protected:
    FontCollectionGrid& makeGallery(int width = 1000, int height = 700)
    {
        return makeGrid(width, height, GridDataMode::gallery);
    }

    // `count` families "<prefix> NN", every other one with a cover of a colour of its own (PNG
    // and JPEG in turn), in the library; returns the covers' colours by family.
    QHash<QString, QColor> showFamiliesWithEveryOtherCover(const QString& prefix, int count,
                                                           int hueStep)
    {
        QList<Font> fonts;
        QHash<QString, QColor> colors;
        for (int i = 0; i < count; ++i) {
            const QString name = prefix + QStringLiteral(" %1").arg(i, 2, 10, QLatin1Char('0'));
            const QString folder = prefix + QLatin1Char('/') + name;
            fonts += family(name, folder);
            if (i % 2 == 0) {
                const QColor color = QColor::fromHsv((i * hueStep) % 360, 200, 220);
                writeCover(folder, name, 1, i % 4 ? "png" : "jpg", color);
                colors.insert(name, color);
            }
        }
        showLibrary(fonts);
        return colors;
    }

    // The card holds the family `name` and shows its cover, or without one its preview.
    static void expectShowsFamily(GalleryCardItem& card, const QString& name,
                                  const QHash<QString, QColor>& colors)
    {
        ASSERT_TRUE(card.family());
        EXPECT_EQ(card.family()->name, name);
        if (colors.contains(name)) {
            EXPECT_TRUE(near(paintedCoverColor(card), colors.value(name)));
        } else {
            EXPECT_TRUE(card.coverImage().isNull());
            EXPECT_TRUE(card.placeholder()->isVisible());
        }
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const FontFamily& family : grid->families()) {
            names << family.name;
        }
        return names;
    }
};

// The gallery looks for covers as soon as it has families, puts the families with covers
// first, and cards learn that their family has covers when they are bound again.
TEST_F(GalleryGridTest, FamiliesWithCoversComeFirstOnceTheScanHasFoundThem)
{
    QList<Font> fonts;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
        fonts += family(QString::fromLatin1(name), QString::fromLatin1(name));
    }
    writeCover(QStringLiteral("Charlie"), QStringLiteral("Charlie"), 1, "webp", orange);
    showLibrary(fonts);
    const qint64 scans = model->galleryScanGeneration();
    FontCollectionGrid& g = makeGallery();
    EXPECT_GT(model->galleryScanGeneration(), scans);
    ASSERT_TRUE(waitUntil([&] { return shownNames().first() == QLatin1String("Charlie"); }));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Charlie"), QStringLiteral("Alpha"),
                                         QStringLiteral("Bravo"), QStringLiteral("Delta")}));
    EXPECT_EQ(g.familyIDs().first(), QStringLiteral("Charlie#1#1"));
    EXPECT_EQ(g.familyIDs().at(1), QStringLiteral("Alpha#1#0"));

    GalleryCardItem* charlie = g.galleryCardAt(0);
    ASSERT_NE(charlie, nullptr);
    EXPECT_TRUE(charlie->showsImages());
    ASSERT_TRUE(waitLoaded(*charlie));
    EXPECT_FALSE(charlie->coverImage().isNull());
    EXPECT_FALSE(g.galleryCardAt(1)->showsImages());
    EXPECT_TRUE(g.galleryCardAt(1)->placeholder()->isVisible());
    // The scan that followed the reload found the same sets and published nothing: the grid
    // came to rest.
    const int reloads = g.reloadCount();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return tasks::pool(tasks::Priority::utility).activeThreadCount() == 0;
    }));
    settle();
    EXPECT_EQ(g.reloadCount(), reloads);

    // A cover added to another family: the scan finds it, its identity changes, the gallery
    // reloads in the new order and the card looks for the cover.
    QSignalSpy finished(model.get(), &FontLibraryViewModel::coverOperationFinished);
    model->addCover(QUrl::fromLocalFile(writePicture(
                        folderPath(QStringLiteral("Pictures")) + QStringLiteral("/d.png"), orange)),
                    QStringLiteral("Delta"), familyCard(QStringLiteral("Delta")).members);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return shownNames().at(1) == QLatin1String("Delta"); }));
    EXPECT_GT(g.reloadCount(), reloads);
    GalleryCardItem* delta = g.galleryCardAt(1);
    ASSERT_NE(delta, nullptr);
    EXPECT_TRUE(delta->showsImages());
    ASSERT_TRUE(waitLoaded(*delta));
    EXPECT_EQ(delta->imageURLs()->size(), 1);
}

// Two families whose covers are the same files: the gallery shows the first only.
TEST_F(GalleryGridTest, FamiliesSharingTheirCoversShowOnce)
{
    QList<Font> fonts = family(QStringLiteral("Shared A"), QStringLiteral("Shared"));
    fonts += family(QStringLiteral("Shared B"), QStringLiteral("Shared"), {serifSource});
    fonts += family(QStringLiteral("Plain"), QStringLiteral("Plain"), {boldSource});
    writePicture(folderPath(QStringLiteral("Shared")) + QStringLiteral("/01.png"), orange);
    showLibrary(fonts);
    makeGallery();
    ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 2; }));
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Shared A"), QStringLiteral("Plain")}));
}

// The scan lists the families' folders on many threads at once: of two families far apart
// whose covers are the same files, the first in the library's order still keeps them.
TEST_F(GalleryGridTest, OfFamiliesSharingTheirCoversTheFirstKeepsThemHoweverManyLieBetween)
{
    QList<Font> fonts = family(QStringLiteral("Aa Twin"), QStringLiteral("Twin"));
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("Mid %1").arg(i, 2, 10, QLatin1Char('0'));
        fonts += family(name, QStringLiteral("Mid/") + name);
    }
    fonts += family(QStringLiteral("Zz Twin"), QStringLiteral("Twin"), {serifSource});
    writePicture(folderPath(QStringLiteral("Twin")) + QStringLiteral("/01.png"), orange);
    showLibrary(fonts);
    makeGallery();
    ASSERT_TRUE(waitUntil([&] { return shownNames().size() == 31; }));
    EXPECT_EQ(shownNames().first(), QStringLiteral("Aa Twin"));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("Zz Twin")));
    EXPECT_EQ(model->galleryFamiliesWithImages(), QSet<QString>{QStringLiteral("Aa Twin")});
}

// Cards on screen redraw when the model changes without reloading; scrolled away and back, a
// card shows the family of its place.
TEST_F(GalleryGridTest, RecycledCardsShowTheFamilyOfTheirPlace)
{
    QList<Font> fonts;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Family %1").arg(i, 2, 10, QLatin1Char('0'));
        fonts += family(name, QStringLiteral("Many/") + name);
        if (i % 3 == 0) {
            writeCover(QStringLiteral("Many/") + name, name, 1, i % 2 ? "png" : "jpg",
                       QColor::fromHsv((i * 37) % 360, 160, 200));
        }
    }
    showLibrary(fonts);
    FontCollectionGrid& g = makeGallery(1000, 600);
    ASSERT_TRUE(waitUntil([&] { return model->galleryFamiliesWithImages().size() == 14; }));
    ASSERT_TRUE(waitUntil([&] { return g.familyIDs().first().endsWith(QLatin1String("#1")); }));
    const int reloads = g.reloadCount();
    model->setFavorite(true, {g.families().first().representativeFont()});
    settle();
    EXPECT_EQ(g.reloadCount(), reloads);
    EXPECT_EQ(g.galleryCardAt(0)->favoriteButton()->opacity(), 1.0);

    g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
    settle();
    g.verticalScrollBar()->setValue(0);
    settle();
    for (auto it = g.boundGalleryCards().constBegin(); it != g.boundGalleryCards().constEnd();
         ++it) {
        SCOPED_TRACE(it.key());
        GalleryCardItem* card = it.value();
        const FontFamily& family = g.families().at(it.key());
        EXPECT_EQ(card->family()->name, family.name);
        EXPECT_EQ(card->showsImages(), model->galleryFamiliesWithImages().contains(family.name));
        ASSERT_TRUE(waitLoaded(*card));
        EXPECT_EQ(card->imageURLs()->isEmpty(), !card->showsImages());
        if (!card->showsImages()) {
            EXPECT_EQ(card->placeholder()->inputs().font,
                      PreviewFont::of(family.representativeFont()));
        }
    }
    // The pool holds the cards on screen and a row above and below, no more.
    const int columns = g.columnCount();
    EXPECT_LE(g.boundGalleryCards().size(), columns * 5);
}

// A card's picture with its cover is drawn on a worker and arrives later. The gallery is
// scrolled down by the wheel, onto the families without covers, while those pictures are on
// their way, and back up by the arrow keys: every card at rest shows the cover of the family it
// holds, or that family's preview, never a cover drawn for the family it held before.
TEST_F(GalleryGridTest, CoversDrawnOnWorkersShowOnTheCardsOfTheirFamiliesAfterScrolling)
{
    const QHash<QString, QColor> colors =
        showFamiliesWithEveryOtherCover(QStringLiteral("Scrolled"), 40, 53);
    FontCollectionGrid& g = makeGallery(1000, 600);
    ASSERT_TRUE(waitUntil([&] { return g.familyIDs().first().endsWith(QLatin1String("#1")); }));
    // A card on screen whose cover is decoded but not shown yet: its picture is being drawn.
    ASSERT_TRUE(waitUntil([&] {
        const QList<GalleryCardItem*> cards = g.visibleGalleryCards();
        return std::any_of(cards.begin(), cards.end(), [](GalleryCardItem* card) {
            return card->isLoading() && card->imageURLs() && !card->imageURLs()->isEmpty() &&
                   !FontImagesCache::shared()
                        .cachedImage(
                            FontImagesCache::imageKey(card->imageURLs()->first(), QString()))
                        .isNull();
        });
    }));
    QScrollBar* bar = g.verticalScrollBar();
    const QPointF at(g.viewport()->width() / 2.0, g.viewport()->height() / 2.0);
    while (bar->value() < bar->maximum()) {
        QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &wheel);
    }
    auto checkCards = [&] {
        // The scrolls the keys asked for are done.
        settle();
        const QList<GalleryCardItem*> cards = g.visibleGalleryCards();
        ASSERT_FALSE(cards.isEmpty());
        for (GalleryCardItem* card : cards) {
            ASSERT_TRUE(waitLoaded(*card));
            ASSERT_TRUE(waitUntil([&] { return card->fadeProgress() >= 1.0; }));
        }
        settle();
        for (auto it = g.boundGalleryCards().constBegin(); it != g.boundGalleryCards().constEnd();
             ++it) {
            GalleryCardItem* card = it.value();
            if (!cards.contains(card)) {
                continue;
            }
            const QString name = g.families().at(it.key()).name;
            SCOPED_TRACE(qPrintable(name));
            expectShowsFamily(*card, name, colors);
        }
    };
    checkCards();

    const int bottom = bar->value();
    QTest::keyClick(&g, Qt::Key_PageUp);
    QTest::keyClick(&g, Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bottom);
    checkCards();
    // The arrow keys move the selection, and the grid follows it.
    g.setFocus();
    for (int row = 0; row < 3; ++row) {
        QTest::keyClick(&g, Qt::Key_Up);
    }
    checkCards();
}

// The window is switched to the gallery by a click on its view-mode control. The gallery makes
// its cards over a few turns, those on screen before the rows ahead; in the end every place on
// screen holds a card of its own family that shows its cover, or that family's preview when it
// has none, and no card is left half made: every card shown is bound to a place, every card bound
// is shown.
TEST_F(GalleryGridTest, OpenedByTheViewModeControlEveryPlaceOnScreenEndsWithItsFamilysCard)
{
    const QHash<QString, QColor> colors =
        showFamiliesWithEveryOtherCover(QStringLiteral("Opened"), 60, 41);
    FontGridView::Bindings bindings;
    bindings.isSidebarVisible = [] { return false; };
    bindings.setSidebarVisible = [](bool) {};
    bindings.detailPanelWidth = [] { return 0.0; };
    bindings.setDetailPanelWidth = [](double) {};
    bindings.lastExpandedDetailWidth = [] { return 0.0; };
    bindings.setLastExpandedDetailWidth = [](double) {};
    FontGridView view(*model, bindings);
    view.resize(1500, 950);
    view.show();
    QApplication::setActiveWindow(&view);
    settle();
    view.refresh();

    QWidget* segment = view.viewModeToggle()->segment(ViewMode::gallery);
    ASSERT_TRUE(segment && segment->isVisible());
    QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
    ASSERT_TRUE(waitUntil([&] {
        return view.grid() && view.grid()->mode() == GridDataMode::gallery &&
               view.grid()->isVisible();
    }));
    FontCollectionGrid& g = *view.grid();
    // Checked at every turn while the cards are being made: no row ahead has a card while a
    // place on screen has none.
    bool aheadBeforeScreen = false;
    const bool made = waitUntil([&] {
        const QList<int> places = placesOnScreen(g);
        const bool screenDone = everyPlaceHasItsCard(g);
        for (auto it = g.boundGalleryCards().constBegin(); it != g.boundGalleryCards().constEnd();
             ++it) {
            if (!places.contains(it.key()) && !screenDone) {
                aheadBeforeScreen = true;
            }
        }
        return screenDone && g.familyIDs().first().endsWith(QLatin1String("#1"));
    });
    ASSERT_TRUE(made);
    EXPECT_FALSE(aheadBeforeScreen);
    const QList<int> places = placesOnScreen(g);
    // More places than one turn makes cards for.
    ASSERT_GT(places.size(), FontCollectionGrid::galleryCardsPerTurn);

    for (int index : places) {
        GalleryCardItem* card = g.galleryCardAt(index);
        ASSERT_TRUE(card);
        const QString name = g.families().at(index).name;
        SCOPED_TRACE(qPrintable(name));
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->restGeometry(),
                  g.itemFrame(index).translated(0, -g.verticalScrollBar()->value()).toRect());
        ASSERT_TRUE(waitLoaded(*card));
        ASSERT_TRUE(waitUntil([&] { return card->fadeProgress() >= 1.0; }));
        expectShowsFamily(*card, name, colors);
    }
    // The rows ahead follow; then every card shown holds a place, and every card bound shows.
    ASSERT_TRUE(waitUntil([&] {
        return g.boundGalleryCards().size() > places.size() ||
               g.boundGalleryCards().size() == g.families().size();
    }));
    settle();
    const QList<GalleryCardItem*> children = g.viewport()->findChildren<GalleryCardItem*>();
    for (GalleryCardItem* card : children) {
        const int index = g.boundGalleryCards().key(card, -1);
        EXPECT_EQ(card->isVisible(), index >= 0);
        if (index >= 0) {
            ASSERT_TRUE(card->family());
            EXPECT_EQ(card->family()->name, g.families().at(index).name);
        }
    }
}

// The card under the pointer rises above its place with a shadow that the grid paints beneath
// it; its widget still reaches down to the resting bottom edge, so that the pointer there stays
// on the card. Leaving puts it back.
TEST_F(GalleryGridTest, TheHoveredCardLiftsWithAShadowUnderIt)
{
    QList<Font> fonts;
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
        fonts += family(QString::fromLatin1(name), QString::fromLatin1(name));
    }
    showLibrary(fonts);
    FontCollectionGrid& g = makeGallery(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return g.galleryCardAt(0) != nullptr; }));
    GalleryCardItem* card = g.galleryCardAt(0);
    const QRect rest = card->geometry();
    EXPECT_EQ(card->restGeometry(), rest);
    const QPoint below(rest.center().x(), rest.bottom() + 6);
    const QRgb before = g.viewport()->grab().toImage().pixel(below);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(card, &enter);
    ASSERT_TRUE(waitUntil([&] { return card->liftProgress() == 1.0; }));
    EXPECT_EQ(card->geometry().top(), rest.top() - GalleryCardItem::liftDistance);
    EXPECT_EQ(card->geometry().bottom(), rest.bottom());
    EXPECT_TRUE(card->shadowBounds().contains(below));
    const QImage lifted = g.viewport()->grab().toImage();
    EXPECT_LT(qGray(lifted.pixel(below)), qGray(before) - 3);
    // A relayout while lifted keeps the lift over the card's new place.
    g.resize(g.width() - 100, g.height());
    settle();
    ASSERT_EQ(g.galleryCardAt(0), card);
    ASSERT_NE(card->restGeometry(), rest);
    EXPECT_EQ(card->geometry().top(), card->restGeometry().top() - GalleryCardItem::liftDistance);
    EXPECT_EQ(card->geometry().bottom(), card->restGeometry().bottom());
    g.resize(g.width() + 100, g.height());
    settle();

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    ASSERT_TRUE(waitUntil([&] { return card->liftProgress() == 0.0; }));
    EXPECT_EQ(card->geometry(), rest);
    EXPECT_EQ(qGray(g.viewport()->grab().toImage().pixel(below)), qGray(before));
}

// A scroll moves the pixels already on screen with the cards and paints only what comes into
// view, the strip under the scroll bar laid over the viewport's edge among it. Turned by the
// wheel down and back up, over cards with covers, previews, a lifted card's shadow and the
// pictures still arriving, what the window shows after each step is what the gallery paints
// afresh.
TEST_F(GalleryGridTest, AScrolledGalleryShowsWhatItPaintsAfresh)
{
    // The program's own style, which lays the scroll bar over the content.
    Theme::apply();
    showFamiliesWithEveryOtherCover(QStringLiteral("Moved"), 40, 41);
    FontCollectionGrid& g = makeGallery(1000, 600);
    ASSERT_TRUE(waitUntil([&] { return g.familyIDs().first().endsWith(QLatin1String("#1")); }));
    ASSERT_TRUE(waitUntil([&] { return g.galleryCardAt(0) != nullptr; }));
    // The first card lifts under the pointer and its shadow lies on the grid around it.
    GalleryCardItem* lifted = g.galleryCardAt(0);
    QTest::mouseMove(g.viewport(), lifted->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return lifted->liftProgress() == 1.0; }));
    QScrollBar* bar = g.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    // The scroll bar lies over the viewport, as the window's style lays it.
    ASSERT_TRUE(bar->parentWidget()->geometry().intersects(g.viewport()->geometry()));

    const QRect area = g.viewport()->geometry();
    auto shownAsPainted = [&] {
        const QImage shown = g.screen()->grabWindow(g.winId()).toImage().copy(area).convertToFormat(
            QImage::Format_RGB32);
        const QImage fresh = g.grab().toImage().copy(area).convertToFormat(QImage::Format_RGB32);
        return shown == fresh;
    };
    const QPointF at(g.viewport()->width() / 2.0, g.viewport()->height() / 2.0);
    auto turnWheel = [&](int delta) {
        const int painted = g.paintedFrames();
        const int value = bar->value();
        QWheelEvent wheel(at, g.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &wheel);
        ASSERT_NE(bar->value(), value);
        ASSERT_TRUE(waitUntil([&] { return g.paintedFrames() > painted; }));
        EXPECT_TRUE(waitUntil(shownAsPainted)) << "scrolled to " << bar->value();
    };
    for (int step = 0; step < 6; ++step) {
        turnWheel(-120);
    }
    for (int step = 0; step < 6; ++step) {
        turnWheel(120);
    }
    EXPECT_EQ(bar->value(), 0);
}
