/*
 * Drives a single Google card, and at the end a whole grid of them, through loading, failure,
 * retry, reuse, hover and activation. A test builds a catalogue family whose files a local server
 * answers, holds back or refuses, binds the card to it with configure, and then reads the card's
 * state, labels and buttons. Calling fetchPreview before configure puts the preview in the
 * service's cache, so the card is ready at once; without it the card starts in the loading state
 * and the test has to wait. The server's request counts show what was downloaded and how often.
 */
#include "GoogleTestSupport.h"

#include "basics/FileURL.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/kit/Spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Keeps one card and the text store it is configured with. The model, server and service come from
// the base fixtures, and the card is given the model as a bare pointer, so the card has to go
// before them.
class GoogleCard : public GoogleUiTest {
protected:
    // The fixture owns the card: the reference returned is good until the next makeCard or
    // TearDown. The fixed size of 260 x 240 is what the geometry checks on the failure overlay
    // count on.
    GoogleCardItem& makeCard()
    {
        card = std::make_unique<GoogleCardItem>();
        card->resize(260, 240);
        card->show();
        settle();
        return *card;
    }

    void TearDown() override
    {
        // Before the base class's TearDown, which destroys the model the card was configured with.
        card.reset();
        GoogleUiTest::TearDown();
    }

    bool becomes(GoogleCardItem::DisplayState state)
    {
        return waitUntil([&] { return card->displayState() == state; });
    }

    // A test can drop this reference to see how a card behaves once its text store is gone.
    std::shared_ptr<CardTextStore> store = std::make_shared<CardTextStore>();
    std::unique_ptr<GoogleCardItem> card;
};

} // namespace

TEST_F(GoogleCard, ACachedPreviewIsShownAtOnceWithTheCatalogueStyleCount)
{
    // One file but twelve catalogue weights, so the number of downloaded members and the number of
    // styles differ and the count shown reveals which one the card used.
    const GoogleFont font = family(QStringLiteral("Cached Sans"), 1, 12);
    ASSERT_TRUE(fetchPreview(font));
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);

    EXPECT_EQ(c.displayState(), GoogleCardItem::DisplayState::ready);
    EXPECT_TRUE(c.overlay()->isHidden());
    EXPECT_TRUE(c.spinner()->isHidden());
    EXPECT_FALSE(c.isLoadingPreview());
    ASSERT_TRUE(c.family().has_value());
    EXPECT_EQ(c.family()->members.size(), 1);
    // The catalogue's count, not the one member downloaded.
    EXPECT_EQ(c.countText(), "12 styles");
    EXPECT_TRUE(c.favoriteButton()->isVisibleTo(&c));
    // The one request is fetchPreview's own: configure took the cached answer and sent none.
    EXPECT_EQ(server->requestCount(path(QStringLiteral("Cached Sans"), 0)), 1);
}

