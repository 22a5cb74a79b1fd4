/*
 * Provides the building blocks the settings sections share: fonts and colours, labels that follow
 * the palette, rows in rounded boxes, a segmented picker, a link button and helper functions. A
 * section starts with sectionLayout, adds SettingsSectionBox widgets and fills the rows that
 * addRow returns. Checkboxes from preferenceCheckBox load their stored value and save each change
 * through writePreference, which also announces the key. The custom widgets ask for their colours
 * while painting, so they keep no colour of their own; ToneLabel instead puts its colour into its
 * palette.
 */
#include "ui/settings/SettingsContainers.h"

#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "ui/kit/Alert.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/SegmentStops.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace vantyr {

// ---- style ----

QColor SettingsStyle::windowBackground(const QWidget* w)
{
    return Palette::contentBackground(w);
}

QColor SettingsStyle::boxBackground(const QWidget* w)
{
    return Palette::isDark(w) ? Palette::surfaceDark() : Palette::surfaceLight();
}

QFont SettingsStyle::bodyFont()
{
    return QApplication::font();
}

// Derived from the application font at each call: 10 points become 9.2. A widget that was given
// the font earlier keeps the old size when the application font changes.
QFont SettingsStyle::calloutFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.92);
    f.setWeight(QFont::Medium);
    return f;
}

QFont SettingsStyle::captionFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

QFont SettingsStyle::title2Font()
{
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 1.45);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Stores before it posts, so a listener that reads the preference on the notification gets the new
// value.
void writePreference(const QString& key, const QVariant& value)
{
    Preferences::shared().setValue(key, value);
    NotificationCenter::shared().post(Notifications::preferenceChanged, key);
}

// ---- ToneLabel ----

ToneLabel::ToneLabel(const QString& text, Tone tone, QWidget* parent)
    : QLabel(text, parent)
    , m_tone(tone)
{
    // Text that looks like markup is shown as it is, not interpreted.
    setTextFormat(Qt::PlainText);
    applyTone();
}

void ToneLabel::setTone(Tone tone)
{
    m_tone = tone;
    applyTone();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A theme change or a new parent can change the right colour for the tone, so it is worked out
    // again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTone();
    }
}

void ToneLabel::applyTone()
{
    // setPalette below sends a PaletteChange event that comes back here through changeEvent; the
    // flag ends that round instead of recursing.
    if (m_applying) {
        return;
    }
    m_applying = true;
    QColor color;
    switch (m_tone) {
    case Tone::primary:
        color = Palette::label(this);
        break;
    case Tone::secondary:
        color = Palette::secondaryLabel(this);
        break;
    case Tone::tertiary:
        color = Palette::tertiaryLabel(this);
        break;
    }
    QPalette pal = palette();
    // Setting the palette only for a different colour avoids needless change events.
    if (pal.color(QPalette::WindowText) != color) {
        pal.setColor(QPalette::WindowText, color);
        pal.setColor(QPalette::Text, color);
        setPalette(pal);
    }
    m_applying = false;
}

// ---- MiddleElidedLabel ----

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    // The tooltip and the accessible name carry the full text, since the painted one may be
    // shortened.
    setToolTip(text);
    setAccessibleName(text);
    // Ignored makes the layout disregard the width of the text, so a long one cannot widen the
    // window; shownText shortens it to the width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString MiddleElidedLabel::shownText() const
{
    // Worked out from the current width at each call, so a resize needs no stored text to be
    // updated.
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

QSize MiddleElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Palette::secondaryLabel(this));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// ---- SettingsRow ----

SettingsRow::SettingsRow(bool showDivider, QWidget* parent)
    : QWidget(parent)
    , m_showDivider(showDivider)
{
    m_content = new QHBoxLayout(this);
    m_content->setContentsMargins(16, 12, 16, 12);
    m_content->setSpacing(8);
}

void SettingsRow::setShowDivider(bool show)
{
    m_showDivider = show;
    update();
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    if (!m_showDivider) {
        return;
    }
    QPainter p(this);
    p.setPen(Qt::NoPen);
    QColor line = Palette::separator(this);
    // A hair darker than the box's own frame, as a list divider reads.
    line.setAlphaF(std::min(1.0f, line.alphaF() * 1.1f));
    // Starts at the left margin of the content and stops one pixel short of the right edge,
    // leaving the box frame free: in a row 400 wide it covers 16 to 399.
    p.fillRect(QRectF(16, height() - 1, width() - 17, 1), line);
}

// ---- SettingsSectionBox ----

namespace {

// The rounded box: the fill and a hairline frame in the separator colour.
class BoxFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the one pixel wide pen, centred on the path, fills
        // whole pixels instead of blurring over two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        p.fillPath(path, SettingsStyle::boxBackground(this));
        QColor frame = Palette::isDark(this) ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 30);
        p.setPen(QPen(frame, 1));
        p.drawPath(path);
    }
};

} // namespace

