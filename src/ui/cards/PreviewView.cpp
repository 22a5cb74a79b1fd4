#include "ui/cards/PreviewView.h"

#include <QPaintEvent>
#include <QPainter>

namespace vantyr {

PreviewView::PreviewView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preview"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Clicks reach the card below; the card decides what a click on its preview means.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PreviewView::~PreviewView() = default;

bool PreviewView::setInputs(const PreviewInputs& inputs)
{
    if (inputs == m_inputs) {
        return false;
    }
    m_inputs = inputs;
    // An answer still on its way is for a text or font this view no longer shows.
    m_loader.reset(inputs.lineKey());
    setAccessibleName(inputs.text);
    update();
    return true;
}

void PreviewView::ensureLine()
{
    m_loader.ensure(m_inputs.variations, this, [this] {
        update();
        Q_EMIT previewReady();
    });
}

bool PreviewView::isPreviewReady() const
{
    return m_loader.line() != nullptr;
}

double PreviewView::fittedFontSize(const QString& text) const
{
    if (text.isEmpty() || width() <= 0) {
        return m_inputs.baseSize;
    }
    const auto line = PreviewRenderer::shared().line(
        {text, m_inputs.font, m_loader.key().variations}, m_inputs.variations);
    return PreviewDrawing::fittedSize(*line, width(), m_inputs.baseSize);
}

void PreviewView::paintEvent(QPaintEvent*)
{
    if (m_inputs.text.isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    ensureLine();
    const std::shared_ptr<const PreviewLine>& line = m_loader.line();
    if (!line) {
        return;
    }
    QPainter painter(this);
    const QRectF bounds = rect();
    const QColor color = line->usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    if (m_inputs.paragraph) {
        PreviewDrawing::drawParagraph(painter, bounds, *line, m_inputs.baseSize,
                                      m_inputs.lineHeight, color);
    } else {
        PreviewDrawing::drawSingleLine(painter, bounds, *line, m_inputs.baseSize, color);
    }
}

} // namespace vantyr
