#pragma once

#include "library/KeyboardZone.h"
#include "persistence/SidebarSelection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QScrollArea;
class QWidget;

namespace vantyr {

class FontLibraryViewModel;
class SidebarView;
class SourceTreeNode;

// The sidebar's list as one Tab stop, as the card grid is one: the row of the selection is the
// keyboard's current row with the focus ring around it whenever the list has the keyboard, and
// Shift+F10 or the menu key opens that row's menu (the list's own for a row without one). With the
// keyboard in the list the arrows work it as a tree, as GNOME's and KDE's trees do: Up and Down
// walk the rows that show, the folders of an open source tree included; Right opens a closed folder
// and then goes to its first folder, Left closes an open folder and goes from a closed one to its
// parent. (The window's arrow keys walk the top rows from anywhere else.) Screen readers hear each
// new current row as a focus change, and a folder opening or closing as its state.
class SidebarKeyboard : public QObject {
    Q_OBJECT
public:
    SidebarKeyboard(SidebarView& sidebar, QScrollArea* list);

    // What screen readers are told of the rows. Installed before the first row is made: a row's
    // first announcement fixes what Qt tells of it.
    static void installAccessibility();

    // The row the keyboard is on while the arrows walk the sidebar: the shown row of the
    // selection, if one shows it.
    QWidget* currentRow() const { return m_current.data(); }

    // The items the arrows walk, in the order the list shows them: each source is followed by
    // the folders of its tree that show.
    QList<SidebarSelection> shownItems() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSync();
    void sync();
    // Tells screen readers of the current row after the turn, past Qt's word of the list itself.
    void scheduleAnnouncement();
    QWidget* findSelectedRow() const;
    void openMenu();
    void retranslate();
    void walk(ArrowDirection direction);
    void openOrEnter();
    void closeOrLeave();
    // The node whose row shows the selection, when a folder row does.
    SourceTreeNode* selectedNode() const;

    SidebarView& m_sidebar;
    FontLibraryViewModel& m_model;
    QScrollArea* m_list;
    // The rows' container, the list's widget.
    QWidget* m_content;
    QPointer<QWidget> m_current;
    bool m_syncScheduled = false;
    bool m_announcementScheduled = false;
    // The list's focus went to a menu or another window for a while.
    bool m_focusLentAway = false;
};

} // namespace vantyr
