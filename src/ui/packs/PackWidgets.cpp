/*
 * Draws and measures the small widgets of the pack and import sheets, and sizes a sheet to its
 * content. In ElidedLabel one line breaker feeds both the height a layout asks for and the
 * painting, so the space reserved and the text drawn agree at a given width. Colours are looked up
 * by role while painting; IconNote's pixmap is the exception, tinted ahead and made again when the
 * palette changes. A sheet whose content has changed is measured again with fitSheet, which fixes
 * its size.
 */
#include "ui/packs/PackWidgets.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vantyr {

// ---- Type and colour ----

QFont PackLook::headline(const QWidget* widget)
{
    QFont f = widget->font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont PackLook::title3(const QWidget* widget)
{
    QFont f = widget->font();
    // Sizes follow the widget's font: 13 points become 16.25.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont PackLook::callout(const QWidget* widget)
{
    QFont f = widget->font();
    // Half a point smaller, but not below 8: 13 becomes 12.5, while 8.2 stops at 8.
    f.setPointSizeF(std::max(8.0, f.pointSizeF() - 0.5));
    return f;
}

QFont PackLook::caption(const QWidget* widget, QFont::Weight weight)
{
    QFont f = widget->font();
    // One and a half points smaller, with a floor of 7: 13 becomes 11.5, and 8 stops at 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1.5));
    f.setWeight(weight);
    return f;
}

QFont PackLook::monospaced()
{
    QFont f = SystemFonts::monospaced();
    // A pixel size, so unlike the other faces it does not grow with the interface font.
    f.setPixelSize(11);
    f.setWeight(QFont::Normal);
    return f;
}

QColor PackLook::toneColor(Tone tone, const QWidget* widget)
{
    switch (tone) {
    case Tone::primary:
        return Palette::label(widget);
    case Tone::secondary:
        return Palette::secondaryLabel(widget);
    case Tone::tertiary:
        return Palette::tertiaryLabel(widget);
    case Tone::warning:
        // The one role with colours fixed here: a brighter orange on dark backgrounds, a deeper
        // one on light.
        return Palette::isDark(widget) ? QColor(255, 159, 10) : QColor(201, 110, 0);
    case Tone::accent:
        return Palette::accent(widget);
    }
    return Palette::label(widget);
}

// The layout must be the sheet's own outer one: its height becomes the sheet's, and it is laid out
// from the sheet's top left corner.
void PackLook::fitSheet(QWidget* sheet, QLayout* layout, int width)
{
    // Nested layouts keep the sizes they last measured until their own turn comes, later in the
    // event loop: measure everything afresh now, so that a part that just grew is counted.
    for (QWidget* part : sheet->findChildren<QWidget*>()) {
        part->updateGeometry();
    }
    for (QLayout* inner : sheet->findChildren<QLayout*>()) {
        inner->invalidate();
    }
    layout->activate();
    // Wrapped labels make the height depend on the width, so the plain size hint serves only where
    // no part reports such a dependence.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    sheet->setFixedSize(width, height);
    // Lay every part out now, also those whose own size stayed (a part inside may have
    // changed); parents come before their children here.
    layout->setGeometry(QRect(0, 0, width, height));
    for (QWidget* part : sheet->findChildren<QWidget*>()) {
        // Hidden parts are passed over. Before the sheet is first shown none of its parts counts
        // as visible, so this pass then does nothing.
        if (part->layout() && part->isVisible()) {
            part->layout()->setGeometry(part->rect());
        }
    }
}

// The layout itself stays and can be filled again at once.
void PackLook::clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget lives on until control returns to the event loop, so it is hidden now to
            // keep it from showing among its replacements. The delay also lets a widget's own
            // signal handler lead here.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller; deleting it does not delete the widget it
        // refers to.
        delete item;
    }
    layout->invalidate();
}

// ---- ElidedLabel ----

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    // Names from packs and font files are shown as they are, never read as markup.
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only when the size policy says that height follows width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    setAccessibleName(text);
    // The new text may wrap onto another number of lines, so the layout has to ask for the size
    // again.
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    // A limit of 0 means no limit. The change affects the wanted width as well as the height,
    // because sizeHint treats a single line differently.
    m_maxLines = lines;
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    // A repaint is enough: the mode is used for single-line labels alone, and their size hint does
    // not depend on where the text is cut.
    m_elide = mode;
    update();
}

void ElidedLabel::setTone(PackLook::Tone tone)
{
    m_tone = tone;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    // Kept in a field of this class, which paintEvent reads for every line it draws.
    m_alignment = alignment;
    update();
}

