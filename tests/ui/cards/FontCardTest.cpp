/*
 * Checks the font cards, the preview line they draw, the screen of similar fonts and the rows of
 * an opened family, all over one library model per test. Some tests call static helpers with
 * tables of numbers; the others build a widget on the model, act on it or on the model, and read
 * back the state of both. Most fonts are plain records made in memory, while real DejaVu files are
 * used where a preview has to load or a folder is scanned. Answers that come from background work
 * are waited for before they are checked.
 */
#include "../app/ShellTestSupport.h"

#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "support/Screenshots.h"
#include "support/TextAlerts.h"
#include "ui/cards/CardControls.h"
#include "ui/cards/FontCardView.h"
#include "ui/cards/PreviewView.h"
#include "ui/cards/SimilarFontsView.h"
#include "ui/detail/FontFamilyView.h"
#include "ui/kit/BurstIconButton.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Holds a fresh model for each test, without system font folders. Widgets are locals of the test
// body, so they are gone before TearDown deletes the model they were given.
class FontCardTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        model = std::make_unique<FontLibraryViewModel>(environment);
    }
    void TearDown() override
    {
        model.reset();
        ShellTest::TearDown();
    }
    // Makes a record without reading a file. Without `path` the URL is made up from family and
    // style, as in "/f/F-Bold.ttf", which also keeps two styles of a family apart. Tests that need
    // a drawn preview or a certain folder pass their own path.
    static Font font(const QString& family, const QString& style, FontWeight weight,
                     bool italic = false, const QString& path = QString())
    {
        Font f;
        f.familyName = family;
        f.styleName = style;
        f.weight = weight;
        f.isItalic = italic;
        f.postScriptName = family + QLatin1Char('-') + style;
        f.fileURL = FileURL::fromPath(
            path.isEmpty() ? QStringLiteral("/f/%1.ttf").arg(f.postScriptName) : path);
        return f;
    }
    // Lists the top level of a menu in order. Separators are left out, and a submenu counts as one
    // entry under its own title.
    static QStringList titles(const QMenu* menu)
    {
        QStringList list;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                list.append(action->text());
            }
        }
        return list;
    }
    std::unique_ptr<FontLibraryViewModel> model;
};

} // namespace

// Pins the numbers behind a card's layout: font size by mode and text length, card height by mode,
// and the lines a paragraph may take.
TEST_F(FontCardTest, SizesHeightsAndLineLimits)
{
    const struct {
        bool paragraph;
        double fontSize;
        int length;
        // In a paragraph, 28 becomes 14 for 100 characters, 12.6 for 140 and 10 for 400, while 16
        // gives 11 and not its half, 8. In one line the length does not matter: 28 stays 28 at 500
        // characters, and 200 is held to 140.
        double size;
    } sizes[] = {{true, 28, 100, 14}, {true, 28, 140, 12.6}, {true, 28, 400, 10},
                 {true, 16, 10, 11},  {false, 200, 5, 140},  {false, 28, 500, 28}};
    for (const auto& s : sizes) {
        EXPECT_NEAR(FontCardView::previewFontSize(s.paragraph, s.fontSize, QString(s.length, 'a')),
                    s.size, 1e-9);
    }
    EXPECT_NEAR(FontCardView::cardHeight(false, 28), 232.2, 1e-9);
    EXPECT_NEAR(FontCardView::cardHeight(true, 28), 308, 1e-9);
    const struct {
        double lineHeight;
        // In a card 308 high, nine lines of 18.9 take 170.1 and a tenth would need 189, so the
        // answer is 9. A line height of 100 leaves room for one, and a height of zero or below
        // also gives 1, so the result can be used as a line count without a check.
        int lines;
    } limits[] = {{18.9, 9}, {80, 2}, {100, 1}, {0, 1}, {-3, 1}};
    for (const auto& l : limits) {
        EXPECT_EQ(FontCardView::paragraphLineLimit(true, l.lineHeight, 308), l.lines);
    }
    // One-line mode gives 1 even with the numbers that allow nine lines in a paragraph.
    EXPECT_EQ(FontCardView::paragraphLineLimit(false, 18.9, 308), 1);
}

