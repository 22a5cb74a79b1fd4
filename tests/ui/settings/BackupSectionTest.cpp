// The Backup section: the list of backups, saving one to a chosen file, and restoring one with
// the fonts the backup does not list turned off and every later write held back.
#include "SettingsTestSupport.h"
#include "support/SaveBlock.h"
#include "support/TextAlerts.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "system/FileOperations.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::readFile;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

namespace {

// What the save panel did when answered as a user would.
struct SavePanelAnswer {
    bool shown = false;
    // The panel's question whether to replace a file, empty when it asked none.
    QString question;
};

// Answers the next save panel: types `name` into its name field and presses Return; a question
// whether to replace a file is answered `replace`, and a panel still open after a "No" is left
// with Escape.
QTimer* answerSavePanel(const QString& name, bool replace, SavePanelAnswer* seen)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, replace, seen] {
        QFileDialog* panel = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<QFileDialog*>(w);
            if (found && found->objectName() == QLatin1String("backupSavePanel") &&
                found->isVisible()) {
                panel = found;
            }
        }
        if (!seen->shown) {
            if (!panel) {
                return;
            }
            seen->shown = true;
            // Set, not typed: the name field's completer would offer the existing file.
            auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field) {
                ADD_FAILURE() << "the save panel has no name field";
                poll->deleteLater();
                panel->reject();
                return;
            }
            field->setText(name);
            // Pressed from outside this timer, which must go on polling while the panel's
            // question waits for its answer.
            QTimer::singleShot(0, field, [field] { QTest::keyClick(field, Qt::Key_Return); });
            return;
        }
        if (!panel) {
            poll->deleteLater(); // saved
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* question = qobject_cast<QMessageBox*>(w);
            if (question && question->isVisible() && question->parentWidget() == panel) {
                seen->question = question->text();
                QAbstractButton* answer =
                    question->button(replace ? QMessageBox::Yes : QMessageBox::No);
                if (!answer) {
                    ADD_FAILURE() << "the question has no Yes and No";
                    answer = question->buttons().value(0);
                }
                QTest::mouseClick(answer, Qt::LeftButton);
                return;
            }
        }
        if (!seen->question.isEmpty() && !replace) {
            poll->deleteLater();
            QTest::keyClick(panel, Qt::Key_Escape);
        }
    });
    poll->start();
    return poll;
}

} // namespace

class BackupSectionTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        backups = PersistenceService::shared().backupsFolderURL().toLocalFile();
        BackupSettingsContent::setFileChooserForTesting(
            [this](QWidget*, bool save, const QString& proposed) {
                ++panels;
                lastProposed = proposed;
                lastWasSave = save;
                return chosen;
            });
    }

    BackupSettingsContent* open(SettingsView& window)
    {
        window.selectSection(SettingsSection::backup);
        window.show();
        return qobject_cast<BackupSettingsContent*>(window.sectionContent());
    }

    QStringList rowTexts(BackupSettingsContent* section) const
    {
        QStringList texts;
        for (QWidget* row : section->listBox()->box()->findChildren<QWidget*>("backupRow")) {
            if (!row->property("_deleted").toBool()) {
                texts << row->findChild<QLabel*>("backupName")->text();
            }
        }
        return texts;
    }

    // "Restart Now" counts its quits in `quitRequests`, and the program file it would start
    // again is one that can be started.
    void countRestarts()
    {
        Relaunch::setQuitRequester([this] {
            ++quitRequests;
            return true;
        });
        Relauncher::shared().setProgramForTesting("/bin/true");
    }

    QString backups;
    QString chosen;
    int quitRequests = 0;
    QString lastProposed;
    bool lastWasSave = false;
    int panels = 0;
};

