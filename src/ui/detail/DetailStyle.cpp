/*
 * Builds the small text and link pieces of the detail panel, so that sections share one set of
 * font sizes and colours. Text sizes are offsets from the font of a reference widget, or from the
 * application font without one, so they follow the base size at the time of the call. The link
 * button paints itself entirely, and its size hint and painting both take the ring margin from the
 * focus policy and the icon space from the icon name. Hovering changes only what is painted, never
 * the layout.
 */
#include "ui/detail/DetailStyle.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

namespace vantyr::DetailStyle {

QFont font(TextStyle style, const QWidget* reference)
{
    QFont f = reference ? reference->font() : QApplication::font();
    // A font set in pixels reports -1 points, so 10 stands in as the base; the body style then
    // returns such a font unchanged.
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    switch (style) {
    case TextStyle::title2:
        f.setPointSizeF(base + 6);
        f.setWeight(QFont::Bold);
        break;
    case TextStyle::headline:
        f.setPointSizeF(base + 0.5);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::subheadline:
        f.setPointSizeF(base - 0.5);
        break;
    case TextStyle::body:
        break;
    case TextStyle::caption:
        // The floor keeps small base fonts legible: a base of 8.5 would give 7.0 here and is
        // raised to 7.5.
        f.setPointSizeF(std::max(7.5, base - 1.5));
        break;
    case TextStyle::caption2:
        f.setPointSizeF(std::max(7.0, base - 2));
        break;
    }
    return f;
}

QLabel* label(const QString& text, TextStyle style, const Palette::Token& color, QWidget* parent,
              bool selectable)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font(style, parent));
    Palette::pin(l, {QPalette::WindowText, QPalette::Text}, color);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown literally.
    l->setTextFormat(Qt::PlainText);
    if (selectable) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        l->setCursor(Qt::IBeamCursor);
    }
    return l;
}

QLabel* header(const QString& text, QWidget* parent)
{
    QLabel* l = label(text, TextStyle::headline, Palette::label, parent);
    l->setAccessibleName(text);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    Palette::pin(line, {QPalette::Window}, Palette::separator);
    // Nothing to read: a screen reader would hear an empty frame between the sections.
    AccessibleRoles::hideFromScreenReaders(line);
    return line;
}

QColor coverAreaFill(const QWidget* widget)
{
    QColor c = Palette::isDark(widget) ? QColor::fromRgbF(1, 1, 1, 0.12f)
                                       : QColor::fromRgbF(246 / 255.f, 246 / 255.f, 246 / 255.f);
    // Scales the alpha already set: 0.12 becomes 0.036 in dark mode, 1 becomes 0.3 in light mode.
    c.setAlphaF(c.alphaF() * 0.3f);
    return c;
}

} // namespace vantyr::DetailStyle

namespace vantyr {

DetailLinkButton::DetailLinkButton(const QString& text, QWidget* parent,
                                   DetailStyle::TextStyle style)
    : QPushButton(text, parent)
{
    setFont(DetailStyle::font(style, parent));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DetailLinkButton::setIconName(const QString& name)
{
    m_iconName = name;
    // The icon widens the size hint, and the fixed size policy makes the layout rely on that hint.
    updateGeometry();
    update();
}

int DetailLinkButton::ringRoom() const
{
    // A link that Tab reaches keeps its text off the ring drawn inside its edge.
    return (focusPolicy() & Qt::TabFocus) ? 5 : 0;
}

QSize DetailLinkButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // With a font height of 16 this reserves 20 pixels; painting uses 18, a 14-pixel icon and a
    // gap of 4.
    const int icon = m_iconName.isEmpty() ? 0 : fm.height() + 4;
    return {fm.horizontalAdvance(text()) + icon + 2 + 2 * ringRoom(), fm.height() + 4 + ringRoom()};
}

void DetailLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Palette::accent(this);
    if (isDown()) {
        color = color.darker(130);
    }
    int x = 1 + ringRoom();
    const QFontMetrics fm(font());
    if (!m_iconName.isEmpty()) {
        const int side = fm.height() - 2;
        const QPixmap icon =
            Icons::tinted(m_iconName, color, QSize(side, side), devicePixelRatioF());
        painter.drawPixmap(x, (height() - side) / 2, icon);
        x += side + 4;
    }
    QFont f = font();
    // The underline goes on a copy, so the widget's own font, which the size hint measures, stays
    // as it is.
    f.setUnderline(m_hovered);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (AppStyle::showsFocusRing(this)) {
        FocusRing::draw(painter, QRectF(rect()), 6, this);
    }
}

void DetailLinkButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void DetailLinkButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

} // namespace vantyr
