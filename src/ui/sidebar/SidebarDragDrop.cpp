/*
 * Holds the rules shared by the sidebar's drags: how a payload is written and read back, which
 * zone of a row a drag aims at, how that zone is accepted and painted, and how a row's own drag is
 * run. The zone functions look only at which formats the mime data offers and at the dragged item
 * passed in by the caller; the payload itself is parsed by the decode functions and droppedFonts.
 * Bytes that do not parse or lack the expected shape yield nullopt or no font. The functions keep
 * no state between calls.
 */
#include "ui/sidebar/SidebarDragDrop.h"

#include "basics/FileURL.h"
#include "basics/Json.h"
#include "persistence/Tag.h"
#include "ui/kit/Style.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace vantyr::SidebarDrops {

QString fontJsonType()
{
    return QStringLiteral("public.json");
}

QByteArray encode(const SourceDragData& data)
{
    Json value = Json::object();
    value["path"] = data.path.toStdString();
    return json::dumpCompact(value);
}

// Each test guards the next: the value must be an object before its key is looked up, and a string
// before it is read as one. So {"path": "/a"} gives "/a", while {"path": 5}, an array or an empty
// path gives nullopt.
std::optional<SourceDragData> decodeSourceDrag(const QByteArray& bytes)
{
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object() || !parsed->contains("path") ||
        !(*parsed)["path"].is_string()) {
        return std::nullopt;
    }
    const QString path = QString::fromStdString((*parsed)["path"].get<std::string>());
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return SourceDragData{path};
}

std::optional<QUuid> decodeTagDrag(const QByteArray& bytes)
{
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed) {
        return std::nullopt;
    }
    Result<TagDragData> data = tagDragDataFromJson(*parsed);
    // A null id names no tag, so it is refused like a malformed payload.
    if (!data || data.value().id.isNull()) {
        return std::nullopt;
    }
    return data.value().id;
}

QByteArray encodeTagDrag(const QUuid& id)
{
    return json::dumpCompact(toJson(TagDragData{id}));
}

// Null mime data gives an empty list, and a URL carried twice stays in the list twice.
QList<QUrl> localFileURLs(const QMimeData* mime)
{
    QList<QUrl> urls;
    if (!mime || !mime->hasUrls()) {
        return urls;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            // In the library's own form, so that it compares equal to the URLs it keeps.
            urls.append(FileURL::fromPath(url.toLocalFile()));
        }
    }
    return urls;
}

// Filters the URLs instead of asking hasUrls, so a drag of nothing but web links does not count as
// files.
bool hasLocalFiles(const QMimeData* mime)
{
    return !localFileURLs(mime).isEmpty();
}

bool hasSourceDrag(const QMimeData* mime)
{
    return mime && mime->hasFormat(SourceDragData::contentType());
}

bool hasTagDrag(const QMimeData* mime)
{
    return mime && mime->hasFormat(TagDragData::contentType());
}

bool hasFontRecords(const QMimeData* mime)
{
    return mime && mime->hasFormat(fontJsonType());
}

// Both formats are read and nothing is merged: a file named by a record and also by a URL appears
// twice. JSON that does not parse adds nothing, and the URLs are still taken.
QList<Font> droppedFonts(const QMimeData* mime)
{
    QList<Font> fonts;
    if (!mime) {
        return fonts;
    }
    if (hasFontRecords(mime)) {
        if (const std::optional<Json> parsed = json::parse(mime->data(fontJsonType()))) {
            // Serves both shapes of payload; a record that fails is left out without stopping
            // those after it.
            auto take = [&fonts](const Json& value) {
                Result<Font> font = fontFromJson(value);
                // A record is trusted only as far as its file: one that names no file on this
                // computer is not tagged.
                if (font && font.value().fileURL.isLocalFile()) {
                    fonts.append(font.value());
                }
            };
            if (parsed->is_array()) {
                for (const Json& item : *parsed) {
                    take(item);
                }
            } else {
                take(*parsed);
            }
        }
    }
    for (const QUrl& url : localFileURLs(mime)) {
        fonts.append(Font::imported(url));
    }
    return fonts;
}

