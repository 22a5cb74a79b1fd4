#include "PacksTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/kit/Style.h"
#include "ui/packs/PackSheets.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class PackSheetsTest : public PacksTest {
protected:
    void TearDown() override
    {
        PackSheets::setFileChooser({});
        PacksTest::TearDown();
    }

    static bool sheetIs(ContentView* content, const char* className)
    {
        return content->currentSheet() && content->currentSheet()->inherits(className);
    }
};

} // namespace

// Files handed to the program (with "Open with" or a second start) reach their sheets: a pack
// and fonts in one request show the pack sheet first, then the import sheet for the fonts.
TEST_F(PackSheetsTest, APackAndFontsInOneRequestOpenBothSheetsInTurn)
{
    MainWindow window;
    AppDelegate delegate({});
    ContentView* content = window.content();
    const QString font = env().path(QStringLiteral("Downloads/DejaVuSans.ttf"));
    QDir().mkpath(QFileInfo(font).absolutePath());
    ASSERT_TRUE(QFile::copy(dejaVuPath("DejaVuSans.ttf"), font));
    const QUrl pack = writePack(ZipWriter().manifest(
        packManifest(QStringLiteral("Set"), std::nullopt, {{"a", "A", {}, false}})));

    delegate.openURLs({FileURL::fromPath(font), pack});
    ASSERT_TRUE(waitFor([&] { return sheetIs(content, "vantyr::PackImportView"); }));
    auto* packSheet = qobject_cast<PackImportView*>(content->currentSheet());
    EXPECT_EQ(packSheet->packURL(), pack);
    EXPECT_EQ(packSheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitFor([&] { return packSheet->state() == PackImportView::State::plan; }));
    packSheet->reject();

    ASSERT_TRUE(waitFor([&] { return sheetIs(content, "vantyr::ImportFontView"); }));
    auto* importSheet = qobject_cast<ImportFontView*>(content->currentSheet());
    EXPECT_EQ(importSheet->content()->urls(), QList<QUrl>{FileURL::fromPath(font)});
    EXPECT_TRUE(qobject_cast<SingleImportView*>(importSheet->content()));
    importSheet->reject();
    ASSERT_TRUE(waitFor([&] { return !content->currentSheet(); }));
    EXPECT_FALSE(AppState::shared().showImportSheet());
    EXPECT_FALSE(AppState::shared().showPackSheet());
}

// A pack handed over while the pack sheet is up starts a new load in its place, and font files
// handed over while the import sheet is up take its place; a request of the other kind waits
// for the shown sheet and comes up once it closes. Nothing handed over is dropped.
TEST_F(PackSheetsTest, FilesHandedOverWhileASheetIsUpAreShownNotDropped)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppDelegate delegate({});
    ContentView* content = window.content();
    auto packNamed = [&](const QString& name) {
        return writePack(
            ZipWriter().manifest(packManifest(name, std::nullopt, {{"a", "A", {}, false}})),
            name + QStringLiteral(".vantyr"));
    };
    auto fontNamed = [&](const QString& name) {
        const QString path = env().path(QStringLiteral("Downloads/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(dejaVuPath("DejaVuSans.ttf"), path));
        return FileURL::fromPath(path);
    };
    auto shownPack = [&]() -> PackImportView* {
        return qobject_cast<PackImportView*>(content->currentSheet());
    };
    auto shownImport = [&]() -> ImportFontView* {
        return qobject_cast<ImportFontView*>(content->currentSheet());
    };

    const QUrl first = packNamed(QStringLiteral("First"));
    delegate.openURLs({first});
    ASSERT_TRUE(waitFor(
        [&] { return shownPack() && shownPack()->state() == PackImportView::State::plan; }));
    QPointer<PackImportView> firstSheet = shownPack();
    EXPECT_EQ(firstSheet->plan()->manifest.name, QStringLiteral("First"));

    const QUrl second = packNamed(QStringLiteral("Second"));
    delegate.openURLs({second});
    ASSERT_TRUE(waitFor([&] { return shownPack() && shownPack()->packURL() == second; }));
    EXPECT_TRUE(waitFor([&] { return firstSheet.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return shownPack()->state() == PackImportView::State::plan; }));
    EXPECT_EQ(shownPack()->plan()->manifest.name, QStringLiteral("Second"));
    EXPECT_EQ(shownPack()->windowModality(), Qt::WindowModal);

    // Fonts wait for the pack sheet, which Escape closes.
    const QUrl one = fontNamed(QStringLiteral("One.ttf"));
    delegate.openURLs({one});
    ASSERT_TRUE(waitFor([&] { return AppState::shared().importFontURLs() == QList<QUrl>{one}; }));
    EXPECT_TRUE(shownPack());
    QTest::keyClick(shownPack(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return shownImport() != nullptr; }));
    EXPECT_EQ(shownImport()->content()->urls(), QList<QUrl>{one});
    EXPECT_FALSE(AppState::shared().showPackSheet());

    const QList<QUrl> more = {fontNamed(QStringLiteral("Two.ttf")),
                              fontNamed(QStringLiteral("Three.ttf"))};
    delegate.openURLs(more);
    ASSERT_TRUE(waitFor([&] { return shownImport() && shownImport()->content()->urls() == more; }));
    EXPECT_TRUE(qobject_cast<MultiImportView*>(shownImport()->content()));
    QTest::keyClick(shownImport(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !content->currentSheet(); }));
    EXPECT_FALSE(AppState::shared().showImportSheet());
    EXPECT_FALSE(content->viewModel().operationProgress());
}

