/*
 * Describes the list to assistive tools by attaching accessible interfaces to its widgets.
 * install() hands over a table of rules, matched by class or object name, whose factories build an
 * interface for a widget. A row's interface wraps its lead cell, reads the row's entry from the
 * coordinator, and takes extent and menu from the table two parents up. The header's interface
 * makes one child per titled column when asked and owns those children, since they have no widget
 * behind them. State is read from the live widgets on each query, so nothing here has to be told
 * of changes.
 */
#include "ui/list/ListAccessibility.h"

#include "ui/kit/Accessibility.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QPointer>

namespace vantyr::ListAccessibility {

namespace {

// Walks up two levels, from the cell to its parent and on to the table, and gives null if either
// step is missing or the widget found there is not a ListTableView. Callers must test the result.
ListTableView* tableOf(const ListLeadCell* cell)
{
    return qobject_cast<ListTableView*>(cell->parentWidget() ? cell->parentWidget()->parentWidget()
                                                             : nullptr);
}

// A row: its lead cell stands for the whole row, whose extent it reports. It offers its menu
// as an action, and the open menu as its last child.
class RowAccessible : public MenuOwnerAccessible {
public:
    explicit RowAccessible(ListLeadCell* cell)
        : MenuOwnerAccessible(cell, QAccessible::TreeItem)
    {}

    ListLeadCell* cell() const { return static_cast<ListLeadCell*>(widget()); }

    // The menu belongs to the table, which is asked by row number. An open menu is therefore found
    // through whichever cell is bound to that row now.
    QWidget* ownPopup() const override
    {
        const ListTableView* table = tableOf(cell());
        return table ? table->openMenu(cell()->row()) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        ListCoordinator* coordinator = cell()->coordinator();
        const ListCoordinator::Entry* entry =
            coordinator ? coordinator->entry(cell()->row()) : nullptr;
        // A null entry short-circuits the selection test, so a missing coordinator is not
        // dereferenced.
        KeyboardCurrentItem::addStates(s, cell(),
                                       entry && coordinator->isRowSelected(cell()->row()));
        if (entry) {
            // Same condition as for the chevron in ListLeadCell::configure(), so a row is
            // announced as expandable just when it shows one. A family with a count of 1 has
            // neither.
            if (entry->kind == ListCoordinator::Entry::Kind::parent && entry->count >= 2) {
                s.expandable = true;
                s.expanded = entry->expanded;
                s.collapsed = !entry->expanded;
            }
        }
        return s;
    }

    // rowRect() is relative to the viewport, while accessibility expects screen coordinates, hence
    // the mapping of the corner. The size needs no change.
    QRect rect() const override
    {
        const ListTableView* table = tableOf(cell());
        if (!table) {
            return QAccessibleWidget::rect();
        }
        const QRect r = table->rowRect(cell()->row());
        return QRect(table->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }

    // Pressing counts as a click without modifier keys. The menu opens at the middle of the lead
    // cell, as there is no pointer position to use.
    void doAction(const QString& name) override
    {
        ListCoordinator* coordinator = cell()->coordinator();
        if (name == pressAction() && coordinator) {
            coordinator->rowClicked(cell()->row(), Qt::NoModifier);
        } else if (name == showMenuAction()) {
            if (ListTableView* table = tableOf(cell())) {
                table->showRowMenu(cell()->row(), cell()->mapToGlobal(cell()->rect().center()));
            }
        }
    }
};

// One title of the header.
class SectionAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SectionAccessible(FlatHeaderView* header, int logicalIndex)
        : m_header(header)
        , m_logical(logicalIndex)
    {}

