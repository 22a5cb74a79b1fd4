#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vantyr {

// The Fonts section: what happens to activated fonts at quit and at the next start, and turning
// every font off at once after a confirmation.
class FontsSettingsContent : public QWidget {
    Q_OBJECT
public:
    explicit FontsSettingsContent(QWidget* parent = nullptr);

    QCheckBox* deactivateOnQuitBox() const { return m_deactivateOnQuit; }
    QCheckBox* reactivateOnLaunchBox() const { return m_reactivateOnLaunch; }
    QPushButton* deactivateAllButton() const { return m_deactivateAll; }

private:
    void confirmDeactivateAll();

    QCheckBox* m_deactivateOnQuit = nullptr;
    QCheckBox* m_reactivateOnLaunch = nullptr;
    QPushButton* m_deactivateAll = nullptr;
};

} // namespace vantyr
