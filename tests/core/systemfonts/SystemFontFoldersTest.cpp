/*
 * Checks which paths count as lying inside a system font folder, using a table of paths and
 * expected answers.
 */
#include "systemfonts/SystemFontFolders.h"
#include "support/TestEnvironment.h"

using namespace vantyr;

TEST(SystemFontFoldersTest, MatchesOnAFolderBoundaryAfterCleaning)
{
    // Paths are cleaned before the comparison, so "/usr/share/fonts/../doc/a.ttf" becomes
    // "/usr/share/doc/a.ttf", which is outside. A folder is not inside itself.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"/System/Library/Fonts/Helvetica.ttc", true},
        {"/Library/Fonts/Arial.ttf", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
        {"/usr/local/share/fonts/a.otf", true},
        {"/Library/FontsExtra/a.otf", false},
        {"/usr/share/fonts", false},
        {"/home/u/.local/share/fonts/a.ttf", false},
        {"/usr/share/fonts/../doc/a.ttf", false},
        {"/tmp/../usr/share/fonts/a.ttf", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemFontFolders::contains(QString::fromUtf8(c.path)), c.inside) << c.path;
    }
}
