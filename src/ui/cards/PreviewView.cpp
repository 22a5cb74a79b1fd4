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

PreviewView::~PreviewView()
{
    if (m_ticket) {
        m_ticket->store(true);
    }
}

bool PreviewView::setInputs(const PreviewInputs& inputs)
{
    if (inputs == m_inputs) {
        return false;
    }
    m_inputs = inputs;
    const PreviewLineKey key = inputs.lineKey();
    if (!(key == m_key)) {
        m_key = key;
        m_line.reset();
        // An answer still on its way is for a text or font this view no longer shows.
        if (m_ticket) {
            m_ticket->store(true);
            m_ticket.reset();
        }
        m_requested = false;
    }
    setAccessibleName(inputs.text);
    update();
    return true;
}

void PreviewView::ensureLine()
{
    if (m_line || m_inputs.text.isEmpty()) {
        return;
    }
    PreviewRenderer& renderer = PreviewRenderer::shared();
    if (auto cached = renderer.cachedLine(m_key)) {
        m_line = std::move(cached);
        return;
    }
    if (m_requested) {
        return;
    }
    m_requested = true;
    m_ticket = PreviewRenderer::newTicket();
    renderer.requestLine(m_key, m_inputs.variations, this, m_ticket,
                         [this, key = m_key](std::shared_ptr<const PreviewLine> line) {
                             if (!(key == m_key)) {
                                 return;
                             }
                             m_line = std::move(line);
                             m_ticket.reset();
                             update();
                             Q_EMIT previewReady();
                         });
}

bool PreviewView::isPreviewReady() const
{
    return m_line != nullptr;
}

double PreviewView::fittedFontSize(const QString& text) const
{
    if (text.isEmpty() || width() <= 0) {
        return m_inputs.baseSize;
    }
    const auto line = PreviewRenderer::shared().line({text, m_inputs.font, m_key.variations},
                                                     m_inputs.variations);
    return PreviewDrawing::fittedSize(*line, width(), m_inputs.baseSize);
}

void PreviewView::paintEvent(QPaintEvent*)
{
    if (m_inputs.text.isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    ensureLine();
    if (!m_line) {
        return;
    }
    QPainter painter(this);
    const QRectF bounds = rect();
    const QColor color = m_line->usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    if (m_inputs.paragraph) {
        PreviewDrawing::drawParagraph(painter, bounds, *m_line, m_inputs.baseSize,
                                      m_inputs.lineHeight, color);
    } else {
        PreviewDrawing::drawSingleLine(painter, bounds, *m_line, m_inputs.baseSize, color);
    }
}

} // namespace vantyr
