/*
 * Starts filters and view mode from stored settings, the rest from defaults.
 */
#include "library/LibraryParts.h"

namespace vantyr {

LibraryParts::LibraryParts()
    : m_filters(FilterSettings::stored())
{
    m_preview.viewMode = PreviewSettings::storedViewMode();
}

} // namespace vantyr
