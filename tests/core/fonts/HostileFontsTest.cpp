#include "support/HostileFonts.h"
#include "fonts/FontParser.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::fixturePath;
using vantyr::testing::LogCapture;
namespace HostileFonts = vantyr::testing::HostileFonts;

namespace {

QByteArray fixtureBytes(const char* name)
{
    QFile file(fixturePath(QStringLiteral("fonts/") + QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

// Files made to cost as much as possible: each is read in bounded time (the benchmark
// bench_hostile_fonts measures how long) or refused whole with one log line.
class HostileFontsTest : public vantyr::testing::IsolatedTest {
protected:
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QString path = env().path(name);
        EXPECT_TRUE(HostileFonts::save(path, bytes));
        return FileURL::fromPath(path);
    }
};

TEST_F(HostileFontsTest, AFontDeclaringThousandsOfAxesIsRefusedWithOneLogLine)
{
    const QByteArray base = fixtureBytes("Straight-Regular.ttf");
    const QUrl url = write(QStringLiteral("Axes.ttf"), HostileFonts::withManyAxes(base, 4000));
    EXPECT_EQ(FontFace::declaredAxisCount(FileURL::path(url), 0), 4000);
    EXPECT_FALSE(FontFace::open(FileURL::path(url), 0, 12.0));

    LogCapture log;
    EXPECT_TRUE(FontParser::parseFile(url).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("vantyr.parser"),
                        QStringLiteral("Axes.ttf declares 4000 variation axes")),
              1);

    // At the bound the font is read; these axes move nothing, so it has none.
    const QUrl bounded = write(QStringLiteral("Bounded.ttf"),
                               HostileFonts::withManyAxes(base, FontParser::maxVariationAxes));
    const QList<Font> fonts = FontParser::parseFile(bounded);
    ASSERT_EQ(fonts.size(), 1);
    EXPECT_FALSE(fonts.first().variationAxes);
}

TEST_F(HostileFontsTest, ACollectionHeaderIsTrustedOnlyAsFarAsItsFacesAreInTheFile)
{
    const QByteArray base = fixtureBytes("Straight-Regular.ttf");
    const QUrl url = write(QStringLiteral("Liar.ttc"), HostileFonts::collection(base, 3, 100000));
    EXPECT_EQ(FontFace::faceCount(FileURL::path(url)), 3);

    LogCapture log;
    const QList<Font> fonts = FontParser::parseFile(url);
    EXPECT_EQ(fonts.size(), 3);
    // The 99,997 faces past the end are not faces at all, so nothing is said about them.
    for (const LogCapture::Line& line : log.lines()) {
        ADD_FAILURE() << line.message.toStdString();
    }
}

TEST_F(HostileFontsTest, ACollectionWithMoreRealFacesThanAnyFontFileIsRefused)
{
    const QByteArray base = fixtureBytes("Straight-Regular.ttf");
    const int faces = FontParser::maxFacesPerFile + 44;
    const QUrl url =
        write(QStringLiteral("Crowd.ttc"), HostileFonts::collection(base, faces, faces));
    EXPECT_EQ(FontFace::faceCount(FileURL::path(url)), faces);

    LogCapture log;
    EXPECT_TRUE(FontParser::parseFile(url).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(
        log.count(QStringLiteral("vantyr.parser"), QStringLiteral("Crowd.ttc holds 300 faces")), 1);

    // At the bound every face is read.
    const QUrl bounded = write(
        QStringLiteral("Full.ttc"),
        HostileFonts::collection(base, FontParser::maxFacesPerFile, FontParser::maxFacesPerFile));
    EXPECT_EQ(FontParser::parseFile(bounded).size(), FontParser::maxFacesPerFile);
}
