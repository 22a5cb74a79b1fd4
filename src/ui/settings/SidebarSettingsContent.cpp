/*
 * Builds a settings box with one checkbox per sidebar section from a single table. The table's
 * order sets both the rows and the list from keys(), and its key strings tie each checkbox to its
 * preference.
 */
#include "ui/settings/SidebarSettingsContent.h"

#include "system/Localization.h"
#include "ui/settings/SettingsContainers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantyr {

namespace {

struct Entry {
    const char* key;
    const char* label;
};

const Entry kEntries[] = {
    {"showAllFonts", LT("All Fonts")},  {"showSystemFonts", LT("System Fonts")},
    {"showActivated", LT("Activated")}, {"showRecent", LT("Recent")},
    {"showFavorites", LT("Favorites")}, {"showTags", LT("Tags")},
    {"showFolders", LT("Sources")},
};

} // namespace

const QStringList& SidebarSettingsContent::keys()
{
    // Built on the first call and then shared, so the returned reference stays valid.
    static const QStringList list = [] {
        QStringList l;
        for (const Entry& e : kEntries) {
            l << QString::fromLatin1(e.key);
        }
        return l;
    }();
    return list;
}

SidebarSettingsContent::SidebarSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = SettingsWidgets::sectionLayout(this, QStringLiteral("sidebarSettings"));
    auto* box = new SettingsSectionBox(L("Sidebar Sections"), this);
    const int count = int(std::size(kEntries));
    for (int i = 0; i < count; ++i) {
        // The argument is true for all rows but the last.
        SettingsRow* row = box->addRow(i + 1 < count);
        row->content()->addWidget(SettingsWidgets::preferenceCheckBox(
            L(kEntries[i].label), QString::fromLatin1(kEntries[i].key), row));
        row->content()->addStretch(1);
    }
    layout->addWidget(box);
}

QCheckBox* SidebarSettingsContent::checkBox(const QString& key) const
{
    // Searches by object name: "showTags" looks for "showTagsCheckBox". An unknown key gives null.
    return findChild<QCheckBox*>(key + QStringLiteral("CheckBox"));
}

} // namespace vantyr
