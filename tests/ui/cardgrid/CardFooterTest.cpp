/*
 * Tests the footer that a font card shows under the pointer, from pure geometry up to a live grid.
 * CardFooterLayout is checked as a function from widths to frames. The two sliders get events sent
 * straight to them, with callbacks counting the results. The footer is then built from font files
 * and hand-made families, and last used inside the cards of a grid. Outside a grid it needs
 * rebuild() for the family and then configure() for the shown member and weight before its mode,
 * chips or labels are read; choices come back through callbacks such as onWeight and
 * onSelectMember.
 */
#include "CardTestSupport.h"

#include "ui/cardgrid/CardFooterLayout.h"
#include "ui/cardgrid/CardFooterSliders.h"
#include "ui/cardgrid/FontCardFooterControls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;
using Mode = CardFooterLayout::Mode;

// The expected slider numbers share one scheme. The frame is 11 wider than the track on both
// sides, the value starts 8 after the track and has 54 up to the end of its column. Stepped
// weights at 176: the lead column is 37, the track starts 15 later at 52 and ends at 176 - 54 - 8
// = 114, so the frame has x 41 and width 62 + 22 = 84, and the value sits at 122.
TEST(CardFooterLayoutTest, DocumentedWidthsAndPositions)
{
    struct Case {
        const char* what;
        CardFooterLayout::Input in;
        int columns;
        bool lead, value, secondLead, secondValue, chips, discrete;
        QRectF slider;
        double valueX;
        QRectF secondSlider;
        double secondValueX;
        QRectF chipFrame;
    };
    // Two axes split the width into equal columns with 16 between them: at 400 each is (400 - 16)
    // / 2 = 192, so the second starts at 208. Both use the wider lead's column of 62 and start the
    // track 12 after it, at 74 and 282. Narrower strips drop the leads (340), then the values too
    // (220); at 100 only the first axis is left, with its value.
    auto axes = [](double width) {
        CardFooterLayout::Input in;
        in.width = width;
        in.mode = Mode::continuousW;
        in.leadWidth = 58.4;
        in.hasSecondAxis = true;
        in.secondLeadWidth = 30;
        return in;
    };
    // The chips need 40 + 48 + 44 and two gaps of 4, which is 140. At 176 they stand centred at
    // (176 - 140) / 2 = 18 without the lead; at 190 they get the 138 to the right of the lead,
    // from 52; at 130 the stepped slider takes their place.
    auto chips = [](double width) {
        CardFooterLayout::Input in;
        in.width = width;
        in.mode = Mode::discreteWChips;
        in.leadWidth = 35;
        in.valueHiddenBefore = true;
        in.chipWidths = {40, 48, 44};
        return in;
    };
    // One weight axis at the default card width, its name in English and in Russian.
    auto weightAxis = [](double leadWidth) {
        // With 54 for the value and 8 before it, the track ends at 126. A lead of 38 starts it at
        // 53 and leaves 73. A lead of 77 would start it at 92 and leave 34, under 60, so the lead
        // goes and the track takes all 126.
        CardFooterLayout::Input in;
        in.width = 188;
        in.mode = Mode::continuousW;
        in.leadWidth = leadWidth;
        return in;
    };
    // A lead that fits the column of 37 stays even beside a short track: the last case, at 130,
    // leaves only 68 - 52 = 16 and still shows it.
    CardFooterLayout::Input stepped;
    stepped.width = 176;
    stepped.mode = Mode::discreteWSlider;
    stepped.leadWidth = 35;
    // A lead label longer than 37 (the Russian word for weight) widens its column up to 80.
    CardFooterLayout::Input longLead = stepped;
    longLead.width = 220;
    longLead.leadWidth = 70;
    // ... but where that leaves the slider shorter than 60, the slider takes the row alone.
    CardFooterLayout::Input longLeadNarrow = longLead;
    longLeadNarrow.width = 190;
    longLeadNarrow.leadWidth = 75;
    const Case cases[] = {
        {"two labelled axes",
         axes(400),
         2,
         true,
         true,
         true,
         true,
         false,
         false,
         {63, 0, 78, 20},
         138,
         {271, 0, 78, 20},
         346,
         {}},
        {"two axes without leads",
         axes(340),
         2,
         false,
         true,
         false,
         true,
         false,
         false,
         {-11, 0, 122, 20},
         108,
         {167, 0, 122, 20},
         286,
         {}},
        {"two bare axes",
         axes(220),
         2,
         false,
         false,
         false,
         false,
         false,
         false,
         {-11, 0, 124, 20},
         48,
         {107, 0, 124, 20},
         166,
         {}},
        {"first axis alone, its lead too wide to leave room for the slider",
         axes(100),
         1,
         false,
         true,
         false,
         false,
         false,
         false,
         {-11, 0, 38 + 22, 20},
         46,
         {},
         0,
         {}},
        {"one axis, a short name",
         weightAxis(38),
         1,
         true,
         true,
         false,
         false,
         false,
         false,
         {42, 0, 73 + 22, 20},
         134,
         {},
         0,
         {}},
        {"one axis, a name that would leave the slider shorter than 60",
         weightAxis(77),
         1,
         false,
         true,
         false,
         false,
         false,
         false,
         {-11, 0, 126 + 22, 20},
         134,
         {},
         0,
         {}},
        {"stepped weights",
         stepped,
         1,
         true,
         true,
         false,
         false,
         false,
         true,
         {41, 0, 84, 20},
         122,
         {},
         0,
         {}},
        {"long lead",
         longLead,
         1,
         true,
         true,
         false,
         false,
         false,
         true,
         {74, 0, 95, 20},
         166,
         {},
         0,
         {}},
        {"long lead in a narrow strip",
         longLeadNarrow,
         1,
         false,
         true,
         false,
         false,
         false,
         true,
         {-11, 0, 150, 20},
         136,
         {},
         0,
         {}},
        {"chips without lead",
         chips(176),
         1,
         false,
         false,
         false,
         false,
         true,
         false,
         {-11, 0, 198, 20},
         176 - 8,
         {},
         0,
         {18, 0, 140, 20}},
        {"chips with lead",
         chips(190),
         1,
         true,
         false,
         false,
         false,
         true,
         false,
         {41, 0, 160, 20},
         190 - 8,
         {},
         0,
         {52, 0, 138, 20}},
        {"chips give way to the stepped slider",
         chips(130),
         1,
         true,
         true,
         false,
         false,
         false,
         true,
         {41, 0, 38, 20},
         76,
         {},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardFooterLayout::Output out = CardFooterLayout::compute(c.in);
        EXPECT_EQ(out.columns, c.columns);
        EXPECT_EQ(out.leadShown, c.lead);
        EXPECT_EQ(out.valueShown, c.value);
        EXPECT_EQ(out.secondLeadShown, c.secondLead);
        EXPECT_EQ(out.secondValueShown, c.secondValue);
        EXPECT_EQ(out.chipsShown, c.chips);
        EXPECT_EQ(out.discreteShown, c.discrete);
        EXPECT_EQ(out.slider, c.slider);
        // Compared even where the value is hidden: two bare axes at 220 have columns of 102, and
        // 102 - 54 gives 48.
        EXPECT_EQ(out.value.x(), c.valueX);
        if (c.columns == 2) {
            EXPECT_EQ(out.secondSlider, c.secondSlider);
            EXPECT_EQ(out.secondValue.x(), c.secondValueX);
        }
        if (c.chips) {
            EXPECT_EQ(out.chips, c.chipFrame);
        }
        // The same width laid out again gives the same result.
        const CardFooterLayout::Output again = CardFooterLayout::compute(c.in);
        EXPECT_EQ(again.slider, out.slider);
        EXPECT_EQ(again.leadShown, out.leadShown);
    }
    EXPECT_EQ(CardFooterLayout::compute(axes(400)).leadColumn, 62);
}

// Sends mouse events straight to a slider at height 10, the middle of its 20. sendEvent delivers
// before it returns, so a test can read the result on the next line, and the slider need not be
// shown.
class CardSliderTest : public ShellTest {
protected:
    static void press(QWidget* w, double x, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)),
                      Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void drag(QWidget* w, double x)
    {
        // A move has no button of its own, only the held one; without that it would be a plain
        // hover.
        QMouseEvent e(QEvent::MouseMove, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void release(QWidget* w, double x)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(CardSliderTest, PressesSnapToTheStepAndStayInRange)
{
    // A width of 222 leaves a track of 200 from 11 to 211, so one pixel is 4 units. x 51 is 100 +
    // 40 * 4 = 260 and snaps to 250; x 56 is 280 and snaps to 300. Positions 0 and 300 lie off the
    // track and give the ends of the range.
    CardContinuousSlider slider;
    slider.resize(222, 20);
    slider.rangeMin = 100;
    slider.rangeMax = 900;
    slider.step = 50;
    const std::pair<double, double> presses[] = {{11, 100},  {211, 900}, {0, 100},
                                                 {300, 900}, {51, 250},  {56, 300}};
    for (const auto& [x, value] : presses) {
        EXPECT_EQ(slider.valueAt(x), value) << "x " << x;
    }
    // Multiples of the step are counted from 0, then bounded.
    slider.rangeMin = 1;
    // At x 11 the raw 1 rounds to 0 and is raised to 1; at 211 the raw 999 rounds to 1000 and is
    // lowered to 999. Both ends stay reachable though neither is a multiple of 50.
    slider.rangeMax = 999;
    EXPECT_EQ(slider.valueAt(11), 1);
    EXPECT_EQ(slider.valueAt(211), 999);

    CardDiscreteSlider stepped;
    stepped.resize(222, 20);
    stepped.count = 5;
    const double ticks[] = {10.5, 60.5, 110.5, 160.5, 210.5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stepped.tickX(i), ticks[i]);
    }
    // Five stops stand 50 apart from 11 on, and the nearest one wins: (70 - 11) / 50 is 1.18 and
    // gives 1, (91 - 11) / 50 is 1.6 and gives 2.
    EXPECT_EQ(stepped.indexAt(70), 1);
    EXPECT_EQ(stepped.indexAt(91), 2);
    // One stop: presses choose nothing.
    int selected = 0;
    stepped.count = 1;
    stepped.onSelect = [&](int) { ++selected; };
    press(&stepped, 200);
    release(&stepped, 200);
    EXPECT_EQ(selected, 0);
    // A single stop leaves no gaps to divide the track into; its tick stands at the start.
    EXPECT_EQ(stepped.tickX(0), 10.5);
}

// Whatever the input, the slider's owner has to see the same sequence: one onBegin, an onChange
// for each new value, one onCommit, and no edit left open.
TEST_F(CardSliderTest, EveryKindOfEditBeginsAndCommitsOnce)
{
    struct Counts {
        int begins = 0;
        int commits = 0;
        int changes = 0;
    };
    auto make = [](CardContinuousSlider& slider, Counts& counts) {
        slider.resize(222, 20);
        slider.rangeMin = 100;
        slider.rangeMax = 900;
        slider.step = 50;
        // 400 puts the knob at 11 + 300 / 4 = 86. It is set before the callbacks, so the setup
        // counts nothing.
        slider.value = 400;
        slider.edit.onBegin = [&counts] { ++counts.begins; };
        slider.edit.onCommit = [&counts] { ++counts.commits; };
        slider.onChange = [&counts](double) { ++counts.changes; };
    };
    struct Edit {
        const char* what;
        std::function<void(CardContinuousSlider&)> run;
        int changes;
    };
    const Edit edits[] = {
        {"drag",
         [](CardContinuousSlider& s) {
             // From 400, x 51 snaps to 250, 111 is 500 and 161 is 700: three new values. The
             // release at 161 adds none.
             press(&s, 51);
             drag(&s, 53); // the same snapped value: no change
             drag(&s, 111);
             drag(&s, 161);
             release(&s, 161);
         },
         3},
        {"track click",
         [](CardContinuousSlider& s) {
             press(&s, 211);
             release(&s, 211);
         },
         1},
        {"click on the knob's own value",
         [](CardContinuousSlider& s) {
             // x 86 is 100 + 75 * 4 = 400, the value already set. Nothing changes, yet the press
             // still opens an edit and the release closes it.
             press(&s, 86);
             release(&s, 86);
         },
         0},
        {"wheel",
         [](CardContinuousSlider& s) {
             // The wheel turns a slider that has the keyboard focus (tabbed to).
             s.show();
             QApplication::setActiveWindow(&s);
             s.setFocus(Qt::TabFocusReason);
             ASSERT_TRUE(waitUntil([&] { return s.hasFocus(); }));
             // Three notches of 120, the usual angle of one wheel notch, must fall into one edit
             // though no press opens it.
             for (int i = 0; i < 3; ++i) {
                 QWheelEvent e(QPointF(50, 10), s.mapToGlobal(QPointF(50, 10)), QPoint(),
                               QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                               false);
                 QCoreApplication::sendEvent(&s, &e);
             }
             // The wheel has no release: the edit ends once it has been quiet.
             ASSERT_TRUE(waitUntil([&] { return !s.edit.isEditing(); }));
         },
         3},
        {"keys",
         [](CardContinuousSlider& s) {
             // A held key can repeat as pairs of release and press marked as auto-repeat. Only the
             // last, unmarked release may end the edit; if the repeated one did, this would count
             // two begins and two commits.
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
             QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
             QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
             QCoreApplication::sendEvent(&s, &down);
             QCoreApplication::sendEvent(&s, &repeatUp);
             QCoreApplication::sendEvent(&s, &repeat);
             QCoreApplication::sendEvent(&s, &up);
         },
         2},
        {"screen reader",
         [](CardContinuousSlider& s) {
             s.show();
             QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&s);
             ASSERT_NE(a, nullptr);
             ASSERT_NE(a->valueInterface(), nullptr);
             // Assistive tools set a value through this call. It has no start or end of its own,
             // so the slider has to open and close the edit around the one change.
             a->valueInterface()->setCurrentValue(700);
         },
         1},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        CardContinuousSlider slider;
        Counts counts;
        make(slider, counts);
        edit.run(slider);
        EXPECT_EQ(counts.begins, 1);
        EXPECT_EQ(counts.commits, 1);
        EXPECT_EQ(counts.changes, edit.changes);
        EXPECT_FALSE(slider.edit.isEditing());
    }
}

class CardFooterTest : public CardTest {};

// A variable font gets the continuous slider. Among static members the distinct weights decide:
// two or three give chips, four a stepped slider. With a single weight the styles are offered
// instead, two as chips and four on a slider.
TEST_F(CardFooterTest, ChoosesItsModeFromTheFamily)
{
    struct Case {
        const char* what;
        QList<Font> fonts;
        Mode mode;
        QStringList chips;
        // Compared in the two slider modes only; for chips the list of titles fixes the number.
        int stops;
    };
    // Weight chips are named by weight and not by the font's style name: DejaVuSans.ttf is Regular
    // among the three weights but Book among the styles, and the ExtraLight file appears as Light.
    // The order does not follow the files either: Book comes before Oblique though its file is
    // listed second.
    const QList<Case> cases = {
        {"variable font",
         family(QStringLiteral("Var"), {fixture(QStringLiteral("Variable-Regular.ttf"))}),
         Mode::continuousW,
         {},
         0},
        // An oblique of one of the weights adds no stop.
        {"four weights",
         family(QStringLiteral("Cantarell"), {cantarell(QStringLiteral("Cantarell-Light.otf")),
                                              cantarell(QStringLiteral("Cantarell-Regular.otf")),
                                              cantarell(QStringLiteral("Cantarell-Bold.otf")),
                                              cantarell(QStringLiteral("Cantarell-ExtraBold.otf")),
                                              dejavu(QStringLiteral("DejaVuSans-Oblique.ttf"))}),
         Mode::discreteWSlider,
         {},
         4},
        {"three weights",
         family(QStringLiteral("DejaVu"), {dejavu(QStringLiteral("DejaVuSans-Bold.ttf")),
                                           dejavu(QStringLiteral("DejaVuSans.ttf")),
                                           dejavu(QStringLiteral("DejaVuSans-ExtraLight.ttf"))}),
         Mode::discreteWChips,
         {QStringLiteral("Light"), QStringLiteral("Regular"), QStringLiteral("Bold")},
         3},
        {"styles of one weight",
         family(QStringLiteral("Oblique"), {dejavu(QStringLiteral("DejaVuSans-Oblique.ttf")),
                                            dejavu(QStringLiteral("DejaVuSans.ttf"))}),
         Mode::styleChips,
         {QStringLiteral("Book"), QStringLiteral("Oblique")},
         2},
        {"four styles of one weight",
         family(QStringLiteral("Cond"),
                {dejavu(QStringLiteral("DejaVuSans.ttf")),
                 dejavu(QStringLiteral("DejaVuSans-Oblique.ttf")),
                 dejavu(QStringLiteral("DejaVuSansCondensed.ttf")),
                 dejavu(QStringLiteral("DejaVuSansCondensed-Oblique.ttf"))}),
         Mode::styleSlider,
         {},
         4},
        {"collection",
         family(QStringLiteral("Three"), {fixture(QStringLiteral("Three.ttc"))}),
         Mode::discreteWChips,
         {QStringLiteral("Light"), QStringLiteral("Bold")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.fonts.isEmpty());
        FontFamily fam{c.fonts.first().familyName, c.fonts};
        FontCardFooterControls footer;
        footer.resize(400, 20);
        // rebuild() sets up the controls for the family, then configure() puts them on the shown
        // member and weight; nullopt means that no weight was chosen.
        footer.rebuild(fam);
        footer.configure(fam, fam.representativeFont(), std::nullopt);
        EXPECT_EQ(footer.mode(), c.mode);
        QStringList titles;
        for (ChipButton* chip : footer.chips()) {
            titles << chip->text();
        }
        EXPECT_EQ(titles, c.chips);
        if (c.mode == Mode::discreteWSlider || c.mode == Mode::styleSlider) {
            // The footer was never shown, so isVisible() would be false here; isVisibleTo() tells
            // whether the slider would appear along with it.
            EXPECT_TRUE(footer.discreteSlider()->isVisibleTo(&footer));
            EXPECT_EQ(footer.discreteSlider()->count, c.stops);
            EXPECT_EQ(footer.leadLabel()->text(), QStringLiteral("Weight"));
        }
        if (!c.chips.isEmpty()) {
            // The shown member's chip is the chosen one.
            int active = 0;
            for (ChipButton* chip : footer.chips()) {
                active += chip->isActive ? 1 : 0;
            }
            EXPECT_EQ(active, 1);
        }
    }
}

TEST_F(CardFooterTest, AxisSlidersShowValuesAndReportChoices)
{
    QList<Font> fonts =
        family(QStringLiteral("Var"), {fixture(QStringLiteral("Variable-Regular.ttf"))});
    ASSERT_EQ(fonts.size(), 1);
    FontFamily fam{QStringLiteral("Var"), fonts};
    FontCardFooterControls footer;
    footer.resize(400, 20);
    footer.show();
    footer.rebuild(fam);
    footer.configure(fam, fonts.first(), std::nullopt);
    EXPECT_EQ(footer.mode(), Mode::continuousW);
    EXPECT_EQ(footer.leadLabel()->text(), QStringLiteral("Weight"));
    EXPECT_EQ(footer.valueLabel()->text(), QStringLiteral("400"));
    EXPECT_EQ(footer.continuousSlider()->value, 400);
    EXPECT_EQ(footer.continuousSlider()->step, 50);
    // One usable axis: no second row.
    EXPECT_FALSE(footer.secondAxis().has_value());
    EXPECT_FALSE(footer.secondSlider()->isVisibleTo(&footer));

    // With a width axis as well, it gets a row of its own at its default.
    fonts.first().variationAxes =
        QList<VariationAxis>{{QStringLiteral("wght"), QStringLiteral("Weight"), 100, 900, 400},
                             {QStringLiteral("wdth"), QStringLiteral("Width"), 75, 125, 100}};
    // fam holds its own list of members, so the changed axes reach the footer only through a new
    // family and another rebuild().
    fam = FontFamily{QStringLiteral("Var"), fonts};
    footer.rebuild(fam);
    footer.configure(fam, fonts.first(), std::nullopt);
    ASSERT_TRUE(footer.secondAxis().has_value());
    EXPECT_EQ(footer.secondAxis()->tag, QStringLiteral("wdth"));
    EXPECT_EQ(footer.secondLead()->text(), QStringLiteral("Width"));
    EXPECT_EQ(footer.secondValue()->text(), QStringLiteral("100"));
    EXPECT_EQ(footer.secondSlider()->step, 3);
    EXPECT_TRUE(footer.secondSlider()->isVisibleTo(&footer));

    // A chosen value outside the axis: the knob stops at the end, the label says the value.
    footer.configure(fam, fonts.first(), 1000);
    EXPECT_EQ(footer.continuousSlider()->value, 900);
    EXPECT_EQ(footer.valueLabel()->text(), QStringLiteral("1000"));

    QList<double> weights;
    QList<std::pair<QString, double>> seconds;
    // A weight is reported as a bare number, but the second axis comes with its tag, since which
    // axis that is depends on the font.
    footer.onWeight = [&](double v) { weights << v; };
    footer.onSecondAxis = [&](const QString& tag, double v) { seconds << std::pair{tag, v}; };
    // setUserValue acts as an edit by the user: it calls back, and the footer updates its label by
    // itself without a new configure(), so the 1000 above gives way to 650.
    footer.continuousSlider()->setUserValue(650);
    footer.secondSlider()->setUserValue(75);
    EXPECT_EQ(weights, QList<double>{650});
    EXPECT_EQ(footer.valueLabel()->text(), QStringLiteral("650"));
    ASSERT_EQ(seconds.size(), 1);
    EXPECT_EQ(seconds.first().first, QStringLiteral("wdth"));
    EXPECT_EQ(footer.secondValue()->text(), QStringLiteral("75"));
}

TEST_F(CardFooterTest, StylesSortRegularFirstAndWeightsPickTheUprightMember)
{
    auto font = [](const QString& style, FontWeight weight, bool italic) {
        // Fonts made by hand fix weight, slant and order exactly. Path and PostScript name come
        // from the style, so members of different styles do not share them.
        Font f;
        f.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/") + style + QStringLiteral(".ttf"));
        f.familyName = QStringLiteral("F");
        f.styleName = style;
        f.postScriptName = QStringLiteral("F-") + style;
        f.weight = weight;
        f.isItalic = italic;
        return f;
    };
    const QList<Font> styles = {font(QStringLiteral("Bold"), FontWeight::bold, false),
                                font(QStringLiteral("Regular"), FontWeight::regular, false),
                                font(QStringLiteral("Italic"), FontWeight::regular, true),
                                font(QStringLiteral("Bold Italic"), FontWeight::bold, true)};
    QStringList order;
    // The regular style leads and the rest follow by name, not by weight: Italic, of regular
    // weight, comes last, after both bold ones.
    for (const Font& f : FontCardFooterControls::sortedMembers(styles)) {
        order << f.styleName;
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("Regular"), QStringLiteral("Bold"),
                                  QStringLiteral("Bold Italic"), QStringLiteral("Italic")}));

    // Bold Italic listed before Bold: choosing bold picks the upright one; a family whose only
    // bold is italic gets that one.
    const QList<Font> members = {font(QStringLiteral("Regular"), FontWeight::regular, false),
                                 font(QStringLiteral("Bold Italic"), FontWeight::bold, true),
                                 font(QStringLiteral("Bold"), FontWeight::bold, false)};
    const FontFamily fam{QStringLiteral("F"), members};
    FontCardFooterControls footer;
    footer.resize(400, 20);
    footer.rebuild(fam);
    footer.configure(fam, members.first(), std::nullopt);
    // Two distinct weights give two chips, Regular at 0 and Bold at 1; the index used below relies
    // on this.
    ASSERT_EQ(footer.mode(), Mode::discreteWChips);
    QStringList chosen;
    footer.onSelectMember = [&](const Font& f) { chosen << f.styleName; };
    footer.chips().at(1)->click();
    footer.chips().at(1)->click(); // the active chip chooses again
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("Bold"), QStringLiteral("Bold")}));

    const FontFamily italicBold{QStringLiteral("F"), {members.at(0), members.at(1)}};
    footer.rebuild(italicBold);
    footer.configure(italicBold, members.first(), std::nullopt);
    chosen.clear();
    footer.chips().at(1)->click();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Bold Italic")});
}

