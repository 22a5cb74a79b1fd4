/*
 * Checks what the library model does with covers: opening the viewer, describing a family for a
 * look-up, scanning for the gallery, and adding or removing cover files. Adding and removing work
 * on real files in a test folder tree and report their end with a signal, which the fixture waits
 * for before a test looks at the disk, the error message or the version counter. Tests that depend
 * on family cards first set the fonts, apply the filters and wait until filtering is idle, because
 * the cards are not ready before that.
 */
#include "LibraryModelTestSupport.h"

#include "library/FontImagesCache.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class CoverOperationsTest : public LibraryModelTest {
protected:
    void SetUp() override
    {
        // The base class prepares the environment first; the image cache is shared between tests
        // and must not answer from an earlier one.
        LibraryModelTest::SetUp();
        FontImagesCache::shared().invalidate();
    }

    QString folder(const QString& relative)
    {
        const QString path = env().path(relative);
        QDir().mkpath(path);
        return path;
    }
    // Describes a font without creating its file. The cover operations below work from the folder
    // of this path and the family name.
    static Font fontAt(const QString& path, const QString& family)
    {
        Font font;
        font.fileURL = FileURL::fromPath(path);
        font.familyName = family;
        font.styleName = QStringLiteral("Regular");
        font.postScriptName = family + QStringLiteral("-Regular");
        return font;
    }
    // Saves a picture that really decodes, in the format that the path's suffix names.
    static void picture(const QString& path)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path));
    }
    // Runs one cover operation to its end.
    static void finish(FontLibraryViewModel& model, const std::function<void()>& operation)
    {
        // The spy has to exist before the operation starts, because a refused request may send the
        // signal during the call itself and would then be missed.
        QSignalSpy finished(&model, &FontLibraryViewModel::coverOperationFinished);
        operation();
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 10000));
    }
    QStringList filesIn(const QString& dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The Trash lies under the test's own data folder, so removed files can be counted there
    // without touching the user's Trash.
    QString trashFiles() { return env().dataHome() + QStringLiteral("/Trash/files"); }
};

} // namespace

TEST_F(CoverOperationsTest, OpeningTheViewer)
{
    FontLibraryViewModel& model = makeModel();
    QSignalSpy token(&model, &FontLibraryViewModel::coverLightboxOpenTokenChanged);
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/a/1.jpg")),
                              QUrl::fromLocalFile(QStringLiteral("/a/2.jpg")),
                              QUrl::fromLocalFile(QStringLiteral("/a/3.jpg"))};
    // An empty list opens nothing: no viewer state appears and the token does not move.
    model.openCoverLightbox({}, 0);
    EXPECT_FALSE(model.coverLightbox().has_value());
    EXPECT_EQ(model.coverLightboxOpenToken(), 0);
    // The index is limited to the list: with three pictures, 7 becomes 2 and -1 becomes 0. The
    // last row repeats the one before it, to show that an identical request counts again.
    const struct {
        qint64 asked;
        qint64 shown;
    } cases[] = {{7, 2}, {-1, 0}, {1, 1}, {1, 1}};
    int opened = 0;
    for (const auto& c : cases) {
        model.openCoverLightbox(urls, c.asked);
        ASSERT_TRUE(model.coverLightbox().has_value());
        EXPECT_EQ(*model.coverLightbox(), (CoverLightboxState{urls, c.shown}));
        // Every opening counts, also of the same list and index.
        EXPECT_EQ(model.coverLightboxOpenToken(), ++opened);
    }
    // One signal for each of the four openings, and none for the empty list, although the spy was
    // already listening then.
    EXPECT_EQ(token.count(), opened);
}

