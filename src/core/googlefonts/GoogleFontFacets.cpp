/*
 * Translates a catalogue family into the category, script names and weights that the filters use.
 * Weights take two steps: the entries become numbers, and the numbers are then sorted into the
 * filter's five bands. The functions only read the family passed in.
 */
#include "googlefonts/GoogleFontFacets.h"

#include <limits>

namespace vantyr {

namespace {

// A decimal integer with an optional sign and nothing else: no spaces, no empty digits.
std::optional<qint64> strictInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    quint64 value = 0;
    // The negative range reaches one further than the positive, so "-9223372036854775808" is
    // accepted while the same digits without the sign are not.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const quint64 digit = quint64(c - u'0');
        // Tested before multiplying, so the sum never passes the limit: at 922337203685477580 a
        // further 7 still fits, while 8 lowers the right side to 922337203685477579 and is
        // refused.
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        // The lowest value is returned directly because its magnitude does not fit a qint64 and
        // could not be negated from one.
        return value == limit ? std::numeric_limits<qint64>::min() : -qint64(value);
    }
    return qint64(value);
}

FontWeight weightOf(qint64 weight)
{
    // Each bound belongs to the band above it: 300 is light, 350 regular, 600 bold and 800 black.
    if (weight < 350) {
        return FontWeight::light;
    }
    if (weight < 450) {
        return FontWeight::regular;
    }
    if (weight < 550) {
        return FontWeight::medium;
    }
    if (weight < 800) {
        return FontWeight::bold;
    }
    return FontWeight::black;
}

} // namespace

FontCategory fontCategory(const GoogleFont& font)
{
    const QString& category = font.category;
    if (category == u"Sans Serif") {
        return FontCategory::sansSerif;
    }
    if (category == u"Serif") {
        return FontCategory::serif;
    }
    if (category == u"Display") {
        return FontCategory::display;
    }
    if (category == u"Handwriting") {
        return FontCategory::script;
    }
    if (category == u"Monospace") {
        return FontCategory::monospace;
    }
    return FontCategory::unknown;
}

const QSet<QString>& knownCyrillicFamilies()
{
    static const QSet<QString> families{QStringLiteral("News Cycle")};
    return families;
}

QSet<QString> scriptNames(const GoogleFont& font)
{
    QSet<QString> scripts;
    for (const QString& subset : font.subsets) {
        // The prefix test also takes "latin-ext"; the set keeps a single "Latin" for both.
        if (subset.startsWith(u"latin")) {
            scripts.insert(QStringLiteral("Latin"));
        } else if (subset == u"greek") {
            scripts.insert(QStringLiteral("Greek"));
        }
    }
    if (font.hasCyrillic || knownCyrillicFamilies().contains(font.family)) {
        scripts.insert(QStringLiteral("Cyrillic"));
    }
    return scripts;
}

QList<qint64> numericWeights(const GoogleFont& font)
{
    QList<qint64> weights;
    weights.reserve(font.weights.size());
    for (const QString& entry : font.weights) {
        QStringView text(entry);
        // Only the italic mark of entries such as "700i" is cut; "italic" ends in "c" and stays
        // whole. Upright and italic of one weight both stay in the list, so "700" and "700i" give
        // 700 twice.
        if (text.endsWith(u'i')) {
            text.chop(1);
        }
        if (text == u"regular" || text == u"italic") {
            weights.append(400);
        } else if (const auto number = strictInteger(text)) {
            weights.append(*number);
        }
    }
    return weights;
}

QSet<FontWeight> fontWeights(const GoogleFont& font)
{
    QSet<FontWeight> weights;
    for (qint64 weight : numericWeights(font)) {
        // An entry of 4 becomes 400 and counts as regular. Zero, negative numbers and 10 are not
        // scaled and fall into light.
        weights.insert(weightOf(weight >= 1 && weight <= 9 ? weight * 100 : weight));
    }
    return weights;
}

} // namespace vantyr
