/*
 * Builds and runs the content of one main window: three panes with draggable dividers, the
 * shortcut dispatcher, the error alert, the progress overlay and the sheets. Pane widths are not
 * kept here as the truth: setters write them to the preference store, applyWidths() reads them
 * back and draws them, and a process-wide relay makes the other windows do the same. Sheets are
 * driven by flags in the shared AppState: presentNextSheet() turns a raised flag into a dialog
 * through a factory, and closing that dialog lowers the flag and looks for the next request.
 * Alerts and sheets hold back while the window is hidden, and showEvent() tries them again.
 */
#include "ui/app/ContentView.h"

#include "basics/StartTrace.h"
#include "library/AppState.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "ui/app/KeyboardNavigation.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/duplicates/DuplicatesView.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Alert.h"
#include "ui/kit/FocusReturn.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/ModalFocus.h"
#include "ui/kit/PaneDivider.h"
#include "ui/kit/SheetFrame.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"
#include "ui/kit/WindowChrome.h"
#include "ui/packs/PackSheets.h"
#include "ui/settings/UpdateViews.h"
#include "ui/sidebar/GoogleFontsRow.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <memory>

namespace vantyr {

namespace {
const QString kSidebarWidth = QStringLiteral("sidebarWidth");
const QString kSidebarLast = QStringLiteral("sidebarLastExpandedWidth");
const QString kDetailWidth = QStringLiteral("detailPanelWidth");
const QString kDetailLast = QStringLiteral("detailPanelLastExpandedWidth");

// Every main window shows the same stored widths; a change in one redraws the others.
class WidthRelay : public QObject {
    Q_OBJECT
public:
    // Made on first use and never deleted, so contents that are destroyed late in the program's
    // life can still be disconnected from it.
    static WidthRelay& shared()
    {
        static WidthRelay* relay = new WidthRelay();
        return *relay;
    }
Q_SIGNALS:
    // The source is the content that made the change. It has already redrawn itself, so it
    // compares this pointer with its own address and skips the signal.
    void changed(const QObject* source);
};

// Reads a width from the store on each call. A missing entry or one that does not convert to a
// number gives the key's default, while a stored 0 converts and stays 0, which is how a closed
// pane is remembered.
double readWidth(const QString& key)
{
    bool ok = false;
    const double v = Preferences::shared().value(key).toDouble(&ok);
    return ok ? v : Preferences::defaultValue(key).toDouble();
}

// Kept inside a function so that it exists on first use, whichever of the setter and the first
// constructor comes first. Models already built are not given a later change by the setter.
FontLibraryViewModel::Environment& libraryEnvironment()
{
    static FontLibraryViewModel::Environment environment;
    return environment;
}
} // namespace

void ContentView::setLibraryEnvironment(const FontLibraryViewModel::Environment& environment)
{
    libraryEnvironment() = environment;
}

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(720, 480);
    // The sheets, alerts and windows opened over the window give the keyboard back as they close.
    FocusReturn::install();
    // While one is open, the keyboard stays in it, whatever window the window system activates.
    ModalFocus::install();
    // The rings show from the first key pressed, whatever the key.
    FocusVisibility::install();
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);

    m_sidebarPane = makePane("sidebarPane");
    m_gridPane = makePane("gridPane");
    m_detailPane = makePane("detailPane");
    // makePane() gives a fixed horizontal policy; the grid pane is the one that takes up the width
    // the other two leave.
    m_gridPane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The divider holds no width of its own: the two getter and setter pairs give it the current
    // width and the one to restore, and its changes go through the same setters as the toggles.
    m_sidebarDivider = new PaneDivider(
        PaneDivider::Side::sidebar,
        {[this] { return sidebarWidth(); }, [this](double w) { setSidebarWidth(w); }},
        {[this] { return lastExpandedWidth(); }, [this](double w) { setLastExpandedWidth(w); }},
        sidebarVisibleThreshold, this);
    m_detailDivider = new PaneDivider(
        PaneDivider::Side::detailPanel,
        {[this] { return detailPanelWidth(); }, [this](double w) { setDetailPanelWidth(w); }},
        {[this] { return lastExpandedDetailWidth(); },
         [this](double w) { setLastExpandedDetailWidth(w); }},
        detailOpenThreshold, this);

    m_row->addWidget(m_sidebarPane);
    m_row->addWidget(m_sidebarDivider);
    m_row->addWidget(m_gridPane, 1);
    m_row->addWidget(m_detailDivider);
    m_row->addWidget(m_detailPane);

    m_titlebarZone = new TitlebarClickZone(this);
    m_tooltipHost = new TooltipHost(this);
    m_keyboardNavigation = new KeyboardNavigationMonitor(this);

    // Runs before the model exists, so an open detail pane gets its width here but not yet its
    // panel. The shown widths are still -1, which keeps this first pass from counting as a pane
    // being shown or hidden.
    applyWidths(false);
    // Redraws from the store without animating. Neither call emits the relay's signal again, so
    // two windows cannot keep triggering each other. The keyboard monitor must already exist here.
    connect(&WidthRelay::shared(), &WidthRelay::changed, this, [this](const QObject* source) {
        if (source != this) {
            m_keyboardNavigation->setSidebarWidth(sidebarWidth());
            applyWidths(false);
        }
    });

    NotificationCenter::shared().observe(
        Notifications::shortcutAction, this, [this](const QVariant& object) {
            // The type is checked first because value() on an empty payload would give a default
            // action, and that would then be carried out as if it had been asked for.
            if (object.metaType() == QMetaType::fromType<ShortcutAction>()) {
                handleShortcut(object.value<ShortcutAction>());
            } else {
                handleShortcut(std::nullopt);
            }
        });

    // The three signals lead to the same function, which reads all flags afresh. It therefore does
    // not matter which request arrived first or whether one was raised before this window existed.
    AppState& state = AppState::shared();
    connect(&state, &AppState::showImportSheetChanged, this, [this] { presentNextSheet(); });
    connect(&state, &AppState::showPackSheetChanged, this, [this] { presentNextSheet(); });
    connect(&state, &AppState::showDuplicatesSheetChanged, this, [this] { presentNextSheet(); });

    m_viewModel = new FontLibraryViewModel(libraryEnvironment(), this);
    StartTrace::mark("library-model-made");
    if (StartTrace::enabled()) {
        // The first cards only: later searches publish again.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_viewModel, &FontLibraryViewModel::cachedFamilyCardsChanged, this,
                        [this, once] {
                            // An empty publication does not count, so the connection stays until
                            // cards really arrive and is then cut.
                            if (!m_viewModel->cachedFamilyCards().isEmpty()) {
                                StartTrace::mark("library-published-cards");
                                disconnect(*once);
                            }
                        });
    }
    connectViewModel();

    // The sidebar, the grid screen and the sheets all work on this one model, so it has to be made
    // before them.
    auto* sidebar = new SidebarView(*m_viewModel, m_sidebarPane);
    sidebar->setVisibilityBinding([this](bool visible) { setSidebarVisible(visible); });
    connect(this, &ContentView::fullscreenChanged, sidebar, &SidebarView::setFullscreen);
    // The reminder of a newer version; it takes no room while there is none.
    sidebar->setUpdateNotice(new SidebarUpdateBadge());
    sidebar->setGoogleFontsRow(
        new GoogleFontsRow(*m_viewModel, [sidebar] { sidebar->commitPendingFolderRename(); }));
    // The Sidebar section of the settings window shows or hides entries at once.
    NotificationCenter::shared().observe(Notifications::preferenceChanged, sidebar,
                                         [sidebar](const QVariant& key) {
                                             // Filters by key prefix, so width changes and other
                                             // preferences do not make the sidebar reload.
                                             if (key.toString().startsWith(QLatin1String("show"))) {
                                                 sidebar->reloadPreferences();
                                             }
                                         });
    setSidebarContent(sidebar);
    // The window opens with the keyboard on the sidebar's list, not on the first Tab stop (the
    // sidebar's hide button above the list).
    sidebar->list()->setFocus(Qt::OtherFocusReason);
    StartTrace::mark("sidebar-built");
    auto* gridScreen =
        new FontGridView(*m_viewModel, {[this] { return isSidebarVisible(); },
                                        [this](bool visible) { setSidebarVisible(visible); },
                                        [this] { return detailPanelWidth(); },
                                        [this](double w) { setDetailPanelWidth(w); },
                                        [this] { return lastExpandedDetailWidth(); },
                                        [this](double w) { setLastExpandedDetailWidth(w); }});
    // The grid screen gets no width with the signal; it reads the widths through the getters
    // above, so a refresh is enough.
    connect(this, &ContentView::widthsChanged, gridScreen, [gridScreen] { gridScreen->refresh(); });
    setGridContent(gridScreen);
    connect(gridScreen->grid(), &FontCollectionGrid::firstFrameWithPreviews, this,
            &ContentView::firstFrameWithPreviews);
    StartTrace::mark("grid-screen-built");
    // The grid screen hears "Focus Search" itself; registering it here enables the command.
    setShortcutHandler(ShortcutAction::focusSearch, [] {});
    installDetailPanel();

    // Each of these setters also looks for a waiting request, and the factories are called with
    // the model, so they come after everything a sheet needs.
    setDuplicatesSheetFactory([](FontLibraryViewModel& model, QWidget* parent) -> QDialog* {
        return new DuplicatesView(model, parent);
    });
    setPackSheetFactory(&PackSheets::makePackSheet);
    setImportSheetFactory(&PackSheets::makeImportSheet);
}

