/*
 * Turns fonts on and off for the user and, apart from that, registers fonts for this process alone
 * so that previews can draw them. Each URL moves between sets that record what the registry was
 * asked to do: linked ahead, activated, unlinked ahead, held for preview, or stuck in preview.
 * Links may be made or removed ahead in bulk, after which activate or deactivate settles each
 * file. Preview requests gather into timed batches under a least-recently-used bound.
 * deactivateAll sets the terminating flag, which blocks new activations, and works through the
 * files in chunks.
 */
#include "activation/FontActivationService.h"

#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/Quarantine.h"

#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

namespace vantyr {

namespace {

// Hands out the slot itself, not the object, so that shared() can fill it and
// resetSharedForTesting() can empty it.
std::unique_ptr<FontActivationService>& sharedSlot()
{
    static std::unique_ptr<FontActivationService> instance;
    return instance;
}

// Returned by value: the pointer from constData() holds only until the end of the full expression,
// so call it inside the logging statement.
QByteArray logPath(const QUrl& url)
{
    return FileURL::path(url).toUtf8();
}

// Files are deactivated this many at a time before the event loop gets its turn.
constexpr int kDeactivateAllChunk = 10;

} // namespace

// Built on first use; after resetSharedForTesting() the next call builds a new one, and references
// kept from before are dangling.
FontActivationService& FontActivationService::shared()
{
    std::unique_ptr<FontActivationService>& instance = sharedSlot();
    if (!instance) {
        instance = std::make_unique<FontActivationService>(FontRegistry::shared());
    }
    return *instance;
}

void FontActivationService::resetSharedForTesting()
{
    sharedSlot().reset();
}

FontActivationService::FontActivationService(FontRegistry& registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
{
    // Links left by an earlier run to files that have gone since would only confuse every
    // program that reads the font folders.
    m_registry.removeDanglingLinks(FontScope::user);
    m_registry.removeDanglingLinks(FontScope::session);
}

FontActivationService::~FontActivationService() = default;

// A failure is only logged, so the registration that follows is tried all the same.
void FontActivationService::stripQuarantine(const QUrl& url)
{
    const Quarantine::StripOutcome outcome = Quarantine::strip(FileURL::path(url));
    const QByteArray name = FileURL::lastPathComponent(url).toUtf8();
    switch (outcome.kind) {
    case Quarantine::StripOutcome::none:
        break;
    case Quarantine::StripOutcome::stripped:
        VLOG_INFO(Logger::activation(), "Stripped quarantine: %s", name.constData());
        break;
    case Quarantine::StripOutcome::failed:
        VLOG_ERROR(Logger::activation(), "Quarantine strip failed, errno %d: %s", outcome.error,
                   name.constData());
        break;
    }
}

void FontActivationService::stripQuarantineOnce(const QUrl& url)
{
    if (m_quarantineStripped.contains(url)) {
        return;
    }
    // Entered before the attempt, so a strip that failed is not tried again by this object.
    m_quarantineStripped.insert(url);
    stripQuarantine(url);
}

// Returns true when the file is registered for the user afterwards, including when it already was;
// false while terminating or when the registry refuses. The preview registration is given up
// first, and taken back if the activation fails.
bool FontActivationService::activate(const QUrl& url)
{
    if (m_isTerminating) {
        return false;
    }
    // One batch, so that the font this process already holds for the preview is handed over to
    // the activation instead of being dropped and read again.
    FontRegistry::Batch batch(m_registry);
    TemporaryActivations::shared().makePermanent(url);
    // The user registration makes the file drawable here as well; the preview registration
    // would only hold a second copy.
    const bool hadPreview =
        (m_previewActivatedFonts.contains(url) || m_permanentDeactivationFailures.contains(url)) &&
        unregisterPreview(url);
    stripQuarantineOnce(url);

    // A mark left by prepareDeactivation without a deactivate after it would make the next
    // prepareDeactivation skip this file, though its link is there again.
    m_unlinkedFonts.remove(url);
    const Result<void> result = m_registry.registerFont(FileURL::path(url), FontScope::user);
    const bool already = !result && result.error().code == FontRegistryError::alreadyRegistered;
    if (result || already) {
        m_preparedFonts.remove(url);
        if (already) {
            VLOG_INFO(Logger::activation(), "Font already registered, marking as activated: %s",
                      logPath(url).constData());
        } else {
            VLOG_INFO(Logger::activation(), "Activated in system: %s", logPath(url).constData());
        }
        // An already activated file gives true without a signal, so listeners hear only of real
        // changes to the set.
        if (!m_activatedFonts.contains(url)) {
            m_activatedFonts.insert(url);
            Q_EMIT activatedFontsChanged();
        }
        return true;
    }
    VLOG_ERROR(Logger::activation(), "Activation error for %s: code=%ld, %s",
               logPath(url).constData(), long(result.error().code),
               qPrintable(result.error().message));
    // hadPreview is true only when the process registration was really released above. It is made
    // again here, or the failed activation would leave a font that previews were drawing without
    // any registration.
    if (hadPreview && !m_permanentDeactivationFailures.contains(url)) {
        activateForPreviewNow(url);
    }
    return false;
}

// Answers by position: result i belongs to urls[i]. Files already activated or prepared are true
// without asking the registry; the others are linked in one call. The files do not count as
// activated until activate is called for them.
QList<bool> FontActivationService::prepareActivation(const QList<QUrl>& urls)
{
    QList<bool> prepared(urls.size(), false);
    if (m_isTerminating) {
        return prepared;
    }
    // Positions in urls, parallel to paths and to the registry's results. With A, B, C and B
    // already prepared, pending is {0, 2}, so results.at(1) answers for C and goes to prepared[2].
    QList<qsizetype> pending;
    QStringList paths;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (m_activatedFonts.contains(urls.at(i)) || m_preparedFonts.contains(urls.at(i))) {
            prepared[i] = true;
        } else {
            pending.append(i);
            paths.append(FileURL::path(urls.at(i)));
        }
    }
    const QList<Result<void>> results = m_registry.linkFonts(paths, FontScope::user);
    for (qsizetype k = 0; k < pending.size(); ++k) {
        const Result<void>& result = results.at(k);
        // Only a link made by this call is recorded, and so taken off by deactivateAll. One that
        // was already registered counts as prepared but is not entered.
        if (result) {
            m_preparedFonts.insert(urls.at(pending.at(k)));
        }
        prepared[pending.at(k)] =
            result || result.error().code == FontRegistryError::alreadyRegistered;
    }
    return prepared;
}

// Changes none of the sets here: the links it places are unknown to this object until
// adoptLinkedAhead receives the returned value.
FontRegistry::PlacedLinks FontActivationService::linkAhead(const QList<QUrl>& urls) const
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls) {
        paths.append(FileURL::path(url));
    }
    return m_registry.placeUserLinks(paths);
}

