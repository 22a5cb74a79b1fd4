#include "DetailTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/DetailStyle.h"
#include "ui/detail/FontAxesSection.h"
#include "ui/detail/FontCoversSection.h"
#include "ui/kit/FlowLayout.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <functional>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class DetailPanelTest : public DetailTest {
protected:
    void SetUp() override
    {
        DetailTest::SetUp();
        FontImagesCache::shared().invalidate();
        panel = std::make_unique<DetailPanelView>();
        panel->resize(340, 900);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        DetailTest::TearDown();
    }
    void show(const std::optional<Font>& font, const QString& previewText = QString(),
              int coversVersion = 0, bool hidesCovers = false)
    {
        DetailPanelInputs inputs;
        inputs.font = font;
        inputs.previewText = previewText;
        inputs.coversVersion = coversVersion;
        inputs.hidesCoversSection = hidesCovers;
        panel->setInputs(inputs);
        settle();
    }
    // The panel on `font` in an active window short enough that it scrolls; its scroll area.
    QScrollArea* showScrolling(const Font& font)
    {
        panel->resize(340, 600);
        QApplication::setActiveWindow(panel.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        show(font);
        QScrollArea* scroll = panel->scrollArea();
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return scroll->verticalScrollBar()->maximum() > 300;
        })) << "the panel is taller than its window";
        return scroll;
    }
    QStringList chipTexts() const
    {
        QStringList texts;
        for (const QLabel* label :
             panel->languagesSection()->findChildren<QLabel*>(QStringLiteral("languageChip"))) {
            texts.append(label->text());
        }
        return texts;
    }
    QStringList infoValues() const
    {
        QStringList values;
        for (const QLabel* label :
             panel->infoSection()->findChildren<QLabel*>(QStringLiteral("infoValue"))) {
            values.append(label->text());
        }
        return values;
    }
    // Dark pixels of a widget as drawn now.
    static int ink(QWidget* widget)
    {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return count;
    }
    std::unique_ptr<DetailPanelView> panel;
};

} // namespace

TEST_F(DetailPanelTest, SampleTextAndReferenceValues)
{
    Font latin;
    latin.familyName = QStringLiteral("Sample Sans");
    Font cyrillic = latin;
    cyrillic.supportsCyrillic = true;
    const QString russian = QStringLiteral("Съешь ещё этих мягких французских булок, да выпей чаю");
    const QString english = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const struct {
        QString local;
        QString preview;
        Font font;
        AppLanguage language;
        QString shown;
    } cases[] = {
        {QString(), QString(), cyrillic, AppLanguage::russian, russian},
        {QString(), QString(), latin, AppLanguage::russian, english},
        {QString(), QString(), cyrillic, AppLanguage::english, english},
        {QString(), QStringLiteral(" "), cyrillic, AppLanguage::russian, QStringLiteral(" ")},
        {QStringLiteral("Mine"), QStringLiteral("Window"), latin, AppLanguage::english,
         QStringLiteral("Mine")},
        {QString(), QStringLiteral("Window"), latin, AppLanguage::english,
         QStringLiteral("Window")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetailPanelView::sampleText(c.local, c.preview, c.font, c.language), c.shown);
    }

    auto axis = [](const char* tag, double min, double def, double max) {
        return VariationAxis{QString::fromLatin1(tag), QString(), min, max, def};
    };
    Font variable;
    variable.variationAxes = QList<VariationAxis>{
        axis("wght", 100, 100, 900), axis("opsz", 14, 32, 32), axis("wdth", 100, 100, 100)};
    // The weight stands at 400 whatever its default; the width, which does not vary, is left
    // out; a stored value is passed as it is, even outside its axis.
    EXPECT_EQ(DetailPanelView::previewVariations(variable, {}),
              (AxisSettings{{QStringLiteral("wght"), 400}, {QStringLiteral("opsz"), 32}}));
    EXPECT_EQ(DetailPanelView::previewVariations(variable, {{QStringLiteral("wght"), 1200}}),
              (AxisSettings{{QStringLiteral("wght"), 1200}, {QStringLiteral("opsz"), 32}}));
    EXPECT_FALSE(DetailPanelView::previewVariations(latin, {}).has_value());
    EXPECT_EQ(FontAxesSection::referenceValue(axis("wght", 500, 600, 900)), 500);
    EXPECT_EQ(FontAxesSection::referenceValue(axis("wght", 100, 100, 300)), 300);
    EXPECT_EQ(FontAxesSection::referenceValue(axis("opsz", 14, 40, 32)), 32);
}

