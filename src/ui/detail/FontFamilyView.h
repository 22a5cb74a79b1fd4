#pragma once

#include "library/FontLibraryViewModel.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantyr {

class BurstIconButton;
class PreviewView;

// One style of the expanded family: its name with favourite and activation buttons (a lock for
// system fonts) above the preview text drawn in it at the live preview size. A click on the row
// selects the font.
class FontFamilyRowView : public QAbstractButton {
    Q_OBJECT
public:
    FontFamilyRowView(const Font& font, QWidget* parent = nullptr);
    const Font& font() const { return m_font; }
    void setState(const QString& previewText, double fontSize, bool isActivated, bool isFavorite);
    bool isPreviewReady() const { return m_isPreviewReady; }
    void checkReadiness(bool isActivated);
    static QString previewString(const QString& previewText, const Font& font);

    BurstIconButton* favoriteButton() const { return m_favorite; }
    BurstIconButton* activationButton() const { return m_activation; }
    QLabel* lockIcon() const { return m_lock; }
    PreviewView* preview() const { return m_preview; }

    std::function<void()> onToggleActivation;
    std::function<void()> onToggleFavorite;
    std::function<void()> onSelect;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPreview();
    Font m_font;
    QString m_previewText;
    double m_fontSize = 28;
    bool m_isPreviewReady = false;
    BurstIconButton* m_favorite = nullptr;
    BurstIconButton* m_activation = nullptr;
    QLabel* m_lock = nullptr;
    QLabel* m_style = nullptr;
    PreviewView* m_preview = nullptr;
};

// The styles of the library's expanded family, one row each, following the preview-size slider
// while it is dragged. The grid screen shows it in place of the grid while a family is expanded,
// made with the window's model and the preview size of that moment.
class FontFamilyView : public QWidget {
    Q_OBJECT
public:
    FontFamilyView(FontLibraryViewModel& viewModel, double liveFontSize, QWidget* parent = nullptr);
    double liveFontSize() const { return m_liveFontSize; }
    QList<FontFamilyRowView*> rows() const { return m_rows; }

private:
    void rebuild();
    void refresh();
    void takeLiveSize(double size, bool always);

    QPointer<FontLibraryViewModel> m_model;
    double m_liveFontSize;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<FontFamilyRowView*> m_rows;
};

} // namespace vantyr
