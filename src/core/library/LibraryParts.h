#pragma once

#include "library/ActivationState.h"
#include "library/FavoritesAndRecents.h"
#include "library/FilterSettings.h"
#include "library/LibraryContents.h"
#include "library/NavigationState.h"
#include "library/PreviewSettings.h"
#include "library/SelectionState.h"
#include "library/SourceList.h"
#include "library/TagList.h"

namespace vantyr {

// The state of one window's library, part by part: each part is a small class or value of its
// own file beside this one, with its own rules and tests. FontLibraryViewModel is built on these
// parts (as a base, so that they exist before anything of the model refers to them) and
// publishes their fields as its properties; the parts themselves send no signals and save
// nothing. Start values that are kept between runs are read here.
struct LibraryParts {
    LibraryParts();

    // fonts (the shown list, unfiltered)
    QList<Font> m_shownFonts;
    // allFontsCache, duplicateFontsCache, systemFontsCache, fontsByURL, libraryTTCFaces,
    // folderFontCounts
    LibraryContents m_contents;
    // isScanningLibrary, isScanningSystemFonts, isSystemFontsLoaded, sourcesTreeVersion,
    // lastRebuildStats, and the newest rebuild, system scan and list load
    LibraryScans m_scans;

    // folders, folderDisplayNames, pausedSources, sourceLastSyncedAt, unavailableSources,
    // unavailableCheckGeneration, sidebarEditingState
    SourceList m_sources;
    // selection, selectedFonts, selectedFontIDs, expandedFamily
    SelectionState m_selectionState;
    // fontSize, gridMetricsFontSize, liveFontSizeValue, viewMode, previewText, textPresets,
    // activePresetID
    PreviewSettings m_preview;
    // favoriteFonts, recentFontURLs
    FavoritesAndRecents m_marks;
    // activatedFonts, unrestoredActivationPaths
    ActivationState m_activations;
    // tags, tagFamilyCounts
    TagList m_tags;
    // keyboardZone, keyboardSidebarWidth, gridColumnCount, scrollToFontID,
    // galleryFamiliesWithImages, galleryDuplicateFamilies
    NavigationState m_navigation;
    // searchText, the nine filters, sortMode, sortAscending, googleSortMode, googleSortAscending
    FilterSettings m_filters;
};

} // namespace vantyr
