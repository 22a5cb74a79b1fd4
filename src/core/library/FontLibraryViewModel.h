#pragma once

#include "activation/FontActivationService.h"
#include "basics/Date.h"
#include "duplicates/DuplicateGroup.h"
#include "filtering/FilterPipeline.h"
#include "filtering/FontFilter.h"
#include "filtering/FontSortMode.h"
#include "filtering/GoogleCatalogFilter.h"
#include "fonts/CoverFiles.h"
#include "fonts/Font.h"
#include "library/ArrowNavigation.h"
#include "library/Debouncer.h"
#include "library/KeyboardZone.h"
#include "library/LibraryFiles.h"
#include "library/LibraryParts.h"
#include "library/LibraryRebuild.h"
#include "library/TextPresetList.h"
#include "library/ViewMode.h"
#include "packs/FontPack.h"
#include "persistence/SidebarSelection.h"
#include "persistence/Tag.h"
#include "persistence/TextPreset.h"
#include "systemfonts/FontRegistry.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantyr {

// The library of one main window: its sources, the fonts read from them and from the system
// folders, what the window shows and has selected, and the user's tags, favourites, recent fonts
// and activations, with the operations the views call. One per window, living on the main thread;
// slow work runs in background tasks whose results come back here, and a result that a newer
// request has replaced is dropped.
//
// Every published property signals each assignment, also of an equal value: views redraw, and
// the properties with change handlers (folders, selection, selectedFonts, fontSize, viewMode,
// previewText, operationProgress) run them every time.
//
// The model is a facade: its state lives in small parts (LibraryParts.h lists which part holds
// which property), each with its own rules and tests; the model publishes their fields, runs the
// change handlers, saves and starts the background work. The class is declared in sections, one
// per concern; each section's operations live in their own .cpp file beside this one.
class FontLibraryViewModel : public QObject, private LibraryParts {
    Q_OBJECT

    // ---- Library
    Q_PROPERTY(QList<vantyr::Font> fonts READ fonts WRITE setFonts NOTIFY fontsChanged)
    Q_PROPERTY(bool isScanningLibrary READ isScanningLibrary NOTIFY isScanningLibraryChanged)
    Q_PROPERTY(
        bool isScanningSystemFonts READ isScanningSystemFonts NOTIFY isScanningSystemFontsChanged)
    Q_PROPERTY(bool isSystemFontsLoaded READ isSystemFontsLoaded NOTIFY isSystemFontsLoadedChanged)
    Q_PROPERTY(int sourcesTreeVersion READ sourcesTreeVersion NOTIFY sourcesTreeVersionChanged)

    // ---- Sources
    Q_PROPERTY(QList<QUrl> folders READ folders WRITE setFolders NOTIFY foldersChanged)
    Q_PROPERTY(QHash<QUrl, QString> folderDisplayNames READ folderDisplayNames WRITE
                   setFolderDisplayNames NOTIFY folderDisplayNamesChanged)
    Q_PROPERTY(QSet<QUrl> pausedSources READ pausedSources WRITE setPausedSources NOTIFY
                   pausedSourcesChanged)
    Q_PROPERTY(QHash<QUrl, vantyr::Date> sourceLastSyncedAt READ sourceLastSyncedAt WRITE
                   setSourceLastSyncedAt NOTIFY sourceLastSyncedAtChanged)
    Q_PROPERTY(
        QSet<QUrl> unavailableSources READ unavailableSources NOTIFY unavailableSourcesChanged)
    Q_PROPERTY(
        QSet<QUrl> unresponsiveSources READ unresponsiveSources NOTIFY unresponsiveSourcesChanged)
    Q_PROPERTY(vantyr::SidebarEditingState sidebarEditingState READ sidebarEditingState WRITE
                   setSidebarEditingState NOTIFY sidebarEditingStateChanged)

    // ---- Selection
    Q_PROPERTY(vantyr::SidebarSelection selection READ selection WRITE setSelection NOTIFY
                   selectionChanged)
    Q_PROPERTY(QList<vantyr::Font> selectedFonts READ selectedFonts WRITE setSelectedFonts NOTIFY
                   selectedFontsChanged)
    Q_PROPERTY(std::optional<QString> expandedFamily READ expandedFamily WRITE setExpandedFamily
                   NOTIFY expandedFamilyChanged)

