#include "ui/gridscreen/GridScreenWidgets.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenAccessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/SheetFrame.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

namespace vantyr {

// ---- GridScreenLook ----

QColor GridScreenLook::lime(double opacity)
{
    QColor c(168, 214, 62);
    c.setAlphaF(float(opacity));
    return c;
}

QColor GridScreenLook::tint(const QWidget* w)
{
    return Palette::isDark(w) ? QColor(190, 230, 110) : QColor(82, 120, 12);
}

QColor GridScreenLook::selectedFill(const QWidget* w)
{
    return lime(Palette::isDark(w) ? 0.22 : 0.16);
}

QColor GridScreenLook::selectedBorder()
{
    return lime(0.6);
}

QColor GridScreenLook::popoverBackground(const QWidget* w)
{
    return PopoverFrame::surfaceColor(w);
}

QColor GridScreenLook::popoverBorder(const QWidget* w)
{
    return PopoverFrame::borderColor(w);
}

QFont GridScreenLook::font(double pointSize, QFont::Weight weight, bool monospaced)
{
    // Painting asks for the same few fonts on every frame; resolving a family each time shows.
    static QHash<QString, QFont> made;
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(pointSize)
                            .arg(int(weight))
                            .arg(int(monospaced))
                            .arg(QApplication::font().key());
    if (const auto it = made.constFind(key); it != made.constEnd()) {
        return *it;
    }
    QFont f = QApplication::font();
    if (monospaced) {
        // The system's monospaced family stands in only where DejaVu Sans Mono is missing: named
        // as a second family, Qt would sort every font of the system for the fallbacks of the
        // first one as soon as its first text is measured (the digits and letters these fonts
        // show never need one).
        static const bool dejaVu = QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono"));
        f.setFamilies(
            dejaVu ? QStringList{QStringLiteral("DejaVu Sans Mono")}
                   : QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    }
    // Sizes are given in the platform's points at 72 per inch, as the controls were drawn.
    f.setPixelSize(std::max(1, int(std::lround(pointSize))));
    f.setWeight(weight);
    made.insert(key, f);
    return f;
}

QFont GridScreenLook::caption(QFont::Weight weight)
{
    return font(11, weight);
}
QFont GridScreenLook::callout(QFont::Weight weight)
{
    return font(12, weight);
}
QFont GridScreenLook::body(QFont::Weight weight)
{
    return font(13, weight);
}
QFont GridScreenLook::headline()
{
    return font(13, QFont::DemiBold);
}
QFont GridScreenLook::title2(QFont::Weight weight)
{
    return font(17, weight);
}

void GridScreenLook::drawSymbol(QPainter& painter, const QString& name, const QRectF& rect,
                                const QColor& color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    if (size.isEmpty()) {
        return;
    }
    // Symbols are drawn again on every frame: each name, colour and size is rendered once.
    static QHash<QString, QPixmap> rendered;
    const QString key = QStringLiteral("%1/%2/%3x%4@%5")
                            .arg(name, color.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    auto it = rendered.find(key);
    if (it == rendered.end()) {
        if (rendered.size() > 512) {
            rendered.clear();
        }
        it = rendered.insert(key, Icons::tinted(name, color, size, dpr));
    }
    const QPixmap& pixmap = *it;
    painter.drawPixmap(QPointF(rect.x() + (rect.width() - size.width()) / 2.0,
                               rect.y() + (rect.height() - size.height()) / 2.0),
                       pixmap);
}

QColor GridScreenLook::faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QLabel* GridScreenLook::makeLabel(const QString& objectName, const QFont& font,
                                  const Palette::Token& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    setLabelColor(label, color);
    return label;
}

void GridScreenLook::setLabelColor(QLabel* label, const Palette::Token& color)
{
    Palette::pin(label, {QPalette::WindowText}, color);
}

QWidget* GridScreenLook::makeRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    Palette::pin(rule, {QPalette::Window}, Palette::separator);
    return rule;
}

void GridScreenLook::paintPanel(QPainter& painter, const QWidget* panel)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, Palette::textBackground(panel));
    painter.setPen(
        QPen(Palette::isDark(panel) ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 28), 1));
    painter.drawPath(shape);
}

