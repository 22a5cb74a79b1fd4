#include "CardTestSupport.h"

#include "basics/Environment.h"
#include "support/TextAlerts.h"
#include "support/WindowClicks.h"
#include "ui/cardgrid/CardBurst.h"
#include "ui/cardgrid/CardShadow.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/kit/Style.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class CardHoverTest : public CardTest {
protected:
    void withMotion() { vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0"); }
    // Hovers a card other than `busy` and waits until its lift and button fade have run their
    // whole length: anything `busy` had running started earlier and would have ended by then.
    void waitForAFullHoverOnAnother(NativeCardItem* busy)
    {
        NativeCardItem* witness = nullptr;
        for (NativeCardItem* card : grid->visibleCards()) {
            if (card != busy) {
                witness = card;
            }
        }
        ASSERT_NE(witness, nullptr);
        hover(witness, true);
        ASSERT_TRUE(waitUntil([&] {
            return witness->hoverLift().lift == 2.0 && witness->favoriteButton()->opacity() == 1.0;
        }));
    }
};

TEST_F(CardHoverTest, LiftsAndReturnsFromWhereverItIs)
{
    withMotion();
    showFonts(makeFonts(8));
    makeGrid(1000, 700);
    NativeCardItem* card = grid->visibleCards().first();
    const QRect rest = card->geometry();
    hover(card, true);
    // Halfway up, the pointer leaves: the way back starts from there, not from the top.
    ASSERT_TRUE(waitUntil([&] { return card->hoverLift().shadowOpacity > 0.02; }));
    hover(card, false);
    const NativeCardItem::HoverLift leaving = card->hoverLift();
    EXPECT_GT(leaving.shadowOpacity, 0.0);
    EXPECT_LT(leaving.shadowOpacity, 0.06);
    ASSERT_TRUE(waitUntil([&] { return card->hoverLift() == NativeCardItem::HoverLift{}; }));
    EXPECT_EQ(card->geometry(), rest);

    hover(card, true);
    // Light appearance: a faint shadow, 20 of blur, 10 below, the card 2 higher.
    ASSERT_TRUE(waitUntil([&] { return card->hoverLift().lift == 2; }));
    EXPECT_EQ(card->hoverLift(), (NativeCardItem::HoverLift{0.06, 20, 10, 2}));
    EXPECT_EQ(card->geometry(), rest.translated(0, -2));
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);
    EXPECT_EQ(card->activationButton()->opacity(), 1.0);

    // The grid paints the shadow below the card.
    const QImage frame = grid->viewport()->grab().toImage();
    const QColor background = frame.pixelColor(rest.center().x(), 4);
    EXPECT_EQ(background, Palette::contentBackground(grid.get()));
    const QColor under = frame.pixelColor(rest.center().x(), card->geometry().bottom() + 8);
    EXPECT_LT(under.lightness(), background.lightness());
}

TEST_F(CardHoverTest, ReducedMotionJumpsAndPlaysNoBurst)
{
    showFonts(makeFonts(2));
    makeGrid(1000, 700);
    NativeCardItem* card = grid->visibleCards().first();
    hover(card, true);
    EXPECT_EQ(card->hoverLift(), (NativeCardItem::HoverLift{0.06, 20, 10, 2}));
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);
    card->favoriteButton()->click();
    EXPECT_EQ(card->burstParticleCount(), 0);
    EXPECT_EQ(card->favoriteButton()->scale(), 1.0);
    // The press still did its work.
    EXPECT_EQ(model->favoriteFonts().size(), 1);
    hover(card, false);
    EXPECT_EQ(card->hoverLift(), NativeCardItem::HoverLift{});
    // A favourite keeps its button after the pointer leaves; the activation button fades.
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);
    EXPECT_EQ(card->activationButton()->opacity(), 0.0);
}

TEST_F(CardHoverTest, BurstSendsSixDotsThatAreGoneAfterTheirFlight)
{
    withMotion();
    showFonts(makeFonts(2));
    makeGrid(1000, 700);
    NativeCardItem* card = grid->visibleCards().first();
    hover(card, true);
    card->activationButton()->click();
    EXPECT_EQ(card->burstParticleCount(), 6);
    ASSERT_TRUE(waitUntil([&] { return card->activationButton()->scale() > 1.0; }));
    ASSERT_TRUE(waitUntil([&] { return card->burstParticleCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return card->activationButton()->scale() == 1.0; }));

    // Dots fly at 60 degree steps; dots 1 and 2 rise.
    const QPointF c(50, 50);
    EXPECT_NEAR(BurstLayer::endPoint(c, 0).x(), 74, 1e-9);
    EXPECT_LT(BurstLayer::endPoint(c, 1).y(), c.y());
    EXPECT_LT(BurstLayer::endPoint(c, 2).y(), c.y());
    EXPECT_NEAR(BurstLayer::endPoint(c, 3).x(), 30, 1e-9);
    EXPECT_GT(BurstLayer::endPoint(c, 4).y(), c.y());
}