// Breaks the text into the lines to draw at the given width and, if asked, tells whether something
// was cut. Empty text gives no lines.
QStringList ElidedLabel::layoutLines(int width, bool* elided) const
{
    if (elided) {
        *elided = false;
    }
    const QFontMetrics fm(font());
    width = std::max(1, width);
    if (text().isEmpty()) {
        return {};
    }
    // A single line skips the wrapping, which is what allows a cut in the middle or at the start.
    if (m_maxLines == 1) {
        const QString line = fm.elidedText(text(), m_elide, width);
        if (elided) {
            *elided = line != text();
        }
        return {line};
    }
    QStringList lines;
    QTextLayout layout(text(), font());
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long file name
    // without spaces still fits the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // With a limit of 2, the first pass appends a wrapped line and the second, with one line
        // stored, takes this branch. With a limit of 0 it is never taken and the loop runs until
        // the text ends.
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            // The last line that may be drawn takes the rest of the text, cut at the end.
            const QString rest = text().mid(line.textStart()).simplified();
            const QString cut = fm.elidedText(rest, Qt::ElideRight, width);
            // Text left over for a further line counts as elided too, besides a visible cut.
            if (elided) {
                *elided = cut != rest || layout.createLine().isValid();
            }
            lines.append(cut);
            break;
        }
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::visibleLines() const
{
    return layoutLines(width());
}

bool ElidedLabel::isElided() const
{
    // Worked out afresh from the current width, so the answer can change after a resize.
    bool elided = false;
    layoutLines(width(), &elided);
    return elided;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    // Empty text still takes the height of one line, so a row does not collapse while its text is
    // missing.
    const qsizetype lines = std::max<qsizetype>(1, layoutLines(width).size());
    return int(lines) * fm.lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    const int natural = fm.horizontalAdvance(text()) + 2;
    // A wrapping label asks for at most 400 pixels: a text 900 pixels wide wants 902 on one line,
    // but 400 and the height of its wrapped lines otherwise.
    const int w = m_maxLines == 1 ? natural : std::min(natural, 400);
    return {w, heightForWidth(w)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // Lets a layout squeeze the label down to 40 pixels, or less for a shorter text, with the rest
    // elided.
    return {std::min(40, sizeHint().width()), fm.lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(PackLook::toneColor(m_tone, this));
    const QFontMetrics fm(font());
    int y = 0;
    for (const QString& line : layoutLines(width())) {
        const QRect r(0, y, width(), fm.lineSpacing());
        // Centring applies within the line's own strip, so the block of lines begins at the top of
        // the widget.
        p.drawText(r, int(m_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QLabel::changeEvent(event);
}

// ---- RoundedPanel ----

RoundedPanel::RoundedPanel(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border is drawn inside the edge: half a pixel in from each side.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    // The fill comes first, so that it does not cover the inner half of the border.
    p.fillPath(shape, Palette::controlFill(this));
    p.setPen(QPen(Palette::borderGray(this), 1));
    p.drawPath(shape);
}

// ---- MetaPill ----

MetaPill::MetaPill(const QString& text, bool highlighted, QWidget* parent)
    : QLabel(parent)
    , m_highlighted(highlighted)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setObjectName(QStringLiteral("metaPill"));
    setFont(PackLook::caption(this, QFont::Medium));
    setAccessibleName(text);
    // The pill neither stretches nor shrinks: minimumSizeHint returns the same size as sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MetaPill::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 8 pixels at each side and 3 above and below: text of 40 by 14 gives a pill of 56 by
    // 20.
    return {fm.horizontalAdvance(text()) + 16, fm.height() + 6};
}

void MetaPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF r(rect());
    // A radius of half the height makes the ends full half circles.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, m_highlighted ? Palette::accentWash(this) : Palette::controlFill(this));
    p.setPen(m_highlighted ? Palette::accent(this) : Palette::secondaryLabel(this));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- IconNote ----

IconNote::IconNote(const QString& icon, QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_iconName(icon)
    , m_label(new ElidedLabel(QString(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_label->setFont(PackLook::caption(this));
    m_label->setTone(PackLook::Tone::tertiary);
    // Notes wrap onto as many lines as they need; the icon stays beside the first one through its
    // top alignment.
    m_label->setMaxLines(0);
    m_icon->setFixedSize(14, 14);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    updateIcon();
}

void IconNote::setText(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

void IconNote::updateIcon()
{
    // The colour is baked into the pixmap, which is why a palette change has to render it again.
    // The label needs no such step, as it looks its tone up when painting.
    m_icon->setPixmap(Icons::tinted(m_iconName, Palette::tertiaryLabel(this), QSize(13, 13),
                                    devicePixelRatioF()));
}

void IconNote::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateIcon();
    }
    QWidget::changeEvent(event);
}

} // namespace vantyr