TEST_F(BackupSectionTest, ListsTheBackupsFolder)
{
    {
        SettingsView window;
        BackupSettingsContent* section = open(window);
        EXPECT_TRUE(QFileInfo(backups).isDir()) << "the folder is made when missing";
        EXPECT_TRUE(section->backups().isEmpty());
        EXPECT_FALSE(section->listBox()->isVisible());
        EXPECT_FALSE(section->countLabel()->isVisible());
    }
    PersistenceService& persistence = PersistenceService::shared();
    for (const char* name :
         {"auto-backup.json", "auto-backup-prev.json", "Vantyr_Backup_1.json",
          "pre-update-1.3-14_2024-01-01_10-00-00.json", "auto-backup-after-corruption.json"}) {
        ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(backups + "/" + name)));
    }
    ASSERT_TRUE(writeFile(backups + "/notes.txt", "not a backup"));
    ASSERT_TRUE(writeFile(backups + "/.hidden.json", "{}"));

    SettingsView window;
    BackupSettingsContent* section = open(window);
    const QStringList rows = rowTexts(section);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.filter(QRegularExpression(" \\(auto\\)$")).size(), 2);
    EXPECT_TRUE(section->listBox()->isVisible());
    EXPECT_EQ(section->countLabel()->text(), "5 auto-backups");
    // The last row has no divider below it.
    const auto rowWidgets = section->listBox()->box()->findChildren<SettingsRow*>("backupRow");
    int dividers = 0;
    for (const SettingsRow* row : rowWidgets) {
        dividers += row->showsDivider() ? 1 : 0;
    }
    EXPECT_EQ(dividers, 4);
}

// Each backup's date is written in the interface language, as every date the user reads: the
// Russian interface used to show "14 Nov 2023" by the system's locale.
TEST_F(BackupSectionTest, TheBackupsDatesAreWrittenInTheInterfaceLanguage)
{
    const QString file = backups + QStringLiteral("/auto-backup.json");
    ASSERT_TRUE(PersistenceService::shared().createBackup(FileURL::fromPath(file)));
    ASSERT_TRUE(fileops::setModificationDate(
        file, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::LocalTime)));
    struct Case {
        const char* language;
        const char* row;
    };
    for (const Case& c : {Case{"ru", "14 нояб. 2023 г., 22:13:20 (auto)"},
                          Case{"en", "Nov 14, 2023, 10:13:20 PM (auto)"}}) {
        SCOPED_TRACE(c.language);
        useLanguage(c.language);
        SettingsView window;
        BackupSettingsContent* section = open(window);
        EXPECT_EQ(rowTexts(section), QStringList{QString::fromUtf8(c.row)});
    }
}

// The count after the bullet is the number and the word "auto-backups" in the interface's
// language, whatever made the files; the file panels' titles are English in every language.
TEST_F(BackupSectionTest, TheCountSaysAutoBackupsAndThePanelTitlesStayEnglish)
{
    struct Case {
        const char* language;
        int files;
        const char* count;
    };
    int made = 0;
    for (const Case& c : {Case{"en", 1, "1 auto-backups"}, Case{"ru", 1, "1 автокопия"},
                          Case{"en", 3, "3 auto-backups"}, Case{"ru", 3, "3 автокопии"},
                          Case{"ru", 5, "5 автокопий"}}) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.files));
        useLanguage(c.language);
        // One automatic backup, the others saved by hand.
        for (; made < c.files; ++made) {
            const QString name = made == 0 ? QStringLiteral("auto-backup.json")
                                           : QStringLiteral("Vantyr_Backup_%1.json").arg(made);
            ASSERT_TRUE(
                PersistenceService::shared().createBackup(FileURL::fromPath(backups + "/" + name)));
        }
        SettingsView window;
        BackupSettingsContent* section = open(window);
        EXPECT_EQ(section->countLabel()->text(), QString::fromUtf8(c.count));
    }

    BackupSettingsContent::setFileChooserForTesting({});
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        SettingsView window;
        BackupSettingsContent* section = open(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (QPushButton* button : {section->createButton(), section->restoreButton()}) {
            // The panel runs its own event loop: it is read and closed from a timer.
            QString title;
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* panel = qobject_cast<QFileDialog*>(w);
                    if (panel && panel->isVisible()) {
                        title = panel->windowTitle();
                        panel->reject();
                    }
                }
            });
            poll.start();
            QTest::mouseClick(button, Qt::LeftButton);
            poll.stop();
            EXPECT_EQ(title, button == section->createButton() ? "Save Backup" : "Restore Backup");
        }
    }
}