// The urls must be those given to linkAhead, in the same order, because result i is read as the
// outcome for urls[i].
void FontActivationService::adoptLinkedAhead(const QList<QUrl>& urls,
                                             const FontRegistry::PlacedLinks& placed)
{
    // Also while terminating: a link made is turned off again with the others.
    for (qsizetype i = 0; i < urls.size() && i < placed.results.size(); ++i) {
        if (placed.results.at(i)) {
            m_preparedFonts.insert(urls.at(i));
        }
    }
    m_registry.notePlacedLinks(placed);
}

// Takes links away in bulk before the single deactivate calls. The activated set stays as it is
// and no signal is sent; a file whose link was not removed here is left to deactivate's own
// unregistration.
void FontActivationService::prepareDeactivation(const QList<QUrl>& urls, Unlinking how)
{
    QList<QUrl> pending;
    QStringList paths;
    pending.reserve(urls.size());
    paths.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (!m_unlinkedFonts.contains(url)) {
            pending.append(url);
            paths.append(FileURL::path(url));
        }
    }
    const QList<bool> removed = how == Unlinking::wholeFoldersOnly
                                    ? m_registry.unlinkWholeFolders(paths, FontScope::user)
                                    : m_registry.unlinkFonts(paths, FontScope::user);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (removed.at(i)) {
            m_unlinkedFonts.insert(pending.at(i));
        }
    }
}

// A file the registry does not know counts as deactivated, so the tracking is cleared and true
// returned. Any other error returns false and leaves the file in the activated and prepared sets.
bool FontActivationService::deactivate(const QUrl& url, bool keepPreview)
{
    FontRegistry::Batch batch(m_registry);
    const Result<void> result = m_registry.unregisterFont(FileURL::path(url), FontScope::user);
    const bool notRegistered = !result && result.error().code == FontRegistryError::notRegistered;
    // A link removed ahead (prepareDeactivation) is gone by now: the unregistration only let the
    // font go here.
    const bool unlinkedAhead = m_unlinkedFonts.remove(url);
    if (!result && !notRegistered) {
        VLOG_ERROR(Logger::activation(), "Failed to deactivate from system %s: code=%ld, %s",
                   logPath(url).constData(), long(result.error().code),
                   qPrintable(result.error().message));
        return false;
    }
    if (notRegistered && !unlinkedAhead) {
        VLOG_INFO(Logger::activation(),
                  "Font not registered in .user scope, cleared from tracking: %s",
                  logPath(url).constData());
    } else {
        VLOG_INFO(Logger::activation(), "Deactivated from system: %s", logPath(url).constData());
    }
    m_preparedFonts.remove(url);
    if (m_activatedFonts.remove(url)) {
        Q_EMIT activatedFontsChanged();
    }
    // Has to come after the removal from m_activatedFonts: activateForPreviewNow returns at once
    // for an activated file and would register nothing.
    if (keepPreview) {
        activateForPreviewNow(url);
    }
    return true;
}

