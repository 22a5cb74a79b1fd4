// The pack and import sheets from the keyboard, in the program's own style: where the keyboard
// is when the pack's plan shows, the ring round the lists' Show and Hide links, and the import
// sheet's Tab order, which follows the sheet as it reads. Every key goes in at the sheet as the
// window system delivers it.
#include "PacksTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"
#include "ui/settings/SettingsContainers.h"

#include <QApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class PackSheetKeyboardTest : public PacksTest {
protected:
    void SetUp() override
    {
        PacksTest::SetUp();
        // The program's style, with its rules for where the keyboard shows.
        Theme::apply();
        FocusVisibility::install();
    }

    static std::string focusName()
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("(none)");
    }

    // Pixels of the accent's hue in the band `width` wide along the inside of `widget`'s edge,
    // which its text keeps clear of: only a ring puts any there.
    static int accentAlongTheEdge(QWidget* widget, int width)
    {
        flushBeforeGrab();
        const QImage image = widget->grab().toImage();
        const QRect inner = image.rect().adjusted(width, width, -width, -width);
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (inner.contains(x, y)) {
                    continue;
                }
                const QColor c = image.pixelColor(x, y);
                n += c.blue() - c.red() > 40 ? 1 : 0;
            }
        }
        return n;
    }
};

} // namespace

TEST_F(PackSheetKeyboardTest, ThePlanOpensOnItsConfirmButtonRingedAndTheLinksAreRingedToo)
{
    PackImportView* sheet = openPackOfTwo();
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    ASSERT_TRUE(activateWindow(sheet->windowHandle()));
    auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("packConfirm"));
    ASSERT_TRUE(confirm && confirm->isEnabled());
    // Where the sheet put it, ringed before any key.
    EXPECT_EQ(QApplication::focusWidget(), confirm) << focusName();
    EXPECT_TRUE(AppStyle::showsFocusRing(confirm));

    // Tab to Show; Space opens the list and the link, now Hide, keeps the keyboard and its ring.
    auto* toggle = sheet->findChild<LinkButton*>(QStringLiteral("packFreshToggle"));
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(tabTo(sheet, toggle, 12)) << focusName();
    const int band = 2;
    EXPECT_GT(accentAlongTheEdge(toggle, band), 20) << "no ring round Show";
    press(Qt::Key_Space);
    ASSERT_EQ(toggle->text(), QStringLiteral("Hide"));
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    EXPECT_GT(accentAlongTheEdge(toggle, band), 20) << "no ring round Hide";
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        saveScreenshot(sheet->grab().toImage(), QStringLiteral("packs-hide-link-keyboard-en"));
    }
    // Elsewhere, no ring round it.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), toggle);
    EXPECT_EQ(accentAlongTheEdge(toggle, band), 0);
}

TEST_F(PackSheetKeyboardTest, APlanWithNothingToConfirmOpensOnCancel)
{
    // The pack's one font is in the library already, and adding it again is off.
    addSource(fontFolder(env().path(QStringLiteral("Library")), {{"Sans.ttf", "DejaVuSans.ttf"}}));
    const Json manifest = packManifest(QStringLiteral("Present"), QStringLiteral("present"),
                                       {{"sans", "Sans", {"DejaVuSans"}}});
    PackImportView* sheet = openPack(writePack(
        ZipWriter().manifest(manifest).copy(QStringLiteral("fonts/sans/DejaVuSans.ttf"),
                                            dejaVuPath(QStringLiteral("DejaVuSans.ttf")))));
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    ASSERT_TRUE(activateWindow(sheet->windowHandle()));
    ASSERT_FALSE(sheet->isConfirmEnabled());
    EXPECT_EQ(QApplication::focusWidget(),
              sheet->findChild<QPushButton*>(QStringLiteral("packCancel")))
        << focusName();
    // Space there cancels.
    press(Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(PackSheetKeyboardTest, TheImportSheetsTabOrderReadsTopToBottomLeftToRight)
{
    for (const char* name : {"branding", "posters", "print"}) {
        ASSERT_TRUE(model().createTag(QString::fromLatin1(name)));
    }
    ImportFontView* sheet = openImport({copyOf(QStringLiteral("DejaVuSans.ttf"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(activateWindow(sheet->windowHandle()));
    ImportContent* content = sheet->content();
    // Once round from where the sheet opens: every stop, in the order Tab reaches them.
    QList<QWidget*> stops;
    for (int i = 0; i < 20; ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (!stops.isEmpty() && focus == stops.first()) {
            break;
        }
        stops.append(focus);
    }
    const QList<StyledButton*> chips =
        content->tagChooser()->findChildren<StyledButton*>(QStringLiteral("tagChip"));
    ASSERT_EQ(chips.size(), 3);
    for (StyledButton* chip : chips) {
        EXPECT_TRUE(stops.contains(chip)) << qPrintable(chip->text());
    }
    EXPECT_TRUE(stops.contains(content->newTagEdit()));
    EXPECT_TRUE(stops.contains(content->cancelButton()));
    // Each stop lies below the one before, or on its row to the right of it.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect a(stops[i - 1]->mapTo(sheet, QPoint(0, 0)), stops[i - 1]->size());
        const QRect b(stops[i]->mapTo(sheet, QPoint(0, 0)), stops[i]->size());
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() >= a.bottom())
            << stops[i - 1]->objectName().toStdString() << " then "
            << stops[i]->objectName().toStdString();
    }
}