TEST_F(DetailPanelTest, FormatsNamingTextsAndSizes)
{
    const struct {
        const char* path;
        const char* format;
    } formats[] = {
        {"/f/A.OTF", "OpenType"}, {"/f/A.ttf", "TrueType"}, {"/f/A.ttc", "TrueType Collection"},
        {"/f/A.otc", "OTC"},      {"/f/A.woff2", "WOFF2"},  {"/f/A", ""}};
    for (const auto& f : formats) {
        EXPECT_EQ(DetailPanelView::formatName(QUrl::fromLocalFile(QString::fromLatin1(f.path))),
                  QString::fromLatin1(f.format));
    }
    Font font;
    EXPECT_FALSE(DetailPanelView::hasMetadataTexts(font));
    font.copyright = QString();
    EXPECT_FALSE(DetailPanelView::hasMetadataTexts(font));
    font.trademark = QStringLiteral("  ");
    EXPECT_TRUE(DetailPanelView::hasMetadataTexts(font));
    EXPECT_EQ(DetailPanelView::fileSizeText(QUrl::fromLocalFile(env().path("gone.ttf"))),
              QStringLiteral("Unknown"));
    EXPECT_EQ(DetailPanelView::fileSizeText(QUrl::fromLocalFile(QString::fromLatin1(plainSource))),
              QStringLiteral("760 kB"));
}

TEST_F(DetailPanelTest, EmptyStateAndPlainFont)
{
    show(std::nullopt);
    EXPECT_TRUE(panel->isShowingEmptyState());
    const QList<Font> dejavu = installFont(plainSource, QStringLiteral("Lib/DejaVu"));
    ASSERT_EQ(dejavu.size(), 1);
    show(dejavu.first());
    EXPECT_FALSE(panel->isShowingEmptyState());
    // No axes, no covers: the preview area comes first.
    EXPECT_TRUE(panel->axesSection()->isHidden());
    EXPECT_TRUE(panel->coversSection()->isHidden());
    EXPECT_EQ(chipTexts(), dejavu.first().supportedLanguages);
    EXPECT_EQ(panel->glyphPreviews().size(), 5);
    EXPECT_EQ(panel->metadataSection()->isHidden(),
              !DetailPanelView::hasMetadataTexts(dejavu.first()));
    // The size is read off the main thread; "…" stands for a file not read yet.
    EXPECT_EQ(panel->fileSizeLabel(QUrl::fromLocalFile(QStringLiteral("/elsewhere.ttf"))),
              QStringLiteral("…"));
    ASSERT_TRUE(waitUntil(
        [&] { return panel->fileSizeLabel(dejavu.first().fileURL) != QStringLiteral("…"); }));
    EXPECT_EQ(infoValues(), QStringList({dejavu.first().familyName, dejavu.first().styleName,
                                         dejavu.first().postScriptName, QStringLiteral("TrueType"),
                                         QStringLiteral("760 kB")}));
}