// A navigation target held by this object is destroyed as soon as this body ends, whereas child
// objects are deleted later by the base class. Clearing the pointer here leaves no time in which
// the monitor could call a dead target.
ContentView::~ContentView()
{
    // The target goes before the monitor that calls it.
    m_keyboardNavigation->setTarget(nullptr);
}

QWidget* ContentView::makePane(const char* name)
{
    auto* pane = new QWidget(this);
    pane->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return pane;
}

// Empties the pane before filling it; a null widget leaves it empty. The new widget becomes a
// child of the pane through the layout.
void ContentView::setPaneContent(QWidget* pane, QWidget* widget)
{
    QLayout* layout = pane->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Deferred, because the replacement may be started from a handler of the old widget
            // itself, which must be able to return first.
            old->deleteLater();
        }
        // Removes only the layout's entry; a layout item does not own its widget.
        delete item;
    }
    if (widget) {
        layout->addWidget(widget);
    }
}

void ContentView::setSidebarContent(QWidget* widget)
{
    setPaneContent(m_sidebarPane, widget);
}
void ContentView::setGridContent(QWidget* widget)
{
    setPaneContent(m_gridPane, widget);
}
void ContentView::setDetailContent(QWidget* widget)
{
    setPaneContent(m_detailPane, widget);
}