QString GridScreenLook::trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start))) {
        ++start;
    }
    while (end > start && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

// ---- GridSheet ----

GridSheet::GridSheet(const QString& objectName, const QString& title, int width, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    SheetFrame::apply(this);
    setFixedWidth(width);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);
    QLabel* heading = GridScreenLook::makeLabel(QStringLiteral("sheetTitle"),
                                                GridScreenLook::headline(), Palette::label, this);
    heading->setText(title);
    root->addWidget(heading);
    m_body = new QVBoxLayout();
    m_body->setSpacing(16);
    root->addLayout(m_body);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new StyledButton(StyledButton::Kind::secondary, L("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_create = new StyledButton(StyledButton::Kind::primary, L("Create"), this);
    m_create->setObjectName(QStringLiteral("createButton"));
    for (StyledButton* button : {m_cancel, m_create}) {
        // Tab stops after the fields, where Return or Space presses them; a click leaves the
        // keyboard in the field. Not the default: Return in a field is the field's to decide.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    root->addLayout(buttons);
}

// ---- GridContextMenu ----

namespace {
const char* const kDestructive = "vantyrDestructive";
}

QAction* GridContextMenu::addDestructiveAction(const QString& symbol, const QString& title)
{
    const QColor red = Palette::destructiveRed();
    QIcon icon = Icons::tintedIcon(symbol, red);
    for (int side : {16, 24, 32, 48}) {
        icon.addPixmap(Icons::tinted(symbol, Qt::white, QSize(side, side)), QIcon::Active);
    }
    QAction* action = addAction(icon, title);
    action->setProperty(kDestructive, true);
    return action;
}

bool GridContextMenu::isDestructive(const QAction* action)
{
    return action && action->property(kDestructive).toBool();
}

void GridContextMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    if (isDestructive(action) && action->isEnabled()) {
        // The style draws the item under the pointer in white over the accent.
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            option->palette.setColor(role, Palette::destructiveRed());
        }
    }
}

// ---- PaintedButton ----

PaintedButton::PaintedButton(const QString& objectName, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void PaintedButton::setMeasure(Measure measure)
{
    m_measure = std::move(measure);
    updateGeometry();
}

void PaintedButton::onClick(std::function<void()> action)
{
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void PaintedButton::setKeyboardFocusable(double ringRadius, double ringInset)
{
    m_ringRadius = ringRadius;
    m_ringInset = ringInset;
    m_ring = Ring::accent;
    setFocusPolicy(Qt::TabFocus);
}

void PaintedButton::setRingOnFill(const QColor& colour)
{
    m_ring = Ring::onFill;
    m_ringColour = colour;
}

QSize PaintedButton::sizeHint() const
{
    return m_measure ? m_measure(*this) : QSize(28, 28);
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    if (!m_painter) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) {
        p.setOpacity(0.35);
    }
    m_painter(p, *this);
    // Asked for, the ring shows wherever the keyboard is, also on a segment that is no Tab stop
    // of its own (the arrows reach it).
    if ((m_ring == Ring::accent || m_ring == Ring::onFill) && AppStyle::showsFocusRing(this)) {
        p.setOpacity(1);
        const QRectF ring = QRectF(rect()).adjusted(m_ringInset, 0, -m_ringInset, 0);
        const double radius = m_ringRadius < 0 ? height() / 2.0 : m_ringRadius;
        if (m_ring == Ring::onFill) {
            FocusRing::drawOnAccent(p, ring, radius, m_ringColour);
        } else {
            FocusRing::draw(p, ring, radius, this);
        }
    }
}

void PaintedButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PaintedButton::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    Motion::animate(this, "hover", m_hoverAmount, hovered ? 1.0 : 0.0, 120, Motion::easeOut(),
                    [this](double v) {
                        m_hoverAmount = v;
                        update();
                    });
    Q_EMIT hoverChanged(hovered);
}

// ---- ToolbarDivider ----

ToolbarDivider::ToolbarDivider(int height, QWidget* parent, QColor color)
    : QWidget(parent)
    , m_height(height)
    , m_color(color)
{
    setFixedSize(1, height);
}

void ToolbarDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color.isValid() ? m_color : Palette::borderGray(this));
}

