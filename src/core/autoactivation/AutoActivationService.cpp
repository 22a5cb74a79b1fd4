/*
 * Keeps the responder supplied with an index of the library's and the store's fonts, and finishes
 * the replies that come back from it. Font lists arrive through updateLibrary() and store
 * notifications; rebuildIndex() compares them with the last ones and starts a timer, whose timeout
 * swaps a new lazy index into the responder's snapshot. Replies are queued from the responder's
 * thread to handleReply(), which turns fonts on, lets the client have its answer, logs and records
 * an event. The snapshot is shared by both threads, so it is touched here only under the
 * responder's lock.
 */
#include "autoactivation/AutoActivationService.h"

#include "activation/TemporaryActivations.h"
#include "autoactivation/AdobeAutoActivation.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "googlefonts/GoogleFontsService.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "systemfonts/FontRegistry.h"
#include "systemfonts/SystemFontFolders.h"

#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace vantyr {

namespace {

// A slot instead of a plain static object, so that resetSharedForTesting() can destroy the service
// and the next shared() makes a new one. Filling the slot isn't guarded by a lock: the first
// shared() belongs on the main thread.
std::unique_ptr<AutoActivationService>& sharedSlot()
{
    static std::unique_ptr<AutoActivationService> instance;
    return instance;
}

// The returned bytes live until the end of the full expression, so constData() on them is valid
// for the whole of a log call, but not beyond it.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

QString interfaceLanguage()
{
    return Preferences::shared().stringValue(QStringLiteral("appLanguage"));
}

} // namespace

AutoActivationService& AutoActivationService::shared()
{
    std::unique_ptr<AutoActivationService>& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<AutoActivationService>();
    }
    return *instance;
}

void AutoActivationService::resetSharedForTesting()
{
    sharedSlot().reset();
    // Builds still running hold only copies of their inputs; let them end before the next test.
    tasks::pool(tasks::Priority::utility).waitForDone();
}

AutoActivationService::AutoActivationService()
    : m_responder(std::make_unique<AutoActivationResponder>())
{
    // Starting a running timer restarts its delay, so a burst of changes ends in one new index,
    // made from the last sources.
    m_rebuildTimer.setSingleShot(true);
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        // The index is made when the first request needs it; until then only its inputs, which
        // share their lists with the library, are kept.
        LazyAutoActivationIndex index(
            [input = std::move(m_pendingInput), builds = m_indexBuilds]() {
                // Runs on whichever thread asks for the index first, hence the atomic count.
                builds->fetch_add(1);
                const QList<Font> fonts =
                    input.store.isEmpty() ? input.library : input.library + input.store;
                const AutoActivationIndex built =
                    AutoActivationIndex::build(fonts, input.markedPaths, input.managedFolders);
                VLOG_INFO(Logger::activation(), "Auto-activation index: %ld fonts",
                          long(built.byPostScript.size()));
                return built;
            });
        // The lists were moved into the closure above; this gives the member a defined, empty
        // state. m_indexSources stays, because later rebuilds are compared with it.
        m_pendingInput = {};
        // Counts indexes put in place, while m_indexBuilds counts those really built. An index
        // replaced before anyone asks for it raises only this one.
        ++m_indexUpdateCount;
        // The old index is let go after the lock: freeing it takes a while.
        {
            QMutexLocker locker(&m_responder->lock);
            std::swap(m_responder->snapshot.index, index);
        }
        Q_EMIT indexUpdated();
    });
    // The watcher and the store are reached through replaceable functions; the callers check each
    // for being empty, so any of them may be left unset.
    startAdobeWatcher = [] { AdobeAutoActivation::shared().start(); };
    googleStore.loadStoreIndexIfNeeded = [] {
        GoogleFontsService::shared().loadStoreIndexIfNeeded();
    };
    googleStore.fonts = [] { return GoogleFontsService::shared().storeIndex().values(); };
    googleStore.folder = [] { return GoogleFontsService::shared().storeDir(); };
    // Made here, on the main thread, so that the responder's thread only ever reads it; its
    // link tests read nothing but the file system.
    FontRegistry::shared();
    // Called from two threads: the responder's, while serving, and this one, in
    // turnOnUntilLogout(). It is set before the responder starts because no lock guards it.
    m_responder->isOn = [](const QString& path) {
        FontRegistry& registry = FontRegistry::shared();
        return SystemFontFolders::contains(path) || registry.isRegistered(path, FontScope::user) ||
               registry.isRegistered(path, FontScope::session);
    };
}

