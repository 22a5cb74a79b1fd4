/*
 * Filters the Google Fonts catalogue with the model's own filters and marks. The catalogue and the
 * local files of a font come through two hooks, which connectGoogleFontsService() points at the
 * shared service; GoogleCatalogFilter does the filtering and counting from the state passed in
 * with each call.
 */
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
    // With the model as receiver, Qt drops this connection when the model is destroyed.
    connect(&GoogleFontsService::shared(), &GoogleFontsService::familiesChanged, this,
            &FontLibraryViewModel::googleCatalogChanged);
}

QList<GoogleFont> FontLibraryViewModel::googleFamilies() const
{
    // Until the hook is set, the catalogue counts as empty.
    return googleCatalogFamilies ? googleCatalogFamilies() : QList<GoogleFont>();
}

const QList<GoogleFont>& FontLibraryViewModel::filteredGoogleFonts() const
{
    return m_googleFilter.filteredGoogleFonts(m_filters.googleState(filterMarks()),
                                              googleFamilies(), googleStoreURLs);
}

qint64 FontLibraryViewModel::googleFilterGeneration() const
{
    return m_googleFilter.googleFilterGeneration();
}

const FontFilter::Counts& FontLibraryViewModel::googleFilterCounts() const
{
    return m_googleFilter.googleFilterCounts(m_filters.googleState(filterMarks()), googleFamilies(),
                                             googleStoreURLs);
}

bool FontLibraryViewModel::googleFontPassesFilters(const GoogleFont& font,
                                                   const QSet<QUrl>& taggedURLs) const
{
    // The caller supplies the tagged files, so that a loop over many fonts can collect them once.
    return GoogleCatalogFilter::googleFontPassesFilters(font, m_filters.googleState(filterMarks()),
                                                        googleStoreURLs, taggedURLs);
}

size_t FontLibraryViewModel::activatedFontsSignature() const
{
    // The namespace is needed: inside this method the bare name finds the member, which takes no
    // argument and hides the free function.
    return vantyr::activatedFontsSignature(activatedFonts());
}

} // namespace vantyr
