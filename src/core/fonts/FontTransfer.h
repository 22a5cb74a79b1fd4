#pragma once

#include "fonts/Font.h"

#include <QList>
#include <QString>

class QMimeData;

// The drag-and-drop forms of font records. A drag carries the records themselves as JSON (one
// object for one font, one array for several) under the type "public.json"; a drop also takes
// plain file URLs, each read as a record of a file not yet parsed (Font::imported).
namespace vantyr::fonttransfer {

inline const QString jsonType = QStringLiteral("public.json");

void write(QMimeData& data, const QList<Font>& fonts);
// The records of a drop: from "public.json" when it holds valid records, else from the local file
// URLs; nothing when neither is there.
QList<Font> read(const QMimeData& data);

} // namespace vantyr::fonttransfer
