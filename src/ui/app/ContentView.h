#pragma once

#include "library/FontLibraryViewModel.h"
#include "settings/KeyboardShortcuts.h"
#include "ui/app/OperationProgressOverlay.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vantyr {

class CoverLightboxView;
class CoverQuickLookSpaceHandler;
class DetailPanelView;
class KeyboardNavigationMonitor;
class KeyboardNavigationTarget;
class LibraryNavigationTarget;
class PaneDivider;
class TitlebarClickZone;
class TooltipHost;

// The whole content of one main window: sidebar | divider | grid screen | divider | detail panel,
// with the title-bar strip, the progress overlay, the "Error" alert and the sheets that AppState
// requests above it. The pane widths live in the preference store ("sidebarWidth",
// "sidebarLastExpandedWidth", "detailPanelWidth", "detailPanelLastExpandedWidth"). The screens
// that fill the panes and the sheets plug in through the setters below.
//
// Each content makes the window's library model when it is built and keeps it for its whole
// life: the overlay shows the model's operation progress, the alert its error message, and the
// menu commands act on it.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr double sidebarVisibleThreshold = 110;
    static constexpr double sidebarReopenMinimum = 180;
    static constexpr double detailOpenThreshold = 200;
    static constexpr double detailReopenMinimum = 280;

    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    FontLibraryViewModel& viewModel() const { return *m_viewModel; }
    // Where the models of the windows built from now on find the system's fonts; tests point
    // them at folders of their own.
    static void setLibraryEnvironment(const FontLibraryViewModel::Environment& environment);

    // ---- widths ----
    double sidebarWidth() const;
    void setSidebarWidth(double width);
    double lastExpandedWidth() const;
    void setLastExpandedWidth(double width);
    double detailPanelWidth() const;
    void setDetailPanelWidth(double width);
    double lastExpandedDetailWidth() const;
    void setLastExpandedDetailWidth(double width);

    void toggleSidebar();
    void toggleDetailPanel();
    // The binding handed to the sidebar and the grid screen.
    bool isSidebarVisible() const;
    void setSidebarVisible(bool visible);

    // ---- panes ----
    QWidget* sidebarPane() const { return m_sidebarPane; }
    QWidget* gridPane() const { return m_gridPane; }
    QWidget* detailPane() const { return m_detailPane; }
    // Puts a screen into a pane, replacing whatever was there.
    void setSidebarContent(QWidget* widget);
    void setGridContent(QWidget* widget);
    void setDetailContent(QWidget* widget);
    PaneDivider* sidebarDivider() const { return m_sidebarDivider; }
    PaneDivider* detailDivider() const { return m_detailDivider; }

    // ---- shortcut actions ----
    // Carries out an action posted with "ShortcutAction"; nothing for no action.
    void handleShortcut(std::optional<ShortcutAction> action);
    // Actions that act on the library model or a screen are handled by whoever registers them;
    // the toggles of the panes are handled here.
    void setShortcutHandler(ShortcutAction action, std::function<void()> handler);
    bool handlesShortcut(ShortcutAction action) const;

    // ---- alerts, overlays, sheets ----
    // Shows the "Error" alert; `dismissed` runs however it closes.
    QMessageBox* showError(const QString& message, std::function<void()> dismissed = {});
    // The alert of the model's error message while it is shown.
    QMessageBox* errorAlert() const { return m_errorAlert; }
    void setOperationProgress(const std::optional<OperationProgress>& progress);
    OperationProgressOverlay* progressOverlay() const { return m_progressOverlay; }

    // Each sheet works on this window's model.
    using ImportSheetFactory = std::function<QDialog*(
        const QList<QUrl>& urls, FontLibraryViewModel& model, QWidget* parent)>;
    using PackSheetFactory =
        std::function<QDialog*(const QUrl& packURL, FontLibraryViewModel& model, QWidget* parent)>;
    using DuplicatesSheetFactory =
        std::function<QDialog*(FontLibraryViewModel& model, QWidget* parent)>;
    void setImportSheetFactory(ImportSheetFactory factory);
    void setPackSheetFactory(PackSheetFactory factory);
    void setDuplicatesSheetFactory(DuplicatesSheetFactory factory);
    bool hasDuplicatesSheet() const { return bool(m_duplicatesFactory); }
    bool hasImportSheet() const { return bool(m_importFactory); }
    bool hasPackSheet() const { return bool(m_packFactory); }
    QDialog* currentSheet() const { return m_sheet; }

    // ---- window state ----
    bool isFullscreen() const { return m_isFullscreen; }
    TitlebarClickZone* titlebarClickZone() const { return m_titlebarZone; }
    TooltipHost* tooltipHost() const { return m_tooltipHost; }
    KeyboardNavigationMonitor* keyboardNavigation() const { return m_keyboardNavigation; }
    // The window's model unless a test puts in its own.
    void setKeyboardNavigationTarget(KeyboardNavigationTarget* target);

    // ---- detail panel and covers (ContentViewDetail.cpp) ----
    // Made when the pane first opens (or it is asked for): a start with the pane closed does not
    // build it before its first frame.
    DetailPanelView* detailPanel();
    // The full-window cover viewer while the model's coverLightbox is set.
    CoverLightboxView* coverLightbox() const { return m_lightbox; }
    // The detail panel's carousel opens the viewer here.
    void onOpenCovers(const QList<QUrl>& urls, int index);
    // Where the panel looks for the covers of the selected font's family.
    std::optional<CoverLookup> detailCoverLookup() const;

    // Asks for one folder with a message and an accept button text; nothing when cancelled.
    // The model's folder panels (export, adding a source) come here.
    std::optional<QUrl> chooseFolder(const QString& message, const QString& prompt);

