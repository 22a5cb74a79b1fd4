#include "GalleryTestSupport.h"

#include "basics/Environment.h"
#include "fonts/FontTransfer.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>

using namespace vantyr;
using namespace vantyr::testing;

namespace {
const QColor red(220, 40, 40);
const QColor green(40, 180, 60);
const QColor blue(40, 70, 210);

void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {})
{
    sendMouse(widget, QEvent::MouseButtonPress, at, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, at, modifiers);
}

void doubleClick(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {})
{
    click(widget, at, modifiers);
    sendMouse(widget, QEvent::MouseButtonDblClick, at, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, at, modifiers);
}

void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

void hoverAt(QWidget* widget, double x, double y)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QAction* menuAction(QMenu* menu, const char* name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return titles;
}
} // namespace

// Covers of every format the cache decodes: the first shows once found, the dots count them,
// and the pointer chooses the cover of the strip it is over.
TEST_F(GalleryTest, LoadsJpegPngAndWebpCoversAndCyclesByPointerPosition)
{
    const QList<Font> fonts = family(QStringLiteral("Mixed Sans"), QStringLiteral("Mixed"));
    const QString first =
        writeCover(QStringLiteral("Mixed"), QStringLiteral("Mixed Sans"), 1, "jpg", red);
    writeCover(QStringLiteral("Mixed"), QStringLiteral("Mixed Sans"), 2, "png", green);
    writeCover(QStringLiteral("Mixed"), QStringLiteral("Mixed Sans"), 3, "webp", blue);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Mixed Sans"));

    ASSERT_TRUE(waitLoaded(card));
    ASSERT_EQ(card.imageURLs()->size(), 3);
    EXPECT_EQ(card.imageURLs()->first(), QUrl::fromLocalFile(first));
    EXPECT_TRUE(card.hasScopedCover());
    EXPECT_FALSE(card.coverImage().isNull());
    EXPECT_FALSE(card.placeholder()->isVisible());
    EXPECT_TRUE(near(paintedCoverColor(card), red));

    // Three dots on a pill 11 x 3 + 7 wide, 8 above the image's bottom edge.
    const auto geometry = GalleryCardItem::indicatorGeometry(3, card.imageRect());
    EXPECT_EQ(geometry.bar.width(), 40);
    EXPECT_EQ(geometry.bar.bottom(), card.imageRect().height() - 8);
    ASSERT_EQ(geometry.dots.size(), 3);
    EXPECT_EQ(geometry.dots[1].left() - geometry.bar.left(), 17);
    EXPECT_EQ(geometry.dots[2].left() - geometry.bar.left(), 28);
    // The dots show only while the pointer is over the card.
    EXPECT_EQ(card.indicatorOpacity(), 0);
    enter(&card);
    EXPECT_EQ(card.indicatorOpacity(), 1);

    // 316 wide, 3 strips: [0, 105.3), [105.3, 210.7), [210.7, 316).
    const struct {
        double x;
        int index;
        QColor color;
    } strips[] = {{0, 0, red},     {105, 0, red},  {106, 1, green},
                  {210, 1, green}, {211, 2, blue}, {315, 2, blue}};
    for (const auto& strip : strips) {
        SCOPED_TRACE(strip.x);
        hoverAt(&card, strip.x, 40);
        EXPECT_EQ(card.currentImageIndex(), strip.index);
        ASSERT_TRUE(waitUntil([&] { return near(paintedCoverColor(card), strip.color); }));
    }
    // The dot of the cover on screen is the white one.
    const QImage shot = card.grab().toImage();
    const QPoint lit = geometry.dots[2].center().toPoint();
    const QPoint dim = geometry.dots[0].center().toPoint();
    EXPECT_GT(qGray(shot.pixel(lit)), qGray(shot.pixel(dim)) + 40);

    // Moves below the image change nothing; leaving returns to the first cover at once.
    hoverAt(&card, 20, card.imageRect().bottom() + 20);
    EXPECT_EQ(card.currentImageIndex(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    EXPECT_EQ(card.currentImageIndex(), 0);
    EXPECT_TRUE(near(paintedCoverColor(card), red));
    EXPECT_EQ(card.indicatorOpacity(), 0);
}

TEST_F(GalleryTest, AFamilyWithOneCoverShowsItWithoutDots)
{
    const QList<Font> fonts = family(QStringLiteral("Solo"), QStringLiteral("Solo"));
    writeCover(QStringLiteral("Solo"), QStringLiteral("Solo"), 1, "png", green);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Solo"));
    ASSERT_TRUE(waitLoaded(card));
    enter(&card);
    EXPECT_EQ(card.indicatorOpacity(), 0);
    EXPECT_TRUE(GalleryCardItem::indicatorGeometry(1, card.imageRect()).dots.isEmpty());
    hoverAt(&card, 300, 40);
    EXPECT_EQ(card.currentImageIndex(), 0);
    EXPECT_TRUE(near(paintedCoverColor(card), green));
}

// A card's name and count are drawn once, on the main thread, into every picture of the card:
// painted in place before its first picture, from that picture, and in the picture a worker makes
// around the cover, they are the same pixels.
TEST_F(GalleryTest, TheNameAndCountLookAlikeInPlaceInThePictureAndOverTheCover)
{
    const QList<Font> fonts = family(QStringLiteral("Strip Sans"), QStringLiteral("Strip"));
    writeCover(QStringLiteral("Strip"), QStringLiteral("Strip Sans"), 1, "jpg", red);
    showLibrary(fonts);
    // Bound first as a family without covers, and not yet painted.
    GalleryCardItem card;
    card.resize(316, 272);
    card.bind(model.get(), familyCard(QStringLiteral("Strip Sans")), false);
    ASSERT_TRUE(waitLoaded(card));
    const QImage firstPaint = card.grab().toImage();
    // Under the divider, left of the buttons (hidden while the pointer is away).
    const QRect text(2, card.imageRect().bottom() + 3, card.favoriteButton()->x() - 4,
                     card.height() - card.imageRect().bottom() - 6);
    const QImage inPlace = firstPaint.copy(text);
    const QImage picture = card.grab().toImage().copy(text);

    card.rebind(familyCard(QStringLiteral("Strip Sans")), true);
    ASSERT_TRUE(waitUntil([&] {
        return !card.isLoading() && !card.coverImage().isNull() && card.fadeProgress() >= 1.0;
    }));
    EXPECT_TRUE(near(paintedCoverColor(card), red));
    const QImage overCover = card.grab().toImage().copy(text);

    // There is text to compare: darker pixels than the card's body.
    const QRgb body = inPlace.pixel(inPlace.width() - 1, inPlace.height() - 1);
    int inked = 0;
    for (int y = 0; y < inPlace.height(); ++y) {
        for (int x = 0; x < inPlace.width(); ++x) {
            inked += qGray(inPlace.pixel(x, y)) + 40 < qGray(body) ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(picture, inPlace);
    EXPECT_EQ(overCover, inPlace);
}

// Covers found only by the search for unnamed pictures are shown, but are not the family's
// own: the menu offers no "Remove cover".
TEST_F(GalleryTest, UnnamedCoversShowWithoutRemoveCover)
{
    const QList<Font> fonts = family(QStringLiteral("Loose"), QStringLiteral("Projects/Loose"));
    writePicture(folderPath(QStringLiteral("Projects/Loose")) + QStringLiteral("/01.jpg"), blue);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Loose"));
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.imageURLs()->size(), 1);
    EXPECT_FALSE(card.hasScopedCover());
    std::unique_ptr<QMenu> menu(card.buildMenu());
    EXPECT_EQ(menuAction(menu.get(), "ctxRemoveCover"), nullptr);
}

// Without covers, or without the model's word that the family has any, the card previews the
// family in its own font: the common text, else the family and style name, sized by the
// image's shorter side.
TEST_F(GalleryTest, PlaceholderPreviewsTheFamilyWhenItHasNoCovers)
{
    QList<Font> fonts = family(QStringLiteral("Plain"), QStringLiteral("Plain"));
    fonts += family(QStringLiteral("Pictured"), QStringLiteral("Pictured"), {serifSource});
    writeCover(QStringLiteral("Pictured"), QStringLiteral("Pictured"), 1, "jpg", red);
    showLibrary(fonts);

    GalleryCardItem& card = makeCard(QStringLiteral("Plain"));
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_TRUE(card.imageURLs()->isEmpty());
    EXPECT_TRUE(card.placeholder()->isVisible());
    const PreviewInputs& inputs = card.placeholder()->inputs();
    EXPECT_EQ(inputs.text, QStringLiteral("Plain Book"));
    EXPECT_EQ(inputs.font,
              PreviewFont::of(familyCard(QStringLiteral("Plain")).representativeFont()));
    // The image area is 316 x 227: 227 x 0.22.
    EXPECT_DOUBLE_EQ(inputs.baseSize, 227 * 0.22);
    ASSERT_TRUE(waitUntil([&] { return card.placeholder()->isPreviewReady(); }));

    model->setPreviewText(QStringLiteral("Hamburgefonstiv"));
    card.refresh();
    EXPECT_EQ(card.placeholder()->inputs().text, QStringLiteral("Hamburgefonstiv"));
    // A line too long for the image shrinks below 0.4 x its size, down to 9 pt, and is drawn
    // whole.
    const QString longLine = QStringLiteral("Hamburgefonstiv Hamburgefonstiv Hamburgefonstiv");
    model->setPreviewText(longLine);
    card.refresh();
    const double fitted = card.placeholder()->fittedFontSize(longLine);
    EXPECT_LT(fitted, 0.4 * inputs.baseSize);
    EXPECT_GT(fitted, 9);

    // A family with covers that the model has not yet found: no look-up, the preview at once.
    const int cached = int(FontImagesCache::shared().cachedURLListCount());
    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Pictured")), false);
    EXPECT_FALSE(card.isLoading());
    EXPECT_TRUE(card.placeholder()->isVisible());
    EXPECT_EQ(FontImagesCache::shared().cachedURLListCount(), cached);
    // A small card never draws its preview below 9, not even a line too long for it.
    card.resize(40, 74);
    card.refresh();
    EXPECT_EQ(card.placeholder()->inputs().baseSize, 9);
    EXPECT_EQ(card.placeholder()->fittedFontSize(card.placeholder()->inputs().text), 9);
}

// An undecodable first cover shows the family's own preview: never the cover or the preview of
// the family the card showed before, and a later refresh does not hide it again.
TEST_F(GalleryTest, AnUndecodableFirstCoverShowsTheFamilysOwnPreview)
{
    QList<Font> fonts = family(QStringLiteral("Before"), QStringLiteral("Before"));
    fonts += family(QStringLiteral("Broken"), QStringLiteral("Broken"), {serifSource});
    fonts += family(QStringLiteral("Plain"), QStringLiteral("Plain"), {boldSource});
    writeCover(QStringLiteral("Before"), QStringLiteral("Before"), 1, "png", red);
    writeDamagedCover(QStringLiteral("Broken"), QStringLiteral("Broken"), 1);
    writeCover(QStringLiteral("Broken"), QStringLiteral("Broken"), 2, "png", green);
    showLibrary(fonts);
    const Font broken = familyCard(QStringLiteral("Broken")).representativeFont();

    // Whatever the card showed before (another family's preview, another family's cover), the
    // broken family's card shows its own preview in its own font.
    for (const char* before : {"Plain", "Before"}) {
        SCOPED_TRACE(before);
        GalleryCardItem& card = makeCard(QString::fromLatin1(before));
        ASSERT_TRUE(waitLoaded(card));
        card.prepareForReuse();
        card.bind(model.get(), familyCard(QStringLiteral("Broken")), true);
        ASSERT_TRUE(waitLoaded(card));
        EXPECT_EQ(card.imageURLs()->size(), 2);
        EXPECT_TRUE(card.coverImage().isNull());
        EXPECT_TRUE(card.coverFailed());
        EXPECT_TRUE(card.placeholder()->isVisible());
        EXPECT_EQ(card.placeholder()->inputs().font, PreviewFont::of(broken));
        EXPECT_EQ(card.placeholder()->inputs().text,
                  broken.familyName + QLatin1Char(' ') + broken.styleName);
        card.refresh();
        EXPECT_TRUE(card.placeholder()->isVisible());
        EXPECT_FALSE(near(paintedCoverColor(card), red));

        // The second cover decodes: the preview gives way to it, and comes back on the first.
        enter(&card);
        hoverAt(&card, 300, 40);
        ASSERT_TRUE(waitUntil([&] { return !card.coverImage().isNull(); }));
        EXPECT_FALSE(card.placeholder()->isVisible());
        hoverAt(&card, 10, 40);
        ASSERT_TRUE(waitUntil([&] { return card.placeholder()->isVisible(); }));
        EXPECT_EQ(card.placeholder()->inputs().font, PreviewFont::of(broken));
    }
}

// The load key: an unchanged card loads nothing again; a raised covers version reloads every
// card; a card reused while it loads loads afresh, even for the same family.
TEST_F(GalleryTest, LoadsAgainOnlyWhenTheLoadKeyChanges)
{
    const QList<Font> fonts = family(QStringLiteral("Keyed"), QStringLiteral("Keyed"));
    const QString cover =
        writeCover(QStringLiteral("Keyed"), QStringLiteral("Keyed"), 1, "png", red);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Keyed"));
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.loadCount(), 1);
    EXPECT_EQ(card.lastTaskKey(),
              FileURL::path(fonts.first().fileURL) + QStringLiteral("#Keyed|true|0"));
    card.refresh();
    card.rebind(familyCard(QStringLiteral("Keyed")), true);
    EXPECT_EQ(card.loadCount(), 1);
    EXPECT_FALSE(card.coverImage().isNull());

    // A cover added elsewhere: the model raises its version, the card finds two now.
    QSignalSpy finished(model.get(), &FontLibraryViewModel::coverOperationFinished);
    model->addCover(
        QUrl::fromLocalFile(writePicture(
            folderPath(QStringLiteral("Pictures")) + QStringLiteral("/new.webp"), blue)),
        QStringLiteral("Keyed"), fonts);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    card.refresh();
    EXPECT_EQ(card.loadCount(), 2);
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.imageURLs()->size(), 2);
    EXPECT_TRUE(QFile::exists(QFileInfo(cover).path() + QStringLiteral("/Keyed cover-02.webp")));

    // Reused in the middle of a load: that load is dropped and the same family loads again.
    FontImagesCache::shared().invalidate();
    card.rebind(familyCard(QStringLiteral("Keyed")), false);
    card.rebind(familyCard(QStringLiteral("Keyed")), true);
    ASSERT_TRUE(card.isLoading());
    card.prepareForReuse();
    EXPECT_FALSE(card.isLoading());
    EXPECT_TRUE(card.lastTaskKey().isEmpty());
    const int loads = card.loadCount();
    card.bind(model.get(), familyCard(QStringLiteral("Keyed")), true);
    EXPECT_EQ(card.loadCount(), loads + 1);
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_FALSE(card.coverImage().isNull());
}

// The two families of one collection file each show their own covers, also on a card that is
// handed from one to the other.
TEST_F(GalleryTest, FamiliesOfOneCollectionShowTheirOwnCovers)
{
    const QString folder = folderPath(QStringLiteral("Collection"));
    const QString target = folder + QStringLiteral("/wqy-microhei.ttc");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"), target));
    const QList<Font> fonts = FontParser::parseFile(QUrl::fromLocalFile(target));
    ASSERT_EQ(fonts.size(), 2);
    const QString sans = fonts.at(0).familyName;
    const QString mono = fonts.at(1).familyName;
    ASSERT_NE(sans, mono);
    writeCover(QStringLiteral("Collection"), sans, 1, "png", red);
    writeCover(QStringLiteral("Collection"), mono, 1, "jpg", blue);
    writeCover(QStringLiteral("Collection"), mono, 2, "webp", green);
    showLibrary(fonts);

    GalleryCardItem& card = makeCard(sans);
    ASSERT_TRUE(waitLoaded(card));
    ASSERT_EQ(card.imageURLs()->size(), 1);
    EXPECT_TRUE(near(paintedCoverColor(card), red));
    card.prepareForReuse();
    card.bind(model.get(), familyCard(mono), true);
    ASSERT_TRUE(waitLoaded(card));
    ASSERT_EQ(card.imageURLs()->size(), 2);
    EXPECT_TRUE(near(paintedCoverColor(card), blue));
    // And back: the first family's answer now comes from the cache, still its own.
    card.prepareForReuse();
    card.bind(model.get(), familyCard(sans), true);
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.imageURLs()->size(), 1);
    EXPECT_TRUE(near(paintedCoverColor(card), red));
}

