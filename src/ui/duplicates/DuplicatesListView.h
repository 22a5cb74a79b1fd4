#pragma once

#include "duplicates/DuplicateGroup.h"
#include "ui/duplicates/DuplicateNameFont.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;
class QLabel;

namespace vantyr {

class DuplicateRow;
class StyledButton;

// The groups of the duplicates list as rows separated by hairlines. Only the rows in view exist:
// a few row widgets are reused while the list scrolls, each given its group's content anew; the
// row with the keyboard keeps its group, in view or not.
//
// The keyboard walks every group, not only those in view: the list is a Tab stop (its arrows
// and page keys scroll), then each group's tick box and "Show in File Manager" in turn, the
// group it comes to scrolled wholly into view. On a row Up and Down go to the group above and
// below, Page Up and Page Down a page of groups, Home and End to the first and last group, and
// Left and Right between the tick box and the button.
class DuplicateGroupList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DuplicateGroupList(QWidget* parent = nullptr);

    // A control of a row: its tick box or its button.
    enum class Part { toggle, show };

    void setGroups(const QList<DuplicateGroup>& groups,
                   const QHash<QString, PreviewFont>& nameFonts);
    void setChoice(const QSet<QString>& skipped,
                   const QHash<QString, QList<DuplicateCopy>>& removingByGroup);
    std::function<void(const QString& groupID)> onToggle;

    // The rows on screen, top to bottom.
    QList<DuplicateRow*> visibleRows() const;
    // The row of a group while it is on screen.
    DuplicateRow* rowFor(const QString& groupID) const;
    // Brings a group's row into view.
    void scrollToGroup(qsizetype index);
    int contentHeight() const;
    // Gives the keyboard to a control of the group `index`, scrolled wholly into view.
    void focusGroup(qsizetype index, Part part, Qt::FocusReason reason = Qt::OtherFocusReason);
    // The group and the control of the row that has the keyboard.
    std::optional<std::pair<qsizetype, Part>> keyboardPlace() const;

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void layoutRows();
    void bind(DuplicateRow* row, qsizetype index);
    // Tab or Shift+Tab from the list to the control before or after it in the window.
    bool leave(bool next);
    // The arrows and page keys on a row; whether the key was one of them.
    bool walkRows(const QKeyEvent* event);

    QList<DuplicateGroup> m_groups;
    QStringList m_ids;
    QHash<QString, PreviewFont> m_nameFonts;
    QSet<QString> m_skipped;
    QHash<QString, QList<DuplicateCopy>> m_removing;
    QList<DuplicateRow*> m_pool;
    // Which group each pooled row shows (-1: none).
    QList<qsizetype> m_bound;
    // Shift+Tab from the first group gives the list itself the keyboard, which is no entry
    // from the controls after it.
    bool m_backFromRows = false;
};

// The list screen of the duplicates sheet: a headline with the number of fonts found in more
// than one place, the groups, the size the move would free and the buttons. It keeps no choice
// of its own: the sheet hands it the groups left out and the plan, and hears of every toggle.
class DuplicatesListView : public QWidget {
    Q_OBJECT
public:
    DuplicatesListView(const QList<DuplicateGroup>& groups,
                       const QHash<QString, PreviewFont>& nameFonts, QWidget* parent = nullptr);

    // The groups left out and the plan for that choice; everything shown follows at once.
    void setChoice(const QSet<QString>& skipped, const QList<DuplicatePair>& plan);
    // Whether the move may start now (no other operation in progress).
    void setCanTrash(bool canTrash);

    std::function<void(const QString& groupID)> onToggle;
    std::function<void()> onCancel;
    std::function<void()> onTrash;

    DuplicateGroupList* groupList() const { return m_list; }
    StyledButton* moveButton() const { return m_move; }
    StyledButton* cancelButton() const { return m_cancel; }
    QLabel* freedLabel() const { return m_freed; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    qint64 freedBytes() const { return m_freedBytes; }

    // Per group that takes part, its copies that the plan sends to the Trash, each file under the
    // first such group only.
    static QHash<QString, QList<DuplicateCopy>> removingByGroup(const QList<DuplicateGroup>& groups,
                                                                const QSet<QString>& skipped,
                                                                const QList<DuplicatePair>& plan);
    // The sizes the search found for the files, each file counted as often as it is listed, with
    // the size first recorded for it; a file no group has adds nothing.
    static qint64 recordedSize(const QList<DuplicateGroup>& groups, const QList<QUrl>& files);

private:
    void updateMoveButton();

    QList<DuplicateGroup> m_groups;
    DuplicateGroupList* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_freed = nullptr;
    StyledButton* m_cancel = nullptr;
    StyledButton* m_move = nullptr;
    qsizetype m_planSize = 0;
    qint64 m_freedBytes = 0;
    bool m_canTrash = true;
};

} // namespace vantyr
