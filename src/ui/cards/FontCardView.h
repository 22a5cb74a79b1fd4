#pragma once

// Two kinds of card show a font family, each drawn by its own code. FontCardView (here) is the
// self-contained card of the similar-fonts screen and the family view, one widget per family.
// NativeCardItem (ui/cardgrid) is the pooled card of the main window's grid, with GalleryCardItem
// and GoogleCardItem beside it. A change to the look of the grid's cards touches NativeCardItem;
// one to the similar-fonts and family cards touches this card. The colours both draw with are
// CardPalette's (ui/cards/CardPalette.h): a colour is changed there, once for both.

#include "fonts/FontFamily.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "text/TextShaper.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;
class QHBoxLayout;

namespace vantyr {

class BurstIconButton;
class EditableFontPreview;
class NativeFontPreview;

// Whether the file of a card's preview font may be drawn with: registered for this process, or
// activated. Only the answer for the newest request may change it.
class FontCardPreviewState : public QObject {
    Q_OBJECT
public:
    bool isReady() const { return m_isReady; }
    void setReady(bool ready);
    std::optional<QUrl> expectedURL;

Q_SIGNALS:
    void isReadyChanged();

private:
    bool m_isReady = false;
};

// The card of one family as the similar-fonts screen shows it: a live sample in the family's
// own face (one editable line, or a paragraph), favourite and activation buttons (a lock for
// system fonts), and a strip that names the family and, under the pointer, lets the user pick
// the member to preview by weight or style. A click selects the shown font (Ctrl toggles it),
// a secondary click opens the card's menu, and a drag carries the font.
class FontCardView : public QWidget {
    Q_OBJECT
public:
    FontCardView(FontLibraryViewModel& viewModel, const FontFamily& family,
                 QWidget* parent = nullptr);
    ~FontCardView() override;

    // ---- The rules, for the card and its tests
    static QString displayText(const FontLibraryViewModel& model, const Font& selected,
                               const std::optional<QString>& localText, bool paragraph,
                               AppLanguage language);
    static double previewFontSize(bool paragraph, double fontSize, const QString& text);
    static double cardHeight(bool paragraph, double gridMetricsFontSize);
    static int paragraphLineLimit(bool paragraph, double lineHeight, double cardHeight);
    static std::optional<AxisSettings> weightVariations(const FontFamily& family,
                                                        std::optional<double> weightAxisValue);
    static Font previewFontFor(const FontFamily& family, const Font& font);
    // A font of the system folders: shown with a lock, never activated or deactivated here.
    static bool isSystemFont(const Font& font);
    static QList<FontWeight> sortedWeights(const QList<FontWeight>& weights);
    static QList<Font> sortedStyles(const QList<Font>& members);
    // The fonts the tag entries act on: the selection when it holds this card's font among
    // several, else the card's font alone.
    static QList<Font> menuTargetFonts(const FontLibraryViewModel& model, const Font& selected);

    // ---- State and actions
    const FontFamily& family() const { return m_family; }
    const Font& selectedFont() const { return m_selectedFont; }
    void setSelectedFont(const Font& font);
    std::optional<double> weightAxisValue() const { return m_weightAxisValue; }
    void setWeightAxisValue(std::optional<double> value);
    const std::optional<QString>& localText() const { return m_localText; }
    bool isHovered() const { return m_isHovered; }
    FontCardPreviewState& previewState() { return m_previewState; }
    bool isParagraphMode() const;
    bool isFavorite() const;
    bool anyMemberActivated() const;
    QString currentDisplayText() const;

    void loadPreview(const Font& font);
    void handleCardClick(Qt::KeyboardModifiers modifiers);
    void handleHover(bool hovered);
    void storeEditedText(const QString& text);
    void previewFocusChanged(bool focused);
    void toggleFamilyActivation();
    void selectWeight(FontWeight weight);
    void selectStyle(const Font& member);
    // Runs the "New tag" alert's Create with `name`.
    void createTagFromInput(const QString& name);
    QMenu* makeContextMenu(QWidget* parent);
    QColor outlineColor() const;

    BurstIconButton* favoriteButton() const { return m_favorite; }
    BurstIconButton* activationButton() const { return m_activation; }
    QLabel* lockIcon() const { return m_lock; }
    QWidget* chooserRow() const { return m_chooser; }
    QWidget* infoRow() const { return m_info; }
    EditableFontPreview* editablePreview() const { return m_editable; }
    NativeFontPreview* paragraphPreview() const { return m_paragraph; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    void refresh();
    // The paragraph takes the lines that fit the card at its line distance.
    void fitParagraphLines();
    void rebuildChooser();
    void placeContent();
    void openNewTagAlert();

    QPointer<FontLibraryViewModel> m_model;
    FontFamily m_family;
    Font m_selectedFont;
    FontCardPreviewState m_previewState;
    bool m_isHovered = false;
    std::optional<QString> m_localText;
    std::optional<double> m_weightAxisValue;
    QPoint m_pressPosition;
    bool m_pressed = false;

    BurstIconButton* m_favorite = nullptr;
    BurstIconButton* m_activation = nullptr;
    QLabel* m_lock = nullptr;
    QWidget* m_header = nullptr;
    QStackedWidget* m_previewStack = nullptr;
    EditableFontPreview* m_editable = nullptr;
    NativeFontPreview* m_paragraph = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_info = nullptr;
    QLabel* m_familyName = nullptr;
    QLabel* m_countText = nullptr;
    QWidget* m_chooser = nullptr;
};

} // namespace vantyr
