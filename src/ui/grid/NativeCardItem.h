#pragma once

#include "fonts/FontFamily.h"
#include "library/FontLibraryViewModel.h"
#include "ui/cards/PreviewView.h"
#include "ui/grid/CardContainerView.h"
#include "ui/grid/CardTextStore.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <memory>
#include <optional>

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
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QColor m_tint;
    double m_opacity = 1.0;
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

    void configure(FontLibraryViewModel* viewModel, const FontFamily& family,
                   const std::shared_ptr<CardTextStore>& textStore);
    // The family's records were replaced by equal ones (same identity): takes the new records
    // and keeps what the user chose on the card.
    void rebind(const FontFamily& family);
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
    QString previewText(const FontLibraryViewModel& model, const FontFamily& family,
                        bool paragraph) const;
    double paragraphBaseSize(const QString& text, const FontLibraryViewModel& model);
    QColor previewTextColor(const QString& text, const FontFamily& family) const;
    void showPlaceholderPreview(const QString& text, std::optional<int> systemWeight);
    void updatePreview();

    void toggleFav();
    void toggleAct();
    virtual void toggleFavorite();
    virtual void toggleActivation();
    void handleClick(Qt::KeyboardModifiers modifiers, QPoint position);
    // The payload of a drag of this card: one record, or the whole selection when it holds
    // several fonts and this card's font among them. Nothing without a family.
    QMimeData* dragItems() const;
    QPixmap cardSnapshot();

    // The pointer entered or left the card. The lift, the shadow and the footer controls that
    // follow the pointer come with the card's hover effects; for now only the buttons follow.
    void applyHover(bool hovering);
    // The footer controls (weight and style choices) take the name line's place while hovered;
    // they come with the footer. These keep the call sites in place.
    void updateFooterVisibility(bool animated);
    void configureFooter();

    // ---- State, for the grid and tests
    const std::optional<FontFamily>& family() const { return m_family; }
    FontLibraryViewModel* viewModel() const { return m_viewModel; }
    Font shownFont() const;
    PreviewView* preview() const { return m_preview; }
    CardIconButton* favoriteButton() const { return m_favButton; }
    CardIconButton* activationButton() const { return m_actButton; }
    QWidget* footerControls() const { return m_controls; }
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

protected:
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
    static bool containsCyrillic(const QString& text);

    QPointer<FontLibraryViewModel> m_viewModel;
    std::optional<FontFamily> m_family;
    std::weak_ptr<CardTextStore> m_textStore;

    PreviewView* m_preview = nullptr;
    QWidget* m_controls = nullptr;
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
