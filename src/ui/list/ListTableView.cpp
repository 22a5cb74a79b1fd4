/*
 * Draws the coordinator's rows as a tree view stripped of its own selection, expansion and
 * sorting, which live in the coordinator and the library model instead. Clicks and keys end in the
 * coordinator's rowClicked or toggleExpanded, and the changed state comes back through
 * rowsWereRebuilt, refreshVisibleRows or refreshRow. Those lead to layoutLeadCells, which finds
 * the rows on screen, gives them pooled first-column widgets and drops previews of rows that have
 * left. Header resizes take another path: sectionResized records them in m_widths,
 * fitPreviewColumn keeps the window filled, and a timer delays the save. Rows are the
 * coordinator's flat numbers, families and styles counted together, with -1 for no row.
 */
#include "ui/list/ListTableView.h"

#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListAccessibility.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListCoordinator.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace vantyr {

// The order of the steps matters: the header is set before the model, the model before
// buildColumns, and the coordinator learns of the table last, when the columns, timers and
// connections it may reach are in place.
ListTableView::ListTableView(ListCoordinator& coordinator, QWidget* parent)
    : QTreeView(parent)
    , m_coordinator(&coordinator)
{
    ListAccessibility::install();
    setObjectName(QStringLiteral("fontListTable"));
    viewport()->setObjectName(QStringLiteral("fontListViewport"));
    setAccessibleName(L("Fonts"));
    viewport()->setAccessibleName(L("Fonts"));
    m_header = new FlatHeaderView(coordinator, this);
    setHeader(m_header);
    // setHeader makes the titles clickable only when the view sorts by itself, which it does not:
    // the header's clicks go to the library's order instead.
    m_header->setSectionsClickable(true);
    // The titles are read before the rows under them.
    QWidget::setTabOrder(m_header, this);
    // Gives the header its sections, one per model column; buildColumns sets sizes and resize
    // modes by section number and needs them to exist.
    setModel(&coordinator);
    setItemDelegate(new ListCellDelegate(this));
    // The tree measures one row and uses that height for the rest, so a new row height takes
    // effect only after a fresh layout, as applyLiveRowHeight does.
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // The tree never opens or closes a family on the user's behalf; expansion follows the
    // coordinator's entries through expandShownFamilies and rowsInserted.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // The tree's selection model stays empty. Selected rows are known from isRowSelected and
    // painted by rowBackground.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    // Without tracking, move events would come only while a button is held, and the hovered row
    // would not follow the pointer.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // ensureRowVisible adds pixel distances to the scroll bar's value, which works only while the
    // bar counts in pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // One stop of the Tab key, and a click on a row brings the keyboard here as a click in the
    // grid does: the arrows go on from the clicked row.
    setFocusPolicy(Qt::StrongFocus);
    // Space opens the selected family's covers here as everywhere in the window.
    setProperty("leavesSpaceToCovers", true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);

    const FontLibraryViewModel& model = coordinator.viewModel();
    // A live size, present during a slider drag, wins over the settled font size.
    m_rowHeight = ListColumns::rowHeight(model.liveFontSizeValue.value_or(model.fontSize()));
    buildColumns();

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(widthSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ListTableView::saveColumnWidths);
    m_spinnerTimer.setInterval(Spinner::stepMs);
    connect(&m_spinnerTimer, &QTimer::timeout, this, &ListTableView::turnSpinners);
    // Connected after buildColumns, so the opening widths are not taken for a user's drag and do
    // not start a save.
    connect(m_header, &QHeaderView::sectionResized, this, &ListTableView::sectionResized);
    coordinator.setTable(this);
}

ListTableView::~ListTableView()
{
    // Setting a ticket to true cancels its request, as keepShownPreviews does for rows that scroll
    // away. An answer that still arrives finds its QPointer to the table null.
    for (const PreviewRenderer::Ticket& ticket : std::as_const(m_previewTickets)) {
        ticket->store(true);
    }
}

// ---- Columns

void ListTableView::buildColumns()
{
    // A definition's position in ListColumns::all() is also its header section and its slot in
    // m_widths. The array has seven slots and at() throws beyond them, so an eighth column needs a
    // larger array.
    const ListColumnWidths stored = ListColumnWidths::stored();
    // The header's own stretching and cascading stay off because fitPreviewColumn decides which
    // column takes up the slack.
    m_header->setStretchLastSection(false);
    m_header->setCascadingSectionResizes(false);
    const QList<ListColumnDefinition>& definitions = ListColumns::all();
    for (int i = 0; i < definitions.size(); ++i) {
        const ListColumnDefinition& definition = definitions.at(i);
        const int width = int(std::lround(ListColumns::openingWidth(definition, stored)));
        m_header->setSectionResizeMode(i, definition.resizable ? QHeaderView::Interactive
                                                               : QHeaderView::Fixed);
        m_header->resizeSection(i, width);
        m_widths.at(size_t(i)) = width;
    }
}

