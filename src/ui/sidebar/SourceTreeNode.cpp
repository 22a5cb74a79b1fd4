/*
 * Builds the sidebar's folder tree from nested widgets: a node holds the row of one folder and a
 * box with the nodes of its subfolders. A node lists its folder on a background worker when it is
 * first shown; the result is filtered by the model's font counts, and an expanded node turns what
 * is left into child nodes. Expansion and the dragged source live in the sidebar's shared state: a
 * toggle writes there, and the nodes rebuild when the change is signalled back. Names, counts,
 * selection and pauses are read from the library model, whose signals refresh the rows, and drops
 * and menu items act on that model.
 */
#include "ui/sidebar/SourceTreeNode.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "library/MainThread.h"
#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

namespace {

// Returned by reference, so that the setter for tests and startListing() share one slot. It is
// empty until set, and an empty one makes startListing() use listSubfolders().
std::function<QList<QUrl>(const QString&)>& listingFunction()
{
    static std::function<QList<QUrl>(const QString&)> function;
    return function;
}

// The disclosure triangle in the 16 points before a folder's icon.
class ChevronButton : public QAbstractButton {
public:
    explicit ChevronButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        // A click on the triangle leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }
    void setExpanded(bool expanded)
    {
        // Both sides start as collapsed, so a first call with false does nothing; the row
        // therefore sets the first accessible name itself.
        if (expanded != m_expanded) {
            m_expanded = expanded;
            setAccessibleName(expanded ? L("Collapse") : L("Expand"));
            update();
        }
    }
    QSize sizeHint() const override { return {8, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so that the quarter turn spins the symbol in
        // place. The 9 wide symbol then starts at -4.5 to lie centred on it.
        p.translate(width() / 2.0, height() / 2.0);
        if (m_expanded) {
            p.rotate(90);
        }
        const qreal ratio = devicePixelRatioF();
        const QPixmap chevron = SidebarLook::tintedPixmap(QStringLiteral("chevron.right"),
                                                          Palette::tertiaryLabel(this), 9, ratio);
        p.drawPixmap(QPointF(-4.5, -4.5), chevron);
    }

private:
    bool m_expanded = false;
};

// The mark of a source that does not answer, as large as the menu button's symbol.
constexpr int stateMarkSize = 15;

QUrl urlForDroppedPath(const QString& path)
{
    // Asks the disk which kind of URL to make. A path that no longer exists is not a folder to
    // isDir() and takes the second form.
    return QFileInfo(path).isDir() ? FileURL::fromFolderPath(path) : FileURL::fromPath(path);
}

} // namespace

// ---- FolderRow ----

FolderRow::FolderRow(SourceTreeNode& node, QWidget* parent)
    : SidebarRow(node.title(), QStringLiteral("icon-folder"), parent)
    , m_node(node)
{
    setAcceptDrops(true);
    // Each level indents by 16, so a folder at depth 2 starts 32 further in than its source.
    // resizeEvent() moves the chevron by the same step; the two must stay equal.
    setLeadingPadding(SidebarLook::rowLeading + 16 * node.depth());
    setShowsCountOnHover(true);
    auto* chevron = new ChevronButton(this);
    chevron->setObjectName(QStringLiteral("sidebarFolderChevron"));
    chevron->setAccessibleName(L("Expand"));
    // Stays hidden until updateDecorations() finds visible children; the node's constructor makes
    // the first such call through refreshRow().
    chevron->hide();
    // The chevron takes the press itself, so a click on it opens or closes the folder without
    // selecting the row.
    connect(chevron, &QAbstractButton::clicked, this, [this] { m_node.toggleExpanded(); });
    m_chevron = chevron;
    // m_menuButton stays null on subfolder rows, which is why the other methods test it before
    // use.
    if (node.isRoot()) {
        setTrailingAreaWidth(28);
        m_menuButton = new QToolButton(this);
        m_menuButton->setObjectName(QStringLiteral("sidebarSourceMenuButton"));
        m_menuButton->setFocusPolicy(Qt::NoFocus);
        m_menuButton->setAutoRaise(true);
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_menuButton->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                           "QToolButton::menu-indicator { image: none; width: 0; }"));
        m_menuButton->setFixedSize(24, 24);
        m_menuButton->setIconSize(QSize(15, 15));
        m_menuButton->setAccessibleName(L("Source actions"));
        // The row's own, as the menu Shift+F10 and a right click open is: a screen reader hears
        // it as the row's last child however it was opened.
        auto* menu = new QMenu(this);
        // Built when opened, so that "Pause sync" or "Resume sync" follows the model.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // Deletes the actions of the last opening, which the menu owns since they were given
            // to it below.
            menu->clear();
            QMenu* built = m_node.makeMenu(menu);
            menu->setAccessibleName(built->accessibleName());
            for (QAction* action : built->actions()) {
                // The actions are children of `built` and would be deleted with it. Under the new
                // parent they outlive it, until the next clear().
                action->setParent(menu);
                menu->addAction(action);
            }
            built->deleteLater();
        });
        m_menuButton->setMenu(menu);
        m_menuButton->hide();
    }
    // Entering or leaving the row swaps the count, or the mark, with the menu button.
    connect(this, &SidebarRow::hoveredChanged, this, [this] { updateDecorations(); });
}

