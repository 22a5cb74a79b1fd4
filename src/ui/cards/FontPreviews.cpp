/*
 * Draws font samples in two widgets: a read-only one that reports the height its text needs, and a
 * line edit whose own text drawing is replaced by shaped glyphs. In the editable one, a change of
 * text or inputs resets the loader, painting or typing requests the shaped line, and its arrival
 * triggers a repaint. Drawing, caret placement and mouse hit testing share one geometry:
 * placement() for a single line, wrappedLines() for a paragraph. Shaped glyphs are measured at
 * ShapingFont::referenceSize and scaled to the drawn size. Until the line has arrived, painting
 * and mouse input fall back to QLineEdit.
 */
#include "ui/cards/FontPreviews.h"

#include "ui/cards/TextMetrics.h"

#include "ui/kit/Style.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vantyr {

// ---- NativeFontPreview

NativeFontPreview::NativeFontPreview(QWidget* parent)
    : PreviewView(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and the height could not follow the
    // wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A paragraph's height follows its shaped text; a single line's does not, and a new
    // geometry would lay out every widget up to the window for each card's preview.
    connect(this, &PreviewView::previewReady, this, [this] {
        if (inputs().paragraph) {
            updateGeometry();
        }
    });
}

void NativeFontPreview::setMaxLines(int lines)
{
    // At least one line is kept, because lineCount uses this value as the upper bound of a clamp
    // that starts at 1.
    m_maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

double NativeFontPreview::lineDistance() const
{
    if (const std::optional<double> distance = paragraphLineDistance()) {
        return *distance;
    }
    return inputs().lineHeight > 0 ? inputs().lineHeight : 1.3 * inputs().baseSize;
}

int NativeFontPreview::lineCount(int width) const
{
    // The checks that need no wrapping come first. A paragraph whose line distance is still
    // unknown counts as one line, so its height grows once, when the measurements are in.
    if (!inputs().paragraph || m_maxLines == 1 || !paragraphLineDistance()) {
        return 1;
    }
    const auto line = measuredLine();
    if (!line || width <= 0) {
        return 1;
    }
    const qsizetype lines =
        PreviewDrawing::paragraphLineStarts(*line, width, inputs().baseSize,
                                            TextMetrics::paragraphInsets(*line, inputs().baseSize))
            .size();
    // Text that wraps to nothing still takes one line. With a limit of 3, 7 wrapped lines count as
    // 3 and 0 as 1.
    return int(std::clamp<qsizetype>(lines, 1, m_maxLines));
}

int NativeFontPreview::heightForWidth(int width) const
{
    if (!inputs().paragraph) {
        // A single line's height depends on the size alone, not on the width or the text: size 30
        // gives 43.5 + 16 = 59.5, rounded up to 60.
        return int(std::ceil(inputs().baseSize * 1.45 + 16));
    }
    // The paragraph starts its inset below the top; the same room stays below it.
    const auto line = measuredLine();
    const double top = line ? TextMetrics::paragraphInsets(*line, inputs().baseSize).top
                            : PreviewDrawing::paragraphTopInset;
    // With an inset of 6, three lines and a line distance of 26, the height is 12 + 78 = 90.
    // Rounding up keeps the last line from losing a fraction of a pixel.
    return int(std::ceil(2 * top + lineCount(width) * lineDistance()));
}

QSize NativeFontPreview::sizeHint() const
{
    // Before the first layout the widget may have no width, so an assumed 240 gives the wrapping
    // something to work with.
    const int width = this->width() > 0 ? this->width() : 240;
    return {width, heightForWidth(width)};
}

// ---- EditableFontPreview

namespace {
constexpr double sideInset = 8;
// The smallest share of the requested size that fitting may shrink a single line to; longer text
// then runs past the field's edge instead of becoming unreadable.
constexpr double minimumScale = 0.4;
} // namespace

EditableFontPreview::EditableFontPreview(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("editablePreview"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    // The transparent base lets whatever lies behind the field show through, as the sample has no
    // background of its own.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    // The interval is in milliseconds. The timer runs between focusInEvent and focusOutEvent, so
    // an unfocused field causes no blink repaints.
    m_blink.setInterval(530);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        update();
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        // The shaped line belongs to one combination of text, font and axis values, so an edit has
        // to reset the loader with the new text. A single line is then requested by the next
        // paint.
        m_loader.reset({text(), m_inputs.font, VariationKey::of(m_inputs.variations)});
        m_caretOn = true;
        if (isParagraph()) {
            // Shaped at once, so that the field has the height of its lines as the user types.
            ensureLine();
            updateGeometry();
        }
        update();
    });
    // Restarting with a visible caret keeps it from vanishing while the user moves it with the
    // keys.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        m_caretOn = true;
        update();
    });
}

