#pragma once

#include "systemfonts/FontRegistry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <functional>

namespace vantyr {

// Turns font files on and off: for every application of the user (activation), or for this
// process only so that previews can draw them (preview registration). Files are named by their
// file URLs. Process-wide; every member is used on the main thread.
//
// The three published sets are what views test to know whether a font can be drawn by its
// PostScript name right now: a file in any of them can.
class FontActivationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QUrl> activatedFonts READ activatedFonts NOTIFY activatedFontsChanged)
    Q_PROPERTY(QSet<QUrl> previewActivatedFonts READ previewActivatedFonts NOTIFY
                   previewActivatedFontsChanged)
    Q_PROPERTY(QSet<QUrl> permanentDeactivationFailures READ permanentDeactivationFailures NOTIFY
                   permanentDeactivationFailuresChanged)
    Q_PROPERTY(bool isTerminating READ isTerminating NOTIFY isTerminatingChanged)

public:
    // Most preview registrations kept at once; the least recently used go first.
    static constexpr int previewLimit = 250;
    // How long preview requests gather before one batch registers them all.
    static constexpr int previewBatchDelayMs = 16;
    // Failed removals of one preview registration after which the service stops trying.
    static constexpr int deactivationAttemptLimit = 3;

    static FontActivationService& shared();
    // Replaces the shared instance by a fresh one (tests that run several cases in one process).
    static void resetSharedForTesting();

    explicit FontActivationService(FontRegistry& registry, QObject* parent = nullptr);
    ~FontActivationService() override;

    // Files activated for the user through this service.
    const QSet<QUrl>& activatedFonts() const { return m_activatedFonts; }
    // Files registered for this process only.
    const QSet<QUrl>& previewActivatedFonts() const { return m_previewActivatedFonts; }
    // Preview registrations the service could not remove and stopped trying to: still registered.
    const QSet<QUrl>& permanentDeactivationFailures() const
    {
        return m_permanentDeactivationFailures;
    }
    // Files whose link a long run made ahead (prepareActivation) and has not activated yet: every
    // other program sees them on already.
    const QSet<QUrl>& linkedAhead() const { return m_preparedFonts; }
    // Files whose link a long run removed ahead (prepareDeactivation) and has not deactivated
    // yet: every other program sees them off already.
    const QSet<QUrl>& unlinkedAhead() const { return m_unlinkedFonts; }
    // Set once deactivateAll has begun (at quit); activation requests are refused from then on.
    bool isTerminating() const { return m_isTerminating; }

    // Activates the font file for every application of the user. True when it is on afterwards
    // (also when it was on already); false while terminating or on any error (logged).
    bool activate(const QUrl& url);
    // The first half of an activation in a long run: links the file for every application without
    // making it drawable here or counting it as activated; activate() completes it. Linking a
    // whole run first lets the system's font caches be rebuilt while this process reads the
    // fonts. False when activate() would fail at once (logged by it then). A file left prepared
    // is turned off again by deactivate() and deactivateAll().
    bool prepareActivation(const QUrl& url) { return prepareActivation(QList<QUrl>{url}).first(); }
    // The same for many files at once, their links made side by side; for each, in order.
    QList<bool> prepareActivation(const QList<QUrl>& urls);
    // prepareActivation in two halves, for files that come one by one on other threads (an
    // import's copies): linkAhead makes their links where they come, on any thread, and
    // adoptLinkedAhead, on the main thread, counts those it made as prepared.
    FontRegistry::PlacedLinks linkAhead(const QList<QUrl>& urls) const;
    void adoptLinkedAhead(const QList<QUrl>& urls, const FontRegistry::PlacedLinks& placed);
    // The first half of turning many files off in a long run: removes their links for every
    // application at once, without letting them go here or counting them as off; deactivate()
    // completes each. Removing every link first lets the system's font caches be rebuilt while
    // this process lets the fonts go. `wholeFoldersOnly`: only the links that go with whole link
    // folders holding nothing else (FontRegistry::unlinkWholeFolders), which a run asks for all
    // of its fonts at once before it removes the rest a slice at a time. Files whose link is
    // already removed ahead are passed over.
    enum class Unlinking { eachLink, wholeFoldersOnly };
    void prepareDeactivation(const QList<QUrl>& urls, Unlinking how = Unlinking::eachLink);
    // Starts rebuilding the system's font caches for the changes so far, inside a batch too.
    void startCacheRebuild() { m_registry.updateCaches(); }
    // Deactivates it for the user. True when it is off afterwards (also when it was not on);
    // false on any other error (logged; the file stays activated). With keepPreview the file is
    // registered again for this process so that its previews go on drawing.
    bool deactivate(const QUrl& url, bool keepPreview);

    // Registers the file for this process at once; true when it can be drawn now.
    bool activateForPreviewNow(const QUrl& url);
    // Asks for a preview registration. Files the service holds already complete with true inside
    // the call; others are registered together in one batch 16 ms later, and every completion of
    // a file is called with its result (on the main thread). Requests for a pending file merge.
    void activateForPreview(const QUrl& url, std::function<void(bool)> completion);
    // Removes the service's preview registration of the file. False when there was none or it
    // could not be removed (then nothing changes).
    bool unregisterPreview(const QUrl& url);

    // Deactivates every activated file for the user, 10 at a time with the event loop running in
    // between, then calls `completion`. Sets isTerminating first. With keepPreview false the files
    // are not registered again for previews (the quit passes false).
    void deactivateAll(bool keepPreview, std::function<void()> completion = {});

    // Removes the quarantine mark of a file when it has one (logged). Any thread; keeps no memory.
    static void stripQuarantine(const QUrl& url);

    // Groups activations and deactivations so that the rebuild of the system's font caches starts
    // once, when the outermost batch ends, instead of after every file (it runs in the
    // background), and so that this process lets go of fonts only then.
    class Batch {
    public:
        explicit Batch(FontActivationService& service = FontActivationService::shared())
            : m_registryBatch(service.m_registry)
        {}

    private:
        FontRegistry::Batch m_registryBatch;
    };

    // Oldest first; the preview registrations in the order the bound drops them.
    const QList<QUrl>& previewLRUOrder() const { return m_previewLRUOrder; }

Q_SIGNALS:
    void activatedFontsChanged();
    void previewActivatedFontsChanged();
    void permanentDeactivationFailuresChanged();
    void isTerminatingChanged();

private:
    void stripQuarantineOnce(const QUrl& url);
    void touchPreview(const QUrl& url);
    void enforcePreviewLimit();
    void runPreviewBatch();
    void deactivateNextChunk(QList<QUrl> remaining, bool keepPreview, long deactivated,
                             std::function<void()> completion);

    FontRegistry& m_registry;
    QSet<QUrl> m_activatedFonts;
    QSet<QUrl> m_previewActivatedFonts;
    QSet<QUrl> m_permanentDeactivationFailures;
    // Linked by prepareActivation and not activated yet.
    QSet<QUrl> m_preparedFonts;
    // Unlinked by prepareDeactivation and not deactivated yet.
    QSet<QUrl> m_unlinkedFonts;
    QList<QUrl> m_previewLRUOrder;
    QHash<QUrl, int> m_deactivationFailureCounts;
    QSet<QUrl> m_quarantineStripped;
    QList<QUrl> m_pendingOrder;
    QHash<QUrl, QList<std::function<void(bool)>>> m_pendingCompletions;
    bool m_previewBatchScheduled = false;
    bool m_isTerminating = false;
};

} // namespace vantyr
