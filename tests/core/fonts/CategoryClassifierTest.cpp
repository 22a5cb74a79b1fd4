/*
 * Checks the chain of steps that gives a face its category, from the catalogue through name words
 * and glyph measures to the font's own PANOSE and class data. ScriptedEvidence answers the
 * classifier's questions from fields a test sets and logs some of the questions, so a test can fix
 * both the answer and how far the chain went. The classify() helper adds a two-family catalogue,
 * which keeps the shipped one out of the results. Tests with the family name "Nameless" get past
 * the name steps and reach the later ones. The PANOSE table, the font class table and the word
 * patterns are also tested directly.
 */
#include "fonts/CategoryClassifier.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

std::string name(FontCategory category)
{
    return rawValue(category).toStdString();
}

// Glyph measures are stood in by given values here: the thresholds of the glyph steps cannot be
// hit exactly with real fonts. Real faces go through the chain in the parser's tests.
struct ScriptedEvidence : CategoryEvidence {
    // Unset optionals mean that the measure could not be taken, which the chain treats differently
    // from a low value. A default object therefore describes a face with no usable evidence.
    std::optional<quint32> trait;
    std::optional<QByteArray> os2;
    std::optional<FontCategory> forest;
    bool monospacedAdvances = false;
    bool capitalsOnly = false;
    // Keyed by letter. A letter that is not in the map is reported as having no outline data,
    // which is how a test describes a face without an "I".
    QHash<QString, std::pair<int, int>> pointCounts;
    // Foot ratio first, head ratio second, as the cases with a flat foot {1.25, 1.0} and a tall
    // head {2.0, 4.1} use them.
    QHash<QString, std::pair<double, double>> ratios;
    std::optional<double> spread;
    std::optional<double> curves;
    QHash<QString, std::pair<int, int>> nesting;
    QHash<QString, int> contours;
    std::optional<double> stem;
    std::optional<double> contrast;
    // Mutable because the overrides that write to it are const. Only the forest, the advances and
    // the outline points are logged, so an empty list says nothing about the other questions. It
    // is not cleared between calls.
    mutable QStringList asked;

    std::optional<quint32> symbolicTrait() const override { return trait; }
    std::optional<QByteArray> os2Table() const override { return os2; }
    std::optional<FontCategory> forestCategory() const override
    {
        asked << QStringLiteral("forest");
        return forest;
    }
    bool isMonospacedByAdvances() const override
    {
        asked << QStringLiteral("advances");
        return monospacedAdvances;
    }
    bool lowercaseMatchesUppercase() const override { return capitalsOnly; }
    std::optional<std::pair<int, int>> outlinePointCounts(const QString& letter) const override
    {
        asked << QStringLiteral("points ") + letter;
        return pointCounts.contains(letter) ? std::optional(pointCounts.value(letter))
                                            : std::nullopt;
    }
    std::optional<std::pair<double, double>> bandWidthRatios(const QString& letter) const override
    {
        return ratios.contains(letter) ? std::optional(ratios.value(letter)) : std::nullopt;
    }
    std::optional<double> xHeightAlignmentSpread() const override { return spread; }
    std::optional<double> curveSegmentRatio() const override { return curves; }
    std::optional<std::pair<int, int>> contourNesting(const QString& letter) const override
    {
        return nesting.contains(letter) ? std::optional(nesting.value(letter)) : std::nullopt;
    }
    int contourCount(const QString& letter) const override { return contours.value(letter, 0); }
    std::optional<double> stemWidthRatio() const override { return stem; }
    std::optional<double> bowlContrast() const override { return contrast; }
};

// Built once on first use and shared by all tests. "Mono Known" is filed as Serif against the word
// in its name, to show that the catalogue is asked first.
const CatalogCategoryTable& smallCatalog()
{
    static const CatalogCategoryTable table = CatalogCategoryTable::fromJson(R"({"families": [
        {"family": "Catalogued Script", "category": "Handwriting"},
        {"family": "Mono Known", "category": "Serif"}
    ]})");
    return table;
}

FontCategory classify(const ScriptedEvidence& e, const char* family, const char* style = "Regular")
{
    return CategoryClassifier::classifyCategory(e, QString::fromUtf8(family),
                                                QString::fromUtf8(style), smallCatalog());
}

