#include "PacksTestSupport.h"

#include "support/WindowClicks.h"

#include "ui/cards/PreviewView.h"
#include "ui/kit/Style.h"
#include "ui/packs/PackWidgets.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class ImportFontViewTest : public PacksTest {
protected:
    static void typeIntoField(ImportContent* content, const QString& text)
    {
        content->newTagEdit()->setFocus();
        content->newTagEdit()->setText(text);
    }

    static QList<StyledButton*> chips(ImportContent* content)
    {
        QList<StyledButton*> visible;
        for (auto* chip : content->tagChooser()->findChildren<StyledButton*>("tagChip")) {
            if (!chip->isHidden()) {
                visible.append(chip);
            }
        }
        return visible;
    }
};

} // namespace

// One file: its name, then, once read, its size, its family in its own font and the face's
// facts; a file that is no font keeps its name in the placeholder look and still imports.
TEST_F(ImportFontViewTest, OneFileShowsItsFaceOnceRead)
{
    const QUrl url = copyOf(QStringLiteral("DejaVuSans-Bold.ttf"));
    ImportFontView* sheet = openImport({url});
    auto* content = qobject_cast<SingleImportView*>(sheet->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(sheet->width(), SingleImportView::sheetWidth);
    ASSERT_TRUE(waitFor([&] { return content->parsedFont().has_value(); }));
    EXPECT_TRUE(content->fileLine().startsWith(QStringLiteral("DejaVuSans-Bold.ttf · ")));
    EXPECT_TRUE(content->fileLine().endsWith(QStringLiteral(" kB")));
    EXPECT_EQ(content->preview()->inputs().text, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(content->preview()->inputs().font.postScriptName, QStringLiteral("DejaVuSans-Bold"));
    EXPECT_EQ(content->preview()->inputs().baseSize, 36);
    const QStringList pills = content->pillTexts();
    ASSERT_GE(pills.size(), 2);
    EXPECT_EQ(pills[0], QStringLiteral("Sans Serif"));
    EXPECT_TRUE(pills[1].contains(QStringLiteral("Cyrillic"))) << qPrintable(pills.join('|'));
    for (MetaPill* pill : sheet->findChildren<MetaPill*>()) {
        EXPECT_EQ(pill->isHighlighted(), pill->text() == pills[1]) << qPrintable(pill->text());
    }
    EXPECT_EQ(sheet->findChild<ElidedLabel*>("importStyle")->text(), QStringLiteral("Bold"));

    // Not a font: the name without its extension, light and pale; no facts. Its markup-like
    // name is shown as the characters it is.
    const QString fake = env().path(QStringLiteral("Downloads/<img src=x> &amp; Font.ttf"));
    ASSERT_TRUE(writeFile(fake, "plain text"));
    ImportFontView* other = openImport({FileURL::fromPath(fake)});
    auto* otherContent = qobject_cast<SingleImportView*>(other->content());
    QSignalSpy read(otherContent, &SingleImportView::fontRead);
    ASSERT_TRUE(waitFor([&] { return read.count() > 0; }));
    EXPECT_FALSE(otherContent->parsedFont());
    EXPECT_EQ(otherContent->preview()->inputs().text, QStringLiteral("<img src=x> &amp; Font"));
    EXPECT_EQ(otherContent->preview()->inputs().baseSize, 32);
    EXPECT_TRUE(otherContent->preview()->inputs().font.isSystem());
    EXPECT_FALSE(other->findChild<QWidget*>("importMeta")->isVisible());
    auto* line = other->findChild<ElidedLabel*>("importFileLine");
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("<img src=x> &amp; Font.ttf · ")));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    otherContent->importButton()->click();
    EXPECT_EQ(other->result(), QDialog::Accepted);
    ASSERT_TRUE(importDone());
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Imported 0 of 1 fonts. Failed: 1 (<img src=x> &amp; Font.ttf: not a "
                             "font file)"));
}