// Follows the order in which a card finds its text: its own, then the window's, then a sample
// sentence in a paragraph or the font's name in one line.
TEST_F(FontCardTest, DisplayTexts)
{
    Font latin = font(QStringLiteral("Sample Sans"), QStringLiteral("Bold"), FontWeight::bold);
    Font cyrillic = latin;
    cyrillic.supportsCyrillic = true;
    const QString english =
        QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789");
    const QString russian =
        QStringLiteral("Съешь ещё этих мягких французских булок, да выпей чаю. 0123456789");
    // Here `{}` means that the card has no text of its own, which is different from the empty
    // QString() passed further down. The Russian sentence needs both a font with Cyrillic and the
    // Russian interface; if either is missing, the English one is used.
    EXPECT_EQ(FontCardView::displayText(*model, cyrillic, {}, true, AppLanguage::english), english);
    EXPECT_EQ(FontCardView::displayText(*model, cyrillic, {}, true, AppLanguage::russian), russian);
    EXPECT_EQ(FontCardView::displayText(*model, latin, {}, true, AppLanguage::russian), english);
    EXPECT_EQ(FontCardView::displayText(*model, latin, {}, false, AppLanguage::english),
              QStringLiteral("Sample Sans Bold"));
    // The card's own text wins in one line, even empty; a paragraph ignores it.
    EXPECT_EQ(FontCardView::displayText(*model, latin, QString(), false, AppLanguage::english),
              QString());
    // From here on the window has a text, so the two calls below tell which of the two texts wins
    // in each mode.
    model->setPreviewText(QStringLiteral("Window"));
    EXPECT_EQ(FontCardView::displayText(*model, latin, QStringLiteral("Mine"), false,
                                        AppLanguage::english),
              QStringLiteral("Mine"));
    EXPECT_EQ(FontCardView::displayText(*model, latin, QStringLiteral("Mine"), true,
                                        AppLanguage::english),
              QStringLiteral("Window"));
}

// Covers the order of the style and weight choosers, the axis value a card passes on for a
// variable font, and how a position on either slider turns into a value.
TEST_F(FontCardTest, ChooserOrdersAndWeightAxis)
{
    const QList<Font> styles = {
        font(QStringLiteral("F"), QStringLiteral("Oblique"), FontWeight::regular),
        font(QStringLiteral("F"), QStringLiteral("Italic"), FontWeight::regular),
        font(QStringLiteral("F"), QStringLiteral("Condensed 10"), FontWeight::regular),
        font(QStringLiteral("F"), QStringLiteral("Condensed 2"), FontWeight::regular),
        font(QStringLiteral("F"), QStringLiteral("regular"), FontWeight::regular),
        font(QStringLiteral("F"), QStringLiteral("Regular"), FontWeight::regular)};
    QStringList order;
    for (const Font& f : FontCardView::sortedStyles(styles)) {
        order.append(f.styleName);
    }
    // "Regular" comes first, and only in this exact spelling: "regular" is sorted among the others
    // and ends up last. Numbers inside names compare by value, so "Condensed 2" stands before
    // "Condensed 10".
    EXPECT_EQ(order, QStringList({QStringLiteral("Regular"), QStringLiteral("Condensed 2"),
                                  QStringLiteral("Condensed 10"), QStringLiteral("Italic"),
                                  QStringLiteral("Oblique"), QStringLiteral("regular")}));
    EXPECT_EQ(FontCardView::sortedWeights({FontWeight::black, FontWeight::thin, FontWeight::bold}),
              QList<FontWeight>({FontWeight::thin, FontWeight::bold, FontWeight::black}));

    // A continuous control on a width axis still passes its value as "wght".
    Font variable = font(QStringLiteral("V"), QStringLiteral("Regular"), FontWeight::regular);
    variable.variationAxes =
        QList<VariationAxis>{VariationAxis{QStringLiteral("wdth"), QString(), 75, 125, 100}};
    const FontFamily family{QStringLiteral("V"), {variable}};
    // With no value picked, the axis's default of 100 is used.
    EXPECT_EQ(FontCardView::weightVariations(family, std::nullopt),
              (AxisSettings{{QStringLiteral("wght"), 100}}));
    EXPECT_EQ(FontCardView::weightVariations(family, 110.0),
              (AxisSettings{{QStringLiteral("wght"), 110}}));
    // A family without variation axes gives no settings at all, even when a value is passed.
    EXPECT_FALSE(FontCardView::weightVariations(FontFamily{QStringLiteral("F"), styles}, 3.0));

    // The track is 100 wide, for values from 100 to 900 in steps of 50. At 31 the raw value is 100
    // + 0.31 * 800 = 348, which goes to 350; 32 gives 356 and also 350; 38 gives 404 and so 400.
    // Positions off the track stop at its ends.
    const struct {
        double x;
        double value;
    } slider[] = {{0, 100}, {-20, 100}, {100, 900}, {140, 900}, {31, 350}, {32, 350}, {38, 400}};
    for (const auto& s : slider) {
        EXPECT_EQ(ContinuousSlider::valueAt(s.x, 100, 100, 900, 50), s.value) << s.x;
    }
    // With four stops spread from end to end, 50 of 100 is position 1.5 and goes up to stop 2,
    // while 16.6 is 0.498 and stays at stop 0.
    EXPECT_EQ(DiscreteWeightSlider::indexAt(50, 100, 4), 2);
    EXPECT_EQ(DiscreteWeightSlider::indexAt(16.6, 100, 4), 0);
}

