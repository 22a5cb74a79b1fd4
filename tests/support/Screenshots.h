#pragma once

#include "support/TestEnvironment.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

// What the screenshot tests share: where the pictures go, and how much ink a part of one holds.
namespace vantyr::testing {

// build/.../artifacts/screenshots, made when missing. Test programs know their build folder.
inline QString screenshotFolder()
{
    const QString path = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
    QDir().mkpath(path);
    return path;
}

// Keeps the picture as "<name>.png" in the screenshot folder.
inline void saveScreenshot(const QImage& image, const QString& name)
{
    ASSERT_FALSE(image.isNull()) << qPrintable(name);
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << qPrintable(path);
}

// Before a picture is grabbed: what the last changes asked for is done, as a turn of the event
// loop does it (layouts, geometry, updates, answers handed back to the main thread, widgets
// replaced by new ones deleted and their room given back), so that the picture shows what the
// user sees. A widget's grab paints it then and there; a popup whose window is exposed is ready.
inline void flushBeforeGrab()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The screen's picture of `area` (in screen coordinates), taken once the window system shows what
// the window of its own `popup` (a menu) drew in its part `part`, as the popup itself renders it.
// False when it never does.
inline bool grabScreenShowing(QWidget* popup, const QRect& part, const QRect& area, QImage& image)
{
    const QImage drawn = popup->grab(part).toImage();
    const QRect at(popup->mapToGlobal(part.topLeft()) - area.topLeft(), part.size());
    return waitUntil([&] {
        image = popup->screen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .toImage();
        return image.copy(at).convertToFormat(drawn.format()) == drawn;
    });
}

// Whether `colour` differs clearly from `base`: text and icons are ink, an empty plate is not.
inline bool isInk(const QColor& colour, const QColor& base)
{
    return std::abs(colour.red() - base.red()) + std::abs(colour.green() - base.green()) +
               std::abs(colour.blue() - base.blue()) >
           90;
}

// How many pixels of `rect` differ clearly from the colour at its top-left corner.
inline int inkIn(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty()) {
        return 0;
    }
    const QColor base = image.pixelColor(r.topLeft());
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            ink += isInk(image.pixelColor(x, y), base) ? 1 : 0;
        }
    }
    return ink;
}

// The box around the pixels of `rect` that differ clearly from the colour at its top-left
// corner (where text and icons are drawn); empty for none.
inline QRect inkBox(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    QRect box;
    if (r.isEmpty()) {
        return box;
    }
    const QColor base = image.pixelColor(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isInk(image.pixelColor(x, y), base)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// How far two colours lie apart to the eye, roughly: the largest difference of a channel (a blue
// ring on grey differs little in grey).
inline int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// How many pixels of two pictures of one size differ by more than `threshold`.
inline int changedPixels(const QImage& a, const QImage& b, int threshold)
{
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            changed += colourDistance(a.pixel(x, y), b.pixel(x, y)) > threshold;
        }
    }
    return changed;
}

// The window with a window of its own (a popup, a sheet) drawn over it where the screen shows
// it, with its transparency (its shadow) and cut to its mask, as a compositor puts them
// together.
inline QImage withWindowOver(QWidget& window, QWidget* over)
{
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage top = over->grab().toImage();
    const QPoint at = window.mapFromGlobal(over->mapToGlobal(QPoint(0, 0)));
    QPainter p(&image);
    if (!over->mask().isEmpty()) {
        p.setClipRegion(over->mask().translated(at));
    }
    p.drawImage(at, top);
    return image;
}

} // namespace vantyr::testing
