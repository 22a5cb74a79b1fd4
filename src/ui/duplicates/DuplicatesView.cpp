/*
 * Drives the duplicates dialog as a small state machine. setPhase builds the screen for a phase
 * and showScreen swaps it into the stacked layout. The first show starts the search; its groups
 * feed the loading of the name faces, and only when both are there does the list or the empty
 * screen appear. From the list, control goes through requestTrash and the alert to moveToTrash,
 * then to the result screen. m_groups, m_skipped and m_phase together decide what plan() returns,
 * so the order in which they change matters.
 */
#include "ui/duplicates/DuplicatesView.h"

#include "basics/BackgroundTasks.h"
#include "duplicates/DuplicateFinder.h"
#include "library/FontLibraryViewModel.h"
#include "library/MainThread.h"
#include "system/Localization.h"
#include "ui/duplicates/DuplicatesListView.h"
#include "ui/duplicates/DuplicatesStatusViews.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>

namespace vantyr {

DuplicatesView::DuplicatesView(FontLibraryViewModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("duplicatesView"));
    setWindowTitle(L("Duplicates"));
    setAccessibleName(L("Duplicates"));
    setFixedSize(sheetWidth, sheetHeight);
    Palette::pin(this, {QPalette::Window}, Palette::windowBackground);
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Shown directly and not through setPhase: m_phase already starts as searching, so no
    // phaseChanged is emitted here.
    showScreen(new DuplicatesSearchingView([this] { reject(); }, this));
    // Keeps the move button off while the model reports an operation in progress. On the other
    // screens listView() is null and the signal does nothing.
    connect(&m_model, &FontLibraryViewModel::operationProgressChanged, this, [this] {
        if (DuplicatesListView* list = listView()) {
            list->setCanTrash(!m_model.operationProgress());
        }
    });
}

DuplicatesView::~DuplicatesView()
{
    // The face loader stops before its next group; the search itself runs to its end.
    m_cancelled->store(true);
}

QString DuplicatesView::filesWord(qint64 count)
{
    return Lplural(count, "dup_files");
}

void DuplicatesView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps the search to the first time.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void DuplicatesView::start()
{
    // Two background steps in a row: find the groups, then build a face for each one's name. An
    // empty result takes the same path with no requests and ends on the empty screen.
    whenFinished(this, m_model.findDuplicates(), [this](const QList<DuplicateGroup>& groups) {
        QList<DuplicateNameRequest> requests;
        for (const DuplicateGroup& group : groups) {
            // The first copy stands for the group as the one that is kept, so a group must have at
            // least one copy here.
            const DuplicateCopy& kept = group.copies.first();
            requests.append(
                {group.id(), kept.url, kept.modified, group.postScriptName, group.displayName});
        }
        // The task captures the shared flag instead of `this`: the flag outlives the sheet, and
        // the worker touches no member of it.
        const std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
        // The kept copies' files are only read, on the pool a quit does not wait for long.
        whenFinished(this,
                     tasks::run(tasks::Priority::drawing,
                                [requests, cancelled] {
                                    return DuplicateNames::buildNameFonts(requests, *cancelled);
                                }),
                     [this, groups](const QHash<QString, PreviewFont>& faces) {
                         // Both members are set before the phase changes, because setPhase builds
                         // the list from them.
                         m_nameFonts = faces;
                         m_groups = groups;
                         setPhase(Phase::list);
                     });
    });
}

DuplicatesListView* DuplicatesView::listView() const
{
    // Null for any other screen, including the empty one that the list phase shows without groups,
    // so callers test the result.
    return qobject_cast<DuplicatesListView*>(m_screen);
}

void DuplicatesView::showScreen(QWidget* screen, QWidget* keyboardTo)
{
    QWidget* previous = m_screen;
    m_screen = screen;
    m_stack->addWidget(screen);
    QWidget* focus = QApplication::focusWidget();
    if (keyboardTo && previous && focus && previous->isAncestorOf(focus)) {
        // The stack would hand the keyboard to the new screen's first control on its way: a
        // screen reader would hear each place it passes.
        focus->clearFocus();
    }
    // The new screen becomes current before it gets the focus, as a hidden widget does not take
    // the keyboard at once.
    m_stack->setCurrentWidget(screen);
    if (keyboardTo) {
        keyboardTo->setFocus(Qt::OtherFocusReason);
    }
    if (previous) {
        m_stack->removeWidget(previous);
        // Deleted from the event loop, so a handler of the old screen that is still running can
        // return first.
        previous->deleteLater();
    }
}

