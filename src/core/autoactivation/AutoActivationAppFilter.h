#pragma once

#include "system/RunningApplication.h"

#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vantyr {

// Which asking programs auto-activation serves: the user turns it off for single programs, and
// decides whether programs outside the table of known programs are served at all. Stored in the
// preferences "autoActivationDisabledApps" (sorted list) and "autoActivationOtherApps" (absent
// means on); every write posts "AutoActivationAppsDidChange".
struct AutoActivationAppFilter {
    // Identifiers of programs for which auto-activation is off.
    QSet<QString> disabled;
    // Serve programs outside the known table, and programs whose identifier is unknown.
    bool otherApps = true;

    bool operator==(const AutoActivationAppFilter&) const = default;

    // Read afresh from the preferences at each call.
    static AutoActivationAppFilter load();
    static void setEnabled(bool isOn, const QString& bundleID);
    static void setOtherApps(bool on);

    // The allow rule for a program with this identifier (nothing: unknown).
    bool allows(const std::optional<QString>& bundleID) const;
};

// The programs the filter knows by name. Identifiers are those of the desktop systems' bundles
// where a program has one, and desktop-file ids for the programs of Linux desktops.
namespace AutoActivationApps {

// The known programs, in the order the settings list them.
const QStringList& known();
// The same as a set; safe to build from any thread.
const QSet<QString>& knownBundleIDs();

// The identifier the filter uses for a running program: its desktop-file id (a known program's
// other desktop ids and Flatpak id give that program's identifier), else a known program whose
// executable it runs; nothing when unknown.
std::optional<QString> bundleIDFor(const RunningApplication& application);

// A known program installed here, found by its desktop file.
struct InstalledApp {
    QString bundleID;
    QString name;
    // The desktop file.
    QUrl url;
    // A theme icon name or an image path.
    QString icon;

    bool operator==(const InstalledApp&) const = default;
};
// Known programs that have a desktop file here, in table order.
QList<InstalledApp> installed(const QString& language = QString());
// The icon a desktop file names: a theme icon, or an image path; null when there is none.
QIcon icon(const QString& iconName);
// A program as its desktop file gives it (a known program under any of its desktop ids, with
// its identifier); empty when there is none.
InstalledApp describe(const QString& desktopID, const QString& language = QString());

} // namespace AutoActivationApps

} // namespace vantyr