AutoActivationService::~AutoActivationService()
{
    // The thread hands replies to this object: it ends first.
    m_responder->stop();
}

void AutoActivationService::start()
{
    // The watcher starts even when the preference below turns auto-activation off.
    if (startAdobeWatcher) {
        startAdobeWatcher();
    }
    Preferences& prefs = Preferences::shared();
    const QString key = QStringLiteral("autoActivation");
    // On unless switched off: with no stored value the first test is true, and a stored false
    // makes both false.
    setEnabled(!prefs.contains(key) || prefs.boolValue(key));
}

void AutoActivationService::setEnabled(bool enabled)
{
    // Only the signal depends on a change. The rest runs on every call, so enabling twice still
    // makes sure that the server runs and checks the index sources again.
    const bool changed = m_isEnabled != enabled;
    m_isEnabled = enabled;
    {
        QMutexLocker locker(&m_responder->lock);
        m_responder->snapshot.isEnabled = enabled;
    }
    if (enabled) {
        startServingIfNeeded();
        rebuildIndex(0);
    } else {
        m_rebuildTimer.stop();
        m_pendingInput = {};
        // Without this, turning the service on again with the same fonts would look like no change
        // to rebuildIndex(), and the empty index put in below would stay.
        m_indexSources = {};
        // A request in progress may hold a copy of the old index, which shares its state and keeps
        // it alive until that request is done.
        LazyAutoActivationIndex old;
        QMutexLocker locker(&m_responder->lock);
        std::swap(m_responder->snapshot.index, old);
        locker.unlock();
    }
    if (changed) {
        Q_EMIT isEnabledChanged();
    }
}

void AutoActivationService::startServingIfNeeded()
{
    if (m_hasStarted) {
        return;
    }
    if (!m_isAvailable) {
        VLOG_ERROR(Logger::activation(),
                   "Auto-activation unavailable: the font-request socket could not be opened");
        return;
    }
    // Turning the service off doesn't undo this: the thread and the observers stay, and requests
    // are answered "off" until it is turned on again.
    m_hasStarted = true;
    NotificationCenter& center = NotificationCenter::shared();
    for (const QString& name : {Notifications::googleFontsStoreIndexReady,
                                Notifications::googleFontsStoreIndexDidChange}) {
        center.observe(name, this, [this](const QVariant&) {
            // Runs from the event loop, not inside the notification. The service may have been
            // switched off by then, so m_isEnabled is tested at that point.
            QTimer::singleShot(0, this, [this] {
                if (m_isEnabled) {
                    rebuildIndex(rebuildDelayMs);
                }
            });
        });
    }
    // Loaded before the thread starts, so that the first request already meets the user's filter.
    reloadAppFilter();
    center.observe(Notifications::autoActivationAppsDidChange, this, [this](const QVariant&) {
        QTimer::singleShot(0, this, [this] { reloadAppFilter(); });
    });
    // Both run on the responder's thread; this object outlives it.
    m_responder->start(
        [this](AutoActivationResponder::Reply reply) {
            // The queued call moves the reply to this object's thread. Calls still waiting when
            // this object is destroyed are dropped by Qt.
            QMetaObject::invokeMethod(
                this, [this, reply = std::move(reply)]() mutable { handleReply(std::move(reply)); },
                Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { markUnavailable(); }, Qt::QueuedConnection);
        });
    VLOG_INFO(Logger::activation(), "Auto-activation started");
}

void AutoActivationService::reloadAppFilter()
{
    // Loaded before the lock is taken, so a request waits for the assignment at most.
    const AutoActivationAppFilter filter = AutoActivationAppFilter::load();
    QMutexLocker locker(&m_responder->lock);
    m_responder->snapshot.appFilter = filter;
}

