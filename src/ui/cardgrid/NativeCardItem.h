#pragma once

// Two kinds of card show a font family, each drawn by its own code. NativeCardItem (here) is the
// pooled card of the main window's grid, with GalleryCardItem and GoogleCardItem beside it.
// FontCardView (ui/cards) is the self-contained card of the similar-fonts screen and the family
// view. A change to the look of the grid's cards touches this card (and its gallery and Google
// Fonts kin where they share the look); one to the similar-fonts and family cards touches
// FontCardView. The colours both draw with are CardPalette's (ui/cards/CardPalette.h): a colour
// is changed there, once for both.

#include "fonts/FontFamily.h"
#include "library/FontLibraryViewModel.h"
#include "ui/cardgrid/CardContainerView.h"
#include "ui/cardgrid/CardInlineEditor.h"
#include "ui/cardgrid/CardTextStore.h"
#include "ui/cardgrid/FontCardFooterControls.h"
#include "ui/cards/PreviewView.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;

namespace vantyr {

// What the grid asks of every card it shows: redraw from the model and family you hold.
class GridCardRefreshable {
public:
    virtual ~GridCardRefreshable() = default;
    virtual void refresh() = 0;
};

// The favourite and activation buttons of a card: an icon drawn as a template in a tint, faded
// by an opacity that leaves the button in its place (and reachable by keyboard and screen
// readers) when it is not shown.
class CardIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardIconButton(QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return m_iconName; }
    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    // Sets the opacity at once, ending a fade that is running.
    void showAt(double opacity);
    // The burst's pulse grows the icon about its centre.
    void setScale(double scale);
    double scale() const { return m_scale; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QColor m_tint;
    double m_opacity = 1.0;
    double m_scale = 1.0;
};

class BurstLayer;

// What a context menu was opened for: its actions act on it even after the card was reused.
struct CardMenuSnapshot {
    FontFamily family;
    QList<Font> targets;
    std::optional<Font> font;
};

// One font family as a card of the grid: a live preview in the family's own font, the family
// name and style count, and the favourite and activation buttons. Cards are pooled by the grid:
// configure() binds one to a family, prepareForReuse() clears what must not leak to the next.
class NativeCardItem : public CardContainerView, public GridCardRefreshable {
    Q_OBJECT
public:
    // The footer band at the bottom of the card, the name line above its bottom edge.
    static constexpr int footerHeight = 56;
    static constexpr int nameCentreFromBottom = 32;
    static constexpr int cornerRadius = 20;
    static constexpr double sizeCap = 140;

    explicit NativeCardItem(QWidget* parent = nullptr);
    ~NativeCardItem() override;

    // Loads the fonts a card draws its name (in `base`) and count in, and their shaping of Latin
    // text. With many system fonts loading them takes a few milliseconds; done while the library
    // is read, the first cards painted do not wait for it.
    static void loadLabelFonts(const QFont& base);

    void configure(FontLibraryViewModel* viewModel, const FontFamily& family,
                   const std::shared_ptr<CardTextStore>& textStore);
    // The family's records were replaced by equal ones (same identity): takes the new records
    // and keeps what the user chose on the card.
    void rebind(const FontFamily& family);
    // Binds a hidden card to the family it is about to show at `geometry` (its rest geometry in
    // the viewport) and asks for its preview now, so that the preview is there when it is shown.
    void prepareHidden(FontLibraryViewModel* viewModel, const FontFamily& family,
                       const std::shared_ptr<CardTextStore>& textStore, const QRect& geometry);
    void refresh() override;
    void prepareForReuse();

    // What the preview draws with: PostScript name and file of a face, and axis values.
    struct RenderFont {
        QString postScriptName;
        std::optional<AxisSettings> variations;
        QUrl fileURL;
        Font font;
    };
    RenderFont renderFont() const;
    // The card's text; without a sample of the user's, a card of static faces names the face it
    // draws (the member chosen in the footer, else the representative).
    QString previewText(const FontLibraryViewModel& model, const FontFamily& family,
                        bool paragraph) const;
    // "Family Style".
    static QString faceName(const Font& font);
    double paragraphBaseSize(const QString& text, const FontLibraryViewModel& model);
    QColor previewTextColor(const QString& text, const FontFamily& family) const;
    void showPlaceholderPreview(const QString& text, std::optional<int> systemWeight);
    void updatePreview();

    void toggleFav();
    void toggleAct();
    virtual void toggleFavorite();
    virtual void toggleActivation();
    void handleClick(Qt::KeyboardModifiers modifiers, QPoint position);
    // Enter while the grid's keyboard is on the card: what a double click on it does.
    void activateFromKeyboard();
    // The payload of a drag of this card: one record, or the whole selection when it holds
    // several fonts and this card's font among them. Nothing without a family.
    QMimeData* dragItems() const;
    QPixmap cardSnapshot();

    // The pointer entered or left the card: the card lifts and casts a shadow, the footer
    // controls take the name line's place and the buttons fade in; leaving returns it all. A
    // newer change starts from wherever the running one has got to.
    void applyHover(bool hovering);
    void updateFooterVisibility(bool animated);
    void configureFooter();
    // Has the other members' previews made while the pointer rests on the card, so that a
    // style chosen in the footer draws at once: at most 24 per entry, never the representative
    // font's file, none for a single face or a variable family.
    void preactivateMembersOnHover();
    // The pulse and the six dots of a press of the favourite or activation button.
    void playBurst(CardIconButton* button, const QColor& color);
    void emitBurstParticles(CardIconButton* button, const QColor& color);