TEST_F(BackupSectionTest, CreateBackupSavesToTheChosenFile)
{
    SettingsView window;
    BackupSettingsContent* section = open(window);
    EXPECT_TRUE(BackupSettingsContent::proposedFileName().contains(
        QRegularExpression("^Vantyr_Backup_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d\\.json$")));

    chosen.clear(); // cancelled
    section->createButton()->click();
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(lastWasSave);
    EXPECT_EQ(lastProposed, BackupSettingsContent::proposedFileName());
    EXPECT_FALSE(anyAlertOpen());

    chosen = env().path("My Backups/state.json");
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    section->createButton()->click();
    EXPECT_TRUE(QFileInfo(chosen).size() > 0);
    EXPECT_FALSE(anyAlertOpen());
    // The list is read when the section comes on screen, not after each backup.
    chosen = backups + "/manual.json";
    section->createButton()->click();
    EXPECT_TRUE(section->backups().isEmpty());

    chosen = env().path("no such folder/state.json");
    section->createButton()->click();
    QMessageBox* alert = alertNamed("backupFailedAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("Backup Failed"));
}

// The name typed without ".json" gets it before the panel looks for that file, so an earlier
// backup is replaced only when the user says so.
TEST_F(BackupSectionTest, TheSavePanelAsksBeforeReplacingABackupNamedWithoutItsExtension)
{
    BackupSettingsContent::setFileChooserForTesting({});
    const QString folder = env().path("My Backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier = folder + "/state.json";
    ASSERT_TRUE(writeFile(earlier, "earlier backup"));
    SettingsView window;
    BackupSettingsContent* section = open(window);

    struct Case {
        const char* typed;
        bool replace;
        bool asks;
        const char* written;
    };
    for (const Case& c :
         {Case{"state", false, true, nullptr}, Case{"fresh", false, false, "fresh.json"},
          Case{"state", true, true, "state.json"}}) {
        SCOPED_TRACE(c.typed);
        SavePanelAnswer seen;
        QPointer<QTimer> poll = answerSavePanel(folder + "/" + c.typed, c.replace, &seen);
        QTest::mouseClick(section->createButton(), Qt::LeftButton);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(!seen.question.isEmpty(), c.asks) << seen.question.toStdString();
        EXPECT_TRUE(seen.question.isEmpty() || seen.question.contains("state.json"))
            << seen.question.toStdString();
        delete poll.data();
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + c.typed)) << "never without its extension";
        if (c.written) {
            EXPECT_TRUE(readFile(folder + "/" + c.written).contains("\"version\""));
        }
        // The earlier backup stays until the user says to replace it.
        EXPECT_EQ(readFile(earlier) == "earlier backup", !c.replace);
        EXPECT_FALSE(anyAlertOpen());
    }
}

TEST_F(BackupSectionTest, RestoreTurnsOffUnlistedFontsAndHoldsEveryWriteUntilTheRestart)
{
    // The backup lists no activated font; one font is active now.
    chosen = backups + "/before.json";
    PersistenceService& persistence = PersistenceService::shared();
    ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(chosen)));
    const QUrl font = FileURL::fromPath(vantyr::testing::fixturePath("fonts/Geometry-Regular.ttf"));
    FontActivationService& activation = FontActivationService::shared();
    ASSERT_TRUE(activation.activate(font));
    ASSERT_TRUE(activation.activatedFonts().contains(font));

    SettingsView window;
    BackupSettingsContent* section = open(window);
    countRestarts();

    section->restoreButton()->click();
    EXPECT_FALSE(lastWasSave);
    QMessageBox* done = alertNamed("restoreCompleteAlert");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(buttonTexts(done), QStringList({"Restart Now"}));
    EXPECT_FALSE(activation.activatedFonts().contains(font));
    EXPECT_TRUE(persistence.writesSuspendedUntilRestart);
    // The copy of the state before the restore is listed at once.
    EXPECT_EQ(section->countLabel()->text(), "2 auto-backups");
    EXPECT_TRUE(std::any_of(section->backups().cbegin(), section->backups().cend(),
                            [](const PersistenceService::BackupInfo& info) {
                                return info.url.fileName() == "pre-restore-backup.json";
                            }));
    done->hide();
    done->deleteLater();

    // Until the restart, "Restore..." only offers it, without a panel.
    const int panelsBefore = panels;
    section->restoreButton()->click();
    QMessageBox* pending = alertNamed("restartPendingAlert");
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(panels, panelsBefore);
    EXPECT_EQ(buttonTexts(pending), QStringList({"Restart Now", "Cancel"}));
    press(pending, "Restart Now");
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(Relauncher::shared().isRequested());
}

// The window's library has a font on that the backup does not list. A restore turns it off and
// the window shows it off too, as the restored list, the links and fontconfig have it. A restore
// whose files cannot be written fails and changes no activation: the font stays on everywhere.
class RestoredActivationsTest
    : public BackupSectionTest,
      public ::testing::WithParamInterface<std::optional<vantyr::testing::Blocker>> {};