// The title stands above the frame, and the rows go into a second layout inside it. That layout
// has no margins or spacing, so rows touch each other and reach the frame; the space around
// content belongs to SettingsRow.
SettingsSectionBox::SettingsSectionBox(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsBox"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 24);
    outer->setSpacing(8);
    m_title = new ToneLabel(title, ToneLabel::Tone::secondary, this);
    m_title->setObjectName(QStringLiteral("settingsBoxTitle"));
    m_title->setFont(SettingsStyle::calloutFont());
    m_title->setContentsMargins(4, 0, 0, 0);
    outer->addWidget(m_title);
    m_box = new BoxFrame(this);
    m_box->setObjectName(QStringLiteral("settingsBoxFrame"));
    m_box->setAccessibleName(title);
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    outer->addWidget(m_box);
}

// The row belongs to the box, and the caller fills it through content(). The box does not work out
// which row is last, so the caller passes false for that one.
SettingsRow* SettingsSectionBox::addRow(bool showDivider)
{
    auto* row = new SettingsRow(showDivider, m_box);
    m_rows->addWidget(row);
    return row;
}

void SettingsSectionBox::addWidget(QWidget* widget)
{
    // Hands the widget over to the frame, which deletes it together with the rows.
    widget->setParent(m_box);
    m_rows->addWidget(widget);
}

// ---- SegmentedPicker ----

namespace {

// One segment of the picker, painted entirely here. The track behind it and the lines between
// segments are drawn by SegmentedPicker.
class SegmentButton : public QPushButton {
public:
    SegmentButton(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
    {
        // Tab reaches the segment but a click does not give it the focus, so choosing with the
        // mouse brings up no focus ring.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        // Narrower than it likes where its row has no more room (long titles in a narrow window).
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Adds 14 pixels on each side of the title and is at least 26 high: a font height of 14
        // gives 26, one of 18 gives 28.
        return {fm.horizontalAdvance(text()) + 28, std::max(26, fm.height() + 10)};
    }
    // Room for the title in the chosen segment's heavier weight, and a margin either side.
    QSize minimumSizeHint() const override
    {
        QFont chosen = font();
        chosen.setWeight(QFont::Medium);
        // Both weights are measured because the title turns heavier when its segment is chosen,
        // and it should still fit then.
        const int advance = std::max(QFontMetrics(font()).horizontalAdvance(text()),
                                     QFontMetrics(chosen).horizontalAdvance(text()));
        // Never more than the preferred width. A title 50 wide has a minimum of 66 and a preferred
        // width of 78.
        return {std::min(advance + 16, sizeHint().width()), sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDark(this);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(r, 5, 5);
            // A soft edge under the raised segment.
            p.fillPath(path.translated(0, 0.5), QColor(0, 0, 0, dark ? 90 : 28));
            p.fillPath(path, dark ? QColor(99, 99, 102) : QColor(255, 255, 255));
        } else if (underMouse() || isDown()) {
            QPainterPath path;
            path.addRoundedRect(r, 5, 5);
            p.fillPath(path, dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 12));
        }
        if (hasFocus()) {
            QPainterPath ring;
            // The ring's path runs one pixel inside the edge of the widget, so its pen of two
            // pixels is not cut off there.
            ring.addRoundedRect(r.adjusted(-1, -1, 1, 1), 6, 6);
            p.setPen(QPen(Palette::accent(this), 2));
            p.drawPath(ring);
        }
        p.setPen(isChecked() ? Palette::label(this) : Palette::secondaryLabel(this));
        QFont f = font();
        if (isChecked()) {
            f.setWeight(QFont::Medium);
        }
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent* e) override
    {
        QPushButton::enterEvent(e);
        // The hover fill depends on underMouse, so entering and leaving each ask for a repaint.
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QPushButton::leaveEvent(e);
        update();
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new SegmentButton(titles[i], this);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        layout->addWidget(segment);
        m_segments << segment;
        // Toggled, not clicked: assistive technology toggles a checkable button without a click.
        connect(segment, &QAbstractButton::toggled, this, [this, i](bool on) {
            // Drops the segment being switched off, and the one that is already current.
            // setCurrentIndex stores the index before it checks the segment, so a choice made from
            // code ends here and does not emit activated. When the user goes from 0 to 2, segment
            // 2 reports while m_current is still 0, and activated(2) follows.
            if (!on || i == m_current) {
                return;
            }
            setCurrentIndex(i);
            Q_EMIT activated(i);
        });
    }
    // Called once the list is complete, so that all segments are set up as one group.
    SegmentStops::make(m_segments);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // Must come before SegmentStops::choose: the toggled handler compares with m_current to tell
    // this change from one by the user.
    m_current = index;
    // Tab comes to the chosen segment, as to the checked one of a group of radio buttons; the
    // arrows step to the others and choose them.
    SegmentStops::choose(m_segments, index);
    // The lines between segments depend on m_current and are painted by the picker itself, not by
    // the buttons.
    update();
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(track, Palette::isDark(this) ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14));
    // Hairlines between two segments that are both unselected.
    p.setPen(QPen(Palette::separator(this), 1));
    for (int i = 1; i < m_segments.size(); ++i) {
        if (i == m_current || i - 1 == m_current) {
            continue;
        }
        const int x = m_segments[i]->geometry().left();
        p.drawLine(QPointF(x, 7), QPointF(x, height() - 7));
    }
}

