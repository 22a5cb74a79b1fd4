/*
 * Builds a font card's footer strip, where a weight or style is chosen by a slider or by chips,
 * and a variable font can get a second axis slider. rebuild picks the mode from the family and
 * creates the chips; configure then fills the controls for one member, so rebuild has to come
 * first. User input returns through the slider and chip callbacks, which refresh labels or chip
 * marks and report to the owner through onWeight, onSecondAxis or onSelectMember. Texts, fonts and
 * chips feed layoutControls, which has CardFooterLayout compute positions and visibility and then
 * applies them.
 */
#include "ui/cardgrid/FontCardFooterControls.h"

#include "system/Localization.h"
#include "text/VariationAxisLabels.h"
#include "ui/kit/Style.h"

#include <QCollator>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace vantyr {

namespace {
QFont leadFont()
{
    QFont f;
    f.setPixelSize(11);
    return f;
}

// The lead column grows to at most 80 with a margin of 3: a longer name ("Насыщенность") is set
// a little smaller, down to 9 pixels, rather than being cut. Both rows share one size.
QFont fitLeadFont(const QStringList& texts)
{
    // 77 is the 80 of the widest column less its margin of 3. Every text has to fit, which is what
    // gives both rows one size.
    auto fits = [&texts](const QFont& font) {
        const QFontMetricsF metrics(font);
        return std::all_of(texts.begin(), texts.end(), [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text) <= 77;
        });
    };
    QFont font = leadFont();
    // The 11 pixel font is measured first, then 10.5, 10 and so on; the point size is used because
    // setPixelSize takes whole pixels only (10.5 pixels become 7.875 points). After 9 the loop
    // stops without measuring again, so a very long name can still be wider than 77 and is then
    // clipped by its label.
    for (double size = 10.5; !fits(font) && size >= 9; size -= 0.5) {
        font.setPointSizeF(size * 72.0 / 96.0);
    }
    return font;
}

// The order the file manager sorts names in: numbers by value, letters without regard to case.
QCollator& standardCollator()
{
    static QCollator collator = [] {
        QCollator c;
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// The value an axis shows when none has been chosen. Weight starts at 400 whatever default the
// font names, and the result is then brought into the axis range: a weight axis of 500 to 900
// gives 500, one of 100 to 300 gives 300.
double defaultOf(const VariationAxis& axis)
{
    const double value = axis.tag == QLatin1String("wght") ? 400.0 : axis.defaultValue;
    const double atLeast = value < axis.minValue ? axis.minValue : value;
    return atLeast > axis.maxValue ? axis.maxValue : atLeast;
}

QString axisValueText(const VariationAxis& axis, double value)
{
    return VariationAxisLabels::formattedValue(value, axis.minValue, axis.maxValue);
}
} // namespace

// ---- FooterLabel

FooterLabel::FooterLabel(QWidget* parent)
    : QWidget(parent)
    , m_font(leadFont())
{
    // Mouse events pass through the label to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Changing the text also changes naturalSize, but nothing is laid out here: a caller that needs
// the column to follow has to run layoutControls afterwards.
void FooterLabel::setText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        update();
    }
}

void FooterLabel::setLabelFont(const QFont& font)
{
    m_font = font;
    update();
}