// Each naming-table row is heard as its title and then its text as the row shows it (the
// copyright without its "Copyright (c)", the licence by its short name), the text labelled by
// the title, never the title twice.
TEST_F(DetailPanelTest, ScreenReadersHearEachNamingTextUnderItsTitle)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    Font font = inter.first();
    font.copyright = QStringLiteral("Copyright (c) 2016 The Inter Project Authors");
    font.designer = QStringLiteral("Rasmus Andersson");
    font.manufacturer.reset();
    font.trademark.reset();
    font.license = QStringLiteral(
        "This Font Software is licensed under the SIL Open Font License, Version 1.1. This "
        "license is available with a FAQ at: https://openfontlicense.org");
    show(font);
    const QList<std::pair<QString, QString>> heard = {
        {QStringLiteral("Copyright"), QStringLiteral("2016 The Inter Project Authors")},
        {QStringLiteral("Designer"), QStringLiteral("Rasmus Andersson")},
        {QStringLiteral("License"), QStringLiteral("SIL Open Font License 1.1")},
    };
    const QList<QWidget*> rows =
        panel->metadataSection()->findChildren<QWidget*>(QStringLiteral("metadataRow"));
    ASSERT_EQ(rows.size(), heard.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& [title, text] = heard.at(i);
        SCOPED_TRACE(qPrintable(title));
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rows.at(i));
        ASSERT_TRUE(row);
        ASSERT_EQ(row->childCount(), 2);
        QAccessibleInterface* heading = row->child(0);
        QAccessibleInterface* value = row->child(1);
        EXPECT_EQ(heading->text(QAccessible::Name).toStdString(), title.toStdString());
        EXPECT_EQ(value->text(QAccessible::Name).toStdString(), text.toStdString());
        EXPECT_NE(value->text(QAccessible::Description).toStdString(), title.toStdString());
        const auto labels = value->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first().first->object(), heading->object());
    }
}

// The chips name the scripts as the font's record holds them ("Latin", "Cyrillic"), in every
// language.
TEST_F(DetailPanelTest, LanguageChipsNameTheScriptsAsStoredInTheRussianInterface)
{
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("ru"));
    LocalizationManager::shared().resetForTesting();
    const QList<Font> dejavu = installFont(plainSource, QStringLiteral("Lib/DejaVu"));
    ASSERT_EQ(dejavu.size(), 1);
    ASSERT_TRUE(dejavu.first().supportedLanguages.contains(QStringLiteral("Latin")));
    ASSERT_TRUE(dejavu.first().supportedLanguages.contains(QStringLiteral("Cyrillic")));
    show(dejavu.first());
    EXPECT_EQ(chipTexts(), dejavu.first().supportedLanguages);
}

// Return and Escape end the editing where it began: the focus goes back to the sample and the
// panel stays scrolled where it was, instead of the focus moving on to a control further down
// and the panel scrolling to it. "Reset text", which takes no focus, closes the field the same way.
TEST_F(DetailPanelTest, EndingTheEditWithAKeyKeepsTheFocusAndTheScrollPosition)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    QScrollArea* scroll = showScrolling(inter.first());
    ASSERT_FALSE(HasFailure());
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"Return", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Reset text", [&] { QTest::mouseClick(panel->resetTextButton(), Qt::LeftButton); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
        ASSERT_TRUE(panel->isEditingPreview());
        ASSERT_TRUE(waitUntil([&] { return panel->sampleEditor()->hasFocus(); }));
        QTest::keyClicks(panel->sampleEditor(), QStringLiteral("!"));
        settle();
        const int scrolled = scroll->verticalScrollBar()->value();
        const int resetY = panel->resetTextButton()->mapTo(panel.get(), QPoint(0, 0)).y();
        end();
        settle();
        EXPECT_FALSE(panel->isEditingPreview());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, panel->sampleButton())
            << (focus ? qPrintable(focus->objectName() + " " + focus->accessibleName())
                      : "no focus");
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        EXPECT_EQ(panel->resetTextButton()->mapTo(panel.get(), QPoint(0, 0)).y(), resetY);
        if (QLatin1String(name) == QLatin1String("Escape")) {
            // What was typed stays the panel's text until "Reset text".
            EXPECT_TRUE(panel->localPreviewText().endsWith(QStringLiteral("!!")));
        }
    }
    EXPECT_TRUE(panel->localPreviewText().isEmpty());
}