TEST_P(RestoredActivationsTest, WhatARestoreTurnsOffTheWindowShowsOffAndAFailedOneNothing)
{
    const std::optional<vantyr::testing::Blocker> blocker = GetParam();
    std::unique_ptr<FontLibraryViewModel> model = makeLibraryModel();
    PersistenceService& persistence = PersistenceService::shared();
    chosen = env().path("lists-no-font.json");
    ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(chosen)));
    const QString folder = testFacesFolder();
    model->addFolder(FileURL::fromFolderPath(folder));
    const QString on = folder + "/VantyrTestAlpha-Regular.ttf";
    const QUrl file = FileURL::fromPath(on);
    ASSERT_TRUE(waitUntil(
        [&] { return !model->isScanningLibrary() && model->fontsByURL().contains(file); }));
    model->activateFont(model->fontsByURL().value(file));
    ASSERT_EQ(vantyr::testing::recordedActivationPaths(), QSet<QString>{on});
    vantyr::testing::settleBackgroundWork();

    SettingsView window;
    BackupSettingsContent* section = open(window);
    countRestarts();
    std::optional<vantyr::testing::SaveBlock> block;
    if (blocker) {
        block.emplace(*blocker);
        ASSERT_TRUE(block->blocking());
    }
    QTest::mouseClick(section->restoreButton(), Qt::LeftButton, {},
                      section->restoreButton()->rect().center());
    ASSERT_TRUE(waitUntil([] { return anyAlertOpen(); }));
    block.reset();
    vantyr::testing::settleBackgroundWork();

    const bool restored = !blocker;
    // A failed one first tells why (the safety copy or the files it could not write).
    EXPECT_NE(alertNamed(restored ? "restoreCompleteAlert" : "restoreMessageAlert"), nullptr);
    EXPECT_EQ(persistence.writesSuspendedUntilRestart, restored);
    EXPECT_EQ(model->activatedFonts().contains(file), !restored) << "what the user sees";
    EXPECT_EQ(FontActivationService::shared().activatedFonts().contains(file), !restored);
    const QSet<QString> stillOn = restored ? QSet<QString>() : QSet<QString>{on};
    EXPECT_EQ(vantyr::testing::recordedActivationPaths(), stillOn) << "what the records say";
    EXPECT_EQ(vantyr::testing::linkedFontPaths(), stillOn) << "the links";
    EXPECT_EQ(vantyr::testing::listedFontFiles().contains(on), !restored)
        << "what fontconfig lists";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, RestoredActivationsTest,
    ::testing::Values(std::nullopt, vantyr::testing::Blocker::fileSizeLimit,
                      vantyr::testing::Blocker::readOnlyDataFolder),
    [](const ::testing::TestParamInfo<std::optional<vantyr::testing::Blocker>>& info) {
        return info.param ? vantyr::testing::nameOf(*info.param) : std::string("Working");
    });

