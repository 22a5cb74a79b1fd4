#pragma once

#include "ui/kit/PopoverFrame.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace vantyr {

class SheetDimmer;

// The look every sheet of the program takes, the popovers' own: its surface, in the window
// colour the sheet's content is made for, cut to continuous corners of the popovers' radius and
// outlined by their hairline, their shadow under it, and the window it belongs to dimmed while
// it is up. The sheet keeps its own size and stands in the middle of that window (for a sheet
// opened from a popover, the window under the popover) each time it shows or changes its size,
// as far as the screen's available area lets it: it never reaches out of that area
// (WindowPlacement::centredOver). The shadow and the dimming are drawn in that window, beneath
// the sheet, so they show with or without a compositor. Without one the sheet is cut to its
// shape; with one its corners are drawn smooth on a transparent window.
class SheetFrame : public QObject {
    Q_OBJECT
public:
    static constexpr double cornerRadius = PopoverFrame::cornerRadius;

    ~SheetFrame() override;

    // Gives `sheet` the look: call it before the sheet is first shown.
    static void apply(QDialog* sheet);
    // The sheet `window` is dimmed for, while one is up.
    static QWidget* dimmedFor(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetFrame(QDialog* sheet);

    void centre();
    void updateShape();
    void paintSurface();
    void dim();
    void undim();

    QDialog* m_sheet;
    SurfaceHairline* m_border = nullptr;
    QPointer<SheetDimmer> m_dimmer;
    bool m_shapePending = false;
};

} // namespace vantyr
