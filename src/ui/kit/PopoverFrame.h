#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPainter;
class QPainterPath;

namespace vantyr {

// The hairline along a surface's continuous corners, in the popovers' border colour, drawn over
// the content of the window it covers (all of it); it takes no pointer.
class SurfaceHairline : public QWidget {
public:
    SurfaceHairline(QWidget* window, std::function<QRect()> surface, double radius);

    // Covers the window again and lies above its content, and keeps what shows to `shape` (in the
    // window's coordinates): by the window's mask where `maskWindow` (no compositor), else by a
    // mask on each of the window's children.
    void fitTo(const QPainterPath& shape, bool maskWindow);
    // Fills the surface of `window` in `colour`: all of the window where `maskWindow` (its mask
    // cuts it to `shape` on screen), else `shape` alone.
    static void fillSurface(QPainter& p, const QWidget* window, const QPainterPath& shape,
                            const QColor& colour, bool maskWindow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QRect()> m_surface;
    double m_radius;
};

// The frame every popover of the program stands in: a window of its own (Qt::Popup) holding a
// surface of the popover colour (white, or (35, 35, 37) in the dark scheme) cut to a rounded
// rectangle of 20-point continuous corners, outlined by a 0.5-point hairline in the border
// colour and, where the desktop composites windows, casting the soft shadow of a desktop
// popover into a transparent margin around it. Without a compositor the window is cut to the
// surface's shape and casts no shadow (a transparent margin would show black there).
//
// Content goes into the frame's layout, whose margins keep it on the surface; the hairline lies
// above the content. A press in the shadow margin closes the popover like one outside it.
class PopoverFrame : public QWidget {
    Q_OBJECT
public:
    explicit PopoverFrame(QWidget* parent);

    static constexpr double cornerRadius = 20;

    // The surface's colour and the hairline's, for `w`'s scheme.
    static QColor surfaceColor(const QWidget* w);
    static QColor borderColor(const QWidget* w);
    // The shadow of a surface of continuous corners of `radius` lying at `surface` in a picture
    // of `size`, and how far it reaches beyond the surface on each side.
    static QImage shadowImage(QSize size, const QRectF& surface, double radius = cornerRadius);
    static QMargins shadowReach();

    // The transparent margin that holds the shadow: 0 without a compositor.
    QMargins shadowMargins() const { return m_shadow; }
    // Where the surface lies inside the window.
    QRect surfaceRect() const;
    // Puts the surface `gap` below `anchor`, centred on it (or above it), kept on its screen.
    void placeAt(const QWidget* anchor, bool above, int gap);
    // Shows the popover opened from `anchor` and gives the keyboard to `first` (when there is
    // one). Opened from the keyboard (only Tab reaches the opening controls), the keyboard goes on
    // in the popover with its ring showing; whether the anchor had it is read before the popover
    // shows.
    void showFrom(const QWidget* anchor, QWidget* first);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateShape();

    QMargins m_shadow;
    QImage m_shadowImage; // made again when the size changes
    SurfaceHairline* m_border = nullptr;
};

} // namespace vantyr