SidebarDropZone sourceRowZone(const QMimeData* mime, bool isRoot,
                              const std::optional<QUrl>& draggingSource, const QUrl& folder,
                              double y, double rowHeight)
{
    // The source format is tested first, so a drag that carries both it and files is judged as a
    // source drag.
    if (!hasSourceDrag(mime)) {
        return hasLocalFiles(mime) ? SidebarDropZone::center : SidebarDropZone::none;
    }
    // Without a draggingSource the drag did not start in this window, and a row cannot be placed
    // next to itself.
    if (!isRoot || !draggingSource || *draggingSource == folder) {
        return SidebarDropZone::none;
    }
    // The halves meet in the middle: with a row height of 28, y = 13.9 is above and y = 14 is
    // already below.
    return y < rowHeight * 0.5 ? SidebarDropZone::above : SidebarDropZone::below;
}

SidebarDropZone tagRowZone(const QMimeData* mime, const std::optional<QUuid>& draggingTag,
                           const QUuid& tagId, double y, double rowHeight)
{
    if (!hasTagDrag(mime)) {
        return hasLocalFiles(mime) || hasFontRecords(mime) ? SidebarDropZone::center
                                                           : SidebarDropZone::none;
    }
    // Same rule as for sources: no zone for a tag drag from elsewhere or over the dragged tag's
    // own row.
    if (!draggingTag || *draggingTag == tagId) {
        return SidebarDropZone::none;
    }
    return y < rowHeight * 0.5 ? SidebarDropZone::above : SidebarDropZone::below;
}

void acceptForZone(QDragMoveEvent* event, SidebarDropZone zone)
{
    if (zone == SidebarDropZone::none) {
        event->ignore();
        return;
    }
    // The action is set before accepting, so the drag reports this one and not the action Qt
    // proposed. runRowDrag offers both copy and move, which leaves either choice open.
    event->setDropAction(zone == SidebarDropZone::center ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void paintIndicator(QPainter& painter, const QRectF& row, SidebarDropZone zone,
                    const QColor& centerColor, const QWidget* widget)
{
    if (zone == SidebarDropZone::none) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = row.adjusted(4, 0, -4, 0);
    if (zone == SidebarDropZone::center) {
        QPen pen(centerColor, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the outline
        // within the row's height.
        painter.drawRoundedRect(inset.adjusted(0, 1, 0, -1), 6, 6);
    } else {
        // The line is 2 high and stays inside the row: for a row from 0 to 28 it covers 0 to 2
        // above, or 26 to 28 below.
        const double top = zone == SidebarDropZone::above ? inset.top() : inset.bottom() - 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accent(widget));
        painter.drawRoundedRect(QRectF(inset.left(), top, inset.width(), 2), 1, 1);
    }
    painter.restore();
}

void runRowDrag(QWidget* source, const QString& type, const QByteArray& payload,
                const std::function<void()>& started, const std::function<void()>& ended)
{
    QPointer<QWidget> guard(source);
    // Runs before the drag exists, so whatever it records is in place when the first move events
    // arrive.
    started();
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData();
    if (!payload.isEmpty()) {
        mime->setData(type, payload);
    }
    drag->setMimeData(mime);
    drag->setPixmap(source->grab());
    // The point where the pointer grips the row becomes the hot spot, so the picture does not jump
    // when the drag begins.
    drag->setHotSpot(source->mapFromGlobal(QCursor::pos()));
    // The drag runs its own event loop; it returns when the button is up, dropped or not.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // The row may have been deleted while the drag's event loop ran, so this callback must not
    // rely on it still existing.
    ended();
}

} // namespace vantyr::SidebarDrops
