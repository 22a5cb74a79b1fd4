#pragma once

#include "basics/Date.h"
#include "ui/cards/PreviewRenderer.h"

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

// One group's request for the font its name is drawn in: its identity, its kept file and that
// file's date, its PostScript name and its title.
struct DuplicateNameRequest {
    QString id;
    QUrl url;
    std::optional<Date> modified;
    QString postScriptName;
    QString text;
};

namespace DuplicateNames {

// The face of the file whose PostScript name is `postScriptName` (else its first face), as the
// preview renderer draws it, unless the file cannot be read, the face is a symbol font or it
// lacks a glyph for a character of `text`: a name is only drawn in a face that can draw all of
// it. Reads the file: call it off the main thread.
std::optional<PreviewFont> makeNameFont(const QUrl& url, const QString& postScriptName,
                                        const QString& text, std::optional<Date> modified = {});

// The fonts of the requests, by identity, for the groups that have one. Stops early, with what
// it has, once `cancelled` is set: the sheet may close while it runs.
QHash<QString, PreviewFont> buildNameFonts(const QList<DuplicateNameRequest>& requests,
                                           const std::atomic<bool>& cancelled);

enum class NameDrawing {
    drawn,
    // The lines are being made; `ready` runs when one arrives. Nothing was drawn.
    pending,
    // The file cannot be drawn from: the caller draws its fallback.
    impossible,
};

// The lines a row draws its name with (the name and "…" in its face), held by the row while it
// shows that name in that face: whatever the renderer's cache lets go of, the row never asks
// for them again, and an answer for a name or face it no longer shows is dropped.
struct NameLines {
    PreviewLineLoader name;
    PreviewLineLoader dots;
    // Switches to `text` in `font` and asks for what is not made yet; `ready` runs on the main
    // thread as each answer arrives, while `receiver` lives. True once both lines are there.
    bool ensure(const PreviewFont& font, const QString& text, QObject* receiver,
                const std::function<void()>& ready);
    // Lets go of the lines (a row that shows no face).
    void clear();
};

// The width of the name at `pixelSize` once its line is made, unless its file cannot be read.
std::optional<double> nameWidth(const NameLines& lines, double pixelSize);

// Draws the name of `lines` in its face at `pixelSize`, from the left of `rect` and centred on
// the font's line in its height, cut with an ellipsis when it is too wide; pending while the
// lines are being made (NameLines::ensure asks for them).
NameDrawing drawName(QPainter& painter, const QRectF& rect, const NameLines& lines,
                     double pixelSize, const QColor& color);

} // namespace DuplicateNames

} // namespace vantyr
