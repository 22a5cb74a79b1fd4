/*
 * Builds the sidebar as a column of header, scrolling list, notice slot and add bar, and keeps it
 * in step with the model, the language and the preferences. What the user does goes to the model,
 * and the model's signals then rebuild the sources and tags or refresh the selected tag row. A
 * folder rename lives in the model's editing state and is saved before a selection through
 * selectSidebarItem or the adding of a source, while tag editing lives in the view.
 * SidebarSharedState holds the expanded folders and the current drag for the rows. Alerts and the
 * focusing of fields finish later through callbacks, so these check that their subject still
 * stands.
 */
#include "ui/sidebar/SidebarView.h"

#include "system/Localization.h"
#include "system/Preferences.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PointerHover.h"
#include "ui/kit/PopoverFrame.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarKeyboard.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/SidebarWidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vantyr {

namespace {
// The header sits below the window's own title bar here, so it needs only a little room above.
constexpr int headerTop = 10;
// Takes the place of headerTop while the window is full screen; setFullscreen switches between the
// two.
constexpr int headerTopFullscreen = 6;
// How long afterFieldDelay waits before it focuses a field or selects its text.
constexpr int fieldDelayMs = 50;

bool preference(const char* key)
{
    return Preferences::shared().boolValue(QString::fromLatin1(key));
}
} // namespace

// ---- SidebarSharedState ----

void SidebarSharedState::setExpanded(const QUrl& url, bool expanded)
{
    // Nothing changes when the wish matches what the set already says: expanding a URL it contains
    // compares true with true and returns without a signal.
    if (expanded == m_expanded.contains(url)) {
        return;
    }
    if (expanded) {
        m_expanded.insert(url);
    } else {
        m_expanded.remove(url);
    }
    // Sent once for each URL that changes, after the set has changed, so a removed source with
    // three expanded folders causes three signals.
    Q_EMIT expandedChanged();
}

void SidebarSharedState::setDraggingSourceURL(const std::optional<QUrl>& url)
{
    // No value stands for no drag. Clearing twice sends one signal, as two empty optionals are
    // equal.
    if (url != m_draggingSource) {
        m_draggingSource = url;
        Q_EMIT draggingSourceChanged();
    }
}

void SidebarSharedState::setDraggingTagId(const std::optional<QUuid>& id)
{
    // Works as for sources: the value is stored before the signal, so a row that reads it in
    // response sees the new drag.
    if (id != m_draggingTag) {
        m_draggingTag = id;
        Q_EMIT draggingTagChanged();
    }
}

// ---- SidebarView ----

SidebarView::SidebarView(FontLibraryViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_model(viewModel)
{
    SidebarKeyboard::installAccessibility();
    setObjectName(QStringLiteral("sidebarView"));
    setAccessibleName(L("Sidebar"));
    setMinimumWidth(0);
    // Has to exist before the first rebuild, which hands it to the tag rows and reads the expanded
    // folders from it.
    m_shared = new SidebarSharedState(this);
    // A row's plate and "⋯" go with the pointer, also once a menu or dialog has closed.
    PointerHover::install();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    buildList(layout);
    // Empty and hidden until setUpdateNotice fills it, so it takes no room between the list and
    // the add bar.
    m_updateSlot = new QWidget(this);
    m_updateSlot->setObjectName(QStringLiteral("sidebarUpdateSlot"));
    auto* updateLayout = new QVBoxLayout(m_updateSlot);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    m_updateSlot->hide();
    layout->addWidget(m_updateSlot);
    buildAddBar(layout);

    connect(&m_model, &FontLibraryViewModel::foldersChanged, this, &SidebarView::rebuildSources);
    // The rename field stands among the source rows, so a change of the editing state goes through
    // the same rebuild as a change of the folders.
    connect(&m_model, &FontLibraryViewModel::sidebarEditingStateChanged, this,
            &SidebarView::rebuildSources);
    connect(&m_model, &FontLibraryViewModel::tagsChanged, this, &SidebarView::rebuildTags);
    // Only the tag rows are refreshed here, since a new selection neither adds nor moves a row.
    connect(&m_model, &FontLibraryViewModel::selectionChanged, this, &SidebarView::refreshTagRows);
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            &SidebarView::retranslate);

    // The first fill, which needs everything built above. The empty cards are made without texts
    // and get them from retranslate, and reloadPreferences then decides which blocks show at all.
    retranslate();
    rebuildSources();
    rebuildTags();
    reloadPreferences();
}

