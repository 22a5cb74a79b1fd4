// The Google Fonts catalogue as a new user first opens it without a network: an empty library, the
// sidebar's Google Fonts row clicked, and every card's download failing. Real windows, a real
// catalogue whose file addresses lead to a closed port on this machine.
#include "PaintCount.h"
#include "ShellTestSupport.h"

#include "basics/Environment.h"
#include "googlefonts/GoogleFontsService.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/kit/Spinner.h"
#include "ui/sidebar/GoogleFontsRow.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::clickThroughWindow;
using vantyr::testing::waitUntil;

namespace {

class GoogleCatalogueOffline : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // As the user has it: spinners and fades run.
        vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
        GoogleFontsService::resetSharedForTesting();
    }

    void TearDown() override
    {
        GoogleFontsService::resetSharedForTesting();
        ShellTest::TearDown();
    }

    // Whether the window comes to rest: a spell in which everything posted until then is
    // handled, the frames it asks for with it, a few times over, goes by without a paint that
    // `count` takes and without a new column count for the arrows.
    static bool comesToRest(const PaintCount& count, FontLibraryViewModel& model)
    {
        int columnWrites = 0;
        QObject observer;
        QObject::connect(&model, &FontLibraryViewModel::gridColumnCountChanged, &observer,
                         [&columnWrites] { ++columnWrites; });
        return waitUntil(
            [&] {
                const int paints = count.paints + count.spinnerPaints;
                const int writes = columnWrites;
                for (int i = 0; i < 10; ++i) {
                    QCoreApplication::processEvents();
                }
                return count.paints + count.spinnerPaints == paints && columnWrites == writes;
            },
            20000);
    }
};

} // namespace

// Once every card on screen has failed, nothing on the grid screen paints again; after going
// back to All Fonts, neither the welcome page nor anything of the hidden catalogue does.
TEST_F(GoogleCatalogueOffline, OnceEveryCardHasFailedTheWindowRests)
{
    writeOfflineCatalogue();
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FontLibraryViewModel& model = window.content()->viewModel();
    auto* content = window.findChild<QStackedWidget*>(QStringLiteral("gridContentArea"));
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = content->currentWidget();
        return !model.isScanningLibrary() && page &&
               page->objectName() == QLatin1String("welcomeState");
    }));

    auto* row = window.findChild<GoogleFontsRow*>();
    ASSERT_TRUE(row);
    clickThroughWindow(row);
    GoogleCatalogArea* area = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        area = window.findChild<GoogleCatalogArea*>();
        return area && area->isVisible() && !area->grid()->visibleCards().isEmpty();
    }));
    const auto everyCardFailed = [&] {
        for (NativeCardItem* card : area->grid()->boundCards()) {
            auto* google = static_cast<GoogleCardItem*>(card);
            if (google->isLoadingPreview() ||
                google->displayState() != GoogleCardItem::DisplayState::failed) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(everyCardFailed, 60000));
    for (NativeCardItem* card : area->grid()->visibleCards()) {
        ASSERT_TRUE(static_cast<GoogleCardItem*>(card)->overlay()->retryButton()->isVisible());
        EXPECT_FALSE(static_cast<GoogleCardItem*>(card)->spinner()->isVisible());
    }
    {
        PaintCount count(content);
        EXPECT_TRUE(comesToRest(count, model)) << count.paints << " paints of the grid screen, "
                                               << count.spinnerPaints << " of spinners";
        EXPECT_TRUE(everyCardFailed());
    }

    auto* allFonts = window.findChild<QWidget*>(QStringLiteral("sidebarAllFontsRow"));
    ASSERT_TRUE(allFonts);
    clickThroughWindow(allFonts);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = content->currentWidget();
        return !area->isVisible() && page && page->objectName() == QLatin1String("welcomeState");
    }));
    PaintCount catalogue(area);
    PaintCount screen(content);
    EXPECT_TRUE(comesToRest(screen, model)) << screen.paints << " paints of the grid screen, "
                                            << screen.spinnerPaints << " of spinners";
    EXPECT_EQ(catalogue.paints, 0);
    EXPECT_EQ(catalogue.spinnerPaints, 0);
}
