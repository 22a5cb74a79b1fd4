#pragma once

#include "fonts/FontFamily.h"
#include "googlefonts/GoogleFontsService.h"
#include "library/FontLibraryViewModel.h"
#include "ui/cardgrid/CardTextStore.h"
#include "ui/cardgrid/GridLayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <optional>

class QPainter;
class QWindow;

namespace vantyr {

class CardContainerView;
class GalleryCardItem;
class NativeCardItem;

// The card grid of the main window: one card per family of the window's library model, all of
// one size, in as many columns as the width allows. Only the cards on screen (and a row above
// and below, whose previews are made ahead) exist: a pool of card widgets is rebound as the
// grid scrolls, and each rebinding resets every per-card state.
//
// The grid follows the model: a changed list of families reloads every card, an unchanged one
// (the same identities) only redraws the cards on screen; a new preview size, text or paragraph
// mode lays the cards out again, keeping the card at the top in place while the size is being
// zoomed.
class FontCollectionGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A scroll anchor lives this long after the last relayout that used it.
    static constexpr int anchorLifetimeMs = 300;
    // After a reload the rows ahead are bound at the latest this long after the rows on screen.
    static constexpr int rowsAheadDelayMs = 100;
    // Gallery cards made in one turn of the event loop, at most. A gallery that opens has no
    // cards yet: those on screen are made first, a slice per turn, each slice painted before the
    // next is made, so that no turn holds the event loop for long.
    static constexpr int galleryCardsPerTurn = 5;
    // The next slice waits this long for the frame with the last one.
    static constexpr int galleryTurnFallbackMs = 50;
    // Cards bound ahead of a new result take at most about this long of one turn.
    static constexpr int upcomingCardsTurnMs = 3;

    FontCollectionGrid(FontLibraryViewModel& model, GridDataMode mode = GridDataMode::local,
                       QWidget* parent = nullptr);
    ~FontCollectionGrid() override;

    GridDataMode mode() const { return m_mode; }
    // Takes the model's state now (the grid does this by itself after every published change,
    // once per turn of the event loop).
    void updateFromModel();
    // Makes the cards of one screen of an area this size into the free pool ahead of the
    // first list (none when cards are made or bound already): while the window waits for the
    // library, so that showing the library only binds them.
    void prepareCards(const QSize& area);
    // The preview size changed, also during a live drag of the size slider.
    void applyLiveZoom();
    void relayoutKeepingAnchor();
    // Brings the first card holding the font (or, in Google mode, the family) into view, at
    // the nearest edge. False when no card holds it.
    bool scrollTo(const QString& id);
    void scrollToIndex(int index);

    // ---- Keyboard
    // The grid is one stop of the Tab key. Its current card is the card of the selected font
    // (in Google mode, where nothing is selected, the card the arrows reached); the keyboard
    // enters at it, or at the first card on screen. While the grid has the focus its current
    // card wears the focus ring once a key was pressed, and screen readers hear of it.
    int currentIndex() const { return m_currentIndex; }
    // The card widget of the current item, when bound.
    CardContainerView* currentCard() const;
    // The focus ring is drawn: the grid has the focus and the keyboard was used.
    bool showsFocusRing() const;
    // The keyboard back from the text typed on `card`, which a key (Return, Tab, Escape) ended,
    // ringed: on the selected card, where the grid keeps it, or on `card` while nothing is
    // selected. The selection stays as it is.
    void takeKeyboardFrom(const NativeCardItem* card);

    // ---- Layout
    GridLayout currentLayout() const;
    double containerWidth() const;
    int columnCount() const;
    QSizeF itemSize() const;
    // The frame of item `index` in content coordinates (not moved by scrolling).
    QRectF itemFrame(int index) const;
    double contentHeight() const;
    // The same for a list of `count` items.
    double contentHeight(int count) const;
    // The first and last rows the viewport shows with its top at `top` (content coordinates);
    // negative or past the last item at the ends.
    std::pair<int, int> rowsShown(double top) const;
    // Where the card of item `index` stands in the viewport with its top at `top`.
    QRect cardGeometry(int index, double top) const;

    // ---- State, for tests and benchmarks
    static QString familyIdentity(const FontFamily& family);
    // The gallery also tells cards with covers from cards without.
    static QString galleryIdentity(const FontFamily& family, bool hasImages);
    const QList<FontFamily>& families() const { return m_families; }
    // In Google mode: the catalogue families on screen, in item order.
    const QList<GoogleFont>& googleFonts() const { return m_googleFonts; }
    // Google preview files asked for ahead of the rows that will come into view.
    int googlePrefetchCount() const { return int(m_googlePrefetch.size()); }
    // The identities of the cards' families, in item order: the same identity is the same card.
    QStringList familyIDs() const;
    static bool sameIdentity(const FontFamily& a, const FontFamily& b);
    const std::shared_ptr<CardTextStore>& textStore() const { return m_textStore; }
    // Cards bound to items, by item index (the rows on screen and the prefetched ones).
    const QHash<int, NativeCardItem*>& boundCards() const { return m_bound; }
    // Bound cards that intersect the viewport, in item order.
    QList<NativeCardItem*> visibleCards() const;
    NativeCardItem* cardAt(int index) const { return m_bound.value(index); }
    int reloadCount() const { return m_reloadCount; }
    int poolSize() const { return int(m_bound.size() + m_free.size()); }
    // ---- Gallery mode (FontCollectionGridGallery.cpp)
    const QHash<int, GalleryCardItem*>& boundGalleryCards() const { return m_galleryBound; }
    QList<GalleryCardItem*> visibleGalleryCards() const;
    GalleryCardItem* galleryCardAt(int index) const { return m_galleryBound.value(index); }
    // Places of the gallery still wait for their cards, made on a later turn.
    bool galleryCardsLeft() const { return m_galleryCardsLeft; }
    // The shadows of lifted gallery cards, under the cards.
    void paintGalleryShadows(QPainter& painter) const;
    // Frames of the viewport painted so far.
    int paintedFrames() const { return m_paintedFrames; }
    // Every card on screen shows its preview (none are on screen: false).
    bool previewsOnScreenReady() const;