// An edit ends with the keyboard on the sample, so the next one starts from there: by a click, by
// Space on the sample that kept the focus, or by Space after Tab came back to it. Each time the
// field opens where the sample is, the panel stays where it was, and what is typed goes into it.
TEST_F(DetailPanelTest, EveryEditOpensWhereTheSampleIsWithThePanelStill)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    QScrollArea* scroll = showScrolling(inter.first());
    ASSERT_FALSE(HasFailure());
    // A little down, so that a jump either way shows; the sample stays well inside the view.
    scroll->verticalScrollBar()->setValue(20);
    settle();
    const int position = scroll->verticalScrollBar()->value();
    ASSERT_EQ(position, 20);

    const auto nameOf = [](const QWidget* w) {
        return w ? w->objectName() + QLatin1Char(' ') + w->accessibleName()
                 : QStringLiteral("none");
    };
    const std::pair<const char*, std::function<void()>> openings[] = {
        {"a click", [&] { clickThroughWindow(panel->sampleButton()); }},
        {"Space on the sample", [] { press(Qt::Key_Space); }},
        {"Shift+Tab, Tab and Space",
         [&] {
             press(Qt::Key_Tab, Qt::ShiftModifier);
             ASSERT_TRUE(tabTo(panel.get(), panel->sampleButton()));
             press(Qt::Key_Space);
         }},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& [name, open] : openings) {
            SCOPED_TRACE(::testing::Message() << name << ", round " << round + 1);
            // The first opening starts with the keyboard elsewhere; every later one where the
            // edit before it left it, on the sample.
            if (round > 0 || QLatin1String(name) != QLatin1String("a click")) {
                ASSERT_EQ(QApplication::focusWidget(), panel->sampleButton())
                    << qPrintable(nameOf(QApplication::focusWidget()));
            }
            open();
            settle();
            ASSERT_TRUE(panel->isEditingPreview());
            EXPECT_EQ(scroll->verticalScrollBar()->value(), position);
            QWidget* focus = QApplication::focusWidget();
            EXPECT_EQ(focus, panel->sampleEditor()) << qPrintable(nameOf(focus));
            ASSERT_TRUE(waitUntil([&] {
                settle();
                return panel->sampleEditor()->isVisible() && panel->sampleEditor()->height() > 0;
            }));
            const QRect field(panel->sampleEditor()->mapTo(scroll->viewport(), QPoint(0, 0)),
                              panel->sampleEditor()->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(field))
                << "the field is at " << field.y() << ".." << field.bottom() << " of a view "
                << scroll->viewport()->height() << " high";
            const QString before = panel->sampleEditor()->text();
            press(Qt::Key_Z);
            EXPECT_EQ(panel->sampleEditor()->text(), before + QStringLiteral("z"));
            press(round % 2 ? Qt::Key_Escape : Qt::Key_Return);
            settle();
            ASSERT_FALSE(panel->isEditingPreview());
            EXPECT_EQ(scroll->verticalScrollBar()->value(), position);
        }
    }
}

TEST_F(DetailPanelTest, CjkCollectionFacesShareTheirFile)
{
    const QList<Font> faces = installFont(cjkSource, QStringLiteral("Lib/Wqy"));
    ASSERT_GE(faces.size(), 2);
    show(faces.at(0));
    EXPECT_TRUE(chipTexts().contains(QStringLiteral("Chinese")));
    ASSERT_TRUE(waitUntil(
        [&] { return panel->fileSizeLabel(faces.at(0).fileURL) != QStringLiteral("…"); }));
    EXPECT_EQ(infoValues().at(3), QStringLiteral("TrueType Collection"));
    // The other face of the same file: the size stays, with no "…" in between.
    show(faces.at(1));
    EXPECT_NE(infoValues().at(4), QStringLiteral("…"));
    EXPECT_EQ(infoValues().at(2), faces.at(1).postScriptName);
    // The glyph rows of a face with tens of thousands of glyphs are shaped on a worker and
    // arrive; the two Cyrillic rows are there too.
    const QList<NativeFontPreview*> rows = panel->glyphPreviews();
    for (NativeFontPreview* row : rows) {
        row->prefetch();
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(rows.begin(), rows.end(),
                               [](NativeFontPreview* r) { return r->isPreviewReady(); });
        },
        20000));
    EXPECT_EQ(rows.at(3)->inputs().text.size(), 33);
}

