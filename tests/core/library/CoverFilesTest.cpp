/*
 * Checks how cover pictures of a font family are found on disk, and how the answers and their
 * thumbnails are cached. The search probes for numbered files named after the family, first beside
 * the font and then in the member folders, and after that for plainly numbered images from the
 * font's folder upwards. The cache sits in front of this search as one shared object, so its tests
 * empty it before they start. Files are created in a test folder tree, and many covers hold a
 * single byte because the search goes by name and kind of entry, not by picture content.
 */
#include "fonts/CoverFiles.h"
#include "basics/FileURL.h"
#include "library/FontImagesCache.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class CoverFilesTest : public IsolatedTest {
protected:
    // Creates missing parents too, and returns the path without a trailing slash, so callers
    // append "/name" themselves.
    QString folder(const QString& relative)
    {
        const QString path = env().path(relative);
        QDir().mkpath(path);
        return path;
    }
    // ASSERT_TRUE leaves the function it stands in, so it needs a void return type, and a failure
    // here ends this helper rather than the calling test.
    static void touch(const QString& path) { ASSERT_TRUE(writeFile(path, QByteArray("x"))); }
    // Comparing last path components keeps the expectations independent of where the test folder
    // lies.
    static QStringList names(const QList<QUrl>& urls)
    {
        QStringList list;
        for (const QUrl& url : urls) {
            list.append(FileURL::lastPathComponent(url));
        }
        return list;
    }
    QUrl fontIn(const QString& relative)
    {
        return FileURL::fromPath(folder(relative) + QStringLiteral("/Font.ttf"));
    }
};

} // namespace

TEST_F(CoverFilesTest, SafeFamilyNames)
{
    const QString longName = QString(100, QLatin1Char('x'));
    // In "A/B: C " the slash and the colon each become a hyphen and the outer space goes, while
    // inner spaces stay: "A-B- C". The last row holds 79 letters plus e with its accent, which is
    // 80 characters in 81 code units, so the accent is kept and just "zz" is cut.
    const struct {
        QString family;
        QString safe;
    } cases[] = {
        {QStringLiteral("Inter"), QStringLiteral("Inter")},
        {QStringLiteral("A/B: C "), QStringLiteral("A-B- C")},
        {QStringLiteral("  \tPadded\t "), QStringLiteral("Padded")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {longName, QString(80, QLatin1Char('x'))},
        // NUL and control characters never reach a file name.
        {QStringLiteral("Bad") + QChar(0) + QStringLiteral("Name") + QChar(7) + QChar(0x1b),
         QStringLiteral("BadName")},
        {QString(QChar(0)) + QChar(1), QString()},
        // Cut after 80 user-perceived characters, not code units: "é" written as e + accent.
        {QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301zz"),
         QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoverFiles::safeFamilyName(c.family), c.safe) << qPrintable(c.family);
    }
    // The number is padded to two digits, which is the form the search below probes for.
    EXPECT_EQ(CoverFiles::coverFileName(QStringLiteral("Inter"), 1, QStringLiteral("png")),
              QStringLiteral("Inter cover-01.png"));
}

TEST_F(CoverFilesTest, NamedCoversInOneFolder)
{
    const QString dir = folder(QStringLiteral("Fonts/Inter"));
    const QUrl url = FileURL::fromFolderPath(dir);
    touch(dir + QStringLiteral("/Inter cover-01.png"));
    // Number 3 exists as both jpg and png; one number gives one cover, and jpg wins.
    touch(dir + QStringLiteral("/Inter cover-03.jpg"));
    touch(dir + QStringLiteral("/Inter cover-03.png"));
    // Never covers: another extension, another word after "cover-", a sixth number, a folder
    // and a dangling link with a cover's name.
    touch(dir + QStringLiteral("/Inter cover-letter.pdf"));
    touch(dir + QStringLiteral("/Inter cover-02.pdf"));
    touch(dir + QStringLiteral("/Inter cover-06.jpg"));
    QDir().mkpath(dir + QStringLiteral("/Inter cover-04.jpg"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/missing.png"),
                            dir + QStringLiteral("/Inter cover-05.png")));
    EXPECT_EQ(
        names(CoverFiles::coverURLs(url, QStringLiteral("Inter"))),
        QStringList({QStringLiteral("Inter cover-01.png"), QStringLiteral("Inter cover-03.jpg")}));

    // A link to an image elsewhere is a cover like a file.
    const QString elsewhere = folder(QStringLiteral("Pictures/Shots")) + QStringLiteral("/a.png");
    touch(elsewhere);
    // QFile::link does not replace an existing entry, so the dangling link has to go before a new
    // one can take its name.
    QFile::remove(dir + QStringLiteral("/Inter cover-05.png"));
    ASSERT_TRUE(QFile::link(elsewhere, dir + QStringLiteral("/Inter cover-05.png")));
    EXPECT_EQ(names(CoverFiles::coverURLs(url, QStringLiteral("Inter"))).last(),
              QStringLiteral("Inter cover-05.png"));

    // Names are made safe before probing; an empty safe name probes nothing.
    touch(dir + QStringLiteral("/A-B- C cover-01.webp"));
    // The raw family name is passed in, but the file on disk carries the safe form, so this finds
    // the cover just if the name is converted before probing.
    EXPECT_EQ(names(CoverFiles::coverURLs(url, QStringLiteral("A/B: C "))),
              QStringList({QStringLiteral("A-B- C cover-01.webp")}));
    EXPECT_TRUE(CoverFiles::coverURLs(url, QStringLiteral("  ")).isEmpty());
}

TEST_F(CoverFilesTest, FindingCoversOfAFamily)
{
    // Named covers of the font's folder win over a member folder's and over unnamed images.
    const QString own = folder(QStringLiteral("Lib/Inter/Static"));
    const QString member = folder(QStringLiteral("Lib/Inter/Variable"));
    touch(member + QStringLiteral("/Inter cover-01.jpg"));
    const QUrl font = FileURL::fromPath(own + QStringLiteral("/Inter-Regular.otf"));
    const QList<QUrl> members = {FileURL::fromFolderPath(member)};
    // The font's own folder is still empty at this point, so the search moves on to the member
    // folder.
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, QStringLiteral("Inter"), members)),
              QStringList({QStringLiteral("Inter cover-01.jpg")}));
    touch(own + QStringLiteral("/Inter cover-02.png"));
    touch(own + QStringLiteral("/01.jpg"));
    // The own folder now answers alone: its number 2 beats the member folder's number 1, and the
    // two folders' covers are not merged.
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, QStringLiteral("Inter"), members)),
              QStringList({QStringLiteral("Inter cover-02.png")}));
    // Without a family name only the unnamed search runs.
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, std::nullopt, members)),
              QStringList({QStringLiteral("01.jpg")}));
}

