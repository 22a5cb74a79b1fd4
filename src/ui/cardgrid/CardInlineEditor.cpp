/*
 * Edits one line of text on top of a PreviewView, drawing only the caret and the selection while
 * the preview draws the letters. The text, cursor and anchor live here as offsets in UTF-16 units;
 * typing, pasting and deleting change them and report through onTextChanged. To place the caret,
 * layout() takes the line the preview shows at that moment, builds a CaretLayout from its glyphs
 * and gives the offset and scale from shaping units to widget pixels. That line can lag behind the
 * text, so positions have to hold up when the two differ in length. begin() opens the edit, and
 * end() closes it from a key or a loss of focus.
 */
#include "ui/cardgrid/CardInlineEditor.h"

#include "system/Localization.h"
#include "ui/cards/PreviewView.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <limits>
#include <map>

namespace vantyr {

// ---- CaretLayout

CaretLayout::CaretLayout(const ShapedText& shaped)
    : m_length(int(shaped.text.size()))
{
    const QString& text = shaped.text;
    // With no text or no glyphs the list of graphemes stays empty, and caretX() then answers 0 for
    // every position.
    if (text.isEmpty()) {
        return;
    }
    // Each cluster: the text from its first unit up to the next cluster's, the span its glyphs
    // fill and the direction of its run.
    struct Cluster {
        double left = 0;
        double right = 0;
        bool rightToLeft = false;
        bool seen = false;
    };
    // Keyed by the cluster's first text unit and sorted by it, so the next entry tells where a
    // cluster's text ends, in whatever order the glyphs come.
    std::map<int, Cluster> clusters;
    for (const ShapedText::Glyph& glyph : shaped.glyphs) {
        Cluster& c = clusters[glyph.cluster];
        const double a = glyph.x;
        const double b = glyph.x + glyph.advance;
        // Several glyphs can share a cluster, such as a letter and its accent; the span grows to
        // hold them all. The inner min and max keep left below right for a negative advance too.
        c.left = c.seen ? std::min(c.left, std::min(a, b)) : std::min(a, b);
        c.right = c.seen ? std::max(c.right, std::max(a, b)) : std::max(a, b);
        c.rightToLeft = glyph.rightToLeft;
        c.seen = true;
    }
    if (clusters.empty()) {
        return;
    }
    // The places where a caret may stand, from 0 to the length of the text with both ends
    // included, so each neighbouring pair encloses one grapheme.
    QList<int> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    boundaries << 0;
    // The finder answers -1 once it has passed the end, which ends the loop.
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) {
        boundaries << int(p);
    }
    if (boundaries.last() != m_length) {
        boundaries << m_length;
    }
    for (int g = 0; g + 1 < boundaries.size(); ++g) {
        const int start = boundaries.at(g);
        const int end = boundaries.at(g + 1);
        // The cluster holding the grapheme's first unit, and its text span.
        auto it = clusters.upper_bound(start);
        // No cluster starts at or before this grapheme, so there is no width to give it and it is
        // left out.
        if (it == clusters.begin()) {
            continue;
        }
        --it;
        const int clusterStart = it->first;
        const auto next = std::next(it);
        const int clusterEnd = next == clusters.end() ? m_length : next->first;
        // The graphemes of a cluster share its width in equal parts.
        const int first =
            int(boundaries.indexOf(clusterStart) >= 0 ? boundaries.indexOf(clusterStart) : g);
        int last = g + 1;
        while (last < boundaries.size() && boundaries.at(last) < clusterEnd) {
            ++last;
        }
        const int parts = std::max(1, last - first);
        const double width = it->second.right - it->second.left;
        // A ligature of three letters, 30 wide, gives its first letter the fractions 0 to 1/3.
        // Read left to right that is 0 to 10; read right to left it is counted from the right
        // edge, 20 to 30.
        const double f0 = double(g - first) / parts;
        const double f1 = double(g - first + 1) / parts;
        Grapheme grapheme;
        grapheme.start = start;
        grapheme.end = end;
        grapheme.rightToLeft = it->second.rightToLeft;
        if (grapheme.rightToLeft) {
            grapheme.left = it->second.right - f1 * width;
            grapheme.right = it->second.right - f0 * width;
        } else {
            grapheme.left = it->second.left + f0 * width;
            grapheme.right = it->second.left + f1 * width;
        }
        m_graphemes.push_back(grapheme);
    }
}