// ---- LinkButton ----

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
}

int LinkButton::ringRoom() const
{
    // A link that Tab reaches keeps its text off the ring drawn inside its edge.
    return (focusPolicy() & Qt::TabFocus) ? 5 : 0;
}

int LinkButton::textInset() const
{
    // 7 pixels for a link that Tab reaches, 2 for one that it does not.
    return 2 + ringRoom();
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The extra width is twice textInset(): 4 + 2 * 5 = 14 with room for the ring, 4 without. If
    // one of the two changes, the other has to follow, or the text is cut off or leaves a gap.
    return {fm.horizontalAdvance(text()) + 4 + 2 * ringRoom(), fm.height() + 4 + ringRoom()};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = Palette::accent(this);
    if (isDown()) {
        color = color.darker(130);
    }
    QFont f = font();
    // The underline follows the pointer; the keyboard has the ring, which also shows while the
    // pointer rests on the link.
    f.setUnderline(m_hovered);
    p.setFont(f);
    p.setPen(color);
    const int inset = textInset();
    // The text is inset on the left and right only; its height is centred by the alignment.
    p.drawText(rect().adjusted(inset, 0, -inset, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (AppStyle::showsFocusRing(this)) {
        FocusRing::draw(p, QRectF(rect()), 6, this);
    }
}

void LinkButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // Kept in a flag of its own, which paintEvent reads for the underline, so each change needs an
    // update().
    m_hovered = true;
    update();
}

void LinkButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- helpers ----

QVBoxLayout* SettingsWidgets::sectionLayout(QWidget* section, const QString& objectName)
{
    section->setObjectName(objectName);
    auto* layout = new QVBoxLayout(section);
    // No margins here, because each SettingsSectionBox brings its own space at the sides and
    // below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QCheckBox* SettingsWidgets::preferenceCheckBox(const QString& label, const QString& key,
                                               QWidget* parent, std::function<void(bool)> changed)
{
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(key + QStringLiteral("CheckBox"));
    // Set before the signal is connected, so loading the stored value neither writes it back nor
    // calls `changed`.
    box->setChecked(Preferences::shared().boolValue(key));
    // The preference is written first and `changed` runs after it, so the callback can rely on the
    // stored value or, as after a failed change, overwrite it. The callback may be empty. It is
    // called for each later toggle, so what it captures has to live as long as the box.
    QObject::connect(box, &QCheckBox::toggled, box, [key, changed](bool on) {
        writePreference(key, on);
        if (changed) {
            changed(on);
        }
    });
    return box;
}

ToneLabel* SettingsWidgets::caption(const QString& text, QWidget* parent)
{
    auto* label = new ToneLabel(text, ToneLabel::Tone::secondary, parent);
    label->setFont(SettingsStyle::captionFont());
    // Wrapping lets a long explanation grow downwards instead of widening the window.
    label->setWordWrap(true);
    return label;
}

QWidget* SettingsWidgets::withCaption(QWidget* control, const QString& captionText, QWidget* parent,
                                      int spacing)
{
    auto* stack = new QWidget(parent);
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The control moves into the new stack, whatever parent it was created with. The caller adds
    // the returned stack to its layout, not the control.
    control->setParent(stack);
    layout->addWidget(control);
    auto* note = caption(captionText, stack);
    // In line with the checkbox's text, not its box.
    if (qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(control);
        // Asks the style for the distance instead of fixing it, since it differs between styles.
        // With an indicator of 16 and a spacing of 6, the caption starts at 22.
        const int indicator =
            control->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, control) +
            control->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, control);
        note->setContentsMargins(indicator, 0, 0, 0);
    }
    layout->addWidget(note);
    return stack;
}

QMessageBox* SettingsWidgets::alert(QWidget* parent, const QString& objectName,
                                    QMessageBox::Icon icon, const QString& title,
                                    const QString& message)
{
    QMessageBox* box = Alert::make(parent, objectName, icon, title, message);
    // The box deletes itself once it is closed, so callers add their buttons, call open() and must
    // not use the pointer after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace vantyr