TEST_F(CoverFilesTest, UnnamedCoversFromTheFontFolderUpwards)
{
    const QString a = folder(QStringLiteral("Disk/Fonts/A"));
    const QString b = folder(QStringLiteral("Disk/Fonts/A/B"));
    const QString c = folder(QStringLiteral("Disk/Fonts/A/B/C"));
    const QString d = folder(QStringLiteral("Disk/Fonts/A/B/C/D"));
    const QUrl font = FileURL::fromPath(d + QStringLiteral("/X.ttf"));
    // With no image anywhere on the way up, the answer is an empty list.
    EXPECT_TRUE(CoverFiles::findCoverURLs(font, QStringLiteral("X"), {}).isEmpty());

    // The first folder that has any wins; two digits before one; gaps are skipped.
    touch(b + QStringLiteral("/02.jpg"));
    // C lies nearer to the font than B, so its 01.jpg is the whole answer and B's 02.jpg is not
    // added to it.
    touch(c + QStringLiteral("/01.jpg"));
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, QStringLiteral("X"), {})),
              QStringList({QStringLiteral("01.jpg")}));
    // D now holds number 1 in both spellings and number 3. The two-digit name takes number 1, the
    // missing 2 does not end the probing, and C is no longer reached.
    touch(d + QStringLiteral("/1.jpg"));
    touch(d + QStringLiteral("/01.jpg"));
    touch(d + QStringLiteral("/3.png"));
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, QStringLiteral("X"), {})),
              QStringList({QStringLiteral("01.jpg"), QStringLiteral("3.png")}));

    // Four folders at most: D, C, B and A, never the one above A.
    const QString e = folder(QStringLiteral("Disk/Fonts/A/B/C/D/E"));
    const QUrl deeper = FileURL::fromPath(e + QStringLiteral("/X.ttf"));
    // Any image left in D, C or B would be met before A and hide whether A is within reach.
    QFile::remove(d + QStringLiteral("/1.jpg"));
    QFile::remove(d + QStringLiteral("/01.jpg"));
    QFile::remove(d + QStringLiteral("/3.png"));
    QFile::remove(c + QStringLiteral("/01.jpg"));
    QFile::remove(b + QStringLiteral("/02.jpg"));
    touch(a + QStringLiteral("/01.png"));
    // From E the four folders are E, D, C and B, so A's picture is one step too far. From D the
    // fourth folder is A, and the same file is found.
    EXPECT_TRUE(CoverFiles::findCoverURLs(deeper, QStringLiteral("X"), {}).isEmpty());
    EXPECT_EQ(names(CoverFiles::findCoverURLs(font, QStringLiteral("X"), {})),
              QStringList({QStringLiteral("01.png")}));
}