// ---- FieldFrame ----

FieldFrame::FieldFrame(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(36);
}

void FieldFrame::watchField(QLineEdit* field)
{
    m_field = field;
    field->installEventFilter(this);
}

bool FieldFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            setFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            setFocused(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FieldFrame::setFocused(bool focused)
{
    if (focused == m_focused) {
        return;
    }
    m_focused = focused;
    Motion::animate(this, "focus", m_focusAmount, focused ? 1.0 : 0.0, 150, Motion::easeInOut(),
                    [this](double v) {
                        m_focusAmount = v;
                        update();
                    });
}

void FieldFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    const QColor idle = Palette::controlFill(this);
    const QColor focused = Palette::textBackground(this);
    const double t = m_focusAmount;
    const QColor fill =
        QColor::fromRgbF(float(idle.redF() + (focused.redF() - idle.redF()) * t),
                         float(idle.greenF() + (focused.greenF() - idle.greenF()) * t),
                         float(idle.blueF() + (focused.blueF() - idle.blueF()) * t));
    p.fillPath(shape, fill);
    if (t > 0) {
        p.setPen(QPen(GridScreenLook::faded(Palette::accent(this), t), 1.0));
        p.drawPath(shape);
    }
}

// ---- Popover ----

Popover::Popover(const QString& objectName, QWidget* anchor)
    : PopoverFrame(anchor ? anchor->window() : nullptr)
    , m_anchor(anchor)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    // A screen reader names the popover after the control that opened it ("Sort", "Filters"),
    // in the interface language.
    QString name = anchor ? anchor->accessibleName() : QString();
    if (auto* button = qobject_cast<QAbstractButton*>(anchor); button && name.isEmpty()) {
        name = button->text();
    }
    setAccessibleName(name.isEmpty() ? objectName : name);
    if (anchor) {
        GridScreenAccessibility::setOpenPopover(anchor, this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void Popover::setContent(QWidget* content)
{
    // Scroll areas and rows inside fill with the surface colour, not the window's.
    Palette::pin(this, {QPalette::Window, QPalette::Base}, GridScreenLook::popoverBackground);
    m_content = content;
    layout()->addWidget(content);
}

void Popover::present()
{
    adjustSize();
    reposition();
    QWidget* first = m_initialFocus;
    if (!first || !first->isVisibleTo(this) || !first->isEnabled()) {
        first = nullptr;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) &&
                w->isEnabled()) {
                first = w;
                break;
            }
        }
    }
    showFrom(m_anchor, first);
    raise();
    activateWindow();
}

void Popover::reposition()
{
    adjustSize();
    resize(sizeHint().expandedTo(minimumSizeHint()));
    if (m_anchor) {
        placeAt(m_anchor, m_above, 6);
    }
}

