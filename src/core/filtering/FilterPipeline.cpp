/*
 * Turns the model's current input into published lists and counts, with two timers deciding when
 * and two engines deciding where. A change starts the rebuild timer; applyFilters() then publishes
 * a short list straight from the local engine, or sends a long one through runInBackground(),
 * which comes back to the main thread to deliver. Each request takes a number that is mirrored
 * into the shared engine, and it is checked twice: by the worker before it works and by the
 * delivery before it publishes. The functions handed out by the background...() methods use the
 * same engine from other threads, so the mutex guards its prepared list and presenter.
 */
#include "filtering/FilterPipeline.h"

#include "basics/BackgroundTasks.h"
#include "filtering/PreparedFonts.h"

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <mutex>

namespace vantyr {

using FontFilter::PreparedFonts;

// The prepared list and the presenter of one line of work. The background engine is used by one
// job at a time (the mutex); a job that finds a newer request waiting skips its work.
struct FilterPipeline::Engine {
    std::mutex mutex;
    FontFilter::KeyCache keys;
    std::shared_ptr<const PreparedFonts> prepared;
    FontFilter::Presenter presenter;
    std::atomic<qint64> latestRebuild{0};
    std::atomic<qint64> latestCounts{0};
    std::atomic<int> preparations{0};

    std::shared_ptr<const PreparedFonts> prepare(const QList<Font>& fonts)
    {
        // A change of the criteria alone keeps the prepared list. A new one also makes the
        // presenter start afresh, since it compares the pointer it is given.
        if (!prepared || !prepared->isPreparedFrom(fonts)) {
            prepared = PreparedFonts::make(fonts, &keys);
            ++preparations;
        }
        return prepared;
    }

    FontFilter::Presentation rebuild(const Input& input)
    {
        const auto fonts = prepare(input.fonts);
        return presenter.present(fonts, FontFilter::orderedRows(*fonts, input.criteria));
    }

    FontFilter::Counts counts(const Input& input)
    {
        return FontFilter::counts(*prepare(input.fonts), input.criteria);
    }
};

namespace {

// Runs `apply` on the main thread if `pipeline` still exists then. The pointer is made and read
// on the main thread only; the application object outlives every pipeline.
template <typename Apply> void onMainThread(QPointer<FilterPipeline> pipeline, Apply apply)
{
    // The call is posted to the application object because a worker cannot tell whether the
    // pipeline is still alive. The check and the call then run in one event on the main thread, so
    // the pipeline cannot go away between them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pipeline, apply = std::move(apply)]() mutable {
            if (pipeline) {
                apply(*pipeline);
            }
        },
        Qt::QueuedConnection);
}

} // namespace