// ---- widths ----

double ContentView::sidebarWidth() const
{
    return readWidth(kSidebarWidth);
}
double ContentView::lastExpandedWidth() const
{
    return readWidth(kSidebarLast);
}
double ContentView::detailPanelWidth() const
{
    return readWidth(kDetailWidth);
}
double ContentView::lastExpandedDetailWidth() const
{
    return readWidth(kDetailLast);
}

void ContentView::setSidebarWidth(double width)
{
    // Stored first, because applyWidths() and the other windows take the width from the store and
    // not from this argument.
    Preferences::shared().setValue(kSidebarWidth, width);
    m_keyboardNavigation->setSidebarWidth(width);
    applyWidths(true);
    Q_EMIT WidthRelay::shared().changed(this);
}

// Only remembers the width for the next opening. It has no visible effect, so nothing is redrawn
// and no other window is told.
void ContentView::setLastExpandedWidth(double width)
{
    Preferences::shared().setValue(kSidebarLast, width);
}

void ContentView::setDetailPanelWidth(double width)
{
    Preferences::shared().setValue(kDetailWidth, width);
    applyWidths(true);
    Q_EMIT WidthRelay::shared().changed(this);
}

void ContentView::setLastExpandedDetailWidth(double width)
{
    Preferences::shared().setValue(kDetailLast, width);
}

void ContentView::toggleSidebar()
{
    // Closing a sidebar of 240 remembers 240 and stores 0; the next toggle gives max(180, 240) =
    // 240. One closed at 120 comes back at 180. A width below 110, such as 100, counts as hidden,
    // so the toggle opens it.
    const double width = sidebarWidth();
    if (width >= sidebarVisibleThreshold) {
        setLastExpandedWidth(width);
        setSidebarWidth(0);
    } else {
        setSidebarWidth(std::max(sidebarReopenMinimum, lastExpandedWidth()));
    }
}

