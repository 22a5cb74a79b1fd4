#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <optional>

class QPainter;
class QRectF;
class QColor;

namespace vantyr {

// The face a duplicate group's name is drawn in: one face of the group's kept file that can draw
// the whole name. Found in the background, drawn on the main thread.
struct DuplicateNameFace {
    QUrl url;
    int faceIndex = 0;
    QString familyName;
    QString styleName;
    bool operator==(const DuplicateNameFace&) const = default;
};

// One group's request: its identity, its kept file, its PostScript name and its title.
struct DuplicateNameRequest {
    QString id;
    QUrl url;
    QString postScriptName;
    QString text;
};

namespace DuplicateNames {

// The face of the file whose PostScript name is `postScriptName` (else its first face), unless
// the file cannot be read, the face is a symbol font or it lacks a glyph for a character of
// `text`. Reads the file: call it off the main thread.
std::optional<DuplicateNameFace> makeNameFace(const QUrl& url, const QString& postScriptName,
                                              const QString& text);

// The faces of the requests, by identity, for the groups that have one. Stops early, with what
// it has, once `cancelled` is set: the sheet may close while it runs.
QHash<QString, DuplicateNameFace> buildNameFaces(const QList<DuplicateNameRequest>& requests,
                                                 const std::atomic<bool>& cancelled);

enum class NameDrawing {
    drawn,
    // The face is being made drawable; `ready` runs when it is. Nothing was drawn.
    pending,
    // The face cannot be drawn in this process: the caller draws its fallback.
    impossible,
};

// Draws `text` in the face at `pixelSize`, left-aligned and vertically centred in `rect`, elided
// at the right. This is where a name meets the program's font drawing: for now it draws with the
// face registered for this process through QFont.
// The width `text` takes in the face at `pixelSize`; nothing while the face cannot be drawn.
std::optional<double> nameWidthInFace(const DuplicateNameFace& face, const QString& text,
                                      double pixelSize);

NameDrawing drawNameInFace(QPainter& painter, const QRectF& rect, const DuplicateNameFace& face,
                           const QString& text, double pixelSize, const QColor& color,
                           const std::function<void()>& ready);

} // namespace DuplicateNames

} // namespace vantyr