void AutoActivationService::markUnavailable()
{
    if (m_isAvailable) {
        m_isAvailable = false;
        Q_EMIT isAvailableChanged();
    }
    VLOG_ERROR(Logger::activation(),
               "Auto-activation unavailable: the font-request socket could not be opened");
}

void AutoActivationService::updateLibrary(const QList<Font>& fonts,
                                          const QSet<QString>& markedPaths,
                                          const QList<QUrl>& managedFolders)
{
    // Kept while the service is off too, so that setEnabled(true) can make an index without
    // waiting for another library update.
    m_libraryFonts = fonts;
    m_markedPaths = markedPaths;
    m_managedFolders = managedFolders;
    if (m_isEnabled) {
        rebuildIndex(rebuildDelayMs);
    }
}

void AutoActivationService::rebuildIndex(int delayMs)
{
    // The store's index may not be there yet; its ready notification then leads back here with the
    // store's fonts.
    if (googleStore.loadStoreIndexIfNeeded) {
        googleStore.loadStoreIndexIfNeeded();
    }
    IndexSources sources;
    sources.library = m_libraryFonts;
    if (googleStore.fonts) {
        sources.store = googleStore.fonts();
    }
    sources.markedPaths = m_markedPaths;
    sources.managedFolders = m_managedFolders;
    if (googleStore.folder) {
        // The store's folder counts as managed, so a copy the user has elsewhere goes before the
        // store's.
        sources.managedFolders.append(googleStore.folder());
    }
    // At launch the service is switched on and the store reports its index before the library
    // has been read: building for those would only make empty or soon replaced indexes of a
    // large library. A build already on its way for the same sources is left to finish.
    if (sources.makesSameIndexAs(m_indexSources)) {
        return;
    }
    // Overwrites input that is still waiting. If sources A and then B arrive within the delay, the
    // timer starts over and only B gets an index; if A arrives twice, the second call has returned
    // above and the first countdown runs on.
    m_pendingInput = {sources.library, sources.store, sources.markedPaths, sources.managedFolders};
    m_indexSources = std::move(sources);
    m_rebuildTimer.start(delayMs);
}

bool AutoActivationService::IndexSources::makesSameIndexAs(const IndexSources& other) const
{
    // Without fonts the index is empty whatever the marks and folders are, so two such sources are
    // the same. If just one side has fonts, they differ.
    if (!hasFonts() || !other.hasFonts()) {
        return !hasFonts() && !other.hasFonts();
    }
    const auto sameFields = [](const Font& a, const Font& b) { return a.hasSameFields(b); };
    // Compares the address of the shared data, not tens of thousands of fonts. Both sides hold a
    // reference, so a write to either list detaches it and can't go unnoticed. An equal list with
    // its own storage counts as different and costs one needless rebuild. Empty lists are tested
    // apart, as their addresses say nothing.
    const bool sameLibrary = (library.isEmpty() && other.library.isEmpty()) ||
                             (library.constData() == other.library.constData() &&
                              library.size() == other.library.size());
    // The store's list may be made afresh for each call, so its address is no guide and the fonts
    // are compared field by field, in order. Lists of different length are unequal.
    return sameLibrary &&
           std::equal(store.cbegin(), store.cend(), other.store.cbegin(), other.store.cend(),
                      sameFields) &&
           markedPaths == other.markedPaths && managedFolders == other.managedFolders;
}

bool AutoActivationService::isRebuildPending() const
{
    // False once the index is swapped in, which doesn't mean that it has been built.
    return m_rebuildTimer.isActive();
}

std::optional<AutoActivationIndex::Entry>
AutoActivationService::findLibraryEntry(const AdobeDocumentFont& font) const
{
    // This copy keeps the index alive for the references taken below, even if the snapshot gets
    // another one meanwhile. get() may build the index on the calling thread, so it is called
    // after the lock is released.
    LazyAutoActivationIndex lazy;
    {
        QMutexLocker locker(&m_responder->lock);
        lazy = m_responder->snapshot.index;
    }
    const AutoActivationIndex& index = lazy.get();
    const QString key = AutoActivationIndex::normalizedKey(font.postScriptName);
    if (!key.isEmpty() && !index.byPostScript.isEmpty()) {
        const auto it = index.byPostScript.constFind(key);
        if (it != index.byPostScript.constEnd()) {
            // A PostScript match whose files are all gone doesn't end the search: family and style
            // are tried next.
            if (auto entry = AutoActivationIndex::firstExistingEntry(&*it)) {
                return entry;
            }
        }
    }
    const QString faceKey = AutoActivationIndex::familyFaceKey(font.family, font.style);
    const auto it = index.byFamilyFace.constFind(faceKey);
    // The key is empty when the font has no family; whatever the lookup gave is then ignored.
    if (!faceKey.isEmpty() && it != index.byFamilyFace.constEnd()) {
        return AutoActivationIndex::firstExistingEntry(&*it);
    }
    return std::nullopt;
}