// Runs for the table's own resizes as well as for the user's, because resizeSection emits the
// signal before it returns. The flags m_fitting and m_adapting tell the two apart.
void ListTableView::sectionResized(int logicalIndex, int, int newSize)
{
    if (logicalIndex < 0 || logicalIndex >= int(m_widths.size())) {
        return;
    }
    // Hiding a section reports a size of 0, which must not replace the width the column will come
    // back with.
    if (!m_header->isSectionHidden(logicalIndex) && newSize > 0) {
        m_widths.at(size_t(logicalIndex)) = newSize;
    }
    if (!m_fitting && !m_adapting && !m_header->isSectionHidden(logicalIndex)) {
        // A drag by the user: never below the column's own minimum, and the table keeps
        // filling the window.
        const double minimum = ListColumns::all().at(logicalIndex).minWidth;
        // With a minimum of 60, a drag to 45 is put back to 60. The nested call made by
        // resizeSection records the 60 in m_widths and, since m_fitting is set, goes no further
        // than scheduling the save.
        if (newSize < minimum) {
            m_fitting = true;
            m_header->resizeSection(logicalIndex, int(minimum));
            m_fitting = false;
        }
        fitPreviewColumn(logicalIndex);
    }
    scheduleColumnWidthsSave();
}

// Makes the shown columns add up to the viewport's width. The argument names the column the user
// dragged, or is -1 when the window or the set of shown columns changed.
void ListTableView::fitPreviewColumn(int resizedColumn)
{
    const int width = viewport()->width();
    if (width <= 0 || m_fitting) {
        return;
    }
    m_fitting = true;
    // Positive for free space, negative for overflow; hidden sections add nothing to the header's
    // length. With a viewport of 900, a header of 840 and a preview of 300, the gap is 60 and the
    // preview grows to 360.
    const int gap = width - m_header->length();
    if (resizedColumn != ListCoordinator::previewColumn) {
        // The preview takes up what the window or another column gives or takes.
        const int preview = m_header->sectionSize(ListCoordinator::previewColumn);
        const int minimum = int(ListColumns::all().at(ListCoordinator::previewColumn).minWidth);
        // The minimum wins over an exact fit: a preview of 200 with a gap of -100 and a minimum of
        // 160 stops at 160, and the header stays 60 wider than the viewport, to be reached by
        // horizontal scrolling.
        m_header->resizeSection(ListCoordinator::previewColumn, std::max(minimum, preview + gap));
    } else {
        // The preview itself was dragged: the last column shown gives or takes the difference.
        for (int i = m_header->count() - 1; i > ListCoordinator::previewColumn; --i) {
            // Hidden columns are passed over, since resizing one would not close the gap on
            // screen.
            if (!m_header->isSectionHidden(i)) {
                const int minimum = int(ListColumns::all().at(i).minWidth);
                m_header->resizeSection(i, std::max(minimum, m_header->sectionSize(i) + gap));
                break;
            }
        }
    }
    m_fitting = false;
}

// Chooses the columns that fit the viewport, then lets the preview fill what is left. The flag
// stops a second run from starting inside the first, should hiding or resizing a section change
// the viewport.
void ListTableView::adaptColumnsToContainer()
{
    if (m_adapting) {
        return;
    }
    const int width = viewport()->width();
    if (width <= 0) {
        return;
    }
    m_adapting = true;
    // The choice rests on the stored widths and the viewport's width, not on the sizes the header
    // has at the moment.
    const QSet<QString> hidden = ListColumns::hiddenColumns(ListColumnWidths::stored(), width);
    const QList<ListColumnDefinition>& definitions = ListColumns::all();
    for (int i = 0; i < definitions.size(); ++i) {
        const bool hide = hidden.contains(definitions.at(i).id);
        if (m_header->isSectionHidden(i) != hide) {
            m_header->setSectionHidden(i, hide);
            if (!hide) {
                // A column coming back opens at the width it had.
                m_header->resizeSection(i, m_widths.at(size_t(i)));
            }
        }
    }
    // Comes after the hiding, as the gap depends on which sections are shown, and before
    // m_adapting is cleared, so the resize is not handled as a drag.
    fitPreviewColumn(-1);
    m_adapting = false;
    scheduleLeadCellLayout();
}