// Answers in the units of the shaped line, not in widget pixels. The leading edge of a grapheme is
// its left side, or its right side in a right-to-left run.
double CaretLayout::caretX(int position) const
{
    if (m_graphemes.empty()) {
        return 0;
    }
    for (const Grapheme& g : m_graphemes) {
        if (g.start == position) {
            return g.rightToLeft ? g.right : g.left;
        }
    }
    // At the end of the text: after the last grapheme, on its trailing edge.
    const Grapheme& last = m_graphemes.back();
    // Also catches positions beyond the shaped text, as when the cursor has moved on with typing
    // and the preview still shows the shorter line.
    if (position >= last.end) {
        return last.rightToLeft ? last.left : last.right;
    }
    // Inside a grapheme (never where the editor puts the caret): its leading edge.
    for (const Grapheme& g : m_graphemes) {
        if (position > g.start && position < g.end) {
            return g.rightToLeft ? g.right : g.left;
        }
    }
    return 0;
}

int CaretLayout::positionAt(double x) const
{
    // The caret stop nearest to x. Where runs of two directions meet, one place on the line is
    // two places in the text; the nearest stop is the one whose caret is drawn under the click.
    int best = 0;
    double distance = std::numeric_limits<double>::max();
    for (int position : visualPositions()) {
        const double d = std::abs(caretX(position) - x);
        // Strictly less, so of two stops at the same distance the one further left is kept.
        if (d < distance) {
            best = position;
            distance = d;
        }
    }
    return best;
}

// Takes the graphemes that lie wholly between the two positions, in text order. Text of mixed
// direction can give several spans, since what is adjacent in the text need not be adjacent on the
// line.
QList<std::pair<double, double>> CaretLayout::selectionSpans(int from, int to) const
{
    QList<std::pair<double, double>> spans;
    for (const Grapheme& g : m_graphemes) {
        if (g.start >= from && g.end <= to && g.end > g.start) {
            // Neighbours on the line merge into one span.
            if (!spans.isEmpty() && std::abs(spans.last().second - g.left) < 0.01) {
                spans.last().second = g.right;
            } else if (!spans.isEmpty() && std::abs(spans.last().first - g.right) < 0.01) {
                spans.last().first = g.left;
            } else {
                spans.append({g.left, g.right});
            }
        }
    }
    return spans;
}

// Lists the start of each grapheme and the end of the text from left to right as drawn. The arrow
// keys walk this list, and clicks search it.
QList<int> CaretLayout::visualPositions() const
{
    QList<std::pair<double, int>> positions;
    for (const Grapheme& g : m_graphemes) {
        positions.append({caretX(g.start), g.start});
    }
    positions.append({caretX(m_length), m_length});
    // Stops drawn at the same x keep their order in the text, so the arrow keys meet them in the
    // same order each time.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<int> result;
    for (const auto& p : positions) {
        result.append(p.second);
    }
    return result;
}

// ---- CardInlineEditor

CardInlineEditor::CardInlineEditor(PreviewView* preview, QWidget* parent)
    : QWidget(parent)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("inlineEditor"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    m_blink.setInterval(530);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        update();
    });
    hide();
    // The caret and the selection follow the typed text's line once it has come.
    connect(preview, &PreviewView::previewReady, this, [this] {
        if (!isHidden()) {
            update();
        }
    });
}

QColor CardInlineEditor::selectionColor()
{
    return QColor::fromRgbF(0.29f, 0.56f, 0.99f, 0.22f);
}