void DuplicatesView::setPhase(Phase phase)
{
    // Set before the screen is built: refreshList calls plan(), which returns nothing unless the
    // phase is already the list.
    m_phase = phase;
    switch (phase) {
    case Phase::searching:
        showScreen(new DuplicatesSearchingView([this] { reject(); }, this));
        break;
    case Phase::list:
        if (m_groups.isEmpty()) {
            showScreen(new DuplicatesEmptyView([this] { accept(); }, this));
        } else {
            auto* list = new DuplicatesListView(m_groups, m_nameFonts, this);
            list->onToggle = [this](const QString& id) { toggleGroup(id); };
            list->onCancel = [this] { reject(); };
            list->onTrash = [this] { requestTrash(); };
            // Must come before refreshList, which finds the list through m_screen.
            showScreen(list);
            refreshList();
        }
        break;
    case Phase::trashing: {
        // Nothing to press while the move runs: the screen holds the keyboard, heard by its name.
        auto* trashing = new DuplicatesTrashingView(this);
        showScreen(trashing, trashing);
        break;
    }
    case Phase::done: {
        // m_result must hold a value by now; moveToTrash stores it before it enters this phase.
        auto* done = new DuplicatesDoneView(
            *m_result, m_freed, [this] { accept(); }, this);
        // The keyboard comes to the default button, which tells the outcome.
        showScreen(done, done->doneButton());
        break;
    }
    }
    // Emitted last, so that listeners find the new screen in place.
    Q_EMIT phaseChanged(phase);
}

void DuplicatesView::refreshList()
{
    if (DuplicatesListView* list = listView()) {
        list->setChoice(m_skipped, plan());
        list->setCanTrash(!m_model.operationProgress());
    }
}

void DuplicatesView::setSkipped(const QSet<QString>& skipped)
{
    // Can be called before the list exists: the ids are kept and reach the list when setPhase
    // refreshes it.
    m_skipped = skipped;
    refreshList();
}

void DuplicatesView::toggleGroup(const QString& groupID)
{
    QSet<QString> skipped = m_skipped;
    // remove() tells whether the id was there, so one call decides the direction: toggling "a" in
    // {a, b} leaves {b}, and toggling it again brings {a, b} back.
    if (!skipped.remove(groupID)) {
        skipped.insert(groupID);
    }
    setSkipped(skipped);
}

QList<DuplicatePair> DuplicatesView::plan() const
{
    if (m_phase != Phase::list) {
        return {};
    }
    return DuplicateFinder::plan(m_groups, m_skipped);
}

void DuplicatesView::requestTrash()
{
    // m_confirmation turns null by itself once the closed alert is deleted, so a second press is
    // ignored only while the question is open.
    if (m_phase != Phase::list || m_confirmation) {
        return;
    }
    // Used for the wording only; moveToTrash works the plan out again.
    const qsizetype count = plan().size();
    // clang-format off
    QMessageBox* box = Alert::make(this, QStringLiteral("duplicatesConfirmation"), QMessageBox::Warning,
                                   Lf("Move %d %@ to the Trash?", count, filesWord(count)),
                                   L("Tags, favorites and activation move to the copies you keep. You can put the files back from the Trash."));
    // clang-format on
    QPushButton* move = box->addButton(L("Move to Trash"), QMessageBox::DestructiveRole);
    move->setObjectName(QStringLiteral("duplicatesConfirmMove"));
    QPushButton* cancel = box->addButton(L("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("duplicatesConfirmCancel"));
    // Return and Escape both land on Cancel, so moving takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, move](QAbstractButton* button) {
        if (button == move) {
            // After the alert has closed, so that the sheet is the one in front again.
            QMetaObject::invokeMethod(this, &DuplicatesView::moveToTrash, Qt::QueuedConnection);
        }
    });
    m_confirmation = box;
    // open() returns at once; the answer arrives through buttonClicked.
    box->open();
}

void DuplicatesView::moveToTrash()
{
    // The call arrives queued, so the phase is checked again.
    if (m_phase != Phase::list) {
        return;
    }
    // Taken before the phase changes, since plan() is empty outside the list.
    const QList<DuplicatePair> pairs = plan();
    const QList<DuplicateGroup> groups = m_groups;
    setPhase(Phase::trashing);
    // The sheet may be gone when the model answers; the result is then dropped.
    QPointer<DuplicatesView> self(this);
    m_model.moveDuplicatesToTrash(pairs, [self, groups](const DuplicateTrashResult& result) {
        if (!self) {
            return;
        }
        self->m_result = result;
        self->m_freed = DuplicatesListView::recordedSize(groups, result.moved);
        self->setPhase(Phase::done);
    });
}

void DuplicatesView::reject()
{
    // The move cannot be stopped half-way; the sheet stays until it has ended.
    if (m_phase == Phase::trashing) {
        // Escape and the window's close button also arrive here, so both are held back during the
        // move.
        return;
    }
    QDialog::reject();
}

} // namespace vantyr
