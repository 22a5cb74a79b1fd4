#include "DetailTestSupport.h"

#include "support/HeardEvents.h"
#include "support/WindowClicks.h"
#include "ui/app/KeyboardNavigation.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/detail/DetailPanelView.h"

#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class CoverLightboxTest : public DetailTest {
protected:
    void SetUp() override
    {
        DetailTest::SetUp();
        FontImagesCache::shared().invalidate();
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        DetailTest::TearDown();
    }
    FontLibraryViewModel& model() { return window->content()->viewModel(); }
    CoverLightboxView* lightbox() { return window->content()->coverLightbox(); }
    QList<QUrl> covers(int count)
    {
        QList<QUrl> urls;
        for (const QString& path : writeCovers(QStringLiteral("Pictures"), QStringLiteral("Any"),
                                               count, QSize(300, 200))) {
            urls.append(QUrl::fromLocalFile(path));
        }
        return urls;
    }
    qint64 index() { return model().coverLightbox() ? model().coverLightbox()->index : -1; }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(k), modifiers);
        settle();
    }
    bool waitClosed()
    {
        return waitUntil([&] { return !model().coverLightbox() && !lightbox(); });
    }
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(CoverLightboxTest, StepsByKeysButtonsAndWrapsAround)
{
    model().openCoverLightbox(covers(3), 0);
    settle();
    ASSERT_NE(lightbox(), nullptr);
    EXPECT_EQ(lightbox()->geometry(), window->rect());
    EXPECT_EQ(lightbox()->dotRects().size(), 3);
    // While the viewer is open the window's own arrow-key navigation leaves the keys alone.
    EXPECT_TRUE(window->content()->keyboardNavigation()->target()->isCoverLightboxOpen());

    key(Qt::Key_Right);
    EXPECT_EQ(index(), 1);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(index(), 2);
    QTest::mouseClick(lightbox()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 0);
    QTest::mouseClick(lightbox()->previousButton(), Qt::LeftButton);
    EXPECT_EQ(index(), 2);
    // A modified arrow is not the viewer's.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(index(), 2);
    ASSERT_TRUE(waitUntil([&] { return !lightbox()->currentImage().isNull(); }));

    // The close button starts the dismissal; the viewer is gone a moment later.
    QTest::mouseClick(lightbox()->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(lightbox()->isClosing());
    EXPECT_TRUE(model().coverLightbox().has_value());
    ASSERT_TRUE(waitClosed());
    EXPECT_FALSE(window->content()->keyboardNavigation()->target()->isCoverLightboxOpen());
}

TEST_F(CoverLightboxTest, OneCoverHasNoArrowsAndEscapeOrAClickCloses)
{
    model().openCoverLightbox(covers(1), 0);
    settle();
    ASSERT_NE(lightbox(), nullptr);
    EXPECT_FALSE(lightbox()->nextButton()->isVisible());
    EXPECT_TRUE(lightbox()->dotRects().isEmpty());
    key(Qt::Key_Right);
    EXPECT_EQ(index(), 0);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed());

    // A click on the backdrop (or the image) closes too.
    model().openCoverLightbox(covers(2), 1);
    settle();
    ASSERT_NE(lightbox(), nullptr);
    QTest::mouseClick(lightbox(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(lightbox()->isClosing());
    // A second dismissal while closing changes nothing; an opening calls the close off.
    lightbox()->dismiss();
    model().openCoverLightbox(model().coverLightbox()->urls, 0);
    EXPECT_FALSE(lightbox()->isClosing());
    EXPECT_FALSE(lightbox()->isClosePending());
    ASSERT_NE(lightbox(), nullptr);
    EXPECT_TRUE(model().coverLightbox().has_value());
}

TEST_F(CoverLightboxTest, ScrollingStepsPastAThreshold)
{
    model().openCoverLightbox(covers(3), 0);
    settle();
    CoverLightboxView* viewer = lightbox();
    ASSERT_NE(viewer, nullptr);
    // Deltas as the platform reports them (a wheel's already multiplied by 10).
    const struct {
        QList<QPointF> deltas; // (dx, dy)
        qint64 index;
        double left;
    } cases[] = {
        {{{0, -10}, {0, -10}, {0, -10}}, 1, 0}, {{{0, -80}}, 1, 0},
        {{{0, 10}, {0, -10}, {0, -30}}, 1, 0},  {{{0, 20}, {0, -30}}, 0, -10},
        {{{-20, 5}, {-20, 5}}, 1, 0},           {{{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}, 2, 0},
    };
    for (const auto& c : cases) {
        model().setCoverLightbox(CoverLightboxState{model().coverLightbox()->urls, 0});
        // Starts from a clean count: a full step the other way and back leaves it at 0.
        while (std::abs(viewer->scrollAccumulator()) > 0) {
            viewer->handleScroll(0, -viewer->scrollAccumulator());
            model().setCoverLightbox(CoverLightboxState{model().coverLightbox()->urls, 0});
        }
        for (const QPointF& d : c.deltas) {
            viewer->handleScroll(d.x(), d.y());
        }
        EXPECT_EQ(index(), c.index);
        EXPECT_DOUBLE_EQ(viewer->scrollAccumulator(), c.left);
    }
    // A real wheel notch anywhere in the program is the viewer's: three notches down step on.
    model().setCoverLightbox(CoverLightboxState{model().coverLightbox()->urls, 0});
    while (std::abs(viewer->scrollAccumulator()) > 0) {
        viewer->handleScroll(0, -viewer->scrollAccumulator());
    }
    model().setCoverLightbox(CoverLightboxState{model().coverLightbox()->urls, 0});
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(QPointF(50, 50), window->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->content()->detailPanel(), &wheel);
    }
    EXPECT_EQ(index(), 1);
}

TEST_F(CoverLightboxTest, SpaceOpensAndClosesTheSelectedFamilysCovers)
{
    const QList<Font> fonts = installFont(plainSource, QStringLiteral("Lib/Covered"));
    writeCovers(QStringLiteral("Lib/Covered"), fonts.first().familyName, 2, QSize(300, 200));
    model().setFonts(fonts);
    model().applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model().isFilteringIdle(); }));
    window->setFocus();
    QApplication::setActiveWindow(window.get());

    // Nothing selected: Space is not ours.
    key(Qt::Key_Space);
    EXPECT_FALSE(model().coverLightbox().has_value());

    model().setSelectedFonts({fonts.first()});
    settle();
    // With a modifier Space passes.
    key(Qt::Key_Space, Qt::ShiftModifier);
    settle();
    EXPECT_FALSE(model().coverLightbox().has_value());
    // The gallery scan knows other families only: Space passes too.
    model().setGalleryFamiliesWithImages({QStringLiteral("Someone Else")});
    key(Qt::Key_Space);
    settle();
    EXPECT_FALSE(model().coverLightbox().has_value());
    model().setGalleryFamiliesWithImages({});

    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return model().coverLightbox().has_value(); }));
    EXPECT_EQ(model().coverLightbox()->urls.size(), 2);
    EXPECT_EQ(model().coverLightbox()->index, 0);
    EXPECT_EQ(model().coverLightboxOpenToken(), 1);
    // Space again closes, whatever is selected by then.
    model().setSelectedFonts({});
    key(Qt::Key_Space);
    EXPECT_EQ(model().coverLightboxDismissRequest(), 1);
    ASSERT_TRUE(waitClosed());

    // In a text field Space types a space.
    model().setSelectedFonts({fonts.first()});
    auto* field = new QLineEdit(window->content());
    field->show();
    field->setFocus();
    settle();
    QTest::keyClick(field, Qt::Key_Space);
    settle();
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_FALSE(model().coverLightbox().has_value());
}

