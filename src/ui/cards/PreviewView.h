#pragma once

#include "ui/cards/PreviewRenderer.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

namespace vantyr {

// Everything a preview view draws from. Views compare it with what they show and redraw only
// when it changed.
struct PreviewInputs {
    QString text;
    PreviewFont font;
    double baseSize = 28;
    QColor color = Qt::black;
    // The colour of a text that had to be drawn in the interface font because the font's file
    // cannot be read.
    QColor fallbackColor = Qt::gray;
    bool paragraph = false;
    // A single line starts at the leading edge, its ink under whatever is aligned there, instead
    // of being centred.
    bool alignLeading = false;
    // How a single line too wide for the view shrinks, and what becomes of it beyond that.
    PreviewDrawing::LineFit lineFit = PreviewDrawing::shareFit;
    // Paragraph line distance; 0 means 1.3 x baseSize.
    double lineHeight = 0;
    // A paragraph whose lines stand as far apart as this font's own spacing asks at baseSize
    // (TextMetrics::previewLineHeight) instead: measured from its file on a worker, and waited
    // for as the line is.
    std::optional<PreviewFont> spacingFont;
    // Axis values, or nothing for the font's default instance.
    std::optional<AxisSettings> variations;

    PreviewLineKey lineKey() const { return {text, font, VariationKey::of(variations)}; }
    bool operator==(const PreviewInputs&) const = default;
};

// The distance between a paragraph's lines that a view's inputs ask for: their lineHeight, or
// their spacing font's own spacing, found kept or measured on a worker once per font.
class ParagraphSpacing {
public:
    // Takes the inputs' spacing, with the factor of their font when it is kept already (a view
    // laid out after its inputs are set is measured with it); false when it is the same as before.
    bool reset(const PreviewInputs& inputs);
    // The distance when it is known; otherwise asks for it (once) and calls `arrived` on the main
    // thread when it comes, while `receiver` lives. Only that answer makes it known, so whoever
    // waits always hears.
    std::optional<double> ensure(QObject* receiver, std::function<void()> arrived);
    std::optional<double> distance() const;

private:
    std::optional<PreviewFont> m_font;
    double m_size = 0;
    double m_lineHeight = 0;
    std::optional<double> m_factor;
    bool m_requested = false;
};

// Draws one preview: a single line fitted to the width and centred on its ink (or set at the
// leading edge), or a wrapped paragraph. Its first paint uses what the renderer has made already; a
// line not made yet is asked for and drawn when it arrives, unless the view shows something else by
// then.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    const PreviewInputs& inputs() const { return m_inputs; }
    // Takes the inputs and schedules a redraw; false (and nothing else) when they are unchanged.
    bool setInputs(const PreviewInputs& inputs);
    // The size at which `text` would fill this view's width on one line (at most baseSize).
    double fittedFontSize(const QString& text) const;
    // The line for the current inputs has arrived and is drawn.
    bool isPreviewReady() const;
    // The distance between the lines of a paragraph, once it is known (see
    // PreviewInputs::spacingFont).
    std::optional<double> paragraphLineDistance() const { return m_spacing.distance(); }
    // The line drawn now: the current inputs' once it has come, until then the one of the picture
    // that stands in for it (the same face), or none.
    std::shared_ptr<const PreviewLine> shownLine() const;
    // It was drawn in the interface font: the font's file cannot be read.
    bool usesFallbackFont() const { return m_loader.line() && m_loader.line()->usesFallbackFont; }
    // Asks for the line now, before the view is painted (cards about to scroll in); a picture
    // drawn on a worker by now is taken.
    void prefetch() { ensureLine(); }
    // A single line is filled into a picture on a worker thread and the view only copies it
    // (the grid's cards, many of which change at once). Until the picture is there the view shows
    // its last picture of the same face, or nothing, and is not ready.
    void setDrawsOnWorker(bool value) { m_drawsOnWorker = value; }

Q_SIGNALS:
    void previewReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The line to measure the view by: the one it holds for its inputs, else, until it first
    // paints, the renderer's.
    std::shared_ptr<const PreviewLine> measuredLine() const;

private:
    void ensureLine();
    // What the worker's picture is drawn from; a picture made from other inputs is not shown.
    struct PictureRequest {
        std::shared_ptr<const PreviewLine> line;
        PreviewInputs inputs;
        QSize size;
        qreal dpr = 0;
        bool operator==(const PictureRequest&) const = default;
    };
    PictureRequest currentRequest() const;
    bool drawsCurrentLineOnWorker() const;
    bool pictureIsCurrent() const;
    PreviewDrawing::LineAlignment lineAlignment() const;
    // Starts the picture of the current line unless it is there or on its way.
    void requestPicture();
    void pictureArrived(const PictureRequest& request, QImage image);
    // A picture drawn on the line's worker as soon as the line was made, for the inputs and size
    // the view had when it asked for the line.
    struct WorkerPicture;
    enum class WorkerPictureState { none, taken, drawing };
    WorkerPictureState takeWorkerPicture(const PictureRequest& request);

    PreviewInputs m_inputs;
    PreviewLineLoader m_loader;
    ParagraphSpacing m_spacing;
    // What the view drew last, and from what.
    QPixmap m_picture;
    std::shared_ptr<const PreviewLine> m_pictureLine;
    PreviewInputs m_pictureInputs;
    // What the last paint drew: a second paint of the same makes the picture.
    std::shared_ptr<const PreviewLine> m_lastPaintLine;
    PreviewInputs m_lastPaintInputs;
    QSize m_lastPaintSize;
    bool m_drawsOnWorker = false;
    std::optional<PictureRequest> m_pendingPicture;
    std::shared_ptr<WorkerPicture> m_workerPicture;
    // The current picture has been painted since it came.
    bool m_pictureShown = false;
};

} // namespace vantyr
