#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vantyr::Icons {

// The program's own SVG images under :/icons/, by the names the screens use ("icon-favorites",
// "textformat", "vantyr"). True when an image of that name ships.
bool exists(const QString& name);
// The image in its own colours.
QIcon icon(const QString& name);
// The image as a template: its shape filled with `tint`, at `size` logical pixels.
QPixmap tinted(const QString& name, const QColor& tint, const QSize& size,
               qreal devicePixelRatio = 1.0);
QIcon tintedIcon(const QString& name, const QColor& tint);
// The application icon.
QIcon appIcon();

} // namespace vantyr::Icons
