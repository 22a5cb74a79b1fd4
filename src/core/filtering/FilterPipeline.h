#pragma once

#include "filtering/FontFilter.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vantyr {

// The library model's filtering: after a change of the filters, the search or the sort, it
// rebuilds the filtered list and its two family groupings 50 ms after the last change, and the
// filter panel's counts 250 ms after the last rebuild. Both delays run on the main thread and a
// newer request restarts them. Lists longer than backgroundThreshold are filtered and counted in
// the background; a result is published only if no newer request came meanwhile, so what the
// views see always belongs to the latest settings. Lists of up to that size are published at once
// by applyFilters(). A long list's rebuild starts on a worker as soon as it is scheduled, so that
// its result is ready when the delay ends; it is published only then, and only if the settings
// are still the ones it was started with. Main thread only.
class FilterPipeline : public QObject {
    Q_OBJECT

public:
    // What one rebuild works on, read from the model when the rebuild starts.
    struct Input {
        QList<Font> fonts;
        FontFilter::Criteria criteria;
    };
    using InputSource = std::function<Input()>;

    static constexpr int rebuildDelayMs = 50;
    static constexpr int countsDelayMs = 250;
    static constexpr qsizetype backgroundThreshold = 5000;

    explicit FilterPipeline(InputSource source, QObject* parent = nullptr);
    ~FilterPipeline() override;

    // Replaces a pending rebuild with one 50 ms from now.
    void scheduleFilterUpdate();
    // Rebuilds now (in the background for a long list) and schedules the counts. A pending
    // scheduled rebuild still runs.
    void applyFilters();
    // The two grouping passes over cachedFilteredFonts, published.
    void rebuildGroupedFonts();
    void rebuildFamilyCards();

    const QList<Font>& cachedFilteredFonts() const { return m_filtered; }
    const QList<FontFilter::FontGroup>& cachedGroupedFonts() const { return m_grouped; }
    const QList<FontFamily>& cachedFamilyCards() const { return m_cards; }
    const FontFilter::Counts& filterCounts() const { return m_counts; }
    // The family cards the next publication will show, when a long list's rebuild started ahead
    // has its result before its delay ends; nothing otherwise. A change of the settings meanwhile
    // drops them.
    std::optional<QList<FontFamily>> upcomingFamilyCards() const;

    // Prepares a list for the background rebuilds on the calling thread, from any thread: the
    // library's rebuild hands its new list over while it still has other tables to make, so
    // that filtering the published library finds its sort keys and search texts made. Lists
    // filtered on the main thread (not longer than backgroundThreshold) are left alone.
    using Preparer = std::function<void(const QList<Font>&)>;
    Preparer backgroundPreparer() const;
    // Prepares `fonts` for the background rebuilds from any thread when it holds the faces of
    // `prepared` in the same order and differs from it in their categories at most: from the
    // preparation of `prepared` when the background rebuilds have that one, else afresh. The
    // library's start-up read prepares the cached records while it arranges them into families.
    using Recategorizer =
        std::function<void(const QList<Font>& prepared, const QList<Font>& fonts)>;
    Recategorizer backgroundRecategorizer() const;
    // Makes the sort keys and search texts of a list's names for the background rebuilds, from
    // any thread: the library's rebuild hands over the font cache's records as soon as they are
    // read, while it still walks the folders. Lists not longer than backgroundThreshold are left
    // alone.
    Preparer backgroundKeyWarmer() const;
    // Works out the presentation of an input on the background engine, from any thread: the
    // library's start-up read presents the cached library while the folders are still walked.
    using Presenter = std::function<FontFilter::Presentation(const Input&)>;
    Presenter backgroundPresenter() const;
    // Takes a presentation that a Presenter made of `input`: the next rebuild of that very input
    // (the same list, the same criteria) publishes it instead of working it out again. Any
    // rebuild still on its way is for older settings and is dropped.
    void adoptPresentation(Input input, FontFilter::Presentation presentation);
    // How many times the background rebuilds' list was prepared (for tests).
    int backgroundPreparationCount() const;

    // No rebuild or counts waiting or running (for tests).
    bool isIdle() const;
    // How many rebuilds have started (for tests).
    int rebuildCount() const { return m_rebuildCount; }

Q_SIGNALS:
    // Emitted on every publication, also when the new value equals the old one, in this order.
    void cachedFilteredFontsChanged();
    void cachedGroupedFontsChanged();
    void cachedFamilyCardsChanged();
    void filterCountsChanged();
    // A rebuild started ahead has its result, to be published when the delay ends:
    // upcomingFamilyCards() holds its cards.
    void upcomingFamilyCardsReady();

private:
    struct Engine;

    // Runs `work` on the background engine, unless a newer request of its kind came before it
    // started, and hands what it made (nothing when skipped) to `deliver` on the main thread.
    template <typename Work, typename Deliver>
    void runInBackground(Input input, std::atomic<qint64> Engine::*latest, qint64 request,
                         Work work, Deliver deliver);
    // Starts the rebuild of a scheduled long list on a worker before its delay ends.
    void startAhead();
    void publish(FontFilter::Presentation presentation);
    void publishCounts(FontFilter::Counts counts);
    void computeCounts();
    // Old lists can hold the only copies of many fonts: let a worker free them.
    static void releaseInBackground(FontFilter::Presentation old);

    // A rebuild started ahead of its delay: its input, then its result until the delay ends
    // (or, when the delay ended first, whether it is to be published on arrival).
    struct Ahead {
        qint64 request = 0;
        Input input;
        std::optional<FontFilter::Presentation> result;
        bool awaited = false;
    };

    InputSource m_source;
    std::optional<Ahead> m_ahead;
    bool m_longList = false; // the list of the last rebuild was long
    QTimer m_rebuildTimer;
    QTimer m_countsTimer;
    Input m_countsInput;

    // Rebuilds and counts of short lists, on the main thread.
    std::unique_ptr<Engine> m_local;
    // Rebuilds and counts of long lists, shared with the background jobs.
    std::shared_ptr<Engine> m_background;

    qint64 m_rebuildRequest = 0;
    qint64 m_countsRequest = 0;
    int m_jobsRunning = 0;
    int m_rebuildCount = 0;

    QList<Font> m_filtered;
    QList<FontFilter::FontGroup> m_grouped;
    QList<FontFamily> m_cards;
    FontFilter::Counts m_counts;
};

} // namespace vantyr
