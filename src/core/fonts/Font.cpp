/*
 * Turns font records into their stored JSON and back, and holds the rules by which weights,
 * categories, faces and axes are named, compared, hashed and sorted. Two constant tables tie the
 * enums to their stored texts and serve both directions as well as the lists of all values.
 * Reading goes from fontsFromJson through fontFromJson to variationAxisFromJson, each step handing
 * down a path for error texts and handing an error back up; writing follows the same steps with
 * toJson. The only state shared between calls is constant.
 */
#include "fonts/Font.h"

#include "basics/JsonDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantyr {

namespace {

size_t hashDouble(double v, size_t seed)
{
    // 0.0 and -0.0 compare equal, so they must hash alike.
    return ::qHash(v == 0.0 ? 0.0 : v, seed);
}

struct CategoryName {
    FontCategory category;
    const char* text;
};
// These texts are written to data files, so changing one makes older records lose their category:
// fontFromJson leaves a text it doesn't find here as unknown. The row order is also the order of
// allFontCategories().
constexpr std::array<CategoryName, 8> categoryNames{{
    {FontCategory::sansSerif, "Sans Serif"},
    {FontCategory::serif, "Serif"},
    {FontCategory::slabSerif, "Slab Serif"},
    {FontCategory::monospace, "Monospace"},
    {FontCategory::script, "Script"},
    {FontCategory::display, "Display"},
    {FontCategory::symbols, "Symbols"},
    {FontCategory::unknown, "Other"},
}};

struct WeightName {
    FontWeight weight;
    const char* text;
};
// Stored texts too, but stricter than the categories: a weight text missing here makes
// fontFromJson fail, and with it the whole list in fontsFromJson. Rows run from thinnest to
// heaviest, and allFontWeights() passes that order on.
constexpr std::array<WeightName, 7> weightNames{{
    {FontWeight::thin, "Thin"},
    {FontWeight::light, "Light"},
    {FontWeight::regular, "Regular"},
    {FontWeight::medium, "Medium"},
    {FontWeight::semibold, "Semibold"},
    {FontWeight::bold, "Bold"},
    {FontWeight::black, "Black"},
}};

// Rank of an axis for sorting: 0 for "wght" to 4 for "ital". Tags are compared with case, so
// "WGHT" is not "wght".
int axisSortKey(const QString& tag)
{
    static const std::array<const char*, 5> order{"wght", "wdth", "opsz", "slnt", "ital"};
    for (size_t i = 0; i < order.size(); ++i) {
        if (tag == QLatin1String(order[i])) {
            return int(i);
        }
    }
    // Any number above 4 would do; all other tags share it, and the caller then orders them by
    // tag.
    return 99;
}

} // namespace

// Each result seeds the next step, so the same number in another field gives another hash. The
// doubles go through hashDouble to agree with the numeric operator==.
size_t qHash(const VariationAxis& axis, size_t seed) noexcept
{
    seed = ::qHash(axis.tag, seed);
    seed = ::qHash(axis.name, seed);
    seed = hashDouble(axis.minValue, seed);
    seed = hashDouble(axis.maxValue, seed);
    return hashDouble(axis.defaultValue, seed);
}

QString rawValue(FontCategory category)
{
    for (const auto& entry : categoryNames) {
        if (entry.category == category) {
            return QString::fromLatin1(entry.text);
        }
    }
    // Reached only by a value outside the table, such as one cast from a number.
    return QStringLiteral("Other");
}

std::optional<FontCategory> fontCategoryFromRawValue(const QString& text)
{
    for (const auto& entry : categoryNames) {
        if (text == QLatin1String(entry.text)) {
            return entry.category;
        }
    }
    // The match is exact and minds case: "sans serif" finds nothing.
    return std::nullopt;
}

const QList<FontCategory>& allFontCategories()
{
    // Built once on first use, which C++ makes thread-safe, and taken from the table so that a new
    // row appears here by itself. The returned reference stays valid while the program runs.
    static const QList<FontCategory> all = [] {
        QList<FontCategory> list;
        for (const auto& entry : categoryNames) {
            list.append(entry.category);
        }
        return list;
    }();
    return all;
}