bool FolderRow::isBadgeShown() const
{
    // Under the pointer, the menu button of a source row stands where the count was, and the
    // mark of a source that does not answer stands there otherwise.
    if (m_node.isRoot() && (isHovered() || isNotAnswering())) {
        return false;
    }
    return SidebarRow::isBadgeShown();
}

void FolderRow::setDropZone(SidebarDropZone zone)
{
    // Move events arrive for each small step of the pointer, so the row repaints just when the
    // zone changes.
    if (zone != m_zone) {
        m_zone = zone;
        update();
    }
}

void FolderRow::updateDecorations()
{
    // False until the folder has been scanned and a subfolder has passed the filter, so a folder
    // that is expanded in the shared state can still show a closed icon and no chevron.
    const bool expandable = m_node.hasVisibleChildren();
    m_chevron->setVisible(expandable);
    // The cast holds because the constructor puts nothing but a ChevronButton in m_chevron.
    static_cast<ChevronButton*>(m_chevron)->setExpanded(m_node.isExpanded());
    // A screen reader hears a folder open and close as a tree item's state.
    const bool expanded = expandable && m_node.isExpanded();
    if ((expandable != m_toldExpandable || expanded != m_toldExpanded) && QAccessible::isActive()) {
        // The state in this event marks which flags changed, not their new values; a screen reader
        // then asks the row for those. Expanded and collapsed are set together because one cannot
        // change without the other.
        QAccessible::State changed;
        changed.expandable = expandable != m_toldExpandable;
        changed.expanded = changed.collapsed = expanded != m_toldExpanded;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Noted even when no screen reader is active, so that one started later is told of changes
    // from the present state and not of old ones.
    m_toldExpandable = expandable;
    m_toldExpanded = expanded;
    setIconName(expandable && m_node.isExpanded() ? QStringLiteral("icon-folder-open")
                                                  : QStringLiteral("icon-folder"));
    if (m_menuButton) {
        // Made again only when the theme changed its grey: every recount passes here.
        const QColor tint = Palette::secondaryLabel(this);
        // m_menuTint starts as an invalid colour, which differs from the theme's grey, so the
        // first pass sets the icon.
        if (tint != m_menuTint) {
            m_menuTint = tint;
            m_menuButton->setIcon(Icons::tintedIcon(QStringLiteral("ellipsis.circle"), tint));
        }
        m_menuButton->setVisible(isHovered());
    }
    update();
}

void FolderRow::setState(State state)
{
    // A row starts as present, so a source that is there from the start returns here. refreshRow()
    // calls this on each model change.
    if (state == m_state) {
        return;
    }
    m_state = state;
    retranslateState();
    update();
}

// Writes the texts of the present state in the current language, both after setState() has changed
// the state and when the texts alone must be made again.
void FolderRow::retranslateState()
{
    if (m_menuButton) {
        m_menuButton->setAccessibleName(L("Source actions"));
    }
    switch (m_state) {
    case State::present:
        setStateNote(QString());
        break;
    case State::missing:
        setStateNote(L("missing"));
        break;
    case State::notAnswering:
        setStateNote(L("not answering"));
        break;
    }
    if (m_state != State::notAnswering) {
        // Deleting the tooltip also clears the QPointer, so the next time the source stops
        // answering a new one is attached. Without a tooltip this does nothing.
        delete m_stateTip;
        return;
    }
    // clang-format off
    const QString tip = L("This folder does not answer: its disk or server does not respond. Its fonts come back when it answers again.");
    // clang-format on
    if (m_stateTip) {
        // The tooltip in place gets the new text; attaching again would put a second one on the
        // row.
        m_stateTip->setTitle(tip);
    } else {
        m_stateTip = Tooltip::attach(this, tip);
    }
}

QRect FolderRow::stateMarkRect() const
{
    // Where the menu button's symbol stands, which takes its place under the pointer.
    const int centre = width() - SidebarLook::rowTrailing - 12;
    return {centre - (stateMarkSize + 1) / 2, (height() - stateMarkSize) / 2, stateMarkSize,
            stateMarkSize};
}

void FolderRow::resizeEvent(QResizeEvent* event)
{
    SidebarRow::resizeEvent(event);
    // The chevron's left edge is at 4 for a source, 20 at depth 1 and 36 at depth 2.
    m_chevron->setGeometry(4 + 16 * m_node.depth(), (height() - 28) / 2, 8, 28);
    if (m_menuButton) {
        m_menuButton->move(width() - SidebarLook::rowTrailing - 24, (height() - 24) / 2);
    }
}

void FolderRow::paintOverlay(QPainter& painter)
{
    // Under the pointer the menu button stands in its place, as it does in the count's.
    if (isNotAnswering() && !(m_menuButton && isHovered())) {
        SidebarLook::paintIcon(painter, QRectF(stateMarkRect()),
                               QStringLiteral("exclamationmark.circle"),
                               Palette::secondaryLabel(this), stateMarkSize);
    }
    // Painted last, so that the drop indicator lies over the mark.
    SidebarDrops::paintIndicator(painter, QRectF(rect()), m_zone, Palette::activeGreen(), this);
}

void FolderRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Kept as the start of a possible drag; the base class still handles the press, so that a
        // plain click works.
        m_pressPos = event->position().toPoint();
        m_pressed = true;
    }
    SidebarRow::mousePressEvent(event);
}