// Follows the chosen font through picks of weight and style, then checks what a click on the card
// does to the model's selection.
TEST_F(FontCardTest, PickingStylesAndWeights)
{
    const Font italicBold =
        font(QStringLiteral("F"), QStringLiteral("Bold Italic"), FontWeight::bold, true);
    const Font bold = font(QStringLiteral("F"), QStringLiteral("Bold"), FontWeight::bold);
    const Font regular = font(QStringLiteral("F"), QStringLiteral("Regular"), FontWeight::regular);
    // The bold italic is listed first on purpose: the card must still start with Regular, and
    // picking bold must pass over the italic to reach the upright one.
    FontCardView card(*model, FontFamily{QStringLiteral("F"), {italicBold, regular, bold}});
    EXPECT_EQ(card.selectedFont(), regular);
    card.setWeightAxisValue(500.0);
    // The upright member of a weight wins, even after an italic one.
    card.selectWeight(FontWeight::bold);
    EXPECT_EQ(card.selectedFont(), bold);
    // The family has no black member, so the pick leaves the chosen font as it was.
    card.selectWeight(FontWeight::black);
    EXPECT_EQ(card.selectedFont(), bold);
    card.selectStyle(italicBold);
    EXPECT_EQ(card.selectedFont(), italicBold);
    // A pick shows the placeholder until the new file answers.
    EXPECT_FALSE(card.previewState().isReady());

    // A click selects exactly the shown font; Ctrl adds or removes it.
    card.handleCardClick(Qt::NoModifier);
    EXPECT_EQ(model->selectedFonts(), QList<Font>({italicBold}));
    // The selection now holds another font than the one shown, so the Ctrl click has to keep it
    // and append; the second Ctrl click takes out only the card's font.
    model->setSelectedFonts({regular});
    card.handleCardClick(Qt::ControlModifier);
    EXPECT_EQ(model->selectedFonts(), QList<Font>({regular, italicBold}));
    card.handleCardClick(Qt::ControlModifier);
    EXPECT_EQ(model->selectedFonts(), QList<Font>({regular}));
}

