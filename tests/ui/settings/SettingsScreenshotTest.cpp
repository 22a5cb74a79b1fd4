#include "ui/app/ShellTestSupport.h"

#include "persistence/PersistenceService.h"
#include "settings/UpdateService.h"
#include "support/WindowClicks.h"
#include "ui/app/QtTranslations.h"
#include "ui/kit/Style.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/UpdateViews.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;

// Pictures of every section of the settings window in both languages, kept under the build
// folder for a look by eye, with checks on their pixels: text inside every box, the selected
// section marked, nothing cut off. Runs on an X server (the "ui_settings_screenshots" test).
class SettingsScreenshot : public ShellTest {
protected:
    static QString folder()
    {
        const QString path = QStringLiteral(VANTYR_BINARY_DIR "/artifacts/screenshots");
        QDir().mkpath(path);
        return path;
    }

    static void save(const QImage& image, const QString& name, const char* language)
    {
        const QString path =
            folder() +
            QStringLiteral("/settings-%1-%2.png").arg(name, QString::fromLatin1(language));
        EXPECT_TRUE(image.save(path)) << qPrintable(path);
    }

    // Pixels that differ clearly from the background colour inside `area`.
    static int inkPixels(const QImage& image, const QRect& area, const QColor& background)
    {
        int count = 0;
        const QRect r = area.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - background.red()) +
                        std::abs(c.green() - background.green()) +
                        std::abs(c.blue() - background.blue()) >
                    90) {
                    ++count;
                }
            }
        }
        return count;
    }

    static QRect rectIn(const QWidget* widget, const QWidget* window)
    {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    }
};

TEST_F(SettingsScreenshot, EverySectionInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    // Something to list in the Backup section, and a found update for the sidebar card.
    PersistenceService& persistence = PersistenceService::shared();
    const QString backups = persistence.backupsFolderURL().toLocalFile();
    ASSERT_TRUE(persistence.createBackup(QUrl::fromLocalFile(backups + "/auto-backup.json")));
    ASSERT_TRUE(persistence.createBackup(QUrl::fromLocalFile(backups + "/Vantyr_Backup_1.json")));
    // The program's own style and colours, as the window is shown with them.
    Theme::apply();

    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        for (SettingsSection section : SettingsSections::all()) {
            const QString name = SettingsSections::rawValue(section).toLower().remove('-');
            SCOPED_TRACE(qPrintable(name));
            // At the size the window opens at: a section longer than that scrolls, and is
            // pictured at its top and at its end.
            SettingsView window;
            window.selectSection(section);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(window.size(), SettingsView::defaultSize);
            QScrollArea* scroll = window.scrollArea();
            const QWidget* page = scroll->widget();
            // Nothing is cut at the right: the page fits the width it is given.
            EXPECT_LE(page->minimumSizeHint().width(), scroll->viewport()->width());
            EXPECT_EQ(page->width(), scroll->viewport()->width());
            QScrollBar* bar = scroll->verticalScrollBar();
            const bool scrolls = page->height() > scroll->viewport()->height();
            EXPECT_EQ(bar->maximum() > 0, scrolls);
            EXPECT_EQ(bar->isVisible(), scrolls);

            const QColor background = SettingsStyle::windowBackground(&window);
            const auto boxes = window.sectionContent()->findChildren<QWidget*>("settingsBoxFrame");
            if (section != SettingsSection::autoActivation) {
                EXPECT_FALSE(boxes.isEmpty());
            }
            // A view down at a time, the last one at the end.
            QList<int> positions{0};
            while (positions.last() < bar->maximum()) {
                positions << std::min(positions.last() + bar->pageStep(), bar->maximum());
            }
            QSet<const QWidget*> seen;
            for (qsizetype step = 0; step < positions.size(); ++step) {
                const bool atTop = step == 0;
                bar->setValue(positions[step]);
                QCoreApplication::sendPostedEvents();
                const QImage image = window.grab().toImage();
                save(image, atTop ? name : QStringLiteral("%1-%2").arg(name).arg(step + 1),
                     language);

                // The sidebar stays: the header and every row carry text; the selected row is
                // shaded.
                for (SettingsSection s : SettingsSections::all()) {
                    const QRect row = rectIn(window.sidebarRow(s), &window);
                    EXPECT_GT(inkPixels(image, row, background), 20) << "sidebar row";
                    EXPECT_LE(QFontMetrics(window.sidebarRow(s)->font())
                                  .horizontalAdvance(window.sidebarRow(s)->text()),
                              row.width() - 44)
                        << qPrintable(window.sidebarRow(s)->text());
                }
                const QRect selected = rectIn(window.sidebarRow(section), &window);
                const QColor shade = image.pixelColor(selected.left() + 4, selected.center().y());
                EXPECT_LT(shade.lightness(), background.lightness() - 8) << "selected row shading";

                // The section title at the top, and ink inside every box in view: no box stands
                // empty or is cut off.
                if (atTop) {
                    const auto* title = window.findChild<QLabel*>("settingsSectionTitle");
                    EXPECT_GT(inkPixels(image, rectIn(title, &window), background), 100);
                }
                const QRect viewport = rectIn(scroll->viewport(), &window);
                for (const QWidget* box : boxes) {
                    if (!box->isVisible()) {
                        continue;
                    }
                    const QRect r = rectIn(box, &window);
                    EXPECT_LE(r.right(), window.width() - 1 - 20) << "box runs into the edge";
                    const QRect shown = r.intersected(viewport).adjusted(2, 2, -2, -2);
                    if (shown.height() < 24) {
                        continue;
                    }
                    seen.insert(box);
                    EXPECT_GT(inkPixels(image, shown, SettingsStyle::boxBackground(&window)), 80);
                }
            }
            for (const QWidget* box : boxes) {
                EXPECT_TRUE(!box->isVisible() || seen.contains(box)) << "a box is never in view";
            }
            // No text needs more room than it was given.
            for (const QLabel* label : window.sectionContent()->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                    EXPECT_LE(label->sizeHint().width(), label->width())
                        << qPrintable(label->text());
                }
            }
            for (const QAbstractButton* button :
                 window.sectionContent()->findChildren<QAbstractButton*>()) {
                // A picker's segments give up some of their margins where the row is narrow.
                const bool segment =
                    qobject_cast<const SegmentedPicker*>(button->parentWidget()) != nullptr;
                if (button->isVisible()) {
                    EXPECT_LE(segment ? button->minimumSizeHint().width()
                                      : button->sizeHint().width(),
                              button->width())
                        << qPrintable(button->text());
                }
            }
        }
    }
}

