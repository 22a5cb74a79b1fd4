#pragma once

#include "fonts/CatalogCategoryTable.h"
#include "fonts/Font.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace vantyr {

// What the category chain may ask about one face beyond its names. Every answer is taken only
// when the chain reaches the step that needs it, so a face that its names decide costs no glyph
// measuring. "Nothing" means the measure could not be taken, never a made-up number.
class CategoryEvidence {
public:
    virtual ~CategoryEvidence() = default;

    // The face's symbolic traits word: bit 10 (0x400) monospaced, the top four bits the font
    // class. Nothing when the face reports no traits.
    virtual std::optional<quint32> symbolicTrait() const = 0;
    // The raw 'OS/2' table, for its PANOSE bytes.
    virtual std::optional<QByteArray> os2Table() const = 0;
    // The decision forest's answer for the face, or nothing.
    virtual std::optional<FontCategory> forestCategory() const = 0;

    // Glyph measures of the face at 12 pt.
    virtual bool isMonospacedByAdvances() const = 0;
    virtual bool lowercaseMatchesUppercase() const = 0;
    virtual std::optional<std::pair<int, int>> outlinePointCounts(const QString& letter) const = 0;
    virtual std::optional<std::pair<double, double>>
    bandWidthRatios(const QString& letter) const = 0;
    virtual std::optional<double> xHeightAlignmentSpread() const = 0;
    virtual std::optional<double> curveSegmentRatio() const = 0;
    // (containedCount, isolatedCount)
    virtual std::optional<std::pair<int, int>> contourNesting(const QString& letter) const = 0;
    virtual int contourCount(const QString& letter) const = 0;
    virtual std::optional<double> stemWidthRatio() const = 0;
    virtual std::optional<double> bowlContrast() const = 0;
};

// Gives every face exactly one automatic category, weighing the evidence from the most trusted to
// the least: the shipped catalogue, the monospace trait, name words, the decision forest, glyph
// shapes, a few more name words, PANOSE and the font class. The user's per-family choice is
// applied later, over the whole library (CategoryOverrides.h).
class CategoryClassifier {
public:
    // `catalog` is the shipped catalogue's table unless a caller brings its own.
    static FontCategory classifyCategory(
        const CategoryEvidence& evidence, const std::optional<QString>& familyName,
        const std::optional<QString>& styleName,
        const CatalogCategoryTable& catalog = CatalogCategoryTable::catalogCategoryTable());

    // True when the regular expression occurs anywhere in `text`; "\b" follows Unicode letters
    // and digits, so "\bpi\b" finds "Pi" in "Universal Pi" but not in "Pixel".
    static bool matchesPattern(const QString& pattern, const QString& text);

    // From PANOSE family kind and serif style (bytes 32 and 33 of an 'OS/2' table of at least 42
    // bytes).
    static std::optional<FontCategory> panoseCategory(const std::optional<QByteArray>& os2Table);

    // From the font class in the top four bits of the symbolic trait.
    static std::optional<FontCategory> fontClassCategory(quint32 symbolicTrait);
};

} // namespace vantyr