TEST_F(DetailPanelTest, AxisSlidersChangeTheDrawnSample)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    show(inter.first(), QStringLiteral("Hamburg"));
    FontAxesSection* axes = panel->axesSection();
    ASSERT_FALSE(axes->isHidden());
    QSlider* weight = axes->slider(QStringLiteral("wght"));
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(axes->valueLabel(QStringLiteral("wght"))->text(), QStringLiteral("400"));
    EXPECT_TRUE(axes->resetButton()->isHidden());
    NativeFontPreview* sample = panel->sampleButton()->preview();
    ASSERT_TRUE(waitUntil(
        [&] {
            sample->prefetch();
            return sample->isPreviewReady();
        },
        20000));
    const int regularInk = ink(sample);

    weight->setValue(weight->maximum());
    EXPECT_GT(panel->axisValues().value(QStringLiteral("wght")), 850);
    EXPECT_FALSE(axes->resetButton()->isHidden());
    EXPECT_EQ(sample->inputs().variations->value(QStringLiteral("wght")),
              panel->axisValues().value(QStringLiteral("wght")));
    ASSERT_TRUE(waitUntil(
        [&] {
            sample->prefetch();
            return sample->isPreviewReady();
        },
        20000));
    // The heaviest weight puts clearly more ink on the page.
    EXPECT_GT(ink(sample), regularInk * 13 / 10);

    axes->resetButton()->click();
    EXPECT_TRUE(axes->resetButton()->isHidden());
    EXPECT_EQ(panel->axisValues().value(QStringLiteral("wght")), 400);
    EXPECT_EQ(axes->valueLabel(QStringLiteral("wght"))->text(), QStringLiteral("400"));

    // Another font file empties the settings; the empty state in between does not.
    weight->setValue(weight->maximum());
    show(std::nullopt);
    show(inter.first(), QStringLiteral("Hamburg"));
    EXPECT_FALSE(panel->axisValues().isEmpty());
    const QList<Font> dejavu = installFont(plainSource, QStringLiteral("Lib/DejaVu"));
    show(dejavu.first());
    EXPECT_TRUE(panel->axisValues().isEmpty());
}

// A screen reader reads an axis in the axis' own numbers, as its row shows them, not in the
// slider's steps, and sets it in them.
TEST_F(DetailPanelTest, ScreenReadersHearTheAxisValues)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    show(inter.first());
    FontAxesSection* axes = panel->axesSection();
    QSlider* weight = axes->slider(QStringLiteral("wght"));
    ASSERT_NE(weight, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(weight);
    ASSERT_TRUE(accessible && accessible->valueInterface());
    QAccessibleValueInterface* value = accessible->valueInterface();
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(value->currentValue().toDouble(), 400.0);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("400"));
    EXPECT_EQ(value->minimumValue().toDouble(), 100.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 900.0);
    value->setCurrentValue(700.0);
    EXPECT_EQ(axes->valueLabel(QStringLiteral("wght"))->text(), QStringLiteral("700"));
    EXPECT_EQ(panel->axisValues().value(QStringLiteral("wght")), 700.0);
    EXPECT_EQ(value->currentValue().toDouble(), 700.0);
}

