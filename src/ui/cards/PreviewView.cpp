#include "ui/cards/PreviewView.h"

#include "platform/BackgroundTasks.h"
#include "ui/cards/TextMetrics.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <algorithm>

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
    // The last picture stands in while the next line is made only when it shows the same face
    // (a new axis value, a typed letter); never another font's.
    if (!(inputs.font == m_inputs.font)) {
        m_picture = QPixmap();
        m_pictureLine.reset();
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
        requestPicture();
        if (!m_pendingPicture) {
            update();
            Q_EMIT previewReady();
        }
    });
    requestPicture();
}

bool PreviewView::isPreviewReady() const
{
    return m_loader.line() != nullptr &&
           !(m_pendingPicture && *m_pendingPicture == currentRequest());
}

PreviewView::PictureRequest PreviewView::currentRequest() const
{
    return {m_loader.line(), m_inputs, size(), devicePixelRatioF()};
}

bool PreviewView::drawsCurrentLineOnWorker() const
{
    return m_drawsOnWorker && !m_inputs.paragraph && m_loader.line() && !m_inputs.text.isEmpty() &&
           width() > 0 && height() > 0;
}

PreviewDrawing::LineAlignment PreviewView::lineAlignment() const
{
    using PreviewDrawing::LineAlignment;
    if (!m_inputs.alignLeading) {
        return LineAlignment::centre;
    }
    return layoutDirection() == Qt::RightToLeft ? LineAlignment::right : LineAlignment::left;
}

bool PreviewView::pictureIsCurrent() const
{
    return !m_picture.isNull() && m_pictureLine == m_loader.line() &&
           m_picture.size() == size() * devicePixelRatioF() && m_pictureInputs == m_inputs;
}

void PreviewView::requestPicture()
{
    if (!drawsCurrentLineOnWorker() || pictureIsCurrent()) {
        return;
    }
    PictureRequest request = currentRequest();
    if (m_pendingPicture && *m_pendingPicture == request) {
        return;
    }
    const PreviewLine& line = *request.line;
    const QColor color = line.usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    // Where the line goes is worked out here (its measurements are shared with the views that
    // draw it now); only the filling, of a copy of the outline of its own, is the worker's.
    std::optional<PreviewDrawing::SingleLinePlacement> placement =
        PreviewDrawing::placeSingleLine(rect(), line, m_inputs.baseSize, lineAlignment());
    m_pendingPicture = request;
    QPointer<PreviewView> self(this);
    // A few workers fill the pictures of a whole screen of cards in turn.
    static tasks::JobQueue fills(tasks::Priority::userInitiated,
                                 std::max(2, QThread::idealThreadCount() / 2));
    fills.push([self, request, placement = std::move(placement), color]() mutable {
        const QSize pixels = request.size * request.dpr;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(request.dpr);
        image.fill(Qt::transparent);
        if (placement) {
            const QPainterPath& shared = placement->cut ? *placement->cut : request.line->outline;
            QPainterPath own;
            own.addPath(shared);
            own.setFillRule(shared.fillRule());
            // Painted through a second image over the same pixels: an image keeps the paint
            // engine it was painted with until it is freed, and this one is freed here, not on
            // the main thread with the picture.
            QImage canvas(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                          image.format());
            canvas.setDevicePixelRatio(request.dpr);
            QPainter painter(&canvas);
            PreviewDrawing::fillSingleLine(painter, *placement, own, color);
        }
        QMetaObject::invokeMethod(
            &PreviewRenderer::shared(),
            [self = std::move(self), request = std::move(request),
             image = std::move(image)]() mutable {
                if (self) {
                    self->pictureArrived(request, std::move(image));
                }
            },
            Qt::QueuedConnection);
    });
}

void PreviewView::pictureArrived(const PictureRequest& request, QImage image)
{
    if (!m_pendingPicture || !(*m_pendingPicture == request)) {
        return;
    }
    m_pendingPicture.reset();
    if (request == currentRequest()) {
        m_picture = QPixmap::fromImage(std::move(image));
        m_pictureLine = request.line;
        m_pictureInputs = request.inputs;
    } else {
        // Moved on meanwhile (another size, another text): that one is asked for instead.
        requestPicture();
        if (m_pendingPicture) {
            return;
        }
    }
    update();
    Q_EMIT previewReady();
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
    if (!line || (m_pendingPicture && drawsCurrentLineOnWorker() && !pictureIsCurrent())) {
        if (!m_picture.isNull()) {
            QPainter(this).drawPixmap(0, 0, m_picture);
        }
        return;
    }
    // Filling the outlines is most of a frame's cost; a view that only moves (scrolling, a card
    // lifting under the pointer) draws the picture it made last time. While what it shows keeps
    // changing (a live zoom), it draws straight away and makes no picture at all.
    const qreal dpr = devicePixelRatioF();
    const QColor color = line->usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    auto draw = [&](QPainter& painter) {
        const QRectF bounds = rect();
        if (m_inputs.paragraph) {
            PreviewDrawing::drawParagraph(painter, bounds, *line, m_inputs.baseSize,
                                          m_inputs.lineHeight, color,
                                          TextMetrics::paragraphInsets(*line, m_inputs.baseSize));
        } else {
            PreviewDrawing::drawSingleLine(painter, bounds, *line, m_inputs.baseSize, color,
                                           lineAlignment());
        }
    };
    if (!pictureIsCurrent()) {
        const bool unchangedSinceLastPaint =
            m_lastPaintLine == line && m_lastPaintInputs == m_inputs && m_lastPaintSize == size();
        m_lastPaintLine = line;
        m_lastPaintInputs = m_inputs;
        m_lastPaintSize = size();
        if (!unchangedSinceLastPaint) {
            QPainter painter(this);
            draw(painter);
            return;
        }
        m_picture = QPixmap(size() * dpr);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        draw(painter);
        m_pictureLine = line;
        m_pictureInputs = m_inputs;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace vantyr