TEST_F(CoverOperationsTest, LookUpFollowsTheFamilyCards)
{
    FontLibraryViewModel& model = makeModel();
    const QString one = folder(QStringLiteral("Lib/One"));
    const QString two = folder(QStringLiteral("Lib/Two"));
    // The bold face is set first and is also the one asked about, so the regular face in the
    // answer can come from neither the order nor the question.
    Font bold = fontAt(one + QStringLiteral("/Sample-Bold.ttf"), QStringLiteral("Sample"));
    bold.styleName = QStringLiteral("Bold");
    bold.weight = FontWeight::bold;
    bold.postScriptName = QStringLiteral("Sample-Bold");
    const Font regular =
        fontAt(two + QStringLiteral("/Sample-Regular.ttf"), QStringLiteral("Sample"));
    model.setFonts({bold, regular});
    // The look-up reads the family cards, and those are built by filtering; asked earlier, it
    // would treat the font as one without a card.
    model.applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
    const CoverLookup lookup = model.coverLookup(bold);
    // The family's representative font (the regular one), its name and both folders.
    EXPECT_EQ(lookup.fontURL, regular.fileURL);
    EXPECT_EQ(lookup.familyName, QStringLiteral("Sample"));
    // Both folders, in the order of the card's members.
    EXPECT_EQ(QSet<QUrl>(lookup.memberFolders.begin(), lookup.memberFolders.end()),
              QSet<QUrl>({FileURL::fromFolderPath(one), FileURL::fromFolderPath(two)}));
    // The sets above would hide a folder listed twice, so the length is checked as well.
    EXPECT_EQ(lookup.memberFolders.size(), 2);
    // A font whose family has no card is looked up alone.
    const Font stranger = fontAt(one + QStringLiteral("/Other.ttf"), QStringLiteral("Other"));
    // Without a card there are no member folders, and the font's own file and family name are used
    // as they are.
    EXPECT_EQ(model.coverLookup(stranger),
              (CoverLookup{stranger.fileURL, QStringLiteral("Other"), {}}));
}