TEST_F(GoogleCard, LoadsBehindTheOverlayThenShowsTheFamily)
{
    // The last argument makes the server hold the font back, so the loading state lasts as long as
    // the checks below need it.
    const GoogleFont font = family(QStringLiteral("Slow Sans"), 1, 12, true, true);
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);

    EXPECT_EQ(c.displayState(), GoogleCardItem::DisplayState::loading);
    EXPECT_TRUE(c.overlay()->isVisible());
    EXPECT_TRUE(c.spinner()->isVisible());
    EXPECT_FALSE(c.family().has_value());
    EXPECT_EQ(c.overlay()->nameLabel()->text(), "Slow Sans");
    EXPECT_EQ(c.overlay()->countLabel()->text(), "12 styles");
    EXPECT_TRUE(c.overlay()->preview()->isVisible());
    EXPECT_EQ(c.overlay()->preview()->inputs().text, "Slow Sans");
    EXPECT_EQ(c.preview()->inputs().text, "Slow Sans"); // the placeholder beneath
    EXPECT_FALSE(c.overlay()->isFailureShown());
    // Under the cover nothing of the card can be pressed.
    EXPECT_FALSE(c.favoriteButton()->isVisible());
    EXPECT_FALSE(c.activationButton()->isVisible());
    // The button keeps its geometry while hidden, so this asks what a click at its place would
    // hit: the overlay.
    EXPECT_EQ(c.childAt(c.activationButton()->geometry().center()), c.overlay());
    EXPECT_EQ(c.accessibleName(), "Slow Sans");

    // Waits for the request to arrive, so that the release meets a download that is under way.
    ASSERT_TRUE(waitUntil([&] { return server->heldRequests(path("Slow Sans", 0)) == 1; }));
    server->release(path("Slow Sans", 0));
    ASSERT_TRUE(becomes(GoogleCardItem::DisplayState::ready));
    EXPECT_TRUE(c.spinner()->isHidden());
    ASSERT_TRUE(c.family().has_value());
    EXPECT_EQ(c.family()->members.first().fileURL.fileName(), "SlowSans-0.ttf");
    EXPECT_EQ(c.countText(), "12 styles");
    EXPECT_TRUE(c.activationButton()->isVisible());
}

TEST_F(GoogleCard, AFailedDownloadOffersRetryWhichLoadsAgain)
{
    // Not served by family(), though its address is still in the font's file list; the next line
    // gives that address a 404.
    GoogleFont font = family(QStringLiteral("Gone Sans"), 1, 3, false);
    server->serve(path("Gone Sans", 0), LocalHttpServer::Response{404, "missing"});
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);
    ASSERT_TRUE(becomes(GoogleCardItem::DisplayState::failed));

    EXPECT_TRUE(c.overlay()->isVisible());
    EXPECT_TRUE(c.overlay()->preview()->isHidden());
    EXPECT_TRUE(c.spinner()->isHidden());
    EXPECT_TRUE(c.overlay()->failLabel()->isVisible());
    // The family's name just above the middle, "Retry" just below it.
    EXPECT_EQ(c.overlay()->failLabel()->text(), "Gone Sans");
    EXPECT_LE(c.overlay()->failLabel()->geometry().bottom(), c.height() / 2);
    EXPECT_TRUE(c.overlay()->retryButton()->isVisible());
    EXPECT_GE(c.overlay()->retryButton()->geometry().top(), c.height() / 2);
    EXPECT_EQ(c.overlay()->retryButton()->accessibleName(), "Retry");
    // The name line keeps the family's name and the catalogue's count.
    EXPECT_EQ(c.overlay()->nameLabel()->text(), "Gone Sans");
    EXPECT_EQ(c.overlay()->countLabel()->text(), "3 styles");
    EXPECT_FALSE(c.family().has_value());

    // The answer has to change before the click, since the retry asks for the same address again.
    server->serve(path("Gone Sans", 0), fontFile(0));
    QTest::mouseClick(c.overlay()->retryButton(), Qt::LeftButton);
    // Tells that the click left the failed state, without saying whether the card is still loading
    // or already has its font.
    EXPECT_NE(c.displayState(), GoogleCardItem::DisplayState::failed);
    ASSERT_TRUE(becomes(GoogleCardItem::DisplayState::ready));
    EXPECT_EQ(c.family()->members.size(), 1);

    // A name too long for the card ends in "…" inside its margins.
    const QString longName = QStringLiteral("Noto Sans Canadian Aboriginal Syllabics Extended");
    const GoogleFont gone = family(longName, 1, 1, false);
    server->serve(path(longName, 0), LocalHttpServer::Response{404, "missing"});
    // The card is ready from the retry before this, so the failed state awaited next can come from
    // the new family alone.
    c.configure(model.get(), gone, store);
    ASSERT_TRUE(becomes(GoogleCardItem::DisplayState::failed));
    const QLabel* label = c.overlay()->failLabel();
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
    // The ellipsis is one QChar; what is left without it has to be an unaltered beginning of the
    // name.
    EXPECT_TRUE(longName.startsWith(label->text().chopped(1)));
    EXPECT_GE(label->geometry().left(), 12);
    EXPECT_LE(label->geometry().right(), c.width() - 12);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

