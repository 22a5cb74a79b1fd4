#pragma once

#include <QColor>

// The colours every card of a family shares, the grid's pooled cards (ui/cardgrid) and the
// self-contained card here alike: background, border (also the divider) and name text follow
// the appearance; the favourite and activation colours are fixed. A change of a card's colour
// is made here, once for both.
namespace vantyr::CardPalette {

inline QColor background(bool dark)
{
    return dark ? QColor(35, 35, 37) : QColor(Qt::white);
}
inline QColor border(bool dark)
{
    return dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor(246, 246, 246);
}
inline QColor text(bool dark)
{
    return dark ? QColor(152, 152, 159) : QColor(110, 110, 110);
}
inline QColor favorite()
{
    return QColor(255, 68, 88);
}
inline QColor activated()
{
    return QColor(163, 217, 2);
}

} // namespace vantyr::CardPalette
