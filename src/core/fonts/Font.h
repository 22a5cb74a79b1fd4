#pragma once

#include "basics/Date.h"
#include "basics/FileURL.h"
#include "basics/Json.h"
#include "basics/Result.h"
#include "fonts/SharedOptional.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace vantyr {

// One variation axis of a variable font, as the font describes it.
struct VariationAxis {
    QString tag; // four letters, e.g. "wght"
    QString name;
    double minValue = 0.0;
    double maxValue = 0.0;
    double defaultValue = 0.0;

    // Numeric comparison: an axis with a NaN field equals nothing.
    bool operator==(const VariationAxis&) const = default;
};
size_t qHash(const VariationAxis& axis, size_t seed = 0) noexcept;

enum class FontCategory : quint8 {
    sansSerif,
    serif,
    slabSerif,
    monospace,
    script,
    display,
    symbols,
    unknown
};

// The display text, which is also the stored form ("Sans Serif", ..., "Other").
QString rawValue(FontCategory category);
// Exactly one of the eight stored texts, else nothing.
std::optional<FontCategory> fontCategoryFromRawValue(const QString& text);
const QList<FontCategory>& allFontCategories();

// Case order is weight order, thinnest first.
enum class FontWeight : quint8 { thin, light, regular, medium, semibold, bold, black };

QString rawValue(FontWeight weight);
std::optional<FontWeight> fontWeightFromRawValue(const QString& text);
const QList<FontWeight>& allFontWeights();
// The error text of a stored weight that is none of the seven, at `path` in a data file (both
// readers of the font cache give the same).
QString invalidFontWeightText(const QString& text, const QString& path);
// The weights the library filter offers: light, regular, medium, bold, black.
const QList<FontWeight>& filterWeights();
// Reads a weight word from the part after the last "-" of a style name, PostScript name or file
// name ("Family-BoldItalic.ttf" gives bold); nothing when no weight word is there.
std::optional<FontWeight> fontWeightFromStyleName(const QString& text);
// From an OS/2 usWeightClass; 1..9 are read as hundreds.
FontWeight fontWeightFromWeightClass(int weightClass);
// From a normalised weight trait (-1.0 .. 1.0, 0 for regular); NaN gives black.
FontWeight fontWeightFromWeightTrait(double trait);
// An OS/2 usWidthClass or a stored one: the whole numbers 1 to 9 as they are, anything else 0
// (no width given).
quint8 widthClassFromNumber(double value);

// One face of one font file. Identity is the file plus the PostScript name: two records of the
// same face are equal and hash alike whatever else differs (category included).
struct Font {
    QUrl fileURL;
    QString familyName;
    QString styleName;
    QString postScriptName;
    bool supportsCyrillic = false;
    FontWeight weight = FontWeight::regular;
    bool isItalic = false;
    // The OS/2 width class: 1 (ultra-condensed) to 9 (ultra-expanded), 5 the normal width; 0
    // when the file gives none.
    quint8 widthClass = 0;
    FontCategory category = FontCategory::unknown; // the only field changed after construction
    // Read by few (the detail panel, the stored form): a pointer each, see SharedOptional.
    OptionalText copyright;
    OptionalText designer;
    OptionalText manufacturer;
    OptionalText license;
    OptionalText trademark;
    QStringList supportedLanguages;
    std::optional<Date> fileModificationDate;
    // Absent and empty differ: both survive a round trip through JSON.
    SharedOptional<QList<VariationAxis>> variationAxes;

    // "file:///Fonts/A.otf#A-Bold"
    QString id() const;
    bool operator==(const Font& other) const
    {
        return fileURL == other.fileURL && postScriptName == other.postScriptName;
    }
    // Compares every field, for callers that need more than identity (round trips, caches).
    bool hasSameFields(const Font& other) const;

    // Axes that actually vary (max above min), wght, wdth, opsz, slnt, ital first, then by tag.
    QList<VariationAxis> sortedVariationAxes() const;

    // Stands in for a family that has no members.
    static Font placeholder(const QString& familyName);
    // A record for a file dropped on the window before it has been read: the file name is the
    // family name, everything else is default.
    static Font imported(const QUrl& url);
};

size_t qHash(const Font& font, size_t seed = 0) noexcept;

// What makes a face the face it is, beyond the file it lies in: its PostScript name and its style
// (italic or not, style name, variation axes). Two records with equal keys are copies of one
// face. The PostScript name alone is not enough: the roman and the italic variable file of a
// family often give their default instances the same one ("Inter").
struct FaceKey {
    QString postScriptName;
    bool isItalic = false;
    QString styleName;
    // Absent and empty both mean a static face.
    QList<VariationAxis> variationAxes;

    static FaceKey of(const Font& font);
    bool operator==(const FaceKey&) const = default;
};
size_t qHash(const FaceKey& key, size_t seed = 0) noexcept;

Json toJson(const VariationAxis& axis);
// `path` names the value in error texts.
Result<VariationAxis> variationAxisFromJson(const Json& value, const QString& path = QString());

// The stored form: keys in field order, optional members only when present, the file URL as its
// fully encoded text and the date as seconds since 2001-01-01 UTC.
Json toJson(const Font& font);
// Strict about types (also for keys with defaults) and tolerant about unknown category texts.
// Error codes are those of json::DecodingErrorCode.
Result<Font> fontFromJson(const Json& value, const QString& path = QString());

Json fontsToJson(const QList<Font>& fonts);
// Fails as a whole on the first record that fails.
Result<QList<Font>> fontsFromJson(const Json& value);

} // namespace vantyr

template <> struct std::hash<vantyr::Font> {
    size_t operator()(const vantyr::Font& font) const noexcept { return vantyr::qHash(font); }
};
