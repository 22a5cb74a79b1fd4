// A font file written again in place while a preview holds it open, as a font editor's export,
// `cp` over the file, `rsync --inplace` or a sync client writes it: the file is cut short and
// its bytes come back, or other bytes take their place. An opened font shapes from the bytes it
// was opened from whatever happens to the file (it used to read them through a mapping, and died
// of SIGBUS past the cut); a file cut short opens as no font until it is whole again; and every
// snapshot of a file that has not changed is the same copy of its bytes.
#include "support/InPlaceWrites.h"
#include "support/TestEnvironment.h"
#include "system/SafeFiles.h"
#include "text/TextShaper.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::cutInPlace;
using vantyr::testing::readFile;
using vantyr::testing::writeInPlace;

namespace {

const QString kLiberationSerif =
    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
const QString kDejaVuSerif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
const QString kSample = QStringLiteral("Hamburgefonstiv");

} // namespace

class FontFileRewrittenTest : public vantyr::testing::IsolatedTest {
protected:
    // A copy of a font of many pages in the test's home.
    QString copyOf(const QString& font)
    {
        const QString path = env().path(QStringLiteral("font.ttf"));
        QFile::remove(path);
        return QFile::copy(font, path) ? path : QString();
    }
};

TEST_F(FontFileRewrittenTest, AnOpenedFontShapesWhatItWasOpenedFromWhileItsFileIsWrittenAgain)
{
    const QByteArray other = readFile(kDejaVuSerif);
    struct Case {
        const char* name;
        std::function<bool(const QString&, const QByteArray&)> write;
    };
    const Case cases[] = {
        {"cut to nothing", [](const QString& p, const QByteArray&) { return cutInPlace(p, 0); }},
        {"cut to its first page",
         [](const QString& p, const QByteArray&) { return cutInPlace(p, 4096); }},
        {"cut to half and written again",
         [](const QString& p, const QByteArray& bytes) {
             return cutInPlace(p, bytes.size() / 2) && writeInPlace(p, bytes, bytes.size() / 2);
         }},
        {"another font written over it",
         [&other](const QString& p, const QByteArray&) {
             return cutInPlace(p, 0) && writeInPlace(p, other);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = copyOf(kLiberationSerif);
        ASSERT_FALSE(path.isEmpty());
        const QByteArray bytes = readFile(path);
        const std::shared_ptr<const ShapingFont> font = ShapingFont::open(path, QString());
        ASSERT_TRUE(font);
        const QPainterPath drawn = shapeText(*font, kSample).outline();
        ASSERT_FALSE(drawn.isEmpty());

        ASSERT_TRUE(c.write(path, bytes));
        // The glyphs of the file as it was opened, those drawn before and those not yet drawn.
        EXPECT_EQ(shapeText(*font, kSample).outline(), drawn);
        const ShapedText more = shapeText(*font, QStringLiteral("Quick zephyrs jolt"));
        EXPECT_FALSE(more.ink.isEmpty());
        EXPECT_EQ(more.glyphs.size(), 18u);
    }
}

TEST_F(FontFileRewrittenTest, AFileCutShortIsNoFontUntilItIsWholeAgain)
{
    const QString path = copyOf(kLiberationSerif);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = readFile(path);
    const QPainterPath whole =
        shapeText(*ShapingFont::open(FaceLocation{kLiberationSerif, 0}), kSample).outline();
    // Where `cp` or a sync client may have got to when the file is opened.
    for (const qint64 cut : {qint64(0), qint64(12), qint64(4096), qint64(bytes.size() / 2),
                             qint64(bytes.size() - 4096)}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(cutInPlace(path, cut));
        EXPECT_FALSE(ShapingFont::open(path, QString()));
        EXPECT_FALSE(ShapingFont::open(FaceLocation{path, 0}));
        ASSERT_TRUE(writeInPlace(path, bytes, cut));
        const std::shared_ptr<const ShapingFont> font = ShapingFont::open(path, QString());
        ASSERT_TRUE(font);
        EXPECT_EQ(shapeText(*font, kSample).outline(), whole);
    }
}

TEST_F(FontFileRewrittenTest, SnapshotsOfAnUnchangedFileAreOneCopyOfItsBytes)
{
    const QString path = copyOf(kLiberationSerif);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray bytes = readFile(path);
    const auto first = safefiles::FileSnapshot::of(path, bytes.size());
    const auto second = safefiles::FileSnapshot::of(path, bytes.size());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->bytes(), bytes);
    // The faces a collection's file holds, and a font at other axis values, read it no more.
    const auto font = ShapingFont::open(FaceLocation{path, 0});
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fileBytes(), bytes.size());

    // Written again in place with its size and times kept: only the change time tells, and the
    // next snapshot reads the new bytes while the old one keeps what it held.
    QByteArray changed = bytes;
    changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 0x5a);
    ASSERT_TRUE(vantyr::testing::rewriteInPlaceKeepingTimes(path, changed));
    const auto third = safefiles::FileSnapshot::of(path, bytes.size());
    ASSERT_TRUE(third);
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(third->bytes(), changed);
    EXPECT_EQ(first->bytes(), bytes);
}