// The backup was saved while Alpha and Beta were on; Gamma went on after it. A restore turns off
// Gamma only: Alpha and Beta stay on for the window, the records, the links and fontconfig. What
// is turned off is decided by the list the restore wrote, as it holds it, never by a read of the
// file afterwards, which, had it failed, would have named no font and turned every one off.
TEST_F(BackupSectionTest, ARestoreTurnsOffOnlyWhatTheBackupDoesNotList)
{
    std::unique_ptr<FontLibraryViewModel> model = makeLibraryModel();
    PersistenceService& persistence = PersistenceService::shared();
    const QString folder = testFacesFolder();
    model->addFolder(FileURL::fromFolderPath(folder));
    const auto face = [&](const char* name) {
        return folder + QStringLiteral("/VantyrTest%1-Regular.ttf").arg(QLatin1String(name));
    };
    const QSet<QString> listed = {face("Alpha"), face("Beta")};
    const QString gamma = face("Gamma");
    ASSERT_TRUE(waitUntil([&] {
        return !model->isScanningLibrary() &&
               model->fontsByURL().contains(FileURL::fromPath(gamma)) &&
               std::all_of(listed.cbegin(), listed.cend(), [&](const QString& path) {
                   return model->fontsByURL().contains(FileURL::fromPath(path));
               });
    }));
    for (const QString& path : listed) {
        model->activateFont(model->fontsByURL().value(FileURL::fromPath(path)));
    }
    ASSERT_TRUE(waitUntil([&] { return vantyr::testing::recordedActivationPaths() == listed; }));
    vantyr::testing::settleBackgroundWork();
    chosen = env().path("lists-alpha-and-beta.json");
    ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(chosen)));
    model->activateFont(model->fontsByURL().value(FileURL::fromPath(gamma)));
    const QSet<QString> allThree = listed + QSet<QString>{gamma};
    ASSERT_TRUE(waitUntil([&] { return vantyr::testing::recordedActivationPaths() == allThree; }));
    vantyr::testing::settleBackgroundWork();
    ASSERT_EQ(vantyr::testing::linkedFontPaths(), allThree);

    SettingsView window;
    BackupSettingsContent* section = open(window);
    countRestarts();
    QTest::mouseClick(section->restoreButton(), Qt::LeftButton, {},
                      section->restoreButton()->rect().center());
    ASSERT_TRUE(waitUntil([] { return anyAlertOpen(); }));
    vantyr::testing::settleBackgroundWork();

    EXPECT_NE(alertNamed("restoreCompleteAlert"), nullptr);
    for (const QString& path : allThree) {
        SCOPED_TRACE(path.toStdString());
        const bool on = listed.contains(path);
        const QUrl file = FileURL::fromPath(path);
        EXPECT_EQ(model->activatedFonts().contains(file), on) << "what the user sees";
        EXPECT_EQ(FontActivationService::shared().activatedFonts().contains(file), on);
    }
    EXPECT_EQ(vantyr::testing::recordedActivationPaths(), listed) << "what the records say";
    EXPECT_EQ(vantyr::testing::linkedFontPaths(), listed) << "the links";
    const QSet<QString> listedByFontconfig = vantyr::testing::listedFontFiles();
    for (const QString& path : allThree) {
        EXPECT_EQ(listedByFontconfig.contains(path), listed.contains(path))
            << "what fontconfig lists: " << path.toStdString();
    }
}

TEST_F(BackupSectionTest, OnlyRestartNowOrReturnRestartsAfterARestoreNotEscapeOrClosingTheAlert)
{
    chosen = backups + "/before.json";
    ASSERT_TRUE(PersistenceService::shared().createBackup(FileURL::fromPath(chosen)));
    SettingsView window;
    BackupSettingsContent* section = open(window);
    countRestarts();
    // The keys go in at the alert's window, as the window system delivers them.
    const auto showDone = [&]() -> QMessageBox* {
        QTest::mouseClick(section->restoreButton(), Qt::LeftButton);
        QMessageBox* done = alertNamed("restoreCompleteAlert");
        if (done) {
            EXPECT_TRUE(vantyr::testing::activateWindow(done->windowHandle()));
        }
        return done;
    };

    QPointer<QMessageBox> done = showDone();
    ASSERT_TRUE(done);
    QTest::keyClick(done->windowHandle(), Qt::Key_Escape);
    // A click of the button, had Escape made one, comes on the next turns of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(quitRequests, 0);
    EXPECT_FALSE(Relauncher::shared().isRequested());
    ASSERT_TRUE(done && done->isVisible()) << "Escape closed the alert";
    EXPECT_TRUE(window.isVisible());

    // The window manager's close button: the alert goes, the program runs on, and the restart
    // stays due: "Restore..." offers it again instead of a file panel.
    ASSERT_TRUE(done->windowHandle()->close());
    ASSERT_TRUE(waitUntil([&] { return !done || !done->isVisible(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(quitRequests, 0);
    EXPECT_FALSE(Relauncher::shared().isRequested());
    EXPECT_TRUE(PersistenceService::shared().writesSuspendedUntilRestart);
    const int panelsBefore = panels;
    QTest::mouseClick(section->restoreButton(), Qt::LeftButton);
    QMessageBox* pending = alertNamed("restartPendingAlert");
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(panels, panelsBefore);
    // Its Escape is its Cancel.
    ASSERT_TRUE(vantyr::testing::activateWindow(pending->windowHandle()));
    QPointer<QMessageBox> pendingGuard(pending);
    QTest::keyClick(pending->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !pendingGuard || !pendingGuard->isVisible(); }));
    EXPECT_EQ(quitRequests, 0);

    // Return presses "Restart Now".
    PersistenceService::shared().writesSuspendedUntilRestart = false;
    done = showDone();
    ASSERT_TRUE(done);
    QTest::keyClick(done->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return quitRequests == 1; }));
    EXPECT_TRUE(Relauncher::shared().isRequested());
}

