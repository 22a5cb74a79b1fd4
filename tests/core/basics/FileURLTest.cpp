/*
 * Checks how FileURL turns paths into file URLs and texts and back, and how it compares paths with
 * folders. The bulk reading of stored texts is measured against QUrl's strict mode instead of
 * against fixed results.
 */
#include "basics/FileURL.h"
#include "support/TestEnvironment.h"

using namespace vantyr;

TEST(FileURLTest, TextFormIsFullyPercentEncoded)
{
    const QUrl url = FileURL::fromPath("/My Fonts/Été #1.otf");
    // É becomes its two UTF-8 bytes, C3 89. The # must be escaped as %23, or everything after it
    // would be read as a fragment and lost from the path.
    EXPECT_EQ(FileURL::absoluteString(url), "file:///My%20Fonts/%C3%89t%C3%A9%20%231.otf");
    EXPECT_EQ(FileURL::fromString(FileURL::absoluteString(url)), url);
    EXPECT_EQ(FileURL::path(url), "/My Fonts/Été #1.otf");
    EXPECT_EQ(FileURL::lastPathComponent(url), "Été #1.otf");
    EXPECT_EQ(FileURL::pathExtension(FileURL::fromPath("/a/B.TTF")), "ttf");
    EXPECT_EQ(FileURL::pathExtension(FileURL::fromPath("/a/.hidden")), "");
    // The slash at the end makes no difference, so one folder given both ways compares equal.
    EXPECT_EQ(FileURL::fromFolderPath("/a/b/"), FileURL::fromFolderPath("/a/b"));
}

TEST(FileURLTest, StoredTextsReadAsTheStrictParserReadsThem)
{
    // Stored URL texts are read in bulk (tens of thousands from the font cache at every start):
    // however they are read, the result is the strict parser's, valid or not.
    const char* texts[] = {
        "file:///home/u/Fonts/Inter-Regular.otf",
        "file:///home/u/My%20Fonts/A%2fB%41.ttf",
        "file:///a/b/~x_y-z.(1)+2,3;4=5@6:7!$&'*.otf",
        "file:///%C3%89t%C3%A9.otf",
        "file:///a/%zz.otf",
        "file:///a/%4.otf",
        "file:///a/b%",
        "file:///a b.otf",
        "file:///Été.otf",
        "file:///a#b.otf",
        "file:///a?b.otf",
        "file:///a/[b].otf",
        "file://host/a.otf",
        "file://%41/a.otf",
        "file:/a.otf",
        "FILE:///a.otf",
        "file:///",
        "file:////a//b/../c.otf",
        "http://example.org/a.otf",
        "",
    };
    for (const char* text : texts) {
        const QString string = QString::fromUtf8(text);
        const QUrl strict(string, QUrl::StrictMode);
        const QUrl read = FileURL::fromString(string);
        EXPECT_EQ(read.isValid(), strict.isValid()) << text;
        // For a text the strict parser refuses, only the refusal has to agree; the contents are
        // compared for valid ones. The encoded text is compared besides the URL, so that escapes
        // such as %2f come out the same too.
        if (strict.isValid()) {
            EXPECT_EQ(read, strict) << text;
            EXPECT_EQ(read.toString(QUrl::FullyEncoded), strict.toString(QUrl::FullyEncoded))
                << text;
            EXPECT_EQ(FileURL::path(read), FileURL::path(strict)) << text;
        }
    }
}

TEST(FileURLTest, InsideComparesOnASlashBoundary)
{
    // A folder is not inside itself; isPath covers that equality. The fonts2 row shares the
    // folder's text as a prefix but has no slash after it, and an empty folder holds nothing.
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/usr/share/fonts/a.ttf", "/usr/share/fonts", true},
        {"/usr/share/fonts2/a.ttf", "/usr/share/fonts", false},
        {"/usr/share/fonts", "/usr/share/fonts", false},
        {"/usr/share/fonts/a.ttf", "/usr/share/fonts/", true},
        {"/x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileURL::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
    EXPECT_TRUE(FileURL::isPath("/usr/share/fonts", "/usr/share/fonts"));
}