void ContentView::toggleDetailPanel()
{
    // Works like the sidebar's toggle with its own limits: a panel closed at 320 returns at 320,
    // while one closed at 210 returns at max(280, 210) = 280.
    const double width = detailPanelWidth();
    if (width >= detailOpenThreshold) {
        setLastExpandedDetailWidth(width);
        setDetailPanelWidth(0);
    } else {
        setDetailPanelWidth(std::max(detailReopenMinimum, lastExpandedDetailWidth()));
    }
}

bool ContentView::isSidebarVisible() const
{
    return sidebarWidth() >= sidebarVisibleThreshold;
}

void ContentView::setSidebarVisible(bool visible)
{
    // Showing does not look at the current state: it applies the remembered width, at least 180,
    // also when the sidebar is already open.
    if (visible) {
        setSidebarWidth(std::max(sidebarReopenMinimum, lastExpandedWidth()));
        return;
    }
    const double width = sidebarWidth();
    // Guards the remembered width. Hiding an already hidden sidebar would otherwise store its 0
    // and lose the width to come back to.
    if (width >= sidebarVisibleThreshold) {
        setLastExpandedWidth(width);
    }
    setSidebarWidth(0);
}

// Brings the panes to the stored widths. The order matters: the flips and the keyboard's place are
// worked out from the old state, then the widths change, then the focus moves. Animation needs the
// caller's consent, a crossing of the threshold and a visible window.
void ContentView::applyWidths(bool animate)
{
    const double sidebar = std::max(0.0, sidebarWidth());
    const double detail = std::max(0.0, detailPanelWidth());
    // The model is null during the constructor's first pass, and the panel cannot be built without
    // it.
    if (detail > 0 && m_viewModel) {
        // The pane opens with its panel in it.
        detailPanel();
    }
    // A closed pane keeps nothing focusable on screen; an opening one shows from the start, so
    // that the keyboard can go into it at once.
    auto apply = [](QWidget* pane, double w, double target) {
        // Animated widths are fractions and are rounded to whole pixels, so 0.4 becomes 0. A
        // target above zero keeps the pane visible in such frames; with a target of 0 it is
        // visible only while the rounded width is above zero.
        const int px = int(std::lround(w));
        pane->setFixedWidth(px);
        pane->setVisible(px > 0 || target > 0);
    };
    // Showing or hiding a pane animates; a width dragged within the open range follows directly.
    const bool sidebarFlip =
        m_shownSidebarWidth >= 0 &&
        (m_shownSidebarWidth >= sidebarVisibleThreshold) != (sidebar >= sidebarVisibleThreshold);
    // The keyboard on a control that goes with the flip goes where that control's place is
    // taken: from the toolbar's sidebar toggle into the sidebar that appears, from the sidebar
    // that goes to the toggle that appears. Left to itself it would fall to the next stop.
    QWidget* focus = QApplication::focusWidget();
    // Null until the constructor has put the grid screen in, so the focus moves below check for
    // it.
    auto* gridScreen = m_gridPane->findChild<FontGridView*>();
    const bool sidebarOpens = sidebarFlip && sidebar >= sidebarVisibleThreshold;
    const bool keyboardIntoSidebar =
        sidebarOpens && focus && gridScreen &&
        (focus == gridScreen->sidebarToggle() || focus == gridScreen->minimalSidebarToggle());
    const bool keyboardOutOfSidebar =
        sidebarFlip && !sidebarOpens && focus && m_sidebarPane->isAncestorOf(focus);
    const bool detailFlip =
        m_shownDetailWidth >= 0 &&
        (m_shownDetailWidth >= detailOpenThreshold) != (detail >= detailOpenThreshold);
    // The old widths are taken before they are overwritten, with -1 turned into 0. From here on
    // the members hold the target of the animation, not its momentary width, so a further call
    // with the same stored width sees no flip.
    const double fromSidebar = std::max(0.0, m_shownSidebarWidth);
    const double fromDetail = std::max(0.0, m_shownDetailWidth);
    m_shownSidebarWidth = sidebar;
    m_shownDetailWidth = detail;
    if (animate && sidebarFlip && isVisible()) {
        Motion::animate(m_sidebarPane, "width", fromSidebar, sidebar, 200, Motion::easeInOut(),
                        [this, apply, sidebar](double v) { apply(m_sidebarPane, v, sidebar); });
    } else {
        Motion::animate(m_sidebarPane, "width", sidebar, sidebar, 0, Motion::easeInOut(),
                        [this, apply, sidebar](double v) { apply(m_sidebarPane, v, sidebar); });
    }
    if (animate && detailFlip && isVisible()) {
        Motion::animate(m_detailPane, "width", fromDetail, detail, 200, Motion::easeInOut(),
                        [this, apply](double v) { apply(m_detailPane, v, 0); });
    } else {
        Motion::animate(m_detailPane, "width", detail, detail, 0, Motion::easeInOut(),
                        [this, apply](double v) { apply(m_detailPane, v, 0); });
    }
    if (keyboardIntoSidebar) {
        // (Shown already, also before the animation's first frame.)
        m_sidebarPane->show();
        auto* sidebarView = m_sidebarPane->findChild<SidebarView*>();
        // The list counts as visible only if the window is too, so a sidebar opened in a hidden
        // window leaves the focus alone.
        if (QWidget* list = sidebarView ? sidebarView->list() : nullptr;
            list && list->isVisible()) {
            list->setFocus(Qt::ShortcutFocusReason);
        }
    }
    // (The toolbar shows its toggle again as it hears of the new widths.)
    Q_EMIT widthsChanged();
    if (keyboardOutOfSidebar && gridScreen) {
        // Which of the two toggles is on screen is known only after the signal above has been
        // handled, so this comes after it. The first visible one takes the focus.
        for (QWidget* toggle : {static_cast<QWidget*>(gridScreen->sidebarToggle()),
                                static_cast<QWidget*>(gridScreen->minimalSidebarToggle())}) {
            if (toggle->isVisible()) {
                toggle->setFocus(Qt::ShortcutFocusReason);
                break;
            }
        }
    }
}