QString rawValue(FontWeight weight)
{
    for (const auto& entry : weightNames) {
        if (entry.weight == weight) {
            return QString::fromLatin1(entry.text);
        }
    }
    return QStringLiteral("Regular");
}

std::optional<FontWeight> fontWeightFromRawValue(const QString& text)
{
    for (const auto& entry : weightNames) {
        if (text == QLatin1String(entry.text)) {
            return entry.weight;
        }
    }
    return std::nullopt;
}

const QList<FontWeight>& allFontWeights()
{
    static const QList<FontWeight> all = [] {
        QList<FontWeight> list;
        for (const auto& entry : weightNames) {
            list.append(entry.weight);
        }
        return list;
    }();
    return all;
}

QString invalidFontWeightText(const QString& text, const QString& path)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the bad text is not
    // replaced by the path.
    return QStringLiteral("Cannot initialize FontWeight from invalid value \"%1\" at \"%2\"")
        .arg(text, path);
}

const QList<FontWeight>& filterWeights()
{
    static const QList<FontWeight> weights{FontWeight::light, FontWeight::regular,
                                           FontWeight::medium, FontWeight::bold, FontWeight::black};
    return weights;
}

std::optional<FontWeight> fontWeightFromStyleName(const QString& text)
{
    // Empty pieces are skipped, so "Inter-Bold-" still yields "Bold". Text without a hyphen is
    // searched whole, and text made only of hyphens falls back to itself on the next line.
    const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString last = (pieces.isEmpty() ? text : pieces.last()).toLower();
    // Longer words first: "extrabold" must not be read as "bold", "semibold" not as "bold".
    static const std::array<std::pair<const char*, FontWeight>, 15> words{{
        {"extralight", FontWeight::light},
        {"ultralight", FontWeight::light},
        {"semibold", FontWeight::semibold},
        {"demibold", FontWeight::semibold},
        {"extrabold", FontWeight::black},
        {"ultrabold", FontWeight::black},
        {"thin", FontWeight::thin},
        {"hairline", FontWeight::thin},
        {"black", FontWeight::black},
        {"heavy", FontWeight::black},
        {"medium", FontWeight::medium},
        {"light", FontWeight::light},
        {"bold", FontWeight::bold},
        {"regular", FontWeight::regular},
        {"normal", FontWeight::regular},
    }};
    for (const auto& [word, weight] : words) {
        // A substring test, so "bolditalic.ttf" matches "bold". The first row that matches wins,
        // which is why the order of the table matters.
        if (last.contains(QLatin1String(word))) {
            return weight;
        }
    }
    return std::nullopt;
}

quint8 widthClassFromNumber(double value)
{
    // The range is tested before the cast because converting a double that doesn't fit a quint8 is
    // undefined. NaN fails the first comparison and gives 0, as do 5.5 and 10.
    return value >= 1 && value <= 9 && value == std::floor(value) ? quint8(value) : 0;
}

// Upper bounds are exclusive: 349 is light and 350 regular. No input is rejected: 0 and negative
// numbers give thin, and 950 gives black.
FontWeight fontWeightFromWeightClass(int weightClass)
{
    int w = weightClass;
    // A class of 4 becomes 400 and so regular. From 10 up nothing is scaled, so 10 stays 10 and
    // gives thin.
    if (w >= 1 && w <= 9) {
        w *= 100;
    }
    if (w < 200) {
        return FontWeight::thin;
    }
    if (w < 350) {
        return FontWeight::light;
    }
    if (w < 450) {
        return FontWeight::regular;
    }
    if (w < 550) {
        return FontWeight::medium;
    }
    if (w < 650) {
        return FontWeight::semibold;
    }
    if (w < 800) {
        return FontWeight::bold;
    }
    return FontWeight::black;
}