// PANOSE starts at byte 32 of the OS/2 table, and its first two bytes are the family kind and the
// serif style. The length must be at least 34 for both writes to stay inside the array; the other
// bytes remain zero.
QByteArray os2WithPanose(quint8 familyKind, quint8 serifStyle, int length = 96)
{
    QByteArray table(length, '\0');
    table[32] = char(familyKind);
    table[33] = char(serifStyle);
    return table;
}

} // namespace

TEST(CategoryClassifier, NameRulesInChainOrder)
{
    // No glyph evidence at all: a face these names leave open would end as "Other".
    const struct {
        const char* family;
        const char* style;
        // The one glyph fact that varies here. "Fira Code" is Monospace with equal advances and
        // "Other" without them, while "Hackney" and "Barcode" stay "Other" even with them, because
        // their names only contain the word.
        bool monospacedAdvances;
        const char* expected;
    } cases[] = {
        {"Catalogued Script", "Bold", false, "Script"},
        {"Mono Known", "Regular", true, "Serif"}, // the catalogue beats every name word
        {"Noto Sans Symbols", "Regular", false, "Symbols"},
        {"Font Awesome Icons", "Solid", false, "Symbols"},
        {"Universal Pi", "Regular", false, "Symbols"},
        {"Pixel", "Regular", false, "Other"},
        {"Twemoji", "Regular", false, "Symbols"},
        {"Fira Code", "Bold", true, "Monospace"},
        {"Fira Code", "Bold", false, "Other"}, // a name alone never makes a face monospaced
        {"Hack", "Regular", true, "Monospace"},
        {"Super Hack", "", true, "Monospace"},
        {"Hackney", "Regular", true, "Other"},
        {"Barcode", "Regular", true, "Other"}, // "code" only as a word
        {"Typewriter Mono", "Regular", false, "Other"},
        {"Olivetti Type Writer", "Regular", false, "Script"},
        {"Typewriter", "Regular", false, "Other"},
        {"Great Vibes", "Script", false, "Script"},
        {"Manuscript", "Regular", false, "Other"}, // "script" must start a word
        {"Shadows Into Light", "Handwritten", false, "Script"},
        {"Comic Neue", "Bold", false, "Script"},
        {"Permanent Marker", "Regular", false, "Script"},
        {"Old English Text", "Regular", false, "Display"},
        {"UnifrakturMaguntia", "Book", false, "Display"},
        {"Textura", "Regular", false, "Display"},
        {"Text", "Regular", false, "Other"},
        {"Allerta Stencil", "Regular", false, "Display"},
        {"Zilla Slab", "Bold", false, "Slab Serif"},
        {"Egyptian Bold Condensed", "Regular", false, "Slab Serif"},
        {"Noto Sans Egyptian Hieroglyphs", "Regular", false, "Sans Serif"},
        {"Bitter", "Italic", false, "Slab Serif"},
        {"Liberation Sans", "Regular", false, "Sans Serif"},
        {"Interstate", "Regular", false, "Sans Serif"}, // "inter" as a plain substring
        {"Dinot", "Regular", false, "Sans Serif"},
        {"Serif Display", "Regular", false, "Serif"}, // "serif" is tested before "display"
        {"Linux Libertine", "Regular", false, "Other"},
        {"New Times Roman", "Regular", false, "Serif"},
        {"Gentium Book", "Regular", false, "Serif"},
        {"Bebas Display", "Regular", false, "Display"}, // late name word, after the glyph steps
        {"Big Headline", "Regular", false, "Display"},
    };
    for (const auto& c : cases) {
        ScriptedEvidence e;
        e.monospacedAdvances = c.monospacedAdvances;
        EXPECT_EQ(name(classify(e, c.family, c.style)), c.expected) << c.family << " " << c.style;
    }
}

// The trait bit and the measured advances have to agree. In the second half the advances differ,
// so neither the bit nor "Mono" counts, and the word "Script" in the style name decides.
TEST(CategoryClassifier, MonospaceTraitNeedsEqualAdvances)
{
    ScriptedEvidence e;
    e.trait = 0x400;
    e.monospacedAdvances = true;
    EXPECT_EQ(name(classify(e, "Plain Face")), "Monospace");

    // The bit alone is not enough, and "mono" in the name does not rescue it either.
    e.monospacedAdvances = false;
    EXPECT_EQ(name(classify(e, "Plain Mono", "Script")), "Script");
}

