#include "library/FontLibraryViewModel.h"

#include "activation/TemporaryActivations.h"
#include "basics/Logging.h"
#include "library/AppState.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "system/FolderLooks.h"
#include "system/NotificationCenter.h"

#include <QGuiApplication>
#include <QPointer>
#include <utility>

namespace vantyr {

FontLibraryViewModel::FontLibraryViewModel(QObject* parent)
    : FontLibraryViewModel(Environment{}, parent)
{}

FontLibraryViewModel::FontLibraryViewModel(const Environment& environment, QObject* parent)
    : QObject(parent)
    , liveFontSizeValue(m_preview.liveFontSize)
    , unrestoredActivationPaths(m_activations.unrestoredPaths())
    , galleryDuplicateFamilies(m_navigation.galleryDuplicateFamilies)
    , m_environment(environment)
    , m_folderChanges(1500, [this] { rebuildFontCache(); })
    , m_availabilityWait(int(FolderLooks::answerWait.count()),
                         [this] { finishAvailabilityCheck(m_sources.unavailableCheckGeneration); })
    , m_previewTextSave(400, [this] { savePreviewTextNow(); })
    , m_recentFontsSave(1000, [this] { saveRecentFontsNow(); })
{
    m_filterPipeline = makeFilterPipeline();
    init();
}

FontLibraryViewModel::~FontLibraryViewModel()
{
    flushPendingSaves();
    m_scans.rebuild.stop();
    m_scans.systemScan.stop();
    // An operation that dies with its window must not leave the application busy.
    if (m_operationProgress) {
        AppState::shared().setOperationInProgress(false);
    }
    // The pipeline reads the other parts when it runs: it goes first.
    m_filterPipeline.reset();
}

void FontLibraryViewModel::init()
{
    // With two windows the one built last receives every message.
    QPointer<FontLibraryViewModel> weakSelf(this);
    PersistenceService::shared().onSaveError = [weakSelf](const QString& message) {
        if (weakSelf) {
            weakSelf->addErrorMessage(message);
        }
    };

    TemporaryActivations::shared().onChange = [weakSelf] {
        if (weakSelf) {
            Q_EMIT weakSelf->temporaryActivationsChanged();
        }
    };

    connect(this, &FontLibraryViewModel::libraryRebuilt, this,
            &FontLibraryViewModel::handLibraryToAutoActivation);

    loadPersistedState();
    connectGoogleFontsService();

    FileWatcherService::shared().setOnFolderChanged(
        this, [this](const QUrl& folder, const QList<QUrl>&) { onFolderChanged(folder); });
    for (const QUrl& folder : m_sources.active()) {
        watchSource(folder);
    }

    NotificationCenter::shared().observe(Notifications::deactivateAllFontsRequested, this,
                                         [this](const QVariant&) { deactivateAllFonts(); });
    NotificationCenter::shared().observe(Notifications::applicationWillTerminate, this,
                                         [this](const QVariant&) { flushPendingSaves(); });
    NotificationCenter::shared().observe(Notifications::restoredActivationsApplied, this,
                                         [this](const QVariant&) { letGoOfRestoredOff(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        checkUnavailableSources();
                        applicationBecameActiveForCovers();
                    }
                });
    }
}

// ---- Preview

void FontLibraryViewModel::setFontSize(double size)
{
    m_preview.fontSize = size;
    setGridMetricsFontSize(size);
    Q_EMIT fontSizeChanged();
    Q_EMIT liveFontSize(size);
}

void FontLibraryViewModel::setGridMetricsFontSize(double size)
{
    m_preview.gridMetricsFontSize = size;
    Q_EMIT gridMetricsFontSizeChanged();
}

void FontLibraryViewModel::fontSizeEditingChanged(bool editing)
{
    if (editing) {
        return;
    }
    if (liveFontSizeValue) {
        const double live = *liveFontSizeValue;
        liveFontSizeValue.reset();
        if (live != fontSize()) {
            setFontSize(live);
        }
    }
    if (gridMetricsFontSize() != fontSize()) {
        setGridMetricsFontSize(fontSize());
    }
}

void FontLibraryViewModel::setViewMode(ViewMode mode)
{
    m_preview.viewMode = mode;
    PreviewSettings::storeViewMode(mode);
    Q_EMIT viewModeChanged();
    // The settings window shows the stored mode as the default for new windows.
    NotificationCenter::shared().post(Notifications::preferenceChanged,
                                      PreviewSettings::viewModeKey());
}