// Follows the card's own text: when it is stored, when it outlives a loss of focus, and what drops
// it.
TEST_F(FontCardTest, TypedTextStaysOnItsCardUntilTheWindowTextChanges)
{
    const Font regular = font(QStringLiteral("F"), QStringLiteral("Regular"), FontWeight::regular);
    FontCardView card(*model, FontFamily{QStringLiteral("F"), {regular}});
    // "F Regular" is what the card shows anyway, so it is not stored as a text of its own. If it
    // were, the card would stop following the window's text.
    card.storeEditedText(QStringLiteral("F Regular"));
    EXPECT_FALSE(card.localText().has_value());
    card.storeEditedText(QStringLiteral("typed"));
    EXPECT_EQ(card.localText(), QStringLiteral("typed"));
    card.previewFocusChanged(false);
    EXPECT_EQ(card.localText(), QStringLiteral("typed"));
    model->setPreviewText(QStringLiteral("new"));
    EXPECT_FALSE(card.localText().has_value());
    // An emptied line does not last: once the focus has left, the card has no text of its own and
    // shows the window's again.
    card.storeEditedText(QString());
    card.previewFocusChanged(false);
    EXPECT_FALSE(card.localText().has_value());
    EXPECT_EQ(card.currentDisplayText(), QStringLiteral("new"));
}

// Preview answers arrive asynchronously and may come out of order, so the card must go by its
// latest request alone.
TEST_F(FontCardTest, PreviewReadinessTakesOnlyTheNewestAnswer)
{
    const Font a = font(QStringLiteral("A"), QStringLiteral("Regular"), FontWeight::regular, false,
                        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    FontCardView card(*model, FontFamily{QStringLiteral("A"), {a}});
    // The first load has to finish here, so that the readiness checked below is not confused with
    // that of the constructor's own request.
    ASSERT_TRUE(waitUntil([&] { return card.previewState().isReady(); }));
    // A missing file answers false for the current request; an older request's answer, coming
    // later, changes nothing.
    const Font missing = font(QStringLiteral("A"), QStringLiteral("Gone"), FontWeight::regular,
                              false, env().path(QStringLiteral("gone.ttf")));
    card.loadPreview(missing);
    card.loadPreview(a);
    // Checked without waiting: the card has to be ready as soon as the font that already loaded is
    // asked for again.
    EXPECT_TRUE(card.previewState().isReady());
    // Without this wait the check below could pass simply because the late answer had not arrived
    // yet.
    vantyr::testing::settleBackgroundWork(); // the older request has been answered
    EXPECT_TRUE(card.previewState().isReady());
    // This time the missing file is the newest request, so its failure does count and the card
    // stops being ready.
    card.loadPreview(missing);
    EXPECT_TRUE(waitUntil([&] { return !card.previewState().isReady(); }));
}

// A view whose line is filled on a worker shows what a view drawing it itself shows, and after
// a new size or text it shows the line for those, never the picture made for the last ones.
TEST_F(FontCardTest, PreviewDrawnOnAWorkerMatchesTheOneDrawnInPlace)
{
    PreviewInputs inputs;
    inputs.font.path = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    inputs.text = QStringLiteral("Handgloves");
    inputs.baseSize = 30;
    // Both views live through all the steps, so a picture left over from the step before would
    // show up as a difference.
    PreviewView inPlace;
    PreviewView onWorker;
    onWorker.setDrawsOnWorker(true);
    auto picture = [](PreviewView& view) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; filling it with white makes two pictures comparable
        // and gives the ink count a plain ground.
        image.fill(Qt::white);
        view.render(&image);
        return image;
    };
    const struct {
        QSize size;
        QString text;
    } steps[] = {
        {QSize(320, 90), QStringLiteral("Handgloves")},
        {QSize(200, 70), QStringLiteral("Handgloves")},
        {QSize(200, 70), QStringLiteral("Quiz")},
        // Too long for its width even at the smallest size: cut with "…".
        {QSize(120, 70), QStringLiteral("Sphinx of black quartz, judge my vow")},
    };
    for (const auto& step : steps) {
        inputs.text = step.text;
        for (PreviewView* view : {&inPlace, &onWorker}) {
            view->resize(step.size);
            view->setInputs(inputs);
            // The views are not shown, so the preview is asked for here and not left to a paint
            // event.
            view->prefetch();
        }
        ASSERT_TRUE(
            waitUntil([&] { return inPlace.isPreviewReady() && onWorker.isPreviewReady(); }));
        // Drawn twice, the view in place keeps a picture too and copies it: the same pixels.
        picture(inPlace);
        const QImage expected = picture(inPlace);
        // Two blank pictures would be equal as well, so the expected one must first prove that it
        // has ink.
        EXPECT_GT(inkIn(expected, expected.rect()), 50) << qPrintable(step.text);
        EXPECT_EQ(picture(onWorker), expected) << qPrintable(step.text) << " " << step.size.width();
    }
}

