#include "ui/kit/AppStyle.h"

#include "system/DesktopSettings.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Mnemonics.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <functional>
#include <optional>

namespace vantyr {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// An icon made the first time it is drawn or measured. Qt's own extension-button icon is read
// from PNG files, and the first PNG read by name loads every image format plugin there is
// (some 10 libraries, ~5 ms): the menu bar makes one when it is made, before the window's first
// frame, and shows it only when its menus do not fit.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!m_icon) {
            m_icon = m_make();
        }
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

bool keyboardFocus(const QStyleOption* o)
{
    return (o->state & QStyle::State_HasFocus) && (o->state & QStyle::State_KeyboardFocusChange);
}

// The two button looks a standard push button takes: the primary style for a dialog's default
// button, the secondary style for every other one.
void drawButtonPanel(QPainter* p, const QStyleOption* o, bool primary, double radius,
                     const QWidget* w)
{
    const bool pressed = o->state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = (o->state & QStyle::State_MouseOver) && (o->state & QStyle::State_Enabled);
    const QRectF r = QRectF(o->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Shapes::continuousRect(r, radius);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!(o->state & QStyle::State_Enabled)) {
        p->setOpacity(0.5);
    }
    if (primary) {
        p->fillPath(shape, withAlpha(Palette::accent(w), pressed ? 0.8 : (hovered ? 0.9 : 1.0)));
    } else {
        p->fillPath(shape, withAlpha(Palette::controlFill(w), pressed ? 0.7 : 1.0));
        if (hovered) {
            p->fillPath(shape, withAlpha(Palette::label(w), 0.05));
        }
        p->setPen(QPen(Palette::controlHairline(w), 0.75));
        p->drawPath(shape);
    }
    p->restore();
}

bool isPrimary(const QStyleOption* o)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(o);
    return button && (button->features & QStyleOptionButton::DefaultButton);
}

void drawCheckMark(QPainter* p, const QRectF& box, const QColor& colour)
{
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    mark.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.31);
    p->setPen(
        QPen(colour, std::max(1.6, box.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(mark);
}

// A check box or radio button's indicator: accent with a white mark when on, an outlined field
// when off.
void drawIndicator(QPainter* p, const QStyleOption* o, bool round, const QWidget* w)
{
    const bool on = o->state & QStyle::State_On;
    const bool partial = o->state & QStyle::State_NoChange;
    const bool pressed = o->state & QStyle::State_Sunken;
    const double side = std::min(o->rect.width(), o->rect.height());
    const QRectF box(QPointF(o->rect.x() + (o->rect.width() - side) / 2,
                             o->rect.y() + (o->rect.height() - side) / 2),
                     QSizeF(side, side));
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    if (round) {
        shape.addEllipse(r);
    } else {
        shape = Shapes::continuousRect(r, 4);
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!(o->state & QStyle::State_Enabled)) {
        p->setOpacity(0.45);
    }
    if (on || partial) {
        p->fillPath(shape, withAlpha(Palette::accent(w), pressed ? 0.8 : 1.0));
        if (round) {
            const double dot = side * 0.38;
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::white);
            p->drawEllipse(box.center(), dot / 2, dot / 2);
        } else if (partial) {
            p->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            p->drawLine(QPointF(box.left() + side * 0.28, box.center().y()),
                        QPointF(box.right() - side * 0.28, box.center().y()));
        } else {
            drawCheckMark(p, box, Qt::white);
        }
    } else {
        p->fillPath(shape, Palette::isDark(w) ? QColor(255, 255, 255, pressed ? 40 : 22)
                                              : QColor(255, 255, 255));
        p->setPen(QPen(Palette::isDark(w) ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 70), 1));
        p->drawPath(shape);
        if (pressed) {
            p->fillPath(shape, withAlpha(Palette::label(w), 0.08));
        }
    }
    p->restore();
    if (keyboardFocus(o)) {
        FocusRing::draw(*p, box.adjusted(-2, -2, 2, 2), round ? side : 6, w);
    }
}

// A small chevron pointing up and one pointing down, as pop-up buttons show.
void drawUpDownChevrons(QPainter* p, const QRectF& area, const QColor& colour)
{
    const QPointF c = area.center();
    const double half = 3.2;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    QPainterPath up;
    up.moveTo(c.x() - half, c.y() - 1.5);
    up.lineTo(c.x(), c.y() - 1.5 - half);
    up.lineTo(c.x() + half, c.y() - 1.5);
    QPainterPath down;
    down.moveTo(c.x() - half, c.y() + 1.5);
    down.lineTo(c.x(), c.y() + 1.5 + half);
    down.lineTo(c.x() + half, c.y() + 1.5);
    p->drawPath(up);
    p->drawPath(down);
    p->restore();
}