// The preview is one line that may shrink to half its size to fit the card, and no further.
TEST_F(ImportFontViewTest, ThePreviewShrinksToHalfItsSizeAtMost)
{
    const QString longName = QStringLiteral("An Extraordinarily Long File Name For A Font That "
                                            "Would Never Fit On One Line Of The Sheet");
    const QString fake =
        env().path(QStringLiteral("Downloads/") + longName + QStringLiteral(".ttf"));
    QDir().mkpath(QFileInfo(fake).absolutePath());
    ASSERT_TRUE(writeFile(fake, "plain text"));
    ImportFontView* sheet = openImport({FileURL::fromPath(fake)});
    auto* content = qobject_cast<SingleImportView*>(sheet->content());
    ASSERT_NE(content, nullptr);
    QSignalSpy read(content, &SingleImportView::fontRead);
    ASSERT_TRUE(waitFor([&] { return read.count() > 0; }));
    ASSERT_EQ(content->preview()->inputs().text, longName);
    EXPECT_EQ(content->preview()->fittedFontSize(longName), 16);
    // A short name keeps its size.
    EXPECT_EQ(content->preview()->fittedFontSize(QStringLiteral("Font")), 32);
}

// Choosing and creating tags: chips follow the library, Return in the field makes a chosen tag
// and stays in the sheet, a name too long stays in the field, and Import passes every chosen
// tag, a typed one included, to one import that tags the files.
TEST_F(ImportFontViewTest, TagsReachTheImport)
{
    FontLibraryViewModel& m = model();
    const QUuid branding = m.createTag(QStringLiteral("branding"))->id;
    m.createTag(QStringLiteral("editorial"));
    const QList<QUrl> files = {copyOf(QStringLiteral("DejaVuSerif.ttf")),
                               copyOf(QStringLiteral("DejaVuSansMono.ttf"))};
    ImportFontView* sheet = openImport(files);
    auto* content = qobject_cast<MultiImportView*>(sheet->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(sheet->width(), MultiImportView::sheetWidth);
    EXPECT_EQ(content->namesLabel()->text(), QStringLiteral("DejaVuSerif.ttf, DejaVuSansMono.ttf"));
    ASSERT_EQ(chips(content).size(), 2);

    chips(content).first()->click();
    chips(content).last()->click();
    chips(content).last()->click();
    EXPECT_EQ(content->selectedTagIds(), QSet<QUuid>{branding});
    EXPECT_TRUE(chips(content).first()->isActive());

    typeIntoField(content, QStringLiteral("  Sans Serif \t"));
    QTest::keyClick(content->newTagEdit(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(m.tags().size(), 3);
    const Tag created = m.tags().last();
    EXPECT_EQ(created.name, QStringLiteral("sans-serif"));
    EXPECT_TRUE(content->selectedTagIds().contains(created.id));
    EXPECT_TRUE(content->newTagEdit()->text().isEmpty());
    EXPECT_TRUE(content->newTagEdit()->hasFocus() || !sheet->isActiveWindow());
    ASSERT_EQ(chips(content).size(), 3);
    EXPECT_TRUE(chips(content).last()->isActive());

    const QString tooLong(31, QLatin1Char('x'));
    typeIntoField(content, tooLong);
    QTest::keyClick(content->newTagEdit(), Qt::Key_Return);
    EXPECT_EQ(content->newTagEdit()->text(), tooLong);
    EXPECT_EQ(m.tags().size(), 3);

    typeIntoField(content, QStringLiteral("Posters"));
    content->importButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(importDone());
    ASSERT_EQ(m.tags().size(), 4);
    EXPECT_EQ(m.tags().last().name, QStringLiteral("posters"));
    for (const Tag& tag : m.tags()) {
        const bool chosen = tag.name != QLatin1String("editorial");
        EXPECT_EQ(tag.fontURLs.size(), chosen ? 2 : 0) << qPrintable(tag.name);
    }
    // Imported and turned on.
    EXPECT_EQ(m.activatedFonts().size(), 2);
}

// The sheets open with the keyboard outside the new-tag field, so Return imports at once. In the
// field Return makes a tag and the sheet stays; out of the field again (a click on the sheet's
// blank margin), Return imports with it.
TEST_F(ImportFontViewTest, ReturnImportsUnlessTheNewTagFieldHasTheKeyboard)
{
    FontLibraryViewModel& m = model();
    m.createTag(QStringLiteral("branding"));

    ImportFontView* several = openImport(
        {copyOf(QStringLiteral("DejaVuSerif.ttf")), copyOf(QStringLiteral("DejaVuSansMono.ttf"))});
    ASSERT_TRUE(activateWindow(several->windowHandle()));
    EXPECT_NE(QApplication::focusWidget(), several->content()->newTagEdit());
    press(Qt::Key_Return);
    EXPECT_EQ(several->result(), QDialog::Accepted);
    EXPECT_FALSE(several->isVisible());
    ASSERT_TRUE(importDone());
    EXPECT_EQ(m.activatedFonts().size(), 2);

    ImportFontView* one = openImport({copyOf(QStringLiteral("DejaVuSans.ttf"))});
    ImportContent* content = one->content();
    ASSERT_TRUE(activateWindow(one->windowHandle()));
    EXPECT_NE(QApplication::focusWidget(), content->newTagEdit());
    ASSERT_TRUE(tabTo(one, content->newTagEdit()));
    for (const char letter : std::string("posters")) {
        QTest::keyClick(one->windowHandle(), letter);
    }
    press(Qt::Key_Return);
    EXPECT_TRUE(one->isVisible());
    ASSERT_EQ(m.tags().size(), 2);
    const Tag posters = m.tags().last();
    EXPECT_EQ(posters.name, QStringLiteral("posters"));
    EXPECT_EQ(content->selectedTagIds(), QSet<QUuid>{posters.id});
    EXPECT_TRUE(content->newTagEdit()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), content->newTagEdit());

    clickThroughWindow(content, QPoint(8, 8));
    EXPECT_EQ(QApplication::focusWidget(), content);
    press(Qt::Key_Return);
    EXPECT_EQ(one->result(), QDialog::Accepted);
    ASSERT_TRUE(importDone());
    EXPECT_EQ(m.activatedFonts().size(), 3);
    EXPECT_EQ(m.tags().last().fontURLs.size(), 1);
}

// Cancel (and Escape) close without an import; tags made meanwhile stay in the library.
TEST_F(ImportFontViewTest, CancelKeepsCreatedTagsAndImportsNothing)
{
    FontLibraryViewModel& m = model();
    ImportFontView* sheet = openImport({copyOf(QStringLiteral("DejaVuSerif.ttf"))});
    ImportContent* content = sheet->content();
    EXPECT_FALSE(content->tagChooser()->isVisible());
    EXPECT_TRUE(content->newTagEdit()->isVisible());
    typeIntoField(content, QStringLiteral("kept"));
    QTest::keyClick(content->newTagEdit(), Qt::Key_Return);
    EXPECT_TRUE(content->tagChooser()->isVisible());
    content->cancelButton()->click();
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_EQ(m.tags().size(), 1);

    ImportFontView* again = openImport({copyOf(QStringLiteral("DejaVuSans.ttf"))});
    EXPECT_TRUE(again->content()->selectedTagIds().isEmpty());
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_EQ(again->result(), QDialog::Rejected);
    EXPECT_FALSE(m.operationProgress());
    EXPECT_TRUE(m.folders().isEmpty());
}

// A sheet that imports while another operation runs still closes; the model says why nothing
// happened.
TEST_F(ImportFontViewTest, ImportDuringAnotherOperationIsRefusedByTheLibrary)
{
    FontLibraryViewModel& m = model();
    m.setOperationProgress(FontLibraryViewModel::OperationProgress{"Exporting fonts...", 1, 4});
    ImportFontView* sheet = openImport({copyOf(QStringLiteral("DejaVuSerif.ttf"))});
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(m.errorMessage(),
              QStringLiteral("Wait for the current operation to finish, then try again."));
}
