#include "library/FontLibraryViewModel.h"

#include "activation/TemporaryActivations.h"
#include "filtering/Collation.h"
#include "persistence/FileWatcherService.h"
#include "persistence/PersistenceService.h"
#include "platform/AppState.h"
#include "platform/Logging.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QPointer>

namespace vantyr {

namespace {

const QString previewTextKey = QStringLiteral("previewText");
const QString viewModeKey = QStringLiteral("defaultViewMode");
// The sample text of earlier versions, which now means "no text of your own".
const QString formerDefaultPreviewText =
    QStringLiteral("The quick brown fox jumps over the lazy dog");
constexpr qsizetype previewTextSaveLimit = 1024;

} // namespace

FontLibraryViewModel::FontLibraryViewModel(QObject* parent)
    : FontLibraryViewModel(Environment{}, parent)
{}

FontLibraryViewModel::FontLibraryViewModel(const Environment& environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_filters(FilterSettings::stored())
{
    m_filterPipeline = makeFilterPipeline();
    init();
}

FontLibraryViewModel::~FontLibraryViewModel()
{
    flushPendingSaves();
    if (m_rebuildCancelled) {
        m_rebuildCancelled->store(true);
    }
    if (m_systemScanCancelled) {
        m_systemScanCancelled->store(true);
    }
    // An operation that dies with its window must not leave the application busy.
    if (m_operationProgress) {
        AppState::shared().setOperationInProgress(false);
    }
    // The pipeline reads the other parts when it runs: it goes first.
    m_filterPipeline.reset();
}

void FontLibraryViewModel::init()
{
    const std::optional<ViewMode> storedMode =
        viewModeFromRawValue(Preferences::shared().stringValue(viewModeKey));
    m_viewMode = storedMode.value_or(ViewMode::grid);

    m_previewTextSaveTimer.setSingleShot(true);
    m_previewTextSaveTimer.setInterval(400);
    connect(&m_previewTextSaveTimer, &QTimer::timeout, this, [this] { savePreviewTextNow(); });
    m_folderChangeTimer.setSingleShot(true);
    m_folderChangeTimer.setInterval(1500);
    connect(&m_folderChangeTimer, &QTimer::timeout, this, [this] { rebuildFontCache(); });
    m_recentFontsSaveTimer.setSingleShot(true);
    m_recentFontsSaveTimer.setInterval(1000);
    connect(&m_recentFontsSaveTimer, &QTimer::timeout, this, [this] { saveRecentFontsNow(); });

    // With two windows the one built last receives every message.
    QPointer<FontLibraryViewModel> weakSelf(this);
    PersistenceService::shared().onSaveError = [weakSelf](const QString& message) {
        if (!weakSelf) {
            return;
        }
        const std::optional<QString>& current = weakSelf->m_errorMessage;
        if (!current || current->isEmpty() || current->contains(message)) {
            weakSelf->setErrorMessage(message);
        } else {
            weakSelf->setErrorMessage(*current + QLatin1Char('\n') + message);
        }
    };

    TemporaryActivations::shared().onChange = [weakSelf] {
        if (weakSelf) {
            Q_EMIT weakSelf->temporaryActivationsChanged();
        }
    };

    loadPersistedState();
    connectGoogleFontsService();

    FileWatcherService::shared().setOnFolderChanged(
        this, [this](const QUrl& folder, const QList<QUrl>&) { onFolderChanged(folder); });
    for (const QUrl& folder : m_sources.active()) {
        FileWatcherService::shared().startWatching(folder);
    }

    NotificationCenter::shared().observe(Notifications::deactivateAllFontsRequested, this,
                                         [this](const QVariant&) { deactivateAllFonts(); });
    NotificationCenter::shared().observe(Notifications::applicationWillTerminate, this,
                                         [this](const QVariant&) { flushPendingSaves(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) {
                        checkUnavailableSources();
                    }
                });
    }
}

// ---- Preview

void FontLibraryViewModel::setFontSize(double size)
{
    m_fontSize = size;
    setGridMetricsFontSize(size);
    Q_EMIT fontSizeChanged();
    Q_EMIT liveFontSize(size);
}

void FontLibraryViewModel::setGridMetricsFontSize(double size)
{
    m_gridMetricsFontSize = size;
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
        if (live != m_fontSize) {
            setFontSize(live);
        }
    }
    if (m_gridMetricsFontSize != m_fontSize) {
        setGridMetricsFontSize(m_fontSize);
    }
}

void FontLibraryViewModel::setViewMode(ViewMode mode)
{
    m_viewMode = mode;
    Preferences::shared().setValue(viewModeKey, rawValue(mode));
    Q_EMIT viewModeChanged();
}

void FontLibraryViewModel::setPreviewText(const QString& text)
{
    m_previewText = text;
    Q_EMIT previewTextChanged();
    schedulePreviewTextSave();
}

void FontLibraryViewModel::schedulePreviewTextSave()
{
    m_previewTextSaveTimer.start();
}

void FontLibraryViewModel::savePreviewTextNow()
{
    m_previewTextSaveTimer.stop();
    Preferences::shared().setValue(previewTextKey, m_previewText.left(previewTextSaveLimit));
}

void FontLibraryViewModel::flushPendingSaves()
{
    if (m_previewTextSaveTimer.isActive()) {
        savePreviewTextNow();
    }
    if (m_recentFontsSaveTimer.isActive()) {
        saveRecentFontsNow();
    }
}

void FontLibraryViewModel::setTextPresets(const QList<TextPreset>& presets)
{
    m_textPresets = presets;
    Q_EMIT textPresetsChanged();
}

void FontLibraryViewModel::setActivePresetID(const std::optional<QUuid>& id)
{
    m_activePresetID = id;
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
    Preferences& preferences = Preferences::shared();
    if (!preferences.contains(previewTextKey)) {
        return;
    }
    const QString stored = preferences.stringValue(previewTextKey);
    if (stored == formerDefaultPreviewText) {
        preferences.remove(previewTextKey);
        setPreviewText(QString());
    } else {
        setPreviewText(stored);
    }
    if (!m_previewText.isEmpty()) {
        // The stored text may have come back in another Unicode form than the sample's.
        for (const TextPreset& preset : m_textPresets) {
            if (Collation::canonicallyEqual(preset.text, m_previewText)) {
                setActivePresetID(preset.id);
                break;
            }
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

    loadSources();
    loadActivations();
    loadFavoritesAndRecents();

    persistence.migrateCollectionsToTags();
    setTags(persistence.loadTags());

    loadTextPresets();
    loadPreviewText();
    loadSystemFonts();

    setSelection(SidebarSelection::allFonts());
    retryDeferredMounts();

    m_isLoadingState = false;
    updateTagFamilyCounts();
    scheduleFilterUpdate();
}

} // namespace vantyr
