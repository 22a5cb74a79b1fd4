#pragma once

#include <QWidget>

namespace vantyr {

// An invisible widget that makes the scroll areas around it transparent: every scroll area of
// its window stops filling its viewport, so that a list on a coloured or translucent surface
// shows that surface. It tries again on later passes until it has found one; scroll areas added
// after that keep their background.
class ScrollViewBackgroundDisabler : public QWidget {
    Q_OBJECT
public:
    explicit ScrollViewBackgroundDisabler(QWidget* parent = nullptr);
    bool isDone() const { return m_done; }
    // One pass over the window's widgets; true when it found a scroll area.
    bool clearPass();

protected:
    bool event(QEvent* event) override;

private:
    void schedulePass();

    bool m_done = false;
    bool m_scheduled = false;
};

} // namespace vantyr
