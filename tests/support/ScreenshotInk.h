#pragma once

#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

namespace vantyr::testing {

// How many pixels of `rect` differ clearly from the colour at its top-left corner: text and
// icons are ink, an empty plate is not.
int inkIn(const QImage& image, const QRect& rect);

#ifdef VANTYR_BINARY_DIR
// Saves `image` as "<name>-<language>.png" in the build tree's artifacts/screenshots folder
// (test programs only); false when it cannot be written.
inline bool saveScreenshot(const QImage& image, const QString& name, const char* language)
{
    const QString folder = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
    QDir().mkpath(folder);
    return !image.isNull() &&
           image.save(folder +
                      QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(language)));
}
#endif

} // namespace vantyr::testing