void FontLibraryViewModel::setPreviewText(const QString& text)
{
    m_preview.previewText = text;
    Q_EMIT previewTextChanged();
    schedulePreviewTextSave();
}

void FontLibraryViewModel::schedulePreviewTextSave()
{
    m_previewTextSave.schedule();
}

void FontLibraryViewModel::savePreviewTextNow()
{
    m_previewTextSave.cancel();
    PreviewSettings::storePreviewText(previewText());
}

void FontLibraryViewModel::flushPendingSaves()
{
    m_previewTextSave.flush();
    m_recentFontsSave.flush();
    // An import records its fonts when it has read them all; one cut short must not leave its
    // copies unrecorded, nor go on copying while the program ends.
    recordImportCutShort();
    // A long activation run records its fonts when it ends; a quit before that must leave the
    // list and the links telling the same, or the next start would take the links back. A run
    // that goes on after this (the session kept the program running) saves itself as off again
    // before it removes another link.
    if (m_activationRun) {
        m_activationRun->savedOff = false;
        saveActivatedFonts(true);
    }
}

void FontLibraryViewModel::setTextPresets(const QList<TextPreset>& presets)
{
    m_preview.textPresets = presets;
    Q_EMIT textPresetsChanged();
}

void FontLibraryViewModel::setActivePresetID(const std::optional<QUuid>& id)
{
    m_preview.activePresetID = id;
    Q_EMIT activePresetIDChanged();
}

void FontLibraryViewModel::loadTextPresets()
{
    PersistenceService& persistence = PersistenceService::shared();
    QList<TextPreset> presets = persistence.loadTextPresets();
    if (presets.isEmpty()) {
        persistence.ensureDefaultTextPresets();
        presets = persistence.loadTextPresets();
    }
    setTextPresets(presets);
}

void FontLibraryViewModel::loadPreviewText()
{
    const std::optional<QString> restored = PreviewSettings::restoredPreviewText();
    if (!restored) {
        return;
    }
    setPreviewText(*restored);
    if (!previewText().isEmpty()) {
        // The stored text may have come back in another Unicode form than the sample's.
        if (const std::optional<QUuid> preset = m_preview.presetWithText(previewText())) {
            setActivePresetID(*preset);
        }
    }
}

// ---- Messages and long operations

void FontLibraryViewModel::setOperationProgress(const std::optional<OperationProgress>& progress)
{
    m_operationProgress = progress;
    AppState::shared().setOperationInProgress(progress.has_value());
    Q_EMIT operationProgressChanged();
}

void FontLibraryViewModel::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void FontLibraryViewModel::addErrorMessage(const QString& message)
{
    const std::optional<QString>& current = m_errorMessage;
    if (!current || current->isEmpty() || current->contains(message)) {
        setErrorMessage(message);
    } else {
        setErrorMessage(*current + QLatin1Char('\n') + message);
    }
}

// ---- Similar fonts

void FontLibraryViewModel::clearSimilarFonts()
{
    m_similarToFont.reset();
    Q_EMIT similarToFontChanged();
    m_similarFonts.clear();
    Q_EMIT similarFontsChanged();
    m_isLoadingSimilar = false;
    Q_EMIT isLoadingSimilarChanged();
}

// ---- Start-up

void FontLibraryViewModel::loadPersistedState()
{
    m_isLoadingState = true;
    PersistenceService& persistence = PersistenceService::shared();
    persistence.tellPreferencesTrouble();
    persistence.tellSetAsideFiles();
    // The user's categories are read by the library's rebuild on a worker, which on a large
    // library reaches them seconds after the window shows: a damaged file is set aside now and
    // told with the others the start found, as the window shows. The rebuild then reads what is
    // left, once more.
    persistence.loadCategoryOverrides();

    loadSources();
    loadActivations();
    loadFavoritesAndRecents();

    persistence.migrateCollectionsToTags();
    setTags(persistence.loadTags());

    loadTextPresets();
    loadPreviewText();
    loadSystemFonts();
    removePackUnpackLeftovers();

    setSelection(SidebarSelection::allFonts());
    retryDeferredMounts();

    m_isLoadingState = false;
    // A rebuild without sources publishes the empty library, filtered, at once.
    const bool rebuilt = std::exchange(m_rebuildWhenLoaded, false);
    if (rebuilt) {
        rebuildFontCache();
    }
    updateTagFamilyCounts();
    // While the library's first rebuild runs the list to show is empty only for the moment:
    // its publication filters the real one. An empty library is filtered now, for its empty
    // state.
    if (!rebuilt && !isScanningLibrary()) {
        applyFilters();
    }
}

} // namespace vantyr
