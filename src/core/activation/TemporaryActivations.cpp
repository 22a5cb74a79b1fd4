/*
 * Keeps a stored record of which applications hold each font file that is on for the session, and
 * turns those files on and off to match. The list type does the set work on path and holders,
 * while the registrar wraps the registry calls in replaceable functions. The record is read once,
 * at construction, and each change is written back whole by save(), which then calls onChange.
 * Letting a font go takes two steps: its holders are removed first, which leaves the path with an
 * empty set, and turnOff() then drops the path once the file is unregistered.
 */
#include "activation/TemporaryActivations.h"

#include "activation/AdobeApp.h"
#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "fonts/Font.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"

#include <memory>

namespace vantyr {

namespace {

const QString kKey = QStringLiteral("temporaryActivations");

// The instance is made on first use, not at program start, and the slot itself is returned so that
// shared() can fill it and the test reset can empty it.
std::unique_ptr<TemporaryActivations>& sharedSlot()
{
    static std::unique_ptr<TemporaryActivations> instance;
    return instance;
}

// A stored value must be an array of strings; anything else spoils the whole record.
bool readIdentifiers(const QVariant& value, QSet<QString>& out)
{
    // A string list and a list of variants are different types in a QVariant, so both forms are
    // accepted. Duplicates collapse in the set.
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        out = QSet<QString>(list.cbegin(), list.cend());
        return true;
    }
    if (value.typeId() != QMetaType::QVariantList) {
        return false;
    }
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString) {
            // `out` may already hold the items before the bad one, so a caller must throw it away
            // on false.
            return false;
        }
        out.insert(item.toString());
    }
    return true;
}

} // namespace

bool TemporaryActivationList::add(const QString& path, const QString& bundleID)
{
    // This has to be asked before the next line, because operator[] inserts an empty set for a
    // missing path. A second application on a listed path gives false but is still added as a
    // holder.
    const bool isNew = !apps.contains(path);
    apps[path].insert(bundleID);
    return isNew;
}

bool TemporaryActivationList::remove(const QString& path)
{
    return apps.remove(path) > 0;
}

QStringList TemporaryActivationList::removeApp(const QString& bundleID)
{
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        // Only values change here, so the iterator stays valid. With a held by {X} and b by {X,
        // Y}, removing X leaves a with {} and b with {Y}, and a is returned, along with any path
        // that was empty before.
        it.value().remove(bundleID);
    }
    return pathsWithoutApps();
}

QStringList TemporaryActivationList::keepApps(const QSet<QString>& bundleIDs)
{
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        it.value().intersect(bundleIDs);
    }
    return pathsWithoutApps();
}

QStringList TemporaryActivationList::pathsWithoutApps() const
{
    QStringList paths;
    for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
        if (it.value().isEmpty()) {
            paths.append(it.key());
        }
    }
    return paths; // QMap keeps its keys ascending
}

QVariantMap TemporaryActivationList::propertyListValue() const
{
    QVariantMap value;
    for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
        QStringList identifiers(it.value().cbegin(), it.value().cend());
        // A QSet has no fixed order; sorting makes equal records give equal stored values.
        identifiers.sort();
        value.insert(it.key(), identifiers);
    }
    return value;
}

SessionFontRegistrar SessionFontRegistrar::session(FontRegistry& registry)
{
    SessionFontRegistrar registrar;
    // The functions hold the registry by reference, so it must outlive the registrar and its
    // copies.
    registrar.registerFont = [&registry](const QUrl& url) {
        const vantyr::Result<void> result =
            registry.registerFont(FileURL::path(url), FontScope::session);
        if (result) {
            return Result{Result::registered, 0};
        }
        if (result.error().code == FontRegistryError::alreadyRegistered) {
            return Result{Result::alreadyRegistered, 0};
        }
        return Result{Result::failed, result.error().code};
    };
    registrar.unregister = [&registry](const QUrl& url) {
        const vantyr::Result<void> result =
            registry.unregisterFont(FileURL::path(url), FontScope::session);
        // A font that is not registered counts as turned off, so a listed font that is already off
        // can still leave the record.
        return result.ok() || result.error().code == FontRegistryError::notRegistered;
    };
    registrar.registerForProcess = [&registry](const QUrl& url) {
        registry.registerFont(FileURL::path(url), FontScope::process);
    };
    return registrar;
}

TemporaryActivations& TemporaryActivations::shared()
{
    std::unique_ptr<TemporaryActivations>& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<TemporaryActivations>(
            Preferences::shared(), SessionFontRegistrar::session(FontRegistry::shared()));
    }
    return *instance;
}

void TemporaryActivations::resetSharedForTesting()
{
    sharedSlot().reset();
}

TemporaryActivations::TemporaryActivations(Preferences& defaults, SessionFontRegistrar registrar)
    : m_defaults(defaults)
    , m_registrar(std::move(registrar))
{
    load();
}