    // ---- Preview
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double gridMetricsFontSize READ gridMetricsFontSize WRITE setGridMetricsFontSize
                   NOTIFY gridMetricsFontSizeChanged)
    Q_PROPERTY(vantyr::ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QString previewText READ previewText WRITE setPreviewText NOTIFY previewTextChanged)
    Q_PROPERTY(QList<vantyr::TextPreset> textPresets READ textPresets WRITE setTextPresets NOTIFY
                   textPresetsChanged)
    Q_PROPERTY(std::optional<QUuid> activePresetID READ activePresetID WRITE setActivePresetID
                   NOTIFY activePresetIDChanged)

    // ---- Favourites, recent fonts, activations
    Q_PROPERTY(QSet<QUrl> favoriteFonts READ favoriteFonts WRITE setFavoriteFonts NOTIFY
                   favoriteFontsChanged)
    Q_PROPERTY(QList<QUrl> recentFontURLs READ recentFontURLs WRITE setRecentFontURLs NOTIFY
                   recentFontURLsChanged)
    Q_PROPERTY(QHash<QUrl, vantyr::Font> activatedFonts READ activatedFonts WRITE setActivatedFonts
                   NOTIFY activatedFontsChanged)

    // ---- Tags
    Q_PROPERTY(QList<vantyr::Tag> tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(
        QHash<QUuid, qint64> tagFamilyCounts READ tagFamilyCounts NOTIFY tagFamilyCountsChanged)

    // ---- Messages and long operations
    Q_PROPERTY(std::optional<vantyr::FontLibraryViewModel::OperationProgress> operationProgress READ
                   operationProgress WRITE setOperationProgress NOTIFY operationProgressChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)

    // ---- Similar fonts (no search fills them; the screen that shows them stays closed)
    Q_PROPERTY(
        std::optional<vantyr::Font> similarToFont READ similarToFont NOTIFY similarToFontChanged)
    Q_PROPERTY(QList<vantyr::Font> similarFonts READ similarFonts NOTIFY similarFontsChanged)
    Q_PROPERTY(bool isLoadingSimilar READ isLoadingSimilar NOTIFY isLoadingSimilarChanged)

    // ==== Filtering, search, sorting and keyboard navigation: declared in the sections marked
    // "Filtering" below, defined in FontLibraryViewModelFiltering.cpp,
    // FontLibraryViewModelGoogleFonts.cpp, FontLibraryViewModelPresets.cpp and
    // FontLibraryViewModelNavigation.cpp.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QSet<QString> languageFilters READ languageFilters WRITE setLanguageFilters NOTIFY
                   languageFiltersChanged)
    Q_PROPERTY(QSet<vantyr::FontWeight> weightFilters READ weightFilters WRITE setWeightFilters
                   NOTIFY weightFiltersChanged)
    Q_PROPERTY(QSet<vantyr::FontCategory> categoryFilters READ categoryFilters WRITE
                   setCategoryFilters NOTIFY categoryFiltersChanged)
    Q_PROPERTY(bool variableOnly READ variableOnly WRITE setVariableOnly NOTIFY variableOnlyChanged)
    Q_PROPERTY(
        bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY favoritesOnlyChanged)
    Q_PROPERTY(
        bool activatedOnly READ activatedOnly WRITE setActivatedOnly NOTIFY activatedOnlyChanged)
    Q_PROPERTY(bool recentOnly READ recentOnly WRITE setRecentOnly NOTIFY recentOnlyChanged)
    Q_PROPERTY(bool untaggedOnly READ untaggedOnly WRITE setUntaggedOnly NOTIFY untaggedOnlyChanged)
    Q_PROPERTY(vantyr::FontSortMode sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged)
    Q_PROPERTY(
        bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    Q_PROPERTY(vantyr::FontSortMode googleSortMode READ googleSortMode WRITE setGoogleSortMode
                   NOTIFY googleSortModeChanged)
    Q_PROPERTY(bool googleSortAscending READ googleSortAscending WRITE setGoogleSortAscending NOTIFY
                   googleSortAscendingChanged)
    Q_PROPERTY(QList<vantyr::Font> cachedFilteredFonts READ cachedFilteredFonts NOTIFY
                   cachedFilteredFontsChanged)
    Q_PROPERTY(QList<vantyr::FontFilter::FontGroup> cachedGroupedFonts READ cachedGroupedFonts
                   NOTIFY cachedGroupedFontsChanged)
    Q_PROPERTY(QList<vantyr::FontFamily> cachedFamilyCards READ cachedFamilyCards NOTIFY
                   cachedFamilyCardsChanged)
    Q_PROPERTY(vantyr::FontFilter::Counts filterCounts READ filterCounts NOTIFY filterCountsChanged)
    Q_PROPERTY(vantyr::KeyboardZone keyboardZone READ keyboardZone WRITE setKeyboardZone NOTIFY
                   keyboardZoneChanged)
    Q_PROPERTY(int gridColumnCount READ gridColumnCount WRITE setGridColumnCount NOTIFY
                   gridColumnCountChanged)
    Q_PROPERTY(std::optional<QString> scrollToFontID READ scrollToFontID WRITE setScrollToFontID
                   NOTIFY scrollToFontIDChanged)
    Q_PROPERTY(QSet<QString> galleryFamiliesWithImages READ galleryFamiliesWithImages WRITE
                   setGalleryFamiliesWithImages NOTIFY galleryFamiliesWithImagesChanged)

    // ---- Covers (FontLibraryViewModelCovers.cpp)
    Q_PROPERTY(int coversVersion READ coversVersion NOTIFY coversVersionChanged)
    Q_PROPERTY(std::optional<vantyr::CoverLightboxState> coverLightbox READ coverLightbox WRITE
                   setCoverLightbox NOTIFY coverLightboxChanged)
    Q_PROPERTY(
        int coverLightboxOpenToken READ coverLightboxOpenToken NOTIFY coverLightboxOpenTokenChanged)
    Q_PROPERTY(int coverLightboxDismissRequest READ coverLightboxDismissRequest NOTIFY
                   coverLightboxDismissRequestChanged)

public:
    // A long operation in progress, shown by the window's progress overlay.
    struct OperationProgress {
        QString title;
        qint64 current = 0;
        qint64 total = 0;
        bool operator==(const OperationProgress&) const = default;
    };

    // Where the model finds the system's fonts. Tests point it at folders of their own.
    struct Environment {
        // Folders whose fonts make up the system-font list. Unset: the system font folders of
        // this machine and the user's own font folder.
        std::optional<QStringList> systemFontFolders;
    };

    explicit FontLibraryViewModel(QObject* parent = nullptr);
    FontLibraryViewModel(const Environment& environment, QObject* parent = nullptr);
    ~FontLibraryViewModel() override;

    // ======== Auto-activation's and the duplicate search's view of the library
    // (FontLibraryViewModelAutoActivation.cpp)

    // Paths of the files that carry user data: favourites, activated and tagged fonts, as
    // stored (not standardized).
    QSet<QString> currentMarkedPaths() const;
    struct ManagedAndSkippedFolders {
        // "Imported Fonts", then "Packs": copies in them yield to the user's own.
        QList<QUrl> managed;
        // The Google Fonts store, then each paused source as stored and with its links resolved.
        QList<QUrl> skipped;
    };
    // Creates the program's folders when they are missing.
    ManagedAndSkippedFolders managedAndSkippedFolders() const;

    // ======== Library (FontLibraryViewModelLibrary.cpp; state: LibraryContents, LibraryScans)

    // The unfiltered fonts of the current selection.
    const QList<Font>& fonts() const { return m_shownFonts; }
    void setFonts(const QList<Font>& fonts);
    // Fonts were set that no filtering has published a result for yet: until it does, an empty
    // filtered list means "not known yet", not "nothing matches" (a large library is filtered
    // on workers for a while after it is read).
    bool isFilteringNewFonts() const { return m_filteringNewFonts; }
    // The library's fonts as the last rebuild left them: one record per face (FaceKey).
    const QList<Font>& allFontsCache() const { return m_contents.libraryFonts(); }
    // Library fonts set aside because an earlier file has the same face.
    const QList<Font>& duplicateFontsCache() const { return m_contents.duplicates(); }
    const QList<Font>& systemFontsCache() const { return m_contents.systemFonts(); }
    // File URL to the first face of that file in the library (duplicates included).
    const QHash<QUrl, Font>& fontsByURL() const { return m_contents.fontsByURL(); }
    // Collection files of the library to their faces.
    const QHash<QUrl, QList<Font>>& libraryTTCFaces() const { return m_contents.collectionFaces(); }
    // Folder path to the number of distinct families in it or below it inside a source.
    const QHash<QString, qint64>& folderFontCounts() const { return m_contents.folderCounts(); }
    bool isScanningLibrary() const { return m_scans.isScanningLibrary; }
    bool isScanningSystemFonts() const { return m_scans.isScanningSystemFonts; }
    bool isSystemFontsLoaded() const { return m_scans.isSystemFontsLoaded; }
    int sourcesTreeVersion() const { return m_scans.sourcesTreeVersion; }

    // Reloads `fonts` for the current selection. A folder is listed in the background; a listing
    // that a newer load replaced is dropped.
    void loadFonts();
    // Rescans the sources that are not paused in the background, reusing the records of files
    // that have not changed, and publishes the new library. A rebuild started meanwhile replaces
    // it. Without sources the library is emptied at once.
    void rebuildFontCache();
    // Rebuilds the lookup tables of the system fonts from systemFontsCache.
    void rebuildSystemFontIndexes();
    // Collection files ("ttc", "otc") to their faces, each PostScript name once per file.
    static QHash<QUrl, QList<Font>> collectionFaces(const QList<Font>& fonts);

    // Every face of a file: the library's, else the system's; empty when neither has it.
    QList<Font> facesForFile(const QUrl& url) const;
    qint64 libraryFamilyCount() const;
    qint64 systemFamilyCount() const;
    qint64 fontCount(const QUrl& folder) const;

    // The user's category for a family, read from its file on every call; nothing when the
    // family has none.
    std::optional<FontCategory> categoryOverride(const QString& familyName) const;
    // Sets (a category) or removes (nothing) the user's category of a family. Setting changes the
    // fonts of the family in the lists at once; removing rebuilds, which restores the automatic
    // category.
    void setCategoryOverride(const QString& familyName, std::optional<FontCategory> category);

    // How the last rebuild went (for the log and for tests).
    using RebuildStats = LibraryRebuildStats;
    RebuildStats lastRebuildStats() const { return m_scans.lastRebuildStats; }

    // ======== Sources (FontLibraryViewModelSources.cpp; state: SourceList)

    const QList<QUrl>& folders() const { return m_sources.folders; }
    // When a new source is read: at once, or later by whoever adds it.
    enum class FolderRead { now, later };
    // Saves the sources (except during the start-up load) and rebuilds when the set of folders
    // changed and is read now; a reorder only saves.
    void setFolders(const QList<QUrl>& folders);
    void setFolders(const QList<QUrl>& folders, FolderRead read);
    const QHash<QUrl, QString>& folderDisplayNames() const { return m_sources.displayNames; }
    void setFolderDisplayNames(const QHash<QUrl, QString>& names);
    const QSet<QUrl>& pausedSources() const { return m_sources.paused; }
    void setPausedSources(const QSet<QUrl>& paused);
    const QHash<QUrl, Date>& sourceLastSyncedAt() const { return m_sources.lastSyncedAt; }
    void setSourceLastSyncedAt(const QHash<QUrl, Date>& dates);
    const QSet<QUrl>& unavailableSources() const { return m_sources.unavailable; }
    qint64 unavailableCheckGeneration() const { return m_sources.unavailableCheckGeneration; }
    // Sources that did not answer a look within FolderLooks::answerWait (on a mount whose server
    // stopped answering): their fonts are out of the library until they answer, which they do
    // by themselves, and nothing waits on them meanwhile.
    const QSet<QUrl>& unresponsiveSources() const { return m_sources.unresponsive; }
    // Whether `folder` is such a source or lies inside one: nothing should wait on it.
    bool liesInUnresponsiveSource(const QUrl& folder) const
    {
        return m_sources.liesInUnresponsive(folder);
    }
    // True only while the saved state is read at start-up.
    bool isLoadingState() const { return m_isLoadingState; }
    const SidebarEditingState& sidebarEditingState() const { return m_sources.editing; }
    void setSidebarEditingState(const SidebarEditingState& state);

    // Chooses a folder for a panel with a message and a prompt; nothing when cancelled. The
    // window installs one; without it the panel operations do nothing.
    using FolderChooser =
        std::function<std::optional<QUrl>(const QString& message, const QString& prompt)>;
    FolderChooser chooseFolder;

    void saveSources();
    // A dropped folder: added when it is an existing folder that is not a source yet, then
    // watched and selected.
    void addFolder(const QUrl& url);
    void showAddFolderPanel();
    // A folder of the program's own (the import folder) with its sidebar name; compared with the
    // sources by path. Listed and saved as a source at once; with `FolderRead::later` it is
    // neither read nor watched yet: for a folder whose files are still being written, which the
    // caller reads once they are (a read now would find only the files written so far).
    void addSourceFolder(const QUrl& url, const QString& displayName,
                         FolderRead read = FolderRead::now);
    void removeSource(const QUrl& url);
    void renameFolder(const QUrl& url, const QString& name);
    void commitFolderRename();
    QString displayName(const QUrl& folder) const;
    void togglePausedSource(const QUrl& url);
    void moveFolder(const QUrl& dragged, const QUrl& target, bool before);
    // Marks the sources that are not an existing folder now, in the background; only the newest
    // check's answer is applied. A source whose look has not come back within
    // FolderLooks::answerWait is marked as not answering instead (unresponsiveSources), and
    // comes back when its look does.
    void checkUnavailableSources();
    // `urls` with `dragged` moved just before or after `target`; nothing when the two are equal,
    // either is missing or the order would not change.
    static std::optional<QList<QUrl>> reorderedURLs(const QList<QUrl>& urls, const QUrl& dragged,
                                                    const QUrl& target, bool before);

    // ======== Selection (FontLibraryViewModelSelection.cpp; state: SelectionState)

    const SidebarSelection& selection() const { return m_selectionState.sidebar(); }
    void setSelection(const SidebarSelection& selection);
    const QList<Font>& selectedFonts() const { return m_selectionState.fonts(); }
    void setSelectedFonts(const QList<Font>& fonts);
    const QSet<QString>& selectedFontIDs() const { return m_selectionState.fontIDs(); }
    std::optional<Font> selectedFont() const;
    void toggleFontSelection(const Font& font);
    const std::optional<QString>& expandedFamily() const
    {
        return m_selectionState.expandedFamily();
    }
    void setExpandedFamily(const std::optional<QString>& family);
    // The styles of the expanded family: library fonts, then system fonts, each face once, by
    // style name.
    QList<Font> expandedFamilyFonts() const;

    // ======== Preview (FontLibraryViewModel.cpp; state: PreviewSettings)

    double fontSize() const { return m_preview.fontSize; }
    void setFontSize(double size);
    double gridMetricsFontSize() const { return m_preview.gridMetricsFontSize; }
    void setGridMetricsFontSize(double size);
    // The size slider's position while it is dragged; the slider writes it.
    std::optional<double>& liveFontSizeValue;
    // Ends (false) or starts (true) a drag of the size slider.
    void fontSizeEditingChanged(bool editing);
    ViewMode viewMode() const { return m_preview.viewMode; }
    void setViewMode(ViewMode mode);
    const QString& previewText() const { return m_preview.previewText; }
    void setPreviewText(const QString& text);
    // Writes the preview text to the preferences 0.4 s after the last change.
    void schedulePreviewTextSave();
    // The sample texts, in stored order.
    const QList<TextPreset>& textPresets() const { return m_preview.textPresets; }
    void setTextPresets(const QList<TextPreset>& presets);
    // The sample whose text is the preview text; nothing when the text was typed.
    const std::optional<QUuid>& activePresetID() const { return m_preview.activePresetID; }
    void setActivePresetID(const std::optional<QUuid>& id);

    // ======== Favourites and recent fonts (FontLibraryViewModelFavorites.cpp; state:
    // FavoritesAndRecents)

    const QSet<QUrl>& favoriteFonts() const { return m_marks.favorites(); }
    void setFavoriteFonts(const QSet<QUrl>& favorites);
    void setFavorite(bool favorite, const QList<Font>& fonts);
    void toggleFavorite(const QUrl& fontURL);
    bool allSelectedFavorite() const;
    bool anySelectedFavorite() const;
    const QList<QUrl>& recentFontURLs() const { return m_marks.recents(); }
    void setRecentFontURLs(const QList<QUrl>& urls);
    // Moves a font to the front of the recent fonts (at most 30) and, unless the caller saves
    // them itself, saves them a second after the last use.
    void noteRecentFont(const QUrl& fontURL, bool scheduleSave = true);
    // Saves the recent fonts now, dropping a pending delayed save.
    void saveRecentFontsNow();
    // Writes at once what still waits for a delayed save (recent fonts, preview text) and what
    // a long run under way has done (an import is stopped after the file it is on), so that
    // nothing is lost when the window closes or the program quits.
    void flushPendingSaves();
    qint64 recentFamilyCount() const;
    qint64 favoritesFamilyCount() const;

    // ======== Activation (FontLibraryViewModelActivation.cpp; state: ActivationState)

    const QHash<QUrl, Font>& activatedFonts() const { return m_activations.fonts(); }
    void setActivatedFonts(const QHash<QUrl, Font>& fonts);
    // Paths of saved activations that the start-up restore has not turned on again (read only).
    const QSet<QString>& unrestoredActivationPaths;
    // True when the font itself (its file and PostScript name) is the activation of its file.
    bool isActivated(const Font& font) const;
    bool allSelectedActivated() const;
    bool anySelectedActivated() const;
    void activateFont(const Font& font);
    void deactivateFont(const Font& font);
    // Turns the fonts on or off: one at once with its own message, up to 20 at once, more in
    // steps with progress and one summary. Does nothing while another operation shows progress.
    void setActivation(bool activate, const QList<Font>& fonts, bool skipSystemFonts = true);
    // Turns off everything the activation service has on (the settings' command).
    void deactivateAllFonts();
    // After a restore of a backup turned off the fonts its list does not name: they are shown as
    // off too (Notifications::restoredActivationsApplied).
    void letGoOfRestoredOff();

    // ======== Import and export (FontLibraryViewModelTransfer.cpp)

    // Files dropped on the window, handled by what it shows: a folder gets copies, anything
    // else imports (into a shown tag).
    void importDroppedFiles(const QList<QUrl>& urls);
    // Copies font files into a folder of the library and rebuilds; one summary when anything was
    // skipped or failed.
    void copyFontFiles(const QList<QUrl>& urls, const QUrl& folder);
    void importFonts(const QList<QUrl>& urls, const std::optional<QUuid>& tagID);
    // Imports font files into the program's import folder, tags them and, with `activate`, turns
    // them on; with `selectActivated` the window then shows Activated.
    void runImport(const QList<QUrl>& urls, bool activate, const QList<QUuid>& tagIDs,
                   bool selectActivated);
    // Fonts dropped on a tag row: records go into the tag, bare files are imported into it.
    void dropFontsOnTag(const QList<Font>& fonts, const QUuid& tagID);
    // Copies the fonts' files into a folder the user chooses; never replaces a file there.
    void exportFonts(const QList<Font>& fonts);
    static bool exportFont(const Font& font, const QUrl& folder);

    // ======== Font packs (FontLibraryViewModelPacks.cpp)

    // Calls `ready` on the main thread once the library has finished scanning (or holds what a
    // finished scan left), at the latest after `timeoutSeconds`, so that a pack is planned
    // against a loaded library. Nothing is called once `context` is gone.
    void waitForLibraryScan(double timeoutSeconds, QObject* context, std::function<void()> ready);
    // The PostScript names of the library's fonts.
    QSet<QString> libraryPostScriptNames() const;
    // Installs the chosen entries of a pack into its install folder in the background, after
    // moving the stale entry folders of its earlier install to the Trash, with the progress
    // "Adding pack..."; the install folder then becomes (or stays) a source and is selected.
    // Refused while another operation shows progress.
    void installPack(const QUrl& packURL, const QList<FontPackEntry>& entries, const QString& name,
                     const std::optional<QString>& packId, const QStringList& staleFolders);
    // Turns off and forgets the activations and recent fonts of files inside the folders. Their
    // activations are saved as off first: when that fails nothing changes, and with `failure`
    // the caller hears why instead of the user (false).
    bool forgetPackFonts(const QList<QUrl>& folders, QString* failure = nullptr);

    // ======== Tags (FontLibraryViewModelTags.cpp; state: TagList)

    const QList<Tag>& tags() const { return m_tags.tags(); }
    void setTags(const QList<Tag>& tags);
    const QHash<QUuid, qint64>& tagFamilyCounts() const { return m_tags.familyCounts(); }
    // 0: none of the fonts' files is in the tag, 1: some, 2: all.
    int tagState(const QList<Font>& fonts, const QUuid& tagID) const;
    // Both store the name normalised (TagList::validName) and refuse, silently, one that
    // normalises to nothing or to more than 30 characters; a rename also refuses another tag's
    // name.
    std::optional<Tag> createTag(const QString& name);
    bool renameTag(const QUuid& tagID, const QString& name);
    void clearTag(const QUuid& tagID);
    void deleteTag(const QUuid& tagID);
    void moveTag(const QUuid& dragged, const QUuid& target, bool before);
    void toggleTag(const QUuid& tagID, const QList<Font>& fonts);
    void addFonts(const QList<Font>& fonts, const QUuid& tagID);
    void updateTagFamilyCounts();
    qint64 familyCount(const Tag& tag) const;

    // ======== Duplicates (FontLibraryViewModelDuplicates.cpp; no state of its own: it reads and
    // changes the marks, tags and activations of the parts above). The search takes its marked
    // paths and folders from currentMarkedPaths() and managedAndSkippedFolders().

    // Looks for fonts that exist in several files, on a background task, over the library as it
    // is now; the search runs to its end even when nobody waits for it any more.
    QFuture<QList<DuplicateGroup>> findDuplicates();
    // Moves tags, favourite marks, activation and recent places from each pair's file to trash
    // to its copy to keep, saving each changed store once. Returns the file names of the kept
    // copies whose activation could not be kept, one per pair that tried.
    QStringList carryOverUserData(const QList<DuplicatePair>& pairs);
    // Whether the pair's file to trash is on (or saved as on and still to be restored).
    bool carriesActivation(const DuplicatePair& pair) const;
    // Saves the activations the pairs carry over as they will stand, each file that goes off and
    // its copy that stays on, before a link changes; false when that failed (`failure` says
    // why).
    bool saveCarriedActivations(const QList<DuplicatePair>& pairs, QString* failure);
    // Checks the plan against the disk, carries the user data over, moves the files to the Trash
    // one by one in the background with progress, rebuilds the library and completes on the main
    // thread (at once for a plan that cannot start). The completion never runs when the model is
    // gone by the end.
    void moveDuplicatesToTrash(const QList<DuplicatePair>& plan,
                               std::function<void(const DuplicateTrashResult&)> completion);

    // ======== Messages and long operations (FontLibraryViewModel.cpp)

    const std::optional<OperationProgress>& operationProgress() const
    {
        return m_operationProgress;
    }
    void setOperationProgress(const std::optional<OperationProgress>& progress);
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    // Shows `message`, below the one shown now unless that already says it.
    void addErrorMessage(const QString& message);

    // ======== Similar fonts (FontLibraryViewModel.cpp)

    const std::optional<Font>& similarToFont() const { return m_similarToFont; }
    const QList<Font>& similarFonts() const { return m_similarFonts; }
    bool isLoadingSimilar() const { return m_isLoadingSimilar; }
    void clearSimilarFonts();
    // What a similar-fonts search publishes (FontLibraryViewModelCovers.cpp): the font asked
    // about, the results in display order and whether the search still runs. No search exists
    // yet; the screen and its tests show what this sets.
    void setSimilarFontsState(const std::optional<Font>& to, const QList<Font>& fonts,
                              bool loading);

    // ======== Filtering: filters, search and sort (FontLibraryViewModelFiltering.cpp; state:
    // FilterSettings, and the outputs in FilterPipeline)
    //
    // Every write of a filter field or of the sort settings schedules a rebuild of the filtered
    // list 50 ms later, also when the value is unchanged; the counts follow 250 ms after each
    // rebuild. The loader rebuilds at once after it sets `fonts`.

    const QString& searchText() const { return m_filters.searchText; }
    void setSearchText(const QString& text);
    const QSet<QString>& languageFilters() const { return m_filters.languageFilters; }
    void setLanguageFilters(const QSet<QString>& scripts);
    const QSet<FontWeight>& weightFilters() const { return m_filters.weightFilters; }
    void setWeightFilters(const QSet<FontWeight>& weights);
    const QSet<FontCategory>& categoryFilters() const { return m_filters.categoryFilters; }
    void setCategoryFilters(const QSet<FontCategory>& categories);
    bool variableOnly() const { return m_filters.variableOnly; }
    void setVariableOnly(bool on);
    bool favoritesOnly() const { return m_filters.favoritesOnly; }
    void setFavoritesOnly(bool on);
    bool activatedOnly() const { return m_filters.activatedOnly; }
    void setActivatedOnly(bool on);
    bool recentOnly() const { return m_filters.recentOnly; }
    void setRecentOnly(bool on);
    bool untaggedOnly() const { return m_filters.untaggedOnly; }
    void setUntaggedOnly(bool on);

    // The library's order, kept in "librarySortMode" and "librarySortAscending".
    FontSortMode sortMode() const { return m_filters.sortMode; }
    void setSortMode(FontSortMode mode);
    bool sortAscending() const { return m_filters.sortAscending; }
    void setSortAscending(bool ascending);
    // The catalogue's order, kept in "googleSortMode" and "googleSortAscending"; a change only
    // saves, the catalogue list picks it up when next read.
    FontSortMode googleSortMode() const { return m_filters.googleSortMode; }
    void setGoogleSortMode(FontSortMode mode);
    bool googleSortAscending() const { return m_filters.googleSortAscending; }
    void setGoogleSortAscending(bool ascending);
    // The order of what the window shows: the catalogue's while it shows Google Fonts (where
    // "date added" is stored as popularity), else the library's.
    FontSortMode activeSortMode() const;
    void setActiveSortMode(FontSortMode mode);
    bool activeSortAscending() const;
    void setActiveSortAscending(bool ascending);

    // The filtered fonts of the selection in display order, the same as family groups (list
    // view) and as family cards (card grid), and the filter panel's counts.
    const QList<Font>& cachedFilteredFonts() const;
    const QList<FontFilter::FontGroup>& cachedGroupedFonts() const;
    const QList<FontFamily>& cachedFamilyCards() const;
    // The cards the next publication of a long list will show, known while its filter delay
    // still runs (see FilterPipeline::upcomingFamilyCards); upcomingFamilyCardsReady says when.
    std::optional<QList<FontFamily>> upcomingFamilyCards() const;
    const FontFilter::Counts& filterCounts() const;
    void scheduleFilterUpdate();
    void applyFilters();
    void rebuildGroupedFonts();
    void rebuildFamilyCards();
    // No rebuild or counts pending or running (for tests).
    bool isFilteringIdle() const;
    // How many times the filtered list has been rebuilt (for tests).
    int filterRebuildCount() const;

    // The filters, search and library sort of the next rebuild.
    FontFilter::Criteria filterCriteria() const;
    QSet<QUrl> taggedFontURLs() const;
    int activeFilterCount() const;
    bool hasActiveFilters() const;
    // Clears every filter (not the search text or the sort).
    void clearFilters();

    // ======== Filtering: the Google Fonts catalogue (FontLibraryViewModelGoogleFonts.cpp)

    // The catalogue and where its files lie in the store; the model installs the Google Fonts
    // service's when it is made (a test may put its own in). Without them the catalogue is empty.
    std::function<QList<GoogleFont>()> googleCatalogFamilies;
    GoogleStoreURLs googleStoreURLs;
    // Feeds the hooks above from GoogleFontsService::shared() and relays its catalogue changes
    // as googleCatalogChanged.
    void connectGoogleFontsService();

    // The catalogue families that pass the filters, in display order; worked out again only
    // when something they depend on changed.
    const QList<GoogleFont>& filteredGoogleFonts() const;
    // Changes exactly when filteredGoogleFonts was worked out again.
    qint64 googleFilterGeneration() const;
    const FontFilter::Counts& googleFilterCounts() const;
    bool googleFontPassesFilters(const GoogleFont& font, const QSet<QUrl>& taggedURLs) const;
    size_t activatedFontsSignature() const;

    // ======== Filtering: text samples (FontLibraryViewModelPresets.cpp; state: PreviewSettings)

    // Makes the sample the preview text (the text first, then the applied sample).
    void applyPreset(const TextPreset& preset);
    // After an edit of the preview text: forgets the applied sample once the text differs.
    void syncActivePreset();
    QList<PresetGroup> presetGroups() const;
    bool isParagraphPreviewText() const;
    // Cards draw several lines: paragraph text, or the paragraph view.
    bool usesParagraphPreview() const;
    // Adds and saves a custom sample; nothing when the trimmed text is empty or already a custom
    // sample. Does not apply it.
    std::optional<TextPreset> addCustomPreset(const QString& text, const QString& languageCode);
    // Deletes and saves a custom sample; built-in ones stay. Deleting the applied sample empties
    // the preview text.
    void deletePreset(const QUuid& id);

    // ======== Filtering: keyboard navigation (FontLibraryViewModelNavigation.cpp; state:
    // NavigationState)

    KeyboardZone keyboardZone() const { return m_navigation.keyboardZone; }
    void setKeyboardZone(KeyboardZone zone);
    // The sidebar width the window's monitors compare clicks with.
    double keyboardSidebarWidth() const { return m_navigation.keyboardSidebarWidth; }
    void setKeyboardSidebarWidth(double width) { m_navigation.keyboardSidebarWidth = width; }
    // Columns the card grid lays out now; the grid writes it.
    int gridColumnCount() const { return m_navigation.gridColumnCount; }
    void setGridColumnCount(int columns);
    // A card the grid should bring into view; the grid clears it when done.
    const std::optional<QString>& scrollToFontID() const { return m_navigation.scrollToFontID; }
    void setScrollToFontID(const std::optional<QString>& fontID);
    // Families known to have cover images, and the families whose covers are another family's;
    // the cover scan fills them.
    const QSet<QString>& galleryFamiliesWithImages() const
    {
        return m_navigation.galleryFamiliesWithImages;
    }
    void setGalleryFamiliesWithImages(const QSet<QString>& families);
    QSet<QString>& galleryDuplicateFamilies;
    // The families the cover gallery shows, in display order.
    QList<FontFamily> galleryFamilies() const;

    // ======== Covers (FontLibraryViewModelCovers.cpp)

    // Raised after every change of cover files (an add that worked, a removal that moved at
    // least one file): views that show covers load them again.
    int coversVersion() const { return m_coversVersion; }
    // What the full-window cover viewer shows; nothing while it is closed. The viewer clears it
    // when its closing animation ends.
    const std::optional<CoverLightboxState>& coverLightbox() const { return m_coverLightbox; }
    void setCoverLightbox(const std::optional<CoverLightboxState>& state);
    // Raised at every opening, also of the same list and index.
    int coverLightboxOpenToken() const { return m_coverLightboxOpenToken; }
    // Raised to ask an open viewer to close with its animation.
    int coverLightboxDismissRequest() const { return m_coverLightboxDismissRequest; }
    void requestCoverLightboxDismiss();
    // Raised by every gallery rescan that had family cards; only the newest scan publishes.
    qint64 galleryScanGeneration() const { return m_galleryScanGeneration; }

    // Where the covers of a font's family are looked for: its family card's representative font,
    // name and member folders, or the font alone when its family has no card.
    CoverLookup coverLookup(const Font& font) const;
    // Opens the viewer at `index` clamped into the list; nothing for an empty list.
    void openCoverLightbox(const QList<QUrl>& urls, qint64 index);
    // Finds in the background which family cards have covers (one family per distinct cover
    // list) and publishes galleryFamiliesWithImages and galleryDuplicateFamilies. How fast: on
    // every core when the gallery waits for the answer (it opens), else on one worker (covers
    // changed on disk, the program became active), beside whatever the user waits for then.
    enum class CoverScan { beside, awaited };
    void rescanGalleryCovers(CoverScan scan = CoverScan::beside);
    // Copies an image file beside the family's fonts as its next named cover ("Inter
    // cover-02.jpg"); failures end in errorMessage.
    void addCover(const QUrl& imageURL, const QString& familyName, const QList<Font>& fonts);
    // Moves the family's named covers to the Trash; unnamed numbered images stay.
    void removeCovers(const QString& familyName, const QList<Font>& fonts);
    // Each font's folder once, in the order first met.
    static QList<QUrl> distinctFontFolders(const QList<Font>& fonts);

    // The arrow keys; true when the key counts as handled.
    bool moveSidebarSelection(ArrowDirection direction);
    bool moveGridSelection(ArrowDirection direction);
    QList<SidebarSelection> navigableSidebarItems() const;
    std::optional<qsizetype> currentSidebarIndex(const QList<SidebarSelection>& items) const;
    // Selects the family's representative font, asks the grid to show it and takes the keys.
    void selectFamily(qsizetype index, const QList<FontFamily>& families);

Q_SIGNALS:
    void fontsChanged();
    void isScanningLibraryChanged();
    void isScanningSystemFontsChanged();
    void isSystemFontsLoadedChanged();
    void sourcesTreeVersionChanged();
    // After every finished rebuild, when the new library has been published.
    void libraryRebuilt();

    void foldersChanged();
    void folderDisplayNamesChanged();
    void pausedSourcesChanged();
    void sourceLastSyncedAtChanged();
    void unavailableSourcesChanged();
    void unresponsiveSourcesChanged();
    void sidebarEditingStateChanged();

    void selectionChanged();
    void selectedFontsChanged();
    void expandedFamilyChanged();

    void fontSizeChanged();
    void gridMetricsFontSizeChanged();
    // Every new preview size: each fontSize assignment and each live slider position.
    void liveFontSize(double size);
    void viewModeChanged();
    void previewTextChanged();
    void textPresetsChanged();
    void activePresetIDChanged();

    void favoriteFontsChanged();
    void recentFontURLsChanged();
    void activatedFontsChanged();
    // The fonts turned on until logout for other applications changed: views that show
    // activation redraw. Only the window built last hears it.
    void temporaryActivationsChanged();

    void tagsChanged();
    void tagFamilyCountsChanged();

    void operationProgressChanged();
    void errorMessageChanged();

    void similarToFontChanged();
    void similarFontsChanged();
    void isLoadingSimilarChanged();

    // ---- Filtering
    void searchTextChanged();
    void languageFiltersChanged();
    void weightFiltersChanged();
    void categoryFiltersChanged();
    void variableOnlyChanged();
    void favoritesOnlyChanged();
    void activatedOnlyChanged();
    void recentOnlyChanged();
    void untaggedOnlyChanged();
    void sortModeChanged();
    void sortAscendingChanged();
    void googleSortModeChanged();
    // The service published a catalogue: filteredGoogleFonts and its counts may differ.
    void googleCatalogChanged();
    void googleSortAscendingChanged();
    void cachedFilteredFontsChanged();
    void cachedGroupedFontsChanged();
    void cachedFamilyCardsChanged();
    void filterCountsChanged();
    void upcomingFamilyCardsReady();
    void keyboardZoneChanged();
    void gridColumnCountChanged();
    void scrollToFontIDChanged();
    void galleryFamiliesWithImagesChanged();

    // ---- Covers
    void coversVersionChanged();
    void coverLightboxChanged();
    void coverLightboxOpenTokenChanged();
    void coverLightboxDismissRequestChanged();
    // A cover add or removal finished (worked or not), for tests and views that wait.
    void coverOperationFinished();

private:
    void savePreviewTextNow();
    // After every rebuild: auto-activation answers from the new library.
    void handLibraryToAutoActivation();

    struct RebuildResult {
        LibraryRebuild::Output output;
        LibraryRebuild::Indexes indexes;
        QHash<QString, qint64> folderCounts;
        // All Fonts presented already for the filters of the rebuild's start, when it was the
        // list to show then.
        std::optional<FilterPipeline::Input> shownInput;
        std::optional<FontFilter::Presentation> presentation;
    };
    // The font cache file's library as a rebuild that finds every file unchanged publishes it:
    // its lists and their tables.
    struct CachedLibrary {
        QList<Font> records;
        CategoryOverrideMap overrides;
        LibraryRebuild::Arranged arranged;
        LibraryRebuild::Indexes indexes;
        QHash<QString, qint64> folderCounts;
    };

    // The cache file's records as read, handed to the walk as soon as they are.
    struct CachedRecords {
        QList<Font> records;
        CategoryOverrideMap overrides;
    };

    // `scanned` counts its files as `filesFound` (its lists may be gone by then).
    static std::shared_ptr<RebuildResult>
    confirmedCache(const CachedLibrary& cached, qint64 filesFound,
                   const LibraryRebuild::ScannedFiles& scanned);
    void init();
    void loadPreviewText();
    void loadTextPresets();
    void loadSources();
    // A look at a source folder on a worker, unless one is under way; its answer comes to
    // sourceAnswered.
    void lookAtSource(const QUrl& folder);
    void sourceAnswered(const QUrl& folder, bool isFolder);
    void finishAvailabilityCheck(qint64 generation);
    // Publishes the sources that are no folder and those that do not answer; a source that
    // answers again is watched and read again.
    void setSourceAvailability(const QSet<QUrl>& unavailable, const QSet<QUrl>& unresponsive);
    // Starts watching a source, unless it does not answer: the watcher's one thread would wait
    // on it, and every other folder's watch behind it.
    void watchSource(const QUrl& folder);
    void loadActivations();
    // Turns off the fonts whose links no saved activation names (a killed run's).
    void removeUnrecordedActivationLinks();
    void loadFavoritesAndRecents();
    void retryDeferredMounts();
    // With `fromCacheFile`, the records to reuse are the font cache file's, read while the
    // folders are walked; without, the last rebuild's.
    void startRebuild(bool fromCacheFile = false);
    QStringList systemFontFolders() const;
    QStringList excludedSystemFontFolders() const;
    void loadSystemFonts();
    // Scans the system's fonts again when a folder's date differs from the cache's.
    void checkSystemFontFolders(const QHash<QString, Date>& stored);
    // Removes in the background what pack installs that were killed left in the packs folder.
    static void removePackUnpackLeftovers();
    void scanSystemFonts();
    void setSystemFonts(const QList<Font>& fonts);
    void loadPersistedState();
    void setIsScanningLibrary(bool scanning);
    void setIsScanningSystemFonts(bool scanning);
    void setIsSystemFontsLoaded(bool loaded);
    // Tells the user of font files left out of the library because their names are not UTF-8:
    // how many, in which source folder, which (the first few, by their paths in the folder) and
    // why; each folder once, and again only when its number changes.
    void
    tellUndecodableNames(const QList<std::pair<QUrl, LibraryFiles::UndecodableFiles>>& bySource);
    void tellUnreadableItems(const LibraryFiles::UnreadableItems& unreadable);
    void publishLibrary(const LibraryRebuild::Output& output,
                        const LibraryRebuild::Indexes& indexes,
                        const QHash<QString, qint64>& folderCounts);
    void onFolderChanged(const QUrl& folder);
    void applySelectionChange(const SidebarSelection& previous);
    void saveTags();
    // Publishes and saves the favourites, and reloads them when they are shown.
    void storeFavorites(const QSet<QUrl>& favorites);
    void reloadIfShowingTag(const QUuid& tagID);
    // Changes the files of a tag, then stores the tags, recounts and reloads a shown tag; with
    // `onlyWhenChanged` nothing happens when the files stay the same.
    void changeTagFiles(const QUuid& tagID, bool onlyWhenChanged,
                        const std::function<void(QSet<QUrl>&)>& change);
    // Publishes, saves and recounts the tags.
    void storeTags(const QList<Tag>& tags);
    QSet<QString> familiesOfFiles(const QSet<QUrl>& urls) const;

    // With `failure`, a save that fails is not reported but tells why there: the caller tells
    // the user what it means for the fonts. True when saved.
    bool saveActivatedFonts(bool preserveUnavailable, QString* failure = nullptr);
    // The fonts the saved list names: the activated ones, and while a long run is under way what
    // its links made or removed ahead say.
    QList<Font> recordedActivations() const;
    // Saves (see saveActivatedFonts), announces and reloads a shown list of activated or recent
    // fonts; whether the save worked.
    bool activationsDidChange(QString* failure = nullptr);
    // Tells that `count` fonts stay as they were because the list could not be saved.
    void tellActivationUnsaved(bool activate, qsizetype count, const QString& failure);
    // Turns off again what an activation of `fonts` turned on when the list naming them could not
    // be saved (`failure`), and tells the user how many went off and how many could not.
    void turnOffUnsaved(const QList<Font>& fonts, const QString& failure);
    void tellTurnedOffUnsaved(qint64 off, qint64 stayOn, const QString& failure);
    bool applyActivation(bool activate, const Font& font);
    // What a long run does to every font before the first is turned on or off: `step(begin,
    // end)` prepares the fonts of [begin, end), `slice` of them at a time.
    struct Preparation {
        // Once, before the first slice.
        std::function<void()> first;
        std::function<void(qsizetype begin, qsizetype end)> step;
        qsizetype slice = 1;
    };
    // Removes the links of the fonts ahead of turning them off: first every link folder that holds
    // only links of these fonts, in one step, then the links left a slice at a time (they wait
    // for the disk and go side by side).
    static Preparation unlinkingAhead(const QList<Font>& fonts);
    // A long run under way: whether it turns fonts on, and the fonts it handles in their order,
    // of which the first `handled` are done. A run that turns fonts off saves all of them as off
    // before its first link goes (`savedOff`, saveRunAsOff): a kill at any moment then leaves no
    // saved activation whose link is gone, which the next start would turn on again; the links
    // it leaves, the next start removes. Every other save while it runs keeps those it has still
    // to turn off saved as off. When that save fails (a full disk), nothing is turned off or on
    // that the list would not tell: the run stops before its first link goes, or after turning
    // off only the fonts whose links went before a save as the links stood.
    struct ActivationRun {
        bool activate = false;
        QList<Font> fonts;
        qsizetype handled = 0;
        bool savedOff = false;
    };
    // Saves the deactivation run under way as off as a whole, unless it is saved so already;
    // false when that save failed (`failure` says why), and the run is not saved as off.
    bool saveRunAsOff(QString* failure);
    // Saves `fonts` as off (also those the start-up restore has still to turn on) and `on` as on
    // before any of their links changes, as a run would; false when that failed (`failure` says
    // why), and nothing may change then.
    bool saveAsOffFirst(const QList<Font>& fonts, QString* failure, const QList<Font>& on = {});
    // Turns `count` fonts on or off one after another in short steps, with the operation
    // progress titled `title`, so that the window stays responsive; `apply(i)` handles the i-th
    // font and says whether it worked, `finish` gets the number of failures. With a preparation,
    // every font is first passed to it, in steps too, and the system's font caches start being
    // rebuilt before the first `apply`. Until `finish`, `run` is the run under way.
    void runActivationSteps(const QString& title, qsizetype count,
                            std::function<bool(qsizetype)> apply,
                            std::function<void(qint64 failed)> finish, Preparation prepare,
                            ActivationRun run);
    void finishDeactivateAll(qsizetype total, qint64 failed);
    void finishActivationBatch(bool activate, qint64 failed, const QList<Font>& fonts);
    void restoreActivationSteps(QList<Font> fonts, qsizetype next, bool deactivate,
                                qint64 generation,
                                std::shared_ptr<FontActivationService::Batch> batch);
    // Registers the files that were on again once an import put a new version in their place;
    // what the user is to hear of it, if anything.
    std::optional<QString> registerReplacedAgain(const QList<QUrl>& files);
    // Shows the progress that a background operation reports as the current count.
    void followProgress(QFutureWatcherBase* watcher);
    // What the import's workers have done so far, shared with the main thread: the fonts of each
    // file as soon as it is copied and read, the links made for them (an import that turns its
    // fonts on), and, once the work has returned, its result.
    struct ImportSoFar {
        std::mutex mutex;
        std::condition_variable ended;
        QList<Font> fonts;
        // The links the main thread has yet to take over, each with its file.
        QList<std::pair<QUrl, FontRegistry::PlacedLinks>> links;
        std::optional<LibraryFiles::ImportResult> result;
        // Set when the main thread recorded the run without waiting for the file a worker is
        // still on (it waits on a file that does not answer): what a worker reads after that is
        // neither recorded nor linked.
        bool abandoned = false;
    };
    // An import under way: its background work, the flag that stops it after the file it is on,
    // and what it does with the fonts once they are read.
    struct ImportRun {
        QFutureWatcher<LibraryFiles::ImportResult>* watcher = nullptr;
        std::shared_ptr<std::atomic<bool>> stop;
        // Fonts given to the import that the library has already: they are only tagged.
        QList<Font> present;
        QList<QUuid> tagIDs;
        bool activate = false;
        bool selectActivated = false;
        QUrl folder;
        qint64 total = 0;
        std::shared_ptr<ImportSoFar> soFar;
        // For an import that turns its fonts on: the batch that holds the rebuild of the
        // system's font caches back until every link is made.
        std::shared_ptr<FontActivationService::Batch> linkBatch;
    };
    // Takes over the links the import has made since the last call.
    void adoptImportLinks(const ImportRun& run);
    void finishImport(const LibraryFiles::ImportResult& result, const ImportRun& run);
    // Stops the import under way after the files it is on and records what it copied as the
    // finished import would (its tags and the fonts to turn on, which the next start turns on),
    // without a signal: the program quits or the window goes. A file still being copied after
    // tasks::readingQuitWait (its source does not answer) is left out, with anything after it.
    void recordImportCutShort();

    // The model's own fields; everything else it publishes lives in its parts (LibraryParts).
    Environment m_environment;
    // True only while the saved state is read at start-up.
    bool m_isLoadingState = false;
    // A rebuild asked for while the stored state was read, started once it has all been read.
    bool m_rebuildWhenLoaded = false;
    std::optional<OperationProgress> m_operationProgress;
    std::optional<ActivationRun> m_activationRun;
    std::optional<ImportRun> m_importRun;
    std::optional<QString> m_errorMessage;
    std::optional<Font> m_similarToFont;
    QList<Font> m_similarFonts;
    bool m_isLoadingSimilar = false;

    // Work that waits for a burst to settle: a rebuild after folder changes, the saves of the
    // preview text and of the recent fonts.
    Debouncer m_folderChanges;
    // The wait of the newest availability check for the looks that have not answered.
    Debouncer m_availabilityWait;
    Debouncer m_previewTextSave;
    Debouncer m_recentFontsSave;

    // ---- Filtering
    std::unique_ptr<FilterPipeline> makeFilterPipeline();
    // The loader's way to set `fonts`: the filtered lists follow at once.
    void showFonts(const QList<Font>& fonts);
    FilterMarks filterMarks() const;
    QList<GoogleFont> googleFamilies() const;

    // Built in the constructor once every part it reads exists, and destroyed first.
    std::unique_ptr<FilterPipeline> m_filterPipeline;
    mutable GoogleCatalogFilter m_googleFilter;

    // Covers
    void applicationBecameActiveForCovers();
    void coverFilesChanged();
    int m_coversVersion = 0;
    std::optional<CoverLightboxState> m_coverLightbox;
    int m_coverLightboxOpenToken = 0;
    int m_coverLightboxDismissRequest = 0;
    qint64 m_galleryScanGeneration = 0;
    bool m_filteringNewFonts = false;
};

} // namespace vantyr