// "Some Sans" is settled by its name, so the costlier questions must not be asked at all. Moving
// one of the logged measures ahead of the name rules would fail here.
TEST(CategoryClassifier, NamesDecideWithoutMeasuringGlyphs)
{
    ScriptedEvidence e;
    EXPECT_EQ(name(classify(e, "Some Sans")), "Sans Serif");
    EXPECT_TRUE(e.asked.isEmpty()) << e.asked.join(", ").toStdString();
}

// The evidence contradicts itself on purpose: the forest says Script, while capitals alone would
// give Display. The missing "points I" entry shows that the glyph steps were not reached; it is
// checked before the second call, since the log keeps growing.
TEST(CategoryClassifier, ForestAnswersBeforeTheGlyphSteps)
{
    ScriptedEvidence e;
    e.forest = FontCategory::script;
    e.capitalsOnly = true;
    EXPECT_EQ(name(classify(e, "Nameless")), "Script");
    EXPECT_FALSE(e.asked.contains(QStringLiteral("points I")));

    e.forest.reset();
    EXPECT_EQ(name(classify(e, "Nameless")), "Display"); // capitals only
}

TEST(CategoryClassifier, GlyphSteps)
{
    using P = std::pair<int, int>;
    using R = std::pair<double, double>;
    // Many cases come in pairs on the two sides of a limit, with the rest held equal. With curves
    // at 0.95, a spread of 0.035 gives Script and 0.034 Sans Serif; with a curvy "I" and a spread
    // of 0.011, curves of 0.97 give Script and 0.9 Sans Serif. When a limit changes, both cases of
    // its pair need a look.
    const struct {
        const char* what;
        P capI;
        std::optional<R> capIRatios;
        std::optional<double> spread;
        std::optional<double> curves;
        // Runs after the other fields are copied, for evidence that only a few cases need, such as
        // other letters, stem or contrast.
        std::function<void(ScriptedEvidence&)> more;
        const char* expected;
    } cases[] = {
        // Script gate.
        {"no spread, many curves in I", {40, 30}, R{1.0, 1.0}, std::nullopt, 0.9, {}, "Script"},
        {"no spread, serifed I", {40, 30}, R{1.6, 1.0}, std::nullopt, 0.9, {}, "Serif"},
        {"wide spread", {12, 0}, R{1.0, 1.0}, 0.065, 0.6, {}, "Script"},
        {"wide spread but straight", {12, 0}, R{1.0, 1.0}, 0.07, 0.4, {}, "Sans Serif"},
        {"moderate spread with serifs",
         {12, 0},
         R{1.6, 1.0},
         0.08,
         0.6,
         [](ScriptedEvidence& e) { e.contrast = 3.0; },
         "Serif"},
        {"curvy I, tiny spread, straight", {40, 30}, R{1.0, 1.0}, 0.011, 0.9, {}, "Sans Serif"},
        {"curvy I, tiny spread, round", {40, 30}, R{1.0, 1.0}, 0.011, 0.97, {}, "Script"},
        {"round letters, some spread", {12, 0}, R{1.0, 1.0}, 0.035, 0.95, {}, "Script"},
        {"round letters, little spread", {12, 0}, R{1.0, 1.0}, 0.034, 0.95, {}, "Sans Serif"},
        // Detached and doubled contours.
        {"I in pieces",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.nesting["I"] = {0, 2};
         },
         "Display"},
        {"O in three pieces",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.nesting["O"] = {0, 3};
         },
         "Display"},
        {"many contours",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.contours["o"] = 4;
             e.contours["O"] = 4;
         },
         "Display"},
        {"many contours in o only",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             // Both letters must have many contours: 4 and 4 gave Display in the case before, and
             // 4 with 3 is not enough.
             e.contours["o"] = 4;
             e.contours["O"] = 3;
         },
         "Sans Serif"},
        {"inline o",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.nesting["o"] = {2, 0};
         },
         "Display"},
        {"inline o, round letters",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         0.93,
         [](ScriptedEvidence& e) {
             // The same nesting as in the case before, but curves of 0.93 instead of 0.5 keep the
             // face out of Display.
             e.nesting["o"] = {2, 0};
         },
         "Sans Serif"},
        {"outlined I",
         {12, 0},
         R{1.0, 1.0},
         0.01,
         std::nullopt,
         [](ScriptedEvidence& e) {
             e.nesting["I"] = {1, 0};
         },
         "Display"},
        {"many points, few curves", {30, 6}, R{1.0, 1.0}, 0.01, 0.5, {}, "Display"},
        // Serifs of "I".
        {"no foot ratio, many points", {16, 3}, std::nullopt, 0.01, 0.5, {}, "Serif"},
        {"no foot ratio, few points",
         {14, 3},
         std::nullopt,
         0.01,
         0.5,
         [](ScriptedEvidence& e) { e.trait = 10u << 28; },
         "Script"}, // on to the font class
        {"flat foot, thick stem",
         {12, 0},
         R{1.25, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) { e.stem = 0.53; },
         "Display"},
        {"flat foot, contrasty o",
         {12, 0},
         R{1.25, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) { e.contrast = 3.0; },
         "Serif"},
        {"flat foot, even o",
         {12, 0},
         R{1.25, 1.0},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             // Both values sit just under those of the two cases before, where a contrast of 3.0
             // gave Serif and a stem of 0.53 gave Display. With neither reached, Sans Serif is
             // left.
             e.contrast = 2.9;
             e.stem = 0.52;
         },
         "Sans Serif"},
        {"wide foot, few curves", {16, 9}, R{1.7, 1.7}, 0.01, 0.5, {}, "Serif"},
        {"wide foot, serifed l",
         {16, 10},
         R{1.7, 1.7},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             // The four cases after this one keep the same "I" without measures for "l", so curves
             // and spread decide. Curves of 0.7 give Script; at 0.69 a spread of 0.05 still gives
             // Script, but 0.049 or no spread gives Serif.
             e.ratios["l"] = {1.5, 1.3};
         },
         "Serif"},
        {"wide foot, round letters", {16, 10}, R{1.7, 1.7}, 0.01, 0.7, {}, "Script"},
        {"wide foot, straight, no spread", {16, 10}, R{1.7, 1.7}, std::nullopt, 0.69, {}, "Serif"},
        {"wide foot, straight, spread", {16, 10}, R{1.7, 1.7}, 0.05, 0.69, {}, "Script"},
        {"wide foot, straight, even", {16, 10}, R{1.7, 1.7}, 0.049, 0.69, {}, "Serif"},
        // A plain serifed "I" with a serifed "l".
        {"plain serif I and l",
         {12, 0},
         R{1.5, 1.5},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.pointCounts["l"] = {12, 0};
             e.pointCounts["n"] = {30, 4};
             e.ratios["l"] = {1.6, 1.6};
         },
         "Serif"},
        {"plain I, bracketed l",
         {12, 0},
         R{1.5, 1.5},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.pointCounts["l"] = {20, 4};
             e.pointCounts["n"] = {30, 4};
             e.ratios["l"] = {2.0, 3.9};
         },
         "Serif"},
        {"plain I, l with tall head",
         {12, 0},
         R{1.5, 1.5},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.pointCounts["l"] = {20, 4};
             e.pointCounts["n"] = {30, 4};
             // The head ratio is 4.1 against 3.9 in the case before, so the "l" no longer passes
             // as serifed, and the low contrast does not make the face Serif either.
             e.ratios["l"] = {2.0, 4.1};
             e.contrast = 1.0;
         },
         "Sans Serif"},
        {"plain I, simple n",
         {12, 0},
         R{1.5, 1.5},
         0.01,
         0.5,
         [](ScriptedEvidence& e) {
             e.pointCounts["l"] = {12, 0};
             // Only the "n" differs from the first case of this group: 27 points instead of 30
             // turn Serif into Sans Serif.
             e.pointCounts["n"] = {27, 4};
             e.ratios["l"] = {1.6, 1.6};
         },
         "Sans Serif"},
    };
    for (const auto& c : cases) {
        ScriptedEvidence e;
        e.pointCounts["I"] = c.capI;
        // When the case has no ratios the key must stay absent, because only then does
        // bandWidthRatios() report that nothing was measured.
        if (c.capIRatios) {
            e.ratios["I"] = *c.capIRatios;
        }
        e.spread = c.spread;
        e.curves = c.curves;
        // An empty std::function throws when called, and most cases leave this one empty.
        if (c.more) {
            c.more(e);
        }
        EXPECT_EQ(name(classify(e, "Nameless")), c.expected) << c.what;
    }
}

