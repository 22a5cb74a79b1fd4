// The Backup section: the list of backups, saving one to a chosen file, and restoring one with
// the fonts the backup does not list turned off and every later write held back.
#include "SettingsTestSupport.h"

#include "activation/FontActivationService.h"
#include "platform/FileURL.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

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

    QString backups;
    QString chosen;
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
    EXPECT_EQ(section->countLabel()->text(), "5 backups");
    // The last row has no divider below it.
    const auto rowWidgets = section->listBox()->box()->findChildren<SettingsRow*>("backupRow");
    int dividers = 0;
    for (const SettingsRow* row : rowWidgets) {
        dividers += row->showsDivider() ? 1 : 0;
    }
    EXPECT_EQ(dividers, 4);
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
    int quitRequests = 0;
    Relaunch::setQuitRequester([&] {
        ++quitRequests;
        return true;
    });
    Relauncher::shared().setProgramForTesting("/bin/true");

    section->restoreButton()->click();
    EXPECT_FALSE(lastWasSave);
    QMessageBox* done = alertNamed("restoreCompleteAlert");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(buttonTexts(done), QStringList({"Restart Now"}));
    EXPECT_FALSE(activation.activatedFonts().contains(font));
    EXPECT_TRUE(persistence.writesSuspendedUntilRestart);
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