void ListTableView::scheduleColumnWidthsSave()
{
    // Starting a running timer restarts it, so a burst gives one write: resizes at 0, 100 and 200
    // ms are saved together at 500 ms.
    m_saveTimer.start();
}

// Can also be called directly to write at once; stopping the timer then drops the pending save,
// which would only repeat this one.
void ListTableView::saveColumnWidths()
{
    m_saveTimer.stop();
    // Starts from the stored record and replaces widths by column id, so whatever else the record
    // holds is carried over. A hidden column is saved with the width it last had on screen.
    ListColumnWidths widths = ListColumnWidths::stored();
    const QList<ListColumnDefinition>& definitions = ListColumns::all();
    for (int i = 0; i < definitions.size(); ++i) {
        widths.setWidth(definitions.at(i).id, m_widths.at(size_t(i)));
    }
    widths.store();
}

bool ListTableView::isColumnHidden(const QString& id) const
{
    const int i = ListColumns::indexOf(id);
    // An id that names no column counts as hidden.
    return i < 0 || m_header->isSectionHidden(i);
}

int ListTableView::columnWidth(const QString& id) const
{
    const int i = ListColumns::indexOf(id);
    // A hidden column gives the width it will return with, not 0; an unknown id gives 0.
    return i < 0 ? 0 : m_widths.at(size_t(i));
}

// ---- Rows

int ListTableView::rowAt(const QPoint& viewportPosition) const
{
    // Looks just inside the first column, wherever horizontal scrolling has put it, so only the
    // height of the position counts and a point right of the last column still finds its row.
    // Below the last row the answer is -1.
    const QModelIndex index = indexAt(QPoint(columnViewportPosition(0) + 1, viewportPosition.y()));
    return index.isValid() ? m_coordinator->rowForIndex(index) : -1;
}

// Starts at the row under the viewport's top edge and steps down through the rows the tree shows,
// which leaves out the styles of a closed family. With a height of 100, rows of 38 and 10 pixels
// scrolled off, the tops are -10, 28, 66 and 104: three rows are returned, and the fourth ends the
// walk.
QList<int> ListTableView::visibleRows() const
{
    QList<int> rows;
    if (!m_coordinator) {
        return rows;
    }
    QModelIndex index = indexAt(QPoint(columnViewportPosition(0) + 1, 0));
    const int height = viewport()->height();
    while (index.isValid()) {
        const QRect r = visualRect(index);
        if (r.top() >= height) {
            break;
        }
        rows.append(m_coordinator->rowForIndex(index));
        index = indexBelow(index);
    }
    return rows;
}

// Spans the viewport's width whatever the columns take up. A row scrolled away still has a
// rectangle, with a top below 0 or past the height, while a row the tree does not show gives a
// null one.
QRect ListTableView::rowRect(int row) const
{
    const QRect r = visualRect(m_coordinator->indexForRow(row, 0));
    return r.isValid() ? QRect(0, r.top(), viewport()->width(), r.height()) : QRect();
}

void ListTableView::rowsWereRebuilt()
{
    // Families are opened first, because the refresh walks the rows as the tree shows them and
    // would otherwise miss the styles.
    expandShownFamilies();
    refreshVisibleRows();
}

void ListTableView::expandShownFamilies()
{
    const int tops = m_coordinator->rowCount();
    for (const ListCoordinator::Entry& entry : m_coordinator->entries()) {
        // An entry whose topRow lies past the model's present top-level rows is skipped, as there
        // is no row to open yet.
        if (entry.expanded && entry.topRow < tops) {
            expand(m_coordinator->index(entry.topRow, 0));
        }
    }
}

void ListTableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The tree must take in the new rows before their parent can be opened. A valid parent means
    // styles were added under a family, and they are shown at once.
    QTreeView::rowsInserted(parent, start, end);
    if (parent.isValid()) {
        expand(parent);
    }
    scheduleLeadCellLayout();
}

// The selection is followed before the controls are placed, since layoutLeadCells marks the
// control of the current row.
void ListTableView::refreshVisibleRows()
{
    viewport()->update();
    followSelection();
    layoutLeadCells();
}

// Updates both halves of a row: the painted cells through the viewport and the first column's
// control, if the row has one at the moment.
void ListTableView::refreshRow(int row)
{
    const QRect r = rowRect(row);
    if (!r.isEmpty()) {
        viewport()->update(r);
    }
    if (ListLeadCell* cell = m_bound.value(row)) {
        cell->configure(row, m_coordinator);
    }
}

