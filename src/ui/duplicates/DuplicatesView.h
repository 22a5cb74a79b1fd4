#pragma once

#include "duplicates/DuplicateGroup.h"
#include "ui/duplicates/DuplicateNameFont.h"

#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <memory>
#include <optional>

class QStackedLayout;

namespace vantyr {

class FontLibraryViewModel;
class DuplicatesListView;

// The duplicates sheet: it searches the window's library, lists the fonts found in more than one
// file, lets the user leave groups out, asks before it moves anything and shows the outcome.
// The search and the loading of each group's face run in the background; the sheet only ever
// shows one screen, the one of its phase.
class DuplicatesView : public QDialog {
    Q_OBJECT
public:
    enum class Phase { searching, list, trashing, done };
    Q_ENUM(Phase)

    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 600;

    explicit DuplicatesView(FontLibraryViewModel& model, QWidget* parent = nullptr);
    ~DuplicatesView() override;

    Phase phase() const { return m_phase; }
    QWidget* currentScreen() const { return m_screen; }
    // The list screen while the phase is `list` with groups.
    DuplicatesListView* listView() const;

    const QList<DuplicateGroup>& groups() const { return m_groups; }
    const QHash<QString, PreviewFont>& nameFonts() const { return m_nameFonts; }
    const QSet<QString>& skipped() const { return m_skipped; }
    void setSkipped(const QSet<QString>& skipped);
    void toggleGroup(const QString& groupID);
    // What the move would take now: empty outside the list.
    QList<DuplicatePair> plan() const;

    // The list's move button: asks before anything moves.
    void requestTrash();
    QMessageBox* confirmation() const { return m_confirmation; }
    // The confirmation's "Move to Trash".
    void moveToTrash();

    const std::optional<DuplicateTrashResult>& trashResult() const { return m_result; }
    qint64 freed() const { return m_freed; }

    // "file" or "files" (and the Russian forms) for a number of files, without the number.
    static QString filesWord(qint64 count);

Q_SIGNALS:
    void phaseChanged(vantyr::DuplicatesView::Phase phase);

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void setPhase(Phase phase);
    // Shows `screen` in place of the one before; `keyboardTo` (of it) takes the keyboard when
    // given.
    void showScreen(QWidget* screen, QWidget* keyboardTo = nullptr);
    void refreshList();

    FontLibraryViewModel& m_model;
    Phase m_phase = Phase::searching;
    QList<DuplicateGroup> m_groups;
    QHash<QString, PreviewFont> m_nameFonts;
    QSet<QString> m_skipped;
    std::optional<DuplicateTrashResult> m_result;
    qint64 m_freed = 0;
    bool m_started = false;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    QStackedLayout* m_stack = nullptr;
    QWidget* m_screen = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace vantyr
