#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;

namespace vantyr {

// The Sidebar section: which of the sidebar's seven entries the main windows show.
class SidebarSettingsContent : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSettingsContent(QWidget* parent = nullptr);
    // The preference keys in the order of the checkboxes.
    static const QStringList& keys();
    QCheckBox* checkBox(const QString& key) const;
};

} // namespace vantyr
