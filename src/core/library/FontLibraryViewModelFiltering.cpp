/*
 * Joins the model's filter and sort settings to the FilterPipeline that builds the filtered list,
 * the groups, the family cards and the counts. A setter for the library list writes its field in
 * m_filters, emits its signal and asks for an update; the pipeline then fetches the shown fonts
 * and the criteria through a callback, and its signals are passed on as the model's own. While the
 * stored state is being read, updates are held back. The Google sort settings stay outside this
 * path.
 */
#include "library/FontLibraryViewModel.h"

namespace vantyr {

// ---- The pipeline's input

std::unique_ptr<FilterPipeline> FontLibraryViewModel::makeFilterPipeline()
{
    // The pipeline asks for its input through this callback, so it gets the fonts and criteria as
    // they stand when it asks, not as they were when an update was scheduled. The callback holds
    // the bare model pointer and must not be called after the model is gone.
    auto pipeline = std::make_unique<FilterPipeline>([this] {
        return FilterPipeline::Input{m_shownFonts, filterCriteria()};
    });
    // Before the model passes the publication on, so that its listeners see the flag cleared.
    connect(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged, this,
            [this] { m_filteringNewFonts = false; });
    // Qt runs the slots of a signal in the order they were connected, so this connection has to
    // stay behind the one that clears m_filteringNewFonts.
    connect(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged, this,
            &FontLibraryViewModel::cachedFilteredFontsChanged);
    connect(pipeline.get(), &FilterPipeline::cachedGroupedFontsChanged, this,
            &FontLibraryViewModel::cachedGroupedFontsChanged);
    connect(pipeline.get(), &FilterPipeline::cachedFamilyCardsChanged, this,
            &FontLibraryViewModel::cachedFamilyCardsChanged);
    connect(pipeline.get(), &FilterPipeline::filterCountsChanged, this,
            &FontLibraryViewModel::filterCountsChanged);
    connect(pipeline.get(), &FilterPipeline::upcomingFamilyCardsReady, this,
            &FontLibraryViewModel::upcomingFamilyCardsReady);
    return pipeline;
}

// ---- Filter fields: every write schedules a rebuild

void FontLibraryViewModel::setSearchText(const QString& text)
{
    // The field is written before the signal, so that a listener reading it back gets the new
    // value. There is no check for an equal value: setting the same text again also emits and
    // schedules. The other filter setters follow the same pattern.
    m_filters.searchText = text;
    Q_EMIT searchTextChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setLanguageFilters(const QSet<QString>& scripts)
{
    m_filters.languageFilters = scripts;
    Q_EMIT languageFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setWeightFilters(const QSet<FontWeight>& weights)
{
    m_filters.weightFilters = weights;
    Q_EMIT weightFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setCategoryFilters(const QSet<FontCategory>& categories)
{
    m_filters.categoryFilters = categories;
    Q_EMIT categoryFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setVariableOnly(bool on)
{
    m_filters.variableOnly = on;
    Q_EMIT variableOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setFavoritesOnly(bool on)
{
    m_filters.favoritesOnly = on;
    Q_EMIT favoritesOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setActivatedOnly(bool on)
{
    m_filters.activatedOnly = on;
    Q_EMIT activatedOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setRecentOnly(bool on)
{
    m_filters.recentOnly = on;
    Q_EMIT recentOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setUntaggedOnly(bool on)
{
    m_filters.untaggedOnly = on;
    Q_EMIT untaggedOnlyChanged();
    scheduleFilterUpdate();
}

// ---- Sort settings

void FontLibraryViewModel::setSortMode(FontSortMode mode)
{
    m_filters.sortMode = mode;
    // Unlike the filter fields above, the sort settings are stored on each write.
    FilterSettings::storeSortMode(mode);
    Q_EMIT sortModeChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setSortAscending(bool ascending)
{
    m_filters.sortAscending = ascending;
    FilterSettings::storeSortAscending(ascending);
    Q_EMIT sortAscendingChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setGoogleSortMode(FontSortMode mode)
{
    m_filters.googleSortMode = mode;
    // No pipeline update follows, unlike in setSortMode(): filteredGoogleFonts() hands over the
    // current state of m_filters on each call, so the next call carries the new mode.
    FilterSettings::storeGoogleSortMode(mode);
    Q_EMIT googleSortModeChanged();
}

void FontLibraryViewModel::setGoogleSortAscending(bool ascending)
{
    m_filters.googleSortAscending = ascending;
    FilterSettings::storeGoogleSortAscending(ascending);
    Q_EMIT googleSortAscendingChanged();
}

FontSortMode FontLibraryViewModel::activeSortMode() const
{
    return m_selectionState.shows({SidebarSelection::Kind::googleFonts}) ? m_filters.googleSortMode
                                                                         : m_filters.sortMode;
}

void FontLibraryViewModel::setActiveSortMode(FontSortMode mode)
{
    // Choosing dateAdded while the catalogue is shown stores popularity as the Google mode and
    // leaves the library's sortMode alone; activeSortMode() then answers popularity, not the mode
    // asked for.
    if (m_selectionState.shows({SidebarSelection::Kind::googleFonts})) {
        // The catalogue has no dates.
        setGoogleSortMode(mode == FontSortMode::dateAdded ? FontSortMode::popularity : mode);
    } else {
        setSortMode(mode);
    }
}

bool FontLibraryViewModel::activeSortAscending() const
{
    return m_selectionState.shows({SidebarSelection::Kind::googleFonts})
               ? m_filters.googleSortAscending
               : m_filters.sortAscending;
}

void FontLibraryViewModel::setActiveSortAscending(bool ascending)
{
    if (m_selectionState.shows({SidebarSelection::Kind::googleFonts})) {
        setGoogleSortAscending(ascending);
    } else {
        setSortAscending(ascending);
    }
}

// ---- The pipeline

const QList<Font>& FontLibraryViewModel::cachedFilteredFonts() const
{
    // The pipeline is used here without a null test, so it must have been made before the first
    // call. The reference leads to the pipeline's own list; a caller that needs the list to
    // outlast a later update should copy it.
    return m_filterPipeline->cachedFilteredFonts();
}

const QList<FontFilter::FontGroup>& FontLibraryViewModel::cachedGroupedFonts() const
{
    return m_filterPipeline->cachedGroupedFonts();
}

const QList<FontFamily>& FontLibraryViewModel::cachedFamilyCards() const
{
    return m_filterPipeline->cachedFamilyCards();
}

std::optional<QList<FontFamily>> FontLibraryViewModel::upcomingFamilyCards() const
{
    return m_filterPipeline->upcomingFamilyCards();
}

const FontFilter::Counts& FontLibraryViewModel::filterCounts() const
{
    return m_filterPipeline->filterCounts();
}

void FontLibraryViewModel::scheduleFilterUpdate()
{
    // The stored state is filtered once, when all of it has been read.
    if (!m_isLoadingState) {
        m_filterPipeline->scheduleFilterUpdate();
    }
}

void FontLibraryViewModel::applyFilters()
{
    // A call during loading is dropped, not remembered: showFonts() has by then replaced the shown
    // list and announced it, but the filtered results stay as they were.
    if (!m_isLoadingState) {
        m_filterPipeline->applyFilters();
    }
}

void FontLibraryViewModel::rebuildGroupedFonts()
{
    // This and rebuildFamilyCards() go straight to the pipeline, without the loading check that
    // applyFilters() makes.
    m_filterPipeline->rebuildGroupedFonts();
}

void FontLibraryViewModel::rebuildFamilyCards()
{
    m_filterPipeline->rebuildFamilyCards();
}

bool FontLibraryViewModel::isFilteringIdle() const
{
    return m_filterPipeline->isIdle();
}

int FontLibraryViewModel::filterRebuildCount() const
{
    return m_filterPipeline->rebuildCount();
}

FilterMarks FontLibraryViewModel::filterMarks() const
{
    // The values are matched by position, so their order here must follow that of FilterMarks. The
    // library's criteria and the Google catalogue's state are both built from these marks.
    return FilterMarks{favoriteFonts(), activatedFonts(), recentFontURLs(), tags()};
}

// Besides the pipeline's callback, startRebuild() calls this when All Fonts is shown at a start
// from the cache file. It hands the result to a worker, which therefore filters with the settings
// of that moment and not with later ones.
FontFilter::Criteria FontLibraryViewModel::filterCriteria() const
{
    // The recent fonts keep the order of use.
    return m_filters.criteria(filterMarks(),
                              m_selectionState.shows({SidebarSelection::Kind::recent}));
}

QSet<QUrl> FontLibraryViewModel::taggedFontURLs() const
{
    return m_tags.taggedFontURLs();
}

int FontLibraryViewModel::activeFilterCount() const
{
    return m_filters.activeFilterCount();
}

bool FontLibraryViewModel::hasActiveFilters() const
{
    return m_filters.hasActiveFilters();
}

void FontLibraryViewModel::clearFilters()
{
    // Going through the setters gives each of the eight filters its own signal, even one that was
    // already clear, and a request for an update. The search text and the sort settings are kept.
    setWeightFilters({});
    setCategoryFilters({});
    setLanguageFilters({});
    setVariableOnly(false);
    setFavoritesOnly(false);
    setActivatedOnly(false);
    setRecentOnly(false);
    setUntaggedOnly(false);
}

} // namespace vantyr