TEST_F(CoverOperationsTest, GalleryScanCountsSharedCoversOnce)
{
    FontLibraryViewModel& model = makeModel();
    // An empty library starts no scan and keeps what the sets hold.
    model.setGalleryFamiliesWithImages({QStringLiteral("Kept")});
    // The generation stays at 0, which shows that no scan was begun, and the family set by hand is
    // still there afterwards.
    model.rescanGalleryCovers();
    EXPECT_EQ(model.galleryScanGeneration(), 0);
    EXPECT_EQ(model.galleryFamiliesWithImages(), QSet<QString>({QStringLiteral("Kept")}));
    // Cleared because the wait further down takes a filled set as the sign that the scan is done;
    // "Kept" would end that wait at once.
    model.setGalleryFamiliesWithImages({});

    // Alpha and Beta share the unnamed covers of their common parent; Gamma has its own named
    // cover; Delta has none.
    const QString parent = folder(QStringLiteral("Shared/Type"));
    // Neither Alpha nor Beta has a picture of its own, so the upward search from both folders ends
    // at this one file.
    picture(parent + QStringLiteral("/01.jpg"));
    const QString alpha = folder(QStringLiteral("Shared/Type/Alpha"));
    const QString beta = folder(QStringLiteral("Shared/Type/Beta"));
    const QString gamma = folder(QStringLiteral("Own/Gamma"));
    const QString delta = folder(QStringLiteral("Own/Delta"));
    picture(gamma + QStringLiteral("/Gamma cover-01.png"));
    // The fonts are passed with Delta first, but the cards come out sorted by name. That matters
    // for the scan: the first family in card order keeps a shared cover.
    model.setFonts({fontAt(delta + QStringLiteral("/D.ttf"), QStringLiteral("Delta")),
                    fontAt(alpha + QStringLiteral("/A.ttf"), QStringLiteral("Alpha")),
                    fontAt(beta + QStringLiteral("/B.ttf"), QStringLiteral("Beta")),
                    fontAt(gamma + QStringLiteral("/G.ttf"), QStringLiteral("Gamma"))});
    model.applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
    QStringList cardOrder;
    for (const FontFamily& family : model.cachedFamilyCards()) {
        cardOrder.append(family.name);
    }
    // Checked before the scan because the rest depends on it: with Beta ahead of Alpha, Alpha
    // would be the duplicate.
    ASSERT_EQ(cardOrder, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                      QStringLiteral("Delta"), QStringLiteral("Gamma")}));
    // Two rescans at once: only the newer publishes.
    model.rescanGalleryCovers();
    model.rescanGalleryCovers();
    // Each call takes a new number, so the first scan is already outdated when the second one
    // starts.
    EXPECT_EQ(model.galleryScanGeneration(), 2);
    ASSERT_TRUE(waitUntil([&] { return !model.galleryFamiliesWithImages().isEmpty(); }));
    EXPECT_EQ(model.galleryFamiliesWithImages(),
              QSet<QString>({QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    // Beta reaches the same picture as Alpha but comes later, so it is recorded as a duplicate
    // rather than as a family with images.
    EXPECT_EQ(model.galleryDuplicateFamilies, QSet<QString>({QStringLiteral("Beta")}));
    QStringList gallery;
    for (const FontFamily& family : model.galleryFamilies()) {
        gallery.append(family.name);
    }
    // Families with covers first, then the rest, duplicates left out.
    EXPECT_EQ(gallery, QStringList({QStringLiteral("Alpha"), QStringLiteral("Gamma"),
                                    QStringLiteral("Delta")}));
}

TEST_F(CoverOperationsTest, AddingCovers)
{
    FontLibraryViewModel& model = makeModel();
    const QString inter = folder(QStringLiteral("Lib/Inter"));
    const QString source = folder(QStringLiteral("Pictures"));
    const QList<Font> fonts = {
        fontAt(inter + QStringLiteral("/Inter.ttf"), QStringLiteral("Inter"))};
    // Numbers 1 and 3 are taken, which leaves 2 as the lowest free one for the first added
    // picture.
    picture(inter + QStringLiteral("/Inter cover-01.png"));
    picture(inter + QStringLiteral("/Inter cover-03.jpg"));
    picture(source + QStringLiteral("/Photo.JPG"));
    picture(source + QStringLiteral("/Second.png"));

    // The lowest free number, with the extension in lower case; the source stays.
    finish(model, [&] {
        model.addCover(QUrl::fromLocalFile(source + QStringLiteral("/Photo.JPG")),
                       QStringLiteral("Inter"), fonts);
    });
    EXPECT_FALSE(model.errorMessage().has_value());
    EXPECT_TRUE(QFile::exists(inter + QStringLiteral("/Inter cover-02.jpg")));
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/Photo.JPG")));
    // The version goes up by one for a successful request, and views can tell from it that covers
    // have to be read again.
    EXPECT_EQ(model.coversVersion(), 1);

    // A number taken in any extension is taken: 04 comes next.
    picture(inter + QStringLiteral("/Inter cover-04.webp"));
    finish(model, [&] {
        model.addCover(QUrl::fromLocalFile(source + QStringLiteral("/Second.png")),
                       QStringLiteral("Inter"), fonts);
    });
    // Numbers 1 to 4 are in use, the fourth as webp. Reusing 04 with another extension would give
    // one number two files, of which the search shows just one.
    EXPECT_TRUE(QFile::exists(inter + QStringLiteral("/Inter cover-05.png")));
    EXPECT_EQ(model.coversVersion(), 2);

    // An image that already is a cover: nothing copied, but the views refresh.
    finish(model, [&] {
        model.addCover(QUrl::fromLocalFile(inter + QStringLiteral("/Inter cover-01.png")),
                       QStringLiteral("Inter"), fonts);
    });
    // By now all five numbers are taken, and still no error appears. Whether the picture already
    // is a cover is therefore settled before the count is.
    EXPECT_EQ(model.coversVersion(), 3);
    EXPECT_FALSE(model.errorMessage().has_value());

    // All five numbers taken.
    finish(model, [&] {
        model.addCover(QUrl::fromLocalFile(source + QStringLiteral("/Second.png")),
                       QStringLiteral("Inter"), fonts);
    });
    EXPECT_EQ(model.errorMessage(), QStringLiteral("This font already has 5 covers"));
    EXPECT_EQ(model.coversVersion(), 3);
    // Cleared so that the next check sees a message set by its own request and not this one.
    model.setErrorMessage(std::nullopt);

    // Refused at once, with the documented messages and nothing changed.
    const struct {
        QUrl url;
        QString family;
        QString message;
    } refusals[] = {
        {QUrl(QStringLiteral("https://example.com/a.png")), QStringLiteral("Inter"),
         QStringLiteral("Only local image files can be used as covers")},
        {QUrl::fromLocalFile(source + QStringLiteral("/anim.GIF")), QStringLiteral("Inter"),
         QStringLiteral("Covers can be JPG, PNG or WebP images")},
        {QUrl::fromLocalFile(source + QStringLiteral("/Second.png")), QStringLiteral(" \t "),
         QStringLiteral("Failed to add cover")},
    };
    for (const auto& r : refusals) {
        // A refusal also sends the finished signal, otherwise this wait would run out.
        finish(model, [&] { model.addCover(r.url, r.family, fonts); });
        EXPECT_EQ(model.errorMessage(), r.message);
        model.setErrorMessage(std::nullopt);
    }
    // Nothing was written, so the views have no reason to read the covers again.
    EXPECT_EQ(model.coversVersion(), 3);
}

TEST_F(CoverOperationsTest, AddedCoversJoinTheFamilysCoversAndFillGaps)
{
    FontLibraryViewModel& model = makeModel();
    const QString own = folder(QStringLiteral("Lib/Family/Static"));
    const QString member = folder(QStringLiteral("Lib/Family/Variable"));
    const QList<Font> fonts = {fontAt(own + QStringLiteral("/F.ttf"), QStringLiteral("Fam")),
                               fontAt(member + QStringLiteral("/V.ttf"), QStringLiteral("Fam"))};
    // The member folder has covers 1, 2, 4 and 5, so the gap at 3 is the single free number; the
    // first font's own folder has none.
    for (const char* n : {"01", "02", "04", "05"}) {
        picture(member + QStringLiteral("/Fam cover-%1.png").arg(QLatin1String(n)));
    }
    const QString source = folder(QStringLiteral("Pictures")) + QStringLiteral("/new.webp");
    // The bytes are those of a PNG under a webp name. The new cover takes its extension from the
    // name of the source, not from its content.
    ASSERT_TRUE(QFile::copy(member + QStringLiteral("/Fam cover-01.png"), source));
    finish(model,
           [&] { model.addCover(QUrl::fromLocalFile(source), QStringLiteral("Fam"), fonts); });
    // The file joins the folder that already holds the family's covers. In the first font's folder
    // it would hide them, since the search stops at the first folder with a named cover.
    EXPECT_TRUE(QFile::exists(member + QStringLiteral("/Fam cover-03.webp")));
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("/Fam cover-01.webp")));
    // No temporary copy is left behind.
    for (const QString& name : QDir(member).entryList(QDir::Files | QDir::Hidden)) {
        // Hidden entries are included in the listing, because a temporary file whose name starts
        // with a dot would otherwise go unnoticed.
        EXPECT_FALSE(name.endsWith(QLatin1String(".tmp"))) << qPrintable(name);
    }
}