Q_SIGNALS:
    // Once: the grid's first frame in which every card on screen shows its preview.
    void firstFrameWithPreviews();
    void widthsChanged();
    void shortcutHandlersChanged();
    void fullscreenChanged(bool fullscreen);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makePane(const char* name);
    void setPaneContent(QWidget* pane, QWidget* widget);
    void applyWidths(bool animate);
    void presentNextSheet();
    // What a shown sheet was made for: a new request of its kind for other files replaces it.
    struct SheetRequest {
        enum class Kind { pack, import, duplicates } kind = Kind::duplicates;
        QList<QUrl> urls;
    };
    // A sheet made for a request, with what closing it does.
    struct PendingSheet {
        QDialog* sheet = nullptr;
        SheetRequest request;
        std::function<void()> onClose;
    };
    // The sheet AppState asks for with the pack or the font files of `kind`, made by its factory;
    // none when the request is not up, has no pack or no factory, or asks for `unlessShowing`.
    PendingSheet fileSheet(SheetRequest::Kind kind, const QList<QUrl>* unlessShowing = nullptr);
    void openSheet(QDialog* sheet, SheetRequest request, std::function<void()> onClose);
    bool replaceSheetForNewRequest();
    void updateFullscreen();
    void connectViewModel();
    void registerModelShortcuts();
    void showModelError();
    void installDetailPanel();
    void updateDetailPanel();
    void updateCoverLightbox();

    QHBoxLayout* m_row = nullptr;
    QWidget* m_sidebarPane = nullptr;
    QWidget* m_gridPane = nullptr;
    QWidget* m_detailPane = nullptr;
    PaneDivider* m_sidebarDivider = nullptr;
    PaneDivider* m_detailDivider = nullptr;
    TitlebarClickZone* m_titlebarZone = nullptr;
    TooltipHost* m_tooltipHost = nullptr;
    KeyboardNavigationMonitor* m_keyboardNavigation = nullptr;
    OperationProgressOverlay* m_progressOverlay = nullptr;
    FontLibraryViewModel* m_viewModel = nullptr;
    std::unique_ptr<LibraryNavigationTarget> m_navigationTarget;
    QPointer<QMessageBox> m_errorAlert;
    QHash<ShortcutAction, std::function<void()>> m_handlers;
    ImportSheetFactory m_importFactory;
    PackSheetFactory m_packFactory;
    DuplicatesSheetFactory m_duplicatesFactory;
    QPointer<QDialog> m_sheet;
    SheetRequest m_sheetRequest;
    bool m_isFullscreen = false;
    double m_shownSidebarWidth = -1;
    double m_shownDetailWidth = -1;
    DetailPanelView* m_detailPanel = nullptr;
    CoverLightboxView* m_lightbox = nullptr;
    CoverQuickLookSpaceHandler* m_spaceHandler = nullptr;
    bool m_detailUpdatePending = false;
};

} // namespace vantyr
