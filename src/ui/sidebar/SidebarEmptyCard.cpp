/*
 * Lays out a symbol, two labels and a button, and paints a rounded, dashed card behind them. The
 * texts start empty and come from setTexts; the colours come from applyColors, which runs at
 * construction and again on each palette change. The layout margins and the painted card use the
 * same insets and must change together.
 */
#include "ui/sidebar/SidebarEmptyCard.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarRows.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantyr {

SidebarEmptyCard::SidebarEmptyCard(const QString& symbol, bool quietSymbol, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_quietSymbol(quietSymbol)
{
    auto* outer = new QVBoxLayout(this);
    // The card stands 8 in from the list's sides and 4 below what is above it.
    outer->setContentsMargins(8, 4, 8, 0);
    auto* inner = new QVBoxLayout();
    // Counted from the card's edge: with the outer margins the contents start 8 + 14 = 22 from the
    // widget's left and 4 + 18 = 22 from its top.
    inner->setContentsMargins(14, 18, 14, 18);
    inner->setSpacing(8);
    outer->addLayout(inner);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont title = SidebarLook::calloutFont(this);
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setFont(SidebarLook::captionFont(this));
    auto* button = new StyledButton(StyledButton::Kind::secondary, QString(), this);
    button->setButtonSize(ButtonSize::small);
    // A Tab stop; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    m_button = button;
    connect(m_button, &QPushButton::clicked, this, &SidebarEmptyCard::buttonClicked);

    inner->addWidget(m_icon);
    inner->addWidget(m_title);
    inner->addWidget(m_text);
    inner->addSpacing(4);
    inner->addWidget(m_button, 0, Qt::AlignHCenter);
    applyColors();
}

// The card does not follow language changes itself, so its owner has to call this again with the
// new texts.
void SidebarEmptyCard::setTexts(const QString& title, const QString& text, const QString& button)
{
    m_title->setText(title);
    m_text->setText(text);
    m_button->setText(button);
    m_button->setAccessibleName(button);
}

// The symbol's colour is fixed in its pixmap, so a new palette needs a new pixmap. The adjusted
// palette goes to the labels only; setting it on the card would raise PaletteChange again.
void SidebarEmptyCard::applyColors()
{
    const QColor symbol =
        m_quietSymbol ? Palette::tertiaryLabel(this) : Palette::secondaryLabel(this);
    m_icon->setPixmap(Icons::tinted(m_symbol, symbol, QSize(22, 22), devicePixelRatioF()));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Palette::secondaryLabel(this));
    m_title->setPalette(pal);
    m_text->setPalette(pal);
}

void SidebarEmptyCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void SidebarEmptyCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(8, 4, -8, 0);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    QColor fill = Palette::textBackground(this);
    fill.setAlphaF(0.5f);
    p.fillPath(shape, fill);
    // The dashed border lies inside the edge.
    QPen pen(Palette::borderGray(this), 1.5);
    // Dash lengths count in pen widths, so dividing by 1.5 gives dashes of 4 and gaps of 3.
    pen.setDashPattern({4 / 1.5, 3 / 1.5});
    // A square cap would lengthen each dash by 0.75 at both ends and narrow the gaps to 1.5.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half the pen width, 0.75, comes off each side and off the radius (10 - 0.75 = 9.25), so the
    // border follows the fill's edge.
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 9.25, 9.25);
}

} // namespace vantyr
