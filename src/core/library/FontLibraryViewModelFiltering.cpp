#include "library/FontLibraryViewModel.h"

#include "platform/Preferences.h"

namespace vantyr {

namespace {

const QString librarySortModeKey = QStringLiteral("librarySortMode");
const QString librarySortAscendingKey = QStringLiteral("librarySortAscending");
const QString googleSortModeKey = QStringLiteral("googleSortMode");
const QString googleSortAscendingKey = QStringLiteral("googleSortAscending");

} // namespace

// ---- Start values

FontSortMode FontLibraryViewModel::storedLibrarySortMode()
{
    // Library fonts have no popularity: a stored popularity order reads as the name order.
    const std::optional<FontSortMode> stored =
        fontSortModeFromRawValue(Preferences::shared().stringValue(librarySortModeKey));
    return stored && *stored != FontSortMode::popularity ? *stored : FontSortMode::name;
}

FontSortMode FontLibraryViewModel::storedGoogleSortMode()
{
    return fontSortModeFromRawValue(Preferences::shared().stringValue(googleSortModeKey))
        .value_or(FontSortMode::popularity);
}

bool FontLibraryViewModel::storedFlag(const QString& key, bool fallback)
{
    const Preferences& preferences = Preferences::shared();
    if (!preferences.contains(key)) {
        return fallback;
    }
    // The preference file keeps Booleans as the words true and false; anything else is no
    // Boolean.
    const QVariant value = preferences.value(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = value.toString();
    if (text == u"true" || text == u"false") {
        return text == u"true";
    }
    return fallback;
}

std::unique_ptr<FilterPipeline> FontLibraryViewModel::makeFilterPipeline()
{
    auto pipeline = std::make_unique<FilterPipeline>([this] {
        return FilterPipeline::Input{m_fonts, filterCriteria()};
    });
    connect(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged, this,
            &FontLibraryViewModel::cachedFilteredFontsChanged);
    connect(pipeline.get(), &FilterPipeline::cachedGroupedFontsChanged, this,
            &FontLibraryViewModel::cachedGroupedFontsChanged);
    connect(pipeline.get(), &FilterPipeline::cachedFamilyCardsChanged, this,
            &FontLibraryViewModel::cachedFamilyCardsChanged);
    connect(pipeline.get(), &FilterPipeline::filterCountsChanged, this,
            &FontLibraryViewModel::filterCountsChanged);
    return pipeline;
}

// ---- Filter fields: every write schedules a rebuild

void FontLibraryViewModel::setSearchText(const QString& text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setLanguageFilters(const QSet<QString>& scripts)
{
    m_languageFilters = scripts;
    Q_EMIT languageFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setWeightFilters(const QSet<FontWeight>& weights)
{
    m_weightFilters = weights;
    Q_EMIT weightFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setCategoryFilters(const QSet<FontCategory>& categories)
{
    m_categoryFilters = categories;
    Q_EMIT categoryFiltersChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setVariableOnly(bool on)
{
    m_variableOnly = on;
    Q_EMIT variableOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setFavoritesOnly(bool on)
{
    m_favoritesOnly = on;
    Q_EMIT favoritesOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setActivatedOnly(bool on)
{
    m_activatedOnly = on;
    Q_EMIT activatedOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setRecentOnly(bool on)
{
    m_recentOnly = on;
    Q_EMIT recentOnlyChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setUntaggedOnly(bool on)
{
    m_untaggedOnly = on;
    Q_EMIT untaggedOnlyChanged();
    scheduleFilterUpdate();
}

// ---- Sort settings

void FontLibraryViewModel::setSortMode(FontSortMode mode)
{
    m_sortMode = mode;
    Preferences::shared().setValue(librarySortModeKey, rawValue(mode));
    Q_EMIT sortModeChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setSortAscending(bool ascending)
{
    m_sortAscending = ascending;
    Preferences::shared().setValue(librarySortAscendingKey, ascending);
    Q_EMIT sortAscendingChanged();
    scheduleFilterUpdate();
}

void FontLibraryViewModel::setGoogleSortMode(FontSortMode mode)
{
    m_googleSortMode = mode;
    Preferences::shared().setValue(googleSortModeKey, rawValue(mode));
    Q_EMIT googleSortModeChanged();
}

void FontLibraryViewModel::setGoogleSortAscending(bool ascending)
{
    m_googleSortAscending = ascending;
    Preferences::shared().setValue(googleSortAscendingKey, ascending);
    Q_EMIT googleSortAscendingChanged();
}

FontSortMode FontLibraryViewModel::activeSortMode() const
{
    return m_selection.kind == SidebarSelection::Kind::googleFonts ? m_googleSortMode : m_sortMode;
}

void FontLibraryViewModel::setActiveSortMode(FontSortMode mode)
{
    if (m_selection.kind == SidebarSelection::Kind::googleFonts) {
        // The catalogue has no dates.
        setGoogleSortMode(mode == FontSortMode::dateAdded ? FontSortMode::popularity : mode);
    } else {
        setSortMode(mode);
    }
}

bool FontLibraryViewModel::activeSortAscending() const
{
    return m_selection.kind == SidebarSelection::Kind::googleFonts ? m_googleSortAscending
                                                                   : m_sortAscending;
}

void FontLibraryViewModel::setActiveSortAscending(bool ascending)
{
    if (m_selection.kind == SidebarSelection::Kind::googleFonts) {
        setGoogleSortAscending(ascending);
    } else {
        setSortAscending(ascending);
    }
}

// ---- The pipeline

const QList<Font>& FontLibraryViewModel::cachedFilteredFonts() const
{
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

const FontFilter::Counts& FontLibraryViewModel::filterCounts() const
{
    return m_filterPipeline->filterCounts();
}

void FontLibraryViewModel::scheduleFilterUpdate()
{
    m_filterPipeline->scheduleFilterUpdate();
}

void FontLibraryViewModel::applyFilters()
{
    m_filterPipeline->applyFilters();
}

void FontLibraryViewModel::rebuildGroupedFonts()
{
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

FontFilter::Criteria FontLibraryViewModel::filterCriteria() const
{
    FontFilter::Criteria criteria = filterSelections();
    criteria.searchText = m_searchText;
    criteria.favoriteURLs = m_favoriteFonts;
    criteria.activatedURLs.reserve(m_activatedFonts.size());
    for (auto it = m_activatedFonts.keyBegin(); it != m_activatedFonts.keyEnd(); ++it) {
        criteria.activatedURLs.insert(*it);
    }
    criteria.recentURLs = m_recentFontURLs;
    criteria.taggedURLs = taggedFontURLs();
    criteria.sortMode = m_sortMode;
    criteria.sortAscending = m_sortAscending;
    // The recent fonts keep the order of use.
    criteria.keepsInputOrder = m_selection.kind == SidebarSelection::Kind::recent;
    return criteria;
}

QSet<QUrl> FontLibraryViewModel::taggedFontURLs() const
{
    return vantyr::taggedFontURLs(m_tags);
}

// The chosen filter values alone: the toolbar asks on every redraw, so the URL sets that only a
// rebuild needs are left out.
FontFilter::Criteria FontLibraryViewModel::filterSelections() const
{
    FontFilter::Criteria criteria;
    criteria.languageFilters = m_languageFilters;
    criteria.weightFilters = m_weightFilters;
    criteria.categoryFilters = m_categoryFilters;
    criteria.variableOnly = m_variableOnly;
    criteria.favoritesOnly = m_favoritesOnly;
    criteria.activatedOnly = m_activatedOnly;
    criteria.recentOnly = m_recentOnly;
    criteria.untaggedOnly = m_untaggedOnly;
    return criteria;
}

int FontLibraryViewModel::activeFilterCount() const
{
    return FontFilter::activeFilterCount(filterSelections());
}

bool FontLibraryViewModel::hasActiveFilters() const
{
    return FontFilter::hasActiveFilters(filterSelections());
}

void FontLibraryViewModel::clearFilters()
{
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