FontWeight fontWeightFromWeightTrait(double t)
{
    // Every comparison with NaN is false, so NaN falls through to black.
    if (t < -0.5) {
        return FontWeight::thin;
    }
    if (t >= -0.5 && t < -0.25) {
        return FontWeight::light;
    }
    if (t >= -0.25 && t < 0.15) {
        return FontWeight::regular;
    }
    if (t >= 0.15 && t < 0.27) {
        return FontWeight::medium;
    }
    if (t >= 0.27 && t < 0.35) {
        return FontWeight::semibold;
    }
    if (t >= 0.35 && t < 0.5) {
        return FontWeight::bold;
    }
    return FontWeight::black;
}

QString Font::id() const
{
    // Built from the same two fields that operator== compares. Faces of one collection file share
    // the URL, so the part after "#" tells them apart.
    return FileURL::absoluteString(fileURL) + QLatin1Char('#') + postScriptName;
}

// The fields are listed by hand: a field added to Font must be added here too, or a change in it
// goes unnoticed by callers that compare whole records.
bool Font::hasSameFields(const Font& o) const
{
    return fileURL == o.fileURL && familyName == o.familyName && styleName == o.styleName &&
           postScriptName == o.postScriptName && supportsCyrillic == o.supportsCyrillic &&
           weight == o.weight && isItalic == o.isItalic && widthClass == o.widthClass &&
           category == o.category && copyright == o.copyright && designer == o.designer &&
           manufacturer == o.manufacturer && license == o.license && trademark == o.trademark &&
           supportedLanguages == o.supportedLanguages &&
           fileModificationDate == o.fileModificationDate && variationAxes == o.variationAxes;
}

QList<VariationAxis> Font::sortedVariationAxes() const
{
    QList<VariationAxis> axes;
    if (!variationAxes) {
        return axes;
    }
    for (const VariationAxis& axis : *variationAxes) {
        // Drops axes fixed at one value (400 to 400), and also those with a NaN bound, for which
        // the comparison is false.
        if (axis.maxValue > axis.minValue) {
            axes.append(axis);
        }
    }
    // With the tags "GRAD", "wdth" and "wght" the keys are 99, 1 and 0, giving "wght", "wdth",
    // "GRAD". The sort is stable, so axes with the same tag keep the order the font gave them.
    std::stable_sort(axes.begin(), axes.end(), [](const VariationAxis& a, const VariationAxis& b) {
        const int ka = axisSortKey(a.tag);
        const int kb = axisSortKey(b.tag);
        if (ka != kb) {
            return ka < kb;
        }
        return a.tag < b.tag;
    });
    return axes;
}

// The URL and PostScript name are the same for every placeholder, so two of them are equal and
// share an id() even for different families; only familyName tells them apart.
Font Font::placeholder(const QString& familyName)
{
    Font font;
    font.fileURL = FileURL::fromPath(QStringLiteral("/dev/null"));
    font.familyName = familyName;
    font.styleName = QStringLiteral("Regular");
    font.postScriptName = QStringLiteral("System-Regular");
    return font;
}

// The PostScript name stays empty, so id() ends in "#" and this record doesn't equal one of the
// same file that carries a PostScript name.
Font Font::imported(const QUrl& url)
{
    Font font;
    font.fileURL = url;
    font.familyName = FileURL::deletingPathExtension(FileURL::lastPathComponent(url));
    return font;
}

// Must use no field that operator== ignores. Were the category hashed, equal records could hash
// differently, and changing it would lose a record already in a set.
size_t qHash(const Font& font, size_t seed) noexcept
{
    seed = ::qHash(font.fileURL, seed);
    return ::qHash(font.postScriptName, seed);
}

// value_or turns absent axes into an empty list, so both give the same key. The values follow the
// order of FaceKey's fields, and the file URL is left out so that copies in different files match.
FaceKey FaceKey::of(const Font& font)
{
    return {font.postScriptName, font.isItalic, font.styleName,
            font.variationAxes.value_or(QList<VariationAxis>())};
}

