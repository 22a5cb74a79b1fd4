#pragma once

#include "ui/cards/PreviewRenderer.h"
#include "ui/list/ListColumns.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <optional>

class QMenu;

namespace vantyr {

class FlatHeaderView;
class ListCoordinator;
class ListLeadCell;

// The list's table: the coordinator's rows under a flat header, one row height for all rows
// that follows the preview size, stored column widths, columns given up in a narrow window, and
// row backgrounds painted from the library model's selection, the pointer and the stripes.
//
// The text, preview and format cells are painted; the controls of the first column are a pool
// of small widgets laid over the rows on screen, rebound as the table scrolls, so that only the
// rows on screen cost anything and each control is a real button to the keyboard and to screen
// readers.
class ListTableView : public QTreeView {
    Q_OBJECT
public:
    // A column resize is written to the preferences this long after the last one of a burst.
    static constexpr int widthSaveDelayMs = 300;
    static constexpr int headerHeight = 40;
    // The side of the catalogue rows' loading indicator.
    static constexpr int spinnerSize = 16;

    explicit ListTableView(ListCoordinator& coordinator, QWidget* parent = nullptr);
    ~ListTableView() override;

    ListCoordinator& coordinator() const { return *m_coordinator; }
    FlatHeaderView* flatHeader() const { return m_header; }

    // ---- What the coordinator asks
    void rowsWereRebuilt();
    void refreshVisibleRows();
    void refreshRow(int row);
    void sortIndicatorChanged();

    // ---- Rows on screen
    int rowAt(const QPoint& viewportPosition) const;
    // The coordinator's rows that intersect the viewport, in display order.
    QList<int> visibleRows() const;
    QRect rowRect(int row) const;
    const QHash<int, ListLeadCell*>& boundLeadCells() const { return m_bound; }
    ListLeadCell* leadCell(int row) const { return m_bound.value(row); }
    int leadCellPoolSize() const { return int(m_bound.size() + m_free.size()); }

    // ---- Row height
    double currentRowHeight() const { return m_rowHeight; }
    // The model's live preview size changed (a slider drag or a new size).
    void applyLiveRowHeight();

    // ---- Columns
    void adaptColumnsToContainer();
    void scheduleColumnWidthsSave();
    void saveColumnWidths();
    bool isColumnHidden(const QString& id) const;
    int columnWidth(const QString& id) const;
    bool hasPendingWidthSave() const { return m_saveTimer.isActive(); }

    // ---- Previews
    // The line of a preview on screen: the table holds the lines of its rows on screen, so that
    // whatever the renderer's cache lets go of, a row never asks again for the line it shows.
    // A line neither held nor cached is asked for (requestPreview) and nothing is given.
    std::shared_ptr<const PreviewLine> previewLine(const PreviewLineKey& key);
    qsizetype heldPreviewCount() const { return m_shownLines.size(); }
    // Asks the renderer for a preview line of a row on screen, once per line; the viewport
    // redraws when it arrives.
    void requestPreview(const PreviewLineKey& key);
    // Texts of every preview line asked for since the last clear (tests of what is asked).
    const QStringList& requestedPreviewTexts() const { return m_requestedTexts; }
    void clearRequestedPreviews() { m_requestedTexts.clear(); }
    qsizetype pendingPreviewCount() const { return m_previewTickets.size(); }

    // ---- Catalogue rows on their way to a font
    // A catalogue row whose family is being fetched shows a turning indicator in its preview.
    bool showsSpinner(int row) const;
    int spinnerAngle() const { return m_spinnerAngle; }
    // Keeps the indicators turning while a row on screen shows one; they stop by themselves.
    void keepSpinnersTurning();
    bool spinnersTurning() const { return m_spinnerTimer.isActive(); }

    // ---- Keyboard
    // The list is one stop of the Tab key, which a click on a row also brings here. Its
    // current row is the row of the selected font, or the row the arrows reached where nothing
    // is selected; the keyboard enters there or at the first row on screen. Up and down select
    // the next row (Shift extends), right and left show and hide a family's styles, Enter does
    // what a click does, Shift+F10 and the menu key open the row's menu.
    int currentRow() const { return m_currentRow; }
    bool showsFocusRing() const;

    // ---- The row's menu
    // Opens the menu of `row` at `globalPosition`; null for a row without one.
    QMenu* showRowMenu(int row, const QPoint& globalPosition);
    // The menu of `row` while it is open or closing, else null. Screen readers reach a pop-up
    // only through the row it belongs to.
    QMenu* openMenu(int row) const;

Q_SIGNALS:
    // After every placement of the row controls (scrolls, reloads, size changes).
    void rowsLaidOut();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void buildColumns();
    void layoutLeadCells();
    void scheduleLeadCellLayout();
    void releaseLeadCell(int row);
    void expandShownFamilies();
    void fitPreviewColumn(int resizedColumn);
    void sectionResized(int logicalIndex, int oldSize, int newSize);
    // Lets go of the lines, and cancels the requests, of rows no longer on screen.
    void keepShownPreviews(const QList<int>& rows);
    QColor rowBackground(int row) const;
    void turnSpinners();
    // The row of the selected font, when a row shows it.
    std::optional<int> selectedRow() const;
    int firstVisibleRow() const;
    void followSelection();
    void setCurrentRow(int row);
    // Selects the row as a click does, keeps it on screen and makes it current.
    void goToRow(int row, Qt::KeyboardModifiers modifiers);
    void ensureRowVisible(int row);
    void showRowMenuFromKeyboard();
    void scheduleAnnouncement();

    QPointer<ListCoordinator> m_coordinator;
    FlatHeaderView* m_header = nullptr;
    double m_rowHeight = 38;
    bool m_adapting = false;
    bool m_fitting = false;
    bool m_userResizing = false;
    QTimer m_saveTimer;
    // The width each column had when last shown, hidden ones included.
    std::array<int, 7> m_widths{};

    QHash<int, ListLeadCell*> m_bound;
    QList<ListLeadCell*> m_free;
    bool m_leadLayoutScheduled = false;

    QHash<PreviewLineKey, PreviewRenderer::Ticket> m_previewTickets;
    QHash<PreviewLineKey, std::shared_ptr<const PreviewLine>> m_shownLines;
    QStringList m_requestedTexts;

    QTimer m_spinnerTimer;
    int m_spinnerAngle = 0;

    // A press that may become a click or a drag.
    int m_pressedRow = -1;
    QPoint m_pressPosition;
    bool m_dragStarted = false;

    QPointer<QMenu> m_menu;
    int m_menuRow = -1;

    int m_currentRow = -1;
    bool m_keyboardUsed = false;
    bool m_announcementScheduled = false;
    QPointer<QWidget> m_announcedCell;
};

} // namespace vantyr