void ListTableView::sortIndicatorChanged()
{
    m_header->sortChanged();
}

void ListTableView::applyLiveRowHeight()
{
    if (!m_coordinator) {
        return;
    }
    const FontLibraryViewModel& model = m_coordinator->viewModel();
    const double height =
        ListColumns::rowHeight(model.liveFontSizeValue.value_or(model.fontSize()));
    // A full layout is asked for only when the height differs. The refresh below runs either way,
    // so a size change that leaves the height as it was still reaches the rows.
    if (height != m_rowHeight) {
        m_rowHeight = height;
        doItemsLayout();
    }
    refreshVisibleRows();
}

// ---- Row controls

void ListTableView::scheduleLeadCellLayout()
{
    // Any number of calls in one turn of the event loop leads to a single pass.
    if (m_leadLayoutScheduled) {
        return;
    }
    m_leadLayoutScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct layoutLeadCells in the meantime clears the flag, and the queued pass then
            // has nothing left to do.
            if (m_leadLayoutScheduled) {
                layoutLeadCells();
            }
        },
        Qt::QueuedConnection);
}

// Unbinds the control from its row and keeps it hidden for reuse. It stays a child of the
// viewport, which owns it both in the pool and in use.
void ListTableView::releaseLeadCell(int row)
{
    ListLeadCell* cell = m_bound.take(row);
    if (!cell) {
        return;
    }
    cell->configure(-1, nullptr);
    cell->hide();
    m_free.append(cell);
}

// Matches the pool to the rows on screen. Controls of departed rows are released before new rows
// are served, so a scroll from rows 0–9 to 1–10 hands row 0's control to row 10 and creates none.
void ListTableView::layoutLeadCells()
{
    m_leadLayoutScheduled = false;
    if (!m_coordinator) {
        return;
    }
    const QList<int> rows = visibleRows();
    const QSet<int> shown(rows.begin(), rows.end());
    // keys() gives a separate list, which is needed because releaseLeadCell removes entries from
    // m_bound during the loop.
    for (const int row : m_bound.keys()) {
        if (!shown.contains(row)) {
            releaseLeadCell(row);
        }
    }
    const int x = columnViewportPosition(ListCoordinator::leadColumn);
    const int width = m_header->sectionSize(ListCoordinator::leadColumn);
    for (const int row : rows) {
        ListLeadCell* cell = m_bound.value(row);
        if (!cell) {
            if (m_free.isEmpty()) {
                cell = new ListLeadCell(viewport());
                // The control covers part of the row, so its Enter events are watched to keep the
                // row hovered; see eventFilter.
                cell->installEventFilter(this);
            } else {
                cell = m_free.takeLast();
            }
            m_bound.insert(row, cell);
        }
        const QRect r = rowRect(row);
        const QRect geometry(x, r.top(), width, r.height());
        if (cell->geometry() != geometry) {
            cell->setGeometry(geometry);
        }
        // Done for controls that kept their row number too, since after a reload the same number
        // can stand for another font.
        cell->configure(row, m_coordinator);
        KeyboardCurrentItem::setCurrent(cell, row == m_currentRow);
        cell->show();
    }
    for (ListLeadCell* cell : std::as_const(m_free)) {
        KeyboardCurrentItem::setCurrent(cell, false);
    }
    // The same list of rows decides which catalogue tasks and previews are kept. The signal comes
    // last, when controls and previews agree with the screen.
    m_coordinator->pruneGoogleTasks(rows);
    keepShownPreviews(rows);
    Q_EMIT rowsLaidOut();
}

// ---- Catalogue rows on their way to a font

bool ListTableView::showsSpinner(int row) const
{
    // True for a catalogue row that has no font yet and whose family is not among the failed ones,
    // so both an arrived font and a failure end the indicator.
    const ListCoordinator::Entry* entry = m_coordinator ? m_coordinator->entry(row) : nullptr;
    if (!entry || entry->kind != ListCoordinator::Entry::Kind::google || m_coordinator->font(row)) {
        return false;
    }
    const GoogleFont* google = m_coordinator->googleFont(row);
    return google && !m_coordinator->googleFailed().contains(google->family);
}

void ListTableView::keepSpinnersTurning()
{
    // Starting an active timer would put off its next tick, and frequent calls could then hold the
    // indicator still.
    if (!m_spinnerTimer.isActive()) {
        m_spinnerTimer.start();
    }
}