// The unclipped size of the text in the current font. layoutControls uses it to size the columns,
// so both text and font must be set before that.
QSizeF FooterLabel::naturalSize() const
{
    const QFontMetricsF metrics(m_font);
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void FooterLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(footerOpacity(this));
    p.setFont(m_font);
    p.setPen(FooterPalette::label(this));
    // A text wider than its label is clipped, never elided.
    p.setClipRect(rect());
    p.drawText(QRectF(rect()), (m_right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               m_text);
}

// ---- FontCardFooterControls

FontCardFooterControls::FontCardFooterControls(QWidget* parent)
    : QWidget(parent)
    , m_leadLabel(new FooterLabel(this))
    , m_valueLabel(new FooterLabel(this))
    , m_continuousSlider(new CardContinuousSlider(this))
    , m_discreteSlider(new CardDiscreteSlider(this))
    , m_chipsStack(new QWidget(this))
    , m_secondLead(new FooterLabel(this))
    , m_secondValue(new FooterLabel(this))
    , m_secondSlider(new CardContinuousSlider(this))
{
    setObjectName(QStringLiteral("footerControls"));
    setupViews();
}

void FontCardFooterControls::setupViews()
{
    m_leadLabel->setObjectName(QStringLiteral("leadLabel"));
    m_valueLabel->setObjectName(QStringLiteral("valueLabel"));
    m_secondLead->setObjectName(QStringLiteral("secondLead"));
    m_secondValue->setObjectName(QStringLiteral("secondValue"));
    m_secondSlider->setObjectName(QStringLiteral("secondSlider"));
    m_chipsStack->setObjectName(QStringLiteral("chipsStack"));
    m_valueLabel->setRightAligned(true);
    m_secondValue->setRightAligned(true);
    setProperty("footerOpacity", 1.0);

    // The callbacks are stored in child widgets and capture a QPointer, which turns null when the
    // strip is destroyed; a late call then does nothing.
    QPointer<FontCardFooterControls> self(this);
    m_continuousSlider->onChange = [self](double v) {
        if (self) {
            self->continuousChanged(v);
        }
    };
    m_secondSlider->onChange = [self](double v) {
        if (self) {
            self->secondChanged(v);
        }
    };
    m_discreteSlider->onSelect = [self](int i) {
        if (self) {
            self->discreteSelected(i);
        }
    };
    // All three sliders report the start and end of an edit through the same two owner callbacks.
    // These are looked up when the edit happens, so the owner may set them after construction.
    // Chips have no such bracket and report only the choice itself.
    for (CardSliderBase* slider : {static_cast<CardSliderBase*>(m_continuousSlider),
                                   static_cast<CardSliderBase*>(m_discreteSlider),
                                   static_cast<CardSliderBase*>(m_secondSlider)}) {
        slider->edit.onBegin = [self] {
            if (self && self->onEditBegan) {
                self->onEditBegan();
            }
        };
        slider->edit.onCommit = [self] {
            if (self && self->onEditCommitted) {
                self->onEditCommitted();
            }
        };
    }
}

void FontCardFooterControls::setOpacity(double opacity)
{
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    setProperty("footerOpacity", opacity);
    // Every child paints with the strip's opacity.
    update();
    // findChildren searches the whole tree, so the chips inside m_chipsStack are repainted too.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->update();
    }
}

// Weight moves in steps of 50. Other axes get about twenty steps over their range, rounded to a
// whole number and never below 1: a range of 75 to 125 gives 50 / 20 = 2.5, rounded to 3.
double FontCardFooterControls::sliderStep(const VariationAxis& axis)
{
    if (axis.tag == QLatin1String("wght")) {
        return 50;
    }
    return std::max(1.0, std::round((axis.maxValue - axis.minValue) / 20.0));
}

// Puts the style named exactly "Regular" first and the rest in collator order, so Bold, Regular,
// Light becomes Regular, Bold, Light. The sort is stable: members with equal names keep the
// family's order.
QList<Font> FontCardFooterControls::sortedMembers(const QList<Font>& members)
{
    QList<Font> sorted = members;
    const QString regular = QStringLiteral("Regular");
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Font& a, const Font& b) {
        const bool ra = a.styleName == regular;
        const bool rb = b.styleName == regular;
        if (ra != rb) {
            return ra;
        }
        return standardCollator().compare(a.styleName, b.styleName) < 0;
    });
    return sorted;
}