// ---- shortcuts ----

void ContentView::setShortcutHandler(ShortcutAction action, std::function<void()> handler)
{
    // An empty function removes the action. A lambda that does nothing is not an empty function,
    // so it still makes handlesShortcut() true.
    if (handler) {
        m_handlers.insert(action, std::move(handler));
    } else {
        m_handlers.remove(action);
    }
    Q_EMIT shortcutHandlersChanged();
}

bool ContentView::handlesShortcut(ShortcutAction action) const
{
    return action == ShortcutAction::toggleSidebar || action == ShortcutAction::toggleDetailPanel ||
           m_handlers.contains(action);
}

void ContentView::handleShortcut(std::optional<ShortcutAction> action)
{
    if (!action) {
        return;
    }
    // The pane toggles are settled before the table is consulted, so a handler registered for one
    // of them is not reached from here. Other actions without a handler are ignored.
    switch (*action) {
    case ShortcutAction::toggleSidebar:
        toggleSidebar();
        return;
    case ShortcutAction::toggleDetailPanel:
        toggleDetailPanel();
        return;
    default:
        break;
    }
    if (const auto it = m_handlers.constFind(*action); it != m_handlers.constEnd()) {
        it.value()();
    }
}

// ---- alert and overlay ----

QMessageBox* ContentView::showError(const QString& message, std::function<void()> dismissed)
{
    // The message is the operation's own text, already in the interface language.
    QMessageBox* box = Alert::make(window(), QStringLiteral("errorAlert"), QMessageBox::Warning,
                                   L("Error"), message);
    QPushButton* ok = box->addButton(L("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    // Escape and closing the box count as OK, so there is always a way out.
    box->setEscapeButton(ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [dismissed] {
        if (dismissed) {
            dismissed();
        }
    });
    // Returns at once instead of waiting for an answer. The box deletes itself on closing, so a
    // caller that keeps the pointer needs a guarded one.
    box->open();
    return box;
}

void ContentView::showModelError()
{
    // The alert mirrors the model's message: none closes it, a new one opens it, and a further one
    // changes the text of the alert already up.
    const std::optional<QString>& message = m_viewModel->errorMessage();
    if (!message) {
        if (m_errorAlert) {
            m_errorAlert->close();
        }
        return;
    }
    if (m_errorAlert) {
        // A message added while the alert is up joins the one shown.
        Alert::setMessage(m_errorAlert, *message);
        return;
    }
    // A message from the start-up load waits until the window is on screen.
    if (!window()->isVisible()) {
        // Nothing is lost by returning: the message stays in the model and showEvent() calls this
        // function again.
        return;
    }
    m_errorAlert = showError(*message, [this] {
        // Forgotten before the model is cleared, so that a report of the cleared message leading
        // back here finds no alert to close. The check keeps an alert that closed because the
        // message was already gone from clearing it a second time.
        m_errorAlert = nullptr;
        if (m_viewModel->errorMessage()) {
            m_viewModel->setErrorMessage(std::nullopt);
        }
    });
}

void ContentView::setOperationProgress(const std::optional<OperationProgress>& progress)
{
    // No progress means the operation has ended. The pointer is cleared at once although the
    // deletion is deferred, so an operation starting right away gets an overlay of its own.
    if (!progress) {
        if (m_progressOverlay) {
            m_progressOverlay->deleteLater();
            m_progressOverlay = nullptr;
        }
        return;
    }
    if (!m_progressOverlay) {
        m_progressOverlay = new OperationProgressOverlay(this);
        // A child added to a window that is already on screen stays hidden until it is shown
        // explicitly.
        m_progressOverlay->show();
    }
    m_progressOverlay->setProgress(*progress);
    m_progressOverlay->raise();
    // The cover viewer stays the topmost layer.
    updateCoverLightbox();
}

// ---- sheets ----

void ContentView::setImportSheetFactory(ImportSheetFactory factory)
{
    m_importFactory = std::move(factory);
    // Whether a sheet can be opened depends on its factory, so listeners are told to look again. A
    // request raised before the factory arrived is then picked up.
    Q_EMIT shortcutHandlersChanged();
    presentNextSheet();
}

void ContentView::setPackSheetFactory(PackSheetFactory factory)
{
    m_packFactory = std::move(factory);
    Q_EMIT shortcutHandlersChanged();
    presentNextSheet();
}

void ContentView::setDuplicatesSheetFactory(DuplicatesSheetFactory factory)
{
    m_duplicatesFactory = std::move(factory);
    Q_EMIT shortcutHandlersChanged();
    presentNextSheet();
}

// Opens a sheet and records what it shows, so that a later request can be compared with it. The
// caller must have made sure that no other sheet is still connected here.
void ContentView::openSheet(QDialog* sheet, SheetRequest request, std::function<void()> onClose)
{
    m_sheet = sheet;
    m_sheetRequest = std::move(request);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    SheetFrame::apply(sheet);
    connect(sheet, &QDialog::finished, this, [this, sheet, onClose] {
        // Cleared before onClose(), which lowers the AppState flag: that change can lead straight
        // into presentNextSheet(), which must not find the closing sheet still there.
        if (m_sheet == sheet) {
            m_sheet = nullptr;
        }
        onClose();
        // Deferred so that the closing dialog finishes first. If the next sheet has been opened by
        // then, the call finds its request unchanged and does nothing.
        QTimer::singleShot(0, this, &ContentView::presentNextSheet);
    });
    sheet->open();
}

ContentView::PendingSheet ContentView::fileSheet(SheetRequest::Kind kind,
                                                 const QList<QUrl>* unlessShowing)
{
    using Kind = SheetRequest::Kind;
    AppState& state = AppState::shared();
    PendingSheet pending;
    if (kind == Kind::pack && state.showPackSheet() && m_packFactory) {
        const QUrl url = state.packURL();
        if (!url.isEmpty() && (!unlessShowing || QList<QUrl>{url} != *unlessShowing)) {
            pending.request = {Kind::pack, {url}};
            pending.sheet = m_packFactory(url, *m_viewModel, window());
            pending.onClose = [] { AppState::shared().setShowPackSheet(false); };
        }
    } else if (kind == Kind::import && state.showImportSheet() && m_importFactory) {
        const QList<QUrl> urls = state.importFontURLs();
        // The lists are compared in order, so the same fonts handed over in another order count as
        // a new request.
        if (!unlessShowing || urls != *unlessShowing) {
            pending.request = {Kind::import, urls};
            pending.sheet = m_importFactory(urls, *m_viewModel, window());
            pending.onClose = [] { AppState::shared().setShowImportSheet(false); };
        }
    }
    return pending;
}

bool ContentView::replaceSheetForNewRequest()
{
    // A pack, or font files, handed over while the sheet of their kind is up: the sheet starts
    // afresh with them (a new load of the pack), as a sheet of their own would. Other requests
    // wait for the shown sheet to close.
    PendingSheet replacement = fileSheet(m_sheetRequest.kind, &m_sheetRequest.urls);
    if (!replacement.sheet) {
        return false;
    }
    // The request's flag stays up for the sheet that takes the place of the shown one.
    QDialog* shown = m_sheet;
    // Must come before reject(). Otherwise the old sheet's finished handler would lower the flag
    // that now belongs to the new sheet.
    shown->disconnect(this);
    shown->reject();
    openSheet(replacement.sheet, std::move(replacement.request), std::move(replacement.onClose));
    return true;
}

void ContentView::presentNextSheet()
{
    // The request stays raised in AppState, and showEvent() looks again once the window is on
    // screen.
    if (!window()->isVisible()) {
        return;
    }
    // One sheet at a time: a request of another kind waits until the shown one closes.
    if (m_sheet) {
        replaceSheetForNewRequest();
        return;
    }
    using Kind = SheetRequest::Kind;
    AppState& state = AppState::shared();
    if (state.showPackSheet() && state.packURL().isEmpty()) {
        // A request without a pack has nothing to show.
        state.setShowPackSheet(false);
    }
    // A pack goes before font files, and both before the duplicates. If all three are requested,
    // the pack opens first and each closing brings up the next.
    for (const Kind kind : {Kind::pack, Kind::import}) {
        PendingSheet next = fileSheet(kind);
        if (next.sheet) {
            openSheet(next.sheet, std::move(next.request), std::move(next.onClose));
            return;
        }
    }
    if (state.showDuplicatesSheet() && m_duplicatesFactory) {
        if (QDialog* sheet = m_duplicatesFactory(*m_viewModel, window())) {
            openSheet(sheet, {Kind::duplicates, {}},
                      [] { AppState::shared().setShowDuplicatesSheet(false); });
            return;
        }
    }
}

// ---- window state ----

void ContentView::setKeyboardNavigationTarget(KeyboardNavigationTarget* target)
{
    m_keyboardNavigation->setTarget(target);
    // The monitor keeps its own copy of the width, so it is brought up to date along with the
    // target.
    m_keyboardNavigation->setSidebarWidth(sidebarWidth());
}

void ContentView::updateFullscreen()
{
    // Only a window set up as a main window counts; anywhere else a full-screen state is treated
    // as not full screen.
    const bool fullscreen = WindowConfigurator::isMainWindow(window()) && window()->isFullScreen();
    if (fullscreen != m_isFullscreen) {
        m_isFullscreen = fullscreen;
        Q_EMIT fullscreenChanged(fullscreen);
    }
    // Set on each call and not only on a change, so the strip is also right the first time, when
    // the state equals its initial value.
    m_titlebarZone->setVisible(!m_isFullscreen);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done here because the content's top-level window is settled once it is shown. Qt does not
    // add a second entry when the same filter is installed again, so repeated showing is harmless.
    window()->installEventFilter(this);
    m_keyboardNavigation->setSidebarWidth(sidebarWidth());
    m_keyboardNavigation->installMonitors();
    updateFullscreen();
    // Both wait for the event loop, so the window has finished showing before a dialog opens over
    // it.
    QTimer::singleShot(0, this, &ContentView::presentNextSheet);
    QTimer::singleShot(0, this, &ContentView::showModelError);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip is not part of the row layout, so it has to follow the width by hand and be raised
    // above the panes it overlaps.
    m_titlebarZone->setGeometry(0, 0, width(), TitlebarClickZone::height);
    m_titlebarZone->raise();
    m_sidebarDivider->placeHandle();
    m_detailDivider->placeHandle();
    // Comes last, after the strip has been raised, so the cover viewer is brought up to date over
    // the final arrangement.
    updateCoverLightbox();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange) {
        updateFullscreen();
    }
    // A layout request means the panes may move without this widget being resized, so the divider
    // handles are placed again.
    if (watched == window() && event->type() == QEvent::LayoutRequest) {
        m_sidebarDivider->placeHandle();
        m_detailDivider->placeHandle();
    }
    // The events are only observed; the window still handles them itself.
    return false;
}

} // namespace vantyr

#include "ContentView.moc"
