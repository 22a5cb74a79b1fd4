#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vantyr {

// The hint over the grid column while font files are dragged over it: a lime frame 4 points in
// from the edges and, in the middle, a lime label that says what letting go will do, bobbing
// 5 points up and down (resting 5 below centre when motion is reduced). It fades in and out and
// never takes the pointer or the drag.
class DropHintOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropHintOverlay(QWidget* parent);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Shows (true) or hides the hint, fading over 0.12 s.
    void setTargeted(bool targeted);
    bool isTargeted() const { return m_targeted; }
    bool isBobbing() const { return m_bobbing; }
    // The label's rectangle, where it is drawn now.
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBobbing(bool bobbing);

    QString m_text;
    bool m_targeted = false;
    bool m_bobbing = false;
    double m_opacity = 0;
    // -5 (up) to +5 (down).
    double m_offset = 5;
    QPointer<QVariantAnimation> m_bob;
};

} // namespace vantyr
