#pragma once

#include "activation/AdobeApp.h"
#include "autoactivation/AutoActivationEvent.h"
#include "autoactivation/AutoActivationIndex.h"
#include "autoactivation/AutoActivationResponder.h"
#include "fonts/Font.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vantyr {

// The owner of auto-activation while the program runs: whether it is on, the inputs of the index
// (the library's fonts, the paths that carry user data, the program's own folders), the index
// rebuilt in the background 0.5 s after the last change, the responder and its thread, and the
// list of recent auto-activations for the settings. Everything here runs on the main thread; the
// only state shared with the responder's thread is its snapshot, behind its lock.
//
// On this system nothing registers the files an answer names by itself, so fonts that are not on
// yet are turned on until logout (as temporary activations held by the asking program) before
// the asking program gets its answer.
class AutoActivationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vantyr::AutoActivationEvent> recent READ recent NOTIFY recentChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:
    static constexpr int rebuildDelayMs = 500;
    static constexpr int recentLimit = 50;
    // How many of the newest events a repeat of the same files for the same program is
    // compared with.
    static constexpr int repeatWindow = 10;

    static AutoActivationService& shared();
    // Stops the thread and drops the instance, so that a test starts afresh.
    static void resetSharedForTesting();

    AutoActivationService();
    ~AutoActivationService() override;

    // At launch, once: starts the Adobe watcher, then switches on unless "autoActivation" is
    // stored false.
    void start();
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_isEnabled; }
    // False once the font-request socket could not be had; the index is still built for the
    // Adobe path.
    bool isAvailable() const { return m_isAvailable; }
    // Newest first, at most 50; kept in memory only.
    const QList<AutoActivationEvent>& recent() const { return m_recent; }

    // After each library rebuild: its fonts (the library's records, then the ones set aside as
    // second copies), the marked paths and the managed folders.
    void updateLibrary(const QList<Font>& fonts, const QSet<QString>& markedPaths,
                       const QList<QUrl>& managedFolders);

    // The library file for a font an Adobe document names: by PostScript name, else by family
    // and style; the first copy whose file exists.
    std::optional<AutoActivationIndex::Entry> findLibraryEntry(const AdobeDocumentFont& font) const;

    // For every reply of the responder: the log line and, for fonts served, an event.
    void handleReply(AutoActivationResponder::Reply reply);
    // After the Adobe watcher turned a document font on until logout.
    void recordAdobeEvent(const AutoActivationIndex::Entry& entry, AdobeApp app,
                          const std::optional<RunningApplication>& runningApplication);
    // The process's name, or "pid N" when it is gone.
    static QString processName(qint32 pid);

    AutoActivationResponder& responder() { return *m_responder; }

    // What the service asks of its neighbours; each is optional.
    // The Adobe document watcher, started first by start().
    std::function<void()> startAdobeWatcher;
    // The Google Fonts store (by default the Google Fonts service's): start loading its index if
    // it is not (its notifications then bring a rebuild), its fonts, and its folder (whose copies
    // count as managed).
    struct GoogleStore {
        std::function<void()> loadStoreIndexIfNeeded;
        std::function<QList<Font>()> fonts;
        std::function<QUrl()> folder;
    };
    GoogleStore googleStore;

    // Tests: whether a new index waits for the library to settle, how many new indexes reached
    // the responder's snapshot, and how many were built (each is built when first needed).
    bool isRebuildPending() const;
    int indexUpdateCount() const { return m_indexUpdateCount; }
    int indexBuildCount() const { return m_indexBuilds->load(); }

Q_SIGNALS:
    void recentChanged();
    void isAvailableChanged();
    void isEnabledChanged();
    // A new index is in the responder's snapshot, to be built when first needed.
    void indexUpdated();
    // A reply of the responder has been logged (and recorded when fonts were served).
    void replyHandled();

private:
    void startServingIfNeeded();
    void rebuildIndex(int delayMs);
    void markUnavailable();
    void reloadAppFilter();
    // Turns the files on until logout for the asking program; the paths that are on afterwards.
    QStringList turnOnUntilLogout(const QList<AutoActivationIndex::Entry>& entries,
                                  const QString& holder);
    void recordEvent(const QList<AutoActivationIndex::Entry>& entries,
                     const AutoActivationResponder::Reply& reply, const QString& appName,
                     const QIcon& appIcon);
    void insertEvent(AutoActivationEvent event);

    struct BuildInput {
        QList<Font> library;
        QList<Font> store;
        QSet<QString> markedPaths;
        QList<QUrl> managedFolders;
    };
    // What an index is made from, kept apart so that an unchanged library is told by its list
    // alone and the store's fonts field by field.
    struct IndexSources {
        QList<Font> library;
        QList<Font> store;
        QSet<QString> markedPaths;
        QList<QUrl> managedFolders;

        bool hasFonts() const { return !library.isEmpty() || !store.isEmpty(); }
        // Whether both make the same index; a library handed over again counts as new.
        bool makesSameIndexAs(const IndexSources& other) const;
    };

    std::unique_ptr<AutoActivationResponder> m_responder;
    QList<AutoActivationEvent> m_recent;
    bool m_isAvailable = true;
    bool m_isEnabled = false;
    bool m_hasStarted = false;
    QList<Font> m_libraryFonts;
    QSet<QString> m_markedPaths;
    QList<QUrl> m_managedFolders;
    QTimer m_rebuildTimer;
    BuildInput m_pendingInput;
    // What the index in place, or the one on its way, is made from; nothing while it is empty.
    IndexSources m_indexSources;
    int m_indexUpdateCount = 0;
    // Shared with the indexes, which may be built on the responder's thread.
    std::shared_ptr<std::atomic<int>> m_indexBuilds = std::make_shared<std::atomic<int>>(0);
};

} // namespace vantyr