FilterPipeline::FilterPipeline(InputSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_local(std::make_unique<Engine>())
    , m_background(std::make_shared<Engine>())
{
    // Coarse timers may fire a little early; the delays are promised as minimums.
    m_rebuildTimer.setTimerType(Qt::PreciseTimer);
    m_countsTimer.setTimerType(Qt::PreciseTimer);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(rebuildDelayMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &FilterPipeline::applyFilters);
    m_countsTimer.setSingleShot(true);
    m_countsTimer.setInterval(countsDelayMs);
    connect(&m_countsTimer, &QTimer::timeout, this, &FilterPipeline::computeCounts);
}

FilterPipeline::~FilterPipeline()
{
    // Jobs still running finish on their own and find no pipeline to report to.
    m_background->latestRebuild = -1;
    // Requests are numbered from 1 upwards, so no job matches -1 and those that have not begun
    // skip their work.
    m_background->latestCounts = -1;
}

void FilterPipeline::scheduleFilterUpdate()
{
    // Starting a running timer restarts it: changes at 0, 30 and 60 ms give one rebuild at about
    // 110 ms.
    m_rebuildTimer.start();
    startAhead();
}

void FilterPipeline::startAhead()
{
    // Only a list that was long at the last rebuild is read ahead: a short one is read once,
    // when its delay ends.
    if (!m_longList) {
        return;
    }
    Input input = m_source();
    if (input.fonts.size() <= backgroundThreshold) {
        m_ahead.reset();
        return;
    }
    // Any rebuild still on its way is for older settings: it is dropped when it arrives.
    const qint64 request = ++m_rebuildRequest;
    m_background->latestRebuild = request;
    // The input is copied before it is moved into the job. The copy shares the list's storage, by
    // which applyFilters() recognises it, and holding it keeps that storage from being reused for
    // another list.
    m_ahead = Ahead{request, input, std::nullopt, false};
    runInBackground(
        std::move(input), &Engine::latestRebuild, request,
        [](Engine& engine, const Input& in) { return engine.rebuild(in); },
        [request](FilterPipeline& p, std::optional<FontFilter::Presentation> result) {
            if (!result) {
                return;
            }
            if (!p.m_ahead || p.m_ahead->request != request) {
                releaseInBackground(std::move(*result));
            } else if (p.m_ahead->awaited) {
                // Cleared before publishing, because a slot on the signals may schedule again and
                // set a new m_ahead, which a later reset would drop.
                p.m_ahead.reset();
                p.publish(std::move(*result));
            } else {
                p.m_ahead->result = std::move(*result);
                Q_EMIT p.upcomingFamilyCardsReady();
            }
        });
}

template <typename Work, typename Deliver>
void FilterPipeline::runInBackground(Input input, std::atomic<qint64> Engine::*latest,
                                     qint64 request, Work work, Deliver deliver)
{
    // Raised and lowered on the main thread, so a plain int is enough. A skipped job delivers too,
    // with an empty result, and so the number returns to zero.
    ++m_jobsRunning;
    tasks::run(tasks::Priority::userInitiated, [engine = m_background, input = std::move(input),
                                                latest, request, work, deliver,
                                                pipeline = QPointer(this)]() {
        std::optional<decltype(work(*engine, input))> result;
        {
            std::lock_guard lock(engine->mutex);
            // Tested once the lock is held: a job that waited behind a long rebuild sees the
            // requests made during the wait.
            if ((*engine).*latest == request) {
                result = work(*engine, input);
            }
        }
        onMainThread(pipeline, [deliver, result = std::move(result)](FilterPipeline& p) mutable {
            --p.m_jobsRunning;
            deliver(p, std::move(result));
        });
    });
}

void FilterPipeline::applyFilters()
{
    Input input = m_source();
    ++m_rebuildCount;
    m_longList = input.fonts.size() > backgroundThreshold;

    // The counts of this rebuild, over the unfiltered list, replace any pending ones.
    m_countsInput = input;
    m_countsTimer.start();

    // The rebuild started ahead for these very settings is published, now or on arrival.
    if (m_ahead && input.fonts.isSharedWith(m_ahead->input.fonts) &&
        input.fonts.size() == m_ahead->input.fonts.size() &&
        input.criteria == m_ahead->input.criteria) {
        if (m_ahead->result) {
            FontFilter::Presentation result = std::move(*m_ahead->result);
            m_ahead.reset();
            publish(std::move(result));
        } else {
            m_ahead->awaited = true;
        }
        return;
    }
    m_ahead.reset();
    const qint64 request = ++m_rebuildRequest;
    // Short lists take a number as well, so that a long rebuild still on its way cannot overwrite
    // what is published here.
    m_background->latestRebuild = request;

    if (input.fonts.size() <= backgroundThreshold) {
        publish(m_local->rebuild(input));
        return;
    }
    runInBackground(
        std::move(input), &Engine::latestRebuild, request,
        [](Engine& engine, const Input& in) { return engine.rebuild(in); },
        [request](FilterPipeline& p, std::optional<FontFilter::Presentation> result) {
            // If request 7 is running when startAhead() takes number 8, the result of 7 is
            // released and not shown.
            if (result && request == p.m_rebuildRequest) {
                p.publish(std::move(*result));
            } else if (result) {
                releaseInBackground(std::move(*result));
            }
        });
}

void FilterPipeline::computeCounts()
{
    Input input = std::move(m_countsInput);
    m_countsInput = {};
    // Counts are numbered apart from rebuilds, so a new rebuild does not drop counts under way;
    // the next computeCounts() does.
    const qint64 request = ++m_countsRequest;
    m_background->latestCounts = request;

    if (input.fonts.size() <= backgroundThreshold) {
        publishCounts(m_local->counts(input));
        return;
    }
    runInBackground(
        std::move(input), &Engine::latestCounts, request,
        [](Engine& engine, const Input& in) { return engine.counts(in); },
        [request](FilterPipeline& p, std::optional<FontFilter::Counts> result) {
            if (result && request == p.m_countsRequest) {
                p.publishCounts(std::move(*result));
            }
        });
}

std::optional<QList<FontFamily>> FilterPipeline::upcomingFamilyCards() const
{
    if (!m_ahead || !m_ahead->result) {
        return std::nullopt;
    }
    return m_ahead->result->cards;
}

void FilterPipeline::publish(FontFilter::Presentation presentation)
{
    // Each value is replaced just before its own signal. A slot on the first signal finds the
    // groups and cards moved out, so each value should be read on the signal that announces it.
    FontFilter::Presentation old{std::move(m_filtered), std::move(m_grouped), std::move(m_cards)};
    m_filtered = std::move(presentation.filtered);
    Q_EMIT cachedFilteredFontsChanged();
    m_grouped = std::move(presentation.grouped);
    Q_EMIT cachedGroupedFontsChanged();
    m_cards = std::move(presentation.cards);
    Q_EMIT cachedFamilyCardsChanged();
    releaseInBackground(std::move(old));
}

void FilterPipeline::publishCounts(FontFilter::Counts counts)
{
    m_counts = std::move(counts);
    Q_EMIT filterCountsChanged();
}

void FilterPipeline::rebuildGroupedFonts()
{
    m_grouped = FontFilter::groupedFonts(m_filtered);
    Q_EMIT cachedGroupedFontsChanged();
}

void FilterPipeline::rebuildFamilyCards()
{
    m_cards = FontFilter::familyCards(m_filtered);
    Q_EMIT cachedFamilyCardsChanged();
}

void FilterPipeline::releaseInBackground(FontFilter::Presentation old)
{
    if (old.filtered.size() <= backgroundThreshold) {
        return; // freed right here, cheaply
    }
    // Assigning an empty value frees the fonts inside the job itself, whatever thread later
    // destroys the function object.
    tasks::run(tasks::Priority::background, [old = std::move(old)]() mutable { old = {}; });
}

FilterPipeline::Preparer FilterPipeline::backgroundPreparer() const
{
    // The function holds a share of the engine, not of the pipeline, so it can still be called
    // after the pipeline is gone. The same goes for the three functions below.
    return [engine = m_background](const QList<Font>& fonts) {
        if (fonts.size() <= backgroundThreshold) {
            return;
        }
        std::lock_guard lock(engine->mutex);
        engine->prepare(fonts);
    };
}

FilterPipeline::Recategorizer FilterPipeline::backgroundRecategorizer() const
{
    return [engine = m_background](const QList<Font>& prepared, const QList<Font>& fonts) {
        if (fonts.size() <= backgroundThreshold) {
            return;
        }
        std::lock_guard lock(engine->mutex);
        if (engine->prepared && engine->prepared->isPreparedFrom(fonts)) {
            return;
        }
        // The old preparation can be carried over only if it is the one the engine holds and both
        // lists have the same length, since rows are matched by position.
        if (engine->prepared && engine->prepared->isPreparedFrom(prepared) &&
            prepared.size() == fonts.size()) {
            engine->prepared = PreparedFonts::recategorized(*engine->prepared, fonts);
            ++engine->preparations;
            return;
        }
        engine->prepare(fonts);
    };
}

FilterPipeline::Preparer FilterPipeline::backgroundKeyWarmer() const
{
    return [engine = m_background](const QList<Font>& fonts) {
        if (fonts.size() > backgroundThreshold) {
            // Runs without the engine's mutex, so warming the keys does not wait for a rebuild in
            // progress.
            engine->keys.warm(fonts);
        }
    };
}

FilterPipeline::Presenter FilterPipeline::backgroundPresenter() const
{
    // No threshold and no request number apply here: the work is always done and the result goes
    // to the caller, unpublished.
    return [engine = m_background](const Input& input) {
        std::lock_guard lock(engine->mutex);
        return engine->rebuild(input);
    };
}

void FilterPipeline::adoptPresentation(Input input, FontFilter::Presentation presentation)
{
    const qint64 request = ++m_rebuildRequest;
    m_background->latestRebuild = request;
    // Stored like a rebuild started ahead that has already finished, so applyFilters() needs no
    // separate path for it. No signal is emitted here.
    m_ahead = Ahead{request, std::move(input), std::move(presentation), false};
}

int FilterPipeline::backgroundPreparationCount() const
{
    return m_background->preparations;
}

bool FilterPipeline::isIdle() const
{
    // A job counts as running until its delivery has begun on the main thread, not just until its
    // worker is done.
    return !m_rebuildTimer.isActive() && !m_countsTimer.isActive() && m_jobsRunning == 0;
}

} // namespace vantyr