EditableFontPreview::~EditableFontPreview() = default;

void EditableFontPreview::setPreviewInputs(const PreviewInputs& inputs)
{
    PreviewInputs normalized = inputs;
    // The text is cleared before comparing, so inputs that differ in nothing but their text count
    // as unchanged and cause no reset. The text to shape comes from the line edit.
    normalized.text.clear();
    if (normalized == m_inputs) {
        return;
    }
    m_inputs = normalized;
    m_spacing.reset(m_inputs);
    m_loader.reset({text(), m_inputs.font, VariationKey::of(m_inputs.variations)});
    // Until the text is shaped it shows in the interface font at a size that fits the box.
    QFont f = font();
    f.setPointSizeF(std::clamp(m_inputs.baseSize * 0.6, 9.0, 28.0));
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Text, m_inputs.fallbackColor);
    setPalette(p);
    updateGeometry();
    update();
}

void EditableFontPreview::setAvailableBoxHeight(double height)
{
    m_boxHeight = height;
    update();
}

void EditableFontPreview::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    QSizePolicy policy(QSizePolicy::Expanding,
                       m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // The policy follows the line limit, whereas isParagraph() also needs the inputs' paragraph
    // flag. A field with several lines allowed but without that flag is still laid out and drawn
    // as one line.
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
}

void EditableFontPreview::ensureLine()
{
    // Shared by both requests, which may finish in either order. In a paragraph previewReady is
    // held back until the line and its spacing are both there, since isPreviewReady() asks for
    // both.
    auto arrived = [this] {
        if (isParagraph()) {
            updateGeometry();
        }
        update();
        if (isPreviewReady()) {
            Q_EMIT previewReady();
        }
    };
    m_loader.ensure(m_inputs.variations, this, arrived);
    if (isParagraph()) {
        m_spacing.ensure(this, arrived);
    }
}

// ---- paragraph

double EditableFontPreview::lineDistance() const
{
    // The measured distance of the spacing font wins, then the inputs' line height, then 1.3 times
    // the size, so a size of 20 falls back to 26. The result also serves as a divisor in
    // paragraphPosition.
    if (const std::optional<double> distance = m_spacing.distance()) {
        return *distance;
    }
    return m_inputs.lineHeight > 0 ? m_inputs.lineHeight : 1.3 * m_inputs.baseSize;
}

double EditableFontPreview::paragraphTop() const
{
    const PreviewLine* line = m_loader.line().get();
    return line ? TextMetrics::paragraphInsets(*line, m_inputs.baseSize).top
                : PreviewDrawing::paragraphTopInset;
}

// Turns the text positions where lines start into glyph ranges, with endGlyph one past the last
// glyph. The result is empty when there is no shaped line or it has no glyphs, and callers must
// check that before using paragraphPoint or paragraphPosition.
std::vector<EditableFontPreview::Wrapped> EditableFontPreview::wrappedLines(int width) const
{
    std::vector<Wrapped> lines;
    const PreviewLine* line = m_loader.line().get();
    if (!line || line->shaped.glyphs.empty()) {
        return lines;
    }
    const auto& glyphs = line->shaped.glyphs;
    const QList<int> starts = PreviewDrawing::paragraphLineStarts(
        *line, width, m_inputs.baseSize, TextMetrics::paragraphInsets(*line, m_inputs.baseSize));
    size_t glyph = 0;
    for (const int start : starts) {
        // Line starts are text positions, so the glyph whose cluster matches has to be searched
        // for. The search continues from the previous line's glyph and stops at the last glyph at
        // the latest, which keeps the index in range.
        while (glyph + 1 < glyphs.size() && glyphs[glyph].cluster != start) {
            ++glyph;
        }
        if (!lines.empty()) {
            lines.back().endGlyph = glyph;
        }
        // A line runs to the end of the glyphs until the next one cuts it short. With nine
        // one-character glyphs and starts 0 and 5, the first range goes from 0–9 to 0–5 and the
        // second is 5–9.
        lines.push_back({start, glyph, glyphs.size()});
    }
    return lines;
}

int EditableFontPreview::lineCount() const
{
    // Not capped at m_maxLines, unlike the height: a text of eight lines in a field of three
    // reports 8.
    return isParagraph() ? std::max<int>(1, int(wrappedLines(width()).size())) : 1;
}

