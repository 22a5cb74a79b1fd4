#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/gridscreen/GridToolbar.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace vantyr {

class DropHintOverlay;
class EmptyStateView;
class FamilyHeaderBar;
class FontCollectionGrid;
class ListModeHost;
class FontFileDropCatcher;
class Popover;
class SearchFilterPanel;
class SelectionActionBar;
class SizeSliderView;
class Tooltip;
class VisualEffectBackground;

// The centre column of the main window: the toolbar (or the family header while a family is
// open) with the strip of active filters, the fonts of the sidebar selection in the view mode or
// the empty state that explains why there are none, the floating selection bar while two or more
// fonts are selected, and the drop hint while font files are dragged in. It keeps no library
// state: everything it shows comes from the window's model, every action is a call on it.
class FontGridView : public QWidget {
    Q_OBJECT
public:
    // The gallery's fonts are loaded this long after the library's grid is made.
    static constexpr int galleryFontsDelayMs = 1000;
    // The window content's state that the column reads and writes.
    struct Bindings {
        std::function<bool()> isSidebarVisible;
        std::function<void(bool)> setSidebarVisible;
        std::function<double()> detailPanelWidth;
        std::function<void(double)> setDetailPanelWidth;
        std::function<double()> lastExpandedDetailWidth;
        std::function<void(double)> setLastExpandedDetailWidth;
    };
    // The Google Fonts catalogue plugs in here; without it, the card grid in its Google mode.
    using ViewFactory = std::function<QWidget*(FontLibraryViewModel& model, QWidget* parent)>;

    enum class TopBar { none, minimal, toolbar, familyHeader };
    enum class Content {
        google,
        family,
        scanning,
        welcome,
        emptySelection,
        noMatch,
        fonts,
    };

    FontGridView(FontLibraryViewModel& model, Bindings bindings, QWidget* parent = nullptr);
    ~FontGridView() override;

    FontLibraryViewModel& viewModel() const { return *m_model; }

    // ---- the operations the embedded controls call
    void setSelectionActivation(bool activate);
    void setSelectionFavorite(bool favorite);
    void exportSelection();
    void clearSelection();
    // The preview text binding's write: the text, its save, then the applied sample's check.
    void writePreviewText(const QString& text);
    void clearPreviewText();
    void clearSearchText();
    void toggleSidebar();
    void toggleInspector();
    void setViewMode(ViewMode mode);
    void toggleTextPicker();
    void toggleSortPopover();
    void toggleFilterPopover();
    // The focus-search command: the caret goes into the search field.
    void focusSearch();

    // ---- what it shows now
    TopBar topBar() const;
    Content content() const;
    bool isFullscreen() const { return m_isFullscreen; }
    bool isSizeSliderDragging() const { return m_isSizeSliderDragging; }
    bool isFinderDropTargeted() const { return m_isFinderDropTargeted; }
    bool isSearchFocused() const;
    bool showTextPicker() const;
    bool showSortPopover() const;
    bool showFilterPopover() const;
    QString dropHintText() const;

    // ---- its parts, for tests and other screens
    QWidget* toolbarFrame() const { return m_toolbarFrame; }
    QWidget* minimalBar() const { return m_minimalBar; }
    PaintedButton* sidebarToggle() const { return m_sidebarToggle; }
    PaintedButton* minimalSidebarToggle() const { return m_minimalSidebarToggle; }
    PaintedButton* inspectorToggle() const { return m_inspectorToggle; }
    ViewModeToggle* viewModeToggle() const { return m_viewModeToggle; }
    SizeSliderView* sizeSlider() const { return m_sizeSlider; }
    PreviewTextControl* previewControl() const { return m_previewControl; }
    ToolbarActionButton* sortButton() const { return m_sortButton; }
    ToolbarActionButton* filterButton() const { return m_filterButton; }
    SearchField* searchField() const { return m_searchField; }
    SearchFilterPanel* filterPanel() const { return m_filterPanel; }
    // Made when first shown or asked for.
    FamilyHeaderBar* familyHeader();
    SelectionActionBar* selectionBar();
    FontCollectionGrid* grid() const { return m_grid; }
    // The cards, or the list in the list mode.
    ListModeHost* fontsContent() const { return m_fonts; }
    // The state's view, made when first shown or asked for.
    EmptyStateView* emptyState(Content content);
    // The page the content area shows (the scanning state also while it stands over another).
    QWidget* currentContentWidget() const;
    DropHintOverlay* dropHint() const { return m_dropHint; }
    FontFileDropCatcher* dropCatcher() const { return m_dropCatcher; }
    Popover* textPicker() const { return m_textPicker; }
    Popover* sortPopover() const { return m_sortPopover; }
    Popover* filterPopover() const { return m_filterPopover; }
    // Every toolbar control's tooltip, for tests.
    QList<Tooltip*> toolbarTooltips() const { return m_tooltips; }