// Starts with the caret at the end and nothing selected. onTextChanged is not called, as the text
// comes from the owner.
void CardInlineEditor::begin(const QString& text)
{
    // Its own name, in the language of the moment: the toolbar's field, "Preview text", sets the
    // text of every card.
    setAccessibleName(L("Card text"));
    m_ending = false;
    m_text = text;
    m_cursor = m_anchor = int(text.size());
    // The geometry is relative to the parent, so the editor covers the preview only if both have
    // the same parent.
    setGeometry(m_preview->geometry());
    show();
    raise();
    setFocus(Qt::MouseFocusReason);
    m_caretShown = true;
    m_blink.start();
    update();
}

void CardInlineEditor::end()
{
    // Hiding the editor takes its focus away, and focusOutEvent() calls end() again. The flag
    // turns that nested call back, so that onEditingEnded runs once for each edit.
    if (isHidden() || m_ending) {
        return;
    }
    m_ending = true;
    m_blink.stop();
    if (onEditingEnded) {
        // Runs while the editor is still visible and its text unchanged, so the owner can read the
        // result here.
        onEditingEnded();
    }
    hide();
    m_ending = false;
}

// Reports through onTextChanged just as typing does, so a handler of that callback that calls this
// without a condition would never return. The cursor stays where it was if the new text is long
// enough, and any selection is dropped.
void CardInlineEditor::setText(const QString& text)
{
    m_text = text;
    m_cursor = m_anchor = std::min(m_cursor, int(text.size()));
    changed();
}

void CardInlineEditor::setCursorPosition(int position, bool keepAnchor)
{
    m_cursor = std::clamp(position, 0, int(m_text.size()));
    // With keepAnchor the anchor stays behind, and what lies between it and the cursor is the
    // selection.
    if (!keepAnchor) {
        m_anchor = m_cursor;
    }
    m_caretShown = true;
    // Restarts the interval, so the caret stays visible for a full period after each move instead
    // of blinking off at once.
    m_blink.start();
    update();
}

void CardInlineEditor::selectAll()
{
    m_anchor = 0;
    m_cursor = int(m_text.size());
    update();
}

// Maps the shaped line into the widget: widget x = offset + scale * shaped x, with top and bottom
// as the caret's vertical extent. All four pointers have to be valid. The result must agree with
// where the preview draws the line, or the caret drifts off the letters.
CaretLayout CardInlineEditor::layout(double* offset, double* scale, double* top,
                                     double* bottom) const
{
    const PreviewInputs& inputs = m_preview->inputs();
    // The line the preview draws now: the typed text's once a worker has made it, until then the
    // one it still shows. Never made here, from the font's file, on the window's thread.
    const std::shared_ptr<const PreviewLine> line = m_preview->shownLine();
    // Nothing is shown yet: top and bottom are equal, so the caret has no height, and a scale of 0
    // has to be guarded by whoever divides by it.
    if (!line) {
        *offset = 0;
        *scale = 0;
        *top = 0;
        *bottom = 0;
        return {};
    }
    const double size = PreviewDrawing::fittedSize(*line, width(), inputs.baseSize, inputs.lineFit);
    const double s = size / ShapingFont::referenceSize;
    // The line is centred by its ink, not by its advances. With a width of 200, ink from 10 to 90
    // and a scale of 0.5, the offset is 100 - 50 * 0.5 = 75, which puts the ink's middle, 50, at
    // 100.
    const QRectF& ink = line->shaped.ink;
    *scale = s;
    *offset = width() / 2.0 - (ink.left() + ink.width() / 2) * s;
    const double baseline = height() / 2.0 - (ink.top() + ink.height() / 2) * s;
    *top = baseline - line->shaped.ascent * s;
    *bottom = baseline + line->shaped.descent * s;
    // The preview may still show a line after the text was emptied. The empty layout puts the
    // caret at that line's origin, with the line's height.
    if (m_text.isEmpty()) {
        return {};
    }
    return CaretLayout(line->shaped);
}

