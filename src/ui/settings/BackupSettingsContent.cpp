#include "ui/settings/BackupSettingsContent.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/settings/Relaunch.h"
#include "ui/settings/SettingsContainers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace vantyr {

namespace {

BackupSettingsContent::FileChooser& fileChooser()
{
    static BackupSettingsContent::FileChooser chooser;
    return chooser;
}

// Keeps Escape from pressing the one button of an alert that offers no way out: Qt makes a lone
// button the Escape button, and this one restarts the program.
class NoEscapeButton : public QObject {
public:
    explicit NoEscapeButton(QMessageBox* box)
        : QObject(box)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
    }
};

QString chooseFile(QWidget* parent, bool save, const QString& proposed)
{
    if (fileChooser()) {
        return fileChooser()(parent, save, proposed);
    }
    const QString filter = L("Backup files (*.json)");
    // The panels' titles are the same English words in every language.
    if (save) {
        QFileDialog panel(parent, QStringLiteral("Save Backup"), AppPaths::homeDirectory(), filter);
        panel.setObjectName(QStringLiteral("backupSavePanel"));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        // The panel gives a name typed without an extension its ".json" before it looks for a
        // file of that name, so it asks whether to replace the very file that is written. A
        // desktop's own panel may ask about the name as typed, before the extension is added.
        panel.setDefaultSuffix(QStringLiteral("json"));
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.selectFile(proposed);
        if (panel.exec() != QDialog::Accepted) {
            return QString();
        }
        const QStringList chosen = panel.selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.first();
    }
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Restore Backup"),
                                        AppPaths::homeDirectory(), filter);
}

// One line of the list: the file's symbol and its date.
QWidget* backupRow(const PersistenceService::BackupInfo& info, bool divider, QWidget* parent)
{
    auto* row = new SettingsRow(divider, parent);
    row->setObjectName(QStringLiteral("backupRow"));
    row->content()->setContentsMargins(16, 8, 16, 8);
    auto* icon = new QLabel(row);
    Icons::showTinted(icon, QStringLiteral("doc.zipper"), Palette::secondaryLabel, QSize(16, 16));
    icon->setFixedSize(18, 18);
    row->content()->addWidget(icon);
    auto* name = new ToneLabel(info.displayName(), ToneLabel::Tone::primary, row);
    name->setObjectName(QStringLiteral("backupName"));
    name->setToolTip(info.url.toLocalFile());
    row->content()->addWidget(name);
    row->content()->addStretch(1);
    return row;
}

} // namespace

