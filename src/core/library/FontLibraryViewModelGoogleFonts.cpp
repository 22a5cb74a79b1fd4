#include "library/FontLibraryViewModel.h"

#include "googlefonts/GoogleFontsService.h"

namespace vantyr {

void FontLibraryViewModel::connectGoogleFontsService()
{
    // Asked of the shared service on every call, so that the hooks follow it wherever it is.
    googleCatalogFamilies = [] { return GoogleFontsService::shared().families(); };
    googleStoreURLs = [](const GoogleFont& font) {
        return GoogleFontsService::shared().localFileURLs(font);
    };
    connect(&GoogleFontsService::shared(), &GoogleFontsService::familiesChanged, this,
            &FontLibraryViewModel::googleCatalogChanged);
}

QList<GoogleFont> FontLibraryViewModel::googleFamilies() const
{
    return googleCatalogFamilies ? googleCatalogFamilies() : QList<GoogleFont>();
}

GoogleFilterState FontLibraryViewModel::googleFilterState() const
{
    GoogleFilterState state;
    state.searchText = m_searchText;
    state.languageFilters = m_languageFilters;
    state.categoryFilters = m_categoryFilters;
    state.weightFilters = m_weightFilters;
    state.variableOnly = m_variableOnly;
    state.favoritesOnly = m_favoritesOnly;
    state.activatedOnly = m_activatedOnly;
    state.recentOnly = m_recentOnly;
    state.untaggedOnly = m_untaggedOnly;
    state.googleSortMode = m_googleSortMode;
    state.googleSortAscending = m_googleSortAscending;
    state.favoriteFonts = m_favoriteFonts;
    state.activatedFonts = m_activatedFonts;
    state.recentFontURLs = m_recentFontURLs;
    state.tags = m_tags;
    return state;
}

const QList<GoogleFont>& FontLibraryViewModel::filteredGoogleFonts() const
{
    return m_googleFilter.filteredGoogleFonts(googleFilterState(), googleFamilies(),
                                              googleStoreURLs);
}

qint64 FontLibraryViewModel::googleFilterGeneration() const
{
    return m_googleFilter.googleFilterGeneration();
}

const FontFilter::Counts& FontLibraryViewModel::googleFilterCounts() const
{
    return m_googleFilter.googleFilterCounts(googleFilterState(), googleFamilies(),
                                             googleStoreURLs);
}

bool FontLibraryViewModel::googleFontPassesFilters(const GoogleFont& font,
                                                   const QSet<QUrl>& taggedURLs) const
{
    return GoogleCatalogFilter::googleFontPassesFilters(font, googleFilterState(), googleStoreURLs,
                                                        taggedURLs);
}

size_t FontLibraryViewModel::activatedFontsSignature() const
{
    return vantyr::activatedFontsSignature(m_activatedFonts);
}

} // namespace vantyr