size_t qHash(const FaceKey& key, size_t seed) noexcept
{
    seed = qHashMulti(seed, key.postScriptName, key.isItalic, key.styleName);
    // Depends on the order of the axes, as the comparison of the lists does: the same axes in
    // another order make another key.
    return qHashRange(key.variationAxes.cbegin(), key.variationAxes.cend(), seed);
}

Json toJson(const VariationAxis& axis)
{
    Json object = Json::object();
    object["tag"] = axis.tag;
    object["name"] = axis.name;
    object["minValue"] = axis.minValue;
    object["maxValue"] = axis.maxValue;
    object["defaultValue"] = axis.defaultValue;
    return object;
}

// All five keys are required. They are read in a row and the reader is asked once at the end, so a
// half-filled axis is never returned.
Result<VariationAxis> variationAxisFromJson(const Json& value, const QString& path)
{
    json::ObjectReader reader(value, path);
    VariationAxis axis;
    axis.tag = reader.requiredString("tag");
    axis.name = reader.requiredString("name");
    axis.minValue = reader.requiredDouble("minValue");
    axis.maxValue = reader.requiredDouble("maxValue");
    axis.defaultValue = reader.requiredDouble("defaultValue");
    if (!reader.ok()) {
        return reader.error();
    }
    return axis;
}

Json toJson(const Font& font)
{
    Json object = Json::object();
    object["fileURL"] = FileURL::absoluteString(font.fileURL);
    object["familyName"] = font.familyName;
    object["styleName"] = font.styleName;
    object["postScriptName"] = font.postScriptName;
    object["supportsCyrillic"] = font.supportsCyrillic;
    object["weight"] = rawValue(font.weight);
    object["isItalic"] = font.isItalic;
    // 0 means no width, so the key is left out; on reading, the field's default of 0 takes its
    // place.
    if (font.widthClass != 0) {
        object["widthClass"] = int(font.widthClass);
    }
    object["category"] = rawValue(font.category);
    const std::pair<const char*, const OptionalText*> texts[] = {
        {"copyright", &font.copyright},       {"designer", &font.designer},
        {"manufacturer", &font.manufacturer}, {"license", &font.license},
        {"trademark", &font.trademark},
    };
    for (const auto& [key, text] : texts) {
        if (*text) {
            object[key] = **text;
        }
    }
    Json languages = Json::array();
    for (const QString& language : font.supportedLanguages) {
        languages.push_back(language);
    }
    object["supportedLanguages"] = std::move(languages);
    if (font.fileModificationDate) {
        object["fileModificationDate"] = font.fileModificationDate->secondsSinceReferenceDate;
    }
    // An empty list is still written, as [], and only absent axes omit the key. That keeps the two
    // cases apart when the record is read back.
    if (font.variationAxes) {
        Json axes = Json::array();
        for (const VariationAxis& axis : *font.variationAxes) {
            axes.push_back(toJson(axis));
        }
        object["variationAxes"] = std::move(axes);
    }
    return object;
}