int EditableFontPreview::heightForWidth(int width) const
{
    if (!isParagraph()) {
        // sizeHint() calls back here for paragraphs alone, so the two do not recurse endlessly.
        return sizeHint().height();
    }
    const int lines = std::clamp(int(wrappedLines(width).size()), 1, m_maxLines);
    return int(std::ceil(2 * paragraphTop() + lines * lineDistance()));
}

int EditableFontPreview::lineOfPosition(const std::vector<Wrapped>& lines, int position) const
{
    int found = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[size_t(i)].textStart <= position) {
            found = i;
        }
    }
    return found;
}

QPointF EditableFontPreview::paragraphPoint(const std::vector<Wrapped>& lines, int position) const
{
    const PreviewLine& line = *m_loader.line();
    const auto& glyphs = line.shaped.glyphs;
    const double s = m_inputs.baseSize / ShapingFont::referenceSize;
    const int index = lineOfPosition(lines, position);
    const Wrapped& wrapped = lines[size_t(index)];
    // Glyph x values run along the whole unwrapped text, so the x of the line's first glyph is
    // subtracted to bring the line back to the left inset.
    const double origin = glyphs[wrapped.firstGlyph].x;
    // The end of the line is the default, used when no glyph in it starts at or after the
    // position, as with the caret behind the last character.
    double x = wrapped.endGlyph < glyphs.size() ? glyphs[wrapped.endGlyph].x : line.shaped.advance;
    for (size_t g = wrapped.firstGlyph; g < wrapped.endGlyph; ++g) {
        if (glyphs[g].cluster >= position) {
            x = glyphs[g].x;
            break;
        }
    }
    const double side = TextMetrics::paragraphInsets(line, m_inputs.baseSize).side;
    const double ascent = line.shaped.ascent * s;
    const double descent = line.shaped.descent * s;
    // Lines scrolled off above m_firstLine get a negative offset. The ascent and descent are then
    // centred within the line distance to find the baseline.
    const double top = paragraphTop() + (index - m_firstLine) * lineDistance();
    return {side + (x - origin) * s, top + (lineDistance() - ascent - descent) / 2 + ascent};
}

int EditableFontPreview::paragraphPosition(const std::vector<Wrapped>& lines,
                                           const QPointF& point) const
{
    const PreviewLine& line = *m_loader.line();
    const auto& glyphs = line.shaped.glyphs;
    const double s = m_inputs.baseSize / ShapingFont::referenceSize;
    const int shown = int(std::floor((point.y() - paragraphTop()) / lineDistance()));
    const int index = std::clamp(m_firstLine + shown, 0, int(lines.size()) - 1);
    const Wrapped& wrapped = lines[size_t(index)];
    const double side = TextMetrics::paragraphInsets(line, m_inputs.baseSize).side;
    const double local = glyphs[wrapped.firstGlyph].x + (point.x() - side) / s;
    for (size_t g = wrapped.firstGlyph; g < wrapped.endGlyph; ++g) {
        // The middle of a glyph divides it: a click left of it puts the caret before the glyph,
        // one right of it moves on to the next.
        if (local < glyphs[g].x + glyphs[g].advance / 2) {
            return glyphs[g].cluster;
        }
    }
    // Past the end of a wrapped line: before the first character of the next one.
    return size_t(index + 1) < lines.size() ? lines[size_t(index + 1)].textStart
                                            : int(text().size());
}

int EditableFontPreview::positionAt(const QPointF& point) const
{
    if (isParagraph()) {
        const std::vector<Wrapped> lines = wrappedLines(width());
        if (!lines.empty()) {
            return paragraphPosition(lines, point);
        }
    }
    return positionForX(point.x());
}