// Reads the entries of the card's context menu, then follows one tag from its creation through the
// marks in the Tags submenu. The steps build on each other: the tag made here is the one whose
// marks are read later.
TEST_F(FontCardTest, ContextMenuAndTags)
{
    const Font one = font(QStringLiteral("F"), QStringLiteral("Regular"), FontWeight::regular);
    const Font two = font(QStringLiteral("F"), QStringLiteral("Bold"), FontWeight::bold);
    const Font other = font(QStringLiteral("G"), QStringLiteral("Regular"), FontWeight::regular);
    FontCardView card(*model, FontFamily{QStringLiteral("F"), {one, two}});
    // The menu is made without a parent, so the test owns it and deletes it.
    std::unique_ptr<QMenu> menu(card.makeContextMenu(nullptr));
    EXPECT_EQ(
        titles(menu.get()),
        QStringList({QStringLiteral("Activate"), QStringLiteral("Add to Favorites"),
                     QStringLiteral("Tags"), QStringLiteral("Export..."),
                     QStringLiteral("Show all styles in this family"),
                     QStringLiteral("Copy Font Name"), QStringLiteral("Show in File Manager")}));
    QMenu* tags = menu->findChild<QMenu*>(QStringLiteral("fontCardTagsMenu"));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(titles(tags),
              QStringList({QStringLiteral("No tags yet"), QStringLiteral("Create new tag…")}));

    // A system font has no activation entry; a one-member family no "Show all styles".
    const Font system = font(QStringLiteral("S"), QStringLiteral("Regular"), FontWeight::regular,
                             false, QStringLiteral("/Library/Fonts/S.ttf"));
    FontCardView lone(*model, FontFamily{QStringLiteral("S"), {system}});
    std::unique_ptr<QMenu> loneMenu(lone.makeContextMenu(nullptr));
    EXPECT_FALSE(titles(loneMenu.get()).contains(QStringLiteral("Activate")));
    EXPECT_FALSE(titles(loneMenu.get()).contains(QStringLiteral("Show all styles in this family")));
    // The card is not shown, so isVisible() would be false for its children whatever their state;
    // isHidden() tells whether the icon itself was hidden.
    EXPECT_FALSE(lone.lockIcon()->isHidden());

    // Tag targets: the selection when it holds the card's font among several.
    model->setSelectedFonts({one, other});
    EXPECT_EQ(FontCardView::menuTargetFonts(*model, one), QList<Font>({one, other}));
    // A font outside the selection is the only target, so using the menu on one card does not
    // touch fonts selected elsewhere.
    EXPECT_EQ(FontCardView::menuTargetFonts(*model, two), QList<Font>({two}));
    model->setSelectedFonts({one});
    EXPECT_EQ(FontCardView::menuTargetFonts(*model, one), QList<Font>({one}));

    model->setSelectedFonts({one, other});
    // A name of nothing but spaces makes no tag.
    card.createTagFromInput(QStringLiteral("   "));
    EXPECT_TRUE(model->tags().isEmpty());
    // The name is trimmed, put in lower case and its inner space becomes a hyphen. Both selected
    // fonts get the tag, although only one of them belongs to this card; 2 is the state when all
    // the fonts asked about have it.
    card.createTagFromInput(QStringLiteral("  Brand Kit\t"));
    ASSERT_EQ(model->tags().size(), 1);
    EXPECT_EQ(model->tags().first().name, QStringLiteral("brand-kit"));
    EXPECT_EQ(model->tagState({one, other}, model->tags().first().id), 2);
    // The marks are read from a newly made menu. reset() deletes the old one together with its
    // submenu, so `tags` has to be looked up again each time.
    menu.reset(card.makeContextMenu(nullptr));
    tags = menu->findChild<QMenu*>(QStringLiteral("fontCardTagsMenu"));
    EXPECT_EQ(titles(tags).first(), QStringLiteral("✓ #brand-kit"));
    // Some of the targets in the tag: the mixed mark, and a click adds it to all.
    model->setSelectedFonts({one, two});
    menu.reset(card.makeContextMenu(nullptr));
    tags = menu->findChild<QMenu*>(QStringLiteral("fontCardTagsMenu"));
    EXPECT_EQ(titles(tags).first(), QStringLiteral("⊟ #brand-kit"));
    tags->actions().first()->trigger();
    // Nothing selected: the tag holds the card's chosen font.
    EXPECT_EQ(model->tagState({card.selectedFont()}, model->tags().first().id), 2);
}

