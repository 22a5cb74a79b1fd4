#pragma once

#include "ui/sidebar/SidebarDragDrop.h"
#include "ui/sidebar/SidebarRows.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vantyr {

class FontLibraryViewModel;
class SidebarView;
class SourceTreeNode;
class Tooltip;

// The row of one folder of the source tree: chevron, folder icon, name, family count and, on a
// source row, the menu button that shows under the pointer. It is a drag source (source rows)
// and a drop target for source drags and files.
class FolderRow : public SidebarRow {
    Q_OBJECT
public:
    FolderRow(SourceTreeNode& node, QWidget* parent);

    bool isBadgeShown() const override;
    SourceTreeNode& node() const { return m_node; }
    SidebarDropZone dropZone() const { return m_zone; }
    void setDropZone(SidebarDropZone zone);
    QAbstractButton* chevron() const { return m_chevron; }
    QToolButton* menuButton() const { return m_menuButton; }
    void updateDecorations();
    // What the row's folder is: there; a source that is not there (missing, its volume not
    // mounted), whose title the node draws in the secondary style and whose state a screen
    // reader hears; or a source that does not answer, drawn as one that is not there, with a
    // mark in the trailing area (the menu button in its place under the pointer) and the state
    // told to screen readers and in the row's tooltip.
    enum class State { present, missing, notAnswering };
    void setState(State state);
    State state() const { return m_state; }
    bool isNotAnswering() const { return m_state == State::notAnswering; }
    // Where the mark stands in the row.
    QRect stateMarkRect() const;

protected:
    void paintOverlay(QPainter& painter) override;
    void retranslateState() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SidebarDropZone zoneFor(const QDropEvent* event) const;

    SourceTreeNode& m_node;
    QAbstractButton* m_chevron = nullptr;
    QToolButton* m_menuButton = nullptr;
    QColor m_menuTint;
    State m_state = State::present;
    QPointer<Tooltip> m_stateTip;
    // What screen readers were last told of the row's tree: whether it opens, and is open.
    bool m_toldExpandable = false;
    bool m_toldExpanded = false;
    SidebarDropZone m_zone = SidebarDropZone::none;
    QPoint m_pressPos;
    bool m_pressed = false;
};

// One folder of the source tree with the rows of its subfolders below it. The tree is built
// lazily: a node lists its own folder's subfolders (one level, in the background) when it is
// first shown, and again after every library rebuild; it shows only the subfolders that hold
// fonts (all of them while its source is paused), and none when its single such subfolder holds
// every family of the folder.
class SourceTreeNode : public QWidget {
    Q_OBJECT
public:
    SourceTreeNode(SidebarView& sidebar, const QUrl& folder, int depth, bool isRoot,
                   bool isSyncPaused, QWidget* parent = nullptr);
    ~SourceTreeNode() override;

    // What a click on a source row, its Rename item and its Remove item do.
    std::function<void()> onTap;
    std::function<void()> onRename;
    std::function<void()> onRequestRemove;

    const QUrl& folder() const { return m_folder; }
    int depth() const { return m_depth; }
    bool isRoot() const { return m_isRoot; }
    FolderRow* row() const { return m_row; }
    FontLibraryViewModel& viewModel() const;
    SidebarView& sidebar() const { return m_sidebar; }

    bool didScan() const { return m_didScan; }
    const QList<QUrl>& subfolders() const { return m_subfolders; }
    const QList<QUrl>& visibleSubfolders() const { return m_visibleSubfolders; }
    bool isExpanded() const;
    bool isPaused() const;
    // False while the node's source does not answer: it is not listed then.
    bool answers() const;
    bool hasVisibleChildren() const { return m_didScan && !m_visibleSubfolders.isEmpty(); }
    bool isSelected() const;
    qint64 count() const;
    QString title() const;
    SourceTreeNode* childNode(const QUrl& folder) const { return m_children.value(folder); }
    // The node of the folder this one lies in; none for a source.
    SourceTreeNode* parentNode() const;

    void scanSubfoldersIfNeeded();
    void toggleExpanded();
    void rescanAfterTreeChange();
    void updateVisibleSubfolders();
    void refreshSource();
    void revealInFileManager();
    void copyPath();
    void selectSubfolder(const QUrl& url);
    // The source menu of a source row, or "Show in File Manager" and "Copy Path" of a subfolder.
    QMenu* makeMenu(QWidget* parent);
    void setSyncPaused(bool paused);
    // Redraws the row from the model: title, colours, selection, count, icons.
    void refreshRow();

    // The subfolders of `path`, one level, hidden ones left out, links to folders included,
    // sorted by name in the user's locale (stable). Empty when the folder cannot be listed.
    static QList<QUrl> listSubfolders(const QString& path);
    // Tests slow the listing down or count it.
    static void setListingFunctionForTesting(std::function<QList<QUrl>(const QString&)> list);

Q_SIGNALS:
    // A listing's result has been applied (tests wait for it).
    void listingApplied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startListing();
    void applyListing(const QList<QUrl>& folders);
    void syncChildren();

    SidebarView& m_sidebar;
    QUrl m_folder;
    int m_depth = 0;
    bool m_isRoot = false;
    bool m_isSyncPaused = false;
    QList<QUrl> m_subfolders;
    QList<QUrl> m_visibleSubfolders;
    bool m_didScan = false;
    quint64 m_listGeneration = 0;
    FolderRow* m_row = nullptr;
    QWidget* m_childBox = nullptr;
    QVBoxLayout* m_childLayout = nullptr;
    QHash<QUrl, SourceTreeNode*> m_children;
};

} // namespace vantyr
