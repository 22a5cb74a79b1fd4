#include "platform/Preferences.h"

#include "platform/AppPaths.h"

#include <QHash>

namespace vantyr {

namespace {

const QHash<QString, QVariant>& defaults()
{
    static const QHash<QString, QVariant> table = {
        // Interface language: Russian unless the user picked English.
        {QStringLiteral("appLanguage"), QStringLiteral("ru")},

        // One-time migrations of stored data; a missing flag means "not done yet".
        {QStringLiteral("hasMigratedLegacyFolders"), false},
        {QStringLiteral("hasMigratedToTags"), false},
        // Parser version that wrote fonts_cache.json; the cache is used only when it matches the
        // running parser, so "never written" must differ from every real version.
        {QStringLiteral("Vantyr.fontsCacheParserVersion"), 0},

        // Launch, quit and the menu-bar (system tray) item.
        {QStringLiteral("launchAtLogin"), false},
        {QStringLiteral("showMenuBarIcon"), true},
        {QStringLiteral("deactivateOnQuit"), false},
        {QStringLiteral("reactivateOnLaunch"), true},
        {QStringLiteral("autoBackupOnQuit"), true},

        // Sidebar rows the user can hide.
        {QStringLiteral("showAllFonts"), true},
        {QStringLiteral("showSystemFonts"), true},
        {QStringLiteral("showActivated"), true},
        {QStringLiteral("showRecent"), true},
        {QStringLiteral("showFavorites"), true},
        {QStringLiteral("showTags"), true},
        {QStringLiteral("showFolders"), true},

        // Appearance and previews.
        {QStringLiteral("appTheme"), QStringLiteral("System")},
        {QStringLiteral("defaultViewMode"), QStringLiteral("grid")},
        {QStringLiteral("previewFontSize"), 24.0},
        {QStringLiteral("previewText"), QString()},
        {QStringLiteral("cardSize"), QStringLiteral("Medium")},

        // Main window panes, in points; a width of 0 means the pane is closed.
        {QStringLiteral("sidebarWidth"), 220.0},
        {QStringLiteral("sidebarLastExpandedWidth"), 220.0},
        {QStringLiteral("detailPanelWidth"), 0.0},
        {QStringLiteral("detailPanelLastExpandedWidth"), 350.0},
        // What a double click on the window title does ("None", "Minimize", anything else zooms).
        {QStringLiteral("AppleActionOnDoubleClick"), QStringLiteral("Maximize")},

        // Library sort order. The Google catalogue's "googleSortMode" and "googleSortAscending"
        // have no fixed default here: their reader decides what a missing value means.
        {QStringLiteral("librarySortMode"), QStringLiteral("name")},
        {QStringLiteral("librarySortAscending"), true},

        // Auto-activation and the applications it serves.
        {QStringLiteral("autoActivation"), true},
        {QStringLiteral("autoActivationOtherApps"), true},
        {QStringLiteral("autoActivationDisabledApps"), QStringList()},
        {QStringLiteral("temporaryActivations"), QVariantMap()},
        {QStringLiteral("adobeAutomationPermissions"), QVariantMap()},

        // Update checks: the feed read (HTTPS), whether it is read daily on its own, and when it
        // was read last (seconds since 2001-01-01 UTC). Nothing is read without the user's word.
        {QStringLiteral("updateFeedURL"),
         QStringLiteral("https://vantyr.app/updates/linux/appcast.xml")},
        {QStringLiteral("automaticallyChecksForUpdates"), false},
        {QStringLiteral("lastUpdateCheckDate"), 0.0},

        // "keyboardShortcuts", "keyboardShortcutsCleared" and "listColumnWidths" have no entry:
        // their owners treat a missing key as "use the built-in bindings / widths".
    };
    return table;
}

} // namespace

Preferences& Preferences::shared()
{
    static Preferences instance;
    return instance;
}

QSettings& Preferences::settingsLocked() const
{
    // Every read comes here (an animation asks whether motion is reduced): the path is worked
    // out only when the store opens.
    if (!m_settings) {
        m_settings = std::make_unique<QSettings>(AppPaths::preferencesFile(), QSettings::IniFormat);
    }
    return *m_settings;
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return settingsLocked().contains(key);
}

QVariant Preferences::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings& s = settingsLocked();
    if (s.contains(key)) {
        return s.value(key);
    }
    return defaultValue(key);
}

bool Preferences::boolValue(const QString& key) const
{
    return value(key).toBool();
}

int Preferences::intValue(const QString& key) const
{
    return value(key).toInt();
}

double Preferences::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}

QString Preferences::stringValue(const QString& key) const
{
    return value(key).toString();
}

QStringList Preferences::stringListValue(const QString& key) const
{
    return value(key).toStringList();
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().setValue(key, value);
    changed();
}

void Preferences::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().remove(key);
    changed();
}

void Preferences::sync()
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().sync();
    changed();
}

QVariant Preferences::defaultValue(const QString& key)
{
    return defaults().value(key);
}

void Preferences::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    m_settings.reset();
    changed();
}

} // namespace vantyr