double CardInlineEditor::caretXInWidget(int position) const
{
    double offset = 0, scale = 1, top = 0, bottom = 0;
    const CaretLayout caret = layout(&offset, &scale, &top, &bottom);
    return offset + scale * caret.caretX(position);
}

int CardInlineEditor::positionAtWidgetX(double x) const
{
    double offset = 0, scale = 1, top = 0, bottom = 0;
    const CaretLayout caret = layout(&offset, &scale, &top, &bottom);
    // The inverse of caretXInWidget(). The lower limit keeps the division defined when no line is
    // shown and the scale is 0.
    return caret.positionAt((x - offset) / std::max(scale, 1e-9));
}

void CardInlineEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    double offset = 0, scale = 1, top = 0, bottom = 0;
    const CaretLayout caret = layout(&offset, &scale, &top, &bottom);
    // A line taller than the widget has its caret and selection cut to the visible height.
    top = std::max(0.0, top);
    bottom = std::min(double(height()), bottom);
    // Either the selection or the caret is drawn, not both. The selection stays regardless of
    // blinking and focus.
    if (selectionStart() != selectionEnd()) {
        for (const auto& [left, right] : caret.selectionSpans(selectionStart(), selectionEnd())) {
            p.fillRect(QRectF(offset + scale * left, top, scale * (right - left), bottom - top),
                       selectionColor());
        }
    } else if (m_caretShown && hasFocus()) {
        const double x = offset + scale * caret.caretX(m_cursor);
        // Rounded first, so the caret looks equally sharp at each position: x = 74.6 becomes 75
        // and fills 74.5 to 76.
        p.fillRect(QRectF(std::round(x) - 0.5, top, 1.5, bottom - top), Palette::label(this));
    }
}

// Moves by whole graphemes, so that a letter with its combining accent or a surrogate pair is not
// split. At the end of the text in that direction the position comes back unchanged.
int CardInlineEditor::nextBoundary(int position, int step) const
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    finder.setPosition(position);
    const qsizetype next = step > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return next < 0 ? position : int(next);
}

void CardInlineEditor::insert(const QString& text)
{
    // Comes first because it moves the cursor to the start of the removed text, where the new text
    // belongs.
    removeSelection();
    // One line: breaks typed or pasted become spaces.
    QString clean = text;
    // One character replaces one, so the length stays the same; a "\r\n" pair becomes two spaces.
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_text.insert(m_cursor, clean);
    m_cursor += int(clean.size());
    m_anchor = m_cursor;
    changed();
}

// Changes the text without reporting it; callers have to call changed() once their whole edit is
// done.
void CardInlineEditor::removeSelection()
{
    if (selectionStart() == selectionEnd()) {
        return;
    }
    const int from = selectionStart();
    m_text.remove(from, selectionEnd() - from);
    m_cursor = m_anchor = from;
}

void CardInlineEditor::changed()
{
    m_caretShown = true;
    if (onTextChanged) {
        onTextChanged();
    }
    QAccessibleValueChangeEvent event(this, m_text);
    QAccessible::updateAccessibility(&event);
    update();
}