TEST_F(CoverFilesTest, TheHomeAndStandardFoldersAreNeverSearched)
{
    const QString home = QDir::homePath();
    // This picture is the bait: the look-ups below must come back without it.
    touch(home + QStringLiteral("/01.jpg"));
    // A font directly in the home folder gets no unnamed covers; one a level below is searched
    // in its own folder only.
    EXPECT_TRUE(
        CoverFiles::findCoverURLs(FileURL::fromPath(home + QStringLiteral("/X.ttf")), {}, {})
            .isEmpty());
    // The check needs a folder directly inside the home folder, which holds just when the test
    // home is the "home" folder of this tree.
    const QString below = folder(QStringLiteral("home/Type"));
    if (!below.startsWith(home)) {
        GTEST_SKIP() << "the test home is not under the temporary root";
    }
    // The folder itself is empty, and going up stops before the home folder, so its 01.jpg stays
    // out.
    EXPECT_TRUE(
        CoverFiles::findCoverURLs(FileURL::fromPath(below + QStringLiteral("/X.ttf")), {}, {})
            .isEmpty());
    // A picture in the font's own folder is still found, which shows that the stop applies to the
    // home folder and not to what lies in it.
    touch(below + QStringLiteral("/02.jpg"));
    EXPECT_EQ(names(CoverFiles::findCoverURLs(FileURL::fromPath(below + QStringLiteral("/X.ttf")),
                                              {}, {})),
              QStringList({QStringLiteral("02.jpg")}));
    EXPECT_TRUE(CoverFiles::searchStopPaths().contains(QStringLiteral("/")));
}

TEST_F(CoverFilesTest, DistinctFolders)
{
    Font a;
    a.fileURL = FileURL::fromPath(QStringLiteral("/f/one/A.ttf"));
    Font b = a;
    b.fileURL = FileURL::fromPath(QStringLiteral("/f/two/B.ttf"));
    Font c = a;
    c.fileURL = FileURL::fromPath(QStringLiteral("/f/one/C.ttf"));
    // A and C share /f/one, so three fonts give two folders, in the order in which each folder
    // first appears.
    EXPECT_EQ(CoverFiles::distinctFontFolders({a, b, c}),
              QList<QUrl>({FileURL::fromFolderPath(QStringLiteral("/f/one")),
                           FileURL::fromFolderPath(QStringLiteral("/f/two"))}));
    EXPECT_TRUE(CoverFiles::distinctFontFolders({}).isEmpty());
}

// ---- The cache

namespace {

// Builds on the cover fixture for its folders and files, and adds real pictures, since thumbnails
// need something that decodes.
class FontImagesCacheTest : public CoverFilesTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the test environment is in place. The cache is then
        // emptied because it is shared by the whole process, and entries of an earlier test could
        // answer or be counted here.
        CoverFilesTest::SetUp();
        FontImagesCache::shared().invalidate();
    }
    // With no format given, QImage picks it from the file name's suffix. The save is checked with
    // EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
    QString picture(const QString& name, const QSize& size, const char* format = nullptr)
    {
        const QString path = folder(QStringLiteral("Pictures")) + QLatin1Char('/') + name;
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};