void EditableFontPreview::paintParagraph(QPainter& painter)
{
    const PreviewLine& line = *m_loader.line();
    const auto& glyphs = line.shaped.glyphs;
    const std::vector<Wrapped> lines = wrappedLines(width());
    if (lines.empty()) {
        return;
    }
    // The caret's line stays in view.
    const int caretLine = lineOfPosition(lines, cursorPosition());
    const int shown = std::min(m_maxLines, int(lines.size()));
    m_firstLine = std::clamp(m_firstLine, caretLine - shown + 1, caretLine);
    m_firstLine = std::clamp(m_firstLine, 0, int(lines.size()) - shown);
    const double s = m_inputs.baseSize / ShapingFont::referenceSize;
    const double ascent = line.shaped.ascent * s;
    const double descent = line.shaped.descent * s;
    const int selStart = hasSelectedText() ? selectionStart() : -1;
    const int selEnd = selStart < 0 ? -1 : selStart + int(selectedText().size());
    QColor wash = Palette::accent(this);
    wash.setAlphaF(hasFocus() ? 0.3f : 0.15f);
    const QColor color = line.usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    for (int i = m_firstLine; i < m_firstLine + shown; ++i) {
        const Wrapped& wrapped = lines[size_t(i)];
        const QPointF start = paragraphPoint(lines, wrapped.textStart);
        const double baseline = start.y();
        if (selStart >= 0) {
            const int lineEnd =
                size_t(i + 1) < lines.size() ? lines[size_t(i + 1)].textStart : int(text().size());
            // The selection is cut to this line. With line starts 0 and 12, a selection from 5 to
            // 20 paints 5 to 12 on the first line and 12 to 20 on the second.
            const int from = std::max(selStart, wrapped.textStart);
            const int to = std::min(selEnd, lineEnd);
            if (from < to) {
                const double x0 = paragraphPoint(lines, from).x();
                // A selection running on to the next line ends at a position that paragraphPoint
                // places at that line's start. The right edge of this line's last glyph is used
                // instead.
                const double x1 = to == lineEnd && size_t(i + 1) < lines.size()
                                      ? start.x() + (glyphs[wrapped.endGlyph - 1].x +
                                                     glyphs[wrapped.endGlyph - 1].advance -
                                                     glyphs[wrapped.firstGlyph].x) *
                                                        s
                                      : paragraphPoint(lines, to).x();
                painter.fillRect(QRectF(std::min(x0, x1), baseline - ascent, std::abs(x1 - x0),
                                        ascent + descent),
                                 wash);
            }
        }
        QPainterPath path;
        // Winding fill keeps overlapping contours solid, where the default odd-even rule would
        // leave holes.
        path.setFillRule(Qt::WindingFill);
        for (size_t g = wrapped.firstGlyph; g < wrapped.endGlyph; ++g) {
            path.addPath(glyphs[g].path);
        }
        painter.save();
        // The glyph paths keep their x from the unwrapped text, so the line's first glyph is
        // shifted back to the start. The translation precedes the scaling and is in widget pixels.
        painter.translate(start.x() - glyphs[wrapped.firstGlyph].x * s, baseline);
        painter.scale(s, s);
        painter.fillPath(path, color);
        painter.restore();
    }
    if (hasFocus() && m_caretOn && !hasSelectedText()) {
        const QPointF caret = paragraphPoint(lines, cursorPosition());
        const double x = std::round(caret.x()) + 0.5;
        painter.setPen(QPen(Palette::accent(this), 1.5));
        painter.drawLine(QPointF(x, caret.y() - ascent), QPointF(x, caret.y() + descent));
    }
}

EditableFontPreview::Placement EditableFontPreview::placement() const
{
    Placement p;
    const double base = m_inputs.baseSize;
    p.size = base;
    if (!m_loader.line()) {
        return p;
    }
    const ShapedText& shaped = m_loader.line()->shaped;
    const double available = width() - 2 * sideInset;
    const double natural = base / ShapingFont::referenceSize * shaped.advance;
    if (available > 0 && natural > available) {
        // Shrinks to the width in proportion, down to the minimum. At size 40 with 200 available,
        // a natural width of 400 gives 20, while 800 would give 10 and is held at 16.
        p.size = std::max(minimumScale * base, base * available / natural);
    }
    const double unitHeight = (shaped.ascent + shaped.descent) / ShapingFont::referenceSize;
    if (m_boxHeight > 0 && unitHeight * base > m_boxHeight) {
        // The smaller of the width and height fits wins. At size 40 with a unit height of 1.25 the
        // text is 50 high; a box of 30 allows 24, but a width fit of 20 stays.
        p.size = std::min(p.size, base * std::max(minimumScale, m_boxHeight / (unitHeight * base)));
    }
    p.scale = p.size / ShapingFont::referenceSize;
    const double drawnWidth = shaped.advance * p.scale;
    if (alignment() & Qt::AlignHCenter) {
        p.tx = (width() - drawnWidth) / 2;
    } else {
        p.tx = sideInset;
    }
    // The ascent and descent of the font are centred in the field.
    p.ty = height() / 2.0 + (shaped.ascent - shaped.descent) / 2 * p.scale;
    return p;
}

double EditableFontPreview::drawnSize() const
{
    return isParagraph() ? m_inputs.baseSize : placement().size;
}

