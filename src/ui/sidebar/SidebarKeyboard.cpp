#include "ui/sidebar/SidebarKeyboard.h"

#include "library/ArrowNavigation.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/ArrowKeys.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>

namespace vantyr {

namespace {

bool isSelectedRow(const QWidget* widget)
{
    if (const auto* row = qobject_cast<const SidebarRow*>(widget)) {
        return row->isSelected();
    }
    if (const auto* tag = qobject_cast<const TagRowView*>(widget)) {
        return tag->isSelected();
    }
    return false;
}

// The menu a widget opened for itself (a row's context menu, the list's own), while it shows:
// the menu of the widget's own that shows, opened last.
QMenu* shownChildMenu(const QWidget* widget)
{
    const QList<QMenu*> menus = widget->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    for (auto it = menus.crbegin(); it != menus.crend(); ++it) {
        if ((*it)->isVisible()) {
            return *it;
        }
    }
    return nullptr;
}

// A row as a screen reader sees it: a button, selectable, and focused while it is the
// keyboard's current row of the list that has the focus; a folder that opens says whether it is
// open; its open context menu is its last child.
class RowAccessible : public MenuOwnerAccessible {
public:
    explicit RowAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::Button)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State s = MenuOwnerAccessible::state();
        KeyboardCurrentItem::addStates(s, widget(), isSelectedRow(widget()));
        if (const auto* folder = qobject_cast<const FolderRow*>(widget());
            folder && folder->node().hasVisibleChildren()) {
            s.expandable = true;
            s.expanded = folder->node().isExpanded();
            s.collapsed = !s.expanded;
        }
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            static_cast<QAbstractButton*>(widget())->click();
        }
    }

protected:
    QWidget* ownPopup() const override { return shownChildMenu(widget()); }
};

// The list of rows, with the menu it offers between and beside them as its last child.
class ListAccessible : public MenuOwnerAccessible {
public:
    explicit ListAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::List)
    {}

protected:
    QWidget* ownPopup() const override { return shownChildMenu(widget()); }
};

constexpr AccessibleRoles::Rule accessibleRules[] = {
    AccessibleRoles::forClass("vantyr::SidebarRow", AccessibleRoles::make<RowAccessible>),
    AccessibleRoles::forClass("vantyr::TagRowView", AccessibleRoles::make<RowAccessible>),
    AccessibleRoles::forObjectName("sidebarListViewport", AccessibleRoles::make<ListAccessible>),
};

} // namespace

