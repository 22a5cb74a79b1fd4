/*
 * Decides which programs auto-activation serves, from a built-in table of programs and two
 * preferences. A running program is first turned into an identifier by bundleIDFor(), through
 * hashes derived from the table; allows() then weighs that identifier against the switched-off set
 * and the switch for other programs. A loaded filter is a snapshot: setEnabled() and
 * setOtherApps() write to the preferences and then post a notification, so whoever holds a filter
 * has to load() again to see the change. The table and what is derived from it are built once, on
 * first use, and handed out by reference.
 */
#include "autoactivation/AutoActivationAppFilter.h"

#include "basics/FileURL.h"
#include "system/DesktopEntries.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace vantyr {

namespace {

const QString kDisabledKey = QStringLiteral("autoActivationDisabledApps");
const QString kOtherAppsKey = QStringLiteral("autoActivationOtherApps");

// One known program: its identifier, the other desktop-file ids it is installed under (Debian
// packages and Flatpak often differ) and the executables it runs as.
struct KnownApp {
    QString bundleID;
    QStringList desktopIDs;
    QStringList executables;
};

// The row order is what known() and installed() give back. Desktop ids and executables should stay
// unique across rows, because lookup() inserts them row by row and a later row would replace an
// earlier one.
const QList<KnownApp>& table()
{
    static const QList<KnownApp> apps = [] {
        QList<KnownApp> list;
        // Design and office programs of other desktops, known by their bundle identifiers.
        for (const char* id : {"com.adobe.Photoshop",
                               "com.adobe.illustrator",
                               "com.adobe.InDesign",
                               "com.adobe.AfterEffects",
                               "com.bohemiancoding.sketch3",
                               "com.canva.affinity",
                               "com.seriflabs.affinitydesigner2",
                               "com.seriflabs.affinityphoto2",
                               "com.seriflabs.affinitypublisher2",
                               "com.seriflabs.affinitydesigner",
                               "com.seriflabs.affinityphoto",
                               "com.seriflabs.affinitypublisher",
                               "com.pixelmatorteam.pixelmator.x",
                               "com.apple.iWork.Pages",
                               "com.apple.Pages",
                               "com.apple.iWork.Numbers",
                               "com.apple.Numbers",
                               "com.apple.iWork.Keynote",
                               "com.apple.Keynote",
                               "com.microsoft.Word",
                               "com.microsoft.Powerpoint",
                               "com.microsoft.Excel",
                               "com.apple.TextEdit"}) {
            list.append({QString::fromLatin1(id), {}, {}});
        }
        // Common Linux programs that set text in fonts the user picks.
        const auto add = [&list](const char* id, QStringList desktopIDs, QStringList executables) {
            list.append({QString::fromLatin1(id), std::move(desktopIDs), std::move(executables)});
        };
        // The first argument is also what the disabled list stores. Changing it in a row would
        // leave a user's stored choice under the old identifier, where allows() no longer finds it
        // for this program.
        add("org.inkscape.Inkscape", {"inkscape"}, {"inkscape"});
        add("gimp", {"org.gimp.GIMP"}, {"gimp", "gimp-2.10", "gimp-3.0"});
        add("org.kde.krita", {"krita"}, {"krita"});
        add("scribus", {"net.scribus.Scribus"}, {"scribus"});
        // One row for several desktop files: "libreoffice-writer" and "libreoffice-calc" both give
        // this identifier, so they are turned on and off together.
        add("org.libreoffice.LibreOffice",
            {"libreoffice-startcenter", "libreoffice-writer", "libreoffice-impress",
             "libreoffice-calc", "libreoffice-draw"},
            {"soffice.bin", "soffice", "libreoffice"});
        add("onlyoffice-desktopeditors", {"org.onlyoffice.desktopeditors"},
            {"DesktopEditors", "desktopeditors"});
        add("abiword", {"com.abisource.AbiWord"}, {"abiword"});
        add("org.gnome.Gnumeric", {"gnumeric"}, {"gnumeric"});
        add("org.kde.calligrawords", {"calligrawords"}, {"calligrawords"});
        add("org.fontforge.FontForge", {"fontforge"}, {"fontforge"});
        add("org.blender.Blender", {"blender"}, {"blender"});
        add("org.kde.kdenlive", {"kdenlive"}, {"kdenlive"});
        add("org.shotcut.Shotcut", {"shotcut"}, {"shotcut"});
        add("com.obsproject.Studio", {"obs"}, {"obs"});
        add("org.synfig.SynfigStudio", {"synfigstudio"}, {"synfigstudio"});
        add("org.kde.kate", {"kate"}, {"kate"});
        add("org.gnome.TextEditor", {}, {"gnome-text-editor"});
        add("org.gnome.gedit", {"gedit"}, {"gedit"});
        add("org.lyx.LyX", {"lyx"}, {"lyx"});
        add("org.texstudio.TeXstudio", {"texstudio"}, {"texstudio"});
        add("org.musescore.MuseScore", {"mscore"}, {"mscore", "mscore4portable", "musescore"});
        add("com.github.xournalpp.xournalpp", {}, {"xournalpp"});
        return list;
    }();
    return apps;
}

struct Lookup {
    QHash<QString, QString> byDesktopID;
    QHash<QString, QString> byExecutable;
};

const Lookup& lookup()
{
    static const Lookup maps = [] {
        Lookup m;
        for (const KnownApp& app : table()) {
            // The identifier maps to itself, so a program whose desktop id is already the
            // identifier counts as known in describe() too.
            m.byDesktopID.insert(app.bundleID, app.bundleID);
            for (const QString& id : app.desktopIDs) {
                m.byDesktopID.insert(id, app.bundleID);
            }
            for (const QString& executable : app.executables) {
                m.byExecutable.insert(executable, app.bundleID);
            }
        }
        return m;
    }();
    return maps;
}

// A missing value or one of an unexpected type gives the empty set, which means that no program is
// turned off.
QSet<QString> readDisabled()
{
    const QVariant value = Preferences::shared().value(kDisabledKey);
    QSet<QString> set;
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return QSet<QString>(list.cbegin(), list.cend());
    }
    if (value.typeId() == QMetaType::QString) {
        // The preference file writes a one-element list as a plain text.
        set.insert(value.toString());
        return set;
    }
    if (value.typeId() != QMetaType::QVariantList) {
        return {};
    }
    for (const QVariant& item : value.toList()) {
        // One item that is not text discards the whole list, not just that item: "gimp" followed
        // by a number gives an empty set.
        if (item.typeId() != QMetaType::QString) {
            return {};
        }
        set.insert(item.toString());
    }
    return set;
}

} // namespace

