#pragma once

#include "text/TextShaper.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace vantyr {

class PreviewView;

// Where the caret and the selection stand in a shaped line: every user-perceived character
// (grapheme) with the text it covers and the part of the line its glyphs fill. A cluster that
// draws several graphemes (a ligature) is shared out between them; in a right-to-left run a
// grapheme's leading edge is its right one.
class CaretLayout {
public:
    struct Grapheme {
        int start = 0;
        int end = 0;
        double left = 0;
        double right = 0;
        bool rightToLeft = false;
    };

    CaretLayout() = default;
    explicit CaretLayout(const ShapedText& shaped);

    const std::vector<Grapheme>& graphemes() const { return m_graphemes; }
    // The caret's x (in the line's own units) before the grapheme that starts at `position`, or
    // after the last one at the end of the text.
    double caretX(int position) const;
    // The text position whose caret stands nearest to x.
    int positionAt(double x) const;
    // Spans (left, right) that a selection of [from, to) fills.
    QList<std::pair<double, double>> selectionSpans(int from, int to) const;
    // Positions in the order they stand on the line, left to right.
    QList<int> visualPositions() const;
    int textLength() const { return m_length; }

private:
    std::vector<Grapheme> m_graphemes;
    int m_length = 0;
};

// The editor laid over a card's single-line preview while the user types on it. It draws no
// glyphs of its own: the preview draws the text in the card's font, and the editor puts the
// caret and the selection where those glyphs stand.
class CardInlineEditor : public QWidget {
    Q_OBJECT
public:
    explicit CardInlineEditor(PreviewView* preview, QWidget* parent);

    std::function<void()> onTextChanged;
    std::function<void()> onEditingEnded;

    QString text() const { return m_text; }
    void setText(const QString& text);
    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int position, bool keepAnchor = false);
    int selectionStart() const { return std::min(m_anchor, m_cursor); }
    int selectionEnd() const { return std::max(m_anchor, m_cursor); }
    void selectAll();
    // Begins editing: shown over the preview with the caret at the end.
    void begin(const QString& text);
    // Ends editing once; a second call does nothing.
    void end();
    bool isEditing() const { return !isHidden(); }

    // The caret's x in this widget for a text position (for tests and screen readers).
    double caretXInWidget(int position) const;
    // The text position a click at x would put the caret at.
    int positionAtWidgetX(double x) const;
    // The line the preview draws now and how it stands in the widget: x = offset + scale * lineX.
    CaretLayout layout(double* offset, double* scale, double* top, double* bottom) const;

    static QColor selectionColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool event(QEvent* event) override;

private:
    void insert(const QString& text);
    void removeSelection();
    void changed();
    int nextBoundary(int position, int step) const;

    PreviewView* m_preview;
    QString m_text;
    int m_cursor = 0;
    int m_anchor = 0;
    bool m_caretShown = true;
    bool m_ending = false;
    QTimer m_blink;
};

} // namespace vantyr
