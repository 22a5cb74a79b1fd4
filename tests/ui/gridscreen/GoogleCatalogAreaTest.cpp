/*
 * Drives a GoogleCatalogArea with fonts answered by a local HTTP server and checks what the user
 * is told while the catalogue loads, when filters match nothing and when a sync or a card's
 * download fails. The tests put a catalogue in place first and then build the area; showing it is
 * what starts the load. Results arrive through the event loop, so later states are polled for,
 * while states that must hold at once are checked without a wait. The last two tests also cover
 * the keyboard and what assistive tools are given.
 */
#include "../cardgrid/GoogleTestSupport.h"

#include "support/HeardEvents.h"
#include "support/WindowClicks.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/GoogleCatalogArea.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class GoogleCatalog : public GoogleUiTest {
protected:
    void TearDown() override
    {
        // The area was built on the model by reference, so it goes before the base class tears
        // down.
        area.reset();
        GoogleUiTest::TearDown();
    }

    GoogleCatalogArea& makeArea(bool shown = true)
    {
        area = std::make_unique<GoogleCatalogArea>(*model);
        area->resize(1000, 700);
        if (shown) {
            area->show();
        }
        return *area;
    }

    bool statusBecomes(GoogleCatalogArea::Status status)
    {
        return waitUntil([&] { return area->status() == status; });
    }

    std::unique_ptr<GoogleCatalogArea> area;
};

} // namespace

TEST_F(GoogleCatalog, SaysWhatItWaitsForThenShowsTheWholeCatalogue)
{
    writeLocalCatalogue();
    // Left hidden, because showing the area requests the catalogue and the state before that
    // request would be gone.
    GoogleCatalogArea& a = makeArea(false);
    // Nothing asked the service yet, and it has no catalogue.
    EXPECT_EQ(a.status(), GoogleCatalogArea::Status::loadFailed);
    EXPECT_EQ(a.statusView()->message(), "Couldn't load the Google Fonts catalog.");

    a.show();
    // Checked straight after show(), with no event loop run in between: the status has to change
    // within the call itself.
    EXPECT_EQ(a.status(), GoogleCatalogArea::Status::loading);
    EXPECT_TRUE(a.statusView()->isVisible());
    EXPECT_EQ(a.statusView()->message(), "Loading the Google Fonts catalog…");
    ASSERT_TRUE(statusBecomes(GoogleCatalogArea::Status::none));
    EXPECT_FALSE(a.statusView()->isVisible());
    EXPECT_EQ(a.grid()->googleFonts().size(), 1908);
    EXPECT_EQ(a.grid()->mode(), GridDataMode::google);
    ASSERT_FALSE(a.grid()->visibleCards().isEmpty());
    EXPECT_NE(qobject_cast<GoogleCardItem*>(a.grid()->visibleCards().first()), nullptr);
}

