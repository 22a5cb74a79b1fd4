#pragma once

#include "library/FontLibraryViewModel.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class QMimeData;

namespace vantyr {

class PaintedButton;

// The call-to-action button of empty places: the caption font on a rounded plate, dark on light
// (primary) or a faint wash with secondary text (secondary). No hover effect.
class EmptyStateCTAButton : public QPushButton {
    Q_OBJECT
public:
    enum class Style { primary, secondary };
    EmptyStateCTAButton(const QString& title, Style style, QWidget* parent = nullptr);
    Style style() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

// What the content area shows when it has no font to show. One widget per state, each rebuilt
// from the model on refresh(); none keeps state of its own.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { scanning, welcome, emptySelection, noMatch };
    EmptyStateView(Kind kind, FontLibraryViewModel& model, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    void refresh();
    QString symbolName() const { return m_symbol; }
    QString titleText() const;
    QString detailText() const;
    // The links and buttons that are shown now, by object name.
    PaintedButton* clearSearchLink() const { return m_clearSearch; }
    PaintedButton* clearFiltersLink() const { return m_clearFilters; }
    QPushButton* chooseFolderButton() const { return m_chooseFolder; }
    // Where the keyboard goes after "Clear Search" or "Clear Filters" pressed from the keyboard:
    // the link goes with what it cleared, and the keyboard would fall to the next stop of the
    // window's chain.
    std::function<void()> onLinkUsedByKeyboard;
    // While set, the state paints its whole rectangle with it first: it stands over another page
    // then, and looks as it does on the window's backdrop.
    void setBackdrop(std::function<void(QPainter&)> paint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static bool holdsFolder(const QMimeData* mime);
    void keepKeyboardFrom(QWidget* link);

    Kind m_kind;
    QPointer<FontLibraryViewModel> m_model;
    QString m_symbol;
    QWidget* m_symbolView = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    int m_detailMaxWidth = 520;
    QLabel* m_caption = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    PaintedButton* m_clearSearch = nullptr;
    PaintedButton* m_clearFilters = nullptr;
    double m_spin = 0;
    int m_spinTimer = 0;
    std::function<void(QPainter&)> m_backdrop;

protected:
    void timerEvent(QTimerEvent* event) override;
};

} // namespace vantyr