// A card given another family while its cover fades in shows the new family only; answers
// that arrive for the old one are dropped.
TEST_F(GalleryTest, ACardReusedDuringAFadeShowsItsOwnFamily)
{
    vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
    QList<Font> fonts = family(QStringLiteral("Fading"), QStringLiteral("Fading"));
    fonts += family(QStringLiteral("Next"), QStringLiteral("Next"), {serifSource});
    fonts += family(QStringLiteral("Bare"), QStringLiteral("Bare"), {boldSource});
    writeCover(QStringLiteral("Fading"), QStringLiteral("Fading"), 1, "jpg", red);
    writeCover(QStringLiteral("Fading"), QStringLiteral("Fading"), 2, "jpg", blue);
    writeCover(QStringLiteral("Next"), QStringLiteral("Next"), 1, "png", green);
    showLibrary(fonts);

    GalleryCardItem& card = makeCard(QStringLiteral("Fading"));
    ASSERT_TRUE(waitLoaded(card));
    ASSERT_TRUE(waitUntil([&] { return card.fadeProgress() >= 1.0; }));
    // The second cover is decoded already: moving onto it starts its fade at once.
    const QList<QUrl> covers = *card.imageURLs();
    ASSERT_FALSE(FontImagesCache::shared().imageNow(covers[1], 1024, QString()).isNull());
    card.cycleForPointer({300, 40});
    ASSERT_LT(card.fadeProgress(), 1.0);
    // And back to the first, which must be decoded again: its answer is still on its way when
    // the card is given another family.
    FontImagesCache::shared().invalidate();
    card.cycleForPointer({0, 40});
    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Next")), true);
    EXPECT_TRUE(card.coverImage().isNull());
    EXPECT_EQ(card.fadeProgress(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !card.coverImage().isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return card.fadeProgress() >= 1.0; }));
    EXPECT_TRUE(near(paintedCoverColor(card), green));
    // The old family's answer arrives and is dropped.
    ASSERT_TRUE(waitUntil([&] {
        return !FontImagesCache::shared()
                    .cachedImage(FontImagesCache::imageKey(covers[0], QString()))
                    .isNull();
    }));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(near(paintedCoverColor(card), green));

    // Reused again mid-fade for a family without covers: its own preview, nothing of the old.
    card.prepareForReuse();
    card.rebind(familyCard(QStringLiteral("Fading")), true);
    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Bare")), true);
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_TRUE(card.coverImage().isNull());
    EXPECT_TRUE(card.placeholder()->isVisible());
    EXPECT_EQ(card.placeholder()->inputs().font,
              PreviewFont::of(familyCard(QStringLiteral("Bare")).representativeFont()));
    EXPECT_EQ(card.scaler().copyCount(), 0);
}