// The shortcuts are tested first, then the editing keys, and only what is left can be typed text.
// Keys with no use here go to the base class.
void CardInlineEditor::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        // Copying or cutting without a selection leaves the clipboard as it was.
        if (selectionStart() != selectionEnd()) {
            QGuiApplication::clipboard()->setText(
                m_text.mid(selectionStart(), selectionEnd() - selectionStart()));
            if (event->matches(QKeySequence::Cut)) {
                removeSelection();
                changed();
            }
        }
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        insert(QGuiApplication::clipboard()->text());
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        // Every way out keeps what was typed.
        end();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The caret moves the way the arrow points, also in right-to-left text.
        double offset = 0, scale = 1, top = 0, bottom = 0;
        const QList<int> order = layout(&offset, &scale, &top, &bottom).visualPositions();
        // While the shown line lags behind, the cursor may have no stop in it: a cursor at 3 over
        // a shown line of two letters gives -1, and the arrow key is passed over.
        const qsizetype at = order.indexOf(m_cursor);
        if (!shift && selectionStart() != selectionEnd()) {
            setCursorPosition(event->key() == Qt::Key_Left ? selectionStart() : selectionEnd());
        } else if (at >= 0) {
            // At either end of the line the caret stays where it is; Shift keeps the anchor and so
            // extends the selection.
            const qsizetype next = std::clamp<qsizetype>(
                at + (event->key() == Qt::Key_Left ? -1 : 1), 0, order.size() - 1);
            setCursorPosition(order.at(next), shift);
        }
        return;
    }
    case Qt::Key_Home:
        setCursorPosition(0, shift);
        return;
    case Qt::Key_End:
        setCursorPosition(int(m_text.size()), shift);
        return;
    case Qt::Key_Backspace:
        // With nothing selected, the grapheme before the cursor is made the selection, so one
        // removal serves both cases. Delete does the same with the one after it.
        if (selectionStart() == selectionEnd() && m_cursor > 0) {
            m_anchor = nextBoundary(m_cursor, -1);
        }
        removeSelection();
        changed();
        return;
    case Qt::Key_Delete:
        if (selectionStart() == selectionEnd() && m_cursor < m_text.size()) {
            m_anchor = nextBoundary(m_cursor, 1);
        }
        removeSelection();
        changed();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Shortcuts with Control or Meta type nothing, and control characters are held back by the
    // test for a printable one.
    if (!typed.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
        typed.at(0).isPrint()) {
        insert(typed);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CardInlineEditor::mousePressEvent(QMouseEvent* event)
{
    // The position comes from the shown line, which may be longer than the text by now;
    // setCursorPosition() bounds it.
    setCursorPosition(positionAtWidgetX(event->position().x()),
                      event->modifiers() & Qt::ShiftModifier);
}

void CardInlineEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        setCursorPosition(positionAtWidgetX(event->position().x()), true);
    }
}

void CardInlineEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // QWidget would ignore the release and so pass it to the parent, which must not see the end of
    // a click made in the text.
    event->accept();
}

void CardInlineEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The word under the pointer.
    const int at = positionAtWidgetX(event->position().x());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text);
    words.setPosition(at);
    // A pointer at the start of a word begins there, otherwise the search goes back. In "one two",
    // both 4 and 5 select 4 to 7; at the very end, 7, it steps back to 4 as well.
    const qsizetype from =
        words.isAtBoundary() && at < m_text.size() ? at : words.toPreviousBoundary();
    // The search backwards moved the finder, so it is set again before looking for the end.
    words.setPosition(at);
    const qsizetype to = words.toNextBoundary();
    m_anchor = int(std::max<qsizetype>(0, from));
    m_cursor = int(to < 0 ? m_text.size() : to);
    update();
}

void CardInlineEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Clicking elsewhere ends the edit and keeps the text, as Return does.
    if (event->reason() != Qt::PopupFocusReason) {
        end();
    }
}

void CardInlineEditor::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text enters only once it is committed, by the same path as typed keys, so it
    // replaces the selection too.
    if (!event->commitString().isEmpty()) {
        insert(event->commitString());
    }
    event->accept();
}

QVariant CardInlineEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    // Where the input method places its own window: the caret's place in widget coordinates, which
    // follows the shown line.
    case Qt::ImCursorRectangle: {
        double offset = 0, scale = 1, top = 0, bottom = 0;
        const CaretLayout caret = layout(&offset, &scale, &top, &bottom);
        return QRectF(offset + scale * caret.caretX(m_cursor), top, 1, bottom - top);
    }
    case Qt::ImSurroundingText:
        return m_text;
    case Qt::ImCursorPosition:
        return m_cursor;
    case Qt::ImAnchorPosition:
        return m_anchor;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool CardInlineEditor::event(QEvent* event)
{
    // Tab ends the edit instead of moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event() uses Tab to move the focus before keyPressEvent() would see it, so both
        // keys are handed over here; returning true marks them as handled.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace vantyr