// A PNG whose header declares `width` x `height` pixels, with no real pixel data behind it.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // CRC-32 as PNG chunks carry it, computed bit by bit. It has to be right, or a reader may
    // reject the chunk as damaged before the declared size matters.
    auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffu;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores its numbers with the most significant byte first: 40000 becomes 00 00 9c 40.
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        b[0] = char(v >> 24);
        b[1] = char(v >> 16);
        b[2] = char(v >> 8);
        b[3] = char(v);
        return b;
    };
    QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height);
    // Eight bits per channel, RGB colour, then the standard compression, filter and no
    // interlacing. These five bytes and the two sizes of four bytes make the 13 declared below.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone, while the checksum also covers the four letters of the
    // chunk type; that is why ihdr starts with them.
    png += be32(13) + ihdr + be32(crc(ihdr));
    const QByteArray iend("IEND");
    // The end chunk is empty and follows the header directly, so a reader that accepted the size
    // would find no pixels.
    png += be32(0) + iend + be32(crc(iend));
    return png;
}

} // namespace

TEST_F(FontImagesCacheTest, LookUpsAreKeptPerFamilyOfAFontFileUntilInvalidated)
{
    FontImagesCache& cache = FontImagesCache::shared();
    const QString dir = folder(QStringLiteral("Lib/Inter"));
    touch(dir + QStringLiteral("/Inter cover-01.jpg"));
    const QUrl font = FileURL::fromPath(dir + QStringLiteral("/Inter.ttf"));
    // This form returns its answer directly and also stores it, which the next look-ups depend on.
    const QList<QUrl> first = cache.coverURLsNow({font, QStringLiteral("Inter"), {}});
    ASSERT_EQ(first.size(), 1);
    // The key is the font file's path and the family: a later look-up with other member
    // folders, after the cover went away, gets the stored answer without probing, while
    // another family of the same file (a collection) gets its own.
    touch(dir + QStringLiteral("/Inter Display cover-01.png"));
    touch(dir + QStringLiteral("/Inter Display cover-02.png"));
    QFile::remove(dir + QStringLiteral("/Inter cover-01.jpg"));
    EXPECT_EQ(cache.coverURLsNow({font, QStringLiteral("Inter"), {QUrl()}}), first);
    EXPECT_EQ(names(cache.coverURLsNow({font, QStringLiteral("Inter Display"), {}})),
              QStringList({QStringLiteral("Inter Display cover-01.png"),
                           QStringLiteral("Inter Display cover-02.png")}));
    cache.invalidate();
    // The file is gone, and "Inter Display cover-01.png" does not count for Inter, because the
    // word "cover" has to follow the family name directly.
    EXPECT_TRUE(cache.coverURLsNow({font, QStringLiteral("Inter"), {}}).isEmpty());
    // An empty answer is an answer too.
    touch(dir + QStringLiteral("/Inter cover-01.jpg"));
    // The cover is back on disk, but the empty list stored by the look-up above still answers
    // until the next invalidation.
    EXPECT_TRUE(cache.coverURLsNow({font, QStringLiteral("Inter"), {}}).isEmpty());

    // A search begun before an invalidation answers its caller but is not stored.
    const qint64 before = cache.urlsGeneration();
    cache.invalidate();
    const QUrl other = FileURL::fromPath(dir + QStringLiteral("/Other.ttf"));
    // The number was taken before the invalidation and no longer matches, so the list is dropped.
    // Otherwise a slow search could put outdated results back into a cache that was just emptied.
    cache.storeCoverURLs(first, {other, QStringLiteral("Other"), {}}, before);
    EXPECT_FALSE(cache.cachedCoverURLs({other, QStringLiteral("Other"), {}}).has_value());

    // The asynchronous look-up answers on the main thread, after the call.
    bool answered = false;
    QObject context;
    // The last invalidation also removed Inter's empty answer, so this look-up searches again and
    // finds the restored file.
    cache.coverURLs({font, QStringLiteral("Inter"), {}}, &context, [&](const QList<QUrl>& urls) {
        answered = true;
        EXPECT_EQ(names(urls), QStringList({QStringLiteral("Inter cover-01.jpg")}));
    });
    EXPECT_FALSE(answered);
    // The callback writes to a local variable by reference, so the test has to see it run before
    // it returns.
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST_F(FontImagesCacheTest, LookUpCacheDropsTheOldestStoredFirst)
{
    FontImagesCache& cache = FontImagesCache::shared();
    // Storing needs the current number; with an older one the entries below would be dropped and
    // the cache would never fill.
    const qint64 generation = cache.urlsGeneration();
    auto url = [](int i) {
        return CoverLookup{
            FileURL::fromPath(QStringLiteral("/f/%1.ttf").arg(i)), QStringLiteral("F"), {}};
    };
    for (int i = 0; i < FontImagesCache::maxURLsCacheSize; ++i) {
        cache.storeCoverURLs({}, url(i), generation);
    }
    // Reading or storing again never makes an entry younger.
    ASSERT_TRUE(cache.cachedCoverURLs(url(0)).has_value());
    cache.storeCoverURLs({url(99).fontURL}, url(0), generation);
    // The cache is exactly full, so this entry pushes one out. Entry 0 goes although it was just
    // read and stored again, entry 1 stays, and the count remains at the limit.
    cache.storeCoverURLs({}, url(FontImagesCache::maxURLsCacheSize), generation);
    EXPECT_EQ(cache.cachedURLListCount(), FontImagesCache::maxURLsCacheSize);
    EXPECT_FALSE(cache.cachedCoverURLs(url(0)).has_value());
    EXPECT_TRUE(cache.cachedCoverURLs(url(1)).has_value());
}

TEST_F(FontImagesCacheTest, ThumbnailsAreBoundedAndKeyedBySize)
{
    FontImagesCache& cache = FontImagesCache::shared();
    const QUrl cover = FileURL::fromPath(picture(QStringLiteral("big.png"), QSize(3000, 1500)));
    const QImage small = cache.imageNow(cover, 1024, QString());
    // The suffix gives the large thumbnail its own key. With the same key for both sizes, this
    // call would get the 1024 pixel image stored just before.
    const QImage large = cache.imageNow(cover, 2560, FontImagesCache::largeKeySuffix());
    // The longer side is brought to the limit and the other follows: 1500 * 1024 / 3000 = 512, and
    // 1500 * 2560 / 3000 = 1280.
    EXPECT_EQ(small.size(), QSize(1024, 512));
    EXPECT_EQ(large.size(), QSize(2560, 1280));
    EXPECT_EQ(cache.cachedImageCount(), 2);
    // The cost is the decoded size at four bytes per pixel: 2,097,152 + 13,107,200 = 15,204,352
    // bytes.
    EXPECT_EQ(cache.cachedImageCost(), qint64(1024 * 512 * 4 + 2560 * 1280 * 4));
    EXPECT_FALSE(cache.cachedImage(FontImagesCache::imageKey(cover, QString())).isNull());

    // A small picture is never enlarged.
    const QUrl tiny = FileURL::fromPath(picture(QStringLiteral("tiny.jpg"), QSize(40, 30)));
    EXPECT_EQ(cache.imageNow(tiny, 1024, QString()).size(), QSize(40, 30));

    // 300 images at most: 301 copies of one small picture under different paths.
    cache.invalidate();
    const QString many = folder(QStringLiteral("Many"));
    // Such an image costs 2 * 2 * 4 = 16 bytes, so all 301 stay far below the memory limit and the
    // limit on their number is what takes effect.
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(many + QStringLiteral("/0.png")));
    for (int i = 0; i < FontImagesCache::imageCountLimit + 1; ++i) {
        const QString path = many + QStringLiteral("/%1.png").arg(i);
        // File 0 is the original, and QFile::copy does not overwrite, so copying it onto itself
        // would fail.
        if (i > 0) {
            ASSERT_TRUE(QFile::copy(many + QStringLiteral("/0.png"), path));
        }
        ASSERT_FALSE(cache.imageNow(FileURL::fromPath(path), 1024, QString()).isNull());
    }
    EXPECT_EQ(cache.cachedImageCount(), FontImagesCache::imageCountLimit);
    // The least recently used went first.
    EXPECT_TRUE(cache.cachedImage(many + QStringLiteral("/0.png")).isNull());
    EXPECT_FALSE(cache.cachedImage(many + QStringLiteral("/300.png")).isNull());
}

