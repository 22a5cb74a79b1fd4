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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &PreviewView::previewReady, this, [this] { updateGeometry(); });
}

void NativeFontPreview::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

double NativeFontPreview::lineDistance() const
{
    return inputs().lineHeight > 0 ? inputs().lineHeight : 1.3 * inputs().baseSize;
}

int NativeFontPreview::lineCount(int width) const
{
    if (!inputs().paragraph || m_maxLines == 1) {
        return 1;
    }
    const auto line = PreviewRenderer::shared().cachedLine(inputs().lineKey());
    if (!line || width <= 0) {
        return 1;
    }
    const qsizetype lines =
        PreviewDrawing::paragraphLineStarts(*line, width, inputs().baseSize,
                                            TextMetrics::paragraphInsets(*line, inputs().baseSize))
            .size();
    return int(std::clamp<qsizetype>(lines, 1, m_maxLines));
}

int NativeFontPreview::heightForWidth(int width) const
{
    if (!inputs().paragraph) {
        return int(std::ceil(inputs().baseSize * 1.45 + 16));
    }
    // The paragraph starts its inset below the top; the same room stays below it.
    const auto line = PreviewRenderer::shared().cachedLine(inputs().lineKey());
    const double top = line ? TextMetrics::paragraphInsets(*line, inputs().baseSize).top
                            : PreviewDrawing::paragraphTopInset;
    return int(std::ceil(2 * top + lineCount(width) * lineDistance()));
}

QSize NativeFontPreview::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 240;
    return {width, heightForWidth(width)};
}

// ---- EditableFontPreview

namespace {
constexpr double sideInset = 8;
constexpr double minimumScale = 0.4;
} // namespace

EditableFontPreview::EditableFontPreview(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("editablePreview"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    m_blink.setInterval(530);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        update();
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        m_loader.reset({text(), m_inputs.font, VariationKey::of(m_inputs.variations)});
        m_caretOn = true;
        update();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        m_caretOn = true;
        update();
    });
}

EditableFontPreview::~EditableFontPreview() = default;

void EditableFontPreview::setPreviewInputs(const PreviewInputs& inputs)
{
    PreviewInputs normalized = inputs;
    normalized.text.clear();
    if (normalized == m_inputs) {
        return;
    }
    m_inputs = normalized;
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

void EditableFontPreview::ensureLine()
{
    m_loader.ensure(m_inputs.variations, this, [this] {
        update();
        Q_EMIT previewReady();
    });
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
        p.size = std::max(minimumScale * base, base * available / natural);
    }
    const double unitHeight = (shaped.ascent + shaped.descent) / ShapingFont::referenceSize;
    if (m_boxHeight > 0 && unitHeight * base > m_boxHeight) {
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
    return placement().size;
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
    const int h = int(std::ceil(m_inputs.baseSize * 1.45 + 16));
    return {200, m_boxHeight > 0 ? std::min<int>(h, int(m_boxHeight) + 16) : h};
}

QSize EditableFontPreview::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void EditableFontPreview::paintEvent(QPaintEvent* event)
{
    ensureLine();
    if (!m_loader.line() || m_loader.line()->outline.isEmpty()) {
        // Not shaped yet (or nothing to draw): the line edit's own drawing, caret included.
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
    const int position = positionForX(event->position().x());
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
    const int position = positionForX(event->position().x());
    setSelection(m_dragAnchor, position - m_dragAnchor);
}

} // namespace vantyr