void BackupSettingsContent::setFileChooserForTesting(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString BackupSettingsContent::proposedFileName()
{
    // Western digits and the 24-hour clock whatever the locale, as a file name wants.
    return QStringLiteral("Vantyr_Backup_") +
           QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd_HH-mm")) +
           QStringLiteral(".json");
}

BackupSettingsContent::BackupSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = SettingsWidgets::sectionLayout(this, QStringLiteral("backupSettings"));

    auto* automatic = new SettingsSectionBox(L("Automatic Backup"), this);
    SettingsRow* row = automatic->addRow(false);
    m_autoBackup = SettingsWidgets::preferenceCheckBox(L("Create backup when quitting"),
                                                       QStringLiteral("autoBackupOnQuit"), row);
    row->content()->addWidget(
        SettingsWidgets::withCaption(m_autoBackup,
                                     L("Automatic backups are saved to the location below"), row),
        1);
    layout->addWidget(automatic);

    auto* location = new SettingsSectionBox(L("Auto-Backup Location"), this);
    row = location->addRow(false);
    auto* stack = new QWidget(row);
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);
    auto* path = new MiddleElidedLabel(
        QDir::toNativeSeparators(PersistenceService::shared().backupsFolderURL().toLocalFile()),
        stack);
    path->setObjectName(QStringLiteral("backupsFolderPath"));
    QFont mono = SystemFonts::monospaced();
    mono.setPointSizeF(SettingsStyle::captionFont().pointSizeF());
    path->setFont(mono);
    m_showFolder = new LinkButton(L("Show in File Manager"), stack);
    // The link's text stands where the other rows' texts start, its ring in the row's margin;
    // the path above lines up with it.
    const int inset = m_showFolder->textInset();
    const QMargins margins = row->content()->contentsMargins();
    row->content()->setContentsMargins(margins.left() - inset, margins.top(), margins.right(),
                                       margins.bottom());
    auto* pathLine = new QHBoxLayout();
    pathLine->setContentsMargins(inset, 0, 0, 0);
    pathLine->addWidget(path);
    stackLayout->addLayout(pathLine);
    auto* links = new QHBoxLayout();
    links->setSpacing(12);
    m_showFolder->setObjectName(QStringLiteral("showBackupsFolderButton"));
    connect(m_showFolder, &QPushButton::clicked, this, &BackupSettingsContent::showBackupsFolder);
    links->addWidget(m_showFolder);
    m_bullet = new ToneLabel(QStringLiteral("•"), ToneLabel::Tone::secondary, stack);
    links->addWidget(m_bullet);
    m_count = new ToneLabel(QString(), ToneLabel::Tone::secondary, stack);
    m_count->setObjectName(QStringLiteral("backupCount"));
    m_count->setFont(SettingsStyle::captionFont());
    links->addWidget(m_count);
    links->addStretch(1);
    stackLayout->addLayout(links);
    row->content()->addWidget(stack, 1);
    layout->addWidget(location);

    m_listBox = new SettingsSectionBox(L("Auto-Backups"), this);
    m_listBox->setObjectName(QStringLiteral("backupList"));
    layout->addWidget(m_listBox);

    auto* actions = new SettingsSectionBox(L("Actions"), this);
    row = actions->addRow(false);
    m_create = new QPushButton(L("Create Backup..."), row);
    m_create->setObjectName(QStringLiteral("createBackupButton"));
    connect(m_create, &QPushButton::clicked, this, &BackupSettingsContent::createBackupWithPanel);
    row->content()->addWidget(m_create);
    row->content()->addStretch(1);
    m_restore = new QPushButton(L("Restore..."), row);
    m_restore->setObjectName(QStringLiteral("restoreBackupButton"));
    connect(m_restore, &QPushButton::clicked, this, &BackupSettingsContent::restoreBackupWithPanel);
    row->content()->addWidget(m_restore);
    layout->addWidget(actions);

    // clang-format off
    auto* note = SettingsWidgets::caption(L("Backups include: tags, favorites, folders, activated fonts, recent fonts, and text presets."), this);
    // clang-format on
    note->setContentsMargins(28, 0, 24, 0);
    layout->addWidget(note);

    loadBackups();
}

void BackupSettingsContent::loadBackups()
{
    m_backups = PersistenceService::shared().listBackups();
    showBackups();
}

