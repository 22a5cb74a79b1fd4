#pragma once

#include "fonts/FontFamily.h"
#include "library/FontLibraryViewModel.h"
#include "ui/cardgrid/GalleryContainerView.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewView.h"
#include "ui/detail/CoverScaler.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <functional>
#include <optional>

class QMenu;
class QMimeData;

namespace vantyr {

// The cover area at the top of a gallery card as a screen reader sees it: the covers of the
// family, the one on screen, and an action that opens them in the full-window viewer. The card
// paints it and takes its pointer events.
class GalleryImageArea : public QWidget {
    Q_OBJECT
public:
    explicit GalleryImageArea(QWidget* parent = nullptr);
    std::function<void()> onOpen;
};

// One font family in the cover gallery: its cover images one at a time in a wide area at the
// top (or a preview of the family in its own font when it has none), a divider, and below it
// the family name, the style count and the favourite and activation buttons. Moving the pointer
// across the image steps through the covers (one vertical strip each) with dots that tell which
// is on screen; an image file dropped on the card becomes a new cover; a double click on the
// image opens the covers in the full-window viewer.
//
// Cards are pooled by the grid: bind() gives one a family, prepareForReuse() clears what must
// not leak to the next. Covers load whenever the load key changes (the family, its representative
// font's file, whether the family has covers, and the model's covers version); an answer for an
// older key is dropped.
class GalleryCardItem : public GalleryContainerView, public GridCardRefreshable {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;
    // The image area is this share of the card's width high; the strip under the divider
    // holds the name, the count and the buttons.
    static constexpr double imageAspect = 0.72;
    static constexpr int stripHeight = 44;
    static constexpr int placeholderInset = 12;
    // Thumbnails of this size are asked of the covers cache (its card size).
    static constexpr int thumbnailPixelSize = 1024;
    static constexpr int fadeMs = 130;
    static constexpr int hoverMs = 200;
    static constexpr double shadowRadius = 20;
    static constexpr double shadowOffset = 10;

    explicit GalleryCardItem(QWidget* parent = nullptr);
    ~GalleryCardItem() override;

    // Loads the fonts of the cards' names and counts, which the first card painted would
    // otherwise load in the gallery's first frame. The window does this while it is idle,
    // before the gallery can be opened; later calls do nothing.
    static void prepareFonts();

    // What the grid does when it hands the card out: the model (held weakly), the family and
    // whether the model knows it to have covers, then a refresh.
    void bind(FontLibraryViewModel* viewModel, const FontFamily& family, bool showsImages);
    // The family's records were replaced by equal ones: takes them and refreshes.
    void rebind(const FontFamily& family, bool showsImages);
    void refresh() override;
    void prepareForReuse();

    // ---- Covers
    void startCoverLoad();
    void updatePlaceholderPreview();
    void rebuildIndicator();
    void showImage(int index, bool animated);
    void setCoverImage(const QImage& image, bool animated);
    // The first cover a load found: faded in once the card's picture with it is made (on a
    // worker unless it is made), which ends the load; dropped when the card was given another
    // cover meanwhile.
    void showLoadedCover(const QImage& image);
    // The load key of the family and model the card holds now.
    QString loadKey() const;
    // "Inter cover-": what the names of the covers made for this family begin with.
    static QString scopedCoverPrefix(const QString& familyName);
    // The indicator of `count` covers: the bar's frame and each dot's, in the card's
    // coordinates, at the bottom of an image area of `imageArea`.
    struct IndicatorGeometry {
        QRectF bar;
        QList<QRectF> dots;
    };
    static IndicatorGeometry indicatorGeometry(int count, const QRectF& imageArea);

    // ---- Click, menu, actions and drag
    void handleClick(Qt::KeyboardModifiers modifiers, QPoint position, int clickCount);
    // Enter while the grid's keyboard is on the card: what a double click on its cover does.
    void activateFromKeyboard();
    QMenu* buildMenu();
    QMimeData* dragItems() const;
    QPixmap cardSnapshot();
    void toggleFav();
    void toggleAct();
    void ctxAct();
    void ctxFav();
    void ctxExport();
    void ctxRemoveCover();
    void ctxShowFamily();
    void ctxCopyName();
    void ctxReveal();
    // Opens the covers in the full-window viewer at the one on screen; false without covers.
    bool openLightbox();
    // Adds a dropped file as a cover of the family.
    void addDroppedImage(const QUrl& url);