TEST_F(DetailPanelTest, AxesSectionRules)
{
    const QList<VariationAxis> axes = {
        VariationAxis{QStringLiteral("wght"), QString(), 100, 900, 100},
        VariationAxis{QStringLiteral("ital"), QString(), 0, 1, 0}};
    const struct {
        AxisSettings values;
        bool changed;
    } cases[] = {
        {{}, false},
        {{{QStringLiteral("wght"), 400.001}}, false},
        {{{QStringLiteral("wght"), 400.0011}}, true},
        {{{QStringLiteral("ital"), 0.5}}, true},
        {{{QStringLiteral("XTRA"), 5}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontAxesSection::hasChanges(axes, c.values), c.changed);
    }
    EXPECT_FALSE(FontAxesSection::hasChanges({}, {}));
    EXPECT_EQ(FontAxesSection::resetValues(axes),
              (AxisSettings{{QStringLiteral("wght"), 400}, {QStringLiteral("ital"), 0}}));
    // Reset replaces the whole map: a tag of no axis goes too. One slider moves one entry.
    FontAxesSection section;
    AxisSettings reported;
    section.onChange = [&](const AxisSettings& v) { reported = v; };
    section.setAxes(axes, {{QStringLiteral("XTRA"), 5}, {QStringLiteral("ital"), 1}});
    EXPECT_EQ(section.valueLabel(QStringLiteral("ital"))->text(), QStringLiteral("1.00"));
    section.slider(QStringLiteral("ital"))->setValue(FontAxesSection::sliderSteps / 2);
    EXPECT_EQ(reported, (AxisSettings{{QStringLiteral("XTRA"), 5}, {QStringLiteral("ital"), 0.5}}));
    EXPECT_EQ(section.valueLabel(QStringLiteral("ital"))->text(), QStringLiteral("0.50"));
    section.reset();
    EXPECT_EQ(reported, FontAxesSection::resetValues(axes));
}

TEST_F(DetailPanelTest, EditingTheSample)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    const QList<Font> dejavu = installFont(plainSource, QStringLiteral("Lib/DejaVu"));
    show(inter.first(), QStringLiteral("Window text"));
    EXPECT_TRUE(panel->resetTextButton()->isHidden());
    // A click opens the field holding the text on screen, focused; the panel now has its own
    // text, so "Reset text" shows.
    QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isEditingPreview());
    EXPECT_EQ(panel->sampleEditor()->text(), QStringLiteral("Window text"));
    EXPECT_FALSE(panel->resetTextButton()->isHidden());
    QTest::keyClicks(panel->sampleEditor(), QStringLiteral("!"));
    EXPECT_EQ(panel->localPreviewText(), QStringLiteral("Window text!"));
    QTest::keyClick(panel->sampleEditor(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isEditingPreview());
    EXPECT_EQ(panel->sampleButton()->preview()->inputs().text, QStringLiteral("Window text!"));

    // Another font closes the field and keeps the text.
    QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
    show(dejavu.first(), QStringLiteral("Window text"));
    EXPECT_FALSE(panel->isEditingPreview());
    EXPECT_EQ(panel->sampleButton()->preview()->inputs().text, QStringLiteral("Window text!"));

    // Cleared and submitted: back to the window's text, without "Reset text".
    QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
    panel->sampleEditor()->selectAll();
    QTest::keyClick(panel->sampleEditor(), Qt::Key_Backspace);
    QTest::keyClick(panel->sampleEditor(), Qt::Key_Return);
    EXPECT_FALSE(panel->isEditingPreview());
    EXPECT_TRUE(panel->resetTextButton()->isHidden());
    EXPECT_EQ(panel->sampleButton()->preview()->inputs().text, QStringLiteral("Window text"));

    // "Reset text" while the field is open closes it and drops the panel's own text.
    QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
    QTest::keyClicks(panel->sampleEditor(), QStringLiteral("?"));
    panel->resetTextButton()->click();
    EXPECT_FALSE(panel->isEditingPreview());
    EXPECT_TRUE(panel->localPreviewText().isEmpty());
}

