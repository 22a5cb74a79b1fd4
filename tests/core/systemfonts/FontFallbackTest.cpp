/*
 * Checks that the face the program picks for a single character is the one fontconfig's own
 * sorting would pick. A helper builds a sans-serif pattern that asks for the character, lets
 * fontconfig complete and sort it, and takes the first face that has both the character and a
 * file. The test then puts the same characters to the helper and to FontFallback under one
 * temporary home, and the two must agree on whether there is a face at all and on its path and
 * index.
 */
#include "systemfonts/FontFallback.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontconfigConfig.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <optional>

using namespace vantyr;

namespace {

// What fontconfig's own sort picks for one character in the interface's sans-serif: the first
// face with a file that has the character.
std::optional<FaceLocation> sortedFor(FcConfig* config, char32_t character)
{
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, FcChar32(character));
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // Both substitutions must come before the sort: they add the configuration's aliases and the
    // default values that FcFontSort expects to find in its pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::optional<FaceLocation> found;
    // FcFalse keeps faces that add no new characters in the set, so no candidate is trimmed away
    // before the loop sees it.
    if (FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, FcChar32(character)) ||
                FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            // The index stays 0 if the pattern has none. The mask drops the upper 16 bits, where
            // fontconfig keeps a variable font's named instance: 0x20001 becomes face 1.
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            found = FaceLocation{QFile::decodeName(reinterpret_cast<const char*>(file)),
                                 index & 0xFFFF};
        }
        // `file` and `has` belong to the set's patterns; the path was copied into `found`, so it
        // outlives them.
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(charset);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

// The fallback for a character is the face fontconfig's sort with that character puts first,
// across scripts, symbols and a character no face has.
TEST(FontFallbackTest, PicksTheFaceFontconfigsSortForTheCharacterPicks)
{
    vantyr::testing::ScopedHome home;
    FontFallback::resetForTesting();
    FcConfig* config = Fontconfig::loadUserConfig(true);
    ASSERT_NE(config, nullptr);
    for (const char32_t character : {U'A', U'ß', U'Ж', U'\u05D0', U'\u0639', U'\u4E2D', U'\u3042',
                                     U'\u0E01', U'\u2192', U'\u20AC', U'\u0915', U'\U0010FFFD'}) {
        SCOPED_TRACE(int(character));
        const std::optional<FaceLocation> expected = sortedFor(config, character);
        const std::optional<FaceLocation> answer = FontFallback::faceForCharacter(character);
        // Two empty answers agree as well, and the loop then reads neither value.
        ASSERT_EQ(answer.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(answer->path, expected->path);
            EXPECT_EQ(answer->index, expected->index);
        }
    }
    FcConfigDestroy(config);
}
