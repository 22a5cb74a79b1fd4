#pragma once

#include <QPointer>
#include <QWidget>

namespace vantyr {

// The window's translucent backdrop behind the panes: the window colour, slightly see-through
// where the window system composes translucent windows, with a faint top-to-bottom sheen. Where
// nothing composes (no compositor, or a picture taken of the window) it is opaque, so text never
// stands on garbage. A theme change repaints it.
class VisualEffectBackground : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectBackground(QWidget* parent = nullptr);
    // The colour at the top and at the bottom of the backdrop.
    QColor topColor() const;
    QColor bottomColor() const;
    // A widget in front that paints every pixel of its rectangle with an opaque colour (the card
    // grid): the backdrop leaves that area alone. Qt leaves it to the backdrop otherwise, since
    // the widgets in between are see-through, and a new search result would fill it twice.
    void setCover(QWidget* cover);
    // Paints onto `widget` (with `painter`, in its coordinates) what the backdrop shows behind
    // it, replacing what is there: for a widget that stands over another in front of the
    // backdrop and must look as if it stood on the backdrop itself.
    void paintBehind(QPainter& painter, const QWidget* widget) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Fills `area` of the painter's device, whose top stands `top` pixels below the backdrop's.
    void fill(QPainter& painter, const QRect& area, int top) const;

    QPointer<QWidget> m_cover;
};

} // namespace vantyr