TEST_F(GalleryTest, DroppedImagesAreOfferedAndFontFilesRefused)
{
    const QString dir = folderPath(QStringLiteral("Drops"));
    auto urls = [&](const QStringList& names) {
        QList<QUrl> list;
        for (const QString& name : names) {
            list << (name.contains(QLatin1String("://"))
                         ? QUrl(name)
                         : QUrl::fromLocalFile(dir + QLatin1Char('/') + name));
        }
        return list;
    };
    const struct {
        QStringList names;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("a.otf"), QStringLiteral("b.otf"), QStringLiteral("c.png")}, "c.png"},
        {{QStringLiteral("Upper.TTF")}, nullptr},
        {{QStringLiteral("collection.ttc"), QStringLiteral("face.ttf")}, nullptr},
        // The library model refuses it with its own message; the card offers it.
        {{QStringLiteral("notes.pdf")}, "notes.pdf"},
        {{QStringLiteral("first.jpg"), QStringLiteral("second.png")}, "first.jpg"},
        {{QStringLiteral("https://example.com/picture.png")}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString());
        QMimeData mime;
        mime.setUrls(urls(c.names));
        const std::optional<QUrl> url = GalleryContainerView::droppedImageURL(&mime);
        if (c.expected) {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(QFileInfo(url->toLocalFile()).fileName(), QString::fromLatin1(c.expected));
        } else {
            EXPECT_FALSE(url.has_value());
        }
    }
}