TEST_F(SettingsScreenshot, UpdateCardAndWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    Theme::apply();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(language));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        UpdateCheckWindow window;
        UpdateService::Outcome outcome;
        outcome.kind = UpdateService::Outcome::Kind::updateAvailable;
        outcome.item = UpdateItem{"15", "1.4", QUrl("https://example.org/1.4")};
        window.showOutcome(outcome);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        save(window.grab().toImage(), "update-window", language);
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << qPrintable(label->text());
            }
        }
    }
}

// A shortcut recorded from the keyboard away from another command: the note under the keys, in
// the row, in both languages, with the row's title and keys whole.
TEST_F(SettingsScreenshot, AShortcutTakenFromAnotherCommandInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    Theme::apply();
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        KeyboardShortcutsManager::shared().setShortcuts(
            KeyboardShortcutsManager::defaultShortcuts());
        SettingsView window;
        window.selectSection(SettingsSection::keyboard);
        window.show();
        ASSERT_TRUE(vantyr::testing::activateWindow(window.windowHandle()));
        auto* keyboard = qobject_cast<KeyboardSettingsContent*>(window.sectionContent());
        ASSERT_TRUE(keyboard);
        ShortcutBadge* favorites = keyboard->badge(ShortcutAction::showFavorites);
        ASSERT_TRUE(vantyr::testing::tabTo(&window, favorites->capsButton()));
        vantyr::testing::press(Qt::Key_Space);
        ASSERT_TRUE(vantyr::testing::waitUntil(
            [&] { return favorites->recorder() && favorites->recorder()->hasFocus(); }));
        vantyr::testing::press(Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(
            vantyr::testing::waitUntil([&] { return favorites->noteLabel()->isVisible(); }));
        QCoreApplication::sendPostedEvents();
        QWidget* row = favorites->parentWidget();
        for (QWidget* part : {static_cast<QWidget*>(favorites->noteLabel()),
                              static_cast<QWidget*>(favorites->capsButton())}) {
            EXPECT_TRUE(QRect(QPoint(0, 0), row->size()).contains(rectIn(part, row)))
                << qPrintable(part->objectName());
        }
        EXPECT_LE(favorites->noteLabel()->sizeHint().width(), favorites->noteLabel()->width());
        save(window.grab().toImage(), QStringLiteral("keyboard-taken"), language);
    }
    KeyboardShortcutsManager::shared().setShortcuts(KeyboardShortcutsManager::defaultShortcuts());
}