void FolderRow::mouseMoveEvent(QMouseEvent* event)
{
    // m_pressed is not reset on release, so the held button is tested too. The distance is the sum
    // of both axes: with a drag distance of 10, a move of 6 across and 4 down starts the drag.
    if (m_pressed && m_node.isRoot() && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >=
            QApplication::startDragDistance()) {
        m_pressed = false;
        // Ends the press, so that the same gesture does not also count as a click on the row when
        // the button is released.
        setDown(false);
        // Copied, as are the pointers below: the callbacks hold neither the row nor its node and
        // so do not depend on them living as long as the drag.
        const QUrl folder = m_node.folder();
        SidebarSharedState* shared = &m_node.sidebar().shared();
        QPointer<SidebarSharedState> guard(shared);
        SidebarDrops::runRowDrag(
            this, SourceDragData::contentType(),
            SidebarDrops::encode(SourceDragData{FileURL::path(folder)}),
            [shared, folder] { shared->setDraggingSourceURL(folder); },
            [guard] {
                if (guard) {
                    // Clearing the dragged source is signalled to the nodes, which end the fading
                    // and drop any indicator left behind.
                    guard->setDraggingSourceURL(std::nullopt);
                }
            });
        return;
    }
    SidebarRow::mouseMoveEvent(event);
}

void FolderRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_node.makeMenu(this);
    // A new menu is made for each right click. Without this attribute the row, as their parent,
    // would collect them all.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

SidebarDropZone FolderRow::zoneFor(const QDropEvent* event) const
{
    // Hands over the pointer's height within the row as well as the kind of row and the dragged
    // source, since the zone depends on where in the row the pointer is.
    return SidebarDrops::sourceRowZone(event->mimeData(), m_node.isRoot(),
                                       m_node.sidebar().shared().draggingSourceURL(),
                                       m_node.folder(), event->position().y(), height());
}

void FolderRow::dragEnterEvent(QDragEnterEvent* event)
{
    // An enter event is a move event too, so the first contact is judged by the same rule as each
    // later step.
    dragMoveEvent(event);
}

void FolderRow::dragMoveEvent(QDragMoveEvent* event)
{
    const SidebarDropZone zone = zoneFor(event);
    setDropZone(zone);
    // A drag that aims nowhere is left to the sources block, which takes files and folders but
    // no reorder.
    SidebarDrops::acceptForZone(event, zone);
}

void FolderRow::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropZone(SidebarDropZone::none);
}

void FolderRow::dropEvent(QDropEvent* event)
{
    // The zone drawn last decides, as the user saw it.
    const SidebarDropZone zone = m_zone;
    // Comes after `zone` was copied, since this resets m_zone. It runs before the branches, so
    // that the indicator goes even when the drop is refused.
    setDropZone(SidebarDropZone::none);
    FontLibraryViewModel& model = m_node.viewModel();
    switch (zone) {
    case SidebarDropZone::none:
        event->ignore();
        return;
    case SidebarDropZone::above:
    case SidebarDropZone::below: {
        const std::optional<SourceDragData> data =
            SidebarDrops::decodeSourceDrag(event->mimeData()->data(SourceDragData::contentType()));
        // Data that cannot be decoded refuses the drop, and no source is moved.
        if (!data) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        const QUrl dragged = urlForDroppedPath(data->path);
        const QUrl target = m_node.folder();
        SidebarSharedState* shared = &m_node.sidebar().shared();
        // After the drop has returned: the move reorders these very rows.
        QMetaObject::invokeMethod(
            &model,
            [&model, dragged, target, before = zone == SidebarDropZone::above,
             guard = QPointer<SidebarSharedState>(shared)] {
                // Runs later from the event loop and uses copies alone, since the row and its node
                // may be gone by then. The model is the call's context object, so Qt drops the
                // call if the model is destroyed first.
                model.moveFolder(dragged, target, before);
                if (guard) {
                    guard->setDraggingSourceURL(std::nullopt);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    case SidebarDropZone::center: {
        const QList<QUrl> urls = SidebarDrops::localFileURLs(event->mimeData());
        if (urls.isEmpty()) {
            event->ignore();
            return;
        }
        // Copy and not move, so that the program the files come from is not told to remove its
        // own.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The model keeps only font files and reports what it copied.
        model.copyFontFiles(urls, m_node.folder());
        return;
    }
    }
}

// ---- SourceTreeNode ----

SourceTreeNode::SourceTreeNode(SidebarView& sidebar, const QUrl& folder, int depth, bool isRoot,
                               bool isSyncPaused, QWidget* parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_folder(folder)
    , m_depth(depth)
    , m_isRoot(isRoot)
    , m_isSyncPaused(isSyncPaused)
{
    setObjectName(isRoot ? QStringLiteral("sidebarSourceNode")
                         : QStringLiteral("sidebarSubfolderNode"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The row's constructor asks this node for its title, depth and kind, so those members must be
    // set before this line; the initialiser list does that.
    m_row = new FolderRow(*this, this);
    m_row->setObjectName(isRoot ? QStringLiteral("sidebarSourceRow")
                                : QStringLiteral("sidebarSubfolderRow"));
    layout->addWidget(m_row);
    m_childBox = new QWidget(this);
    m_childLayout = new QVBoxLayout(m_childBox);
    m_childLayout->setContentsMargins(0, 0, 0, 0);
    m_childLayout->setSpacing(1);
    m_childBox->hide();
    layout->addWidget(m_childBox);

    connect(m_row, &QAbstractButton::clicked, this, [this] {
        // What a click on a source does is left to the owner, through onTap, and nothing happens
        // while that is unset. A subfolder selects itself.
        if (m_isRoot) {
            if (onTap) {
                onTap();
            }
        } else {
            selectSubfolder(m_folder);
        }
    });

    FontLibraryViewModel& model = viewModel();
    connect(&model, &FontLibraryViewModel::sourcesTreeVersionChanged, this,
            &SourceTreeNode::rescanAfterTreeChange);
    for (auto signal :
         {&FontLibraryViewModel::selectionChanged, &FontLibraryViewModel::unavailableSourcesChanged,
          &FontLibraryViewModel::folderDisplayNamesChanged}) {
        connect(&model, signal, this, &SourceTreeNode::refreshRow);
    }
    connect(&model, &FontLibraryViewModel::unresponsiveSourcesChanged, this, [this] {
        refreshRow();
        // A folder that answers again is listed, as it was not while it did not.
        if (isVisible()) {
            // A hidden node is left to showEvent(). A node already scanned returns at once.
            scanSubfoldersIfNeeded();
        }
    });
    if (m_isRoot) {
        connect(&model, &FontLibraryViewModel::pausedSourcesChanged, this, [this] {
            // Pausing belongs to a source, so just the root listens and passes the new state down
            // its tree.
            for (SourceTreeNode* child : std::as_const(m_children)) {
                child->setSyncPaused(isPaused());
            }
            updateVisibleSubfolders();
        });
    }
    connect(&sidebar.shared(), &SidebarSharedState::expandedChanged, this, [this] {
        // The handler does not look at which folder changed: each node asks the shared state about
        // its own folder and adjusts.
        syncChildren();
        m_row->updateDecorations();
    });
    connect(&sidebar.shared(), &SidebarSharedState::draggingSourceChanged, this, [this] {
        if (!m_sidebar.shared().draggingSourceURL()) {
            m_row->setDropZone(SidebarDropZone::none);
        }
        // A dragged source row is drawn faded.
        const bool dragged = m_isRoot && m_sidebar.shared().draggingSourceURL() == m_folder;
        // With no drag going on the optional is empty and equals no folder, so the end of a drag
        // also takes the fading away.
        m_row->setDimmed(dragged);
    });
    refreshRow();
}

SourceTreeNode::~SourceTreeNode() = default;

FontLibraryViewModel& SourceTreeNode::viewModel() const
{
    return m_sidebar.viewModel();
}

SourceTreeNode* SourceTreeNode::parentNode() const
{
    // A subfolder's node stands in the box of children of its parent's node.
    QWidget* box = m_isRoot ? nullptr : parentWidget();
    return box ? qobject_cast<SourceTreeNode*>(box->parentWidget()) : nullptr;
}

bool SourceTreeNode::isExpanded() const
{
    return m_sidebar.shared().isExpanded(m_folder);
}

bool SourceTreeNode::isPaused() const
{
    // A source asks the model each time. A subfolder is not looked up there and relies on the copy
    // its parent handed down.
    return m_isRoot ? viewModel().pausedSources().contains(m_folder) : m_isSyncPaused;
}

bool SourceTreeNode::isSelected() const
{
    return viewModel().selection() == SidebarSelection::folder(m_folder);
}

qint64 SourceTreeNode::count() const
{
    return viewModel().fontCount(m_folder);
}

QString SourceTreeNode::title() const
{
    return m_isRoot ? viewModel().displayName(m_folder) : FileURL::lastPathComponent(m_folder);
}

void SourceTreeNode::refreshRow()
{
    m_row->setTitle(title());
    m_row->setSelected(isSelected());
    m_row->setCount(count());
    const FontLibraryViewModel& model = viewModel();
    // A source that does not answer is drawn as one that is not there, and marked.
    const bool notAnswering = m_isRoot && model.unresponsiveSources().contains(m_folder);
    const bool unavailable = model.unavailableSources().contains(m_folder) || notAnswering;
    m_row->setTitleColor(unavailable ? std::optional<QColor>(Palette::secondaryLabel(this))
                                     : std::nullopt);
    // notAnswering is tested first because it makes `unavailable` true as well; the other way
    // round such a source would be called missing.
    m_row->setState(notAnswering  ? FolderRow::State::notAnswering
                    : unavailable ? FolderRow::State::missing
                                  : FolderRow::State::present);
    m_row->updateDecorations();
}

void SourceTreeNode::setSyncPaused(bool paused)
{
    // A source reads its state from the model and ignores this call. An unchanged value ends the
    // walk down the tree here.
    if (m_isRoot || paused == m_isSyncPaused) {
        return;
    }
    // Set before updateVisibleSubfolders(), which filters by it and may make new children that
    // inherit it.
    m_isSyncPaused = paused;
    for (SourceTreeNode* child : std::as_const(m_children)) {
        child->setSyncPaused(paused);
    }
    updateVisibleSubfolders();
}

void SourceTreeNode::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scanSubfoldersIfNeeded();
}

bool SourceTreeNode::answers() const
{
    return !viewModel().liesInUnresponsiveSource(m_folder);
}

void SourceTreeNode::scanSubfoldersIfNeeded()
{
    // A listing of a folder that does not answer would keep its worker for good.
    if (m_didScan || !answers()) {
        return;
    }
    // Set when the listing starts, not when it ends, so that showing the node again meanwhile does
    // not start a second one.
    m_didScan = true;
    startListing();
}

QList<QUrl> SourceTreeNode::listSubfolders(const QString& path)
{
    QList<QUrl> result;
    // Hidden folders are left out because QDir::Hidden is not asked for. QDir does not sort, as
    // the order by locale is made below.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<QPair<QString, QString>> named;
    named.reserve(entries.size());
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder counts as a folder.
        if (entry.isDir()) {
            named.append({entry.fileName(), entry.absoluteFilePath()});
        }
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    result.reserve(named.size());
    for (const auto& [name, full] : named) {
        result.append(FileURL::fromFolderPath(full));
    }
    return result;
}

void SourceTreeNode::setListingFunctionForTesting(std::function<QList<QUrl>(const QString&)> list)
{
    listingFunction() = std::move(list);
}

void SourceTreeNode::startListing()
{
    // If listing 1 is still running when listing 2 starts, the member is 2 when the answer to 1
    // arrives, and that answer is dropped.
    const quint64 generation = ++m_listGeneration;
    const QString path = FileURL::path(m_folder);
    // Copied here, on the caller's thread, so that the worker touches neither the node nor the
    // shared slot.
    const std::function<QList<QUrl>(const QString&)> list = listingFunction();
    // The node may be gone when the answer comes: whenFinished then drops it. An answer that a
    // newer listing of the same node has overtaken is dropped too.
    whenFinished(this,
                 tasks::run(tasks::Priority::scanning,
                            [path, list] { return list ? list(path) : listSubfolders(path); }),
                 [this, generation](const QList<QUrl>& folders) {
                     if (generation == m_listGeneration) {
                         applyListing(folders);
                     }
                 });
}

void SourceTreeNode::applyListing(const QList<QUrl>& folders)
{
    if (folders != m_subfolders) {
        m_subfolders = folders;
    }
    // Needed for an unchanged list too, since the font counts may have changed since the last
    // time.
    updateVisibleSubfolders();
    Q_EMIT listingApplied();
}

void SourceTreeNode::updateVisibleSubfolders()
{
    QList<QUrl> visible;
    // While the source is paused the counts are not consulted, so subfolders without fonts show as
    // well.
    if (isPaused()) {
        visible = m_subfolders;
    } else {
        const FontLibraryViewModel& model = viewModel();
        for (const QUrl& sub : std::as_const(m_subfolders)) {
            // For example, a folder of 12 families with subfolders of 12 and 0 keeps the first
            // here, then drops it below as it repeats its parent, and the row gets no chevron. If
            // the folder held 15, the subfolder would stay.
            if (model.fontCount(sub) > 0) {
                visible.append(sub);
            }
        }
        // A lone font-bearing subfolder that holds every family of its parent adds nothing.
        if (visible.size() == 1 && model.fontCount(visible.first()) == model.fontCount(m_folder)) {
            visible.clear();
        }
    }
    // An equal list leaves the child nodes alone. Otherwise the member must be set before
    // syncChildren(), which builds from it.
    if (visible != m_visibleSubfolders) {
        m_visibleSubfolders = visible;
        syncChildren();
    }
    m_row->setCount(count());
    m_row->updateDecorations();
}

void SourceTreeNode::rescanAfterTreeChange()
{
    // A paused source keeps the tree it has, and a folder not yet scanned waits until it is first
    // shown.
    if (isPaused() || !m_didScan) {
        return;
    }
    // Applies the new counts to the known subfolders at once; the listing started below corrects
    // the list when it arrives.
    updateVisibleSubfolders();
    // A folder that does not answer is listed again once it does.
    if (answers()) {
        startListing();
    }
}

void SourceTreeNode::toggleExpanded()
{
    if (isExpanded()) {
        // Child nodes are not touched here: the change comes back through expandedChanged, which
        // calls syncChildren().
        m_sidebar.shared().setExpanded(m_folder, false);
        return;
    }
    // Matters for a node opened before it was ever shown. The children then appear when the
    // listing arrives, as the folder is already marked expanded.
    scanSubfoldersIfNeeded();
    m_sidebar.shared().setExpanded(m_folder, true);
}

void SourceTreeNode::syncChildren()
{
    const bool showChildren = isExpanded() && !m_visibleSubfolders.isEmpty();
    if (!isExpanded()) {
        // Collapsing forgets the children's own state; a later expansion lists them again.
        for (SourceTreeNode* child : std::as_const(m_children)) {
            // deleteLater() waits for the event loop, so the child is hidden now or it would stay
            // on screen until then.
            child->hide();
            child->deleteLater();
        }
        m_children.clear();
        m_childBox->hide();
        return;
    }
    QHash<QUrl, SourceTreeNode*> kept;
    for (const QUrl& url : std::as_const(m_visibleSubfolders)) {
        // Reusing the node keeps its listing and its own children. Since take() removes it from
        // m_children, what is left there after the loop are the nodes no longer wanted.
        SourceTreeNode* child = m_children.take(url);
        if (!child) {
            // The child is one level deeper and starts with this node's present pause state; later
            // changes reach it through setSyncPaused().
            child = new SourceTreeNode(m_sidebar, url, m_depth + 1, false, isPaused(), m_childBox);
        }
        kept.insert(url, child);
    }
    for (SourceTreeNode* gone : std::as_const(m_children)) {
        gone->hide();
        gone->deleteLater();
    }
    m_children = kept;
    // Lay the children out in listing order.
    for (int i = 0; i < m_visibleSubfolders.size(); ++i) {
        SourceTreeNode* child = m_children.value(m_visibleSubfolders[i]);
        // After step i the first i + 1 places are right. With a and c in the layout and a, b, c
        // wanted, b is not found and goes in at 1, which moves c to 2, where it belongs. Nodes
        // waiting for deletion are pushed behind the wanted ones.
        const int at = m_childLayout->indexOf(child);
        if (at != i) {
            if (at >= 0) {
                // The layout hands its item over; the child widget itself stays.
                delete m_childLayout->takeAt(at);
            }
            m_childLayout->insertWidget(i, child);
        }
        // Once the box is visible too, this brings the child's showEvent(), which lists its
        // folder. The tree is thus read one level at a time, as it is opened.
        child->show();
    }
    // An expanded folder with no visible subfolders hides the box.
    m_childBox->setVisible(showChildren);
}

void SourceTreeNode::selectSubfolder(const QUrl& url)
{
    viewModel().setSelection(SidebarSelection::folder(url));
}

void SourceTreeNode::refreshSource()
{
    FontLibraryViewModel& model = viewModel();
    QHash<QUrl, Date> dates = model.sourceLastSyncedAt();
    // Replaces any earlier time of this source and leaves the others as they were. The table is
    // handed back and saved before the rebuild is started.
    dates.insert(m_folder, Date::now());
    model.setSourceLastSyncedAt(dates);
    model.saveSources();
    model.rebuildFontCache();
}

void SourceTreeNode::revealInFileManager()
{
    // Opens a window on the folder's own contents.
    QDesktopServices::openUrl(QUrl::fromLocalFile(FileURL::path(m_folder)));
}

void SourceTreeNode::copyPath()
{
    QApplication::clipboard()->setText(FileURL::path(m_folder));
}

QMenu* SourceTreeNode::makeMenu(QWidget* parent)
{
    // The caller must dispose of the menu: contextMenuEvent() has it deleted on closing, and the
    // menu button takes its actions and deletes the empty shell.
    auto* menu = new QMenu(parent);
    menu->setObjectName(m_isRoot ? QStringLiteral("sidebarSourceMenu")
                                 : QStringLiteral("sidebarSubfolderMenu"));
    menu->setAccessibleName(m_isRoot ? L("Source actions") : L("Folder actions"));
    const QColor tint = Palette::label(parent);
    auto add = [&](const char* icon, const QString& title, auto action) {
        QAction* a = menu->addAction(Icons::tintedIcon(QString::fromLatin1(icon), tint), title);
        // The node is the receiver, not the menu, so an action still works after it was moved to
        // the menu button's menu, and does nothing once the node is gone.
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    if (m_isRoot) {
        add("arrow.clockwise", L("Refresh"), [this] { refreshSource(); });
        // Read once for the label and icon, which is why the menu is built anew for each opening.
        const bool paused = isPaused();
        add(paused ? "play" : "pause", paused ? L("Resume sync") : L("Pause sync"),
            [this] { viewModel().togglePausedSource(m_folder); });
        menu->addSeparator();
    }
    add("folder", L("Show in File Manager"), [this] { revealInFileManager(); });
    add("doc.on.doc", L("Copy Path"), [this] { copyPath(); });
    if (m_isRoot) {
        menu->addSeparator();
        add("pencil", L("Rename"), [this] {
            // Tested when the item is chosen, so the owner may set the callback after the menu was
            // made.
            if (onRename) {
                onRename();
            }
        });
        menu->addSeparator();
        QAction* remove = add("trash", L("Remove from library"), [this] {
            if (onRequestRemove) {
                onRequestRemove();
            }
        });
        // Replaces the icon in the label colour that add() gave it.
        remove->setIcon(Icons::tintedIcon(QStringLiteral("trash"), Palette::destructiveRed()));
        menu->addSeparator();
        add("plus", L("Add Source"), [this] { m_sidebar.addSource(); });
    }
    return menu;
}

} // namespace vantyr