TEST_F(BackupSectionTest, AFileThatIsNoBackupFailsToRestore)
{
    chosen = env().path("garbage.json");
    ASSERT_TRUE(writeFile(chosen, "{ not json"));
    SettingsView window;
    BackupSettingsContent* section = open(window);
    section->restoreButton()->click();
    QMessageBox* alert = alertNamed("restoreFailedAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains("The file may be corrupted."));
    EXPECT_FALSE(PersistenceService::shared().writesSuspendedUntilRestart);
}

// A backup someone edited, restored with a click on "Restore...": its sources "/proc" and
// "../../etc" and a tag with a name of 1 MB. The restore completes without the relative source
// and the tag. "/proc" is restored: a source given by an absolute path is the user's to choose,
// as when adding one. The user first reads what was left out; only once that alert is answered
// with a click on its OK does "Restore Complete" open, so that neither stands over the other.
// The same holds for a restore that fails with a word of why: the why first, then "Restore
// Failed". Nothing of it goes to the main window's alert meanwhile.
TEST_F(BackupSectionTest, WhatARestoreTellsIsShownBeforeItsOutcomeOneAlertAfterTheOther)
{
    PersistenceService& persistence = PersistenceService::shared();
    QStringList toMainWindow;
    persistence.onSaveError = [&toMainWindow](const QString& message) {
        toMainWindow.append(message);
    };
    const QString fonts = env().path("Fonts");
    ASSERT_TRUE(QDir().mkpath(fonts));
    persistence.saveFolders({FileURL::fromFolderPath(fonts)}, {}, {}, {}, false);
    const QString made = env().path("made.json");
    ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(made)));
    const Json backup = Json::parse(readFile(made).toStdString());
    ASSERT_EQ(backup["folders"].size(), 1u);

    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        QString told;
        const char* outcome;
    };
    // clang-format off
    const QList<Case> cases = {
        {"an edited backup",
         [](Json& json) {
             for (const char* path : {"/proc", "../../etc"}) {
                 Json folder = json["folders"][0];
                 folder["path"] = path;
                 json["folders"].push_back(folder);
             }
             Json tag = Json::object();
             tag["id"] = json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
             tag["name"] = std::string(1024 * 1024, 'x');
             json["tags"].push_back(tag);
         },
         QStringLiteral("Some entries of the backup were not restored:\n"
                        "source folders: 1 (the path does not begin with “/”)\n"
                        "tags: 1 (a name, path or text is too long)"),
         "restoreCompleteAlert"},
        {"a backup of a newer version", [](Json& json) { json["version"] = 2; },
         QStringLiteral("This backup was created by a newer version of the app."),
         "restoreFailedAlert"},
    };
    // clang-format on
    SettingsView window;
    BackupSettingsContent* section = open(window);
    countRestarts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = backup;
        c.change(json);
        chosen = env().path("chosen.json");
        ASSERT_TRUE(writeFile(chosen, json::dumpPretty(json)));
        persistence.writesSuspendedUntilRestart = false;

        QTest::mouseClick(section->restoreButton(), Qt::LeftButton, {},
                          section->restoreButton()->rect().center());
        QPointer<QMessageBox> told = alertNamed("restoreMessageAlert");
        ASSERT_TRUE(told);
        EXPECT_EQ(told->text(), "Error");
        EXPECT_EQ(told->informativeText(), c.told);
        // The restore is over once its alert shows: its outcome waits for the answer.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(w->objectName() == QLatin1String(c.outcome) && w->isVisible())
                << "the outcome opened over what the restore told";
        }
        QAbstractButton* ok = vantyr::testing::alertButton(told, "OK");
        ASSERT_TRUE(ok);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(told));
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        ASSERT_TRUE(waitUntil([&] { return !told || !told->isVisible(); }));
        QMessageBox* outcome = alertNamed(c.outcome);
        ASSERT_NE(outcome, nullptr);
        EXPECT_TRUE(toMainWindow.isEmpty());
        outcome->hide();
        outcome->deleteLater();
    }

    QStringList paths;
    for (const SavedFolder& folder :
         persistence
             .loadJSONSavedFolders(
                 FileURL::fromPath(persistence.appFolderURL().toLocalFile() + "/folders.json"))
             .value_or(QList<SavedFolder>())) {
        paths.append(folder.path);
    }
    EXPECT_EQ(paths, (QStringList{fonts, "/proc"}));
    EXPECT_TRUE(persistence.loadTags().isEmpty());
    // The main window hears the service again once the restore is over.
    persistence.onSaveError("after");
    EXPECT_EQ(toMainWindow, QStringList{"after"});
}