TEST_F(GoogleCard, RetryWithoutItsTextStoreDoesNothing)
{
    GoogleFont font = family(QStringLiteral("Gone Sans"), 1, 1, false);
    server->serve(path("Gone Sans", 0), LocalHttpServer::Response{404, "missing"});
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);
    ASSERT_TRUE(becomes(GoogleCardItem::DisplayState::failed));
    store.reset();
    // The address now has a good font, so a retry that did send a request would be seen in the
    // count, which must stay at the one failed download.
    server->serve(path("Gone Sans", 0), fontFile(0));
    c.retry();
    EXPECT_EQ(c.displayState(), GoogleCardItem::DisplayState::failed);
    EXPECT_EQ(server->requestCount(path("Gone Sans", 0)), 1);
}

TEST_F(GoogleCard, AReusedCardDropsTheAnswerForItsFormerFamily)
{
    const GoogleFont slow = family(QStringLiteral("Slow Sans"), 1, 1, true, true);
    const GoogleFont quick = family(QStringLiteral("Quick Serif"), 1, 2);
    ASSERT_TRUE(fetchPreview(quick));
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), slow, store);
    ASSERT_EQ(c.displayState(), GoogleCardItem::DisplayState::loading);
    // The slow request has to be on its way before the card is reused; otherwise there would be no
    // running download to give up.
    ASSERT_TRUE(waitUntil([&] { return server->requestCount(path("Slow Sans", 0)) == 1; }));
    c.configure(model.get(), quick, store);
    ASSERT_EQ(c.displayState(), GoogleCardItem::DisplayState::ready);

    // Someone else still wants the slow family: its download goes on and lands in the cache.
    const std::optional<FontFamily> slowFamily = [&] {
        bool arrived = false;
        std::optional<FontFamily> result;
        service().previewFamily(slow, std::nullopt, [&](std::optional<FontFamily> f) {
            result = f;
            arrived = true;
        });
        // The card's own request was given up; this is a second one.
        EXPECT_TRUE(waitUntil([&] { return server->requestCount(path("Slow Sans", 0)) == 2; }));
        server->release(path("Slow Sans", 0));
        EXPECT_TRUE(waitUntil([&] { return arrived; }));
        return result;
    }();
    ASSERT_TRUE(slowFamily);
    settleBackgroundWork();
    // Read after the slow family has landed, when an answer wrongly passed on to the card would
    // have replaced the quick one.
    EXPECT_EQ(c.googleFont()->family, "Quick Serif");
    EXPECT_EQ(c.family()->members.first().fileURL.fileName(), "QuickSerif-0.ttf");
    EXPECT_EQ(c.displayState(), GoogleCardItem::DisplayState::ready);
}

TEST_F(GoogleCard, ThePlaceholderFollowsTheWeightFilterAndTheCappedSize)
{
    struct Case {
        QSet<FontWeight> weights;
        int systemWeight;
    };
    // Of bold and light the lighter gives 300, and of medium and black 500. Thin with semibold
    // gives 400, the same as no filter at all. A QSet has no order, so the order of choosing
    // cannot matter.
    const Case cases[] = {
        {{}, 400},
        {{FontWeight::bold, FontWeight::light}, 300},
        {{FontWeight::thin, FontWeight::semibold}, 400},
        {{FontWeight::black}, 900},
        {{FontWeight::medium, FontWeight::black}, 500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GoogleCardItem::placeholderWeight(c.weights), c.systemWeight);
    }

    const GoogleFont font = family(QStringLiteral("Slow Sans"), 1, 1, true, true);
    model->setWeightFilters({FontWeight::bold, FontWeight::light});
    // Above the cap: the placeholder's base size comes out as 140, not 200. Filter and size are
    // set before configure, and the held download keeps the placeholder in place while its inputs
    // are read.
    model->liveFontSizeValue = 200;
    GoogleCardItem& card = makeCard();
    card.configure(model.get(), font, store);
    const PreviewInputs& inputs = card.overlay()->preview()->inputs();
    EXPECT_EQ(inputs.baseSize, 140);
    EXPECT_EQ(inputs.font, PreviewFont::system(300));
    EXPECT_EQ(card.preview()->inputs(), inputs);
    model->liveFontSizeValue.reset();
}

