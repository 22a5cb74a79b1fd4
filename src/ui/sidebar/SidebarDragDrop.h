#pragma once

#include "fonts/Font.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

class QDragMoveEvent;
class QMimeData;
class QPainter;
class QRectF;
class QWidget;

namespace vantyr {

// Where over a row a drag would land.
enum class SidebarDropZone { none, above, center, below };

// The drag payload of a source row: {"path": "/folder/path"}.
struct SourceDragData {
    QString path;
    bool operator==(const SourceDragData&) const = default;
    static QString contentType() { return QStringLiteral("com.vantyrhq.source-drag"); }
};

namespace SidebarDrops {

// The format of font records dragged from the program's font views: one record or an array.
QString fontJsonType();

QByteArray encode(const SourceDragData& data);
std::optional<SourceDragData> decodeSourceDrag(const QByteArray& bytes);
// The tag id of a "com.vantyrhq.tag-drag" payload.
std::optional<QUuid> decodeTagDrag(const QByteArray& bytes);
QByteArray encodeTagDrag(const QUuid& id);

// The local files a drag carries, in its order. Remote URLs are never taken: the sidebar only
// imports, copies and adds what lies on this computer.
QList<QUrl> localFileURLs(const QMimeData* mime);
bool hasLocalFiles(const QMimeData* mime);
bool hasSourceDrag(const QMimeData* mime);
bool hasTagDrag(const QMimeData* mime);
bool hasFontRecords(const QMimeData* mime);
// The font records of a drag: first those of its JSON payload whose file is a local file, then
// a stand-in for each dropped local file (empty PostScript name: the library imports it).
QList<Font> droppedFonts(const QMimeData* mime);

// The zone of a drag over a folder row, `y` from the row's top. Files aim at the row itself; a
// source drag of this window aims above or below another root row; anything else gets none.
SidebarDropZone sourceRowZone(const QMimeData* mime, bool isRoot,
                              const std::optional<QUrl>& draggingSource, const QUrl& folder,
                              double y, double rowHeight);
// The same for a tag row: fonts and files aim at the row, a tag drag of this window between rows.
SidebarDropZone tagRowZone(const QMimeData* mime, const std::optional<QUuid>& draggingTag,
                           const QUuid& tagId, double y, double rowHeight);

// Takes a drag over a row for `zone`: a copy onto the row, a move between rows; refused (left to
// the widgets behind) when it aims nowhere.
void acceptForZone(QDragMoveEvent* event, SidebarDropZone zone);

// The line above or below a row, or the outline around it.
void paintIndicator(QPainter& painter, const QRectF& row, SidebarDropZone zone,
                    const QColor& centerColor, const QWidget* widget);

// Starts a drag of `payload` under `type` from `source` and returns when it has ended, however
// it ended. `started` runs first, `ended` once afterwards.
void runRowDrag(QWidget* source, const QString& type, const QByteArray& payload,
                const std::function<void()>& started, const std::function<void()>& ended);

} // namespace SidebarDrops

} // namespace vantyr
