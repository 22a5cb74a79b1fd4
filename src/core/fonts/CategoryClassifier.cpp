/*
 * Gives a font one category by asking a fixed chain of sources and taking the first answer. The
 * catalogue comes first, then words in the name, then measurements of drawn letters, and last the
 * late name words, the PANOSE bytes and the class bits of the symbolic trait. A step that cannot
 * decide returns nothing and hands on to the next, so moving a step changes results. The name
 * tests share one lower-cased "family style" string, which is why their words are written in lower
 * case.
 */
#include "fonts/CategoryClassifier.h"

#include <QHash>
#include <QRegularExpression>
#include <array>
#include <initializer_list>
#include <variant>

namespace vantyr {

namespace {

// One name test: a plain substring, or a regular expression searched anywhere in the name.
struct NameTest {
    enum Kind { keyword, pattern } kind;
    // Read as Latin-1 by holds, so entries must stay within that range.
    const char* text;
};

constexpr NameTest kw(const char* text)
{
    return {NameTest::keyword, text};
}
constexpr NameTest re(const char* text)
{
    return {NameTest::pattern, text};
}

bool holds(const NameTest& test, const QString& name)
{
    if (test.kind == NameTest::keyword) {
        // The comparison is case-sensitive, so the name must already be lower-cased.
        return name.contains(QLatin1String(test.text));
    }
    return CategoryClassifier::matchesPattern(QLatin1String(test.text), name);
}

bool anyHolds(std::initializer_list<NameTest> tests, const QString& name)
{
    for (const NameTest& test : tests) {
        if (holds(test, name)) {
            return true;
        }
    }
    return false;
}

bool containsAny(std::initializer_list<const char*> words, const QString& name)
{
    for (const char* word : words) {
        if (name.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

bool isSymbolName(const QString& n)
{
    // "icon" must begin a word but may go on, so "icons" matches and "silicon" does not; "pi" must
    // be a whole word, which keeps "pilot" out.
    return anyHolds({kw("symbol"), re("\\bicon"), kw("dingbat"), kw("emoji"), kw("wingding"),
                     kw("webding"), kw("ornament"), re("\\bpi\\b")},
                    n);
}

bool isMonospaceName(const QString& n)
{
    // The blank in "hack " keeps "hackney" out, and the endsWith test below finds the word when
    // nothing follows it. Broad words such as "mono" are acceptable here because the caller also
    // checks the advances.
    return anyHolds({kw("mono"), re("\\bcode\\b"), kw("console"), kw("terminal"), kw("courier"),
                     kw("menlo"), kw("consolas"), kw("source code"), kw("fira code"),
                     kw("jetbrains"), kw("inconsolata"), kw("hack ")},
                    n) ||
           n.endsWith(QLatin1String(" hack"));
}

bool isScriptName(const QString& n)
{
    if (anyHolds({re("\\bscript"), re("\\bhand"), re("\\bbrush"), kw("callig"), kw("cursive"),
                  kw("signature")},
                 n)) {
        return true;
    }
    // "Typewriter" is about machines, not handwriting.
    if (!n.contains(QLatin1String("typewriter")) && holds(re("\\bwrit"), n)) {
        return true;
    }
    return anyHolds({re("\\bmarker"), kw("zapfino"), kw("lucida handwriting"), kw("segoe script"),
                     kw("comic"), kw("kristen"), kw("mistral"), kw("papyrus"), kw("chalkboard"),
                     kw("bradley")},
                    n);
}

// Blackletter has no category of its own: such faces are display faces.
bool isDisplayName(const QString& n)
{
    // The pattern accepts "textur" and "textura" but not "texture".
    return anyHolds({kw("fraktur"), kw("blackletter"), re("\\btextura?\\b"), kw("schwabacher"),
                     kw("rotunda"), kw("old english"), kw("engravers old"), kw("poster"),
                     kw("decorative"), kw("titling"), kw("banner"), kw("stencil"), kw("impact"),
                     kw("cooper black"), kw("broadway"), kw("showcard")},
                    n);
}

// Runs before the sans test, so "josefin slab" is a slab although "josefin" stands in the sans
// list.
bool isSlabName(const QString& n)
{
    if (n.contains(QLatin1String("slab"))) {
        return true;
    }
    // Noto Sans Egyptian Hieroglyphs is a script name, not the slab style.
    if (n.contains(QLatin1String("egyptian")) && !n.contains(QLatin1String("hieroglyph"))) {
        return true;
    }
    return containsAny({"clarendon", "rockwell", "memphis", "lubalin", "museo slab", "roboto slab",
                        "zilla slab", "bitter", "arvo", "crete"},
                       n);
}

bool isSansFamilyName(const QString& n)
{
    // Entries match anywhere in the name, inside longer words too, so a short new entry reaches
    // further than a long one.
    return containsAny({"helvetica",      "arial",          "futura",     "avenir",
                        "grotesk",        "grotesque",      "univers",    "frutiger",
                        "myriad",         "gill",           "optima",     "verdana",
                        "tahoma",         "trebuchet",      "segoe ui",   "sf pro",
                        "system",         "lucida grande",  "geneva",     "franklin gothic",
                        "news gothic",    "trade gothic",   "akzidenz",   "din",
                        "proxima",        "lato",           "montserrat", "raleway",
                        "poppins",        "inter",          "nunito",     "rubik",
                        "work sans",      "karla",          "josefin",    "quicksand",
                        "varela",         "comfortaa",      "exo",        "ubuntu",
                        "droid sans",     "cantarell",      "overpass",   "barlow",
                        "mulish",         "manrope",        "outfit",     "lexend",
                        "century gothic", "apple sd gothic"},
                       n);
}

// Asked only after the sans tests, so a name such as "bodoni sans" never gets here.
bool isSerifFamilyName(const QString& n)
{
    return containsAny({"times",
                        "garamond",
                        "bodoni",
                        "didot",
                        "palatino",
                        "georgia",
                        "baskerville",
                        "caslon",
                        "bembo",
                        "minion",
                        "sabon",
                        "centaur",
                        "goudy",
                        "jenson",
                        "plantin",
                        "perpetua",
                        "cochin",
                        "hoefler",
                        "cambria",
                        "constantia",
                        "book antiqua",
                        "bookman",
                        "century schoolbook",
                        "charter",
                        "sitka",
                        "libre baskerville",
                        "libre caslon",
                        "playfair",
                        "lora",
                        "merriweather",
                        "crimson",
                        "spectral",
                        "cormorant",
                        "noto serif",
                        "source serif",
                        "pt serif",
                        "droid serif",
                        "vollkorn",
                        "alegreya",
                        "gentium"},
                       n);
}

// Steps on the drawn letters. Nothing means: go on with the late name words.
std::optional<FontCategory> classifyByGlyphs(const CategoryEvidence& e,
                                             const std::pair<int, int>& capI)
{
    // The first and second outline point count of "I"; the limits below are set against these two
    // numbers.
    const int P = capI.first;
    const int K = capI.second;
    const auto capIRatios = e.bandWidthRatios(QStringLiteral("I"));
    // F: width of "I" at its foot over its width at mid-height; large with serifs.
    const bool hasF = capIRatios.has_value();
    const double F = hasF ? capIRatios->first : 0.0;
    // From 1.6 the foot counts as clearly serifed, which blocks most of the script rules below. An
    // unmeasured "I" counts as not serifed.
    const bool S = hasF && F >= 1.6;
    const std::optional<double> X = e.xHeightAlignmentSpread();
    // X and C may each be missing, and the rules below say separately what a missing value means.
    const std::optional<double> C = e.curveSegmentRatio();

    // Uneven x-height letters and round strokes: handwriting.
    if ((!X && K >= 30 && !S) || (X && *X >= 0.065 && !(C && *C < 0.5) && !(*X < 0.09 && S)) ||
        (X && K >= 30 && !S && !(*X < 0.012 && C && *C < 0.97)) ||
        (X && C && *C >= 0.95 && *X >= 0.035 && !S)) {
        // With X = 0.07 and C = 0.8 the second rule gives script for an "I" without serifs. With
        // serifs the same X is held back, because they outweigh a spread below 0.09. A C under 0.5
        // blocks that rule whatever the serifs.
        return FontCategory::script;
    }

    // Detached pieces: shadows, inlines drawn apart, decorations.
    const std::array<std::pair<const char*, int>, 3> isolatedLimits{{{"I", 2}, {"O", 3}, {"o", 3}}};
    // A letter without a result is skipped. A second value of 2 is enough for "I", while "O" and
    // "o" need 3.
    for (const auto& [letter, limit] : isolatedLimits) {
        const auto nesting = e.contourNesting(QString::fromLatin1(letter));
        if (nesting && nesting->second >= limit) {
            return FontCategory::display;
        }
    }
    // Both letters must reach four contours; one alone is not enough.
    if (e.contourCount(QStringLiteral("o")) >= 4 && e.contourCount(QStringLiteral("O")) >= 4) {
        return FontCategory::display;
    }
    // A missing C is treated like a low one. From 0.92 upwards these tests are skipped, and an
    // ornate "I" goes on to the serif rules.
    if (!C || *C < 0.92) {
        const std::array<std::pair<const char*, int>, 3> containedLimits{
            {{"o", 2}, {"O", 2}, {"I", 1}}};
        // This loop reads the first value of the pair, the one above the second. "I" has the
        // lowest limit, as it normally encloses no counter while "o" and "O" do.
        for (const auto& [letter, limit] : containedLimits) {
            const auto nesting = e.contourNesting(QString::fromLatin1(letter));
            if (nesting && nesting->first >= limit) {
                return FontCategory::display;
            }
        }
        if (P >= 30 && K < 7) {
            return FontCategory::display;
        }
    }

    // Where to go on when the serifs do not settle the category: countsOfI looks at P and K first,
    // lowContrast goes straight to the stem and the bowl of "o".
    enum class Next { countsOfI, lowContrast };
    const auto decideBySerifs = [&]() -> std::variant<FontCategory, Next> {
        if (!hasF) {
            return Next::countsOfI;
        }
        // A foot at most a quarter wider than the middle is taken as no serif, so the point counts
        // of "I" are not consulted.
        if (F <= 1.25) {
            return Next::lowContrast;
        }
        if (F >= 1.7 && P >= 16) {
            // With few K the wide foot settles it. From 10 on the letter could also be script, so
            // "l", C and X are asked in turn.
            if (K < 10) {
                return FontCategory::serif;
            }
            const auto l = e.bandWidthRatios(QStringLiteral("l"));
            if (l && l->first >= 1.5 && l->second >= 1.3) {
                return FontCategory::serif;
            }
            if (!C || *C >= 0.7) {
                return FontCategory::script;
            }
            if (!X) {
                return FontCategory::serif;
            }
            // For example F = 2.0, P = 24, K = 12 and C = 0.5 with an "l" that does not confirm: X
            // = 0.04 gives serif, X = 0.05 gives script.
            return *X >= 0.05 ? FontCategory::script : FontCategory::serif;
        }
        // A plain serifed "I" with a serifed "l".
        if (!(P >= 7 && P <= 14 && K <= 2 && F >= 1.5)) {
            // Anything but a simple "I" with a foot of at least 1.5 is left to the point counts.
            // The checks that follow need "l" and "n" as well, and a missing measurement leads the
            // same way.
            return Next::countsOfI;
        }
        const auto lCounts = e.outlinePointCounts(QStringLiteral("l"));
        if (!lCounts) {
            return Next::countsOfI;
        }
        const auto nCounts = e.outlinePointCounts(QStringLiteral("n"));
        if (!nCounts || nCounts->first < 28) {
            return Next::countsOfI;
        }
        const auto lRatios = e.bandWidthRatios(QStringLiteral("l"));
        if (!lRatios) {
            return Next::countsOfI;
        }
        const auto [Pl, Kl] = *lCounts;
        const auto [Fl, Hl] = *lRatios;
        if (Fl < 1.5 || Pl < 8) {
            return Next::countsOfI;
        }
        // A detailed "l" is judged by Hl: with Fl = 2.5, Pl = 20 and Kl = 4, an Hl of 2.0 gives
        // serif and 5.0 goes to the point counts. An "l" outside this range is serif only with Kl
        // of 2 or less.
        if (Fl <= 4.85 && Pl >= 15 && Kl >= 3 && Fl >= 1.8 && Hl >= 1.5) {
            // The variant is spelled out because the two branches have different types with no
            // common one.
            return Hl <= 4.0 ? std::variant<FontCategory, Next>(FontCategory::serif)
                             : Next::countsOfI;
        }
        return Kl <= 2 ? std::variant<FontCategory, Next>(FontCategory::serif) : Next::countsOfI;
    };

    const auto bySerifs = decideBySerifs();
    if (const auto* category = std::get_if<FontCategory>(&bySerifs)) {
        return *category;
    }
    if (std::get<Next>(bySerifs) == Next::countsOfI) {
        // P = 12 with K = 0 passes on to the stem. P = 20 is serif, while P = 15, or P = 8 with K
        // = 5, leaves the question to the caller's later steps.
        if (!(K < 3 && P < 15)) {
            if (P >= 16) {
                return FontCategory::serif;
            }
            return std::nullopt;
        }
    }

    // Few points in "I": judge the stem and the contrast of "o".
    const std::optional<double> stem = e.stemWidthRatio();
    // An unmeasured stem is not held against the face; the test is then passed over.
    if (stem && *stem > 0.52) {
        return FontCategory::display;
    }
    const std::optional<double> contrast = e.bowlContrast();
    // From here there is always an answer: an "o" without a measured contrast falls to sans serif.
    return contrast && *contrast >= 3.0 ? FontCategory::serif : FontCategory::sansSerif;
}

} // namespace

bool CategoryClassifier::matchesPattern(const QString& pattern, const QString& text)
{
    // Compiled patterns are kept per thread: the parser classifies on many threads at once.
    thread_local QHash<QString, QRegularExpression> compiled;
    // An entry is never removed, so the cache grows with each new pattern a thread sees; it suits
    // a fixed set of patterns, not ones built from names.
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
        // With Unicode properties \b treats accented letters as word characters, so "\bpi\b" does
        // not match inside "épi".
        it = compiled.insert(
            pattern, QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption));
    }
    return it->match(text).hasMatch();
}

std::optional<FontCategory>
CategoryClassifier::panoseCategory(const std::optional<QByteArray>& os2Table)
{
    // PANOSE takes bytes 32 to 41 of the OS/2 table. Only the first two are read, but a table that
    // ends inside the block is refused.
    if (!os2Table || os2Table->size() < 42) {
        return std::nullopt;
    }
    // The cast keeps the byte in 0 to 255 where char is signed.
    const auto familyKind = quint8(os2Table->at(32));
    const auto serifStyle = quint8(os2Table->at(33));
    switch (familyKind) {
    case 2:
        // The serif style is consulted for family kind 2 only; 0, 1 and values from 14 up decide
        // nothing.
        if (serifStyle >= 2 && serifStyle <= 10) {
            return FontCategory::serif;
        }
        if (serifStyle >= 11 && serifStyle <= 13) {
            return FontCategory::sansSerif;
        }
        return std::nullopt;
    case 3:
        return FontCategory::script;
    case 4:
        return FontCategory::display;
    case 5:
        return FontCategory::symbols;
    default:
        return std::nullopt;
    }
}

std::optional<FontCategory> CategoryClassifier::fontClassCategory(quint32 symbolicTrait)
{
    // The class sits in the top four bits, and the unsigned shift leaves 0 to 15: 0x80000400 gives
    // 8, sans serif. Classes without a case, such as 0 and 6, decide nothing.
    switch (symbolicTrait >> 28) {
    case 1:
    case 2:
    case 3:
    case 7:
        return FontCategory::serif;
    case 4:
    case 5:
        return FontCategory::slabSerif;
    case 8:
        return FontCategory::sansSerif;
    case 9:
        return FontCategory::display;
    case 10:
        return FontCategory::script;
    case 12:
        return FontCategory::symbols;
    default:
        return std::nullopt;
    }
}

FontCategory CategoryClassifier::classifyCategory(const CategoryEvidence& evidence,
                                                  const std::optional<QString>& familyName,
                                                  const std::optional<QString>& styleName,
                                                  const CatalogCategoryTable& catalog)
{
    // The catalogue outranks all evidence from the font itself, and it is asked by family name
    // alone, without the style.
    if (const auto known = catalog.lookup(familyName)) {
        return *known;
    }

    // The blank is there even when a name is absent. It keeps the two names apart as words and
    // lets a keyword span them: family "Fira" with style "Code" matches "fira code".
    const QString n = familyName.value_or(QString()).toLower() + QLatin1Char(' ') +
                      styleName.value_or(QString()).toLower();

    const std::optional<quint32> trait = evidence.symbolicTrait();
    // The flag is not believed alone; without equal advances the face goes on to the name tests.
    if (trait && (*trait & 0x400u) != 0 && evidence.isMonospacedByAdvances()) {
        return FontCategory::monospace;
    }
    if (isSymbolName(n)) {
        return FontCategory::symbols;
    }
    // A name alone never makes a face monospaced: the advances must agree.
    if (isMonospaceName(n) && evidence.isMonospacedByAdvances()) {
        return FontCategory::monospace;
    }
    // Script goes before display, so "brush poster" is script.
    if (isScriptName(n)) {
        return FontCategory::script;
    }
    if (isDisplayName(n)) {
        return FontCategory::display;
    }
    if (isSlabName(n)) {
        return FontCategory::slabSerif;
    }
    // Has to precede the serif test, because "sans serif" contains both words.
    if (n.contains(QLatin1String("sans")) || isSansFamilyName(n)) {
        return FontCategory::sansSerif;
    }
    if (n.contains(QLatin1String("serif")) || isSerifFamilyName(n)) {
        return FontCategory::serif;
    }

    // Reached only when no word in the name has decided.
    if (const auto forest = evidence.forestCategory()) {
        return *forest;
    }
    if (evidence.lowercaseMatchesUppercase()) {
        return FontCategory::display;
    }

    // Kept beyond the glyph step, since the end of the chain depends on whether "I" could be
    // measured.
    const std::optional<std::pair<int, int>> capI =
        evidence.outlinePointCounts(QStringLiteral("I"));
    if (capI) {
        if (const auto byGlyphs = classifyByGlyphs(evidence, *capI)) {
            return *byGlyphs;
        }
    }

    // These words come late because they say little about the style: "playfair display" has
    // already become serif through its family name.
    if (n.contains(QLatin1String("display")) || n.contains(QLatin1String("headline"))) {
        return FontCategory::display;
    }
    if (const auto panose = panoseCategory(evidence.os2Table())) {
        return *panose;
    }
    // The same trait value serves twice, for its monospace test above and for its class bits here.
    if (trait) {
        if (const auto byClass = fontClassCategory(*trait)) {
            return *byClass;
        }
    }
    // With no "I" to measure and no other source left, the category stays open.
    if (!capI) {
        return FontCategory::unknown;
    }
    const auto capIRatios = evidence.bandWidthRatios(QStringLiteral("I"));
    // The last resort for a face with an "I": a foot of at least 1.7 times the middle means serif,
    // and a narrower or unmeasured one sans serif.
    return capIRatios && capIRatios->first >= 1.7 ? FontCategory::serif : FontCategory::sansSerif;
}

} // namespace vantyr