    // ---- Hover
    void applyHover(bool hovering, bool animated = true);
    // Where the grid places the card. Under the pointer the card rises `liftDistance` above
    // it; its widget then reaches down to the resting bottom edge, so that the pointer at the
    // bottom edge does not leave the card because it rose.
    static constexpr int liftDistance = 2;
    void setRestGeometry(const QRect& geometry);
    const QRect& restGeometry() const { return m_restGeometry; }
    // 0 at rest, 1 lifted; the shadow grows with it.
    double liftProgress() const { return m_lift; }
    // The shadow under a lifted card, painted by the grid beneath the cards, and where it
    // reaches in the grid's viewport.
    void paintShadow(QPainter& painter) const;
    QRect shadowBounds() const;
    // Shows the cover of the strip under the pointer; nothing outside the image area.
    void cycleForPointer(const QPointF& point);

    // ---- State, for the grid and tests
    FontLibraryViewModel* viewModel() const { return m_viewModel; }
    const std::optional<FontFamily>& family() const { return m_family; }
    const std::optional<FontFamily>& menuFamily() const { return m_menuFamily; }
    bool showsImages() const { return m_showsImages; }
    const std::optional<QList<QUrl>>& imageURLs() const { return m_imageURLs; }
    int currentImageIndex() const { return m_currentImageIndex; }
    bool hasScopedCover() const { return m_hasScopedCover; }
    bool isLoading() const { return m_loadTask.has_value(); }
    const QString& lastTaskKey() const { return m_lastTaskKey; }
    bool isHovering() const { return m_isHovering; }
    bool isDropTargeted() const { return m_isDropTargeted; }
    // The cover on screen (null while loading, without covers, or when it cannot be decoded).
    const QImage& coverImage() const { return m_coverImage; }
    // The cover on screen could not be decoded: the family's preview stands in for it.
    bool coverFailed() const { return m_coverFailed; }
    PreviewView* placeholder() const { return m_placeholder; }
    GalleryImageArea* imageArea() const { return m_imageArea; }
    CardIconButton* favoriteButton() const { return m_favButton; }
    CardIconButton* activationButton() const { return m_actButton; }
    QRect imageRect() const;
    QString nameText() const { return m_nameText; }
    QString countText() const { return m_countText; }
    bool isDrawnSelected() const { return m_drawnSelected; }
    double indicatorOpacity() const { return m_indicatorOpacity; }
    double fadeProgress() const { return m_fade; }
    // How many cover loads were started (tests of refreshes that must not load again).
    int loadCount() const { return m_loadCount; }
    const CoverScaler& scaler() const { return m_scaler; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildViews();
    void placeViews();
    void applyContent();
    void applyColors();
    void updateBorder();
    void updateAccessibility();
    bool isDarkAppearance() const;
    bool anyMemberFavorite(const FontFamily& family) const;
    bool anyMemberActivated(const FontFamily& family) const;
    static bool isSystemFamily(const FontFamily& family);
    void toggleFavorite(const std::optional<FontFamily>& family);
    void toggleActivation(const std::optional<FontFamily>& family);
    void setIndicatorOpacity(double opacity);
    void setLift(double lift);
    // The card's body in its own coordinates: the widget less the room left under a lift.
    QRectF cardRect() const;
    void setCover(const QImage& image, bool animated);
    // Scrolling paints every card in every frame, so a frame draws a card as one picture made
    // once per cover shown: the rounded body, the image area (the loading tint and the cover
    // cut to the area's rounded shape), the divider, the name, the count and the border. A fade
    // draws the picture with the cover going away and, over its image area, the one with the
    // cover coming. The body, the border and the card without a cover or text are drawn once for
    // all cards of one size and colour.
    struct Picture {
        QString key;
        QImage image;
    };
    // Everything a picture of the card is drawn from but its cover, and its key.
    struct Look {
        QString key;
        QSizeF card;
        QRect image;
        qreal ratio = 1;
        QImage body;
        QImage border;
        // The body with the loading tint in the image area, the divider and the border.
        QImage blank;
        QPainterPath imageShape;
        QColor loading;
        QColor divider;
        QColor nameColor;
        QColor countColor;
        double nameRoom = 0;
        QString elidedName;
        QString countText;
        // The name and the count, drawn here on the piece of the body under them, and where
        // that piece goes. A worker that drew text would hold the font database's lock, which
        // the main thread takes for every text it lays out or draws.
        QImage text;
        QPointF textAt;
        bool dark = false;
    };
    // Worked out again after a change of the content, the border, the size or the font.
    const Look& look(bool dark);
    // The width the name and the count may take.
    double nameRoom() const;
    // The card with `cover` (already scaled to fill the image area, or null); any thread. Only
    // a card with a cover is drawn through the image area's rounded shape.
    static QImage drawCard(const Look& look, const QImage& cover);
    static void paintImageArea(QPainter& painter, const Look& look, const QImage& cover);
    static void paintDivider(QPainter& painter, const Look& look);
    // Draws the name and the count into look.text, on the main thread.
    static void drawText(Look& look, const QFont& name, const QFont& count);
    // Paints the card without a cover in place the first time it looks so; false otherwise.
    bool paintInPlace(QPainter& painter, bool dark);
    QImage cardPicture(const QImage& cover, bool dark);
    void keepPicture(const QString& key, QImage picture);
    // Keeps the `count` pictures used last; the others are freed on a worker.
    void keepPictures(qsizetype count);
    QPixmap cardBody(const QRectF& card, bool dark) const;
    QPixmap cardBorder(const QRectF& card, bool dark) const;
    QPixmap cardBlank(const Look& look) const;
    const QString& elidedName(const QFont& font, double room);

    QPointer<FontLibraryViewModel> m_viewModel;
    std::optional<FontFamily> m_family;
    std::optional<FontFamily> m_menuFamily;
    bool m_showsImages = false;
    std::optional<QList<QUrl>> m_imageURLs;
    int m_currentImageIndex = 0;
    bool m_hasScopedCover = false;
    // The generation of the running load; a newer load or a reuse raises m_loadGeneration and
    // the answers of the older one find it changed.
    std::optional<quint64> m_loadTask;
    quint64 m_loadGeneration = 0;
    QString m_lastTaskKey;
    bool m_isHovering = false;
    bool m_isDropTargeted = false;

    GalleryImageArea* m_imageArea = nullptr;
    PreviewView* m_placeholder = nullptr;
    CardIconButton* m_favButton = nullptr;
    CardIconButton* m_actButton = nullptr;
    double m_lastPlaceholderSide = -1;
    QPainterPath m_imageShape;

    // The cover on screen and, during a fade, the one it replaces.
    QImage m_coverImage;
    QImage m_previousImage;
    bool m_coverFailed = false;
    double m_fade = 1.0;
    CoverScaler m_scaler{this};
    double m_indicatorOpacity = 0;
    QRect m_restGeometry;
    double m_lift = 0;
    int m_liftPx = 0;

    // The last pictures of the card made, most recently used first (a fade draws two), and
    // what they are drawn from.
    QList<Picture> m_cardPictures;
    Look m_look;
    bool m_lookStale = true;
    // Raised by every change of the cover: a picture drawn on a worker that arrives after a
    // newer change is not shown.
    quint64 m_coverRequest = 0;
    // The name as last elided, for the room and font it was elided in, and how often it was.
    QString m_elidedName;
    QString m_elidedSource;
    double m_elidedRoom = -1;
    QFont m_elidedFont;
    quint64 m_elisions = 0;

    // What the last applied content drew.
    QString m_nameText;
    QString m_countText;
    bool m_drawnSelected = false;
    QColor m_borderColor;
    double m_borderWidth = 1;
    int m_loadCount = 0;
};

} // namespace vantyr
