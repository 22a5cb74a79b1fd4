#pragma once

#include "persistence/PersistenceService.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPushButton;

namespace vantyr {

class LinkButton;
class SettingsSectionBox;
class ToneLabel;

// The Backup section: the backup at quit, where automatic backups go, the backups that are
// there, and saving and restoring a backup file. After a restore the running program writes no
// data file again, so that the restored files stay as they are until the restart it offers.
class BackupSettingsContent : public QWidget {
    Q_OBJECT
public:
    // Asks for a file: where to save (`save` true, with a proposed name) or which backup to
    // restore. An empty text means cancelled. Replaceable for tests; by default a file dialog.
    using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& proposed)>;
    static void setFileChooserForTesting(FileChooser chooser);

    explicit BackupSettingsContent(QWidget* parent = nullptr);

    // "Vantyr_Backup_2024-05-01_09-30.json" for the current local time.
    static QString proposedFileName();

    const QList<PersistenceService::BackupInfo>& backups() const { return m_backups; }
    void loadBackups();
    void createBackupWithPanel();
    void restoreBackupWithPanel();
    void showBackupsFolder();

    QCheckBox* autoBackupBox() const { return m_autoBackup; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* restoreButton() const { return m_restore; }
    SettingsSectionBox* listBox() const { return m_listBox; }
    ToneLabel* countLabel() const { return m_count; }

private:
    void showBackups();
    // Turns off, for every program, the fonts on now that the restored list does not name.
    void alignActivationsWithRestoredList(const QList<PersistenceService::ActivatedFont>& restored);
    // Shows the messages in one alert and, once it is answered, calls `then`; at once without any.
    void showInTurn(const QStringList& messages, std::function<void()> then);
    void offerRestart(const QString& objectName, const QString& title, const QString& message,
                      bool withCancel);

    QList<PersistenceService::BackupInfo> m_backups;
    QCheckBox* m_autoBackup = nullptr;
    LinkButton* m_showFolder = nullptr;
    ToneLabel* m_bullet = nullptr;
    ToneLabel* m_count = nullptr;
    SettingsSectionBox* m_listBox = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace vantyr