SidebarView::~SidebarView() = default;

void SidebarView::buildHeader(QVBoxLayout* layout)
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("sidebarHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, headerTop, 8, 0);
    // The stretch takes the free width and pushes the button to the trailing edge.
    row->addStretch(1);
    auto* hide = new SidebarIconButton(QStringLiteral("sidebar.left"), 16, m_header);
    hide->setObjectName(QStringLiteral("sidebarHideButton"));
    hide->setTabStop();
    connect(hide, &QAbstractButton::clicked, this, [this] {
        // Without a binding from setVisibilityBinding the button does nothing; the sidebar does
        // not hide itself.
        if (m_setVisible) {
            m_setVisible(false);
        }
    });
    Tooltip::attach(hide, L("Hide Sidebar"), ShortcutAction::toggleSidebar);
    // Kept so that retranslate can rename the button and find its tooltip.
    m_hideButton = hide;
    row->addWidget(hide);
    layout->addWidget(m_header);
}

void SidebarView::buildList(QVBoxLayout* layout)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sidebarList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and with the horizontal bar off the list scrolls
    // only up and down.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The filter sits on the viewport and on the content, because a press or a menu request on a
    // bare part of the list can reach either of them.
    m_scroll->viewport()->installEventFilter(this);

    m_listContent = new QWidget(m_scroll);
    m_listContent->setObjectName(QStringLiteral("sidebarListContent"));
    m_listContent->installEventFilter(this);
    auto* list = new QVBoxLayout(m_listContent);
    list->setContentsMargins(8, 16, 8, 16);
    list->setSpacing(1);

    // The section gets a way to save a pending folder rename, so it needs to know nothing of this
    // view.
    m_library = new SidebarLibrarySection(
        m_model, [this] { commitPendingFolderRename(); }, m_listContent);
    list->addWidget(m_library);

    m_googleSlot = new QWidget(m_listContent);
    m_googleSlot->setObjectName(QStringLiteral("sidebarGoogleFontsSlot"));
    auto* googleLayout = new QVBoxLayout(m_googleSlot);
    googleLayout->setContentsMargins(0, 0, 0, 0);
    googleLayout->setSpacing(0);
    // Shown only while setGoogleFontsRow has put a row into it.
    m_googleSlot->hide();
    list->addWidget(m_googleSlot);

    m_sourcesDivider = makeDivider();
    list->addWidget(m_sourcesDivider);
    // The block is a widget of its own, so that the sources can be hidden together and
    // rebuildSources can empty their layout without touching the rest of the list.
    m_sourcesBlock = new SourcesBlock(*this, m_listContent);
    m_sourcesLayout = new QVBoxLayout(m_sourcesBlock);
    m_sourcesLayout->setContentsMargins(0, 0, 0, 0);
    m_sourcesLayout->setSpacing(1);
    m_sourcesEmpty = new SidebarEmptyCard(QStringLiteral("folder"), true, m_sourcesBlock);
    m_sourcesEmpty->setObjectName(QStringLiteral("sidebarSourcesEmpty"));
    connect(m_sourcesEmpty, &SidebarEmptyCard::buttonClicked, this, [this] { addSource(); });
    m_sourcesLayout->addWidget(m_sourcesEmpty);
    list->addWidget(m_sourcesBlock);

    m_tagsDivider = makeDivider();
    list->addWidget(m_tagsDivider);
    m_tagsBlock = new QWidget(m_listContent);
    m_tagsBlock->setObjectName(QStringLiteral("sidebarTagsBlock"));
    m_tagsLayout = new QVBoxLayout(m_tagsBlock);
    m_tagsLayout->setContentsMargins(0, 0, 0, 0);
    m_tagsLayout->setSpacing(1);
    m_tagsEmpty = new SidebarEmptyCard(QStringLiteral("number"), false, m_tagsBlock);
    m_tagsEmpty->setObjectName(QStringLiteral("sidebarTagsEmpty"));
    // Goes straight to startNewTagFromCard, so a folder rename that is open stays open.
    connect(m_tagsEmpty, &SidebarEmptyCard::buttonClicked, this, &SidebarView::startNewTagFromCard);
    m_tagsLayout->addWidget(m_tagsEmpty);
    list->addWidget(m_tagsBlock);
    // Takes up the height left over, so that the blocks stay at the top when the list is short.
    list->addStretch(1);

    m_scroll->setWidget(m_listContent);
    // The list shows the sidebar's own background, as the header above it does. setWidget()
    // turns the content's background filling on (in the palette's lighter window colour), so it
    // is turned off after it.
    m_listContent->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
    m_keyboard = new SidebarKeyboard(*this, m_scroll);
}