// Checks how the screen divides its width into columns, then takes it through loading, no results,
// results and the way back.
TEST_F(FontCardTest, SimilarFontsScreen)
{
    const struct {
        double width;
        double fontSize;
        int textLength;
        int count;
        // Gaps and margins are 12, so a width of 1000 leaves 976. Three columns share 976 - 24 =
        // 952, or 317.33 each; two share 964, or 482 each; five share 928, or 185.6 each. Larger
        // type or a longer text means fewer columns. A width of 10 is less than the margins, and
        // still gives one column of width 1.
        double columnWidth;
    } columns[] = {{1000, 28, 0, 3, 317.333333}, {1000, 28, 20, 2, 482}, {1000, 10, 0, 5, 185.6},
                   {300, 28, 0, 1, 276},         {1000, 160, 0, 1, 976}, {10, 28, 0, 1, 1}};
    for (const auto& c : columns) {
        const SimilarFontsView::Columns result = SimilarFontsView::columns(
            c.width, c.fontSize, QString(c.textLength, QLatin1Char('x')), 12, 12);
        EXPECT_EQ(result.count, c.count) << c.width << " " << c.fontSize;
        EXPECT_NEAR(result.width, c.columnWidth, 1e-3) << c.width << " " << c.fontSize;
    }

    const Font source = font(QStringLiteral("Source"), QStringLiteral("Bold"), FontWeight::bold);
    const Font a = font(QStringLiteral("A"), QStringLiteral("Regular"), FontWeight::regular);
    const Font b = font(QStringLiteral("B"), QStringLiteral("Regular"), FontWeight::regular);
    // The last argument says whether the search is still running; the results passed with it must
    // not show yet.
    model->setSimilarFontsState(source, {a, b}, true);
    SimilarFontsView view(*model, source);
    view.resize(900, 600);
    view.show();
    // Loading wins even with results.
    EXPECT_EQ(view.content()->currentWidget(), view.progress());
    // The view already exists, so from here on it has to follow the model's changes by itself.
    model->setSimilarFontsState(source, {}, false);
    EXPECT_EQ(view.content()->currentWidget(), view.emptyState());
    EXPECT_EQ(view.emptyState()->findChild<QLabel*>(QStringLiteral("similarEmptyMessage"))->text(),
              QStringLiteral("Could not find fonts similar to Source Bold"));
    model->setSimilarFontsState(source, {a, b}, false);
    ASSERT_EQ(view.cards().size(), 2);
    // Each card holds one font.
    EXPECT_EQ(view.cards().first()->family().members.size(), 1);
    EXPECT_EQ(view.content()->currentWidget(), static_cast<QWidget*>(view.grid()));
    // Going back clears the source font, the results and the loading flag together, so nothing of
    // this search is left in the model.
    view.findChild<QPushButton*>(QStringLiteral("similarBack"))->click();
    EXPECT_FALSE(model->similarToFont().has_value());
    EXPECT_TRUE(model->similarFonts().isEmpty());
    EXPECT_FALSE(model->isLoadingSimilar());
}