QString AutoActivationService::processName(qint32 pid)
{
    return RunningApplication::processName(pid);
}

QStringList
AutoActivationService::turnOnUntilLogout(const QList<AutoActivationIndex::Entry>& entries,
                                         const QString& holder)
{
    TemporaryActivations& temporary = TemporaryActivations::shared();
    FontRegistry::Batch batch;
    bool changed = false;
    QStringList on;
    for (const AutoActivationIndex::Entry& entry : entries) {
        const QString path = FileURL::path(entry.url);
        // Asked again because the reply has waited in the queue: an earlier one may have turned
        // the same file on since the responder looked.
        if (m_responder->isOn && m_responder->isOn(path)) {
            on << path;
            continue;
        }
        const SessionFontRegistrar::Result result = temporary.registrar().registerFont(entry.url);
        switch (result.kind) {
        case SessionFontRegistrar::Result::registered:
            // Only a font registered by this call is listed under the holder. One that was
            // registered already counts as on but isn't claimed.
            temporary.list.add(path, holder);
            changed = true;
            on << path;
            break;
        case SessionFontRegistrar::Result::alreadyRegistered:
            on << path;
            break;
        case SessionFontRegistrar::Result::failed:
            // A failure leaves out this file alone; the loop goes on, so part of a family can
            // still be served.
            VLOG_ERROR(Logger::activation(), "Couldn't turn on %s for %s, code %ld",
                       utf8(FileURL::lastPathComponent(entry.url)).constData(),
                       utf8(holder).constData(), long(result.code));
            break;
        }
    }
    if (changed) {
        temporary.save();
    }
    return on;
}

// `handled` owns nothing: its deleter just emits the signal, so the early returns need no emission
// of their own. Being declared first, it is destroyed last, after the event is recorded.
void AutoActivationService::handleReply(AutoActivationResponder::Reply reply)
{
    // Emitted on every way out.
    const std::unique_ptr<void, std::function<void(void*)>> handled(
        this, [this](void*) { Q_EMIT replyHandled(); });
    QString appName;
    QIcon appIcon;
    if (reply.application) {
        const AutoActivationApps::InstalledApp described = AutoActivationApps::describe(
            reply.application->desktopID.isEmpty() ? reply.bundleID.value_or(QString())
                                                   : reply.application->desktopID,
            interfaceLanguage());
        appName = described.name.isEmpty() ? reply.application->executableName : described.name;
        appIcon = AutoActivationApps::icon(described.icon);
    }
    // The name is sought in the app's description, then in the executable name noted when it
    // asked, and last by pid, which may fail if the program has ended.
    if (appName.isEmpty()) {
        appName = processName(reply.pid);
    }
    const QString requestText = reply.request.displayName();

    // serve() has already answered the client in the first two cases, so logging is all that is
    // left.
    switch (reply.outcome) {
    case AutoActivationResponder::Reply::Outcome::offForApp:
        VLOG_INFO(Logger::activation(),
                  "Auto-activation: %s asked %s → skipped, turned off for this app",
                  utf8(appName).constData(), utf8(requestText).constData());
        return;
    case AutoActivationResponder::Reply::Outcome::notFound:
        VLOG_INFO(Logger::activation(), "Auto-activation: %s asked %s → not in library",
                  utf8(appName).constData(), utf8(requestText).constData());
        return;
    case AutoActivationResponder::Reply::Outcome::served:
        break;
    }

    QList<AutoActivationIndex::Entry> served = reply.entries;
    if (!reply.toTurnOn.isEmpty()) {
        const QString holder = reply.bundleID.value_or(
            reply.application ? reply.application->executableName : processName(reply.pid));
        const QStringList on = turnOnUntilLogout(reply.toTurnOn, holder);
        // Drops just the entries that had to be turned on and weren't. With files A, B and C, of
        // which B and C were off and only B succeeds, A and B remain and the client gets those two
        // paths.
        served.removeIf([&reply, &on](const AutoActivationIndex::Entry& entry) {
            return reply.toTurnOn.contains(entry) && !on.contains(FileURL::path(entry.url));
        });
        QStringList paths;
        for (const AutoActivationIndex::Entry& entry : std::as_const(served)) {
            paths << FileURL::path(entry.url);
        }
        // Called with an empty list too: the client is still waiting, and this sends it "failed".
        if (reply.finish) {
            reply.finish(paths);
        }
    }
    QStringList files;
    for (const AutoActivationIndex::Entry& entry : std::as_const(served)) {
        files << FileURL::lastPathComponent(entry.url);
    }
    if (served.isEmpty()) {
        VLOG_ERROR(Logger::activation(), "Auto-activation: %s asked %s → couldn't turn on",
                   utf8(appName).constData(), utf8(requestText).constData());
        return;
    }
    VLOG_INFO(Logger::activation(), "Auto-activation: %s asked %s → %s", utf8(appName).constData(),
              utf8(requestText).constData(), utf8(files.join(QStringLiteral(", "))).constData());
    recordEvent(served, reply, appName, appIcon);
}

