#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace vantyr {

// The small application-wide state that parts which do not hold each other share: the sheet
// requests of the main window, the busy flag of long operations and the one-time permissions of
// auxiliary windows. Main thread only. Each request is written value first, flag second, so an
// observer of the flag finds the URL already in place.
class AppState : public QObject {
    Q_OBJECT
public:
    static AppState& shared();

    bool showImportSheet() const { return m_showImportSheet; }
    void setShowImportSheet(bool value);
    QList<QUrl> importFontURLs() const { return m_importFontURLs; }
    void setImportFontURLs(const QList<QUrl>& urls);

    bool showPackSheet() const { return m_showPackSheet; }
    void setShowPackSheet(bool value);
    QUrl packURL() const { return m_packURL; }
    void setPackURL(const QUrl& url);

    bool showDuplicatesSheet() const { return m_showDuplicatesSheet; }
    void setShowDuplicatesSheet(bool value);

    bool operationInProgress() const { return m_operationInProgress; }
    void setOperationInProgress(bool value);

    // Identifiers of auxiliary windows the user asked for ("about"); a window whose identifier
    // is not here when it comes up closes again.
    QSet<QString>& requestedAuxWindows() { return m_requestedAuxWindows; }

    void resetForTesting();

Q_SIGNALS:
    // Emitted on every write, also when the value does not change.
    void showImportSheetChanged(bool value);
    void importFontURLsChanged();
    void showPackSheetChanged(bool value);
    void packURLChanged();
    void showDuplicatesSheetChanged(bool value);
    void operationInProgressChanged(bool value);

private:
    AppState() = default;

    bool m_showImportSheet = false;
    QList<QUrl> m_importFontURLs;
    bool m_showPackSheet = false;
    QUrl m_packURL;
    bool m_showDuplicatesSheet = false;
    bool m_operationInProgress = false;
    QSet<QString> m_requestedAuxWindows;
};

} // namespace vantyr