// The import sheet's new-tag field in the window: Return makes the typed name a chosen tag in
// its stored spelling and keeps the empty field for the next name, with no message; too long a
// name stays in the field, also without one. Return on a chip chooses it; anywhere else in the
// sheet it imports.
TEST_F(PackSheetsTest, ImportSheetTagNamesAndKeys)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    FontLibraryViewModel& m = content->viewModel();
    const QUuid branding = m.createTag(QStringLiteral("branding"))->id;
    const QString font = env().path(QStringLiteral("Downloads/DejaVuSans.ttf"));
    QDir().mkpath(QFileInfo(font).absolutePath());
    ASSERT_TRUE(QFile::copy(dejaVuPath("DejaVuSans.ttf"), font));
    AppState::shared().setImportFontURLs({FileURL::fromPath(font)});
    AppState::shared().setShowImportSheet(true);
    ASSERT_TRUE(waitFor([&] { return sheetIs(content, "vantyr::ImportFontView"); }));
    auto* sheet = qobject_cast<ImportFontView*>(content->currentSheet());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(activateWindow(sheet->windowHandle()));
    ImportContent* sheetContent = sheet->content();
    QLineEdit* field = sheetContent->newTagEdit();
    field->setFocus(Qt::TabFocusReason);

    QTest::keyClicks(field, QStringLiteral("  Sans Serif  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(m.tags().size(), 2);
    const Tag created = m.tags().last();
    EXPECT_EQ(created.name, QStringLiteral("sans-serif"));
    EXPECT_EQ(sheetContent->selectedTagIds(), QSet<QUuid>{created.id});
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(m.errorMessage(), std::nullopt);

    const QString tooLong = QStringLiteral("a tag name of thirty-one letter");
    ASSERT_EQ(tooLong.size(), 31);
    QTest::keyClicks(field, tooLong);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), tooLong);
    EXPECT_EQ(m.tags().size(), 2);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(m.errorMessage(), std::nullopt);
    settleBackgroundWork();
    EXPECT_EQ(content->errorAlert(), nullptr);
    EXPECT_EQ(content->currentSheet(), sheet);

    // Return on a chip the keyboard is on presses it, as Space does; on the sheet's blank
    // margin it runs "Import" with the chosen tags.
    field->clear();
    StyledButton* chip = nullptr;
    for (auto* c : sheetContent->tagChooser()->findChildren<StyledButton*>("tagChip")) {
        if (c->property("tagID").toUuid() == branding) {
            chip = c;
        }
    }
    ASSERT_NE(chip, nullptr);
    chip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip, Qt::Key_Return);
    EXPECT_EQ(sheetContent->selectedTagIds(), (QSet<QUuid>{created.id, branding}));
    EXPECT_EQ(content->currentSheet(), sheet);
    clickThroughWindow(sheetContent, QPoint(8, 8));
    QTest::keyClick(sheetContent, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !content->currentSheet(); }));
    ASSERT_TRUE(waitFor([&] { return m.tags().last().fontURLs.size() == 1; }));
    EXPECT_EQ(m.tags().first().fontURLs.size(), 1);
}

// The File menu's commands are enabled with the sheets and open them for the chosen files;
// files of other kinds are passed over.
TEST_F(PackSheetsTest, MenuCommandsOpenTheSheets)
{
    MainWindow window;
    window.show();
    ContentView* content = window.content();
    QAction* importFonts = window.namedAction(QStringLiteral("importFontsAction"));
    QAction* openPack = window.namedAction(QStringLiteral("openPackAction"));
    ASSERT_TRUE(importFonts && openPack);
    EXPECT_TRUE(importFonts->isEnabled());
    EXPECT_TRUE(openPack->isEnabled());
    EXPECT_EQ(importFonts->text(), QStringLiteral("&Import Fonts…"));
    EXPECT_EQ(openPack->text(), QStringLiteral("&Open Font Pack…"));

    QList<QUrl> answer;
    QString asked;
    PackSheets::setFileChooser([&](QWidget*, const QString& title, const QString&, bool) {
        asked = title;
        return answer;
    });
    answer = {FileURL::fromPath(env().path(QStringLiteral("notes.txt")))};
    importFonts->trigger();
    EXPECT_EQ(asked, QStringLiteral("Import Fonts"));
    EXPECT_FALSE(AppState::shared().showImportSheet());

    answer = {FileURL::fromPath(dejaVuPath("DejaVuSans.ttf")),
              FileURL::fromPath(dejaVuPath("DejaVuSerif.ttf")),
              FileURL::fromPath(env().path(QStringLiteral("notes.txt")))};
    importFonts->trigger();
    ASSERT_TRUE(waitFor([&] { return sheetIs(content, "vantyr::ImportFontView"); }));
    auto* importSheet = qobject_cast<ImportFontView*>(content->currentSheet());
    EXPECT_EQ(importSheet->content()->urls().size(), 2);
    EXPECT_TRUE(qobject_cast<MultiImportView*>(importSheet->content()));
    importSheet->reject();
    ASSERT_TRUE(waitFor([&] { return !content->currentSheet(); }));

    const QUrl pack = writePack(ZipWriter().manifest(
        packManifest(QStringLiteral("Set"), std::nullopt, {{"a", "A", {}, false}})));
    answer = {pack};
    openPack->trigger();
    EXPECT_EQ(asked, QStringLiteral("Open Font Pack"));
    ASSERT_TRUE(waitFor([&] { return sheetIs(content, "vantyr::PackImportView"); }));
    EXPECT_EQ(qobject_cast<PackImportView*>(content->currentSheet())->packURL(), pack);
}
