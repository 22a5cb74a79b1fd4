#pragma once

#include "fonts/FontParser.h"
#include "support/DebianFonts.h"
#include "support/Screenshots.h"

#include <QImage>
#include <QList>

// What the screenshot tests of the screens add to the shared picture folder and ink count: a
// library of the Debian fonts the tests install, and a count of the dark pixels in a place, which
// leaves out light rules and backgrounds whatever colour the place starts with.
namespace vantyr::testing {

inline QList<Font> debianFonts()
{
    return FontParser::parseAll(debianFontFiles());
}

// Dark pixels inside `area` of the picture.
inline int darkPixelsIn(const QImage& image, const QRect& area)
{
    int ink = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            ink += qGray(image.pixel(x, y)) < 150 ? 1 : 0;
        }
    }
    return ink;
}

} // namespace vantyr::testing
