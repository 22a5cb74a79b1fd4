#pragma once

#include <QTimer>
#include <QWidget>

namespace vantyr {

// An indeterminate circular progress indicator: twelve spokes fading round, in the secondary
// label colour.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // `side` is the square's edge in logical pixels; the spokes scale with it.
    explicit Spinner(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace vantyr
