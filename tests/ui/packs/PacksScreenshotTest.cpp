#include "PacksTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/cards/PreviewView.h"
#include "ui/kit/Style.h"
#include "ui/packs/PackWidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the pack sheet (a plan with new, present and stale entries, both lists open) and
// of both import sheets, in English and Russian, kept under the build folder and checked: ink in
// every text and control, every part inside the sheet, no name cut off that fits.
class PacksScreenshot : public PacksTest {
protected:
    void SetUp() override
    {
        PacksTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run through xvfb-run)";
        }
        // The program's own style and colours, as the sheets are shown with them.
        Theme::apply();
    }

    static QRect rectIn(const QWidget* widget, const QWidget* sheet)
    {
        return QRect(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
    }

    // Every visible part lies inside the sheet, and each text and button carries ink.
    static void expectDrawnAndInside(const QImage& image, QWidget* sheet)
    {
        for (QWidget* child : sheet->findChildren<QWidget*>()) {
            if (!child->isVisible() || child->width() == 0 || child->height() == 0) {
                continue;
            }
            const QRect r = rectIn(child, sheet);
            EXPECT_TRUE(sheet->rect().contains(r))
                << qPrintable(child->objectName()) << " " << qPrintable(child->accessibleName());
            const bool hasText =
                (qobject_cast<QLabel*>(child) && !qobject_cast<QLabel*>(child)->text().isEmpty()) ||
                qobject_cast<QAbstractButton*>(child);
            if (hasText && r.height() > 4) {
                EXPECT_GT(inkIn(image, r), 8) << qPrintable(child->objectName()) << " "
                                              << qPrintable(child->accessibleName());
            }
        }
        for (ElidedLabel* label : sheet->findChildren<ElidedLabel*>()) {
            if (label->isVisible() && label->objectName() != QLatin1String("importNames")) {
                EXPECT_FALSE(label->isElided()) << qPrintable(label->text());
            }
        }
    }
};

TEST_F(PacksScreenshot, PackSheet)
{
    // The library: a folder with DejaVu Sans, and the earlier install of the pack holding three
    // folders the new version no longer carries.
    addSource(
        fontFolder(env().path(QStringLiteral("Type")), {{"DejaVuSans.ttf", "DejaVuSans.ttf"}}));
    const QString earlier = packsPath() + QStringLiteral("/Grotesk");
    ASSERT_TRUE(writeFile(earlier + QStringLiteral("/.vantyrpack"), "grotesk"));
    addSource(
        fontFolder(earlier, {{"mono/DejaVuSansMono.ttf", "DejaVuSansMono.ttf"},
                             {"serif/DejaVuSerif.ttf", "DejaVuSerif.ttf"},
                             {"condensed/DejaVuSansCondensed.ttf", "DejaVuSansCondensed.ttf"}}));
    Json manifest = packManifest(
        QStringLiteral("Grotesk Collection — Studio Edition"), QStringLiteral("grotesk"),
        {{"sans", "DejaVu Sans", {"DejaVuSans"}},
         {"display", "Grotesk Display", {"GroteskDisplay-Regular"}},
         {"text", "Grotesk Text", {"GroteskText-Regular", "GroteskText-Bold"}},
         {"wide", "Grotesk Wide", {"GroteskWide-Black"}},
         {"icons", "Grotesk Icons", {}, false},
         {"long", "Grotesk Long", {"GroteskLong-Regular"}}});
    manifest["created"] = "2024-03-07";
    manifest["shortName"] = "Grotesk";
    ZipWriter writer;
    // "icons" has no files in the archive and "long" one whose name no file name can hold: the
    // sheet lists both as left out.
    writer.manifest(manifest)
        .file("fonts/long/" + QString(300, QLatin1Char('L')) + ".otf", "x")
        .copy("fonts/sans/DejaVuSans.ttf", dejaVuPath("DejaVuSans.ttf"))
        .file("fonts/display/GroteskDisplay-Regular.otf", "x")
        .file("fonts/text/GroteskText-Regular.otf", "x")
        .file("fonts/wide/GroteskWide-Black.otf", "x");
    const QUrl url = writePack(writer);

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        PackImportView* sheet = openPack(url);
        ASSERT_EQ(sheet->state(), PackImportView::State::plan);
        ASSERT_EQ(sheet->plan()->stale.size(), 3);
        sheet->toggleFreshList();
        sheet->toggleStaleList();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(waitFor([&] {
            return sheet->findChild<PackNameList*>("packStaleList")->height() ==
                   PackNameList::heightBound(3);
        }));

        const QImage image = sheet->grab().toImage();
        // Both "Show"/"Hide" links end at the card's inner edge.
        const auto rightEdge = [&](const char* name) {
            return rectIn(sheet->findChild<QWidget*>(name), sheet).right();
        };
        EXPECT_EQ(rightEdge("packFreshToggle"), rightEdge("packStaleToggle"));
        EXPECT_EQ(rightEdge("packFreshToggle"), rightEdge("packSections") - 16);
        saveScreenshot(image, QStringLiteral("pack-sheet-") + QLatin1String(language));
        expectDrawnAndInside(image, sheet);
        EXPECT_EQ(sheet->width(), PackImportView::sheetWidth);
        // The card stands out from the sheet, and the confirm button is filled with the accent.
        auto* card = sheet->findChild<QWidget*>("packSections");
        const QRect cardRect = rectIn(card, sheet);
        EXPECT_NE(image.pixelColor(cardRect.center().x(), cardRect.top() + 4),
                  image.pixelColor(cardRect.center().x(), cardRect.top() - 6));
        auto* confirm = sheet->findChild<QPushButton*>("packConfirm");
        EXPECT_EQ(confirm->text(), language == std::string("en") ? QStringLiteral("Add 3")
                                                                 : QStringLiteral("Добавить 3"));
        EXPECT_TRUE(sheet->findChild<QWidget*>("packSkipped")->isVisible());
        const QRect button = rectIn(confirm, sheet);
        EXPECT_GT(image.pixelColor(button.left() + 6, button.center().y()).blue(), 180);
        sheet->close();

        // A file that is no pack: the failure, with its message whole.
        const QString text = env().path(QStringLiteral("Downloads/notes.vantyr"));
        ASSERT_TRUE(writeFile(text, "not a zip"));
        PackImportView* failed = openPack(FileURL::fromPath(text));
        ASSERT_EQ(failed->state(), PackImportView::State::failure);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(failed));
        const QImage failure = failed->grab().toImage();
        saveScreenshot(failure, QStringLiteral("pack-sheet-failure-") + QLatin1String(language));
        expectDrawnAndInside(failure, failed);
        failed->close();
    }
}

