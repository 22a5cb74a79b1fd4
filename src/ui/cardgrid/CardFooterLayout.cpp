#include "ui/cardgrid/CardFooterLayout.h"

#include <algorithm>
#include <cmath>

namespace vantyr::CardFooterLayout {

Output compute(const Input& in)
{
    Output out;
    const double W = in.width;
    const double H = in.height;
    const double lw = std::max(in.leadWidth, in.hasSecondAxis ? in.secondLeadWidth : 0.0);
    bool chipsWithoutLead = false;
    // The lead column fits its label between 40 and 80, in every mode: a fixed 40 would clip
    // longer words ("Насыщенность") where English needs no more than 40.
    double L = std::clamp(std::ceil(lw) + 3, 40.0, 80.0);
    double V = valueColumn;
    out.valueShown = !in.valueHiddenBefore;
    switch (in.mode) {
    case Mode::continuousW:
        out.continuousShown = true;
        break;
    case Mode::discreteWSlider:
    case Mode::styleSlider:
        out.discreteShown = true;
        break;
    case Mode::none:
        break;
    case Mode::discreteWChips:
    case Mode::styleChips: {
        double total = 0;
        for (double w : in.chipWidths) {
            total += w;
        }
        total += in.chipSpacing * std::max<qsizetype>(in.chipWidths.size() - 1, 0);
        // The margin holds a lead column of 40; a wider one needs that much more room.
        if (W - chipMargin - (L - 40) >= total) {
            out.chipsShown = true;
            out.valueShown = false;
        } else if (W >= total) {
            out.chipsShown = true;
            chipsWithoutLead = true;
            out.valueShown = false;
        } else {
            out.discreteShown = true;
            out.valueShown = true;
        }
        V = out.chipsShown ? 0 : valueColumn;
        break;
    }
    }
    out.leadColumn = L;

    // The second axis row of a variable font falls back step by step as the strip narrows.
    enum class Two { none, full, noLeads, bare };
    Two two = Two::none;
    if (in.mode == Mode::continuousW && in.hasSecondAxis) {
        const double avail = W - columnGap;
        if (avail >= 2 * (L + V + 72)) {
            two = Two::full;
        } else if (avail >= 2 * (V + 60)) {
            two = Two::noLeads;
        } else if (avail >= 88) {
            two = Two::bare;
        }
    }
    out.columns = two == Two::none ? 1 : 2;
    out.leadShown = !(chipsWithoutLead || two == Two::noLeads || two == Two::bare);
    // Where a lead label wider than the usual column of 40 (a translated axis name) would leave
    // a lone slider too short to use, the slider takes the whole row; its name stays its
    // accessible name and tooltip.
    const bool loneSlider =
        (out.discreteShown && !out.chipsShown) || (out.continuousShown && out.columns == 1);
    if (out.leadShown && L > 40 && loneSlider &&
        W - (leadGap + L) - (out.valueShown ? V + valueGap : 0) < 60) {
        out.leadShown = false;
    }
    if (two == Two::bare) {
        out.valueShown = false;
    }
    out.secondLeadShown = two == Two::full;
    out.secondValueShown = two == Two::full || two == Two::noLeads;
    out.secondSliderShown = two != Two::none;

    const double C = out.columns == 2 ? (W - columnGap) / 2 : W;
    const double S = out.leadShown ? leadGap + L : 0;
    const double R = out.valueShown ? V + valueGap : 0;
    out.lead = QRectF(0, (H - in.leadHeight) / 2, L, in.leadHeight);
    const double T = std::max(1.0, C - S - R);
    out.slider = QRectF(S - sliderInset, 0, T + 2 * sliderInset, H);
    if (out.columns == 2) {
        const double X2 = C + columnGap;
        out.secondLead = QRectF(X2, out.lead.y(), L, out.lead.height());
        const double S2 = X2 + (out.secondLeadShown ? leadGap + L : 0);
        const double R2 = out.secondValueShown ? V + valueGap : 0;
        const double T2 = std::max(1.0, W - S2 - R2);
        out.secondSlider = QRectF(S2 - sliderInset, 0, T2 + 2 * sliderInset, H);
        out.secondValue =
            QRectF(W - V - valueRightMargin, (H - in.valueHeight) / 2, V, in.valueHeight);
    }
    if (out.chipsShown) {
        double fitting = 0;
        for (double w : in.chipWidths) {
            fitting += w;
        }
        fitting += in.chipSpacing * std::max<qsizetype>(in.chipWidths.size() - 1, 0);
        const double K = std::min(W - S, fitting);
        const double x = std::max(S, (W - K) / 2);
        out.chips = QRectF(x, 0, std::min(W - x, K), H);
    }
    out.value = QRectF(C - V - valueRightMargin, (H - in.valueHeight) / 2, V, in.valueHeight);
    return out;
}

} // namespace vantyr::CardFooterLayout
