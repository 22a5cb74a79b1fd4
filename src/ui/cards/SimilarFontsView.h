#pragma once

#include "library/FontLibraryViewModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vantyr {

class CleanSlider;
class FontCardView;

// Fonts like one chosen font, as cards under a Back button and a preview-size slider. It shows
// the library model's similar-fonts state and keeps none of its own: a progress indicator while
// the search runs, an empty state without results, else one card per font. Nothing in the
// program opens it yet; whoever adds a search sets similarToFont, isLoadingSimilar and
// similarFonts (see DEVELOPERS.md, "Similar fonts").
class SimilarFontsView : public QWidget {
    Q_OBJECT
public:
    SimilarFontsView(FontLibraryViewModel& viewModel, const Font& sourceFont,
                     double gridSpacing = 12, double gridPadding = 12, QWidget* parent = nullptr);

    struct Columns {
        int count = 1;
        double width = 0;
    };
    static Columns columns(double availableWidth, double fontSize, const QString& previewText,
                           double spacing, double padding);
    static QString displayName(const Font& font);

    QStackedWidget* content() const { return m_stack; }
    QWidget* progress() const { return m_progress; }
    QWidget* emptyState() const { return m_empty; }
    QScrollArea* grid() const { return m_scroll; }
    QList<FontCardView*> cards() const { return m_cards; }
    CleanSlider* sizeSlider() const { return m_slider; }
    Columns currentColumns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutCards();

    QPointer<FontLibraryViewModel> m_model;
    Font m_source;
    double m_spacing;
    double m_padding;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<FontCardView*> m_cards;
    QList<Font> m_shownFonts;
    CleanSlider* m_slider = nullptr;
    Columns m_columns;
};

} // namespace vantyr
