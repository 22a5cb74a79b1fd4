/*
 * Judges a face by asking for the glyphs of a few probe characters, so a script counts as covered
 * even if other letters of it are missing. Both the language list and the Cyrillic check go
 * through coversAll, and nothing is kept between calls.
 */
#include "fonts/ScriptCoverage.h"

#include <array>

namespace vantyr {

bool ScriptCoverage::coversAll(const FontFace& face, QStringView probes)
{
    for (const QChar c : probes) {
        if (face.glyphForCharacter(c.unicode()) == 0) {
            return false;
        }
    }
    return true;
}

QStringList ScriptCoverage::supportedLanguages(const FontFace& face)
{
    struct System {
        const char* name;
        const char16_t* probes;
        const char16_t* alternative; // tried only when the first pair fails
    };
    static constexpr std::array<System, 10> systems{{
        {"Latin", u"Az", nullptr},
        {"Cyrillic", u"\u0410\u042F", u"\u0430\u044F"},
        {"Greek", u"\u0391\u03A9", nullptr},
        {"Arabic", u"\u0627\u064A", nullptr},
        {"Hebrew", u"\u05D0\u05EA", nullptr},
        {"Japanese", u"\u3042\u3044", nullptr},
        {"Chinese", u"\u4E00\u9FA5", nullptr},
        {"Korean", u"\uAC00\uD7A3", nullptr},
        {"Thai", u"\u0E01\u0E2E", nullptr},
        {"Devanagari", u"\u0905\u0939", nullptr},
    }};
    QStringList languages;
    // A face with only the small а and я fails the capital pair but is still listed as Cyrillic
    // through the alternative.
    for (const System& system : systems) {
        if (coversAll(face, QStringView(system.probes)) ||
            (system.alternative && coversAll(face, QStringView(system.alternative)))) {
            languages.append(QString::fromLatin1(system.name));
        }
    }
    return languages;
}

bool ScriptCoverage::supportsCyrillic(const FontFace& face)
{
    // Capitals and small letters are not mixed: А and Б with only a small я fail both sets.
    return coversAll(face, u"\u0410\u0411\u042F") || coversAll(face, u"\u0430\u0431\u044F");
}

} // namespace vantyr