TEST_F(GoogleCard, RestingOnASingleStyleLoadsTheWholeFamilyAndLeavingEarlyLoadsNothing)
{
    const GoogleFont font = family(QStringLiteral("Many Sans"), 3, 3);
    ASSERT_TRUE(fetchPreview(font));
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);
    ASSERT_EQ(c.family()->members.size(), 1);

    // Leaving within the wait starts nothing.
    hover(&c, true);
    // Already true while the card is still waiting under the pointer, before a file has been asked
    // for.
    EXPECT_TRUE(c.isLoadingFullFamily());
    hover(&c, false);
    EXPECT_FALSE(c.isLoadingFullFamily());

    hover(&c, true);
    ASSERT_TRUE(waitUntil([&] { return c.family() && c.family()->members.size() == 3; }));
    EXPECT_FALSE(c.isLoadingFullFamily());
    // One request each for the two remaining files also proves that the first, broken-off hover
    // fetched neither of them.
    EXPECT_EQ(server->requestCount(path("Many Sans", 1)), 1);
    EXPECT_EQ(server->requestCount(path("Many Sans", 2)), 1);
    EXPECT_EQ(c.countText(), "3 styles");

    // A card that already shows several members, a one-file family or a variable one never
    // loads on hover.
    hover(&c, false);
    hover(&c, true);
    EXPECT_FALSE(c.isLoadingFullFamily());
    hover(&c, false);
    // Four catalogue styles but a single file, so there is nothing more to download whatever the
    // count says.
    const GoogleFont single = family(QStringLiteral("One Sans"), 1, 4);
    // Two static files, which would be worth loading on hover were the family not marked variable.
    GoogleFont variable = family(QStringLiteral("Axis Sans"), 2, 2);
    variable.isVariable = true;
    variable.variableFiles = {variable.staticFiles.first()};
    for (const GoogleFont& other : {single, variable}) {
        ASSERT_TRUE(fetchPreview(other));
        c.configure(model.get(), other, store);
        ASSERT_EQ(c.displayState(), GoogleCardItem::DisplayState::ready);
        hover(&c, true);
        EXPECT_FALSE(c.isLoadingFullFamily()) << qPrintable(other.family);
        hover(&c, false);
    }
}

TEST_F(GoogleCard, ActivatingDownloadsTheWholeFamilyAndDeactivatingTurnsOffEveryStoredStyle)
{
    const GoogleFont font = family(QStringLiteral("Many Sans"), 3, 3);
    publish({font});
    ASSERT_TRUE(fetchPreview(font));
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);
    ASSERT_EQ(c.family()->members.size(), 1);

    QTest::mouseClick(c.activationButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->activatedFonts().size() == 3; }));
    // A wait of its own, as the card may take up the full family later than the model lists the
    // activated fonts.
    ASSERT_TRUE(waitUntil([&] { return c.family() && c.family()->members.size() == 3; }));
    for (const Font& member : c.family()->members) {
        EXPECT_TRUE(model->isActivated(member)) << qPrintable(member.fileURL.toString());
        EXPECT_TRUE(FileURL::path(member.fileURL).startsWith(FileURL::path(service().storeDir())));
    }
    EXPECT_EQ(c.activationButton()->iconName(), "icon-activated-fill");

    // A card showing only the preview style still turns off all three.
    c.configure(model.get(), font, store);
    ASSERT_EQ(c.family()->members.size(), 1);
    QTest::mouseClick(c.activationButton(), Qt::LeftButton);
    // Checked without a wait: turning fonts off takes effect within the click.
    EXPECT_TRUE(model->activatedFonts().isEmpty());
}