// The menu surface: the popover colour of a plain window, 8-point corners and the hairline.
QColor menuFill(const QWidget* w)
{
    return Palette::isDark(w) ? QColor(44, 44, 46) : QColor(255, 255, 255);
}

constexpr double kMenuRadius = 8;

bool composited(const QWidget* w)
{
    return w && w->testAttribute(Qt::WA_TranslucentBackground);
}

// The scroll bar's handle and where it runs, for a bar of `length` with its range and page.
QRect handleRect(const QStyleOptionSlider* s)
{
    const bool horizontal = s->orientation == Qt::Horizontal;
    const int length = horizontal ? s->rect.width() : s->rect.height();
    const int range = s->maximum - s->minimum;
    const int minimum = 24;
    int handle = length;
    if (range > 0) {
        handle = int(qint64(length) * s->pageStep / (qint64(range) + s->pageStep));
        handle = std::clamp(handle, std::min(minimum, length), length);
    }
    const int start = QStyle::sliderPositionFromValue(s->minimum, s->maximum, s->sliderPosition,
                                                      length - handle, s->upsideDown);
    return horizontal ? QRect(s->rect.x() + start, s->rect.y(), handle, s->rect.height())
                      : QRect(s->rect.x(), s->rect.y() + start, s->rect.width(), handle);
}

} // namespace

bool AppStyle::showsFocusRing(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("VantyrStyle"));
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QMenu*>(widget) || widget->inherits("QComboBoxPrivateContainer")) {
        // Rounded corners need a transparent window around them, which only a compositor shows;
        // elsewhere the menu is cut to its shape (see SH_Menu_Mask).
        if (DesktopSettings::composites() && !widget->testAttribute(Qt::WA_WState_Created)) {
            widget->setAttribute(Qt::WA_TranslucentBackground);
        }
        // A menu is heard by its name: a submenu (and a menu of the menu bar) by its title.
        widget->installEventFilter(this);
    }
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
        widget->setAttribute(Qt::WA_Hover);
    }
    if (pressesOnReturn(widget)) {
        widget->installEventFilter(this);
    }
    if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
        nameScrollBar(bar);
    }
}

