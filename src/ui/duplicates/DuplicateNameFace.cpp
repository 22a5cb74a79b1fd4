/*
 * Finds a face of a group's kept file that can draw the group's name, then measures and paints the
 * name in it through QFont. Two stages meet in DuplicateNameFace: the lookup reads font files and
 * yields family and style names, and the drawing builds a QFont from those names. The drawing
 * works only once the activation service lists the file, so a first draw asks for registration,
 * reports pending and leaves the repaint to the callback. Failed registrations are remembered for
 * the process.
 */
#include "ui/duplicates/DuplicateNameFace.h"

#include "activation/FontActivationService.h"
#include "platform/FileURL.h"
#include "platform/FontEngine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>

namespace vantyr::DuplicateNames {

namespace {

// The symbol fonts' family class (the high byte of OS/2 sFamilyClass): their glyphs are not
// letters, so a name drawn in them says nothing.
constexpr quint32 symbolicClass = 12;
// Needed only to open a face for inspection; names are drawn at the caller's pixelSize.
constexpr double loaderPointSize = 20.0;

// Files whose registration for this process failed: asked for once, never again.
QSet<QUrl>& unregistrable()
{
    // Nothing locks this set, so look-ups and inserts must stay on one thread.
    static QSet<QUrl> files;
    return files;
}

} // namespace

std::optional<DuplicateNameFace> makeNameFace(const QUrl& url, const QString& postScriptName,
                                              const QString& text)
{
    const QString path = FileURL::path(url);
    const int count = FontFace::faceCount(path);
    std::unique_ptr<FontFace> chosen;
    int chosenIndex = 0;
    // An exact name ends the search; otherwise the first face that opens stays. If face 0 fails to
    // open, 1 opens and 2 matches, the result is 2, or 1 had 2 not matched.
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<FontFace> face = FontFace::open(path, index, loaderPointSize);
        if (!face) {
            continue;
        }
        if (face->postScriptName() == postScriptName) {
            chosen = std::move(face);
            chosenIndex = index;
            break;
        }
        if (!chosen) {
            chosen = std::move(face);
            chosenIndex = index;
        }
    }
    // The null test comes first because the others dereference chosen. No other face is tried when
    // this one fails.
    if (!chosen || chosen->traits().familyClass() == symbolicClass ||
        !chosen->glyphsForCharacters(text)) {
        return std::nullopt;
    }
    return DuplicateNameFace{url, chosenIndex, chosen->familyName().value_or(QString()),
                             chosen->styleName().value_or(QString())};
}

QHash<QString, DuplicateNameFace> buildNameFaces(const QList<DuplicateNameRequest>& requests,
                                                 const std::atomic<bool>& cancelled)
{
    QHash<QString, DuplicateNameFace> faces;
    for (const DuplicateNameRequest& request : requests) {
        if (cancelled.load()) {
            break;
        }
        if (std::optional<DuplicateNameFace> face =
                makeNameFace(request.url, request.postScriptName, request.text)) {
            faces.insert(request.id, *face);
        } else {
            // The last request for an identity wins: a failure removes the face an earlier one
            // stored.
            faces.remove(request.id);
        }
    }
    return faces;
}

namespace {

bool isDrawable(const QUrl& url)
{
    const FontActivationService& service = FontActivationService::shared();
    return service.previewActivatedFonts().contains(url) || service.activatedFonts().contains(url);
}

QFont fontOf(const DuplicateNameFace& face, double pixelSize)
{
    QFont font;
    font.setFamilies({face.familyName});
    font.setStyleName(face.styleName);
    // QFont takes whole pixel sizes above zero: 20.6 becomes 21, and 0.3 becomes 1 rather than 0.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

std::optional<double> nameWidthInFace(const DuplicateNameFace& face, const QString& text,
                                      double pixelSize)
{
    // Before registration QFont would silently measure a substitute font.
    if (!isDrawable(face.url)) {
        return std::nullopt;
    }
    return QFontMetricsF(fontOf(face, pixelSize)).horizontalAdvance(text);
}

NameDrawing drawNameInFace(QPainter& painter, const QRectF& rect, const DuplicateNameFace& face,
                           const QString& text, double pixelSize, const QColor& color,
                           const std::function<void()>& ready)
{
    if (!isDrawable(face.url)) {
        if (unregistrable().contains(face.url)) {
            return NameDrawing::impossible;
        }
        // Copied for the callback, which may run after the caller's face is gone.
        const QUrl url = face.url;
        FontActivationService::shared().activateForPreview(url, [url, ready](bool registered) {
            if (!registered) {
                // Recorded before ready runs, so the repaint it causes gets impossible instead of
                // asking again.
                unregistrable().insert(url);
            }
            if (ready) {
                ready();
            }
        });
        return NameDrawing::pending;
    }
    const QFont font = fontOf(face, pixelSize);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return NameDrawing::drawn;
}

} // namespace vantyr::DuplicateNames
