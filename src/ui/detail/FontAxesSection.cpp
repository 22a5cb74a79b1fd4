/*
 * Shows a slider row for each variation axis and turns slider moves into a new map of axis values.
 * `setAxes` builds the rows; every later change goes into `m_values` first and then through
 * `refresh`, which redraws the value texts, slider positions and Reset link from that map. Slider
 * moves and `reset` are reported through `onChange`, while `setValues` stays silent, so the owner
 * can hand a reported map straight back without a loop.
 */
#include "ui/detail/FontAxesSection.h"

#include "system/Localization.h"
#include "text/VariationAxisLabels.h"
#include "ui/detail/DetailStyle.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Style.h"
#include "ui/kit/TabOrder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vantyr {

using DetailStyle::TextStyle;

FontAxesSection::FontAxesSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("axesSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(DetailStyle::header(L("Variable axes"), this));
    header->addStretch(1);
    m_reset = new DetailLinkButton(L("Reset"), this);
    m_reset->setObjectName(QStringLiteral("axesResetButton"));
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
    header->addWidget(m_reset);
    m_layout->addLayout(header);
}

// The nested min and max still give a defined result when an axis has its bounds reversed, where
// `std::clamp` would not: the upper bound wins. A "wght" axis from 500 to 900 gives 500.
double FontAxesSection::referenceValue(const VariationAxis& axis)
{
    const double r = axis.tag == QLatin1String("wght") ? 400.0 : axis.defaultValue;
    return std::min(std::max(r, axis.minValue), axis.maxValue);
}

// A tag missing from the map counts as standing at its reference value, so an empty map has no
// changes to reset.
double FontAxesSection::currentValue(const VariationAxis& axis, const AxisSettings& values)
{
    const auto it = values.constFind(axis.tag);
    return it != values.constEnd() ? it.value() : referenceValue(axis);
}

bool FontAxesSection::hasChanges(const QList<VariationAxis>& axes, const AxisSettings& values)
{
    for (const VariationAxis& axis : axes) {
        // The small tolerance keeps rounding in the stored doubles from bringing up the Reset
        // link.
        if (std::abs(currentValue(axis, values) - referenceValue(axis)) > 0.001) {
            return true;
        }
    }
    return false;
}

// Writes an entry for every axis instead of returning an empty map, so `onChange` passes on
// explicit values; tags that belong to no axis drop out.
AxisSettings FontAxesSection::resetValues(const QList<VariationAxis>& axes)
{
    AxisSettings values;
    for (const VariationAxis& axis : axes) {
        values.insert(axis.tag, referenceValue(axis));
    }
    return values;
}

int FontAxesSection::sliderPosition(const VariationAxis& axis, double value) const
{
    const double span = axis.maxValue - axis.minValue;
    // An axis with equal bounds has no span to divide by; its slider rests at 0.
    if (span <= 0) {
        return 0;
    }
    const double t = std::clamp((value - axis.minValue) / span, 0.0, 1.0);
    // Rounds to the nearest step: 400 on an axis from 100 to 900 is 0.375 of the way, step 375,
    // and `valueAt` turns 375 back into 400.
    return int(std::lround(t * sliderSteps));
}

double FontAxesSection::valueAt(const VariationAxis& axis, int position) const
{
    return axis.minValue + (axis.maxValue - axis.minValue) * position / double(sliderSteps);
}

void FontAxesSection::setAxes(const QList<VariationAxis>& axes, const AxisSettings& values)
{
    for (Row& row : m_rows) {
        // Deleted later from the event loop, since `onChange` may lead back here while one of
        // these sliders is still emitting its signal.
        row.widget->deleteLater();
    }
    m_rows.clear();
    m_axes = axes;
    m_values = values;
    for (const VariationAxis& axis : axes) {
        Row row;
        row.axis = axis;
        row.widget = new QWidget(this);
        row.widget->setObjectName(QStringLiteral("axisRow-") + axis.tag);
        auto* column = new QVBoxLayout(row.widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* top = new QHBoxLayout();
        top->setContentsMargins(0, 0, 0, 0);
        const QString name = VariationAxisLabels::displayName(axis.tag, axis.name);
        top->addWidget(
            DetailStyle::label(name, TextStyle::subheadline, Palette::label, row.widget));
        top->addStretch(1);
        row.value = DetailStyle::label(QString(), TextStyle::subheadline, Palette::secondaryLabel,
                                       row.widget);
        row.value->setObjectName(QStringLiteral("axisValue"));
        top->addWidget(row.value);
        column->addLayout(top);
        row.slider = new QSlider(Qt::Horizontal, row.widget);
        row.slider->setObjectName(QStringLiteral("axisSlider"));
        row.slider->setRange(0, sliderSteps);
        row.slider->setAccessibleName(name);
        row.slider->setAttribute(Qt::WA_MacSmallSize);
        // Screen readers read and set the axis value the row shows, not the slider's steps.
        exposeSliderValue(row.slider,
                          {[this, axis](int position) { return valueAt(axis, position); },
                           [this, axis](double value) { return sliderPosition(axis, value); },
                           [this, axis] { return currentValue(axis, m_values); }});
        column->addWidget(row.slider);
        column->addWidget(
            DetailStyle::label(axis.tag, TextStyle::caption2, Palette::tertiaryLabel, row.widget));
        connect(row.slider, &QSlider::valueChanged, this, [this, axis](int position) {
            // `refresh` moves the slider too, and storing that step would overwrite the exact
            // value: 350 on an axis from 100 to 900 lands on step 313, which reads back as 350.4.
            if (m_updating) {
                return;
            }
            AxisSettings next = m_values;
            next.insert(axis.tag, valueAt(axis, position));
            m_values = next;
            refresh();
            if (onChange) {
                onChange(next);
            }
        });
        m_layout->addWidget(row.widget);
        m_rows.append(row);
    }
    // Made after the panel below: Tab would reach the sliders last, after "Show in File Manager".
    TabOrder::placeMadeLater(this);
    refresh();
}

void FontAxesSection::setValues(const AxisSettings& values)
{
    m_values = values;
    refresh();
}

void FontAxesSection::refresh()
{
    m_updating = true;
    for (Row& row : m_rows) {
        const double value = currentValue(row.axis, m_values);
        row.value->setText(
            VariationAxisLabels::formattedValue(value, row.axis.minValue, row.axis.maxValue));
        row.slider->setAccessibleDescription(row.value->text());
        // A slider being dragged is left where it is, so a redraw cannot pull it from under the
        // pointer.
        if (!row.slider->isSliderDown()) {
            row.slider->setValue(sliderPosition(row.axis, value));
        }
    }
    m_updating = false;
    m_reset->setVisible(hasChanges(m_axes, m_values));
}

void FontAxesSection::reset()
{
    m_values = resetValues(m_axes);
    refresh();
    if (onChange) {
        onChange(m_values);
    }
}

// Null for a tag without a row. The pointer lasts only until the next `setAxes` replaces the rows.
QSlider* FontAxesSection::slider(const QString& tag) const
{
    for (const Row& row : m_rows) {
        if (row.axis.tag == tag) {
            return row.slider;
        }
    }
    return nullptr;
}

QLabel* FontAxesSection::valueLabel(const QString& tag) const
{
    for (const Row& row : m_rows) {
        if (row.axis.tag == tag) {
            return row.value;
        }
    }
    return nullptr;
}

} // namespace vantyr