    // The lift under the pointer, as the grid paints it: the shadow's opacity, blur and
    // distance below the card, and how far the card rises.
    struct HoverLift {
        double shadowOpacity = 0;
        double shadowRadius = 0;
        double shadowOffset = 0;
        double lift = 0;
        bool operator==(const HoverLift&) const = default;
    };
    const HoverLift& hoverLift() const { return m_hoverLift; }
    // Where the grid puts the card at rest; the card rises from there while lifted.
    void setRestGeometry(const QRect& geometry);
    QRect restGeometry() const { return m_restGeometry; }
    // What the card paints with opaque colours, in its own coordinates: the grid paints no
    // background under it.
    QRect opaqueArea() const;

    // ---- Typing on the card (single-line previews)
    // Opens the editor over the preview with the card's text and the caret at its end.
    void beginInlineEdit();
    // The typed text is drawn at once by the preview in the card's font.
    void inlineEditTextChanged();
    // Keeps the typed text as this card's own (a blank text gives the common one back).
    void endInlineEdit();
    CardInlineEditor* editField() const { return m_editField; }

    // ---- Context menu
    QMenu* makeContextMenu();
    QList<Font> menuTargets() const;
    bool snapshotMatchesFamily() const;
    const std::optional<CardMenuSnapshot>& menuSnapshot() const { return m_menuSnapshot; }
    void ctxToggleActivation();
    void ctxToggleFavorite();
    void ctxToggleTag(const QUuid& tagID);
    void ctxCreateTag();
    // The answer of the create-tag dialog, without the dialog.
    void createTagNamed(const QString& name);
    void ctxSetCategory(const QString& rawCategory);
    void ctxResetCategory();
    void ctxExport();
    void ctxShowFamily();
    void ctxCopyName();
    void ctxReveal();

    // ---- State, for the grid and tests
    const std::optional<FontFamily>& family() const { return m_family; }
    FontLibraryViewModel* viewModel() const { return m_viewModel; }
    Font shownFont() const;
    PreviewView* preview() const { return m_preview; }
    CardIconButton* favoriteButton() const { return m_favButton; }
    CardIconButton* activationButton() const { return m_actButton; }
    FontCardFooterControls* footerControls() const { return m_controls; }
    double labelsOpacity() const { return m_labelsOpacity; }
    // Burst dots still flying.
    int burstParticleCount() const;
    // The files asked for by the last entry of the pointer.
    const QList<QUrl>& lastPreactivated() const { return m_lastPreactivated; }
    QString nameText() const { return m_nameText; }
    QString countText() const { return m_countText; }
    bool isDrawnSelected() const { return m_drawnSelected; }
    bool isHovering() const { return m_isHovering; }
    const std::optional<Font>& currentMember() const { return m_currentMember; }
    void setCurrentMember(const std::optional<Font>& member);
    std::optional<double> weightAxisValue() const { return m_weightAxisValue; }
    void setWeightAxisValue(std::optional<double> value);
    const QHash<QString, double>& extraAxisValues() const { return m_extraAxisValues; }
    void setExtraAxisValue(const QString& tag, double value);
    size_t lastContentSignature() const { return m_lastContentSig; }
    // How often the labels, border and buttons were redrawn (tests of skipped refreshes).
    int contentApplyCount() const { return m_contentApplyCount; }
    std::optional<int> catalogStyleCount;

    // The card's colours and label fonts, for covers drawn in the card's own layout.
    static QColor cardBackground(bool dark);
    static QColor cardBorder(bool dark);
    static QColor cardText(bool dark);
    static QFont cardNameFont(const QFont& base);
    static QFont cardCountFont();

protected:
    // Binds the card to a model and text store without a family (a card whose family is still
    // being fetched): nothing is drawn from the last family, and nothing acts on it.
    void bindWithoutFamily(FontLibraryViewModel* viewModel,
                           const std::shared_ptr<CardTextStore>& textStore);
    std::shared_ptr<CardTextStore> textStore() const { return m_textStore.lock(); }
    virtual void applyContent();
    void applySystemFontLock();
    bool isDarkAppearance() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildViews();
    void placeViews();
    // Some member of the family is a favourite / is turned on (members in order, first hit).
    bool anyMemberFavorite() const;
    bool anyMemberActivated() const;
    void setHoverLift(const HoverLift& lift);
    void animateHover(const char* key, double HoverLift::*field, double target, int ms);
    void setLabelsOpacity(double opacity);
    static bool containsCyrillic(const QString& text);

    QPointer<FontLibraryViewModel> m_viewModel;
    std::optional<FontFamily> m_family;
    std::weak_ptr<CardTextStore> m_textStore;

    PreviewView* m_preview = nullptr;
    FontCardFooterControls* m_controls = nullptr;
    BurstLayer* m_burstLayer = nullptr;
    CardInlineEditor* m_editField = nullptr;
    QString m_editRenderName;
    double m_editBaseSize = 28;
    std::optional<AxisSettings> m_editVariations;
    HoverLift m_hoverLift;
    QRect m_restGeometry;
    double m_labelsOpacity = 1.0;
    QList<QUrl> m_lastPreactivated;
    PreviewRenderer::Ticket m_preactivationTicket;
    std::optional<CardMenuSnapshot> m_menuSnapshot;
    CardIconButton* m_favButton = nullptr;
    CardIconButton* m_actButton = nullptr;

    bool m_isHovering = false;
    std::optional<Font> m_currentMember;
    std::optional<double> m_weightAxisValue;
    QHash<QString, double> m_extraAxisValues;
    size_t m_lastContentSig = 0;
    std::optional<std::pair<double, qint64>> m_paragraphSizeTick;

    // What the last applied content drew.
    QString m_nameText;
    QString m_countText;
    bool m_drawnSelected = false;
    int m_contentApplyCount = 0;
};

} // namespace vantyr