// The end of the list is the most recently used, the front the first to be dropped: touching A in
// [A, B, C] gives [B, C, A]. A URL not in the list is ignored.
void FontActivationService::touchPreview(const QUrl& url)
{
    const qsizetype index = m_previewLRUOrder.indexOf(url);
    if (index >= 0 && index != m_previewLRUOrder.size() - 1) {
        m_previewLRUOrder.move(index, m_previewLRUOrder.size() - 1);
    }
}

// Registers at once, without the batch timer. True means that the font can be drawn here, also
// through its user registration or through a preview registration that could not be removed.
bool FontActivationService::activateForPreviewNow(const QUrl& url)
{
    if (m_previewActivatedFonts.contains(url) || m_activatedFonts.contains(url) ||
        m_permanentDeactivationFailures.contains(url)) {
        touchPreview(url);
        return true;
    }
    stripQuarantineOnce(url);
    const Result<void> result = m_registry.registerFont(FileURL::path(url), FontScope::process);
    // An existing process registration is as good as a new one; the file still enters the
    // bookkeeping below, so that it counts towards the bound.
    if (!result && result.error().code != FontRegistryError::alreadyRegistered) {
        VLOG_ERROR(Logger::activation(), "Failed to activate for preview %s: %s",
                   logPath(url).constData(), qPrintable(result.error().message));
        return false;
    }
    m_previewActivatedFonts.insert(url);
    m_previewLRUOrder.removeAll(url);
    m_previewLRUOrder.append(url);
    // Runs after the append: the new file is then last in the order, the one place the limit loop
    // does not reach.
    enforcePreviewLimit();
    Q_EMIT previewActivatedFontsChanged();
    return true;
}

// Walks from the least recently used end. A removal shifts the next entry into the same index, so
// only a failure advances it. With two files too many in [A, B, C, ...], if A fails, the index
// becomes 1, then B and C are dropped from there and A stays in front.
void FontActivationService::enforcePreviewLimit()
{
    bool failuresChanged = false;
    qsizetype index = 0;
    // Each registration over the bound is tried once per call; one that cannot be removed stays
    // where it is and is tried again next time, until it has failed often enough to be left alone.
    while (m_previewActivatedFonts.size() > previewLimit && index < m_previewLRUOrder.size() - 1) {
        const QUrl oldest = m_previewLRUOrder.at(index);
        const Result<void> removed =
            m_registry.unregisterFont(FileURL::path(oldest), FontScope::process);
        if (removed || removed.error().code == FontRegistryError::notRegistered) {
            m_previewLRUOrder.removeAt(index);
            m_previewActivatedFonts.remove(oldest);
            m_deactivationFailureCounts.remove(oldest);
            continue;
        }
        const int failures = ++m_deactivationFailureCounts[oldest];
        VLOG_ERROR(Logger::activation(), "Failed to remove preview font %s (attempt %d): %s",
                   logPath(oldest).constData(), failures, qPrintable(removed.error().message));
        // Given up on: the file no longer counts towards the bound, though its registration
        // remains. Preview requests for it succeed at once, and a later activate tries to release
        // it again.
        if (failures >= deactivationAttemptLimit) {
            m_previewLRUOrder.removeAt(index);
            m_previewActivatedFonts.remove(oldest);
            m_permanentDeactivationFailures.insert(oldest);
            failuresChanged = true;
            continue;
        }
        ++index;
    }
    if (failuresChanged) {
        Q_EMIT permanentDeactivationFailuresChanged();
    }
}

// The completion runs before this returns when there is nothing to register, otherwise from the
// batch timer, so callers must cope with both.
void FontActivationService::activateForPreview(const QUrl& url,
                                               std::function<void(bool)> completion)
{
    if (m_permanentDeactivationFailures.contains(url)) {
        if (completion) {
            completion(true);
        }
        return;
    }
    if (m_previewActivatedFonts.contains(url) || m_activatedFonts.contains(url)) {
        touchPreview(url);
        if (completion) {
            completion(true);
        }
        return;
    }
    // Requests for the same file share one entry: it is registered once, and all its completions
    // get that result in the order they were asked for.
    auto pending = m_pendingCompletions.find(url);
    if (pending == m_pendingCompletions.end()) {
        m_pendingOrder.append(url);
        pending = m_pendingCompletions.insert(url, {});
    }
    if (completion) {
        pending->append(std::move(completion));
    }
    // Later requests join the timer already running and do not push it back, so a steady stream of
    // them cannot hold up the batch.
    if (!m_previewBatchScheduled) {
        m_previewBatchScheduled = true;
        QTimer::singleShot(previewBatchDelayMs, Qt::PreciseTimer, this,
                           &FontActivationService::runPreviewBatch);
    }
}