namespace {
// While a sheet opened from a popover is up, the popover stands under it as the rest of its
// window does: the window's dimming, with the sheet's shadow where it falls, is drawn over the
// popover's surface too. It is the dimming itself, painted through the popover, so the two
// never differ; it takes no pointer.
class UnderSheetShade : public QWidget {
public:
    UnderSheetShade(Popover* popover, QDialog* sheet)
        : QWidget(popover)
        , m_popover(popover)
    {
        setObjectName(QStringLiteral("underSheetShade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(popover->rect());
        popover->installEventFilter(this);
        sheet->installEventFilter(this);
        connect(sheet, &QDialog::finished, this, &QObject::deleteLater);
        connect(sheet, &QObject::destroyed, this, &QObject::deleteLater);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_popover && event->type() == QEvent::Resize) {
            setGeometry(m_popover->rect());
        } else if (watched != m_popover && event->type() == QEvent::Show) {
            // The sheet's frame makes the dimming as the sheet shows.
            QMetaObject::invokeMethod(this, &UnderSheetShade::follow, Qt::QueuedConnection);
        } else if (watched == m_dimming && event->type() == QEvent::Paint && !m_painting) {
            update();
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_dimming) {
            return;
        }
        QPainter p(this);
        // A popover without a compositor is cut to its shape already, its edge included.
        if (m_popover->testAttribute(Qt::WA_TranslucentBackground)) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(Shapes::continuousRect(QRectF(m_popover->surfaceRect()),
                                                 PopoverFrame::cornerRadius));
        }
        const QPoint at = m_dimming->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
        m_painting = true;
        m_dimming->render(&p, QPoint(0, 0), QRegion(QRect(at, size())), {});
        m_painting = false;
    }

private:
    void follow()
    {
        QWidget* anchor = m_popover->anchor();
        QWidget* dimming = anchor ? SheetFrame::dimmedFor(anchor->window()) : nullptr;
        if (dimming && dimming != m_dimming) {
            m_dimming = dimming;
            dimming->installEventFilter(this);
            // Over the popover's hairline as well, which its frame keeps on top of its content.
            raise();
            update();
        }
    }

    Popover* m_popover; // the parent, which it goes with
    QPointer<QWidget> m_dimming;
    bool m_painting = false;
};
} // namespace

void Popover::stayOpenUnder(QDialog* sheet)
{
    new UnderSheetShade(this, sheet);
    // A modal window closes every pop-up as it opens. Until the sheet closes the popover is a
    // window of its own, under the sheet and, like the rest of the window, out of reach; then
    // it is a pop-up again, where it was.
    const QPoint at = pos();
    auto retype = [this, at](Qt::WindowType type) {
        // A new type hides the window and shows it again: it stays open throughout, for the
        // opening control and for screen readers. Shown again as a window of its own under the
        // sheet, it takes no activation: a window system that handed it the activation as it
        // maps (after the sheet's own) would leave the sheet open without the keyboard.
        m_retyping = true;
        setAttribute(Qt::WA_ShowWithoutActivating, type != Qt::Popup);
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
        move(at);
        show();
        m_retyping = false;
    };
    retype(Qt::Tool);
    connect(sheet, &QDialog::finished, this, [this, retype] {
        retype(Qt::Popup);
        raise();
        activateWindow();
    });
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        QPointer<QWidget> anchor = m_anchor;
        close();
        if (anchor && anchor->isVisible() && anchor->focusPolicy() != Qt::NoFocus) {
            anchor->window()->activateWindow();
            anchor->setFocus(Qt::ShortcutFocusReason);
        }
        return;
    }
    PopoverFrame::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent* event)
{
    if (!surfaceRect().contains(event->position().toPoint())) {
        // A click on the opening control only closes: the control must not open it again.
        const bool onAnchor =
            m_anchor &&
            m_anchor->rect().contains(m_anchor->mapFromGlobal(event->globalPosition().toPoint()));
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    }
    PopoverFrame::mousePressEvent(event);
}

bool Popover::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const bool result = PopoverFrame::event(event);
        reposition();
        return result;
    }
    return PopoverFrame::event(event);
}

void Popover::showEvent(QShowEvent* event)
{
    PopoverFrame::showEvent(event);
    if (!m_retyping) {
        GridScreenAccessibility::tellPopoverState(m_anchor);
    }
}

void Popover::hideEvent(QHideEvent* event)
{
    PopoverFrame::hideEvent(event);
    if (m_retyping) {
        return;
    }
    if (m_anchor) {
        GridScreenAccessibility::setOpenPopover(m_anchor, nullptr);
        GridScreenAccessibility::tellPopoverState(m_anchor);
    }
    Q_EMIT closed();
}

} // namespace vantyr
