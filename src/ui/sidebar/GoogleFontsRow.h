#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/sidebar/SidebarRows.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>

namespace vantyr {

// The small "ellipsis.circle" button at the trailing end of the Google Fonts row; it fades in
// while the pointer is over the row and takes no keyboard focus.
class GoogleRowMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit GoogleRowMenuButton(QWidget* parent = nullptr);
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity = 0;
};

// The sidebar entry of the Google Fonts catalogue: a click shows the catalogue; its count is the
// catalogue's number of styles, or "done/total" while the whole library is being downloaded.
// Its menu (the hover button and the context menu, the same items) shows the store folder,
// syncs the catalogue, and starts or cancels the download of the entire library.
class GoogleFontsRow : public SidebarRow {
    Q_OBJECT
public:
    // `beforeSelect` commits a folder name still being typed before the selection changes.
    GoogleFontsRow(FontLibraryViewModel& model, std::function<void()> beforeSelect,
                   QWidget* parent = nullptr);

    // What the count shows: "12345", "3/40" or nothing.
    QString countLabel() const;
    // Families whose preview file is not in the store, as last counted.
    qint64 pendingGoogleDownloads() const { return m_pending; }
    int recountsFinished() const { return m_recounts; }
    // The menu as the button and the context menu show it, owned by `parent`.
    QMenu* makeMenu(QWidget* parent);
    GoogleRowMenuButton* menuButton() const { return m_menuButton; }
    // Opens the menu at a global position.
    void showMenu(const QPoint& at);
    // The menu while it is open.
    QMenu* openMenu() const { return m_openMenu; }
    // Starts a recount of the files still to download.
    void recountPendingGoogleDownloads();
    void retranslate();

    QSize sizeHint() const override;

Q_SIGNALS:
    void recounted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void syncState();
    void placeMenuButton();
    int trailingBoxWidth() const;

    FontLibraryViewModel& m_model;
    std::function<void()> m_beforeSelect;
    GoogleRowMenuButton* m_menuButton = nullptr;
    qint64 m_pending = 0;
    int m_recounts = 0;
    std::optional<qint64> m_lastBulkTotal;
    bool m_wasSelected = false;
    QPointer<QMenu> m_openMenu;
};

} // namespace vantyr