void ListTableView::turnSpinners()
{
    // Twelve steps make a full turn; from 330 the angle goes back to 0.
    m_spinnerAngle = (m_spinnerAngle + 30) % 360;
    bool any = false;
    const int x = columnViewportPosition(ListCoordinator::previewColumn);
    const int width = m_header->sectionSize(ListCoordinator::previewColumn);
    for (const int row : visibleRows()) {
        if (showsSpinner(row)) {
            any = true;
            const QRect r = rowRect(row);
            // Repaints the preview cell alone, not the whole row, on each tick.
            viewport()->update(QRect(x, r.top(), width, r.height()));
        }
    }
    if (!any) {
        m_spinnerTimer.stop();
    }
}

// ---- Previews

std::shared_ptr<const PreviewLine> ListTableView::previewLine(const PreviewLineKey& key)
{
    // Looks among the held lines first, then in the renderer's cache, and asks for the line last.
    // A null result means it is on its way, and its arrival repaints the viewport.
    if (const auto held = m_shownLines.constFind(key); held != m_shownLines.constEnd()) {
        return *held;
    }
    std::shared_ptr<const PreviewLine> line = PreviewRenderer::shared().cachedLine(key);
    if (line) {
        m_shownLines.insert(key, line);
    } else {
        requestPreview(key);
    }
    return line;
}

void ListTableView::requestPreview(const PreviewLineKey& key)
{
    // A ticket stays in the map while its request is open, so repainting a waiting row does not
    // ask twice.
    if (m_previewTickets.contains(key)) {
        return;
    }
    const PreviewRenderer::Ticket ticket = PreviewRenderer::newTicket();
    // Stored before the request goes out, so the answer finds a ticket to remove however soon it
    // comes.
    m_previewTickets.insert(key, ticket);
    m_requestedTexts.append(key.text);
    QPointer<ListTableView> self(this);
    // The answer is held at once: a line the renderer does not cache (a file that cannot be
    // read, drawn in the interface font) or one its cache let go meanwhile is drawn all the same.
    PreviewRenderer::shared().requestLine(key, std::nullopt, viewport(), ticket,
                                          [self, key](std::shared_ptr<const PreviewLine> line) {
                                              if (self) {
                                                  self->m_previewTickets.remove(key);
                                                  self->m_shownLines.insert(key, std::move(line));
                                                  self->viewport()->update();
                                              }
                                          });
}

void ListTableView::keepShownPreviews(const QList<int>& rows)
{
    if (m_previewTickets.isEmpty() && m_shownLines.isEmpty()) {
        return;
    }
    // The keys are worked out afresh from the column's present width, so a held line is kept only
    // if a row on screen would ask for that same key now.
    const int cellWidth = m_header->sectionSize(ListCoordinator::previewColumn);
    QSet<PreviewLineKey> shown;
    for (const int row : rows) {
        if (const auto preview =
                ListCellDelegate::previewFor(*m_coordinator, row, this, cellWidth)) {
            shown.insert(preview->key);
        }
    }
    for (auto it = m_previewTickets.begin(); it != m_previewTickets.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            // Cancels the request before its ticket is forgotten. A row that scrolls back finds no
            // ticket and asks again.
            it.value()->store(true);
            it = m_previewTickets.erase(it);
        }
    }
    m_shownLines.removeIf([&](const auto& held) { return !shown.contains(held.key()); });
}

// ---- Painting

QColor ListTableView::rowBackground(int row) const
{
    // Selection comes before hover, and hover before the stripe, so a selected row keeps its color
    // under the pointer.
    if (m_coordinator->isRowSelected(row)) {
        QColor accent = Palette::accent(this);
        accent.setAlphaF(0.15f);
        return accent;
    }
    if (row == m_coordinator->hoveredRow()) {
        QColor hover = Palette::selectedContentBackground(this);
        hover.setAlphaF(0.6f);
        return hover;
    }
    const ListCoordinator::Entry* entry = m_coordinator->entry(row);
    if (entry && !entry->zebraEven) {
        return Palette::isDark(this) ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8);
    }
    // An alpha of 0 tells drawRow to fill nothing.
    return Qt::transparent;
}