// Returns the largest size from 12 down to 8.5 pixels, in half pixel steps, at which the text is
// at most 46 wide. The final 8 is returned unmeasured, so a long style name may still be clipped.
// Axis values ask for the monospaced font, whose digits share one width.
QFont FontCardFooterControls::fitValueFont(const QString& text, bool monospaced)
{
    QFont font = monospaced ? SystemFonts::monospaced() : QFont();
    font.setWeight(QFont::Normal);
    // Sizes in pixels; half pixels need the point size (72 points are 96 pixels here).
    auto at = [&font](double pixels) {
        QFont f = font;
        f.setPointSizeF(pixels * 72.0 / 96.0);
        return f;
    };
    for (double size = 12; size > 8; size -= 0.5) {
        const QFont candidate = at(size);
        if (QFontMetricsF(candidate).horizontalAdvance(text) <= 46) {
            return candidate;
        }
    }
    return at(8);
}

// Chooses the mode and refills the list that mode reads. The lists of other modes keep their old
// contents, so code that reads m_sortedWeights or m_members must go by m_mode first. Mode::none is
// never chosen here.
void FontCardFooterControls::rebuild(const FontFamily& family)
{
    m_familyMembers = family.members;
    const FontFamily::WeightControl control = family.weightControl();
    if (control.asContinuous()) {
        m_mode = Mode::continuousW;
    } else if (const auto* discrete = control.asDiscrete()) {
        m_sortedWeights = discrete->weights;
        // Case order is weight order, thinnest first.
        std::stable_sort(m_sortedWeights.begin(), m_sortedWeights.end(),
                         [](FontWeight a, FontWeight b) { return int(a) < int(b); });
        // Three weights still get chips; from four on a slider takes their place. Styles follow
        // the same limit below.
        m_mode = m_sortedWeights.size() >= 4 ? Mode::discreteWSlider : Mode::discreteWChips;
    } else {
        m_members = sortedMembers(m_familyMembers);
        m_mode = m_members.size() >= 4 ? Mode::styleSlider : Mode::styleChips;
    }
    // The chips must exist before the layout, which reads their widths.
    rebuildChips();
    layoutControls();
}

// Replaces the chips with one per weight or style. In the slider modes and the continuous mode the
// title list stays empty, so the old chips go and none are made.
void FontCardFooterControls::rebuildChips()
{
    qDeleteAll(m_chips);
    m_chips.clear();
    QStringList titles;
    if (m_mode == Mode::discreteWChips) {
        for (FontWeight weight : m_sortedWeights) {
            titles << rawValue(weight);
        }
    } else if (m_mode == Mode::styleChips) {
        for (const Font& member : m_members) {
            titles << member.styleName;
        }
    }
    QPointer<FontCardFooterControls> self(this);
    for (int i = 0; i < titles.size(); ++i) {
        auto* chip = new ChipButton(titles.at(i), m_chipsStack);
        // The captured index points into m_sortedWeights or m_members, whichever gave the titles,
        // so those lists must not change order without new chips.
        chip->onClick = [self, i] {
            if (self) {
                self->chipTapped(i);
            }
        };
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        chip->show();
        // New widgets join the end of the window's Tab order: each chip follows the one before.
        QWidget::setTabOrder(
            m_chips.isEmpty() ? static_cast<QWidget*>(m_discreteSlider) : m_chips.last(), chip);
        m_chips.append(chip);
    }
}