// The field that edits the sample is the sample itself: the same 28-point paragraph in the font,
// as many lines high as the text takes, up to four; a click on a line puts the caret there.
TEST_F(DetailPanelTest, TheSampleIsEditedAtItsSizeOnItsLines)
{
    const QList<Font> inter = installFont(variableSource, QStringLiteral("Lib/Inter"));
    ASSERT_FALSE(inter.isEmpty());
    show(inter.first(), QStringLiteral("The quick brown fox jumps over the lazy dog"));
    NativeFontPreview* sample = panel->sampleButton()->preview();
    ASSERT_TRUE(waitUntil([&] {
        sample->prefetch();
        return sample->isPreviewReady();
    }));
    const int sampleLines = sample->lineCount(sample->width());
    ASSERT_GE(sampleLines, 2) << "the sample wraps in a panel this narrow";
    ASSERT_TRUE(waitUntil([&] {
        return panel->sampleButton()->height() ==
               panel->sampleButton()->heightForWidth(panel->sampleButton()->width());
    }));
    const int sampleHeight = panel->sampleButton()->height();

    QTest::mouseClick(panel->sampleButton(), Qt::LeftButton);
    EditableFontPreview* editor = panel->sampleEditor();
    ASSERT_TRUE(panel->isEditingPreview());
    ASSERT_TRUE(waitUntil([&] { return editor->isPreviewReady() && editor->isVisible(); }));
    EXPECT_EQ(editor->drawnSize(), DetailPanelView::sampleSize);
    ASSERT_TRUE(waitUntil([&] { return editor->height() == sampleHeight; }));
    EXPECT_EQ(editor->lineCount(), sampleLines);

    // More text, more lines, up to four; then the field keeps its height.
    const int lineHeight = int(std::lround(sample->lineDistance()));
    QTest::keyClicks(editor, QStringLiteral(" and then over the quick brown fox again"));
    ASSERT_TRUE(waitUntil([&] { return editor->isPreviewReady() && editor->lineCount() >= 4; }));
    ASSERT_TRUE(waitUntil([&] { return editor->height() >= sampleHeight + lineHeight; }));
    QTest::keyClicks(editor, QStringLiteral(", and over and over the lazy dog until the end"));
    ASSERT_TRUE(waitUntil([&] { return editor->isPreviewReady() && editor->lineCount() > 4; }));
    ASSERT_TRUE(
        waitUntil([&] { return editor->height() == editor->heightForWidth(editor->width()); }));
    const int fourLines = editor->height();
    EXPECT_LE(fourLines, sampleHeight + (4 - sampleLines) * lineHeight + 1);
    EXPECT_GE(fourLines, sampleHeight + (4 - sampleLines) * lineHeight - 1);
    EXPECT_EQ(panel->localPreviewText().size(), editor->text().size());

    // A click at the start of the second line puts the caret after the first one.
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(2, 0));
    const int firstLineStart = editor->cursorPosition();
    const int top =
        int(std::ceil(editor->heightForWidth(editor->width()) - 4 * sample->lineDistance()) / 2);
    QTest::mouseClick(editor, Qt::LeftButton, {},
                      QPoint(2, top + int(sample->lineDistance() * 1.5)));
    EXPECT_GT(editor->cursorPosition(), firstLineStart + 5);
    // Return ends the editing; the sample shows the whole text again.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(panel->isEditingPreview());
    EXPECT_EQ(sample->inputs().text, editor->text());
}