void ListTableView::paintEvent(QPaintEvent* event)
{
    {
        // The braces end this painter before the tree opens its own, as a widget can have just one
        // active painter at a time. The focus ring is drawn afterwards, on top of the cells.
        QPainter painter(viewport());
        painter.fillRect(event->rect(), Palette::contentBackground(this));
    }
    QTreeView::paintEvent(event);
    if (showsFocusRing()) {
        QPainter painter(viewport());
        FocusRing::draw(painter, QRectF(rowRect(m_currentRow)).adjusted(2, 0, -2, 0), 6, this);
    }
}

void ListTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const int row = m_coordinator->rowForIndex(index);
    const QColor background = rowBackground(row);
    if (background.alpha() > 0) {
        // Filled across the viewport, so the color also covers any space beyond the last column.
        painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()),
                          background);
    }
    QStyleOptionViewItem plain = option;
    // With these states removed, the style adds no highlight of its own over the background just
    // painted.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    QTreeView::drawRow(painter, plain, index);
}

// ---- Pointer

bool ListTableView::viewportEvent(QEvent* event)
{
    // The pointer has left the rows, and no further move event would clear the hover.
    if (event->type() == QEvent::Leave && m_coordinator) {
        m_coordinator->setHoveredRow(-1);
    }
    return QTreeView::viewportEvent(event);
}

bool ListTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter && m_coordinator) {
        if (auto* cell = qobject_cast<ListLeadCell*>(watched)) {
            // The control knows its row from its last configure, so no position has to be looked
            // up.
            m_coordinator->setHoveredRow(cell->row());
        }
    }
    return QTreeView::eventFilter(watched, event);
}

// Only notes where the press fell; the click is made on release. The tree's own handler is not
// called, so it neither selects nor moves its current cell.
void ListTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_pressedRow = rowAt(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
    m_dragStarted = false;
    event->accept();
}

void ListTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // No action of its own: the second click is one more click.
    mousePressEvent(event);
}

void ListTableView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_coordinator) {
        m_coordinator->setHoveredRow(rowAt(position));
    }
    // A drag starts once the horizontal and vertical distances together reach the platform's
    // limit: with a limit of 10, 6 across and 4 down is enough.
    if ((event->buttons() & Qt::LeftButton) && m_pressedRow >= 0 && !m_dragStarted &&
        (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // Set before startDrag, which does not return until the drop, so that a release arriving
        // afterwards is not taken for a click.
        m_dragStarted = true;
        startDrag(Qt::CopyAction);
    }
    event->accept();
}

void ListTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    if (event->button() != Qt::LeftButton || m_dragStarted || pressed < 0 || !m_coordinator) {
        return;
    }
    // Letting go over another row cancels the click.
    if (rowAt(event->position().toPoint()) == pressed) {
        m_coordinator->rowClicked(pressed, event->modifiers());
    }
}

// Drags the pressed row, which need not be the selected one. Without mime data for the row no drag
// begins; otherwise the QDrag takes ownership of the data.
void ListTableView::startDrag(Qt::DropActions)
{
    const int row = m_pressedRow;
    if (!m_coordinator || row < 0) {
        return;
    }
    QMimeData* data = m_coordinator->mimeData({m_coordinator->indexForRow(row)});
    if (!data) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QRect r = rowRect(row);
    if (!r.isEmpty()) {
        // A row partly scrolled away is pictured only as far as it is visible.
        const QPixmap snapshot = viewport()->grab(r.intersected(viewport()->rect()));
        drag->setPixmap(snapshot);
        drag->setHotSpot(m_pressPosition - r.topLeft());
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The drag may have swallowed the mouse release, so the press is ended here.
    m_pressedRow = -1;
}

void ListTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!showRowMenu(rowAt(event->pos()), event->globalPos())) {
        // Without a menu for the place, the event is left to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

QMenu* ListTableView::showRowMenu(int row, const QPoint& globalPosition)
{
    QMenu* menu = row >= 0 && m_coordinator ? m_coordinator->contextMenu(row, this) : nullptr;
    if (!menu) {
        return nullptr;
    }
    // popup returns at once, so the menu and its row are remembered for openMenu. The pointer
    // turns null when the menu is deleted, and openMenu then gives null.
    m_menu = menu;
    m_menuRow = row;
    menu->popup(globalPosition);
    return menu;
}

QMenu* ListTableView::openMenu(int row) const
{
    return m_menu && m_menuRow == row && row >= 0 ? m_menu.data() : nullptr;
}

// ---- Layout

void ListTableView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Placed at once rather than queued, so rows coming into view have their controls in the same
    // turn.
    layoutLeadCells();
}

void ListTableView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Columns are settled before the controls, which take their position and width from the
    // header. The direct layout also makes the pass queued by adaptColumnsToContainer unnecessary.
    adaptColumnsToContainer();
    layoutLeadCells();
}

