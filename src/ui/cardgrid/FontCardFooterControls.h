#pragma once

#include "fonts/FontFamily.h"
#include "ui/cardgrid/CardFooterLayout.h"
#include "ui/cardgrid/CardFooterSliders.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

namespace vantyr {

// A text of the footer strip, drawn in the footer's label colour and faded with the strip.
class FooterLabel : public QWidget {
    Q_OBJECT
public:
    explicit FooterLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setLabelFont(const QFont& font);
    QFont labelFont() const { return m_font; }
    void setRightAligned(bool right) { m_right = right; }
    // Width and height of the text in its font.
    QSizeF naturalSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    bool m_right = false;
};

// The strip of controls a card shows in its footer under the pointer, in place of the family
// name: a slider on the family's variation axis (and a second one for a second axis), or a
// choice among its weights or styles as chips or a stepped slider. It decides its presentation
// once per family and fits the controls to the card's width at every size.
class FontCardFooterControls : public QWidget {
    Q_OBJECT
public:
    using Mode = CardFooterLayout::Mode;

    explicit FontCardFooterControls(QWidget* parent = nullptr);

    std::function<void(double)> onWeight;
    std::function<void(const QString& tag, double value)> onSecondAxis;
    std::function<void(const Font&)> onSelectMember;
    // An edit of either slider began or ended (however it was made).
    std::function<void()> onEditBegan;
    std::function<void()> onEditCommitted;

    std::optional<QString> builtFamilyId;
    QHash<QString, double> axisValues;

    void rebuild(const FontFamily& family);
    void configure(const FontFamily& family, const Font& member,
                   std::optional<double> weightAxisValue);

    // Faded with the name line it replaces.
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    // ---- State, for the card and tests
    Mode mode() const { return m_mode; }
    const QList<Font>& members() const { return m_members; }
    const QList<FontWeight>& sortedWeights() const { return m_sortedWeights; }
    const std::optional<VariationAxis>& firstAxis() const { return m_firstAxis; }
    const std::optional<VariationAxis>& secondAxis() const { return m_secondAxis; }
    FooterLabel* leadLabel() const { return m_leadLabel; }
    FooterLabel* valueLabel() const { return m_valueLabel; }
    FooterLabel* secondLead() const { return m_secondLead; }
    FooterLabel* secondValue() const { return m_secondValue; }
    CardContinuousSlider* continuousSlider() const { return m_continuousSlider; }
    CardDiscreteSlider* discreteSlider() const { return m_discreteSlider; }
    CardContinuousSlider* secondSlider() const { return m_secondSlider; }
    QWidget* chipsStack() const { return m_chipsStack; }
    QList<ChipButton*> chips() const { return m_chips; }
    // The frames and visibility the last layout pass chose.
    const CardFooterLayout::Output& lastLayout() const { return m_lastLayout; }
    // Styles: "Regular" first, then in the order people sort names.
    static QList<Font> sortedMembers(const QList<Font>& members);
    // The value label's font: the largest of 12, 11.5, ... 8.5 at which the text is at most 46
    // wide, else 8.
    static QFont fitValueFont(const QString& text, bool monospaced);
    static double sliderStep(const VariationAxis& axis);
    // Lays the controls out now (also done on every resize).
    void layoutControls();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setupViews();
    void rebuildChips();
    void continuousChanged(double value);
    void secondChanged(double value);
    void discreteSelected(int index);
    void chipTapped(int index);
    void applySelection(int index);
    void selectWeight(FontWeight weight);
    void markChips(int index);

    FooterLabel* m_leadLabel;
    FooterLabel* m_valueLabel;
    CardContinuousSlider* m_continuousSlider;
    CardDiscreteSlider* m_discreteSlider;
    QWidget* m_chipsStack;
    FooterLabel* m_secondLead;
    FooterLabel* m_secondValue;
    CardContinuousSlider* m_secondSlider;
    QList<ChipButton*> m_chips;
    std::optional<VariationAxis> m_secondAxis;
    std::optional<VariationAxis> m_firstAxis;
    Mode m_mode = Mode::none;
    QList<Font> m_members;
    QList<Font> m_familyMembers;
    QList<FontWeight> m_sortedWeights;
    CardFooterLayout::Output m_lastLayout;
    double m_opacity = 1.0;
    bool m_valueHiddenByConfigure = false;
};

} // namespace vantyr