// Shows the state of one member in the mode rebuild chose. Slider fields are written directly and
// followed by update(), because assigning a field repaints nothing. No owner callback is called
// from here, so the owner can call it in answer to a selection without starting another one.
void FontCardFooterControls::configure(const FontFamily& family, const Font& member,
                                       std::optional<double> weightAxisValue)
{
    const bool chipMode = m_mode == Mode::discreteWChips || m_mode == Mode::styleChips;
    m_continuousSlider->setVisible(m_mode == Mode::continuousW);
    m_discreteSlider->setVisible(m_mode == Mode::discreteWSlider || m_mode == Mode::styleSlider);
    m_chipsStack->setVisible(chipMode);
    m_valueHiddenByConfigure = chipMode;
    if (m_mode != Mode::none) {
        m_leadLabel->setLabelFont(leadFont());
    }
    // Cleared first so that a family with a single axis doesn't inherit the second row of the one
    // before; the lead fitting, the layout and secondChanged all test it.
    m_secondAxis.reset();
    switch (m_mode) {
    case Mode::continuousW: {
        const FontFamily::WeightControl weightControl = family.weightControl();
        const auto* control = weightControl.asContinuous();
        if (!control) {
            break;
        }
        m_firstAxis = control->axis;
        m_leadLabel->setText(
            VariationAxisLabels::shortDisplayName(control->axis.tag, control->axis.name));
        const double v = weightAxisValue.value_or(defaultOf(control->axis));
        m_continuousSlider->rangeMin = double(control->min);
        m_continuousSlider->rangeMax = double(control->max);
        m_continuousSlider->step = double(control->step);
        // std::clamp needs its lower bound not to exceed the upper one. The inner std::max ensures
        // that: a range of 300 to 100 collapses to 300.
        m_continuousSlider->value =
            std::clamp(v, m_continuousSlider->rangeMin,
                       std::max(m_continuousSlider->rangeMin, m_continuousSlider->rangeMax));
        m_continuousSlider->update();
        m_valueLabel->setText(axisValueText(control->axis, v));
        m_valueLabel->setLabelFont(fitValueFont(m_valueLabel->text(), true));
        const QString fullName =
            VariationAxisLabels::displayName(control->axis.tag, control->axis.name);
        m_continuousSlider->setToolTip(fullName);
        m_continuousSlider->setAccessibleName(fullName);

        const std::optional<Font> variable = family.variableMember();
        const QList<VariationAxis> axes =
            variable ? variable->sortedVariationAxes() : QList<VariationAxis>();
        // The second row takes entry 1 of the sorted axes; axes after it get no control here.
        if (axes.size() >= 2) {
            const VariationAxis& a = axes.at(1);
            m_secondAxis = a;
            m_secondLead->setText(VariationAxisLabels::shortDisplayName(a.tag, a.name));
            m_secondLead->setLabelFont(m_leadLabel->labelFont());
            m_secondValue->setLabelFont(m_valueLabel->labelFont());
            // A value held in axisValues for this tag wins over the default. secondChanged only
            // reports a new value and doesn't store it here, so the owner has to keep axisValues
            // current or the next configure moves the slider back.
            const auto it = axisValues.constFind(a.tag);
            const double u = it != axisValues.constEnd() ? it.value() : defaultOf(a);
            m_secondSlider->rangeMin = a.minValue;
            m_secondSlider->rangeMax = a.maxValue;
            m_secondSlider->step = sliderStep(a);
            m_secondSlider->value = std::clamp(u, a.minValue, a.maxValue);
            m_secondSlider->update();
            m_secondValue->setText(axisValueText(a, u));
            const QString secondName = VariationAxisLabels::displayName(a.tag, a.name);
            m_secondSlider->setToolTip(secondName);
            m_secondSlider->setAccessibleName(secondName);
        }
        break;
    }
    case Mode::discreteWSlider:
    case Mode::discreteWChips: {
        m_leadLabel->setText(L("Weight"));
        // A weight that isn't in the list selects position 0, while the value label below still
        // shows the member's own weight.
        const qsizetype found = m_sortedWeights.indexOf(member.weight);
        const int i = found < 0 ? 0 : int(found);
        m_discreteSlider->count = std::max(1, int(m_sortedWeights.size()));
        m_discreteSlider->index = std::clamp(i, 0, m_discreteSlider->count - 1);
        m_discreteSlider->update();
        m_discreteSlider->setAccessibleName(L("Weight"));
        m_valueLabel->setText(rawValue(member.weight));
        m_valueLabel->setLabelFont(fitValueFont(m_valueLabel->text(), false));
        if (m_mode == Mode::discreteWChips) {
            markChips(i);
        }
        break;
    }
    case Mode::styleSlider:
    case Mode::styleChips: {
        m_leadLabel->setText(L("Weight"));
        // Members are matched by id, and position 0 stands if none matches.
        int i = 0;
        const QString id = member.id();
        for (int j = 0; j < m_members.size(); ++j) {
            if (m_members.at(j).id() == id) {
                i = j;
                break;
            }
        }
        // A count of at least 1 keeps the highest index at 0 or above even for an empty list.
        m_discreteSlider->count = std::max(1, int(m_members.size()));
        m_discreteSlider->index = std::min(i, m_discreteSlider->count - 1);
        m_discreteSlider->update();
        m_discreteSlider->setAccessibleName(L("Weight"));
        m_valueLabel->setText(member.styleName);
        m_valueLabel->setLabelFont(fitValueFont(m_valueLabel->text(), false));
        if (m_mode == Mode::styleChips) {
            markChips(i);
        }
        break;
    }
    case Mode::none:
        break;
    }
    if (m_mode != Mode::none) {
        // The second lead is measured only when there is a second axis; otherwise text left from
        // an earlier family could shrink the first one.
        QStringList leads{m_leadLabel->text()};
        if (m_secondAxis) {
            leads << m_secondLead->text();
        }
        const QFont lead = fitLeadFont(leads);
        m_leadLabel->setLabelFont(lead);
        m_secondLead->setLabelFont(lead);
    }
    // Has to come last: the texts and fonts set above decide the column widths, and the layout has
    // the final word on what is visible.
    layoutControls();
}

