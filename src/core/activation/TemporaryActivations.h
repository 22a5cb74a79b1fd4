#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>

namespace vantyr {

class FontRegistry;
class Preferences;
struct Font;

// Which applications hold each font that was turned on until logout on their behalf: font file
// path -> bundle identifiers. A path whose set is empty waits to be turned off.
struct TemporaryActivationList {
    QMap<QString, QSet<QString>> apps;

    // True when the path was not listed before.
    bool add(const QString& path, const QString& bundleID);
    // Whether the path was listed.
    bool remove(const QString& path);
    // Drops the application from every path (paths stay, also when nobody holds them any more)
    // and returns the paths without apps, ascending.
    QStringList removeApp(const QString& bundleID);
    // Keeps only these applications as holders; returns the paths without apps, ascending.
    QStringList keepApps(const QSet<QString>& bundleIDs);
    // Paths no application holds any more, ascending.
    QStringList pathsWithoutApps() const;
    // The stored form: path -> the identifiers as an ascending list.
    QVariantMap propertyListValue() const;

    bool operator==(const TemporaryActivationList&) const = default;
};

// Turns font files on and off until logout.
struct SessionFontRegistrar {
    struct Result {
        enum Kind { failed, registered, alreadyRegistered };
        Kind kind = failed;
        // The registry's error code of a failure (0 when it gave none).
        int code = 0;

        bool operator==(const Result&) const = default;
    };

    std::function<Result(const QUrl&)> registerFont;
    // True when the font is not registered for the session afterwards.
    std::function<bool(const QUrl&)> unregister;
    // Registers the file for this process only (its previews); the result is not looked at.
    std::function<void(const QUrl&)> registerForProcess;

    // The real one, through the font registry's session scope.
    static SessionFontRegistrar session(FontRegistry& registry);
};

// The record of temporary activations, kept in the preference "temporaryActivations" so that a
// later start can turn off the fonts whose applications are gone. Main thread only.
class TemporaryActivations {
public:
    static TemporaryActivations& shared();
    static void resetSharedForTesting();

    TemporaryActivations(Preferences& defaults, SessionFontRegistrar registrar);

    TemporaryActivationList list;
    // Called after every save.
    std::function<void()> onChange;

    const SessionFontRegistrar& registrar() const { return m_registrar; }

    // Writes the record and calls onChange.
    void save();
    // The user activates a font that is on temporarily: take it off the record (and out of the
    // session) so that the caller's activation for the user is an ordinary one from then on.
    void makePermanent(const QUrl& url);

    // At the watcher's start: only these holders still run; the fonts nobody holds go off.
    void pruneApps(const QSet<QString>& keeping);
    // An application quit: the fonts nobody holds any more, still on (the caller gives them
    // another holder or turns them off).
    QList<QUrl> removeApp(const QString& bundleID);
    // Turns the fonts off for the session; one that fails stays listed. Fonts this process still
    // shows as previews are registered for it again.
    void turnOff(const QList<QUrl>& urls);
    // Registers listed fonts again (for programs that missed them); a font whose registration
    // fails leaves the record.
    void reactivate(const QList<QUrl>& urls);
    // The Adobe programs holding any of the fonts, for tooltips ("Adobe Illustrator", "Adobe
    // InDesign", in that order, each once).
    QStringList appNames(const QList<Font>& fonts) const;

private:
    void load();

    Preferences& m_defaults;
    SessionFontRegistrar m_registrar;
};

} // namespace vantyr
