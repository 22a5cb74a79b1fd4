#pragma once

#include "duplicates/DuplicateGroup.h"
#include "ui/duplicates/DuplicateNameFont.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>

class QLabel;

namespace vantyr {

class DuplicateRow;
class StyledButton;

// The groups of the duplicates list as rows separated by hairlines. Only the rows in view exist:
// a few row widgets are reused while the list scrolls, each given its group's content anew.
class DuplicateGroupList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DuplicateGroupList(QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void layoutRows();
    void bind(DuplicateRow* row, qsizetype index);

    QList<DuplicateGroup> m_groups;
    QStringList m_ids;
    QHash<QString, PreviewFont> m_nameFonts;
    QSet<QString> m_skipped;
    QHash<QString, QList<DuplicateCopy>> m_removing;
    QList<DuplicateRow*> m_pool;
    // Which group each pooled row shows (-1: none).
    QList<qsizetype> m_bound;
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