void AutoActivationService::recordEvent(const QList<AutoActivationIndex::Entry>& entries,
                                        const AutoActivationResponder::Reply& reply,
                                        const QString& appName, const QIcon& appIcon)
{
    QList<QUrl> urls;
    for (const AutoActivationIndex::Entry& entry : entries) {
        urls << entry.url;
    }
    // Looks at the newest events only, and at no more than there are: with 3 events and a window
    // of 5, say, it checks 3. A repeat from the same process for the same files in the same order
    // is dropped, and the earlier event keeps its place and date.
    const qsizetype window = std::min<qsizetype>(repeatWindow, m_recent.size());
    for (qsizetype i = 0; i < window; ++i) {
        if (m_recent[i].pid == reply.pid && m_recent[i].urls == urls) {
            return;
        }
    }
    AutoActivationEvent event;
    event.id = QUuid::createUuid();
    event.date = Date::now();
    event.pid = reply.pid;
    event.appName = appName;
    event.appIcon = appIcon;
    // Several entries come from a request for a whole family, one per face. A family of which a
    // single face was served shows that face's name instead.
    if (entries.size() == 1) {
        event.fontName = entries.first().name;
    } else {
        event.fontName =
            Lf("%@ (whole family)", reply.request.family.value_or(reply.request.displayName()));
    }
    event.urls = urls;
    event.isTemporary = false;
    insertEvent(std::move(event));
}

void AutoActivationService::recordAdobeEvent(
    const AutoActivationIndex::Entry& entry, AdobeApp app,
    const std::optional<RunningApplication>& runningApplication)
{
    AutoActivationEvent event;
    event.id = QUuid::createUuid();
    event.date = Date::now();
    // 0 stands for a program that wasn't found running; the event then has no icon either. Unlike
    // recordEvent(), this adds an event for every call, repeats included.
    event.pid = runningApplication ? runningApplication->pid : 0;
    event.appName = displayName(app);
    if (runningApplication) {
        event.appIcon = AutoActivationApps::icon(
            AutoActivationApps::describe(bundleID(app), interfaceLanguage()).icon);
    }
    event.fontName = entry.name;
    event.urls = {entry.url};
    event.isTemporary = true;
    insertEvent(std::move(event));
}

void AutoActivationService::insertEvent(AutoActivationEvent event)
{
    // Newest first: recordEvent() relies on this order for its window, and the trimming below
    // drops the oldest.
    m_recent.prepend(std::move(event));
    while (m_recent.size() > recentLimit) {
        m_recent.removeLast();
    }
    Q_EMIT recentChanged();
}

} // namespace vantyr