// An image dropped on a card lights its border while over it and becomes the family's next
// named cover beside its fonts; the card then shows it.
TEST_F(GalleryTest, ADroppedImageBecomesTheNextNamedCover)
{
    const QList<Font> fonts = family(QStringLiteral("Drop Target"), QStringLiteral("Target"));
    writeCover(QStringLiteral("Target"), QStringLiteral("Drop Target"), 1, "jpg", red);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Drop Target"));
    ASSERT_TRUE(waitLoaded(card));
    model->setSelectedFonts({familyCard(QStringLiteral("Drop Target")).representativeFont()});
    card.refresh();
    ASSERT_TRUE(card.isDrawnSelected());

    const QString photo =
        writePicture(folderPath(QStringLiteral("Pictures")) + QStringLiteral("/Photo.PNG"), green);
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(fonts.first().fileURL.toLocalFile()), QUrl::fromLocalFile(photo)});
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(card.isDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.isDropTargeted());
    EXPECT_TRUE(card.isDrawnSelected());

    QSignalSpy finished(model.get(), &FontLibraryViewModel::coverOperationFinished);
    QApplication::sendEvent(&card, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(card.isDropTargeted());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(model->errorMessage().has_value());
    const QString added =
        folderPath(QStringLiteral("Target")) + QStringLiteral("/Drop Target cover-02.png");
    EXPECT_TRUE(QFile::exists(added));
    EXPECT_TRUE(QFile::exists(photo));
    card.refresh();
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.imageURLs()->size(), 2);
    EXPECT_EQ(card.imageURLs()->last(), QUrl::fromLocalFile(added));

    // Font files alone pass over the card.
    QMimeData fontsOnly;
    fontsOnly.setUrls({fonts.first().fileURL});
    QDragEnterEvent fontEnter(at, Qt::CopyAction, &fontsOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &fontEnter);
    EXPECT_FALSE(fontEnter.isAccepted());
    EXPECT_FALSE(card.isDropTargeted());
}

