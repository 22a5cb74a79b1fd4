#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace vantyr {

// Two-way access to a width kept elsewhere (the preference store, through the main window).
struct WidthBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};

// The thin line between a side pane and the centre column. Dragging it resizes the pane: below
// the collapse threshold the pane closes, up to the minimum open width it snaps to that width,
// and it never grows past 360. A drag that ends with the pane open remembers its width as the
// last expanded width. The line is 1 pixel wide in the layout; an 8-pixel handle lies over it.
class PaneDivider : public QWidget {
    Q_OBJECT
public:
    enum class Side { sidebar, detailPanel };

    PaneDivider(Side side, WidthBinding width, WidthBinding lastExpandedWidth,
                double collapseThreshold, QWidget* parent = nullptr);
    ~PaneDivider() override;

    Side side() const { return m_side; }
    double collapseThreshold() const { return m_collapseThreshold; }
    double minOpenWidth() const { return m_side == Side::sidebar ? 180 : 280; }
    static constexpr double maxWidth = 360;

    // The width a proposed width becomes.
    static double resolvedWidth(double proposed, double collapseThreshold, double minOpenWidth,
                                double maxWidth);

    // The drag, in global horizontal positions; the handle calls these.
    void dragChanged(double globalX);
    void dragEnded();
    bool isDragging() const { return m_startX.has_value(); }

    QWidget* handle() const { return m_handle; }
    // Places the handle over the line; the owner calls it after every layout change.
    void placeHandle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Side m_side;
    WidthBinding m_width;
    WidthBinding m_lastExpandedWidth;
    double m_collapseThreshold;
    double m_startWidth = 0;
    std::optional<double> m_startX;
    QPointer<QWidget> m_handle;
};

} // namespace vantyr