void TemporaryActivations::load()
{
    const QVariant stored = m_defaults.value(kKey);
    if (stored.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap map = stored.toMap();
    // Filled aside and moved in only when every entry could be read: one bad entry leaves `list`
    // as it was, not half loaded.
    TemporaryActivationList loaded;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QSet<QString> identifiers;
        if (!readIdentifiers(it.value(), identifiers)) {
            return;
        }
        loaded.apps.insert(it.key(), identifiers);
    }
    list = std::move(loaded);
}

void TemporaryActivations::save()
{
    m_defaults.setValue(kKey, list.propertyListValue());
    // Called after the preference is set and before save() returns, so callers must have `list` in
    // its final state by then.
    if (onChange) {
        onChange();
    }
}

void TemporaryActivations::makePermanent(const QUrl& url)
{
    const QString path = FileURL::path(url);
    if (list.apps.isEmpty() || !list.apps.contains(path)) {
        return;
    }
    // The result is not looked at: the path leaves the record either way, so a holder's quitting
    // no longer turns the font off.
    m_registrar.unregister(url);
    list.remove(path);
    save();
    VLOG_INFO(Logger::activation(), "Temporary font turned on for good: %s",
              qPrintable(FileURL::lastPathComponent(url)));
}

void TemporaryActivations::pruneApps(const QSet<QString>& keeping)
{
    if (list.apps.isEmpty()) {
        return;
    }
    const QStringList orphans = list.keepApps(keeping);
    // Saved before the fonts go off. If the process ends in between, the stored paths with empty
    // sets are found again by the next pruneApps().
    save();
    QList<QUrl> urls;
    for (const QString& path : orphans) {
        urls << FileURL::fromPath(path);
    }
    turnOff(urls);
}

QList<QUrl> TemporaryActivations::removeApp(const QString& bundleID)
{
    const QStringList orphans = list.removeApp(bundleID);
    // Saves and calls onChange even when the application held nothing. The returned paths stay
    // listed with empty sets until the caller acts on them.
    save();
    QList<QUrl> urls;
    for (const QString& path : orphans) {
        urls << FileURL::fromPath(path);
    }
    return urls;
}

void TemporaryActivations::turnOff(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        return;
    }
    FontActivationService& activation = FontActivationService::shared();
    QStringList names;
    for (const QUrl& url : urls) {
        names << FileURL::lastPathComponent(url);
        if (!m_registrar.unregister(url)) {
            VLOG_ERROR(Logger::activation(), "Couldn't turn off temporary font: %s",
                       qPrintable(FileURL::lastPathComponent(url)));
            // The path stays listed without holders, so the next removeApp() or pruneApps()
            // returns it for another try.
            continue;
        }
        list.remove(FileURL::path(url));
        // Both sets name files this process still has registered for previews. A file activated
        // for the user needs no such registration, and registerForProcess may be unset, in which
        // case calling it would throw.
        const bool previewed = activation.previewActivatedFonts().contains(url) ||
                               activation.permanentDeactivationFailures().contains(url);
        if (previewed && !activation.activatedFonts().contains(url) &&
            m_registrar.registerForProcess) {
            m_registrar.registerForProcess(url);
        }
    }
    save();
    VLOG_INFO(Logger::activation(), "Temporary fonts off: %s",
              qPrintable(names.join(QStringLiteral(", "))));
}

void TemporaryActivations::reactivate(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        const QString path = FileURL::path(url);
        if (list.apps.isEmpty() || !list.apps.contains(path)) {
            continue;
        }
        // Taken off first so that the registration below is a new one. If the removal fails, the
        // registration may answer alreadyRegistered, which also keeps the font listed.
        m_registrar.unregister(url);
        const SessionFontRegistrar::Result result = m_registrar.registerFont(url);
        if (result.kind != SessionFontRegistrar::Result::failed) {
            continue;
        }
        list.remove(path);
        save();
        VLOG_ERROR(Logger::activation(), "Temporary font lost on re-activation, code %ld: %s",
                   long(result.code), qPrintable(FileURL::lastPathComponent(url)));
    }
}

QStringList TemporaryActivations::appNames(const QList<Font>& fonts) const
{
    if (list.apps.isEmpty()) {
        return {};
    }
    QSet<QString> holders;
    for (const Font& font : fonts) {
        const auto it = list.apps.constFind(FileURL::path(font.fileURL));
        if (it != list.apps.constEnd()) {
            holders.unite(*it);
        }
    }
    QStringList names;
    // Walking the fixed list of programs, not the set, gives a stable order and each name once.
    // Holders that are not Adobe programs drop out here.
    for (const AdobeApp app : allAdobeApps()) {
        if (holders.contains(bundleID(app))) {
            names << displayName(app);
        }
    }
    return names;
}

} // namespace vantyr
