#pragma once

#include <QWidget>

namespace vantyr {

// Lies over a control that cannot draw its own focus ring (a scroll area, whose content covers
// its viewport) and draws the ring around its own rectangle while the keyboard is on `control`
// (`AppStyle::showsFocusRing`). The pointer goes through it and screen readers skip it: they hear
// the control. Its owner places it with setGeometry and raise, or `followControl` keeps it on the
// control, in its parent's coordinates, whenever the control moves, resizes or shows.
class FocusRingOverlay : public QWidget {
    Q_OBJECT
public:
    FocusRingOverlay(QWidget* control, QWidget* parent, double radius = 6);
    void followControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToControl();

    QWidget* m_control;
    double m_radius;
    bool m_follows = false;
};

} // namespace vantyr