void AppStyle::unpolish(QWidget* widget)
{
    widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool AppStyle::pressesOnReturn(const QWidget* widget)
{
    // Check boxes and radio buttons keep Qt's own keys: the desktops differ on what Return does
    // to them.
    return qobject_cast<const QAbstractButton*>(widget) &&
           !qobject_cast<const QCheckBox*>(widget) && !qobject_cast<const QRadioButton*>(widget);
}

namespace {
// Qt names a menu by its window title, which no menu of the program has: one whose owner gave it
// no name of its own is named by its title, without the mnemonic's marker, as it shows.
void nameByTitle(QMenu* menu)
{
    static constexpr const char* byTitle = "vantyrNamedByTitle";
    if (!menu->accessibleName().isEmpty() && !menu->property(byTitle).toBool()) {
        return;
    }
    const QString title = Mnemonics::plain(menu->title());
    menu->setAccessibleName(title);
    menu->setProperty(byTitle, !title.isEmpty());
}

// A menu that opens on an item already chosen (one of the menu bar's, opened by F10 or the
// arrows, starts on its first item) tells screen readers of it, as it does of every item the
// arrows come to later: Qt chooses that first item without a word, and a reader goes on hearing
// the menu's title. Asked once the menu has opened and chosen it.
void tellChosenItem(QMenu* menu)
{
    QMetaObject::invokeMethod(
        menu,
        [menu] {
            QAction* chosen = menu->activeAction();
            if (!chosen || !menu->isVisible() || !QAccessible::isActive()) {
                return;
            }
            QAccessibleEvent focus(menu, QAccessible::Focus);
            focus.setChild(int(menu->actions().indexOf(chosen)));
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}
} // namespace

bool AppStyle::eventFilter(QObject* watched, QEvent* event)
{
    // GNOME and KDE press the focused button on Return as on Space; Qt's own buttons answer
    // Return only as a dialog's default.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (button && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            pressesOnReturn(button) && button->hasFocus() && button->isEnabled()) {
            if (!key->isAutoRepeat()) {
                button->click();
            }
            return true;
        }
    }
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            nameByTitle(menu);
            tellChosenItem(menu);
        }
    }
    // A combo box's list is no QMenu, so it is cut to the menu's shape here.
    if (event->type() == QEvent::Resize && !qobject_cast<QMenu*>(watched)) {
        if (auto* w = qobject_cast<QWidget*>(watched); w && !composited(w)) {
            const QPainterPath shape = Shapes::continuousRect(QRectF(w->rect()), kMenuRadius);
            w->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return 24;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return 16;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 5;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MessageBoxIconSize:
        return 64;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_Transient:
        // Laid over the content, as overlay scroll bars are.
        return 1;
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_ComboBox_Popup:
        return 1;
    case SH_Menu_Mask:
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
            mask && option && !composited(widget)) {
            const QPainterPath shape = Shapes::continuousRect(QRectF(option->rect), kMenuRadius);
            mask->region = QRegion(shape.toFillPolygon().toPolygon());
            return 1;
        }
        return 0;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl sub, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QRect handle = handleRect(s);
            const bool horizontal = s->orientation == Qt::Horizontal;
            switch (sub) {
            case SC_ScrollBarSlider:
                return visualRect(s->direction, s->rect, handle);
            case SC_ScrollBarGroove:
                return s->rect;
            case SC_ScrollBarSubPage:
                return horizontal
                           ? QRect(s->rect.topLeft(), QPoint(handle.left() - 1, s->rect.bottom()))
                           : QRect(s->rect.topLeft(), QPoint(s->rect.right(), handle.top() - 1));
            case SC_ScrollBarAddPage:
                return horizontal
                           ? QRect(QPoint(handle.right() + 1, s->rect.top()), s->rect.bottomRight())
                           : QRect(QPoint(s->rect.left(), handle.bottom() + 1),
                                   s->rect.bottomRight());
            default:
                // No arrow buttons, no first and last buttons.
                return {};
            }
        }
    }
    if (control == CC_ComboBox && sub == SC_ComboBoxEditField) {
        // The chosen item's text stands off the rounded edge as a button's title does.
        return QProxyStyle::subControlRect(control, option, sub, widget).adjusted(6, 0, 0, 0);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    switch (type) {
    case CT_PushButton:
        // The small button size: 12 points of padding a side, 28 high.
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
            b && !b->text.isEmpty()) {
            s.setWidth(std::max(s.width(), size.width() + 24));
        }
        s.setHeight(std::max(s.height(), 28));
        break;
    case CT_ComboBox:
        s.setHeight(std::max(s.height(), 28));
        break;
    default:
        break;
    }
    return s;
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelButtonCommand:
        drawButtonPanel(painter, option, isPrimary(option), 8, widget);
        return;
    case PE_FrameDefaultButton:
        return;
    case PE_FrameFocusRect:
        if (qobject_cast<const QAbstractButton*>(widget) ||
            qobject_cast<const QComboBox*>(widget)) {
            // The ring goes around the whole control, drawn with its panel.
            return;
        }
        break;
    case PE_IndicatorCheckBox:
        drawIndicator(painter, option, false, widget);
        return;
    case PE_IndicatorRadioButton:
        drawIndicator(painter, option, true, widget);
        return;
    case PE_PanelMenu: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Shapes::continuousRect(r, kMenuRadius);
        if (!composited(widget)) {
            // Cut by the mask on screen; a picture shows the menu colour in the corners.
            painter->fillRect(option->rect, menuFill(widget));
        }
        painter->fillPath(shape, menuFill(widget));
        painter->setPen(QPen(Palette::controlHairline(widget), 1));
        painter->drawPath(shape);
        painter->restore();
        return;
    }
    case PE_FrameMenu:
        return;
    case PE_PanelLineEdit:
        if (const auto* panel = qstyleoption_cast<const QStyleOptionFrame*>(option);
            panel && panel->lineWidth > 0) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            const QPainterPath shape = Shapes::continuousRect(r, 6);
            painter->fillPath(shape, option->palette.brush(QPalette::Base));
            const bool focused = option->state & State_HasFocus;
            painter->setPen(
                QPen(focused ? Palette::accent(widget) : Palette::controlHairline(widget), 1));
            painter->drawPath(shape);
            painter->restore();
            return;
        }
        break;
    case PE_FrameLineEdit:
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    switch (element) {
    case CE_PushButtonBevel:
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            if (!(b->features & QStyleOptionButton::Flat) ||
                (b->state & (State_Sunken | State_On))) {
                drawButtonPanel(painter, option, isPrimary(option), 8, widget);
            }
            if (keyboardFocus(option)) {
                // On the accent fill of the primary look the accent ring would not show.
                if (isPrimary(option)) {
                    FocusRing::drawOnAccent(*painter, QRectF(option->rect), 8);
                } else {
                    FocusRing::draw(*painter, QRectF(option->rect).adjusted(-1, -1, 1, 1), 9,
                                    widget);
                }
            }
            if (b->features & QStyleOptionButton::HasMenu) {
                const int side = pixelMetric(PM_MenuButtonIndicator, option, widget);
                drawUpDownChevrons(painter,
                                   QRectF(option->rect.right() - side - 4, option->rect.top(), side,
                                          option->rect.height()),
                                   Palette::secondaryLabel(widget));
            }
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton label(*b);
            if (isPrimary(option) && (option->state & State_Enabled)) {
                label.palette.setColor(QPalette::ButtonText, Qt::white);
            }
            label.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                painter->save();
                painter->setPen(QPen(Palette::separator(widget), 1));
                const int y = item->rect.center().y();
                painter->drawLine(item->rect.left() + 6, y, item->rect.right() - 6, y);
                painter->restore();
                return;
            }
            QStyleOptionMenuItem plain(*item);
            if (selected) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->fillPath(Shapes::continuousRect(QRectF(item->rect), 5),
                                  Palette::accent(widget));
                painter->restore();
                plain.state &= ~State_Selected;
                for (QPalette::ColorRole role :
                     {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                    plain.palette.setColor(role, Qt::white);
                }
                // Fusion, told of no selection, would draw the icon's normal pixmaps: an icon
                // with pixmaps of its own for the entry under the pointer (a destructive item's
                // red symbol turning white) shows those, as the title turns white.
                const QList<QSize> activeSizes = item->icon.availableSizes(QIcon::Active);
                if (!activeSizes.isEmpty()) {
                    QIcon active;
                    for (const QSize& size : activeSizes) {
                        active.addPixmap(item->icon.pixmap(size, QIcon::Active));
                    }
                    plain.icon = active;
                }
            }
            // The surface under every entry is the menu's own; Fusion would fill it square.
            plain.palette.setBrush(QPalette::Window, Qt::transparent);
            plain.palette.setBrush(QPalette::Button, Qt::transparent);
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const
{
    switch (control) {
    case CC_ScrollBar:
        if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            if (s->maximum <= s->minimum) {
                return;
            }
            // Only the handle, thin until the pointer comes to the bar; no track, no arrows.
            const bool horizontal = s->orientation == Qt::Horizontal;
            const bool active = (s->state & State_MouseOver) || (s->state & State_Sunken) ||
                                (s->activeSubControls & SC_ScrollBarSlider);
            const double thickness = active ? 8 : 5;
            QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
            if (horizontal) {
                handle.setTop(handle.bottom() + 1 - 2 - thickness);
                handle.setHeight(thickness);
                handle.adjust(2, 0, -2, 0);
            } else {
                handle.setLeft(handle.right() + 1 - 2 - thickness);
                handle.setWidth(thickness);
                handle.adjust(0, 2, 0, -2);
            }
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(
                withAlpha(Palette::isDark(widget) ? QColor(255, 255, 255) : QColor(0, 0, 0),
                          active ? 0.5 : 0.32));
            painter->drawRoundedRect(handle, thickness / 2, thickness / 2);
            painter->restore();
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto* c = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            c && !c->editable) {
            drawButtonPanel(painter, option, false, 6, widget);
            if (keyboardFocus(option)) {
                FocusRing::draw(*painter, QRectF(option->rect).adjusted(-1, -1, 1, 1), 7, widget);
            }
            const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
            drawUpDownChevrons(painter, QRectF(arrow), Palette::secondaryLabel(widget));
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                             const QWidget* widget) const
{
    switch (icon) {
    case SP_MessageBoxInformation:
    case SP_MessageBoxWarning:
    case SP_MessageBoxCritical:
    case SP_MessageBoxQuestion:
        // Alerts speak for the program: they show its icon, as desktop alerts do.
        return Icons::appIcon();
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
        if (!option) {
            return QIcon(new DeferredIconEngine([style = QPointer<const AppStyle>(this), icon,
                                                 widget = QPointer<const QWidget>(widget)] {
                return style ? style->QProxyStyle::standardIcon(icon, nullptr, widget) : QIcon();
            }));
        }
        break;
    default:
        break;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace vantyr
