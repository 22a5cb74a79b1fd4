/*
 * Holds one set of application-wide values and announces each write with a signal. A setter stores
 * before it emits, so a directly connected slot that calls the getter reads the new value.
 */
#include "library/AppState.h"

namespace vantyr {

AppState& AppState::shared()
{
    // Created on first use and never deleted, so it outlives static destruction at exit.
    static AppState* instance = new AppState();
    return *instance;
}

void AppState::setShowImportSheet(bool value)
{
    m_showImportSheet = value;
    Q_EMIT showImportSheetChanged(value);
}

void AppState::setImportFontURLs(const QList<QUrl>& urls)
{
    m_importFontURLs = urls;
    Q_EMIT importFontURLsChanged();
}

void AppState::setShowPackSheet(bool value)
{
    m_showPackSheet = value;
    Q_EMIT showPackSheetChanged(value);
}

void AppState::setPackURL(const QUrl& url)
{
    m_packURL = url;
    Q_EMIT packURLChanged();
}

void AppState::setShowDuplicatesSheet(bool value)
{
    m_showDuplicatesSheet = value;
    Q_EMIT showDuplicatesSheetChanged(value);
}

void AppState::setOperationInProgress(bool value)
{
    m_operationInProgress = value;
    Q_EMIT operationInProgressChanged(value);
}

// Writes the members directly, so no signal is emitted and connected observers are not told of the
// reset.
void AppState::resetForTesting()
{
    m_showImportSheet = false;
    m_importFontURLs.clear();
    m_showPackSheet = false;
    m_packURL = QUrl();
    m_showDuplicatesSheet = false;
    m_operationInProgress = false;
    m_requestedAuxWindows.clear();
}

} // namespace vantyr