void SidebarView::buildAddBar(QVBoxLayout* layout)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sidebarAddBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 8);
    // Equal stretches on both sides of the button keep it in the middle of the bar.
    row->addStretch(1);
    auto* add = new SidebarIconButton(QStringLiteral("plus.circle"), 18, bar);
    add->setObjectName(QStringLiteral("sidebarAddButton"));
    add->setTabStop();
    add->setOpensPopover();
    connect(add, &QAbstractButton::clicked, this, &SidebarView::showAddPopover);
    Tooltip::attach(add, L("Add tag or source"));
    m_addButton = add;
    row->addWidget(add);
    row->addStretch(1);
    layout->addWidget(bar);
}

QWidget* SidebarView::makeDivider()
{
    // Its parent is m_listContent, so dividers can be made only after buildList has created that.
    auto* divider = new SidebarDivider(m_listContent);
    return divider;
}

// Runs once from the constructor and again on each change of language. Texts the user has typed
// are left alone; an open field only gets a new placeholder.
void SidebarView::retranslate()
{
    setAccessibleName(L("Sidebar"));
    m_hideButton->setAccessibleName(L("Hide Sidebar"));
    // The tooltip is looked up among the button's children, as this view keeps no pointer to it.
    if (auto* tip = m_hideButton->findChild<Tooltip*>()) {
        tip->setTitle(L("Hide Sidebar"));
    }
    m_addButton->setAccessibleName(L("Add tag or source"));
    if (auto* tip = m_addButton->findChild<Tooltip*>()) {
        tip->setTitle(L("Add tag or source"));
    }
    m_library->retranslate();
    // clang-format off
    m_sourcesEmpty->setTexts(L("Connect a folder"),
                             L("Point Vantyr to a folder with fonts on your computer — it'll find them automatically"),
                             L("Choose folder…"));
    // clang-format on
    // The welcome screen's own "Choose folder…" stands beside it: a screen reader tells the two
    // apart by where this one is.
    m_sourcesEmpty->button()->setAccessibleName(Lf("%@, in the sidebar", L("Choose folder…")));
    m_tagsEmpty->setTexts(L("No tags"), L("Group fonts with tags as you like"), L("+ New tag"));
    // The three fields exist only while something is being edited, hence the checks.
    if (m_folderRenameField) {
        m_folderRenameField->setPlaceholderText(L("Folder name"));
    }
    if (m_newTagField) {
        m_newTagField->setPlaceholderText(L("Tag name…"));
    }
    if (m_tagRenameField) {
        m_tagRenameField->setPlaceholderText(L("Tag name"));
    }
}

void SidebarView::setVisibilityBinding(std::function<void(bool)> setVisible)
{
    m_setVisible = std::move(setVisible);
}

void SidebarView::setFullscreen(bool fullscreen)
{
    m_isFullscreen = fullscreen;
    // The margins are left, top, right and bottom, so only the top one changes: 6 in full screen
    // and 10 otherwise.
    m_header->layout()->setContentsMargins(8, fullscreen ? headerTopFullscreen : headerTop, 8, 0);
}