void ListTableView::updateGeometries()
{
    QTreeView::updateGeometries();
    // Queued because the tree can call this in the middle of its own layout, before the rows have
    // their final places.
    scheduleLeadCellLayout();
}

// ---- Keyboard

std::optional<int> ListTableView::selectedRow() const
{
    if (!m_coordinator) {
        return std::nullopt;
    }
    // No value is given when nothing is selected or when no row shows the selected font.
    const std::optional<Font> font = m_coordinator->viewModel().selectedFont();
    if (!font) {
        return std::nullopt;
    }
    // A family row and its first style's row show the same font: the row the keyboard is on
    // keeps it.
    if (m_currentRow >= 0 && m_coordinator->isRowSelected(m_currentRow)) {
        if (const std::optional<Font> current = m_coordinator->font(m_currentRow);
            current && current->id() == font->id()) {
            return m_currentRow;
        }
    }
    return m_coordinator->rowForFontID(font->id());
}

int ListTableView::firstVisibleRow() const
{
    const QList<int> rows = visibleRows();
    return rows.isEmpty() ? -1 : rows.first();
}

bool ListTableView::showsFocusRing() const
{
    // The row is checked against the count because the list can shrink before followSelection
    // corrects m_currentRow.
    return m_keyboardUsed && hasFocus() && m_currentRow >= 0 &&
           m_currentRow < (m_coordinator ? m_coordinator->rowCountAll() : 0);
}

void ListTableView::followSelection()
{
    if (const std::optional<int> row = selectedRow()) {
        // Without a selected row the current row stays where it is, cut to the list's end: row 12
        // in a list now 8 long becomes 7, and in an empty list -1.
        setCurrentRow(*row);
    } else if (m_coordinator && m_currentRow >= m_coordinator->rowCountAll()) {
        setCurrentRow(m_coordinator->rowCountAll() - 1);
    }
}

// Moves the keyboard's mark without selecting or scrolling; goToRow does all three. An unchanged
// row returns early and is not announced again.
void ListTableView::setCurrentRow(int row)
{
    if (row == m_currentRow) {
        return;
    }
    m_currentRow = row;
    for (auto it = m_bound.constBegin(); it != m_bound.constEnd(); ++it) {
        KeyboardCurrentItem::setCurrent(it.value(), it.key() == m_currentRow);
    }
    viewport()->update();
    if (hasFocus()) {
        scheduleAnnouncement();
    }
}

void ListTableView::goToRow(int row, Qt::KeyboardModifiers modifiers)
{
    // Callers may pass -1 or a row past the end, as Enter does when there is no current row;
    // nothing happens then.
    if (!m_coordinator || row < 0 || row >= m_coordinator->rowCountAll()) {
        return;
    }
    m_coordinator->rowClicked(row, modifiers);
    setCurrentRow(row);
    ensureRowVisible(row);
    // Gives a row just scrolled into view its control before the queued announcement looks for
    // one.
    layoutLeadCells();
}

void ListTableView::ensureRowVisible(int row)
{
    scrollTo(m_coordinator->indexForRow(row), QAbstractItemView::EnsureVisible);
    // The table's own scroll may leave the last pixel of the row under the edge.
    const QRect r = rowRect(row);
    // The last visible pixel is height - 1: in a viewport of 400, a row whose bottom is 409 moves
    // the bar by 10, and one with its top at -6 moves it back by 6.
    if (r.isValid() && r.bottom() >= viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() -
                                      viewport()->height() + 1);
    } else if (r.isValid() && r.top() < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top());
    }
}

void ListTableView::showRowMenuFromKeyboard()
{
    if (!m_coordinator || m_currentRow < 0) {
        return;
    }
    // The row may have been scrolled away, so it is brought back first and the menu opens beside
    // it.
    ensureRowVisible(m_currentRow);
    const QRect r = rowRect(m_currentRow);
    if (QMenu* menu = showRowMenu(m_currentRow,
                                  viewport()->mapToGlobal(QPoint(r.left() + 48, r.center().y())))) {
        KeyboardCurrentItem::activateFirstItem(menu);
    }
}

