#include "ui/cards/PreviewView.h"

#include "basics/BackgroundTasks.h"
#include "ui/cards/TextMetrics.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace vantyr {

namespace {
// A single line filled into a picture of `size` device-independent pixels.
QImage linePicture(const QSize& size, qreal dpr, const PreviewLine& line,
                   const std::optional<PreviewDrawing::SingleLinePlacement>& placement,
                   const QColor& color)
{
    const QSize pixels = size * dpr;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    if (placement) {
        const QPainterPath& shared = placement->cut ? *placement->cut : line.outline;
        QPainterPath own;
        own.addPath(shared);
        own.setFillRule(shared.fillRule());
        // Painted through a second image over the same pixels: an image keeps the paint
        // engine it was painted with until it is freed, and this one is freed here, not on
        // the main thread with the picture.
        QImage canvas(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                      image.format());
        canvas.setDevicePixelRatio(dpr);
        QPainter painter(&canvas);
        PreviewDrawing::fillSingleLine(painter, *placement, own, color);
    }
    return image;
}
} // namespace

// ---- ParagraphSpacing

bool ParagraphSpacing::reset(const PreviewInputs& inputs)
{
    const std::optional<PreviewFont> font =
        inputs.paragraph ? inputs.spacingFont : std::optional<PreviewFont>();
    if (font == m_font && inputs.baseSize == m_size && inputs.lineHeight == m_lineHeight) {
        return false;
    }
    if (!(font == m_font)) {
        // A factor kept already is known from these inputs on, so the view is measured with it
        // wherever it is laid out after them. Otherwise only the answer asked for below sets it,
        // and the answer tells the view: a factor that reaches the cache while it is on its way
        // (measured for another view) is not taken early, or nobody would hear of it.
        m_factor = font ? TextMetrics::cachedLineHeightFactor(*font) : std::nullopt;
        m_requested = false;
    }
    m_font = font;
    m_size = inputs.baseSize;
    m_lineHeight = inputs.lineHeight;
    return true;
}

std::optional<double> ParagraphSpacing::distance() const
{
    if (!m_font) {
        return m_lineHeight > 0 ? m_lineHeight : 1.3 * m_size;
    }
    if (!m_factor) {
        return std::nullopt;
    }
    return m_size * *m_factor;
}

std::optional<double> ParagraphSpacing::ensure(QObject* receiver, std::function<void()> arrived)
{
    if (!m_font || m_factor) {
        return distance();
    }
    if (!m_requested) {
        m_requested = true;
        TextMetrics::requestLineHeightFactor(
            *m_font, receiver, [this, font = *m_font, arrived = std::move(arrived)](double factor) {
                // An answer for a font these inputs no longer space by is dropped, and so is a
                // second answer for the font (asked again after a switch away and back).
                if (!m_font || !(*m_font == font) || m_factor) {
                    return;
                }
                m_factor = factor;
                arrived();
            });
    }
    return std::nullopt;
}

// ---- PreviewView

struct PreviewView::WorkerPicture {
    PreviewInputs inputs;
    QSize size;
    qreal dpr = 0;
    PreviewDrawing::LineAlignment alignment = PreviewDrawing::LineAlignment::centre;
    std::mutex mutex; // guards what the worker sets
    std::shared_ptr<const PreviewLine> line;
    QImage image;
};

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
    m_spacing.reset(inputs);
    // An answer still on its way is for a text or font this view no longer shows.
    m_loader.reset(inputs.lineKey());
    m_workerPicture.reset();
    setAccessibleName(inputs.text);
    update();
    return true;
}

void PreviewView::ensureLine()
{
    // A line asked for now is drawn into the picture for this size on its worker as soon as it is
    // made, so that it can be in the next frame even before its answer is handled here.
    std::shared_ptr<WorkerPicture> picture;
    PreviewRenderer::WorkerStep step;
    if (m_drawsOnWorker && !m_loader.line() && !m_loader.isRequested() && !m_inputs.paragraph &&
        !m_inputs.text.isEmpty() && width() > 0 && height() > 0) {
        picture = std::make_shared<WorkerPicture>();
        picture->inputs = m_inputs;
        picture->size = size();
        picture->dpr = devicePixelRatioF();
        picture->alignment = lineAlignment();
        step = [picture](const std::shared_ptr<const PreviewLine>& line) {
            const PreviewInputs& inputs = picture->inputs;
            const QColor color = line->usesFallbackFont ? inputs.fallbackColor : inputs.color;
            QImage image = linePicture(picture->size, picture->dpr, *line,
                                       PreviewDrawing::placeSingleLine(
                                           QRectF(QPointF(0, 0), QSizeF(picture->size)), *line,
                                           inputs.baseSize, picture->alignment, inputs.lineFit),
                                       color);
            std::lock_guard guard(picture->mutex);
            picture->line = line;
            picture->image = std::move(image);
        };
    }
    m_loader.ensure(
        m_inputs.variations, this,
        [this] {
            // Every step on the worker is done by the time the answer comes: the picture it drew
            // is taken now, and one not drawn by now never will be (it is asked for below).
            if (m_workerPicture) {
                const PictureRequest request = currentRequest();
                const WorkerPictureState state = takeWorkerPicture(request);
                m_workerPicture.reset();
                if (state != WorkerPictureState::none && m_pendingPicture &&
                    *m_pendingPicture == request) {
                    m_pendingPicture.reset();
                }
            }
            requestPicture();
            if (!m_pendingPicture) {
                if (!(pictureIsCurrent() && m_pictureShown)) {
                    update();
                }
                if (m_spacing.distance()) {
                    Q_EMIT previewReady();
                }
            }
        },
        std::move(step));
    if (picture && m_loader.isRequested()) {
        m_workerPicture = std::move(picture);
    }
    m_spacing.ensure(this, [this] {
        update();
        if (isPreviewReady()) {
            Q_EMIT previewReady();
        }
    });
    requestPicture();
}

