#pragma once

#include "library/FontLibraryViewModel.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vantyr {

class FontCollectionGrid;

// The globe and one message, centred over the catalogue's grid; it lets the pointer through.
class GoogleCatalogStatusView : public QWidget {
    Q_OBJECT
public:
    explicit GoogleCatalogStatusView(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const { return m_message; }
    // Where the message is drawn, below the globe.
    QRect messageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
};

// What the grid screen shows while Google Fonts is selected: the catalogue as the card grid in
// its Google mode, a status message over it while the catalogue is empty or the filters leave
// nothing, and one line at the bottom for each failure the Google Fonts service reports (a sync,
// the catalogue, the whole-library download). Each time it comes on screen it asks the service
// to load the catalogue, which does nothing once one is there.
class GoogleCatalogArea : public QWidget {
    Q_OBJECT
public:
    // A failure line stays this long unless clicked away.
    static constexpr int failureLineMs = 8000;

    enum class Status { none, loading, loadFailed, nothingMatches };

    explicit GoogleCatalogArea(FontLibraryViewModel& model, QWidget* parent = nullptr);
    ~GoogleCatalogArea() override;

    FontCollectionGrid* grid() const { return m_grid; }
    Status status() const { return m_status; }
    GoogleCatalogStatusView* statusView() const { return m_statusView; }
    QLabel* failureLine() const { return m_failure; }
    // Catalogue loads started by coming on screen (tests).
    int loadRequests() const { return m_loadRequests; }

Q_SIGNALS:
    void statusChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateStatus();
    void showFailure();
    void placeChildren();

    QPointer<FontLibraryViewModel> m_model;
    FontCollectionGrid* m_grid = nullptr;
    GoogleCatalogStatusView* m_statusView = nullptr;
    QLabel* m_failure = nullptr;
    QTimer m_failureTimer;
    Status m_status = Status::none;
    // The load asked for by the latest appearance; an answer for an earlier one is ignored.
    std::shared_ptr<int> m_loadToken;
    bool m_loading = false;
    int m_loadRequests = 0;
};

} // namespace vantyr
