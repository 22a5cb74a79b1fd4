#pragma once

#include <QList>
#include <QRectF>

namespace vantyr {

// What the footer strip shows and how its controls stand, for one width. A plain function of
// the strip's mode and its views' natural sizes, so that the strip lays itself out the same way
// every time and the arithmetic can be checked on its own.
namespace CardFooterLayout {

enum class Mode { none, continuousW, discreteWSlider, discreteWChips, styleSlider, styleChips };

constexpr double valueColumn = 46;
constexpr double leadGap = 12;
constexpr double valueGap = 16;
constexpr double valueRightMargin = 8;
constexpr double columnGap = 16;
constexpr double chipMargin = 48;
constexpr double sliderInset = 11;

struct Input {
    double width = 0;
    double height = 20;
    Mode mode = Mode::none;
    double leadWidth = 0;   // natural width of the lead label
    double leadHeight = 16; // natural height of the labels
    bool hasSecondAxis = false;
    double secondLeadWidth = 0;
    double valueHeight = 16;
    // Set when the value label was hidden before the pass (the chip modes hide it).
    bool valueHiddenBefore = false;
    QList<double> chipWidths;
    double chipSpacing = 4;
};

struct Output {
    double leadColumn = 40;
    bool leadShown = true;
    bool valueShown = true;
    bool chipsShown = false;
    bool discreteShown = false;
    bool continuousShown = false;
    bool secondLeadShown = false;
    bool secondValueShown = false;
    bool secondSliderShown = false;
    int columns = 1;
    QRectF lead;
    QRectF value;
    QRectF slider; // the first slider (continuous or stepped), 11 beyond its track at each end
    QRectF chips;
    QRectF secondLead;
    QRectF secondSlider;
    QRectF secondValue;
};

Output compute(const Input& input);

} // namespace CardFooterLayout

} // namespace vantyr