// Marks one chip and clears the others; an index outside the list clears them all.
void FontCardFooterControls::markChips(int index)
{
    for (int j = 0; j < m_chips.size(); ++j) {
        m_chips.at(j)->setChipActive(j == index);
    }
}

// Updates the label before telling the owner, so the number follows the drag at once. The label
// keeps its place and the font is fitted again instead. With no axis known the value is cut toward
// zero: 449.9 shows as 449.
void FontCardFooterControls::continuousChanged(double value)
{
    const QString text = m_firstAxis ? axisValueText(*m_firstAxis, value)
                                     : QString::number(qint64(std::trunc(value)));
    m_valueLabel->setText(text);
    m_valueLabel->setLabelFont(fitValueFont(text, true));
    if (onWeight) {
        onWeight(value);
    }
}

void FontCardFooterControls::secondChanged(double value)
{
    if (!m_secondAxis) {
        return;
    }
    m_secondValue->setText(axisValueText(*m_secondAxis, value));
    if (onSecondAxis) {
        onSecondAxis(m_secondAxis->tag, value);
    }
}

// The discrete slider's path: the label changes first, then the owner is told through
// applySelection. An index outside the current list changes neither.
void FontCardFooterControls::discreteSelected(int index)
{
    if ((m_mode == Mode::styleSlider || m_mode == Mode::styleChips) && index >= 0 &&
        index < m_members.size()) {
        m_valueLabel->setText(m_members.at(index).styleName);
        m_valueLabel->setLabelFont(fitValueFont(m_valueLabel->text(), false));
    } else if ((m_mode == Mode::discreteWSlider || m_mode == Mode::discreteWChips) && index >= 0 &&
               index < m_sortedWeights.size()) {
        m_valueLabel->setText(rawValue(m_sortedWeights.at(index)));
        m_valueLabel->setLabelFont(fitValueFont(m_valueLabel->text(), false));
    }
    markChips(index);
    applySelection(index);
}

// The chips' path. The mark moves at once, without waiting for the owner to call configure; the
// value label is left alone. Chips exist only in the two chip modes, so the else branch means
// styles.
void FontCardFooterControls::chipTapped(int index)
{
    markChips(index);
    if (m_mode == Mode::discreteWChips) {
        if (index >= 0 && index < m_sortedWeights.size()) {
            selectWeight(m_sortedWeights.at(index));
        }
    } else if (index >= 0 && index < m_members.size() && onSelectMember) {
        onSelectMember(m_members.at(index));
    }
}