TEST_F(DetailPanelTest, CoversFollowTheLookUpAndTheCounter)
{
    const QList<Font> inter = installFont(plainSource, QStringLiteral("Lib/Covered"));
    const QString family = inter.first().familyName;
    writeCovers(QStringLiteral("Lib/Covered"), family, 2, QSize(400, 300));
    show(inter.first());
    ASSERT_TRUE(waitUntil([&] { return panel->coverURLs().size() == 2; }));
    EXPECT_FALSE(panel->coversSection()->isHidden());
    CoverCarousel* carousel = panel->carousel();
    ASSERT_TRUE(waitUntil([&] { return !carousel->currentImage().isNull(); }));

    // The gallery shows covers already: the carousel hides, the list is still loaded.
    show(inter.first(), QString(), 0, true);
    EXPECT_TRUE(panel->coversSection()->isHidden());
    EXPECT_EQ(panel->coverURLs().size(), 2);

    // A raised counter loads again: the cached list is gone after the model's invalidation.
    writeCovers(QStringLiteral("Lib/Covered"), family, 3, QSize(400, 300));
    FontImagesCache::shared().invalidate();
    DetailPanelInputs raised;
    raised.font = inter.first();
    raised.coversVersion = 1;
    raised.hidesCoversSection = true;
    panel->setInputs(raised);
    // Emptied at once, before the new answer.
    EXPECT_TRUE(panel->coverURLs().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return panel->coverURLs().size() == 3; }));

    // A click opens the viewer at the cover on screen.
    show(inter.first(), QString(), 1, false);
    QList<QUrl> opened;
    int openedAt = -1;
    panel->onOpenCovers = [&](const QList<QUrl>& urls, int index) {
        opened = urls;
        openedAt = index;
    };
    carousel->resize(300, 216);
    carousel->updateIndexForPointer(250);
    EXPECT_EQ(carousel->currentIndex(), 2);
    QTest::mouseClick(carousel, Qt::LeftButton, {}, QPoint(250, 100));
    EXPECT_EQ(opened, panel->coverURLs());
    EXPECT_EQ(openedAt, 2);
}

TEST_F(DetailPanelTest, CarouselStripsAndFlowRows)
{
    const struct {
        double x;
        int index;
    } strips[] = {{0, 0}, {99.9, 0}, {100, 1}, {199, 1}, {200, 2}, {300, 2}, {-5, 0}, {500, 2}};
    for (const auto& s : strips) {
        EXPECT_EQ(CoverCarousel::indexForPointer(s.x, 300, 3), s.index) << s.x;
    }
    EXPECT_EQ(CoverCarousel::indexForPointer(10, 0, 3), -1);

    using Arr = FlowLayout::Arrangement;
    const QList<QSize> three(3, QSize(50, 20));
    const struct {
        QList<QSize> sizes;
        double width;
        QList<QPoint> positions;
        QSize size;
    } flows[] = {
        {{}, 100, {}, QSize(0, 0)},
        {{QSize(30, 10)}, 100, {QPoint(0, 0)}, QSize(30, 10)},
        {three, 106, {QPoint(0, 0), QPoint(56, 0), QPoint(0, 26)}, QSize(106, 46)},
        {three, 105, {QPoint(0, 0), QPoint(0, 26), QPoint(0, 52)}, QSize(50, 72)},
        {three,
         std::numeric_limits<double>::infinity(),
         {QPoint(0, 0), QPoint(56, 0), QPoint(112, 0)},
         QSize(162, 20)},
        {{QSize(200, 10), QSize(10, 10)}, 100, {QPoint(0, 0), QPoint(0, 16)}, QSize(200, 26)},
        {{QSize(10, 20), QSize(10, 30), QSize(200, 5)},
         100,
         {QPoint(0, 0), QPoint(16, 0), QPoint(0, 36)},
         QSize(200, 41)},
        {three, 0, {QPoint(0, 0), QPoint(0, 26), QPoint(0, 52)}, QSize(50, 72)},
    };
    for (const auto& f : flows) {
        const Arr arrangement = FlowLayout::arrangeRows(f.sizes, f.width, 6);
        EXPECT_EQ(arrangement.positions, f.positions) << f.width;
        EXPECT_EQ(arrangement.size, f.size) << f.width;
    }
}