namespace {

// An item and what draws its ring: a row draws its own, a field the row it stands in.
void repaintItem(QWidget* item)
{
    item->update();
    if (qobject_cast<QLineEdit*>(item) && item->parentWidget()) {
        item->parentWidget()->update();
    }
}

// Appends the folders of `node`'s tree that show, in the order they show.
void appendShownFolders(const SourceTreeNode* node, QList<SidebarSelection>& items)
{
    if (!node->isExpanded()) {
        return;
    }
    for (const QUrl& folder : node->visibleSubfolders()) {
        if (const SourceTreeNode* child = node->childNode(folder)) {
            items.append(SidebarSelection::folder(folder));
            appendShownFolders(child, items);
        }
    }
}

// The shown node of `folder` in `node`'s tree.
SourceTreeNode* findShown(SourceTreeNode* node, const QUrl& folder)
{
    if (node->folder() == folder) {
        return node;
    }
    if (!node->isExpanded()) {
        return nullptr;
    }
    for (const QUrl& sub : node->visibleSubfolders()) {
        if (SourceTreeNode* child = node->childNode(sub)) {
            if (SourceTreeNode* found = findShown(child, folder)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

SidebarKeyboard::SidebarKeyboard(SidebarView& sidebar, QScrollArea* list)
    : QObject(list)
    , m_sidebar(sidebar)
    , m_model(sidebar.viewModel())
    , m_list(list)
    , m_content(list->widget())
{
    installAccessibility();
    m_list->viewport()->setObjectName(QStringLiteral("sidebarListViewport"));
    m_list->installEventFilter(this);
    m_content->installEventFilter(this);
    for (auto changed : {&FontLibraryViewModel::selectionChanged,
                         &FontLibraryViewModel::tagsChanged, &FontLibraryViewModel::foldersChanged,
                         &FontLibraryViewModel::sourcesTreeVersionChanged}) {
        connect(&m_model, changed, this, &SidebarKeyboard::scheduleSync);
    }
    // A click elsewhere in the window makes the cards the arrows' zone: the keyboard leaves the
    // rows, and the ring with it.
    connect(&m_model, &FontLibraryViewModel::keyboardZoneChanged, this, &SidebarKeyboard::sync);
    // With the keyboard in the list the arrows are the list's, not the window's.
    ArrowKeys::keepFor(m_list);
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            &SidebarKeyboard::retranslate);
    retranslate();
    scheduleSync();
}

void SidebarKeyboard::installAccessibility()
{
    AccessibleRoles::install<accessibleRules>();
}

void SidebarKeyboard::retranslate()
{
    m_list->setAccessibleName(L("Sidebar items"));
    m_list->viewport()->setAccessibleName(L("Sidebar items"));
}

void SidebarKeyboard::scheduleSync()
{
    if (m_syncScheduled) {
        return;
    }
    m_syncScheduled = true;
    // After the turn that changed the selection: the rows mark themselves selected in their own
    // handlers of the same change, and rows of a rebuilt list are made by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncScheduled = false;
            sync();
        },
        Qt::QueuedConnection);
}

QWidget* SidebarKeyboard::findSelectedRow() const
{
    // A selected tag or source being renamed shows its field in its row's place: the keyboard
    // is on the field, which screen readers hear as what it is.
    const SidebarSelection selection = m_model.selection();
    const SidebarEditingState& editing = m_model.sidebarEditingState();
    const bool renamingTag = selection.kind == SidebarSelection::Kind::tag &&
                             m_sidebar.renamingTagId() == selection.tagID;
    const bool renamingSource = selection.kind == SidebarSelection::Kind::folder &&
                                editing.kind == SidebarEditingState::Kind::renamingFolder &&
                                editing.url == selection.folderURL;
    QLineEdit* field = renamingTag      ? m_sidebar.tagRenameField()
                       : renamingSource ? m_sidebar.folderRenameField()
                                        : nullptr;
    if (field && field->isVisibleTo(m_content)) {
        return field;
    }
    for (QWidget* widget : m_content->findChildren<QWidget*>()) {
        if (isSelectedRow(widget) && widget->isVisibleTo(m_content)) {
            return widget;
        }
    }
    return nullptr;
}

void SidebarKeyboard::sync()
{
    // The rows are the keyboard's while the arrows walk them, and whenever the list holds the
    // focus (the window hands it the focus when it opens, with the arrows' zone elsewhere; a menu
    // opened from the list only borrows it): a list with the keyboard always shows its row.
    const bool keyboardHere =
        m_model.keyboardZone() == KeyboardZone::sidebar || m_list->hasFocus() || m_focusLentAway;
    QWidget* row = keyboardHere ? findSelectedRow() : nullptr;
    if (row == m_current) {
        return;
    }
    if (m_current) {
        KeyboardCurrentItem::setCurrent(m_current, false);
        repaintItem(m_current);
    }
    m_current = row;
    if (!row) {
        return;
    }
    KeyboardCurrentItem::setCurrent(row, true);
    repaintItem(row);
    if (m_list->hasFocus()) {
        m_list->ensureWidgetVisible(row, 0, SidebarLook::rowVertical);
        scheduleAnnouncement();
    }
}

void SidebarKeyboard::scheduleAnnouncement()
{
    if (m_announcementScheduled) {
        return;
    }
    m_announcementScheduled = true;
    // After the turn that moved the keyboard: Qt tells screen readers of the list itself once it
    // has taken the focus, and the row is what they should hear last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcementScheduled = false;
            if (m_list->hasFocus() && m_current) {
                KeyboardCurrentItem::announce(m_current, true);
            }
        },
        Qt::QueuedConnection);
}

void SidebarKeyboard::openMenu()
{
    sync();
    QWidget* row = m_current ? m_current.data() : m_content;
    m_list->ensureWidgetVisible(row, 0, SidebarLook::rowVertical);
    const QPoint local(row->width() / 2, row->height() / 2);
    // A row without a menu passes the event on to the list, which offers its own.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, local, row->mapToGlobal(local));
    QApplication::sendEvent(row, &event);
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        KeyboardCurrentItem::activateFirstItem(menu);
    }
}