    void setGoogleContentFactory(ViewFactory factory);

    // Brings everything up to date with the model now (it does so by itself once per turn of
    // the event loop after the model changed).
    void refresh();

private Q_SLOTS:
    void scheduleRefreshSlot() { scheduleRefresh(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreviewTextActions previewActions();
    void buildToolbar();
    void buildContent();
    void showCards();
    // Makes `page` the one the content area shows.
    void showPage(QWidget* page);
    void scheduleRefresh();
    void retranslate();
    // `barStop`: the stop of the selection bar that had the keyboard.
    void keyboardToTheFontArea(QWidget* barStop);
    void placeSelectionBar();
    void updateFullscreen();
    void setFinderDropTargeted(bool targeted);
    void handleDroppedFiles(const QList<QUrl>& urls);
    QWidget* contentWidget(Content content);
    Popover* openPopover(const QString& name, QWidget* anchor, QWidget* content,
                         QWidget* initialFocus = nullptr);
    // Closes the three toolbar popovers; true when `asked` was open.
    bool closePopovers(const Popover* asked);

    QPointer<FontLibraryViewModel> m_model;
    Bindings m_bindings;
    bool m_refreshScheduled = false;
    bool m_isFullscreen = false;
    bool m_isSizeSliderDragging = false;
    bool m_isFinderDropTargeted = false;
    bool m_shownInspectorOpen = false;

    VisualEffectBackground* m_background = nullptr;
    QWidget* m_mainStack = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_topBarLayout = nullptr;
    QWidget* m_toolbarHolder = nullptr;
    QWidget* m_toolbarFrame = nullptr;
    QWidget* m_minimalBar = nullptr;
    QWidget* m_familyHolder = nullptr;
    PaintedButton* m_sidebarToggle = nullptr;
    PaintedButton* m_minimalSidebarToggle = nullptr;
    PaintedButton* m_inspectorToggle = nullptr;
    ViewModeToggle* m_viewModeToggle = nullptr;
    SizeSliderView* m_sizeSlider = nullptr;
    PreviewTextControl* m_previewControl = nullptr;
    ToolbarActionButton* m_sortButton = nullptr;
    ToolbarActionButton* m_filterButton = nullptr;
    SearchField* m_searchField = nullptr;
    SearchFilterPanel* m_filterPanel = nullptr;
    FamilyHeaderBar* m_familyHeader = nullptr;
    QStackedWidget* m_content = nullptr;
    FontCollectionGrid* m_grid = nullptr;
    QWidget* m_cards = nullptr;
    ListModeHost* m_fonts = nullptr;
    QWidget* m_googleContent = nullptr;
    QWidget* m_familyContent = nullptr;
    QWidget* m_similarContent = nullptr;
    EmptyStateView* m_scanning = nullptr;
    // Whether the scanning state stands over the current page rather than in its place.
    bool m_scanningCovers = false;
    EmptyStateView* m_welcome = nullptr;
    EmptyStateView* m_emptySelection = nullptr;
    EmptyStateView* m_noMatch = nullptr;
    SelectionActionBar* m_selectionBar = nullptr;
    DropHintOverlay* m_dropHint = nullptr;
    FontFileDropCatcher* m_dropCatcher = nullptr;
    QPointer<Popover> m_textPicker;
    QPointer<Popover> m_sortPopover;
    QPointer<Popover> m_filterPopover;
    QList<Tooltip*> m_tooltips;
    ViewFactory m_googleFactory;
};

} // namespace vantyr