// Runs on two real faces of one family, scanned from a folder in the test's home, so the rows are
// built from parsed names and styles.
TEST_F(FontCardTest, FamilyViewRows)
{
    const QString dir = env().path(QStringLiteral("Lib"));
    QDir().mkpath(dir);
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                    QString::fromLatin1(name),
                                dir + QLatin1Char('/') + QString::fromLatin1(name)));
    }
    model->addFolder(FileURL::fromFolderPath(dir));
    // The folder is scanned in the background, and the view below needs both faces in the library
    // to make its two rows.
    ASSERT_TRUE(waitUntil([&] { return model->allFontsCache().size() == 2; }, 30000));
    // The view is given only the model and a size, so the family it lists has to be set in the
    // model beforehand.
    model->setExpandedFamily(QStringLiteral("DejaVu Sans"));
    FontFamilyView view(*model, 28);
    ASSERT_EQ(view.rows().size(), 2);
    FontFamilyRowView* row = view.rows().first();
    // The files lie in the test's home, outside the system folders, so the row offers activation
    // and has no lock.
    EXPECT_NE(row->activationButton(), nullptr);
    EXPECT_EQ(row->lockIcon(), nullptr);
    EXPECT_EQ(FontFamilyRowView::previewString(QString(), row->font()),
              row->font().familyName + QLatin1Char(' ') + row->font().styleName);
    // The preview line starts under the style name instead of being centred like a card's.
    EXPECT_TRUE(row->preview()->inputs().alignLeading);
    // Live slider moves under a quarter point are ignored; a stored size always counts.
    Q_EMIT model->liveFontSize(28.2);
    EXPECT_EQ(view.liveFontSize(), 28);
    Q_EMIT model->liveFontSize(28.3);
    EXPECT_EQ(view.liveFontSize(), 28.3);
    model->setFontSize(28.35);
    EXPECT_EQ(view.liveFontSize(), 28.35);
    // A click on the row selects its font; the favourite button only toggles the favourite.
    row->click();
    EXPECT_EQ(model->selectedFonts(), QList<Font>({row->font()}));
    row->favoriteButton()->click();
    EXPECT_TRUE(model->favoriteFonts().contains(row->font().fileURL));
    EXPECT_EQ(model->selectedFonts(), QList<Font>({row->font()}));

    // A font of the system folders shows the lock and no activation button.
    const Font system = font(QStringLiteral("S"), QStringLiteral("Bold"), FontWeight::bold, false,
                             QStringLiteral("/Library/Fonts/S-Bold.ttf"));
    FontFamilyRowView locked(system);
    EXPECT_EQ(locked.activationButton(), nullptr);
    EXPECT_NE(locked.lockIcon(), nullptr);
}