PreviewView::WorkerPictureState PreviewView::takeWorkerPicture(const PictureRequest& request)
{
    if (!m_workerPicture) {
        return WorkerPictureState::none;
    }
    WorkerPicture& picture = *m_workerPicture;
    if (!(picture.inputs == request.inputs) || picture.size != request.size ||
        picture.dpr != request.dpr || picture.alignment != lineAlignment()) {
        m_workerPicture.reset();
        return WorkerPictureState::none;
    }
    QImage image;
    {
        std::lock_guard guard(picture.mutex);
        if (!picture.line) {
            return WorkerPictureState::drawing;
        }
        if (picture.line != request.line) {
            image = QImage();
        } else {
            image = std::move(picture.image);
        }
    }
    m_workerPicture.reset();
    if (image.isNull()) {
        return WorkerPictureState::none;
    }
    m_picture = QPixmap::fromImage(std::move(image));
    m_pictureLine = request.line;
    m_pictureInputs = request.inputs;
    m_pictureShown = false;
    return WorkerPictureState::taken;
}

bool PreviewView::isPreviewReady() const
{
    return m_loader.line() != nullptr && m_spacing.distance() &&
           !(m_pendingPicture && *m_pendingPicture == currentRequest());
}

std::shared_ptr<const PreviewLine> PreviewView::shownLine() const
{
    return m_loader.line() ? m_loader.line() : m_pictureLine;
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
    switch (takeWorkerPicture(request)) {
    case WorkerPictureState::taken:
        if (m_pendingPicture && *m_pendingPicture == request) {
            m_pendingPicture.reset();
        }
        return;
    case WorkerPictureState::drawing:
        // Its worker is filling it now: the answer brings it.
        m_pendingPicture = request;
        return;
    case WorkerPictureState::none:
        break;
    }
    if (m_pendingPicture && *m_pendingPicture == request) {
        return;
    }
    const PreviewLine& line = *request.line;
    const QColor color = line.usesFallbackFont ? m_inputs.fallbackColor : m_inputs.color;
    // Where the line goes is worked out here (its measurements are shared with the views that
    // draw it now); only the filling, of a copy of the outline of its own, is the worker's.
    std::optional<PreviewDrawing::SingleLinePlacement> placement = PreviewDrawing::placeSingleLine(
        rect(), line, m_inputs.baseSize, lineAlignment(), m_inputs.lineFit);
    m_pendingPicture = request;
    QPointer<PreviewView> self(this);
    // A few workers fill the pictures of a whole screen of cards in turn.
    static tasks::JobQueue fills(tasks::Priority::userInitiated,
                                 std::max(2, QThread::idealThreadCount() / 2));
    fills.push([self, request, placement = std::move(placement), color]() mutable {
        QImage image = linePicture(request.size, request.dpr, *request.line, placement, color);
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
        m_pictureShown = false;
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

std::shared_ptr<const PreviewLine> PreviewView::measuredLine() const
{
    if (m_loader.line()) {
        return m_loader.line();
    }
    return m_inputs.text.isEmpty() ? nullptr
                                   : PreviewRenderer::shared().cachedLine(m_inputs.lineKey());
}

double PreviewView::fittedFontSize(const QString& text) const
{
    if (text.isEmpty() || width() <= 0) {
        return m_inputs.baseSize;
    }
    const auto line = PreviewRenderer::shared().line(
        {text, m_inputs.font, m_loader.key().variations}, m_inputs.variations);
    return PreviewDrawing::fittedSize(*line, width(), m_inputs.baseSize, m_inputs.lineFit);
}

void PreviewView::paintEvent(QPaintEvent*)
{
    if (m_inputs.text.isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    ensureLine();
    const std::shared_ptr<const PreviewLine>& line = m_loader.line();
    const std::optional<double> lineDistance = m_spacing.distance();
    if (!line || !lineDistance ||
        (m_pendingPicture && drawsCurrentLineOnWorker() && !pictureIsCurrent())) {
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
            PreviewDrawing::drawParagraph(painter, bounds, *line, m_inputs.baseSize, *lineDistance,
                                          color,
                                          TextMetrics::paragraphInsets(*line, m_inputs.baseSize));
        } else {
            PreviewDrawing::drawSingleLine(painter, bounds, *line, m_inputs.baseSize, color,
                                           lineAlignment(), m_inputs.lineFit);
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
    m_pictureShown = true;
}

} // namespace vantyr
