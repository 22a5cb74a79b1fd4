#pragma once

#include "fonts/Font.h"
#include "text/TextShaper.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;
class QVBoxLayout;

namespace vantyr {

class DetailLinkButton;

// The detail panel's "Variable axes": one labelled slider per axis and a "Reset" link while any
// axis stands away from its reference value. It keeps no values of its own: it shows the map it
// is given and reports every change through `onChange`.
class FontAxesSection : public QWidget {
    Q_OBJECT
public:
    // Sliders move in this many steps across an axis, so that fine axes (0 to 1) move smoothly.
    static constexpr int sliderSteps = 1000;

    explicit FontAxesSection(QWidget* parent = nullptr);

    // 400 for "wght", otherwise the axis default; clamped into the axis, lower bound first.
    static double referenceValue(const VariationAxis& axis);
    static double currentValue(const VariationAxis& axis, const AxisSettings& values);
    static bool hasChanges(const QList<VariationAxis>& axes, const AxisSettings& values);
    static AxisSettings resetValues(const QList<VariationAxis>& axes);

    void setAxes(const QList<VariationAxis>& axes, const AxisSettings& values);
    const QList<VariationAxis>& axes() const { return m_axes; }
    const AxisSettings& values() const { return m_values; }
    void setValues(const AxisSettings& values);
    // A slider moved or Reset was pressed: the whole new map.
    std::function<void(const AxisSettings&)> onChange;

    DetailLinkButton* resetButton() const { return m_reset; }
    QSlider* slider(const QString& tag) const;
    QLabel* valueLabel(const QString& tag) const;
    void reset();

private:
    struct Row {
        VariationAxis axis;
        QWidget* widget = nullptr;
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
    };
    void refresh();
    int sliderPosition(const VariationAxis& axis, double value) const;
    double valueAt(const VariationAxis& axis, int position) const;

    QList<VariationAxis> m_axes;
    AxisSettings m_values;
    QList<Row> m_rows;
    QVBoxLayout* m_layout = nullptr;
    DetailLinkButton* m_reset = nullptr;
    bool m_updating = false;
};

} // namespace vantyr