void FontCardFooterControls::applySelection(int index)
{
    if (m_mode == Mode::discreteWSlider || m_mode == Mode::discreteWChips) {
        if (index >= 0 && index < m_sortedWeights.size()) {
            selectWeight(m_sortedWeights.at(index));
        }
    } else if (m_mode == Mode::styleSlider || m_mode == Mode::styleChips) {
        if (index >= 0 && index < m_members.size() && onSelectMember) {
            onSelectMember(m_members.at(index));
        }
    }
}

// Several members can share a weight. The first upright one in the family's own order is
// preferred; if there are only italics, the first of those is taken. With no member of that weight
// the owner isn't called.
void FontCardFooterControls::selectWeight(FontWeight weight)
{
    const Font* chosen = nullptr;
    for (const Font& member : m_familyMembers) {
        if (member.weight == weight && !member.isItalic) {
            chosen = &member;
            break;
        }
    }
    if (!chosen) {
        for (const Font& member : m_familyMembers) {
            if (member.weight == weight) {
                chosen = &member;
                break;
            }
        }
    }
    if (chosen && onSelectMember) {
        onSelectMember(*chosen);
    }
}

// Measures the controls, has CardFooterLayout decide, and applies the result. Anything that
// changes a text, a font, the mode or the chips has to be done before this runs. It can also run
// before the first rebuild, on a resize for instance; the checks for Mode::none then keep the lead
// and value labels hidden.
void FontCardFooterControls::layoutControls()
{
    CardFooterLayout::Input in;
    in.width = width();
    in.height = height();
    in.mode = m_mode;
    in.leadWidth = m_leadLabel->naturalSize().width();
    in.leadHeight = std::ceil(m_leadLabel->naturalSize().height());
    in.hasSecondAxis = m_secondAxis.has_value();
    in.secondLeadWidth = m_secondLead->naturalSize().width();
    in.valueHeight = std::ceil(m_valueLabel->naturalSize().height());
    in.valueHiddenBefore = m_valueHiddenByConfigure;
    for (ChipButton* chip : m_chips) {
        in.chipWidths.append(chip->sizeHint().width());
    }
    const CardFooterLayout::Output out = CardFooterLayout::compute(in);
    m_lastLayout = out;

    auto place = [](QWidget* w, const QRectF& r) { w->setGeometry(r.toRect()); };
    place(m_leadLabel, out.lead);
    m_leadLabel->setVisible(out.leadShown && m_mode != Mode::none);
    place(m_continuousSlider, out.slider);
    place(m_discreteSlider, out.slider);
    m_continuousSlider->setVisible(out.continuousShown);
    m_discreteSlider->setVisible(out.discreteShown);
    m_valueLabel->setVisible(out.valueShown && m_mode != Mode::none);
    place(m_valueLabel, out.value);
    m_chipsStack->setVisible(out.chipsShown);
    if (out.chipsShown) {
        place(m_chipsStack, out.chips);
        // Chips stand left to right with gaps of 4, each centred vertically: widths of 30 and 40
        // put the first three at 0, 34 and 78, and a chip 20 high in a stack 24 high starts at 2.
        int x = 0;
        for (ChipButton* chip : m_chips) {
            const QSize size = chip->sizeHint();
            chip->setGeometry(x, (int(out.chips.height()) - size.height()) / 2, size.width(),
                              size.height());
            x += size.width() + 4;
        }
    }
    m_secondLead->setVisible(out.secondLeadShown);
    m_secondValue->setVisible(out.secondValueShown);
    m_secondSlider->setVisible(out.secondSliderShown);
    // With one column the second row's widgets keep their old geometry.
    if (out.columns == 2) {
        place(m_secondLead, out.secondLead);
        place(m_secondSlider, out.secondSlider);
        place(m_secondValue, out.secondValue);
    }
}

void FontCardFooterControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

bool FontCardFooterControls::event(QEvent* event)
{
    // Only the arrangement is redone; the labels keep the texts configure last gave them.
    if (event->type() == QEvent::LanguageChange) {
        layoutControls();
    }
    return QWidget::event(event);
}

} // namespace vantyr