TEST_F(GoogleCard, DownloadedFontsAreFavouritedAndTaggedLikeLibraryFonts)
{
    const GoogleFont font = family(QStringLiteral("Kept Sans"), 1, 1);
    ASSERT_TRUE(fetchPreview(font));
    GoogleCardItem& c = makeCard();
    c.configure(model.get(), font, store);
    // A copy, whose file address is the key by which favourites and tags are looked up below.
    const Font member = c.family()->members.first();

    QTest::mouseClick(c.favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(model->favoriteFonts().contains(member.fileURL));
    EXPECT_EQ(c.favoriteButton()->iconName(), "icon-favorites-fill");

    const std::optional<Tag> tag = model->createTag(QStringLiteral("Headlines"));
    ASSERT_TRUE(tag);
    model->toggleTag(tag->id, c.family()->members);
    ASSERT_EQ(model->tags().size(), 1);
    EXPECT_TRUE(model->tags().first().fontURLs.contains(member.fileURL));
}

TEST_F(GoogleCard, TheGridShowsTheFilteredCatalogueAsGoogleCards)
{
    QList<GoogleFont> families;
    for (int i = 0; i < 30; ++i) {
        // Padded to two digits, so that the search for "Family 2" further down finds exactly the
        // ten names 20 to 29; unpadded, "Family 2" itself would match as well and make eleven.
        families.append(family(QStringLiteral("Family %1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    publish(families);
    grid = std::make_unique<FontCollectionGrid>(*model, GridDataMode::google);
    grid->resize(1000, 700);
    grid->show();
    ASSERT_TRUE(waitUntil([&] { return grid->googleFonts().size() == 30; }));
    // An empty list would let the loop and the all_of below pass without looking at a card.
    ASSERT_FALSE(grid->visibleCards().isEmpty());
    for (NativeCardItem* card : grid->visibleCards()) {
        // The checked cast proves the type once, which the static casts after it rely on.
        auto* google = qobject_cast<GoogleCardItem*>(card);
        ASSERT_NE(google, nullptr);
        EXPECT_TRUE(google->googleFont().has_value());
    }
    // Every card on screen and the rows next to them end with their family.
    ASSERT_TRUE(waitUntil([&] {
        // Asked for anew at each poll, so the check covers the cards the grid has at that moment.
        const QList<NativeCardItem*> cards = grid->visibleCards();
        return std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
            return static_cast<GoogleCardItem*>(card)->displayState() ==
                   GoogleCardItem::DisplayState::ready;
        });
    }));
    EXPECT_EQ(static_cast<GoogleCardItem*>(grid->cardAt(0))->googleFont()->family, "Family 00");

    // A search narrows the catalogue and reloads the cards.
    const int reloads = grid->reloadCount();
    model->setSearchText(QStringLiteral("Family 2"));
    ASSERT_TRUE(waitUntil([&] { return grid->googleFonts().size() == 10; }));
    EXPECT_GT(grid->reloadCount(), reloads);
    EXPECT_EQ(static_cast<GoogleCardItem*>(grid->cardAt(0))->googleFont()->family, "Family 20");

    // A scroll request names a family.
    model->setSearchText(QString());
    // The full catalogue has to be back first: the family scrolled to is its last, far enough down
    // that the scroll bar must leave zero.
    ASSERT_TRUE(waitUntil([&] { return grid->googleFonts().size() == 30; }));
    EXPECT_TRUE(grid->scrollTo(QStringLiteral("Family 29")));
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(grid->scrollTo(QStringLiteral("Nobody")));
}
