/*
 * Turns the viewport's width and the preview settings into a column count and one card size:
 * minimumCardWidth() gives the narrowest card, the column count is how many of those fit, and
 * itemSize() shares the width among them.
 */
#include "ui/cardgrid/GridLayout.h"

#include "text/Graphemes.h"

#include <algorithm>
#include <cmath>

namespace vantyr {

double GridLayout::minimumCardWidth() const
{
    const double base = 4 * fontSize + 80;
    if (paragraph) {
        return std::max(base, minimumCard);
    }
    // Half the font size per grapheme plus 50: 20 graphemes at size 28 need 330, more than the
    // base of 192 and the floor of 220.
    const double text =
        previewText.isEmpty() ? 0 : fontSize * double(graphemeCount(previewText)) * 0.5 + 50;
    return std::max({base, text, minimumCard});
}

namespace {
// A count from a quotient that may be huge or not a number (an empty or odd viewport).
int wholeColumns(double quotient)
{
    // Converting such a value to int is undefined, so it counts as one column.
    if (!std::isfinite(quotient)) {
        return 1;
    }
    return int(std::clamp(std::floor(quotient), -1.0e6, 1.0e6));
}
} // namespace

int GridLayout::cardColumnCount(double width) const
{
    if (fontSize >= 140) {
        return 1;
    }
    // n cards have n - 1 gaps, hence the added spacing: a width of 800 with a minimum of 220 gives
    // 778 / 230, so 3 columns.
    const int n =
        wholeColumns((width - 2 * sectionInset + spacing) / (minimumCardWidth() + spacing));
    return n < 2 ? 1 : n;
}

int GridLayout::columnCount(double width) const
{
    if (mode == GridDataMode::gallery) {
        const int n =
            wholeColumns((width - 2 * sectionInset + spacing) / (3.5 * fontSize + 160 + spacing));
        return std::clamp(n, 2, 6);
    }
    return cardColumnCount(width);
}

QSizeF GridLayout::itemSize(double width) const
{
    const int n = columnCount(width);
    // Rounded down so that a row never outgrows the width: 748 / 3 gives 249.
    const double w = std::max(1.0, std::floor((width - 2 * sectionInset - spacing * (n - 1)) / n));
    if (mode == GridDataMode::gallery) {
        return {w, std::floor(0.72 * w) + 1 + 44};
    }
    return {w, paragraph ? fontSize + 280 : 1.15 * fontSize + 200};
}

} // namespace vantyr
