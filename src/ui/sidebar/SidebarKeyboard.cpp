#include "ui/sidebar/SidebarKeyboard.h"

#include "library/ArrowNavigation.h"
#include "library/FontLibraryViewModel.h"
#include "platform/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/TagRowView.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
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

// A row as a screen reader sees it: a button, selectable, and focused while it is the
// keyboard's current row of the list that has the focus.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        KeyboardCurrentItem::addStates(s, widget(), isSelectedRow(widget()));
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            static_cast<QAbstractButton*>(widget())->click();
        }
    }
};

constexpr AccessibleRoles::Rule accessibleRules[] = {
    AccessibleRoles::forClass("vantyr::SidebarRow", AccessibleRoles::make<RowAccessible>),
    AccessibleRoles::forClass("vantyr::TagRowView", AccessibleRoles::make<RowAccessible>),
    AccessibleRoles::forObjectName("sidebarListViewport",
                                   AccessibleRoles::withRole<QAccessible::List>),
};

} // namespace

SidebarKeyboard::SidebarKeyboard(FontLibraryViewModel& model, QScrollArea* list)
    : QObject(list)
    , m_model(model)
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
    for (QWidget* widget : m_content->findChildren<QWidget*>()) {
        if (isSelectedRow(widget) && widget->isVisibleTo(m_content)) {
            return widget;
        }
    }
    return nullptr;
}

void SidebarKeyboard::sync()
{
    QWidget* row = m_model.keyboardZone() == KeyboardZone::sidebar ? findSelectedRow() : nullptr;
    if (row == m_current) {
        return;
    }
    if (m_current) {
        KeyboardCurrentItem::setCurrent(m_current, false);
        m_current->update();
    }
    m_current = row;
    if (!row) {
        return;
    }
    KeyboardCurrentItem::setCurrent(row, true);
    row->update();
    if (m_list->hasFocus()) {
        m_list->ensureWidgetVisible(row, 0, SidebarLook::rowVertical);
        KeyboardCurrentItem::announce(row, true);
    }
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
        const QWidget* before = m_current;
        if (fromKeyboard) {
            m_model.setKeyboardZone(KeyboardZone::sidebar);
            // As the grid does with its cards: with nothing the arrows walk selected (a row
            // hidden in Settings), the keyboard enters at the first row and selects it.
            if (!currentSidebarIndex(m_model.navigableSidebarItems(), m_model.selection())) {
                m_model.moveSidebarSelection(ArrowDirection::down);
            }
        }
        // (A row that becomes current here is announced by sync.)
        sync();
        if (m_current) {
            m_list->ensureWidgetVisible(m_current, 0, SidebarLook::rowVertical);
            m_current->update();
            if (fromKeyboard && m_current == before) {
                KeyboardCurrentItem::announce(m_current, true);
            }
        }
        return false;
    }
    case QEvent::FocusOut:
        if (m_current) {
            m_current->update();
        }
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyboardCurrentItem::asksForMenu(key)) {
            openMenu();
            return true;
        }
        const Qt::KeyboardModifiers held =
            key->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // In the main window the arrows have moved the selection before they get here; a
            // sidebar on its own moves it itself.
            m_model.setKeyboardZone(KeyboardZone::sidebar);
            m_model.moveSidebarSelection(key->key() == Qt::Key_Up ? ArrowDirection::up
                                                                  : ArrowDirection::down);
            return true;
        }
        return false;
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