void SidebarView::setGoogleFontsRow(QWidget* row)
{
    // Replaces what the slot holds. The former row and its divider are deleted, so the row handed
    // in must not be the one already shown. Null empties the slot and hides it.
    QLayout* layout = m_googleSlot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Deleted later and not at once, in case the call comes from one of the old row's own
            // signals.
            old->deleteLater();
        }
        delete item;
    }
    if (row) {
        // The divider lives in the slot with the row, so the two come and go together.
        layout->addWidget(new SidebarDivider(m_googleSlot));
        row->setParent(m_googleSlot);
        layout->addWidget(row);
    }
    m_googleSlot->setVisible(row != nullptr);
}

void SidebarView::setUpdateNotice(QWidget* notice)
{
    // Works like setGoogleFontsRow without a divider: the slot deletes the former notice and takes
    // the new one as its child, and null hides it.
    QLayout* layout = m_updateSlot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->deleteLater();
        }
        delete item;
    }
    if (notice) {
        notice->setParent(m_updateSlot);
        layout->addWidget(notice);
    }
    m_updateSlot->setVisible(notice != nullptr);
}

void SidebarView::reloadPreferences()
{
    // Five booleans in a row, so their order has to match the parameters of setShownRows; a swap
    // would still compile.
    m_library->setShownRows(preference("showAllFonts"), preference("showSystemFonts"),
                            preference("showActivated"), preference("showRecent"),
                            preference("showFavorites"));
    const bool folders = preference("showFolders");
    // Hiding a block does not stop its upkeep: the rebuilds go on filling it, so it is up to date
    // when it is shown again.
    m_sourcesDivider->setVisible(folders);
    m_sourcesBlock->setVisible(folders);
    const bool tags = preference("showTags");
    m_tagsDivider->setVisible(tags);
    m_tagsBlock->setVisible(tags);
}

void SidebarView::commitPendingFolderRename()
{
    // A copy, so that its URL and name hold while the model is changed below. Without a rename in
    // progress nothing happens, which lets callers run this before any command.
    const SidebarEditingState state = m_model.sidebarEditingState();
    if (state.kind != SidebarEditingState::Kind::renamingFolder) {
        return;
    }
    // The name goes to the model as it was typed, even if it is blank. The state is ended whatever
    // becomes of the rename, and that closes the field.
    m_model.renameFolder(state.url, state.name);
    m_model.setSidebarEditingState(SidebarEditingState::none());
}

void SidebarView::selectSidebarItem(const SidebarSelection& selection)
{
    // Saved before the selection changes, so that clicking another item keeps the typed name and
    // does not drop it.
    commitPendingFolderRename();
    // The model's setter runs its change handler on every assignment, so an item that is
    // already selected reloads its fonts.
    m_model.setSelection(selection);
}

// ---- add menu ----