// "Remove cover" trashes the family's named covers and nothing else: not an unnamed picture in
// the same folder, not another family's cover.
TEST_F(GalleryTest, RemoveCoverMovesOnlyTheFamilysNamedCoversToTheTrash)
{
    QList<Font> fonts = family(QStringLiteral("Keep Me"), QStringLiteral("Shared"));
    fonts += family(QStringLiteral("Drop Me"), QStringLiteral("Shared"), {serifSource});
    const QString mine =
        writeCover(QStringLiteral("Shared"), QStringLiteral("Drop Me"), 1, "png", red);
    const QString theirs =
        writeCover(QStringLiteral("Shared"), QStringLiteral("Keep Me"), 1, "png", green);
    const QString unnamed =
        writePicture(folderPath(QStringLiteral("Shared")) + QStringLiteral("/01.jpg"), blue);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Drop Me"));
    ASSERT_TRUE(waitLoaded(card));
    ASSERT_TRUE(card.hasScopedCover());

    std::unique_ptr<QMenu> menu(card.buildMenu());
    QAction* remove = menuAction(menu.get(), "ctxRemoveCover");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Remove cover"));
    QSignalSpy finished(model.get(), &FontLibraryViewModel::coverOperationFinished);
    remove->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(QFile::exists(env().dataHome() + QStringLiteral("/Trash/files/") +
                              QFileInfo(mine).fileName()));
    EXPECT_TRUE(QFile::exists(theirs));
    EXPECT_TRUE(QFile::exists(unnamed));
    // The raised version reloads the card: only the unnamed picture is left for it.
    card.refresh();
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.imageURLs(), QList<QUrl>{QUrl::fromLocalFile(unnamed)});
    EXPECT_FALSE(card.hasScopedCover());
}