TEST_F(CoverOperationsTest, RemovingCoversTrashesOnlyNamedCoverFiles)
{
    FontLibraryViewModel& model = makeModel();
    const QString one = folder(QStringLiteral("Lib/Inter/One"));
    const QString two = folder(QStringLiteral("Lib/Inter/Two"));
    const QString elsewhere = folder(QStringLiteral("Pictures"));
    const QList<Font> fonts = {fontAt(one + QStringLiteral("/A.ttf"), QStringLiteral("Inter")),
                               fontAt(two + QStringLiteral("/B.ttf"), QStringLiteral("Inter"))};
    // The covers are spread over both font folders, so removal has to visit each of them and not
    // stop at the first one with a match, as the search does.
    picture(one + QStringLiteral("/Inter cover-01.jpg"));
    picture(two + QStringLiteral("/Inter cover-02.png"));
    // A link goes to the Trash itself; the picture it points at stays.
    picture(elsewhere + QStringLiteral("/Linked.png"));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/Linked.png"),
                            two + QStringLiteral("/Inter cover-03.png")));
    // Never touched: a folder with a cover's name, unnamed images, a "cover-letter".
    QDir().mkpath(one + QStringLiteral("/Inter cover-04.jpg"));
    picture(one + QStringLiteral("/01.jpg"));
    ASSERT_TRUE(writeFile(one + QStringLiteral("/Inter cover-letter.pdf"), "letter"));

    finish(model, [&] { model.removeCovers(QStringLiteral("Inter"), fonts); });
    EXPECT_FALSE(model.errorMessage().has_value());
    // Three entries were removed in one request, and the version goes up once.
    EXPECT_EQ(model.coversVersion(), 1);
    EXPECT_FALSE(QFile::exists(one + QStringLiteral("/Inter cover-01.jpg")));
    // QFile::exists follows a link to its target, so isSymLink is what asks about the link itself.
    EXPECT_FALSE(QFileInfo(two + QStringLiteral("/Inter cover-03.png")).isSymLink());
    EXPECT_FALSE(QFile::exists(two + QStringLiteral("/Inter cover-02.png")));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/Linked.png")));
    EXPECT_TRUE(QFileInfo(one + QStringLiteral("/Inter cover-04.jpg")).isDir());
    EXPECT_TRUE(QFile::exists(one + QStringLiteral("/01.jpg")));
    EXPECT_TRUE(QFile::exists(one + QStringLiteral("/Inter cover-letter.pdf")));
    const QStringList trashed =
        QDir(trashFiles()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    // The two pictures and the link make three; a higher number would mean that one of the entries
    // to be kept went along.
    EXPECT_EQ(trashed.size(), 3) << qPrintable(trashed.join(QLatin1Char(',')));

    // Nothing left to remove: no refresh, no message.
    finish(model, [&] { model.removeCovers(QStringLiteral("Inter"), fonts); });
    // The folder named like cover 4 is still there, but it is no cover, so this request finds
    // nothing to do and the version stays at 1.
    EXPECT_EQ(model.coversVersion(), 1);
    EXPECT_FALSE(model.errorMessage().has_value());
}