void BackupSettingsContent::showBackups()
{
    const bool any = !m_backups.isEmpty();
    m_bullet->setVisible(any);
    m_count->setVisible(any);
    // Every file listed counts, the ones saved by hand too.
    m_count->setText(Lcount(m_backups.size(), "auto_backups"));
    for (QWidget* old : m_listBox->box()->findChildren<QWidget*>(QStringLiteral("backupRow"),
                                                                 Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    for (int i = 0; i < m_backups.size(); ++i) {
        m_listBox->addWidget(backupRow(m_backups[i], i + 1 < m_backups.size(), m_listBox->box()));
    }
    m_listBox->setVisible(any);
}

void BackupSettingsContent::showBackupsFolder()
{
    QDesktopServices::openUrl(PersistenceService::shared().backupsFolderURL());
}

void BackupSettingsContent::createBackupWithPanel()
{
    const QString path = chooseFile(window(), true, proposedFileName());
    if (path.isEmpty()) {
        return;
    }
    if (PersistenceService::shared().createBackup(FileURL::fromPath(path))) {
        return;
    }
    // clang-format off
    QMessageBox* box = SettingsWidgets::alert(window(), QStringLiteral("backupFailedAlert"), QMessageBox::Warning, L("Backup Failed"), L("Could not save the backup. Check that you have permission and free disk space at the chosen location."));
    // clang-format on
    box->addButton(L("OK"), QMessageBox::RejectRole);
    box->open();
}

void BackupSettingsContent::restoreBackupWithPanel()
{
    PersistenceService& persistence = PersistenceService::shared();
    if (persistence.writesSuspendedUntilRestart) {
        // clang-format off
        offerRestart(QStringLiteral("restartPendingAlert"), L("Restart required"), L("The previous backup hasn't been applied yet. Restart Vantyr first — until then changes aren't saved."), true);
        // clang-format on
        return;
    }
    const QString path = chooseFile(window(), false, QString());
    if (path.isEmpty()) {
        return;
    }
    // What the service tells while it restores (what it left out of the backup, why it refused
    // one) comes here and is shown before the outcome, one alert after the other: alerts opened
    // at once stand over each other, the later one over the earlier one's button.
    QStringList told;
    std::function<void(QString)> kept = std::exchange(
        persistence.onSaveError, [&told](const QString& message) { told.append(message); });
    // The list the restore wrote, as it holds it: nothing is read back, so a file that cannot be
    // read afterwards never makes the list look empty and every font go off.
    QList<PersistenceService::ActivatedFont> restoredList;
    const bool restored = persistence.restoreBackup(FileURL::fromPath(path), &restoredList);
    if (restored) {
        alignActivationsWithRestoredList(restoredList);
    }
    persistence.onSaveError = std::move(kept);
    if (!restored) {
        showInTurn(told, [this] {
            QMessageBox* box = SettingsWidgets::alert(
                window(), QStringLiteral("restoreFailedAlert"), QMessageBox::Warning,
                L("Restore Failed"), L("Failed to restore backup. The file may be corrupted."));
            box->addButton(L("OK"), QMessageBox::RejectRole);
            box->open();
        });
        return;
    }
    // Nothing the running library still holds may overwrite the restored files.
    persistence.writesSuspendedUntilRestart = true;
    // The window shows as off what went off; the list it would save stays the restored one.
    NotificationCenter::shared().post(Notifications::restoredActivationsApplied);
    // The restore put a copy of the state it replaced into the backups folder.
    loadBackups();
    showInTurn(told, [this] {
        // clang-format off
        offerRestart(QStringLiteral("restoreCompleteAlert"), L("Restore Complete"), L("Backup restored successfully. Please restart the app to apply changes."), false);
        // clang-format on
    });
}

void BackupSettingsContent::showInTurn(const QStringList& messages, std::function<void()> then)
{
    if (messages.isEmpty()) {
        then();
        return;
    }
    // Under the heading the main window gives the service's messages.
    QMessageBox* box =
        SettingsWidgets::alert(window(), QStringLiteral("restoreMessageAlert"),
                               QMessageBox::Warning, L("Error"), messages.join(QLatin1Char('\n')));
    QPushButton* ok = box->addButton(L("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    // The next one opens once this one has gone and given the keyboard back.
    connect(box, &QMessageBox::finished, this,
            [this, then = std::move(then)] { QTimer::singleShot(0, this, then); });
    box->open();
}

void BackupSettingsContent::alignActivationsWithRestoredList(
    const QList<PersistenceService::ActivatedFont>& restored)
{
    // Compared as the start compares its links with the saved list.
    QSet<QString> listed;
    for (const PersistenceService::ActivatedFont& font : restored) {
        listed.insert(QDir::cleanPath(font.path));
    }
    // A copy: each deactivation takes its font out of the live set.
    const QSet<QUrl> active = FontActivationService::shared().activatedFonts();
    int turnedOff = 0;
    for (const QUrl& url : active) {
        if (!listed.contains(QDir::cleanPath(FileURL::path(url)))) {
            FontActivationService::shared().deactivate(url, false);
            ++turnedOff;
        }
    }
    VLOG_INFO(Logger::app(), "Restore: turned off %d font(s) that the backup does not list",
              turnedOff);
}

void BackupSettingsContent::offerRestart(const QString& objectName, const QString& title,
                                         const QString& message, bool withCancel)
{
    QWidget* host = window();
    QMessageBox* box =
        SettingsWidgets::alert(host, objectName, QMessageBox::Information, title, message);
    QPushButton* restart = box->addButton(L("Restart Now"), QMessageBox::AcceptRole);
    if (withCancel) {
        box->addButton(L("Cancel"), QMessageBox::RejectRole);
    } else {
        new NoEscapeButton(box);
    }
    box->setDefaultButton(restart);
    QPointer<QWidget> alertParent(host);
    connect(restart, &QPushButton::clicked, box,
            [alertParent] { Relaunch::relaunchApplication(alertParent); });
    box->open();
}

} // namespace vantyr
