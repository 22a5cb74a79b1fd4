#pragma once

#include "settings/UpdateService.h"
#include "ui/settings/SettingsContainers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vantyr {

// The window a check the user asked for reports in: checking, up to date, a newer version (with
// its release page), or a failure. Closing it ends the update session, which also takes the
// sidebar reminder away.
class UpdateCheckWindow : public QDialog {
    Q_OBJECT
public:
    enum class State { checking, upToDate, available, failed };
    static constexpr const char* windowID = "updates";

    explicit UpdateCheckWindow(QWidget* parent = nullptr);
    ~UpdateCheckWindow() override;

    // "Check for Updates…", "Check Now" and the sidebar reminder: opens the window and starts a
    // check, or shows the release that a scheduled check found.
    static UpdateCheckWindow* checkForUpdates();
    static UpdateCheckWindow* existing();

    State state() const { return m_state; }
    void showChecking();
    void showOutcome(const UpdateService::Outcome& outcome);
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }
    QString titleText() const;
    QString messageText() const;

protected:
    void done(int result) override;

private:
    void setTexts(const QString& title, const QString& message, const QString& note = {});

    State m_state = State::checking;
    std::optional<UpdateItem> m_item;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_note = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
};

// The "Updates" box of the General section: automatic checks, the running version and
// "Check Now".
class UpdatesSettingsSection : public SettingsSectionBox {
    Q_OBJECT
public:
    explicit UpdatesSettingsSection(QWidget* parent = nullptr);

    QCheckBox* automaticChecksBox() const { return m_automatic; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    QLabel* versionLabel() const { return m_version; }
    // "Version 1.4 (15)"; an em dash stands for a part that is unknown.
    static QString versionText();

private:
    QCheckBox* m_automatic = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_checkNow = nullptr;
};

// The sidebar's reminder card: shown while a scheduled check has found a newer version; a click
// opens the update window. It takes no room while there is nothing to tell.
class SidebarUpdateBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarUpdateBadge(QWidget* parent = nullptr);

    QString titleText() const;
    bool isHovered() const { return m_hovered; }
    double borderProgress() const { return m_borderProgress; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void follow();
    void setHovered(bool hovered);

    bool m_hovered = false;
    double m_borderProgress = 0.0;
};

} // namespace vantyr