AutoActivationAppFilter AutoActivationAppFilter::load()
{
    AutoActivationAppFilter filter;
    filter.disabled = readDisabled();
    Preferences& prefs = Preferences::shared();
    // The stored value counts only when the key exists, so a missing key is not taken for "off".
    filter.otherApps = !prefs.contains(kOtherAppsKey) || prefs.boolValue(kOtherAppsKey);
    return filter;
}

// Starts from the stored set and not from a filter the caller holds, so choices written since that
// filter was loaded are kept. The notification comes last, so an observer that calls load() reads
// the new list.
void AutoActivationAppFilter::setEnabled(bool isOn, const QString& bundleID)
{
    AutoActivationAppFilter filter = load();
    if (isOn) {
        filter.disabled.remove(bundleID);
    } else {
        filter.disabled.insert(bundleID);
    }
    // A QSet has no fixed order; sorting makes equal sets give equal stored lists.
    QStringList sorted(filter.disabled.cbegin(), filter.disabled.cend());
    sorted.sort();
    Preferences::shared().setValue(kDisabledKey, sorted);
    NotificationCenter::shared().post(Notifications::autoActivationAppsDidChange);
}

void AutoActivationAppFilter::setOtherApps(bool on)
{
    Preferences::shared().setValue(kOtherAppsKey, on);
    NotificationCenter::shared().post(Notifications::autoActivationAppsDidChange);
}