void FontActivationService::runPreviewBatch()
{
    // Cleared before any completion runs, or a request made from one would find the flag set and
    // never get a timer.
    m_previewBatchScheduled = false;
    // Taken out first: a completion may ask for more, which then waits for the next batch.
    const QList<QUrl> order = std::exchange(m_pendingOrder, {});
    QHash<QUrl, QList<std::function<void(bool)>>> completions =
        std::exchange(m_pendingCompletions, {});
    QList<std::pair<bool, QList<std::function<void(bool)>>>> results;
    results.reserve(order.size());
    {
        FontRegistry::Batch batch(m_registry);
        for (const QUrl& url : order) {
            results.append({activateForPreviewNow(url), completions.take(url)});
        }
    }
    // The registry batch has ended by now, so completions run outside it, with every file of this
    // round already tried.
    for (const auto& [ok, callbacks] : results) {
        for (const std::function<void(bool)>& callback : callbacks) {
            callback(ok);
        }
    }
}

// On any error, a missing registration included, the sets stay untouched and false is returned. On
// success all the bookkeeping is cleared before the first signal, so listeners see a settled
// state.
bool FontActivationService::unregisterPreview(const QUrl& url)
{
    const Result<void> result = m_registry.unregisterFont(FileURL::path(url), FontScope::process);
    if (!result) {
        return false;
    }
    const bool inPreviews = m_previewActivatedFonts.remove(url);
    const bool inFailures = m_permanentDeactivationFailures.remove(url);
    m_deactivationFailureCounts.remove(url);
    if (const qsizetype index = m_previewLRUOrder.indexOf(url); index >= 0) {
        m_previewLRUOrder.removeAt(index);
    }
    if (inPreviews) {
        Q_EMIT previewActivatedFontsChanged();
    }
    if (inFailures) {
        Q_EMIT permanentDeactivationFailuresChanged();
    }
    return true;
}

// Nothing here lowers the flag again: activate and prepareActivation refuse from now on, also
// between chunks.
void FontActivationService::deactivateAll(bool keepPreview, std::function<void()> completion)
{
    if (!m_isTerminating) {
        m_isTerminating = true;
        Q_EMIT isTerminatingChanged();
    }
    // A copy, since deactivate removes entries from the set while the list is worked through.
    QList<QUrl> urls(m_activatedFonts.cbegin(), m_activatedFonts.cend());
    // Links of a run that was cut short go too: nothing records them as on.
    for (const QUrl& url : std::as_const(m_preparedFonts)) {
        if (!m_activatedFonts.contains(url)) {
            urls.append(url);
        }
    }
    // The sets have no dependable order; sorting by path makes the sequence the same each time.
    std::sort(urls.begin(), urls.end(),
              [](const QUrl& a, const QUrl& b) { return FileURL::path(a) < FileURL::path(b); });
    deactivateNextChunk(std::move(urls), keepPreview, 0, std::move(completion));
}

// Twenty-five files go as 10, 10 and 5, with a return to the event loop between. Ten or fewer, or
// none, finish in the first call, so the completion then runs before deactivateAll returns.
void FontActivationService::deactivateNextChunk(QList<QUrl> remaining, bool keepPreview,
                                                long deactivated, std::function<void()> completion)
{
    {
        Batch batch(*this);
        const qsizetype n = std::min<qsizetype>(kDeactivateAllChunk, remaining.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (deactivate(remaining.at(i), keepPreview)) {
                ++deactivated;
            }
        }
        // Failed files are dropped from the list too: each is tried once, so the chain always
        // ends.
        remaining.remove(0, n);
    }
    if (!remaining.isEmpty()) {
        // Bound to this object: if it is destroyed first, the remaining chunks and the completion
        // do not run. The lambda is mutable so that the list and the completion can be moved on.
        QTimer::singleShot(0, this,
                           [this, remaining = std::move(remaining), keepPreview, deactivated,
                            completion = std::move(completion)]() mutable {
                               deactivateNextChunk(std::move(remaining), keepPreview, deactivated,
                                                   std::move(completion));
                           });
        return;
    }
    // Counts the successful calls only, which may be fewer than the files listed.
    VLOG_INFO(Logger::activation(), "Deactivated all fonts (async): %ld", deactivated);
    if (completion) {
        completion();
    }
}

} // namespace vantyr