    std::optional<int> anchorIndex() const
    {
        return m_scaleAnchor ? std::optional<int>(m_scaleAnchor->first) : std::nullopt;
    }

Q_SIGNALS:
    // After every placement of the cards (scrolls, reloads, relayouts).
    void cardsLaidOut();
    // Once, at the first painted frame whose cards on screen all show their previews. Frames
    // are only checked for it while something listens.
    void firstFrameWithPreviews();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollViewportPixels(int dx, int dy);
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private Q_SLOTS:
    void scheduleUpdate();

private:
    void reload();
    // Binds the cards of the rows on screen and, with `rowsAhead`, of one row above and one below,
    // and releases the others.
    void layoutCards(bool rowsAhead = true);
    void updateScrollRange();
    void publishColumnCount();
    void releaseCard(int index);
    int itemCount() const;
    // The cards bound now, of either kind, with their item index.
    QList<std::pair<int, QWidget*>> boundWidgets() const;
    // Gallery mode (FontCollectionGridGallery.cpp).
    // Whether each family has covers, as the model knows now.
    QList<bool> galleryCovers(const QList<FontFamily>& families) const;
    void rebindGalleryCards();
    void refreshVisibleGalleryCards();
    void releaseGalleryCard(int index);
    void layoutGalleryCard(int index, const QRect& geometry);
    // A new gallery card, unless this turn made its share: then the next turn makes more.
    GalleryCardItem* makeGalleryCard();
    void noteFramePainted();
    // A card's preview arrived: once every card on screen shows its preview, the frame that
    // paints them is noted as soon as it is painted.
    void notePreviewArrived();
    // ---- Keyboard
    // The index of the family holding the selected font, if any card shows it.
    std::optional<int> selectedIndex() const;
    int firstVisibleIndex() const;
    void setCurrentIndex(int index);
    // The current card takes its mark; the others lose it.
    void markCurrentCard();
    void paintFocusRing(QPainter& painter) const;
    // Tells screen readers of the current card, once per card the keyboard reaches.
    void scheduleAnnouncement();
    void announceCurrent();
    void moveCurrentInGoogleMode(int step);
    NativeCardItem* makeCard();
    // A card from the pool for `index`, the one that showed its family last when there is one.
    NativeCardItem* takeFreeCard(int index);
    void bindCard(NativeCardItem* card, int index);
    // While the filter's delay runs, binds hidden cards of the pool to the families the next
    // result will show on screen: their previews are made by the time it is published, and its
    // reload finds them by family.
    void prepareUpcomingCards();
    // Google mode: the catalogue after the model's filters, reloaded when it was worked out
    // anew, else the cards on screen redrawn.
    void updateGoogleFonts(FontLibraryViewModel& model);
    void prefetchGoogle(int first, int end);

    QPointer<FontLibraryViewModel> m_model;
    const GridDataMode m_mode;
    double m_lastLayoutFontSize = -1;
    QString m_lastPreviewText;
    bool m_lastParagraph = false;
    std::shared_ptr<CardTextStore> m_textStore = std::make_shared<CardTextStore>();
    QList<FontFamily> m_families;
    // The gallery's: whether each family has covers (a card with covers is another card).
    QList<bool> m_galleryCovers;
    // The card held in place across relayouts, and its distance from the top edge.
    std::optional<std::pair<int, double>> m_scaleAnchor;
    QTimer m_anchorExpiry;
    // Binds the rows ahead after a reload, which binds the rows on screen only.
    QTimer m_rowsAhead;
    QHash<int, NativeCardItem*> m_bound;
    QList<NativeCardItem*> m_free;
    // The families on screen in the next result, whose free cards are kept for them until it is
    // bound.
    QSet<QString> m_upcomingNames;
    QHash<int, GalleryCardItem*> m_galleryBound;
    QList<GalleryCardItem*> m_galleryFree;
    // Makes the gallery cards left to make, in a new turn.
    QTimer m_galleryTurn;
    int m_galleryCardsMade = 0;
    bool m_galleryCardsLeft = false;
    bool m_updateScheduled = false;
    // The window, watched until the first frame so that an update scheduled by then is in it.
    QPointer<QWindow> m_watchedWindow;
    int m_reloadCount = 0;
    bool m_layingOut = false;
    bool m_relayingOut = false;
    bool m_rangeChanging = false;
    int m_paintedFrames = 0;
    bool m_firstFrameWithPreviewsSent = false;
    bool m_framePaintedCheckPosted = false;
    QList<GoogleFont> m_googleFonts;
    qint64 m_lastGoogleGeneration = -1;
    QHash<int, GoogleFontsRequest> m_googlePrefetch;
    int m_currentIndex = -1;
    bool m_keyboardUsed = false;
    bool m_announcementScheduled = false;
    QPointer<QWidget> m_announcedCard;
};

} // namespace vantyr