// The lock, and no activation, belong to fonts inside the system folders of this computer,
// whole folder names only: a folder whose name merely begins like one is the user's. The real
// face of a Debian package stands where it was installed; the others are the same face as it
// would be read from elsewhere.
TEST_F(FontCardTest, SystemFontsAreThoseInsideTheSystemFolders)
{
    const QString installed = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Parsing a real file gives the cases below true names and styles; only the URL is changed for
    // each, so the path alone decides the result.
    const QList<Font> parsed = FontParser::parseFile(FileURL::fromPath(installed));
    ASSERT_EQ(parsed.size(), 1);
    const QString home = env().path(QStringLiteral("Fonts/DejaVuSans.ttf"));
    QDir().mkpath(env().path(QStringLiteral("Fonts")));
    ASSERT_TRUE(QFile::copy(installed, home));
    const struct {
        QString path;
        bool system;
    } cases[] = {
        {installed, true},
        {QStringLiteral("/usr/local/share/fonts/DejaVuSans.ttf"), true},
        {QStringLiteral("/Library/Fonts/DejaVuSans.ttf"), true},
        {home, false},
        {QStringLiteral("/usr/share/fonts-extra/DejaVuSans.ttf"), false},
        {QStringLiteral("/usr/share/fontsX/DejaVuSans.ttf"), false},
        {QStringLiteral("/usr/share/fonts/../fonts-extra/DejaVuSans.ttf"), false},
        {QStringLiteral("/Library/FontsX/DejaVuSans.ttf"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        Font face = parsed.first();
        face.fileURL = FileURL::fromPath(c.path);
        EXPECT_EQ(FontCardView::isSystemFont(face), c.system);

        FontCardView card(*model, FontFamily{face.familyName, {face}});
        // The button and the lock are checked on a hovered card, so a hidden activation button
        // cannot be put down to the pointer being elsewhere.
        card.handleHover(true);
        std::unique_ptr<QMenu> menu(card.makeContextMenu(nullptr));
        EXPECT_EQ(titles(menu.get()).contains(QStringLiteral("Activate")), !c.system);
        EXPECT_EQ(card.lockIcon()->isHidden(), !c.system);
        EXPECT_EQ(card.activationButton()->isHidden(), c.system);

        FontFamilyRowView row(face);
        // A row has no widget at all for the part that does not apply, where the card keeps both
        // and hides one; hence the null checks here and isHidden() above.
        EXPECT_EQ(row.activationButton() == nullptr, c.system);
        EXPECT_EQ(row.lockIcon() != nullptr, c.system);
    }
}

// The card's "Create new tag…" asks in the program's alert: "New tag" as its heading with what
// the tag does under it, a field of 220 x 24 that has the keyboard, Create and Cancel, over the
// dimmed window. Return makes the tag and tags the card's font; Escape makes none.
TEST_F(FontCardTest, CreateNewTagAsksInTheProgramsAlert)
{
    const Font one = font(QStringLiteral("F"), QStringLiteral("Regular"), FontWeight::regular);
    const Font two = font(QStringLiteral("F"), QStringLiteral("Bold"), FontWeight::bold);
    FontCardView card(*model, FontFamily{QStringLiteral("F"), {one, two}});
    card.resize(360, 240);
    card.show();
    // The alert's field is answered from the keyboard, so the card's window has to be active
    // first.
    ASSERT_TRUE(activateWindow(card.windowHandle()));
    // Escape goes first: the model must still be without tags after it, and the single tag found
    // at the end can then come only from Return.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "Return" : "Escape");
        ASSERT_TRUE(
            chooseInContextMenu(&card, QPoint(card.width() / 2, card.height() / 2),
                                {QStringLiteral("Tags"), QStringLiteral("Create new tag…")}));
        QMessageBox* alert = shownAlert(QStringLiteral("newTagAlert"));
        expectTextAlertForm(alert, &card, QStringLiteral("New tag"),
                            QStringLiteral("Tag will be applied to selected fonts"),
                            QStringLiteral("Create"), QStringLiteral("Cancel"));
        EXPECT_EQ(Alert::textField(alert)->placeholderText(), QStringLiteral("Tag name…"));
        // The same name is typed in both rounds, so Escape is shown to discard a name that was
        // filled in, not just an empty field.
        answerTextAlert(alert, QStringLiteral("Brand Kit"),
                        accept ? AlertAnswer::returnKey : AlertAnswer::escapeKey,
                        QStringLiteral("Create"), QStringLiteral("Cancel"));
        if (!accept) {
            EXPECT_TRUE(model->tags().isEmpty());
        }
    }
    ASSERT_EQ(model->tags().size(), 1);
    EXPECT_EQ(model->tags().first().name, QStringLiteral("brand-kit"));
    // Nothing selected: the tag holds the card's chosen font.
    EXPECT_EQ(model->tagState({card.selectedFont()}, model->tags().first().id), 2);
}
