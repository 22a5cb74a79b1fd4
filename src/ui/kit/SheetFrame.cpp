#include "ui/kit/SheetFrame.h"

#include "system/DesktopSettings.h"
#include "ui/kit/PopoverFrame.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vantyr {

namespace {

QPainterPath surfaceShape(const QWidget* sheet)
{
    return Shapes::continuousRect(QRectF(sheet->rect()), SheetFrame::cornerRadius);
}

// The window a sheet belongs to: its parent's, or, for a sheet opened from a popover, the
// window the popover stands over.
QWidget* hostWindow(const QDialog* sheet)
{
    return WindowPlacement::windowUnder(sheet->parentWidget());
}

} // namespace

// The dimming over the sheet's window, with the sheet's shadow on it: a child of that window
// over all of it, which takes no pointer (the sheet keeps the window's input to itself).
class SheetDimmer : public QWidget {
public:
    SheetDimmer(QWidget* window, QDialog* sheet)
        : QWidget(window)
        , m_sheet(sheet)
    {
        setObjectName(QStringLiteral("sheetDimmer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        window->installEventFilter(this);
        setGeometry(window->rect());
        raise();
        show();
        Motion::animate(this, "dim", 0, 1, 200, Motion::easeOut(), [this](double v) {
            m_strength = v;
            update();
        });
    }

    // How dark it is drawn, from 0 (not yet) to 1.
    double strength() const { return m_strength; }

    static QColor dimColor(const QWidget* w)
    {
        return QColor(0, 0, 0, Palette::isDark(w) ? 102 : 56);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_strength);
        p.fillRect(rect(), dimColor(this));
        if (!m_sheet || !m_sheet->isVisible()) {
            return;
        }
        const QMargins reach = PopoverFrame::shadowReach();
        const QRect surface(mapFromGlobal(m_sheet->mapToGlobal(QPoint(0, 0))), m_sheet->size());
        const QRect picture = surface.marginsAdded(reach);
        if (m_shadow.size() != picture.size()) {
            m_shadow = PopoverFrame::shadowImage(picture.size(),
                                                 QRectF(surface.translated(-picture.topLeft())),
                                                 SheetFrame::cornerRadius);
        }
        p.drawImage(picture.topLeft(), m_shadow);
    }

private:
    QPointer<QDialog> m_sheet;
    QImage m_shadow;
    double m_strength = 0;
};

SheetFrame::SheetFrame(QDialog* sheet)
    : QObject(sheet)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("sheetFrame"));
    sheet->setWindowFlags(sheet->windowFlags() | Qt::FramelessWindowHint |
                          Qt::NoDropShadowWindowHint);
    if (DesktopSettings::composites()) {
        sheet->setAttribute(Qt::WA_TranslucentBackground);
    }
    // The surface is drawn here, cut to its corners; a square fill would stand out of them.
    sheet->setAutoFillBackground(false);
    m_border = new SurfaceHairline(
        sheet, [sheet] { return sheet->rect(); }, cornerRadius);
    sheet->installEventFilter(this);
}

SheetFrame::~SheetFrame()
{
    undim();
}

void SheetFrame::apply(QDialog* sheet)
{
    if (sheet && !sheet->findChild<SheetFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        new SheetFrame(sheet);
    }
}

QWidget* SheetFrame::dimmedFor(const QWidget* window)
{
    return window ? window->findChild<QWidget*>(QStringLiteral("sheetDimmer"),
                                                Qt::FindDirectChildrenOnly)
                  : nullptr;
}

bool SheetFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_sheet) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        // Under the sheet's own painting and its content.
        paintSurface();
        break;
    case QEvent::Show:
        centre();
        dim();
        updateShape();
        break;
    case QEvent::Hide:
        undim();
        break;
    case QEvent::Move:
        if (m_dimmer) {
            m_dimmer->update();
        }
        break;
    case QEvent::Resize:
        // A message box settles its size while it shows, after it was placed; a sheet grows as
        // its content arrives.
        if (m_sheet->isVisible()) {
            centre();
        }
        [[fallthrough]];
    case QEvent::LayoutRequest:
    case QEvent::ChildAdded:
        // Once the layout has placed the content.
        if (!m_shapePending) {
            m_shapePending = true;
            QTimer::singleShot(0, this, [this] {
                m_shapePending = false;
                updateShape();
            });
        }
        break;
    default:
        break;
    }
    return false;
}

void SheetFrame::paintSurface()
{
    QPainter p(m_sheet);
    p.setRenderHint(QPainter::Antialiasing);
    SurfaceHairline::fillSurface(p, m_sheet, surfaceShape(m_sheet),
                                 m_sheet->palette().color(QPalette::Window),
                                 !m_sheet->testAttribute(Qt::WA_TranslucentBackground));
}

void SheetFrame::updateShape()
{
    m_border->fitTo(surfaceShape(m_sheet), !m_sheet->testAttribute(Qt::WA_TranslucentBackground));
    if (m_dimmer) {
        m_dimmer->update();
    }
}

void SheetFrame::centre()
{
    // Placed by the program, Qt leaves it where it is: its own placement leaves room above for a
    // title bar that a frameless sheet does not have, and so sets it off to the top left.
    if (const QWidget* host = hostWindow(m_sheet)) {
        m_sheet->move(WindowPlacement::centredOver(host, m_sheet->size()));
    }
}

void SheetFrame::dim()
{
    QWidget* host = hostWindow(m_sheet);
    if (!host || m_dimmer) {
        return;
    }
    m_dimmer = new SheetDimmer(host, m_sheet);
}

void SheetFrame::undim()
{
    if (m_dimmer) {
        m_dimmer->hide();
        m_dimmer->deleteLater();
        m_dimmer = nullptr;
    }
}

} // namespace vantyr