TEST_F(GalleryTest, MenuFollowsTheFamilyItWasBuiltFor)
{
    QList<Font> fonts =
        family(QStringLiteral("Duo"), QStringLiteral("Duo"), {sansSource, boldSource});
    fonts += family(QStringLiteral("Single"), QStringLiteral("Single"), {serifSource});
    writeCover(QStringLiteral("Duo"), QStringLiteral("Duo"), 1, "png", red);
    showLibrary(fonts);
    const FontFamily duo = familyCard(QStringLiteral("Duo"));
    ASSERT_EQ(duo.members.size(), 2);

    GalleryCardItem& card = makeCard(QStringLiteral("Duo"));
    ASSERT_TRUE(waitLoaded(card));
    std::unique_ptr<QMenu> menu(card.buildMenu());
    EXPECT_EQ(menuTitles(menu.get()),
              QStringList(
                  {QStringLiteral("Activate"), QStringLiteral("Add to Favorites"),
                   QStringLiteral("-"), QStringLiteral("Export..."), QStringLiteral("Remove cover"),
                   QStringLiteral("Show all styles in this family"), QStringLiteral("-"),
                   QStringLiteral("Copy Font Name"), QStringLiteral("Show in File Manager")}));

    // The card is given another family while the menu is open: the items act on "Duo".
    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Single")), true);
    menuAction(menu.get(), "ctxFav")->trigger();
    for (const Font& member : duo.members) {
        EXPECT_TRUE(model->favoriteFonts().contains(member.fileURL));
    }
    menuAction(menu.get(), "ctxCopyName")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), duo.representativeFont().postScriptName);
    menuAction(menu.get(), "ctxShowFamily")->trigger();
    EXPECT_EQ(model->expandedFamily(), std::optional<QString>(QStringLiteral("Duo")));

    // With one member turned on, the menu offers to turn off, and turns off every member.
    model->setActivation(true, {duo.members.first()}, true);
    ASSERT_TRUE(waitUntil([&] { return model->isActivated(duo.members.first()); }));
    card.prepareForReuse();
    card.bind(model.get(), duo, true);
    menu.reset(card.buildMenu());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Deactivate"));
    EXPECT_EQ(menuAction(menu.get(), "ctxFav")->text(), QStringLiteral("Remove from Favorites"));
    menuAction(menu.get(), "ctxAct")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return !model->isActivated(duo.members.first()) && !model->isActivated(duo.members.last());
    }));

    // One member and no named cover: neither "Show all styles" nor "Remove cover".
    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Single")), true);
    ASSERT_TRUE(waitLoaded(card));
    menu.reset(card.buildMenu());
    EXPECT_EQ(menuAction(menu.get(), "ctxShowFamily"), nullptr);
    EXPECT_EQ(menuAction(menu.get(), "ctxRemoveCover"), nullptr);
}