// Without an "I" the glyph steps give nothing, and PANOSE is asked before the font class. Kind 2
// with serif style 14 has no answer, so class 5 gives Slab Serif; kind 3 then gives Script
// although class 5 is still set. With neither, the result is "Other".
TEST(CategoryClassifier, LateStepsForFacesWithoutAnI)
{
    ScriptedEvidence e;
    EXPECT_EQ(name(classify(e, "Nameless")), "Other");

    e.os2 = os2WithPanose(2, 14); // flared: PANOSE gives nothing
    e.trait = 5u << 28;
    EXPECT_EQ(name(classify(e, "Nameless")), "Slab Serif");

    e.os2 = os2WithPanose(3, 0);
    EXPECT_EQ(name(classify(e, "Nameless")), "Script");

    e.os2.reset();
    e.trait = 6u << 28; // no category for this class
    EXPECT_EQ(name(classify(e, "Nameless")), "Other");
}

// These are the measures of the "no foot ratio, few points" case but without a font class, which
// answered Script there. Having an "I" at all is what makes the end of the chain Sans Serif
// instead of "Other".
TEST(CategoryClassifier, LastGuessFromTheShapeOfI)
{
    ScriptedEvidence e;
    e.pointCounts["I"] = {14, 3}; // step 22 sends it on to the late steps
    e.spread = 0.01;
    e.curves = 0.5;
    EXPECT_EQ(name(classify(e, "Nameless")), "Sans Serif");
}