void ListTableView::scheduleAnnouncement()
{
    if (m_announcementScheduled) {
        return;
    }
    // The row is read when the queued call runs, so several quick moves in one turn announce just
    // the last.
    m_announcementScheduled = true;
    // After the turn that moved the keyboard: the list's own focus event comes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcementScheduled = false;
            ListLeadCell* cell = m_bound.value(m_currentRow);
            // Nothing is said if focus has gone, the row has no control, or this control was the
            // last one announced.
            if (!hasFocus() || !cell || cell == m_announcedCell || !m_coordinator) {
                return;
            }
            m_announcedCell = cell;
            KeyboardCurrentItem::announce(cell, m_coordinator->isRowSelected(m_currentRow));
        },
        Qt::QueuedConnection);
}

void ListTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Past the tree's own handling, which tells screen readers of its current cell by the
    // tree's numbering of cells: the list's interface has rows as its children's children, and
    // the number named no child of it. The rows tell of the keyboard themselves.
    QAbstractItemView::currentChanged(current, previous);
}

void ListTableView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    if (m_coordinator) {
        // The arrows now belong to the rows, whichever area was clicked last.
        m_coordinator->viewModel().setKeyboardZone(KeyboardZone::grid);
    }
    // A click also brings focus, but the click itself picks the row; only a keyboard entry picks
    // one here and turns the ring on.
    if (m_coordinator && KeyboardCurrentItem::isKeyboardEntry(event->reason())) {
        m_keyboardUsed = true;
        // The keyboard enters at the selected row, or selects the first row on screen.
        if (const std::optional<int> row = selectedRow()) {
            setCurrentRow(*row);
            ensureRowVisible(*row);
        } else if (const int first = firstVisibleRow(); first >= 0) {
            // A row without a font, such as a catalogue row still being fetched, becomes current
            // without being clicked.
            if (m_coordinator->font(first)) {
                goToRow(first, Qt::NoModifier);
            } else {
                setCurrentRow(first);
            }
        }
    }
    // Forgets the last announcement, so entering the list announces its row even if it is the one
    // spoken before.
    m_announcedCell = nullptr;
    scheduleAnnouncement();
    viewport()->update();
}

void ListTableView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    // For the reasons isLentAway accepts, the flag is kept and the ring returns with the focus,
    // without another key press.
    if (!KeyboardCurrentItem::isLentAway(event->reason())) {
        m_keyboardUsed = false;
    }
    m_announcedCell = nullptr;
    viewport()->update();
}

void ListTableView::keyPressEvent(QKeyEvent* event)
{
    if (!m_coordinator) {
        QTreeView::keyPressEvent(event);
        return;
    }
    m_keyboardUsed = true;
    viewport()->update();
    // Drops the keypad flag, so Enter and the arrows on the number pad count as having no
    // modifier.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    const int rows = m_coordinator->rowCountAll();
    if (KeyboardCurrentItem::asksForMenu(event)) {
        showRowMenuFromKeyboard();
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A double click in the list is two clicks.
        goToRow(m_currentRow, Qt::NoModifier);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        int target = m_currentRow;
        if (key == Qt::Key_Home) {
            target = 0;
        } else if (key == Qt::Key_End) {
            target = rows - 1;
        } else if (m_currentRow < 0) {
            // With no current row, both arrows begin at the first row on screen instead of at
            // either end of the list.
            target = firstVisibleRow();
        } else {
            target += key == Qt::Key_Up ? -1 : 1;
        }
        // At the ends nothing moves: Up on row 0 gives -1. The key is accepted all the same, so
        // neither the tree nor a parent acts on it.
        if (target >= 0 && target < rows && target != m_currentRow) {
            goToRow(target, modifiers);
        }
        event->accept();
        return;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && modifiers == Qt::NoModifier) {
        const ListCoordinator::Entry* entry = m_coordinator->entry(m_currentRow);
        // Left acts on an open family and Right on a closed one; a family with fewer than two
        // styles does not react.
        if (entry && entry->kind == ListCoordinator::Entry::Kind::parent && entry->count >= 2 &&
            entry->expanded == (key == Qt::Key_Left)) {
            if (const std::optional<QString> family = m_coordinator->familyName(m_currentRow)) {
                m_coordinator->toggleExpanded(*family);
            }
        } else if (entry && entry->kind == ListCoordinator::Entry::Kind::child &&
                   key == Qt::Key_Left) {
            // From a style back to its family's row.
            int parent = m_currentRow;
            // Rows are flat, so the family is the nearest row above that is not a style: with a
            // family at 4 and styles at 5 to 7, Left on 7 goes to 4.
            while (parent > 0 &&
                   m_coordinator->entry(parent)->kind == ListCoordinator::Entry::Kind::child) {
                --parent;
            }
            goToRow(parent, Qt::NoModifier);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace vantyr
