#include "PacksTestSupport.h"

#include "ui/app/AppDelegate.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/packs/PackSheets.h"

#include <QAction>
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