// However the viewer closes, the keyboard goes back to the card it was opened from: the grid
// has it again, on the same card, and the arrows go on from there (the window's chain would
// give it to the sidebar's first row).
TEST_F(CoverLightboxTest, ClosingGivesTheKeyboardBackToTheCard)
{
    QList<Font> fonts = installFont(plainSource, QStringLiteral("Lib/Covered"));
    ASSERT_FALSE(fonts.isEmpty());
    writeCovers(QStringLiteral("Lib/Covered"), fonts.first().familyName, 2, QSize(300, 200));
    fonts += installFont(variableSource, QStringLiteral("Lib/Inter"));
    model().setFonts(fonts);
    model().applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model().isFilteringIdle(); }));
    ASSERT_TRUE(activateWindow(window->windowHandle()));
    auto* grid = window->findChild<FontCollectionGrid*>();
    ASSERT_NE(grid, nullptr);
    NativeCardItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (NativeCardItem* shown : grid->visibleCards()) {
            if (shown->family() && shown->family()->name == fonts.first().familyName) {
                card = shown;
            }
        }
        return card != nullptr;
    }));
    clickThroughWindow(card, QPoint(20, card->height() - 20));
    ASSERT_TRUE(waitUntil([&] { return model().selectedFonts() == QList<Font>{fonts.first()}; }));
    ASSERT_EQ(QApplication::focusWidget(), grid);

    const std::pair<const char*, std::function<void()>> closings[] = {
        {"Escape", [] { press(Qt::Key_Escape); }},
        {"Space", [] { press(Qt::Key_Space); }},
        {"the close button", [&] { clickThroughWindow(lightbox()->closeButton()); }},
        {"a click on the backdrop", [&] { clickThroughWindow(lightbox(), QPoint(10, 10)); }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [name, close] : closings) {
            SCOPED_TRACE(::testing::Message() << name << ", round " << round + 1);
            press(Qt::Key_Space);
            ASSERT_TRUE(waitUntil([&] { return lightbox() && lightbox()->hasFocus(); }));
            ASSERT_TRUE(waitUntil([&] { return lightbox()->layerOpacity() == 1.0; }));
            close();
            ASSERT_TRUE(waitClosed());
            QWidget* focus = QApplication::focusWidget();
            EXPECT_EQ(focus, grid) << (focus ? qPrintable(focus->objectName()) : "no focus");
            EXPECT_EQ(model().selectedFonts(), QList<Font>{fonts.first()});
        }
    }
}

// With the keyboard on "Next cover", Space steps, and a screen reader that listens hears on the
// button it is on which cover shows now; the viewer says it too.
TEST_F(CoverLightboxTest, SteppingIsHeardOnTheButtonWithTheKeyboard)
{
    ASSERT_TRUE(activateWindow(window->windowHandle()));
    model().openCoverLightbox(covers(3), 0);
    settle();
    ASSERT_NE(lightbox(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return lightbox()->hasFocus(); }));
    HeardEvents heard;
    QAbstractButton* next = lightbox()->nextButton();
    ASSERT_TRUE(tabTo(window.get(), next));
    ASSERT_TRUE(heard.lastFocus());
    EXPECT_EQ(heard.lastFocus()->object, next);
    EXPECT_EQ(heard.heardDescription(next), QStringLiteral("Cover 1 of 3"));
    press(Qt::Key_Space);
    ASSERT_EQ(index(), 1);
    EXPECT_EQ(heard.heardDescription(next), QStringLiteral("Cover 2 of 3"))
        << qPrintable(heard.describe());
    EXPECT_EQ(heard.heardDescription(lightbox()), QStringLiteral("Cover 2 of 3"));
    EXPECT_EQ(heard.lastFocus()->object, next) << "the keyboard stays on the button";
}