// A family of the system's fonts shows the grey lock, disabled and visible without hover, and
// its menu starts with the favourite item.
TEST_F(GalleryTest, SystemFamiliesShowTheLockAndNoActivation)
{
    Font system;
    system.fileURL = QUrl::fromLocalFile(QString::fromLatin1(sansSource));
    system.familyName = QStringLiteral("DejaVu Sans");
    system.styleName = QStringLiteral("Book");
    system.postScriptName = QStringLiteral("DejaVuSans");
    showLibrary({system});
    GalleryCardItem& card = makeCard(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(card.activationButton()->iconName(), QStringLiteral("lock"));
    EXPECT_FALSE(card.activationButton()->isEnabled());
    EXPECT_EQ(card.activationButton()->opacity(), 1.0);
    EXPECT_EQ(card.favoriteButton()->opacity(), 0.0);
    std::unique_ptr<QMenu> menu(card.buildMenu());
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("ctxFav"));
    EXPECT_EQ(menuAction(menu.get(), "ctxAct"), nullptr);

    // A favourite shows its button without hover.
    model->setFavorite(true, {system});
    card.refresh();
    EXPECT_EQ(card.favoriteButton()->opacity(), 1.0);
    EXPECT_EQ(card.favoriteButton()->iconName(), QStringLiteral("icon-favorites-fill"));
}