double EditableFontPreview::xForPosition(int position) const
{
    if (!m_loader.line()) {
        return sideInset;
    }
    const Placement p = placement();
    const ShapedText& shaped = m_loader.line()->shaped;
    double x = shaped.advance;
    for (const ShapedText::Glyph& glyph : shaped.glyphs) {
        // A position inside a cluster has no glyph of its own and takes the next one's x. If
        // clusters 0 and 2 follow each other, position 1 is drawn where 2 is.
        if (glyph.cluster >= position) {
            x = glyph.x;
            break;
        }
    }
    return p.tx + x * p.scale;
}

int EditableFontPreview::positionForX(double x) const
{
    if (!m_loader.line()) {
        return int(text().size());
    }
    const Placement p = placement();
    // Undoes placement() to get back to glyph units; the check avoids dividing by a zero scale.
    const double local = p.scale > 0 ? (x - p.tx) / p.scale : 0;
    for (const ShapedText::Glyph& glyph : m_loader.line()->shaped.glyphs) {
        if (local < glyph.x + glyph.advance / 2) {
            return glyph.cluster;
        }
    }
    return int(text().size());
}

QSize EditableFontPreview::sizeHint() const
{
    if (isParagraph()) {
        const int width = this->width() > 0 ? this->width() : 200;
        return {200, heightForWidth(width)};
    }
    const int h = int(std::ceil(m_inputs.baseSize * 1.45 + 16));
    // A box height limits the field as well as the text: size 30 asks for 60, but a box of 30
    // reduces that to 46.
    return {200, m_boxHeight > 0 ? std::min<int>(h, int(m_boxHeight) + 16) : h};
}

QSize EditableFontPreview::minimumSizeHint() const
{
    // The width may shrink far, since the text is refitted, but the height is kept so that a
    // layout cannot squeeze the line.
    return {40, sizeHint().height()};
}

void EditableFontPreview::paintEvent(QPaintEvent* event)
{
    ensureLine();
    // The readiness check must come first, as it establishes that the line is not null before its
    // outline is read. Empty text takes this branch too.
    if (!isPreviewReady() || m_loader.line()->outline.isEmpty()) {
        // Not shaped yet (or nothing to draw): the line edit's own drawing, caret included.
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isParagraph()) {
        paintParagraph(painter);
        return;
    }
    const Placement p = placement();
    const ShapedText& shaped = m_loader.line()->shaped;
    const double top = p.ty - shaped.ascent * p.scale;
    const double bottom = p.ty + shaped.descent * p.scale;
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + int(selectedText().size());
        const double x0 = xForPosition(start);
        const double x1 = xForPosition(end);
        QColor wash = Palette::accent(this);
        wash.setAlphaF(hasFocus() ? 0.3f : 0.15f);
        painter.fillRect(QRectF(std::min(x0, x1), top, std::abs(x1 - x0), bottom - top), wash);
    }
    painter.save();
    painter.translate(p.tx, p.ty);
    painter.scale(p.scale, p.scale);
    painter.fillPath(m_loader.line()->outline,
                     m_loader.line()->usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color);
    painter.restore();
    if (hasFocus() && m_caretOn && !hasSelectedText()) {
        // Rounding to a whole pixel and adding half puts the caret at a pixel's centre, so 41.3
        // becomes 41.5 and it does not jitter between fractions.
        const double x = std::round(xForPosition(cursorPosition())) + 0.5;
        painter.setPen(QPen(Palette::accent(this), 1.5));
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
}

void EditableFontPreview::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_caretOn = true;
    m_blink.start();
    Q_EMIT focusChanged(true);
}

void EditableFontPreview::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_blink.stop();
    update();
    Q_EMIT focusChanged(false);
}

void EditableFontPreview::mousePressEvent(QMouseEvent* event)
{
    if (!m_loader.line() || event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // QLineEdit would hit-test against its own interface-font layout, whose widths differ from the
    // drawn glyphs, so the position is found from the shaped line.
    const int position = positionAt(event->position());
    if (event->modifiers() & Qt::ShiftModifier) {
        const int anchor = hasSelectedText() ? selectionStart() : cursorPosition();
        setSelection(anchor, position - anchor);
    } else {
        deselect();
        setCursorPosition(position);
    }
    m_dragAnchor = position;
}

void EditableFontPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_loader.line() || m_dragAnchor < 0 || !(event->buttons() & Qt::LeftButton)) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    const int position = positionAt(event->position());
    // A drag to the left gives a negative length, which QLineEdit accepts: from anchor 8 to
    // position 3 it selects five characters and leaves the caret at 3.
    setSelection(m_dragAnchor, position - m_dragAnchor);
}

} // namespace vantyr