// A single reader goes through the whole record and gathers failure, so most reads need no check
// of their own; the result is decided at the end. Fields without a usable stored value keep the
// defaults of Font.
Result<Font> fontFromJson(const Json& value, const QString& path)
{
    json::ObjectReader reader(value, path);
    Font font;

    const QString urlText = reader.requiredString("fileURL");
    // Checked only if the text was read, so that a missing or mistyped key isn't reported as an
    // invalid URL.
    if (reader.ok()) {
        font.fileURL = FileURL::fromString(urlText);
        if (urlText.isEmpty() || !font.fileURL.isValid()) {
            reader.fail(
                json::dataCorrupted,
                QStringLiteral("Invalid URL string at \"%1\"").arg(reader.pathOf("fileURL")));
        }
    }
    font.familyName = reader.requiredString("familyName");
    font.styleName = reader.requiredString("styleName");
    font.postScriptName = reader.requiredString("postScriptName");
    font.supportsCyrillic = reader.boolOr("supportsCyrillic", false);

    if (const Json* weight = reader.ok() ? reader.member("weight") : nullptr) {
        if (reader.expectString(*weight, reader.pathOf("weight"))) {
            const QString text = json::toQString(weight->get_ref<const std::string&>());
            if (const auto parsed = fontWeightFromRawValue(text)) {
                font.weight = *parsed;
            } else {
                // An unknown weight fails the record, whereas an unknown category further down is
                // let through. Without a weight member the default, regular, stays.
                reader.fail(json::dataCorrupted,
                            invalidFontWeightText(text, reader.pathOf("weight")));
            }
        }
    }

    font.isItalic = reader.boolOr("isItalic", false);
    // Records written before the width was read have none; a value that is no width class
    // counts as none too.
    if (const auto width = reader.optionalDouble("widthClass")) {
        font.widthClass = widthClassFromNumber(*width);
    }

    if (const Json* category = reader.ok() ? reader.member("category") : nullptr) {
        if (reader.expectString(*category, reader.pathOf("category"))) {
            const QString text = json::toQString(category->get_ref<const std::string&>());
            if (const auto parsed = fontCategoryFromRawValue(text)) {
                font.category = *parsed;
            } else if (text == QLatin1String("Blackletter")) {
                // Catalogues of some versions stored blackletter as its own category.
                font.category = FontCategory::display;
            }
        }
    }

    font.copyright = reader.optionalString("copyright");
    font.designer = reader.optionalString("designer");
    font.manufacturer = reader.optionalString("manufacturer");
    font.license = reader.optionalString("license");
    font.trademark = reader.optionalString("trademark");
    font.supportedLanguages =
        reader.optionalStringList("supportedLanguages").value_or(QStringList());
    if (const auto seconds = reader.optionalDouble("fileModificationDate")) {
        font.fileModificationDate = Date::fromSecondsSinceReferenceDate(*seconds);
    }

    if (const Json* axes = reader.ok() ? reader.member("variationAxes") : nullptr) {
        const QString axesPath = reader.pathOf("variationAxes");
        if (reader.expectArray(*axes, axesPath)) {
            QList<VariationAxis> list;
            list.reserve(qsizetype(axes->size()));
            // Stops at the first axis that fails. Its path is that of the list plus the index, so
            // the second axis ends in "[1]".
            for (size_t i = 0; i < axes->size() && reader.ok(); ++i) {
                auto axis = variationAxisFromJson((*axes)[i],
                                                  QStringLiteral("%1[%2]").arg(axesPath).arg(i));
                if (!axis) {
                    // The axis was read by a reader of its own, so its error has to be carried
                    // over to this one for the check at the end to see it.
                    reader.fail(axis.error().code, axis.error().message);
                } else {
                    list.append(std::move(axis).value());
                }
            }
            // Assigned even when the list is empty, so a stored [] comes back as present but
            // empty. After a failed axis the partial list is discarded with the record.
            font.variationAxes = std::move(list);
        }
    }

    if (!reader.ok()) {
        return reader.error();
    }
    return font;
}

Json fontsToJson(const QList<Font>& fonts)
{
    Json array = Json::array();
    for (const Font& font : fonts) {
        array.push_back(toJson(font));
    }
    return array;
}

// An empty array is a valid, empty list; any other kind of value is a type mismatch.
Result<QList<Font>> fontsFromJson(const Json& value)
{
    if (!value.is_array()) {
        return Error{
            json::typeMismatch,
            QStringLiteral("Expected an array of fonts but found %1").arg(json::typeName(value))};
    }
    QList<Font> fonts;
    fonts.reserve(qsizetype(value.size()));
    for (size_t i = 0; i < value.size(); ++i) {
        auto font = fontFromJson(value[i], QStringLiteral("[%1]").arg(i));
        if (!font) {
            // Records read so far are dropped, so a caller never gets a partial list. The path
            // "[2]" in the message points to the third record.
            return font.error();
        }
        fonts.append(std::move(font).value());
    }
    return fonts;
}

} // namespace vantyr