TEST_F(CardHoverTest, CardReusedMidAnimationCarriesNothingIntoItsNextFont)
{
    withMotion();
    const QList<Font> trio =
        family(QStringLiteral("Trio"), {dejavu(QStringLiteral("DejaVuSans.ttf")),
                                        dejavu(QStringLiteral("DejaVuSans-Bold.ttf")),
                                        dejavu(QStringLiteral("DejaVuSans-ExtraLight.ttf"))});
    showFonts(trio + makeFonts(3));
    makeGrid(1000, 700);
    NativeCardItem* card = cardFor(QStringLiteral("Trio"));
    ASSERT_NE(card, nullptr);
    hover(card, true);
    card->footerControls()->chips().at(2)->click();
    card->favoriteButton()->click();
    ASSERT_TRUE(card->currentMember().has_value());
    ASSERT_GT(card->burstParticleCount(), 0);

    card->prepareForReuse();
    card->configure(model.get(), model->cachedFamilyCards().last(), grid->textStore());
    EXPECT_FALSE(card->isHovering());
    EXPECT_EQ(card->hoverLift(), NativeCardItem::HoverLift{});
    EXPECT_EQ(card->burstParticleCount(), 0);
    EXPECT_EQ(card->favoriteButton()->scale(), 1.0);
    EXPECT_FALSE(card->footerControls()->isVisible());
    EXPECT_EQ(card->labelsOpacity(), 1.0);
    EXPECT_FALSE(card->currentMember().has_value());
    EXPECT_EQ(card->preview()->inputs().font.path,
              FileURL::path(model->cachedFamilyCards().last().representativeFont().fileURL));
    // Nothing left running moves the card afterwards: another card's full hover, started now,
    // ends after anything the reused card had running would have.
    waitForAFullHoverOnAnother(card);
    EXPECT_EQ(card->hoverLift(), NativeCardItem::HoverLift{});
    EXPECT_EQ(card->labelsOpacity(), 1.0);
}

TEST_F(CardHoverTest, HoverMakesAtMost24OtherMembersPreviewsAhead)
{
    // Forty static members, each its own file; the representative's file is never asked for.
    QList<Font> many;
    for (int i = 0; i < 40; ++i) {
        const QString path = copyIntoHome(dejavu(QStringLiteral("DejaVuSans.ttf")),
                                          QStringLiteral("Many%1.ttf").arg(i));
        Font f;
        f.fileURL = QUrl::fromLocalFile(path);
        f.familyName = QStringLiteral("Many");
        f.styleName = i == 20 ? QStringLiteral("Regular") : QStringLiteral("Style %1").arg(i);
        f.weight = i == 20 ? FontWeight::regular : FontWeight::bold;
        f.isItalic = i != 20;
        f.postScriptName = QStringLiteral("Many-%1").arg(i);
        many.append(f);
    }
    const QList<Font> collection =
        family(QStringLiteral("Three"), {fixture(QStringLiteral("Three.ttc"))});
    const QList<Font> variable =
        family(QStringLiteral("Var"), {fixture(QStringLiteral("Variable-Regular.ttf"))});
    showFonts(many + collection + variable + makeFonts(1));
    makeGrid(1000, 700);

    NativeCardItem* card = cardFor(QStringLiteral("Many"));
    ASSERT_NE(card, nullptr);
    hover(card, true);
    const QList<QUrl> asked = card->lastPreactivated();
    EXPECT_EQ(asked.size(), 24);
    EXPECT_FALSE(asked.contains(card->family()->representativeFont().fileURL));
    // The lines arrive in the renderer's cache.
    EXPECT_TRUE(waitUntil([&] { return PreviewRenderer::shared().pendingLineCount() == 0; }));

    for (const char* name : {"Three", "Var", "Family 000"}) {
        SCOPED_TRACE(name);
        NativeCardItem* other = cardFor(QString::fromLatin1(name));
        ASSERT_NE(other, nullptr);
        hover(other, true);
        EXPECT_TRUE(other->lastPreactivated().isEmpty());
        hover(other, false);
    }
}

TEST_F(CardHoverTest, ARefreshDuringAFadeLeavesTheButtonsWhereTheStateSays)
{
    withMotion();
    showFonts(makeFonts(2));
    makeGrid(1000, 700);
    NativeCardItem* card = grid->visibleCards().first();
    hover(card, true);
    ASSERT_TRUE(waitUntil([&] { return card->favoriteButton()->opacity() == 1.0; }));
    hover(card, false); // the buttons start fading out
    model->setFavorite(true, card->family()->members);
    card->refresh();
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);
    // The fade that was running does not come back to hide it.
    waitForAFullHoverOnAnother(card);
    EXPECT_EQ(card->favoriteButton()->opacity(), 1.0);
    EXPECT_EQ(card->activationButton()->opacity(), 0.0);
}