void SidebarView::showAddPopover()
{
    // Only one popover is open at a time; a second click closes the former and opens a new one.
    if (m_addPopover) {
        m_addPopover->close();
    }
    // The button's own pop-up, which screen readers find as the button's last child.
    auto* popover = new PopoverFrame(m_addButton);
    popover->setObjectName(QStringLiteral("sidebarAddPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* row = new QHBoxLayout(popover);
    row->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget(popover);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(12, 12, 12, 12);
    buttonRow->setSpacing(8);
    row->addWidget(buttons);
    // Makes one button that closes the popover and runs its command. The click handler takes
    // copies of `popover` and `action`, because it runs after this method has returned.
    auto button = [&](const char* english, const char* name, std::function<void()> action) {
        auto* b = new StyledButton(StyledButton::Kind::secondary, L(english), buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setButtonSize(ButtonSize::medium);
        connect(b, &QPushButton::clicked, this, [popover, action] {
            // The popover closes before the command runs.
            popover->close();
            action();
        });
        buttonRow->addWidget(b);
    };
    button(LT("New Tag"), "sidebarNewTagButton", [this] { beginNewTag(); });
    button(LT("Add Source"), "sidebarAddSourceButton", [this] { addSource(); });
    // Sized before it is placed, because the check below needs the real height.
    popover->adjustSize();
    // Above the button when there is no room under it inside the window, as at the foot of the
    // sidebar: a popover hanging below the window's edge looks torn off it.
    const int bottom = m_addButton->mapToGlobal(QPoint(0, m_addButton->height())).y();
    const int windowBottom = window()->mapToGlobal(QPoint(0, window()->height())).y();
    // The gap of 4 counts as well. With the button's foot at 780, a surface 60 high and the
    // window's edge at 800, the sum is 844, so the popover goes above.
    const bool above = bottom + 4 + popover->surfaceRect().height() > windowBottom;
    popover->placeAt(m_addButton, above, 4);
    m_addPopover = popover;
    m_addButton->setOpenPopover(popover);
    // Heard by the name of the button that opened it, as the grid's popovers are. (Named once
    // the button has claimed it: a screen reader listening meets it first here, which fixes
    // what it is told of it.)
    popover->setAccessibleName(m_addButton->accessibleName());
    // Escape closes it and gives the keyboard back to the add button.
    popover->showFrom(m_addButton,
                      buttons->findChild<QWidget*>(QStringLiteral("sidebarNewTagButton")));
}

// Offers the popover's two commands as a menu. It only builds the menu; the caller shows it and
// sees to its deletion.
QMenu* SidebarView::makeAddMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sidebarAddMenu"));
    menu->setAccessibleName(L("Add tag or source"));
    connect(menu->addAction(L("New Tag")), &QAction::triggered, this, &SidebarView::beginNewTag);
    connect(menu->addAction(L("Add Source")), &QAction::triggered, this, &SidebarView::addSource);
    return menu;
}

void SidebarView::addSource()
{
    // Saved before the panel opens, so that the rename is not left pending behind it.
    commitPendingFolderRename();
    m_model.showAddFolderPanel();
}

// ---- confirmations ----

void SidebarView::showAlert(const QString& title, const QString& message, const QString& confirm,
                            std::function<void()> confirmed, std::function<void()> forget)
{
    // One alert at a time. Closing the former ends it without its confirmation, and its own
    // `forget` clears only its own subject.
    if (m_alert) {
        m_alert->close();
    }
    QMessageBox* box =
        Alert::make(window(), QStringLiteral("sidebarAlert"), QMessageBox::Warning, title, message);
    QPushButton* cancel = box->addButton(L("Cancel"), QMessageBox::RejectRole);
    QPushButton* ok = box->addButton(confirm, QMessageBox::DestructiveRole);
    ok->setObjectName(QStringLiteral("sidebarAlertConfirm"));
    cancel->setObjectName(QStringLiteral("sidebarAlertCancel"));
    // Cancel is both the default and the escape button, so a quick Return or Escape does not carry
    // out the destructive choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The message box sends buttonClicked before finished, so `confirmed` still finds the subject
    // that `forget` clears afterwards. The other way round, a confirmed removal would find nothing
    // to remove.
    connect(box, &QMessageBox::buttonClicked, this,
            [ok, confirmed = std::move(confirmed)](QAbstractButton* button) {
                if (button == ok) {
                    confirmed();
                }
            });
    // However the alert closes, its subject is forgotten.
    connect(box, &QMessageBox::finished, this, [forget = std::move(forget)] { forget(); });
    m_alert = box;
    // Returns at once, unlike exec(), which is why the answer comes through the callbacks.
    box->open();
}

void SidebarView::requestRemoveFolder(const QUrl& url)
{
    // Shared by both callbacks and emptied by whichever comes first, so one alert removes the
    // folder at most once.
    auto subject = std::make_shared<std::optional<QUrl>>(url);
    showAlert(
        L("Remove folder?"),
        Lf("Remove \"%@\" (%d fonts) from the sidebar? The files won't be deleted.",
           m_model.displayName(url), m_model.fontCount(url)),
        L("Remove"),
        [this, subject] {
            if (*subject) {
                m_model.removeSource(**subject);
                subject->reset();
            }
        },
        [subject] { subject->reset(); });
}

void SidebarView::requestClearTag(const Tag& tag)
{
    // Only the id is kept for the answer. The tag is a reference that may be gone by then, as it
    // is when a row's command passes its local copy.
    const QUuid id = tag.id;
    // Counted when the question is asked, so the text does not follow later changes.
    const qint64 count = m_model.familyCount(tag);
    showAlert(
        L("Clear tag?"),
        Lf("Remove tag #%@ from %d fonts? The tag itself and the font files stay.", tag.name,
           count),
        L("Clear tag"), [this, id] { m_model.clearTag(id); }, [] {});
}

void SidebarView::requestDeleteTag(const Tag& tag)
{
    // The id outlives the reference for the same reason as in requestClearTag. The row is not
    // touched here; rebuildTags drops it once the model reports the change.
    const QUuid id = tag.id;
    showAlert(
        L("Delete tag?"), Lf("Delete tag #%@? Fonts will not be affected.", tag.name), L("Delete"),
        [this, id] { m_model.deleteTag(id); }, [] {});
}

// ---- delayed focus ----

namespace {
// Whether the user moved the keyboard (Tab, Shift+Tab, a shortcut, a click) while it watches.
class UserFocusMoves : public QObject {
public:
    explicit UserFocusMoves(QObject* parent)
        : QObject(parent)
    {
        // Set on the application, because the focus may go to a widget anywhere in the program. Qt
        // drops the filter when this object is destroyed.
        qApp->installEventFilter(this);
    }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Once set, it stays set: a later focus change made by the program does not undo what
            // the user did.
            m_seen = m_seen || KeyboardCurrentItem::isKeyboardEntry(reason) ||
                     reason == Qt::MouseFocusReason;
        }
        // It only watches; each event goes on to its receiver.
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

void SidebarView::afterFieldDelay(QWidget* field, std::function<bool()> stillWanted,
                                  std::function<void()> step)
{
    // The field may be gone, or stand for something else, by the time the delay ends: then the
    // step is dropped instead of reaching a field that was not meant. A Tab or a click before the
    // delay ends (a quick user, a busy machine) is the user's answer: the step does not take the
    // keyboard back from where the user sent it.
    QPointer<QWidget> guard(field);
    // A child of the field, so it goes when the field goes. The pointer is then null, which counts
    // below as a reason to drop the step.
    QPointer<UserFocusMoves> moves(new UserFocusMoves(field));
    // Bound to this view, so the callback does not run if the view is destroyed during the delay.
    QTimer::singleShot(
        fieldDelayMs, this,
        [this, guard, moves, stillWanted = std::move(stillWanted), step = std::move(step)] {
            const bool movedByUser = !moves || moves->seen();
            delete moves.data();
            // The order matters: `guard` comes first because `stillWanted` may use the field, as
            // the folder rename does when it asks for the focus.
            if (guard && !movedByUser && stillWanted()) {
                step();
            }
            // Sent even when the step was dropped, so it tells that the wait is over and not that
            // the focus moved.
            Q_EMIT delayedFocusApplied();
        });
}

// ---- events ----

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Painted for the whole sidebar, because the scroll area, its viewport and the content do not
    // fill their own backgrounds.
    p.fillRect(rect(), Palette::windowBackground(this));
}

void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is known for certain only once the sidebar is shown in it. Showing it again does
    // not double the events, as Qt keeps one entry per filter object.
    window()->installEventFilter(this);
}

void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The background colour is looked up at painting time, so a repaint is enough to pick up a new
    // palette.
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listContent || watched == m_scroll->viewport()) {
        // A press on the bare list drops the new tag being typed. The event is not consumed, so
        // the press goes on as usual.
        if (event->type() == QEvent::MouseButtonPress) {
            endNewTagEntry();
        } else if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            // The list's own menu, which screen readers find as the list's last child.
            QMenu* menu = makeAddMenu(m_scroll->viewport());
            // popup() returns at once, so the menu has to outlive this call and deletes itself
            // when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(menuEvent->globalPos());
            // Consumed, so that the same request does not travel on and open a second menu.
            return true;
        }
    }
    if (watched == window() && event->type() == QEvent::WindowActivate) {
        // The settings window changes what the sidebar shows; coming back picks it up.
        reloadPreferences();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantyr
