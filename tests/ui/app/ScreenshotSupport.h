#pragma once

#include "fonts/FontParser.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QList>
#include <QUrl>
#include <algorithm>

// What the screenshot tests of the screens add to the shared picture folder and ink count: a
// library of the Debian fonts the tests install, and a count of the dark pixels in a place, which
// leaves out light rules and backgrounds whatever colour the place starts with.
namespace vantyr::testing {

inline QList<Font> debianFonts()
{
    QList<QUrl> urls;
    for (const QString& root : {QStringLiteral("/usr/share/fonts/truetype"),
                                QStringLiteral("/usr/share/fonts/opentype")}) {
        QDirIterator it(root,
                        {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            urls.append(QUrl::fromLocalFile(it.next()));
        }
    }
    std::sort(urls.begin(), urls.end());
    return FontParser::parseAll(urls);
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