TEST_F(PacksScreenshot, ImportSheets)
{
    model().createTag(QStringLiteral("branding"));
    model().createTag(QStringLiteral("editorial"));
    const std::optional<Tag> chosen = model().createTag(QStringLiteral("display faces"));
    const QString font = env().path(QStringLiteral("Downloads/DejaVuSerif-Bold.ttf"));
    QDir().mkpath(QFileInfo(font).absolutePath());
    ASSERT_TRUE(QFile::copy(dejaVuPath("DejaVuSerif-Bold.ttf"), font));

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        ImportFontView* single = openImport({FileURL::fromPath(font)});
        auto* content = qobject_cast<SingleImportView*>(single->content());
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(waitFor([&] { return content->parsedFont().has_value(); }));
        content->toggleTag(chosen->id);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(single));
        ASSERT_TRUE(waitFor([&] { return content->preview()->isPreviewReady(); }));

        QImage image = single->grab().toImage();
        saveScreenshot(image, QStringLiteral("import-one-font-") + QLatin1String(language));
        expectDrawnAndInside(image, single);
        // The family is drawn, dark, in the preview.
        const QRect preview = rectIn(content->preview(), single);
        EXPECT_GT(inkIn(image, preview), 300);
        single->close();

        QList<QUrl> files;
        for (const char* name :
             {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf",
              "DejaVuSansCondensed.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSerif-Italic.ttf",
              "DejaVuSansMono-Bold.ttf", "DejaVuSans-ExtraLight.ttf"}) {
            files.append(FileURL::fromPath(dejaVuPath(QString::fromLatin1(name))));
        }
        ImportFontView* several = openImport(files);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(several));

        image = several->grab().toImage();
        saveScreenshot(image, QStringLiteral("import-several-fonts-") + QLatin1String(language));
        expectDrawnAndInside(image, several);
        auto* names = several->findChild<ElidedLabel*>("importNames");
        EXPECT_LE(names->visibleLines().size(), 3);
        several->close();
    }
}

// Once "Show" opened it, a name list is a Tab stop where the arrows scroll the names: a screen
// reader hears which list it is, and the focus ring runs along it while the keyboard is there,
// and only then. Checked by pixel wherever it runs; on an X server also kept as pictures.
class PackListScreenshot : public PacksTest {};

TEST_F(PackListScreenshot, AnOpenListTakesTheKeyboardWithANameAndARing)
{
    // Ten new families: more names than the list shows at once.
    QList<ManifestEntry> entries;
    ZipWriter writer;
    for (int i = 1; i <= 10; ++i) {
        const QString slug = QStringLiteral("grotesk%1").arg(i);
        entries.append({slug,
                        QStringLiteral("Grotesk %1").arg(i),
                        {QStringLiteral("Grotesk%1-Regular").arg(i)}});
        writer.file(QStringLiteral("fonts/%1/G.otf").arg(slug), "x");
    }
    const QUrl url = writePack(
        writer.manifest(packManifest(QStringLiteral("Keys"), QStringLiteral("keys"), entries)));
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        const bool english = std::string(language) == "en";
        PackImportView* sheet = openPack(url);
        ASSERT_EQ(sheet->state(), PackImportView::State::plan);
        ASSERT_TRUE(activateWindow(sheet->windowHandle()));
        auto* fresh = sheet->findChild<PackNameList*>("packFreshList");
        auto* stale = sheet->findChild<PackNameList*>("packStaleList");
        QScrollArea* list = fresh->scrollArea();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
                  english ? QStringLiteral("New fonts") : QStringLiteral("Новые шрифты"));
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(stale->scrollArea())->text(QAccessible::Name),
            english ? QStringLiteral("Fonts no longer in this pack")
                    : QStringLiteral("Шрифты, которых больше нет в подборке"));

        ASSERT_TRUE(tabTo(sheet, sheet->findChild<QPushButton*>("packFreshToggle")));
        press(Qt::Key_Space);
        ASSERT_EQ(fresh->height(), PackNameList::heightBound(10));
        // The left edge of the list, halfway down: the card, or the ring over it.
        const auto ringShown = [&] {
            flushBeforeGrab();
            const QColor c = sheet->grab().toImage().pixelColor(
                list->mapTo(sheet, QPoint(1, list->height() / 2)));
            return c.blue() - c.red() > 40;
        };
        EXPECT_FALSE(ringShown());
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_TRUE(ringShown());
        press(Qt::Key_Down);
        EXPECT_GT(list->verticalScrollBar()->value(), 0);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            saveScreenshot(sheet->grab().toImage(),
                           QStringLiteral("pack-sheet-list-keyboard-") + QLatin1String(language));
        }
        press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), list);
        EXPECT_FALSE(ringShown());
        sheet->close();
    }
}