TEST_F(CardFooterTest, HoveredCardSwapsItsNameForTheFooterAndChoosesMembers)
{
    const QList<Font> fonts = family(QStringLiteral("DejaVu Trio"),
                                     {dejavu(QStringLiteral("DejaVuSans.ttf")),
                                      dejavu(QStringLiteral("DejaVuSans-Bold.ttf")),
                                      dejavu(QStringLiteral("DejaVuSans-ExtraLight.ttf"))});
    showFonts(fonts +
              family(QStringLiteral("Single"), {dejavu(QStringLiteral("DejaVuSerif.ttf"))}));
    makeGrid(1000, 700);
    NativeCardItem* card = cardFor(QStringLiteral("DejaVu Trio"));
    NativeCardItem* single = cardFor(QStringLiteral("Single"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(card->footerControls()->isVisible());
    hover(card, true);
    EXPECT_TRUE(card->footerControls()->isVisible());
    EXPECT_EQ(card->labelsOpacity(), 0);
    EXPECT_EQ(card->footerControls()->mode(), Mode::discreteWChips);

    // Choosing Bold draws the bold member.
    ChipButton* bold = card->footerControls()->chips().at(2);
    // Index 2 is Bold because chips run from light to heavy, though the files were given as
    // regular, bold, extra light. The check guards that index.
    ASSERT_EQ(bold->text(), QStringLiteral("Bold"));
    bold->click();
    ASSERT_TRUE(card->currentMember().has_value());
    EXPECT_EQ(card->currentMember()->styleName, QStringLiteral("Bold"));
    EXPECT_EQ(card->preview()->inputs().font.postScriptName, card->currentMember()->postScriptName);

    hover(card, false);
    EXPECT_FALSE(card->footerControls()->isVisible());
    EXPECT_EQ(card->labelsOpacity(), 1);
    // A single static face has nothing to choose: its name line stays.
    hover(single, true);
    EXPECT_FALSE(single->footerControls()->isVisible());
    EXPECT_EQ(single->labelsOpacity(), 1);
}

TEST_F(CardFooterTest, TheWheelOverAWeightSliderScrollsTheGridUntilTheSliderIsGrabbed)
{
    QList<Font> fonts =
        family(QStringLiteral("Cantarell"), {cantarell(QStringLiteral("Cantarell-Light.otf")),
                                             cantarell(QStringLiteral("Cantarell-Regular.otf")),
                                             cantarell(QStringLiteral("Cantarell-Bold.otf")),
                                             cantarell(QStringLiteral("Cantarell-ExtraBold.otf"))});
    // Enough families below it for the grid to scroll.
    showFonts(fonts + makeFonts(60));
    makeGrid(1000, 700);
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    NativeCardItem* card = cardFor(QStringLiteral("Cantarell"));
    ASSERT_NE(card, nullptr);
    hover(card, true);
    ASSERT_EQ(card->footerControls()->mode(), Mode::discreteWSlider);
    CardDiscreteSlider* slider = card->footerControls()->discreteSlider();
    ASSERT_TRUE(slider->isVisible());
    const int index = slider->index;

    // A notch down over the slider, delivered as QTest delivers its clicks, as from the window
    // system: to the widget under the pointer, passed on to its parents while none takes it.
    const QPointF at = QRectF(slider->rect()).center();
    // Captures by reference, so once slider is set again below, the same lambda turns the wheel
    // over the new one. The point is worked out once, from the first slider.
    auto wheel = [&] {
        QWheelEvent e(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // An event made by hand counts as sent by the program; this mark makes it count as coming
        // from the window system.
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(slider, &e);
    };
    wheel();
    EXPECT_GT(bar->value(), 0) << "the grid did not scroll";
    EXPECT_EQ(slider->index, index);

    // Once the slider is held (pressed), the wheel moves it instead of the grid.
    bar->setValue(0);
    // The grid has scrolled away and back, so card and slider are looked up again instead of
    // reusing the earlier pointers.
    settle();
    card = cardFor(QStringLiteral("Cantarell"));
    ASSERT_NE(card, nullptr);
    hover(card, true);
    slider = card->footerControls()->discreteSlider();
    ASSERT_TRUE(slider->isVisible());
    QTest::mousePress(slider, Qt::LeftButton, {}, at.toPoint());
    // Released before the wheel turns: having been pressed is enough, the button need not stay
    // down.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at.toPoint());
    // The centre lies about halfway between the second and third of the four stops, so whichever
    // the press picks, there is a lower one for the notch to go to. The index is read after the
    // press, which may itself have changed it.
    const int pressed = slider->index;
    wheel();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(slider->index, pressed - 1);
}