// Hover follows the window system's pointer once a card's menu or a dialog opened from it has
// closed. While the menu is open it holds the pointer (an X server grabs it for the pop-up), and
// a dialog blocks the window: the card the menu was opened on never hears that the pointer went
// elsewhere.
class CardHoverOnAnXServer : public OnAnXServer<CardTest> {
protected:
    // The grid's cards in either mode, and which of them show their hover.
    struct Card {
        CardContainerView* view;
        std::function<bool()> hovering;
    };
    QList<Card> cards(GridDataMode mode) const
    {
        QList<Card> result;
        if (mode == GridDataMode::gallery) {
            for (GalleryCardItem* card : grid->visibleGalleryCards()) {
                result.append({card, [card] { return card->isHovering(); }});
            }
        } else {
            for (NativeCardItem* card : grid->visibleCards()) {
                result.append({card, [card] {
                                   return card->isHovering() ||
                                          card->hoverLift() != NativeCardItem::HoverLift{};
                               }});
            }
        }
        return result;
    }
    QList<CardContainerView*> hovered(GridDataMode mode) const
    {
        QList<CardContainerView*> result;
        for (const Card& card : cards(mode)) {
            if (card.hovering()) {
                result.append(card.view);
            }
        }
        return result;
    }

    // Shows the grid in `mode`, hovers `opened` and opens its menu with a right click.
    QPointer<QMenu> openMenuOn(CardContainerView* opened, GridDataMode mode)
    {
        RealPointer::moveTo(opened);
        EXPECT_TRUE(waitUntil([&] { return hovered(mode) == QList<CardContainerView*>{opened}; }));
        clickThroughWindow(opened, opened->rect().center(), {}, Qt::RightButton);
        EXPECT_TRUE(
            waitUntil([&] { return opened->openMenu() && opened->openMenu()->isVisible(); }));
        return opened->openMenu();
    }
};

TEST_F(CardHoverOnAnXServer, OnlyTheCardUnderThePointerIsLiftedOnceTheMenuCloses)
{
    showFonts(makeFonts(12));
    for (GridDataMode mode : {GridDataMode::local, GridDataMode::gallery}) {
        SCOPED_TRACE(mode == GridDataMode::local ? "cards" : "gallery");
        makeGrid(1000, 700, mode);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        ASSERT_TRUE(activateWindow(grid->windowHandle()));
        const QList<Card> shown = cards(mode);
        ASSERT_GE(shown.size(), 6);
        CardContainerView* opened = shown.at(0).view;
        CardContainerView* other = shown.at(5).view;
        // Between the cards, on the grid's own margin.
        const QPoint nowhere(4, 4);
        const struct {
            const char* how;
            CardContainerView* under; // where the pointer is when the menu closes
            bool escape;              // else a click there
        } closings[] = {
            {"Escape over another card", other, true},
            {"a click on another card", other, false},
            {"Escape between the cards", nullptr, true},
            {"Escape over the card itself", opened, true},
        };
        for (const auto& c : closings) {
            SCOPED_TRACE(c.how);
            QPointer<QMenu> menu = openMenuOn(opened, mode);
            ASSERT_TRUE(menu);
            QWidget* target = c.under ? static_cast<QWidget*>(c.under) : grid->viewport();
            const QPoint at = c.under ? c.under->rect().center() : nowhere;
            RealPointer::moveTo(target, at);
            if (c.escape) {
                QTest::keyClick(menu, Qt::Key_Escape);
            } else {
                clickThroughWindow(target, at);
            }
            ASSERT_TRUE(waitUntil([&] { return !menu || !menu->isVisible(); }));
            const QList<CardContainerView*> expected =
                c.under ? QList<CardContainerView*>{c.under} : QList<CardContainerView*>{};
            EXPECT_TRUE(waitUntil([&] { return hovered(mode) == expected; }))
                << hovered(mode).size() << " cards hovered";
        }
        grid.reset();
    }
}

TEST_F(CardHoverOnAnXServer, OnlyTheCardUnderThePointerIsLiftedOnceADialogFromTheMenuCloses)
{
    showFonts(makeFonts(12));
    makeGrid(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    ASSERT_TRUE(activateWindow(grid->windowHandle()));
    NativeCardItem* opened = grid->visibleCards().at(0);
    NativeCardItem* other = grid->visibleCards().at(5);
    QPointer<QMenu> menu = openMenuOn(opened, GridDataMode::local);
    ASSERT_TRUE(menu);
    // Tags, then "Create new tag…", with the pointer.
    QAction* tags = menuItem(menu, QStringLiteral("Tags"));
    ASSERT_TRUE(tags && tags->menu());
    clickThroughWindow(menu, menu->actionGeometry(tags).center());
    QMenu* submenu = tags->menu();
    ASSERT_TRUE(waitUntil([&] { return submenu->isVisible(); }));
    QAction* create = menuItem(submenu, QStringLiteral("Create new tag…"));
    ASSERT_NE(create, nullptr) << "no \"Create new tag…\" in the Tags menu";
    clickThroughWindow(submenu, submenu->actionGeometry(create).center());
    QMessageBox* alert = shownAlert(QStringLiteral("createTagAlert"));
    ASSERT_TRUE(alert);
    RealPointer::moveTo(other);
    QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        return hovered(GridDataMode::local) == QList<CardContainerView*>{other};
    })) << hovered(GridDataMode::local).size()
        << " cards hovered";
}