TEST_F(GoogleCatalog, FiltersThatLeaveNothingSaySoAndClearingThemReloadsNoCatalogue)
{
    publish({family("Alpha Sans"), family("Beta Serif")});
    GoogleCatalogArea& a = makeArea();
    ASSERT_TRUE(statusBecomes(GoogleCatalogArea::Status::none));
    EXPECT_EQ(a.grid()->googleFonts().size(), 2);

    model->setSearchText(QStringLiteral("no such family"));
    ASSERT_TRUE(statusBecomes(GoogleCatalogArea::Status::nothingMatches));
    EXPECT_EQ(a.statusView()->message(), "Nothing matches your filters.");
    EXPECT_TRUE(a.statusView()->isVisible());
    // The message lets clicks through to whatever lies beneath.
    EXPECT_TRUE(a.statusView()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Kept to compare with the service's list once the filter is cleared: the same families must
    // still be there.
    const QList<GoogleFont> catalogue = service().families();
    model->setSearchText(QString());
    ASSERT_TRUE(statusBecomes(GoogleCatalogArea::Status::none));
    EXPECT_EQ(a.grid()->googleFonts().size(), 2);
    EXPECT_EQ(service().families(), catalogue);

    // Each return asks for the catalogue again, which is there already.
    a.hide();
    a.show();
    // One request came from the show() in makeArea() and one from the show() above, so setting and
    // clearing the search added none.
    EXPECT_EQ(a.loadRequests(), 2);
    EXPECT_EQ(a.status(), GoogleCatalogArea::Status::none);
}

TEST_F(GoogleCatalog, EachFailureOfTheServiceIsOneLine)
{
    publish({family("Alpha Sans")});
    GoogleCatalogArea& a = makeArea();
    ASSERT_TRUE(statusBecomes(GoogleCatalogArea::Status::none));
    EXPECT_TRUE(a.failureLine()->isHidden());

    // "Sync Now" without an address to sync from.
    service().syncCatalog();
    ASSERT_TRUE(waitUntil([&] { return a.failureLine()->isVisible(); }));
    EXPECT_EQ(a.failureLine()->text(), "Catalog updates aren't available yet.");
    EXPECT_EQ(a.failureLine()->accessibleName(), a.failureLine()->text());
    EXPECT_LE(a.failureLine()->geometry().bottom(), a.height());
    QTest::mouseClick(a.failureLine(), Qt::LeftButton);
    EXPECT_TRUE(a.failureLine()->isHidden());

    // The same failure again is a new line.
    service().syncCatalog();
    // The click above hid the line, so it can only be visible now if the second, identical failure
    // showed it again.
    ASSERT_TRUE(waitUntil([&] { return a.failureLine()->isVisible(); }));
}

TEST_F(GoogleCatalog, AFailedCardRetriesFromReturnWithoutATabStopOfItsOwn)
{
    publish({family("Gone Sans", 1, 1, false), family("Alpha Sans")});
    // The 404 has to be in place before the area is shown, since the visible cards start their
    // downloads then.
    server->serve(path("Gone Sans", 0), LocalHttpServer::Response{404, "missing"});
    GoogleCatalogArea& a = makeArea();
    // Another stop of the window, for Tab to come from.
    auto* field = new QLineEdit(&a);
    field->show();
    ASSERT_TRUE(activateWindow(a.windowHandle()));
    // Looks the card up anew on each call instead of keeping a pointer, and the waits test it for
    // null before asking its state.
    const auto gone = [&] { return card(*a.grid(), QStringLiteral("Gone Sans")); };
    ASSERT_TRUE(waitUntil(
        [&] { return gone() && gone()->displayState() == GoogleCardItem::DisplayState::failed; }));
    QPushButton* retry = gone()->overlay()->retryButton();

    // Tab goes round the window's stops: the grid is one, the Retry inside it none.
    QSet<QWidget*> stops;
    // Keys go to the window, so focus moves as it would for a user. The set keeps each widget
    // once, however often twelve presses come round to it.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(a.windowHandle(), Qt::Key_Tab);
        stops.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(stops.contains(a.grid()));
    EXPECT_FALSE(stops.contains(retry));

    // With the keyboard on the failed card, a screen reader hears the key that tries again,
    // and Return does.
    vantyr::testing::HeardEvents heard;
    // The loop above may have left the focus anywhere; this gives the walk to the grid a known
    // start.
    field->setFocus(Qt::TabFocusReason);
    tabTo(&a, a.grid(), 12);
    ASSERT_EQ(QApplication::focusWidget(), a.grid());
    ASSERT_EQ(a.grid()->currentCard(), gone());
    ASSERT_TRUE(waitUntil([&] { return heard.lastFocus() && heard.lastFocus()->object == gone(); }))
        << qPrintable(heard.describe());
    EXPECT_EQ(heard.lastFocus()->description,
              QStringLiteral("Download failed. Press Enter to retry."));
    // The font replaces the 404 at the same path before Return is pressed, so the retry has
    // something to find.
    server->serve(path("Gone Sans", 0), fontFile(0));
    QTest::keyClick(a.windowHandle(), Qt::Key_Return);
    // No wait here: the key press itself must take the card out of the failed state. The download
    // then ends in the wait below.
    EXPECT_NE(gone()->displayState(), GoogleCardItem::DisplayState::failed);
    EXPECT_TRUE(waitUntil(
        [&] { return gone() && gone()->displayState() == GoogleCardItem::DisplayState::ready; }));
}

TEST_F(GoogleCatalog, EveryControlHasANameAndARole)
{
    QList<GoogleFont> families = {family("Alpha Sans"), family("Gone Sans", 1, 1, false)};
    server->serve(path("Gone Sans", 0), LocalHttpServer::Response{404, "missing"});
    publish(families);
    GoogleCatalogArea& a = makeArea();
    ASSERT_TRUE(waitUntil([&] {
        const QList<NativeCardItem*> cards = a.grid()->visibleCards();
        // The size is tested first because all_of is true for an empty list, which would end the
        // wait before a card exists.
        return cards.size() == 2 && std::all_of(cards.begin(), cards.end(), [](auto* card) {
                   return static_cast<GoogleCardItem*>(card)->displayState() !=
                          GoogleCardItem::DisplayState::loading;
               });
    }));
    service().syncCatalog();
    // The failure line has to be on screen before the loop below, which skips hidden widgets.
    ASSERT_TRUE(waitUntil([&] { return a.failureLine()->isVisible(); }));

    int controls = 0;
    for (QWidget* widget : a.findChildren<QWidget*>()) {
        // Plain widgets count as controls when they set a pointing hand themselves. WA_SetCursor
        // is needed because cursor() also reports a shape inherited from a parent.
        const bool control = qobject_cast<QAbstractButton*>(widget) ||
                             qobject_cast<NativeCardItem*>(widget) ||
                             (widget->testAttribute(Qt::WA_SetCursor) &&
                              widget->cursor().shape() == Qt::PointingHandCursor);
        if (!widget->isVisibleTo(&a) || !control) {
            continue;
        }
        ++controls;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        SCOPED_TRACE(qPrintable(widget->objectName()));
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_NE(accessible->role(), QAccessible::Client);
        EXPECT_NE(accessible->role(), QAccessible::NoRole);
    }
    // Two cards with their buttons, Retry on the failed one and the failure line.
    EXPECT_GE(controls, 6);
}