// For kind 2 the serif styles 2 to 10 mean Serif and 11 to 13 Sans Serif, and both ends of each
// range are tested. The ten PANOSE bytes end at byte 42, so a table of 41 bytes is too short to be
// read and one of 42 is just long enough.
TEST(CategoryClassifier, PanoseTable)
{
    const struct {
        int kind;
        int serif;
        int length;
        const char* expected;
    } cases[] = {
        {2, 2, 96, "Serif"},       {2, 10, 96, "Serif"},  {2, 11, 96, "Sans Serif"},
        {2, 13, 96, "Sans Serif"}, {2, 14, 96, "none"},   {2, 0, 96, "none"},
        {3, 0, 96, "Script"},      {4, 7, 96, "Display"}, {5, 1, 96, "Symbols"},
        {0, 2, 96, "none"},        {2, 2, 41, "none"},    {2, 2, 42, "Serif"},
    };
    for (const auto& c : cases) {
        const auto category = CategoryClassifier::panoseCategory(
            os2WithPanose(quint8(c.kind), quint8(c.serif), c.length));
        EXPECT_EQ(category ? name(*category) : "none", c.expected) << c.kind << "/" << c.serif;
    }
    EXPECT_FALSE(CategoryClassifier::panoseCategory(std::nullopt));
}

TEST(CategoryClassifier, FontClassTable)
{
    // The position in the array is the class number, which sits in the top four bits of the trait
    // value.
    const char* expected[16] = {
        "none",       "Serif",   "Serif",  "Serif", "Slab Serif", "Slab Serif", "none", "Serif",
        "Sans Serif", "Display", "Script", "none",  "Symbols",    "none",       "none", "none"};
    for (quint32 c = 0; c < 16; ++c) {
        // The extra low bit shows that bits below the class do not disturb it. The counter is
        // unsigned, so shifting 8 and above into the top bit is well defined.
        const auto category = CategoryClassifier::fontClassCategory((c << 28) | 0x400u);
        EXPECT_EQ(category ? name(*category) : "none", expected[c]) << c;
    }
}

TEST(CategoryClassifier, WordBoundariesFollowUnicodeLetters)
{
    EXPECT_TRUE(CategoryClassifier::matchesPattern("\\bpi\\b", "universal pi"));
    EXPECT_FALSE(CategoryClassifier::matchesPattern("\\bpi\\b", "pixel"));
    EXPECT_FALSE(CategoryClassifier::matchesPattern("\\bpi\\b", QString::fromUtf8("éspi")));
    // "ç" has to count as a letter. If only ASCII letters did, a word boundary would lie before
    // "hand" and the pattern would match.
    EXPECT_FALSE(CategoryClassifier::matchesPattern("\\bhand", QString::fromUtf8("çhand")));
    EXPECT_TRUE(CategoryClassifier::matchesPattern("\\bhand", "hand-drawn"));
    EXPECT_TRUE(CategoryClassifier::matchesPattern("\\btextura?\\b", "textur"));
}