// A click selects the family's representative font, Control adds or removes it; a double
// click on a cover opens the viewer at the cover on screen without touching the selection a
// second time; a double click elsewhere, or on a card without covers, only selects.
TEST_F(GalleryTest, ClicksSelectAndADoubleClickOnACoverOpensTheViewer)
{
    QList<Font> fonts = family(QStringLiteral("Clicked"), QStringLiteral("Clicked"));
    fonts += family(QStringLiteral("Other"), QStringLiteral("Other"), {serifSource});
    writeCover(QStringLiteral("Clicked"), QStringLiteral("Clicked"), 1, "png", red);
    writeCover(QStringLiteral("Clicked"), QStringLiteral("Clicked"), 2, "png", green);
    showLibrary(fonts);
    const Font clicked = familyCard(QStringLiteral("Clicked")).representativeFont();
    const Font other = familyCard(QStringLiteral("Other")).representativeFont();
    GalleryCardItem& card = makeCard(QStringLiteral("Clicked"));
    ASSERT_TRUE(waitLoaded(card));
    const QPoint onImage(250, 60);
    const QPoint onFooter(40, card.height() - 10);

    model->setSelectedFonts({other});
    click(&card, onFooter);
    EXPECT_EQ(model->selectedFonts(), QList<Font>{clicked});
    EXPECT_TRUE(card.isDrawnSelected());
    click(&card, onFooter, Qt::ControlModifier);
    EXPECT_TRUE(model->selectedFonts().isEmpty());
    model->setSelectedFonts({other});
    click(&card, onImage, Qt::ControlModifier);
    EXPECT_EQ(model->selectedFonts(), QList<Font>({other, clicked}));

    // Double click on the second cover: the viewer opens on it; the selection stays.
    enter(&card);
    hoverAt(&card, onImage.x(), onImage.y());
    ASSERT_EQ(card.currentImageIndex(), 1);
    doubleClick(&card, onImage, Qt::ControlModifier);
    ASSERT_TRUE(model->coverLightbox().has_value());
    EXPECT_EQ(model->coverLightbox()->index, 1);
    EXPECT_EQ(model->coverLightbox()->urls, *card.imageURLs());
    // Its first click removed the card from the selection; the second did not add it back.
    EXPECT_EQ(model->selectedFonts(), QList<Font>{other});

    model->setCoverLightbox(std::nullopt);
    doubleClick(&card, onFooter);
    EXPECT_FALSE(model->coverLightbox().has_value());
    EXPECT_EQ(model->selectedFonts(), QList<Font>{clicked});

    card.prepareForReuse();
    card.bind(model.get(), familyCard(QStringLiteral("Other")), true);
    ASSERT_TRUE(waitLoaded(card));
    doubleClick(&card, onImage);
    EXPECT_FALSE(model->coverLightbox().has_value());
    EXPECT_EQ(model->selectedFonts(), QList<Font>{other});
}

TEST_F(GalleryTest, DragsTheSelectionItBelongsToOrItsOwnFont)
{
    const QList<Font> fonts = makeFonts(4);
    showLibrary(fonts);
    GalleryCardItem& card = makeCard(QStringLiteral("Family 001"));
    auto dragged = [&] {
        std::unique_ptr<QMimeData> data(card.dragItems());
        return data ? fonttransfer::read(*data) : QList<Font>();
    };
    model->setSelectedFonts({fonts[0], fonts[1], fonts[2]});
    EXPECT_EQ(dragged(), QList<Font>({fonts[0], fonts[1], fonts[2]}));
    model->setSelectedFonts({fonts[0], fonts[2]});
    EXPECT_EQ(dragged(), QList<Font>{fonts[1]});
    EXPECT_FALSE(card.cardSnapshot().isNull());
}