// Being turned off comes first and also holds for programs outside the table. With otherApps off
// and nothing disabled, "gimp" is allowed, while an identifier outside the table and a missing one
// are refused.
bool AutoActivationAppFilter::allows(const std::optional<QString>& bundleID) const
{
    if (!bundleID) {
        return otherApps;
    }
    if (disabled.contains(*bundleID)) {
        return false;
    }
    return AutoActivationApps::knownBundleIDs().contains(*bundleID) || otherApps;
}

const QStringList& AutoActivationApps::known()
{
    static const QStringList ids = [] {
        QStringList list;
        for (const KnownApp& app : table()) {
            list << app.bundleID;
        }
        return list;
    }();
    return ids;
}

const QSet<QString>& AutoActivationApps::knownBundleIDs()
{
    static const QSet<QString> set(known().cbegin(), known().cend());
    return set;
}

// A desktop id decides alone: "org.gimp.GIMP" gives "gimp", and an id outside the table is
// returned unchanged without a look at the executable. Only without a desktop id does the
// executable count.
std::optional<QString> AutoActivationApps::bundleIDFor(const RunningApplication& application)
{
    if (!application.desktopID.isEmpty()) {
        return lookup().byDesktopID.value(application.desktopID, application.desktopID);
    }
    // The name must match exactly, case included: "gimp-2.10" is found, "gimp-2.8" is not and ends
    // as unknown, which allows() answers with otherApps.
    const auto it = lookup().byExecutable.constFind(application.executableName);
    if (it != lookup().byExecutable.constEnd()) {
        return *it;
    }
    return std::nullopt;
}

QList<AutoActivationApps::InstalledApp> AutoActivationApps::installed(const QString& language)
{
    QList<InstalledApp> apps;
    for (const KnownApp& app : table()) {
        InstalledApp found = describe(app.bundleID, language);
        // describe() returns an empty value when it finds no desktop file, so an empty name here
        // stands for "not installed".
        if (!found.name.isEmpty()) {
            apps.append(found);
        }
    }
    return apps;
}

QIcon AutoActivationApps::icon(const QString& iconName)
{
    if (iconName.isEmpty()) {
        return {};
    }
    if (iconName.startsWith(QLatin1Char('/'))) {
        // A QIcon made from the path of a missing file is still not null, so the file is looked
        // for first to give callers a null icon they can test.
        return QFile::exists(iconName) ? QIcon(iconName) : QIcon();
    }
    return QIcon::fromTheme(iconName);
}

AutoActivationApps::InstalledApp AutoActivationApps::describe(const QString& desktopID,
                                                              const QString& language)
{
    // A known program is found under any of its desktop ids and named by its identifier.
    QStringList candidates{desktopID};
    // Empty for an id outside the table. No row has an empty identifier, so the loop then matches
    // nothing and the given id stays the only candidate.
    const QString known = lookup().byDesktopID.value(desktopID);
    for (const KnownApp& app : table()) {
        if (app.bundleID == known) {
            candidates = QStringList{app.bundleID} + app.desktopIDs;
            break;
        }
    }
    // The first candidate with a desktop file wins, the identifier before the other ids. Asked for
    // "inkscape", this looks for "org.inkscape.Inkscape" first and returns that identifier even
    // when only "inkscape" is installed.
    for (const QString& candidate : std::as_const(candidates)) {
        if (const std::optional<DesktopEntry> entry = DesktopEntries::find(candidate, language)) {
            QString name = entry->name;
            name.remove(QStringLiteral(".app"));
            return {known.isEmpty() ? desktopID : known, name, FileURL::fromPath(entry->path),
                    entry->icon};
        }
    }
    return {};
}

} // namespace vantyr