QList<SidebarSelection> SidebarKeyboard::shownItems() const
{
    QList<SidebarSelection> items;
    for (const SidebarSelection& item : m_model.navigableSidebarItems()) {
        items.append(item);
        if (item.kind == SidebarSelection::Kind::folder) {
            // A source being renamed gives way to its field, tree and all.
            if (const SourceTreeNode* node = m_sidebar.sourceNode(item.folderURL);
                node && node->isVisibleTo(m_content)) {
                appendShownFolders(node, items);
            }
        }
    }
    return items;
}

SourceTreeNode* SidebarKeyboard::selectedNode() const
{
    const SidebarSelection selection = m_model.selection();
    if (selection.kind != SidebarSelection::Kind::folder) {
        return nullptr;
    }
    for (const QUrl& source : m_model.folders()) {
        SourceTreeNode* node = m_sidebar.sourceNode(source);
        if (!node || !node->isVisibleTo(m_content)) {
            continue;
        }
        if (SourceTreeNode* found = findShown(node, selection.folderURL)) {
            return found;
        }
    }
    return nullptr;
}

void SidebarKeyboard::walk(ArrowDirection direction)
{
    m_model.setKeyboardZone(KeyboardZone::sidebar);
    switch (direction) {
    case ArrowDirection::up:
    case ArrowDirection::down:
        // The window's move, over the rows as they show; like it, it assigns the selection and
        // runs its change handler, and stops at either end.
        if (const ArrowMove<SidebarSelection> move =
                sidebarMove(direction, shownItems(), m_model.selection());
            move.target) {
            m_model.setSelection(*move.target);
        }
        break;
    case ArrowDirection::right:
        openOrEnter();
        break;
    case ArrowDirection::left:
        closeOrLeave();
        break;
    }
}

void SidebarKeyboard::openOrEnter()
{
    SourceTreeNode* node = selectedNode();
    if (!node || !node->hasVisibleChildren()) {
        return;
    }
    if (!node->isExpanded()) {
        // As its chevron does: the selection stays where it is.
        node->toggleExpanded();
        return;
    }
    for (const QUrl& folder : node->visibleSubfolders()) {
        if (node->childNode(folder)) {
            m_model.setSelection(SidebarSelection::folder(folder));
            return;
        }
    }
}

void SidebarKeyboard::closeOrLeave()
{
    SourceTreeNode* node = selectedNode();
    if (!node) {
        return;
    }
    if (node->isExpanded() && node->hasVisibleChildren()) {
        node->toggleExpanded();
        return;
    }
    if (SourceTreeNode* parent = node->parentNode()) {
        m_model.setSelection(SidebarSelection::folder(parent->folder()));
    }
}

bool SidebarKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        // A row shown, hidden, made or removed.
        if (event->type() == QEvent::LayoutRequest) {
            scheduleSync();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Tab brings the arrows to the sidebar, whichever area was clicked last; the focus the
        // list gets back with its window leaves them where they were.
        const bool fromKeyboard =
            KeyboardCurrentItem::isKeyboardEntry(static_cast<QFocusEvent*>(event)->reason());
        m_focusLentAway = false;
        if (fromKeyboard) {
            m_model.setKeyboardZone(KeyboardZone::sidebar);
            // As the grid does with its cards: with nothing the arrows walk selected (a row
            // hidden in Settings), the keyboard enters at the first row and selects it.
            if (!currentSidebarIndex(m_model.navigableSidebarItems(), m_model.selection())) {
                m_model.moveSidebarSelection(ArrowDirection::down);
            }
        }
        sync();
        if (m_current) {
            m_list->ensureWidgetVisible(m_current, 0, SidebarLook::rowVertical);
            repaintItem(m_current);
            // However the list got the keyboard (Tab, the window opening or coming back, an
            // alert or a menu closing), the row is heard as the place of the keyboard.
            scheduleAnnouncement();
        }
        return false;
    }
    case QEvent::FocusOut:
        m_focusLentAway =
            KeyboardCurrentItem::isLentAway(static_cast<QFocusEvent*>(event)->reason());
        if (m_current) {
            repaintItem(m_current);
        }
        sync();
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyboardCurrentItem::asksForMenu(key)) {
            openMenu();
            return true;
        }
        if (key->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Up:
            walk(ArrowDirection::up);
            return true;
        case Qt::Key_Down:
            walk(ArrowDirection::down);
            return true;
        case Qt::Key_Left:
            walk(ArrowDirection::left);
            return true;
        case Qt::Key_Right:
            walk(ArrowDirection::right);
            return true;
        default:
            return false;
        }
    }
    case QEvent::ContextMenu:
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            openMenu();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace vantyr
