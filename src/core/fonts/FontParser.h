#pragma once

#include "basics/Date.h"
#include "fonts/Font.h"
#include "text/FontEngine.h"

#include <QFileInfo>
#include <QList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

namespace vantyr {

// Turns font files into Font records: one record per face, names and traits read from the face,
// coverage probed, the weight checked against the drawn strokes and a category given by the
// category chain. No state between calls.
class FontParser {
public:
    // Every face of every readable file. Parses up to concurrencyLimit() files at once on a
    // pool of its own and blocks until done, so call it from a background task. Records come
    // in the order their files finished; one file's faces stay together. `shouldStop` is asked
    // each time a file finishes; once it says yes, no further file starts and the records of
    // files finishing from then on are dropped.
    static QList<Font> parseAll(const QList<QUrl>& urls,
                                const std::function<bool()>& shouldStop = {});
    // The faces of one file in the file's order; empty (and one log line) for a file that is
    // missing, damaged or no font, or that has more faces or axes than the bounds below.
    static QList<Font> parseFile(const QUrl& url);
    static std::optional<Date> fileModificationDate(const QUrl& url);
    // The same from a file's information (a link gives its target's date, a broken one none).
    static std::optional<Date> modificationDateOf(const QFileInfo& info);
    // The date of a modification time in milliseconds since 1970 (fileops::modificationTimeMSecs).
    static Date dateFromModificationMSecs(qint64 msecs);
    // The record of one face (the face opened at 12 pt); nothing for a face without a PostScript
    // name.
    static std::optional<Font> makeFont(const FontFace& face, const QUrl& url,
                                        std::optional<Date> modificationDate);

    // (weight, italic)
    static std::pair<FontWeight, bool> readTraits(const FontFace& face);
    static std::optional<int> os2WeightClass(const FontFace& face);
    // The usWidthClass, 0 when the face has none or one outside 1 to 9.
    static quint8 os2WidthClass(const FontFace& face);
    // The axes that are declared, not degenerate and change the drawn glyphs; nothing (never an
    // empty list) when none is left.
    static std::optional<QList<VariationAxis>> readVariationAxes(const FontFace& face);
    // "wght" for 0x77676874.
    static QString axisTag(quint32 identifier);
    // Whether moving the axis from its minimum to its maximum changes the outlines of "H", "O",
    // "a" or their advances by more than half a point at 100 pt.
    static bool axisChangesOutlines(const FontFace& face, const FontVariationAxisInfo& axis);

    // Bounds on the work of one file. Real collections hold a few dozen faces and real variable
    // fonts a dozen axes; a file beyond either is refused with one log line rather than read
    // for minutes.
    static constexpr int maxFacesPerFile = 256;
    static constexpr int maxVariationAxes = FontFace::maxVariationAxes;

    // 2 x processors, and 2 when that is below 3.
    static int concurrencyLimit(int processors);
    static int concurrencyLimit();
};

} // namespace vantyr