    // The header is held by a QPointer, so an interface that outlives it turns invalid instead of
    // reading a dead widget. The other methods test it for the same reason.
    bool isValid() const override { return m_header; }
    // A title is painted by the header and has no QObject of its own. Qt therefore cannot find or
    // drop this interface through an object, and HeaderAccessible registers and deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_header ? m_header->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return m_header ? QAccessible::queryAccessibleInterface(m_header) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_header) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return m_header->title(m_logical);
        case QAccessible::Description:
            return m_header->sortDescription(m_logical);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_header) {
            return {};
        }
        const QRect r = m_header->sectionRect(m_logical);
        return QRect(m_header->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_header || m_header->isSectionHidden(m_logical);
        if (m_header && m_header->isSortable(m_logical)) {
            s.focusable = true;
            // Focus stays with the header as a whole. The title that its keyboard position points
            // at reports it.
            s.focused = m_header->hasFocus() && m_header->keyboardSection() == m_logical;
        }
        return s;
    }
    // Without this cast Qt would not discover that the title offers actions.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    // Only the titles that sort can be pressed.
    QStringList actionNames() const override
    {
        return m_header && m_header->isSortable(m_logical) ? QStringList{pressAction()}
                                                           : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (m_header && name == pressAction()) {
            // Emits the header's own signal, so a press here reaches the same listeners as a click
            // on the title.
            Q_EMIT m_header->sectionClicked(m_logical);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<FlatHeaderView> m_header;
    int m_logical;
};

class HeaderAccessible : public QAccessibleWidget {
public:
    explicit HeaderAccessible(FlatHeaderView* header)
        : QAccessibleWidget(header, QAccessible::Row)
    {}
    ~HeaderAccessible() override
    {
        // The sections were registered without an object, so no object's destruction removes them.
        // They are released here, together with the header interface that made them.
        for (const QAccessible::Id id : std::as_const(m_ids)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    FlatHeaderView* header() const { return static_cast<FlatHeaderView*>(widget()); }

    // The titled columns that are shown, in order.
    QList<int> sections() const
    {
        QList<int> shown;
        // Walks the visual positions and translates each to its logical column, so the children
        // follow the order on screen even after columns were moved.
        for (int visual = 0; visual < header()->count(); ++visual) {
            const int logical = header()->logicalIndex(visual);
            if (!header()->isSectionHidden(logical) && !header()->title(logical).isEmpty()) {
                shown.append(logical);
            }
        }
        return shown;
    }
    int childCount() const override { return int(sections().size()); }
    // The index counts shown titles, not columns: with an untitled column 0 followed by titled
    // columns 1 and 2, child(0) is column 1. An interface is made on first request and kept under
    // its logical column, so a title keeps its identity when columns are moved or hidden.
    QAccessibleInterface* child(int index) const override
    {
        const QList<int> shown = sections();
        if (index < 0 || index >= shown.size()) {
            return nullptr;
        }
        const int logical = shown.at(index);
        auto it = m_ids.constFind(logical);
        if (it == m_ids.constEnd()) {
            auto* section = new SectionAccessible(header(), logical);
            it = m_ids.insert(logical, QAccessible::registerAccessibleInterface(section));
        }
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only sections already handed out can match. One whose column has since been hidden gives
        // -1, because sections() no longer lists it.
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return int(sections().indexOf(it.key()));
            }
        }
        return -1;
    }

private:
    // Registered ids by logical column. Mutable because the const child() fills it on demand.
    mutable QHash<int, QAccessible::Id> m_ids;
};

using namespace AccessibleRoles;
constexpr Rule rules[] = {
    forClass("vantyr::ListLeadCell",
             [](QWidget* widget) -> QAccessibleInterface* {
                 return new RowAccessible(static_cast<ListLeadCell*>(widget));
             }),
    forClass("vantyr::FlatHeaderView",
             [](QWidget* widget) -> QAccessibleInterface* {
                 return new HeaderAccessible(static_cast<FlatHeaderView*>(widget));
             }),
    // The rows on screen are its children's children, as the widgets they are; Qt's own table
    // interface would name the painted cells but not reach the buttons.
    forClass("vantyr::ListTableView", withRole<QAccessible::Pane>),
    forObjectName("fontListViewport", withRole<QAccessible::Tree>),
};
} // namespace

void install()
{
    AccessibleRoles::install<rules>();
}

} // namespace vantyr::ListAccessibility
