#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace vantyr {

class FontLibraryViewModel;

// The sidebar's list as one Tab stop, as the card grid is one: with the keyboard in it Up and
// Down walk the rows (the window's arrow keys do the same from anywhere), the row of the
// selection is the keyboard's current row with the focus ring around it, and Shift+F10 or the
// menu key opens that row's menu (the list's own for a row without one). Screen readers hear
// each new current row as a focus change.
class SidebarKeyboard : public QObject {
    Q_OBJECT
public:
    SidebarKeyboard(FontLibraryViewModel& model, QScrollArea* list);

    // What screen readers are told of the rows. Installed before the first row is made: a row's
    // first announcement fixes what Qt tells of it.
    static void installAccessibility();

    // The row the keyboard is on while the arrows walk the sidebar: the shown row of the
    // selection, if one shows it.
    QWidget* currentRow() const { return m_current.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSync();
    void sync();
    QWidget* findSelectedRow() const;
    void openMenu();
    void retranslate();

    FontLibraryViewModel& m_model;
    QScrollArea* m_list;
    // The rows' container, the list's widget.
    QWidget* m_content;
    QPointer<QWidget> m_current;
    bool m_syncScheduled = false;
};

} // namespace vantyr
