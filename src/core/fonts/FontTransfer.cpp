/*
 * Puts font records on a drag as compact JSON and reads them back from a drop. JSON that is
 * absent, unparsable or not valid records sends read() on to the file URLs.
 */
#include "fonts/FontTransfer.h"

#include <QMimeData>

namespace vantyr::fonttransfer {

void write(QMimeData& data, const QList<Font>& fonts)
{
    if (fonts.isEmpty()) {
        // Leaves the data untouched, so no "public.json" entry is there to keep read() from a
        // drop's URLs.
        return;
    }
    const Json value = fonts.size() == 1 ? toJson(fonts.first()) : fontsToJson(fonts);
    data.setData(jsonType, json::dumpCompact(value));
}

QList<Font> read(const QMimeData& data)
{
    if (data.hasFormat(jsonType)) {
        if (const std::optional<Json> value = json::parse(data.data(jsonType))) {
            if (value->is_object()) {
                if (Result<Font> font = fontFromJson(*value)) {
                    return {std::move(font).value()};
                }
            } else if (Result<QList<Font>> fonts = fontsFromJson(*value)) {
                return std::move(fonts).value();
            }
        }
    }
    QList<Font> fonts;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            fonts.append(Font::imported(url));
        }
    }
    return fonts;
}

} // namespace vantyr::fonttransfer
