#pragma once

#include "ui/kit/Style.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;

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
// `label` shows the image filled with `tint`'s colour for it, and `button` its icon so; both are
// made again when the theme changes.
void showTinted(QLabel* label, const QString& name, Palette::Token tint, const QSize& size);
void showTinted(QAbstractButton* button, const QString& name, Palette::Token tint);
// The application icon.
QIcon appIcon();

} // namespace vantyr::Icons