TEST_F(FontImagesCacheTest, ImagesStayWithinTheirMemoryBudget)
{
    FontImagesCache& cache = FontImagesCache::shared();
    // Eight thumbnails of 2560 x 2560 fill the 200 MiB exactly; the ninth pushes the first out.
    const QString first = picture(QStringLiteral("square0.png"), QSize(2600, 2600));
    for (int i = 0; i < 9; ++i) {
        const QString path =
            i == 0 ? first
                   : folder(QStringLiteral("Pictures")) + QStringLiteral("/square%1.png").arg(i);
        if (i > 0) {
            ASSERT_TRUE(QFile::copy(first, path));
        }
        ASSERT_FALSE(
            cache.imageNow(FileURL::fromPath(path), 2560, FontImagesCache::largeKeySuffix())
                .isNull());
        // Checked after each load, since the budget has to hold at every step and not just at the
        // end.
        EXPECT_LE(cache.cachedImageCost(), FontImagesCache::imageCostLimit);
    }
    EXPECT_EQ(cache.cachedImageCount(), 8);
    // The key is the path followed by the suffix, the same one under which the loop stored the
    // image.
    EXPECT_TRUE(cache.cachedImage(first + FontImagesCache::largeKeySuffix()).isNull());
}

TEST_F(FontImagesCacheTest, HostileAndDamagedImagesAreRefusedWithoutACrash)
{
    FontImagesCache& cache = FontImagesCache::shared();
    const QString dir = folder(QStringLiteral("Hostile"));
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        // Declares 40,000 x 40,000 pixels (6.4 GB decoded): refused from its header.
        {"huge.png", pngHeaderOnly(40000, 40000)},
        // Declares a size that overflows 32 bits of pixels.
        {"overflow.png", pngHeaderOnly(0x7fffffff, 0x7fffffff)},
        {"noise.jpg", QByteArray(4096, '\x5a')},
        {"empty.webp", QByteArray()},
        {"text.png", QByteArray("not an image at all")},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(f.name);
        ASSERT_TRUE(writeFile(path, f.bytes));
        // Each file is tried through the cache and then directly, so a refusal does not depend on
        // the cache. The null result is not stored either, as the count of 0 further down shows.
        EXPECT_TRUE(cache.imageNow(FileURL::fromPath(path), 1024, QString()).isNull());
        EXPECT_TRUE(FontImagesCache::makeThumbnail(path, 2560).isNull());
    }
    // A truncated photograph gives at most what it holds, never a crash.
    const QString photo = picture(QStringLiteral("photo.jpg"), QSize(800, 600));
    QByteArray bytes = readFile(photo);
    bytes.truncate(bytes.size() / 2);
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/cut.jpg"), bytes));
    // The result is left unchecked because a decoder may give part of the picture or nothing. The
    // call goes past the cache, so it adds no entry.
    FontImagesCache::makeThumbnail(dir + QStringLiteral("/cut.jpg"), 1024);
    EXPECT_EQ(cache.cachedImageCount(), 0);
    // A missing file answers nothing, asynchronously too.
    bool answered = false;
    QObject context;
    // A failed load still calls back, with a null image, so a caller waiting for the answer is not
    // left hanging.
    cache.image(FileURL::fromPath(dir + QStringLiteral("/gone.png")), 1024, QString(), &context,
                [&](const QImage& image) {
                    answered = true;
                    EXPECT_TRUE(image.isNull());
                });
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

TEST_F(FontImagesCacheTest, ThumbnailsAreUpright)
{
    const QString path = folder(QStringLiteral("Pictures")) + QStringLiteral("/turned.jpg");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    QImageWriter writer(path);
    // Storing an orientation depends on the image plugin in use, and without it the file could not
    // show anything about turning.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation)) {
        GTEST_SKIP() << "this JPEG writer cannot store an orientation";
    }
    // The pixels are still written as 200 x 100; the turn is stored beside them as a note for the
    // reader.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image));
    // A quarter turn swaps the sides. The limit of 1024 is above both, so no scaling blurs the
    // result.
    EXPECT_EQ(FontImagesCache::makeThumbnail(path, 1024).size(), QSize(100, 200));
}
