// Pictures of the auto-activation settings in both languages, kept under the build folder for a
// look by eye, with checks on their pixels. Runs on an X server (the "ui_settings_screenshots"
// test); elsewhere it is skipped.
#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"
#include "ui/app/QtTranslations.h"
#include "ui/kit/Style.h"
#include "ui/settings/AutoActivationSettingsContent.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Holds what the picture test needs: a lasting folder for the images, made-up installed programs
// and a measure of how much is drawn in an area. Its teardown drops the shared services before the
// base class removes the environment they were pointed at.
class AutoActivationSettingsScreenshot : public IsolatedTest {
protected:
    void TearDown() override
    {
        AutoActivationService::resetSharedForTesting();
        FontActivationService::resetSharedForTesting();
        TemporaryActivations::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    // The folder lies in the build tree and not in the test's own environment, so the pictures
    // outlast the run. mkpath() also succeeds when the folder is already there.
    static QString folder()
    {
        const QString path = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
        QDir().mkpath(path);
        return path;
    }

    // The id becomes the file name, which is how a desktop ID such as org.inkscape.Inkscape finds
    // its entry. The names are written as raw bytes, so they must be UTF-8.
    void install(const QString& id, const QByteArray& name, const QByteArray& russian)
    {
        ASSERT_TRUE(writeFile(env().dataDirs() + "/applications/" + id + ".desktop",
                              "[Desktop Entry]\nType=Application\nName=" + name +
                                  "\nName[ru]=" + russian + "\n"));
    }

    // Pixels of `area` that differ clearly from `background`.
    static int inkIn(const QImage& image, const QRect& area, const QColor& background)
    {
        int ink = 0;
        // Clipping keeps pixelColor() within the image. An area wholly outside gives an empty
        // rectangle, the loops don't run and the result is 0.
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The differences of the three channels are added up and must exceed 60. Against
                // white (255, 255, 255), a pixel of (235, 235, 235) makes exactly 60 and isn't
                // counted, while (234, 235, 235) makes 61 and is.
                if (std::abs(c.red() - background.red()) +
                        std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    60) {
                    ++ink;
                }
            }
        }
        return ink;
    }
};

