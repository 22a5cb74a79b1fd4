#pragma once

#include "duplicates/DuplicateGroup.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace vantyr {

class StyledButton;

// The full-sheet screens of the duplicates sheet besides the list: the search running, nothing
// found, the move running and the result. Each lays its parts out in one centred column.

class DuplicatesSearchingView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesSearchingView(std::function<void()> onCancel, QWidget* parent = nullptr);
    StyledButton* cancelButton() const { return m_cancel; }

private:
    StyledButton* m_cancel = nullptr;
};

class DuplicatesEmptyView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesEmptyView(std::function<void()> onDone, QWidget* parent = nullptr);
    StyledButton* doneButton() const { return m_done; }

private:
    StyledButton* m_done = nullptr;
};

class DuplicatesTrashingView : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesTrashingView(QWidget* parent = nullptr);
};

// The outcome of the move: the freed size and the number of files in the Trash (or that nothing
// went), every problem on its own line, "Open Trash" when something went, and "Done".
class DuplicatesDoneView : public QWidget {
    Q_OBJECT
public:
    DuplicatesDoneView(const DuplicateTrashResult& result, qint64 freed,
                       std::function<void()> onDone, QWidget* parent = nullptr);
    StyledButton* doneButton() const { return m_done; }
    // Absent when nothing was moved.
    StyledButton* openTrashButton() const { return m_openTrash; }
    QLabel* headline() const { return m_headline; }
    QLabel* problemsLabel() const { return m_problems; }
    QLabel* freedCount() const { return m_freedCount; }
    QLabel* freedUnit() const { return m_freedUnit; }

private:
    StyledButton* m_done = nullptr;
    StyledButton* m_openTrash = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_problems = nullptr;
    QLabel* m_freedCount = nullptr;
    QLabel* m_freedUnit = nullptr;
};

} // namespace vantyr
