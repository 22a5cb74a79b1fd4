#pragma once

#include "ui/cards/PreviewView.h"

#include <QLineEdit>
#include <QTimer>
#include <vector>

namespace vantyr {

// A read-only preview with a line limit: one line fitted to the width, or a paragraph of at
// most `maxLines` lines whose height follows the wrapped text. It reports its height through
// heightForWidth, so a layout gives it exactly the lines it draws; until the shaped text has
// arrived it keeps the height of one line.
class NativeFontPreview : public PreviewView {
    Q_OBJECT
public:
    explicit NativeFontPreview(QWidget* parent = nullptr);
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // The line distance of the paragraph: its spacing font's once measured, else the inputs'
    // lineHeight, else 1.3 x size.
    double lineDistance() const;
    // The lines the text takes at `width`, capped at maxLines (1 before the text is shaped and
    // its line distance known).
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    int m_maxLines = 1;
};

// A sample the user types into, drawn in the font itself (with its axis values) by the preview
// renderer; editing, the caret, selection, undo and input methods are the line edit's own. One
// line is fitted to the width down to 0.4 of the size, and, with a box height, to that height
// too. A paragraph (inputs with `paragraph` and more than one line allowed) keeps its size and
// wraps as the read-only paragraph does, the field growing from one line to `maxLines`; beyond
// them it scrolls to the caret's line. Until the shaped text has arrived it is drawn in the
// interface font.
class EditableFontPreview : public QLineEdit {
    Q_OBJECT
public:
    explicit EditableFontPreview(QWidget* parent = nullptr);
    ~EditableFontPreview() override;

    // Font, size, colours and axes; the text is the line edit's own.
    void setPreviewInputs(const PreviewInputs& inputs);
    const PreviewInputs& previewInputs() const { return m_inputs; }
    void setAvailableBoxHeight(double height);
    void setMaxLines(int lines);
    // The lines the text takes at the current width (1 before it is shaped, or on one line).
    int lineCount() const;
    // The size the current text is drawn at.
    double drawnSize() const;
    bool isPreviewReady() const
    {
        return m_loader.line() != nullptr && (!isParagraph() || m_spacing.distance());
    }
    // The x of the caret position `position` in widget coordinates.
    double xForPosition(int position) const;
    int positionForX(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return isParagraph(); }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // True when editing begins (the field takes the focus), false when it ends.
    void focusChanged(bool focused);
    void previewReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ensureLine();
    struct Placement {
        double size = 0;
        double scale = 0;
        double tx = 0;
        double ty = 0;
    };
    Placement placement() const;

    // The wrapped lines of a paragraph: where each starts in the text and in the glyphs.
    struct Wrapped {
        int textStart = 0;
        size_t firstGlyph = 0;
        size_t endGlyph = 0;
    };
    bool isParagraph() const { return m_inputs.paragraph && m_maxLines > 1; }
    std::vector<Wrapped> wrappedLines(int width) const;
    double lineDistance() const;
    double paragraphTop() const;
    int lineOfPosition(const std::vector<Wrapped>& lines, int position) const;
    // Where a text position of a wrapped line lies: its x, and the baseline of its line.
    QPointF paragraphPoint(const std::vector<Wrapped>& lines, int position) const;
    int paragraphPosition(const std::vector<Wrapped>& lines, const QPointF& point) const;
    void paintParagraph(QPainter& painter);
    int positionAt(const QPointF& point) const;

    PreviewInputs m_inputs;
    PreviewLineLoader m_loader;
    ParagraphSpacing m_spacing;
    double m_boxHeight = 0;
    int m_maxLines = 1;
    int m_firstLine = 0; // the paragraph line at the top of the field
    QTimer m_blink;
    bool m_caretOn = true;
    int m_dragAnchor = -1;
};

} // namespace vantyr