// Runs one full pass per language: fills the service with events, pictures the settings window at
// its default size a view at a time, then enlarges it to hold the whole section and measures rows,
// labels and buttons.
TEST_F(AutoActivationSettingsScreenshot, BothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    // The program's own style and colours, as the window is shown with them.
    Theme::apply();
    install("org.inkscape.Inkscape", "Inkscape", "Inkscape");
    install("libreoffice-writer", "LibreOffice Writer", "LibreOffice Writer");
    install("com.adobe.illustrator", "Adobe Illustrator", "Adobe Illustrator");
    install("scribus", "Scribus", "Scribus");

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        // The order matters: the preference comes first, then the localization manager and Qt's
        // translations that follow it, and only then the service and widgets that show texts.
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        // A new service for each pass keeps the events of the English pass out of the Russian
        // pictures.
        AutoActivationService::resetSharedForTesting();
        AutoActivationService& service = AutoActivationService::shared();
        // Set before the service is enabled, so that enabling it already finds the test's own
        // socket path.
        service.responder().socketPath = env().path(QStringLiteral("test.sock"));
        service.setEnabled(true);
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/fonts/Inter-Bold.otf"));
        // The long font name gives the row more text than a short one would, which puts the
        // fitting of labels to the test.
        service.recordAdobeEvent(
            {file, QStringLiteral("Source Serif 4 Display Semibold Italic"), "Source Serif 4"},
            AdobeApp::illustrator, std::nullopt);
        AutoActivationResponder::Reply reply;
        RunningApplication inkscape;
        // Linux never hands out process IDs this high (its limit is 4194304), so no running
        // program can be mistaken for this one.
        inkscape.pid = 2000000000;
        inkscape.executableName = QStringLiteral("inkscape");
        inkscape.desktopID = QStringLiteral("org.inkscape.Inkscape");
        reply.pid = inkscape.pid;
        reply.application = inkscape;
        reply.outcome = AutoActivationResponder::Reply::Outcome::served;
        reply.request.family = QStringLiteral("Inter");
        reply.entries = {
            {file, "Inter Bold", "Inter"},
            {QUrl::fromLocalFile("/fonts/Inter-Regular.otf"), "Inter Regular", "Inter"}};
        service.handleReply(reply);
        RunningApplication writer;
        writer.pid = 1999999999;
        writer.executableName = QStringLiteral("soffice.bin");
        // The same reply is used again, so what isn't assigned here carries over, such as the
        // outcome `served`. This program has no desktop ID, only an executable name and a bundle
        // ID, unlike Inkscape above.
        reply.pid = writer.pid;
        reply.application = writer;
        reply.bundleID = QStringLiteral("org.libreoffice.LibreOffice");
        // Assigned as a whole, so nothing of the request for Inter is left in it.
        reply.request = {QStringLiteral("Lora-Regular"), {}, {}};
        reply.entries = {{QUrl::fromLocalFile("/fonts/Lora-Regular.ttf"), "Lora Regular", "Lora"}};
        service.handleReply(reply);

        AutoActivationAppsSection::AdobePermissions adobe;
        adobe.permissions = [] {
            return QHash<AdobeApp, AutomationPermission>{
                {AdobeApp::illustrator, AutomationPermission::notAsked}};
        };
        // In the settings window, as the program shows it.
        SettingsView::setAutoActivationContentFactory([adobe](QWidget* parent) {
            return new AutoActivationSettingsContent(
                parent,
                AutoActivationSettingsContent::LoginItemAccess{
                    [] { return Result<void>(); },
                    [] { return AutoActivationSettingsContent::LoginStatus::notRegistered; },
                    [] {}},
                adobe);
        });
        SettingsView window;
        window.selectSection(SettingsSection::autoActivation);
        auto* content = window.sectionContent()->findChild<AutoActivationSettingsContent*>();
        // findChild() looks only at descendants, so the case where the section's content is itself
        // the widget needs the cast.
        if (!content) {
            content = qobject_cast<AutoActivationSettingsContent*>(window.sectionContent());
        }
        ASSERT_NE(content, nullptr);

        // At the size the window opens at, the section fits its width and scrolls: pictured a
        // view down at a time.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(window.size(), SettingsView::defaultSize);
        QScrollArea* scroll = window.scrollArea();
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
        EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
        QScrollBar* bar = scroll->verticalScrollBar();
        // Moves down by a page and stops at the end of the range. With a maximum of 900 and a page
        // of 400 the positions are 0, 400, 800 and 900, so the last picture overlaps the one
        // before; with a maximum of 0 there is one picture.
        for (int step = 1, position = 0;; ++step) {
            bar->setValue(position);
            // Delivers pending events, layout requests among them, so that the picture shows the
            // new position.
            QCoreApplication::sendPostedEvents();
            const QString opened =
                folder() + QStringLiteral("/auto-activation-settings-%1-at-%2.png")
                               .arg(QString::fromLatin1(language))
                               .arg(step);
            EXPECT_TRUE(window.grab().toImage().save(opened)) << qPrintable(opened);
            if (position >= bar->maximum()) {
                break;
            }
            position = std::min(position + bar->pageStep(), bar->maximum());
        }
        for (const QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                const QRect r(button->mapTo(&window, QPoint(0, 0)), button->size());
                // Keeps 20 pixels free at the right: in a window 720 wide the last column is 719,
                // so a button may reach column 699 at most.
                EXPECT_LE(r.right(), window.width() - 1 - 20) << qPrintable(button->text());
            }
        }
        bar->setValue(0);

        const int needed = window.scrollArea()->widget()->sizeHint().height() + 2;
        // The height follows the content within limits: a hint of 700 gives 702, one of 400 gives
        // 560 and one of 1200 gives 980. At the upper limit the content no longer fits, and the
        // scroll bar check below catches that.
        window.resize(720, std::clamp(needed, 560, 980));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        const QImage image = window.grab().toImage();
        const QString path =
            folder() +
            QStringLiteral("/auto-activation-settings-%1.png").arg(QString::fromLatin1(language));
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
        EXPECT_FALSE(window.scrollArea()->verticalScrollBar()->isVisible())
            << "the whole section fits the picture";

        // Every box holds ink in each of its rows, and every row lies inside the window.
        const QColor boxBackground =
            image.pixelColor(content->recentBox()->box()->mapTo(&window, QPoint(6, 6)));
        // Rows of every box are compared with the one colour sampled in the recent box. Widget
        // coordinates serve directly as pixel positions, which holds at a device pixel ratio of 1.
        for (SettingsRow* row : content->findChildren<SettingsRow*>()) {
            if (!row->isVisible()) {
                continue;
            }
            const QRect area(row->mapTo(&window, QPoint(0, 0)), row->size());
            EXPECT_TRUE(image.rect().contains(area)) << qPrintable(row->objectName());
            EXPECT_GT(inkIn(image, area, boxBackground), 40) << qPrintable(row->objectName());
        }
        // No text needs more room than it was given: one-line texts fit their width, wrapped
        // ones their height, and shortened names keep both their ends.
        for (const QLabel* label : content->findChildren<QLabel*>()) {
            // A label showing a pixmap has no text to measure, and a hidden one may never have
            // been laid out.
            if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull()) {
                continue;
            }
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << qPrintable(label->text());
            } else if (label->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
                // Labels with the Ignored policy are left out: their layout disregards the size
                // hint, so being narrower than their text is expected of them.
                EXPECT_LE(label->sizeHint().width(), label->width()) << qPrintable(label->text());
            }
        }
        for (const QAbstractButton* button : content->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_LE(button->sizeHint().width(), button->width())
                    << qPrintable(button->text());
            }
        }
        window.close();
        // The factory is static and would otherwise reach settings windows built after this pass.
        SettingsView::setAutoActivationContentFactory({});
    }
}

} // namespace
