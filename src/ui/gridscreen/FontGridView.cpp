// The grid screen, the folder above the card grid (ui/cardgrid): the main window's centre column,
// which FontGridView puts together around the grid. The toolbar (GridToolbar's view modes, sample
// text and search field, the size slider, the sample popover TextPickerPopover, and the sort and
// filter popovers of FilterControls with the strip of active filters), the family header while a
// family is open, the selection bar, the drop hint, the empty states and, while Google Fonts is
// selected, the catalogue area; GridScreenWidgets holds the small widgets they share. The screen
// may include the card grid; the card grid never includes the screen.

#include "ui/gridscreen/FontGridView.h"

#include "settings/KeyboardShortcuts.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cards/SimilarFontsView.h"
#include "ui/detail/FontFamilyView.h"
#include "ui/gridscreen/DropHintOverlay.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FamilyHeaderBar.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/FontFileDropCatcher.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Tooltips.h"
#include "ui/kit/VisualEffectBackground.h"
#include "ui/kit/WindowChrome.h"
#include "ui/list/ListModeHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace vantyr {

namespace {
// The rounded panel that holds the toolbar row: the text background with a separator outline.
// As the row narrows, its text fields give way first, down to the width that shows their whole
// placeholders, and the Sort and Filters buttons keep their titles; where the fields cannot give
// enough, a button drops its title and shows its icon, and then the controls that can go leave
// the row in turn (the size slider, then the view-mode switch); between them the fields give up
// their placeholders, each after the control it is set to follow. All comes back when there is
// room.
class ToolbarPanel : public QWidget {
public:
    explicit ToolbarPanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("toolbarFrame"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setTitledButtons(QList<ToolbarActionButton*> buttons) { m_titled = std::move(buttons); }
    // The controls that leave the row when it lacks room, the first to go first; the controls of
    // one entry leave together.
    void setYielding(QList<QWidgetList> controls) { m_yielding = std::move(controls); }
    // A field that keeps room for its whole placeholder, `room` wide, until the first `after`
    // entries of the yielding controls have left; only then does it narrow, down to its least
    // (`least`, else textFieldMinimum), and one that is `whole` gives up all it can or nothing
    // (and is then kept at its least): it never shows a placeholder cut. The keepers narrow in
    // their order and take room back the other way.
    struct Keeper {
        QPointer<QWidget> control;
        std::function<int()> room;
        qsizetype after = 0;
        std::function<int()> least = {};
        bool whole = false;
        int leastWidth() const { return least ? least() : textFieldMinimum; }
    };
    void setPlaceholderKeepers(QList<Keeper> keepers)
    {
        m_keepers = std::move(keepers);
        for (const Keeper& keeper : m_keepers) {
            m_keeperMaximums.append(keeper.control ? keeper.control->maximumWidth()
                                                   : QWIDGETSIZE_MAX);
        }
    }

    // The least the row needs with every title cut and the controls that can go gone, however
    // it is laid out now: the window may always be narrowed that far.
    QSize minimumSizeHint() const override
    {
        QSize size = QWidget::minimumSizeHint();
        size.rwidth() -= titlesBeyondIcons() + placeholderHeld();
        for (const QWidgetList& controls : m_yielding) {
            if (!controls.first()->isHidden()) {
                size.rwidth() -= roomOf(controls);
            }
        }
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        settleTitles();
    }

    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // A badge or a title that changed its button's width asks for a new layout.
        if (event->type() == QEvent::LayoutRequest) {
            settleTitles();
        }
        return handled;
    }

private:
    QList<ToolbarActionButton*> shownButtons() const
    {
        QList<ToolbarActionButton*> shown;
        for (ToolbarActionButton* button : m_titled) {
            if (button->isVisibleTo(this)) {
                shown.append(button);
            }
        }
        return shown;
    }

    // How much wider than their icons the buttons' minimums are now.
    int titlesBeyondIcons() const
    {
        int beyond = 0;
        for (const ToolbarActionButton* button : shownButtons()) {
            beyond += button->minimumSizeHint().width() - button->iconOnlyWidth();
        }
        return beyond;
    }

    // How much wider than their least the fields' minimums are now.
    int placeholderHeld() const
    {
        int held = 0;
        for (const Keeper& keeper : m_keepers) {
            held += keeper.control ? keeper.control->minimumWidth() - keeper.leastWidth() : 0;
        }
        return held;
    }

    void settleTitles()
    {
        if (!layout()) {
            return;
        }
        // A control that came back is laid out before the next frame draws it: the row's own
        // layout would come a turn later, and that frame would show the control at the corner of
        // the row, where a click made at once would miss it. Laid out with it, the row may hold
        // the next one to come back, and the titles and the fields settle once more.
        bool returned = false;
        for (qsizetype pass = 0; pass <= m_yielding.size() && settleTitlesOnce(); ++pass) {
            layout()->activate();
            returned = true;
        }
        if (returned) {
            layout()->activate();
        }
    }

    // One pass over the titles, the fields and the controls that give way; whether a control
    // that had left came back.
    bool settleTitlesOnce()
    {
        const QList<ToolbarActionButton*> buttons = shownButtons();
        int room = 0;
        for (const ToolbarActionButton* button : buttons) {
            room += button->titleRoom();
        }
        // What the row needs with every title whole and the whole placeholders shown, and what
        // it lacks of that. A title is never cut in part: the longest goes first and its button
        // shows its icon alone; what it frees beyond the lack goes back to the fields.
        QList<int> rooms;
        QList<int> leasts;
        int placeholders = 0;
        for (const Keeper& keeper : m_keepers) {
            leasts.append(keeper.leastWidth());
            rooms.append(keeper.control ? std::max(leasts.last(), keeper.room()) : leasts.last());
            placeholders += rooms.last() - leasts.last();
        }
        int whole = layout()->totalMinimumSize().width() - titlesBeyondIcons() + room -
                    placeholderHeld() + placeholders;
        for (const QWidgetList& controls : m_yielding) {
            if (controls.first()->isHidden()) {
                whole += roomOf(controls);
            }
        }
        int lacking = whole - width();
        QList<ToolbarActionButton*> longestFirst = buttons;
        std::stable_sort(longestFirst.begin(), longestFirst.end(),
                         [](const ToolbarActionButton* a, const ToolbarActionButton* b) {
                             return a->titleRoom() > b->titleRoom();
                         });
        // Decided first and set once at the end: a title set twice in one pass would ask for
        // another layout every time.
        QSet<ToolbarActionButton*> cut;
        for (ToolbarActionButton* button : longestFirst) {
            if (lacking > 0) {
                cut.insert(button);
                lacking -= button->titleRoom();
            }
        }
        // A field narrows below its placeholder by just what the row still lacks, so that
        // nothing else takes back the room it gives up.
        QList<int> given(m_keepers.size(), 0);
        auto narrowKeepers = [&](qsizetype after) {
            for (qsizetype k = 0; k < m_keepers.size(); ++k) {
                if (std::min(m_keepers.at(k).after, m_yielding.size()) != after) {
                    continue;
                }
                const int most = rooms.at(k) - leasts.at(k);
                given[k] =
                    m_keepers.at(k).whole ? (lacking > 0 ? most : 0) : std::clamp(lacking, 0, most);
                lacking -= given.at(k);
            }
        };
        bool returned = false;
        for (qsizetype i = 0; i < m_yielding.size(); ++i) {
            narrowKeepers(i);
            const QWidgetList& controls = m_yielding.at(i);
            const bool leave = lacking > 0;
            for (QWidget* control : controls) {
                if (control->isHidden() != leave) {
                    control->setVisible(!leave);
                    returned = returned || !leave;
                }
            }
            if (leave) {
                lacking -= roomOf(controls);
            }
        }
        narrowKeepers(m_yielding.size());
        // A control that left may free more than the row lacked: what gave way before it takes
        // that back, the last to give way first: the fields up to their whole placeholders, then
        // the titles, the shortest first, each where the room left holds it whole.
        for (qsizetype k = m_keepers.size() - 1; k >= 0; --k) {
            int takenBack = std::clamp(-lacking, 0, given.at(k));
            if (m_keepers.at(k).whole && takenBack < given.at(k)) {
                takenBack = 0;
            }
            given[k] -= takenBack;
            lacking += takenBack;
            QWidget* control = m_keepers.at(k).control;
            if (control && control->minimumWidth() != rooms.at(k) - given.at(k)) {
                control->setMinimumWidth(rooms.at(k) - given.at(k));
            }
            // Given up whole, it takes no more than its least from the room the row has over.
            const int maximum = m_keepers.at(k).whole && given.at(k) > 0 ? rooms.at(k) - given.at(k)
                                                                         : m_keeperMaximums.at(k);
            if (control && control->maximumWidth() != maximum) {
                control->setMaximumWidth(maximum);
            }
        }
        for (auto button = longestFirst.rbegin(); button != longestFirst.rend(); ++button) {
            if (cut.contains(*button) && (*button)->titleRoom() <= -lacking) {
                lacking += (*button)->titleRoom();
                cut.remove(*button);
            }
        }
        for (ToolbarActionButton* button : buttons) {
            button->setTitleCut(cut.contains(button) ? button->titleRoom() : 0);
        }
        return returned;
    }

    // What controls take of the row: their least widths and the spacing before each.
    int roomOf(const QWidgetList& controls) const
    {
        const auto* row = static_cast<const QBoxLayout*>(layout());
        int room = 0;
        for (const QWidget* control : controls) {
            room += control->minimumSizeHint().width() + (row ? row->spacing() : 0);
        }
        return room;
    }

    QList<ToolbarActionButton*> m_titled;
    QList<QWidgetList> m_yielding;
    QList<Keeper> m_keepers;
    QList<int> m_keeperMaximums;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(panel, Palette::textBackground(this));
        p.setPen(QPen(Palette::isDark(this) ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 28), 1));
        p.drawPath(panel);
    }
};

// A pane that fills the lists and the catalogue grid with the content background.
class ContentBackdrop : public QWidget {
public:
    ContentBackdrop(QWidget* content, QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(this);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Palette::contentBackground(this));
    }
};
} // namespace

FontGridView::FontGridView(FontLibraryViewModel& model, Bindings bindings, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_bindings(std::move(bindings))
{
    setObjectName(QStringLiteral("fontGridView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_background = new VisualEffectBackground(this);
    m_mainStack = new QWidget(this);
    m_mainStack->setObjectName(QStringLiteral("gridMainStack"));
    m_column = new QVBoxLayout(m_mainStack);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_topBarLayout = new QVBoxLayout();
    m_topBarLayout->setSpacing(0);
    m_column->addLayout(m_topBarLayout);
    buildToolbar();
    buildContent();

    m_dropHint = new DropHintOverlay(this);
    m_dropCatcher = new FontFileDropCatcher(
        this, [this](bool targeted) { setFinderDropTargeted(targeted); },
        [this](const QList<QUrl>& urls) { handleDroppedFiles(urls); });

    // Every published change of the model brings the column up to date, once per turn of the
    // event loop however many properties changed together.
    const QMetaObject* meta = model.metaObject();
    const QMetaMethod schedule =
        metaObject()->method(metaObject()->indexOfSlot("scheduleRefreshSlot()"));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            connect(&model, property.notifySignal(), this, schedule);
        }
    }
    connect(&model, &FontLibraryViewModel::temporaryActivationsChanged, this,
            [this] { scheduleRefresh(); });
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        retranslate();
        scheduleRefresh();
    });
    NotificationCenter::shared().observe(
        Notifications::shortcutAction, this, [this](const QVariant& object) {
            if (object.metaType() == QMetaType::fromType<ShortcutAction>() &&
                object.value<ShortcutAction>() == ShortcutAction::focusSearch) {
                focusSearch();
            }
        });
    retranslate();
    refresh();
}

FontGridView::~FontGridView()
{
    for (const QPointer<Popover>& popover : {m_textPicker, m_sortPopover, m_filterPopover}) {
        if (popover) {
            delete popover.data();
        }
    }
}

PreviewTextActions FontGridView::previewActions()
{
    return {[this](const QString& text) { writePreviewText(text); }, [this] { clearPreviewText(); },
            [this] { toggleTextPicker(); }, [this] { return showTextPicker(); }};
}

FamilyHeaderBar* FontGridView::familyHeader()
{
    // Made when a family is first opened (or asked for): a start shows the toolbar, and the
    // header's fonts are not looked up before the first frame.
    if (!m_familyHeader) {
        m_familyHeader = new FamilyHeaderBar(
            *m_model, previewActions(),
            [this](bool dragging) { m_isSizeSliderDragging = dragging; }, m_familyHolder);
        m_familyHolder->layout()->addWidget(m_familyHeader);
        TabOrder::placeMadeLater(m_familyHeader);
    }
    return m_familyHeader;
}

SelectionActionBar* FontGridView::selectionBar()
{
    // Made when two fonts are first selected (or it is asked for).
    if (!m_selectionBar) {
        m_selectionBar =
            new SelectionActionBar(*m_model,
                                   {[this](bool on) { setSelectionActivation(on); },
                                    [this](bool on) { setSelectionFavorite(on); },
                                    [this] { exportSelection(); }, [this] { clearSelection(); }},
                                   this);
        m_selectionBar->hide();
        // Where it stood when it was made with the column: under the drop hint.
        m_selectionBar->stackUnder(m_dropHint);
        TabOrder::placeMadeLater(m_selectionBar);
    }
    return m_selectionBar;
}

void FontGridView::buildToolbar()
{
    FontLibraryViewModel& model = *m_model;
    // The holder of the family header, with the outer spacing; the header itself comes with the
    // first opened family.
    m_familyHolder = new QWidget(m_mainStack);
    auto* familyRow = new QHBoxLayout(m_familyHolder);
    familyRow->setContentsMargins(16, 32, 16, 0);
    m_topBarLayout->addWidget(m_familyHolder);
    const PreviewTextActions previewActions = this->previewActions();

    // The toolbar frame and the active filters under it.
    m_toolbarHolder = new QWidget(m_mainStack);
    auto* holderColumn = new QVBoxLayout(m_toolbarHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    auto* frameRow = new QHBoxLayout();
    frameRow->setContentsMargins(16, 32, 16, 0);
    m_toolbarFrame = new ToolbarPanel(m_toolbarHolder);
    frameRow->addWidget(m_toolbarFrame);
    holderColumn->addLayout(frameRow);
    m_filterPanel = new SearchFilterPanel(model, m_toolbarHolder);
    holderColumn->addWidget(m_filterPanel);
    m_topBarLayout->addWidget(m_toolbarHolder);

    auto* row = new QHBoxLayout(m_toolbarFrame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto sidebarOpen = [this] {
        return m_bindings.isSidebarVisible && m_bindings.isSidebarVisible();
    };
    m_sidebarToggle = makePanelToggle(QStringLiteral("sidebarToggle"),
                                      QStringLiteral("sidebar.left"), sidebarOpen, m_toolbarFrame);
    m_sidebarToggle->onClick([this] { toggleSidebar(); });
    row->addWidget(m_sidebarToggle);
    m_sizeSlider = new SizeSliderView(
        model, [this](bool dragging) { m_isSizeSliderDragging = dragging; }, m_toolbarFrame);
    row->addWidget(m_sizeSlider);
    m_viewModeToggle = new ViewModeToggle(
        model, [this](ViewMode mode) { setViewMode(mode); }, m_toolbarFrame);
    row->addWidget(m_viewModeToggle);
    auto* modeDivider = new ToolbarDivider(24, m_toolbarFrame);
    row->addWidget(modeDivider);
    m_previewControl = new PreviewTextControl(model, previewActions, m_toolbarFrame);
    row->addWidget(m_previewControl, 1);
    m_sortButton = new ToolbarActionButton(QStringLiteral("sortButton"),
                                           QStringLiteral("icon-sort"), m_toolbarFrame);
    connect(m_sortButton, &QPushButton::clicked, this, [this] { toggleSortPopover(); });
    row->addWidget(m_sortButton);
    m_filterButton = new ToolbarActionButton(QStringLiteral("filterButton"),
                                             QStringLiteral("icon-filter"), m_toolbarFrame);
    connect(m_filterButton, &QPushButton::clicked, this, [this] { toggleFilterPopover(); });
    row->addWidget(m_filterButton);
    m_searchField = new SearchField(
        model, [this] { clearSearchText(); }, m_toolbarFrame);
    row->addWidget(m_searchField);
    row->addWidget(new ToolbarDivider(24, m_toolbarFrame));
    m_inspectorToggle = makePanelToggle(
        QStringLiteral("inspectorToggle"), QStringLiteral("sidebar.right"),
        [this] { return m_bindings.detailPanelWidth && m_bindings.detailPanelWidth() >= 200; },
        m_toolbarFrame);
    m_inspectorToggle->onClick([this] { toggleInspector(); });
    row->addWidget(m_inspectorToggle);
    static_cast<ToolbarPanel*>(m_toolbarFrame)->setTitledButtons({m_sortButton, m_filterButton});
    static_cast<ToolbarPanel*>(m_toolbarFrame)
        ->setYielding({{m_sizeSlider}, {m_viewModeToggle, modeDivider}});
    // The sample and search fields show their whole placeholders until the size slider has
    // left. Then the search field gives way, all at once down to its magnifier (its placeholder
    // is never cut, and it widens again to type in when it has the keyboard or a text); then the
    // view-mode switch leaves (the View menu and its shortcut still switch); only then does the
    // sample field, whose placeholder alone says what it is for, narrow below its placeholder.
    static_cast<ToolbarPanel*>(m_toolbarFrame)
        ->setPlaceholderKeepers(
            {{m_searchField, [this] { return m_searchField->placeholderRoom(); }, 1,
              [this] { return m_searchField->leastWidth(); }, true},
             {m_previewControl, [this] { return m_previewControl->placeholderRoom(); }, 2}});

    // The minimal bar: the sidebar toggle alone at the leading edge.
    m_minimalBar = new QWidget(m_mainStack);
    m_minimalBar->setObjectName(QStringLiteral("minimalTopBar"));
    auto* minimalRow = new QHBoxLayout(m_minimalBar);
    minimalRow->setContentsMargins(30, 42, 30, 0);
    m_minimalSidebarToggle =
        makePanelToggle(QStringLiteral("minimalSidebarToggle"), QStringLiteral("sidebar.left"),
                        sidebarOpen, m_minimalBar);
    m_minimalSidebarToggle->onClick([this] { toggleSidebar(); });
    minimalRow->addWidget(m_minimalSidebarToggle);
    minimalRow->addStretch(1);
    m_topBarLayout->addWidget(m_minimalBar);

    auto tip = [this](QWidget* control, std::optional<ShortcutAction> action) {
        m_tooltips.append(Tooltip::attach(control, QString(), action));
    };
    tip(m_sidebarToggle, ShortcutAction::toggleSidebar);
    tip(m_minimalSidebarToggle, ShortcutAction::toggleSidebar);
    tip(m_inspectorToggle, ShortcutAction::toggleDetailPanel);
    tip(m_viewModeToggle, ShortcutAction::toggleViewMode);
    tip(m_sizeSlider, std::nullopt);
    tip(m_sortButton, std::nullopt);
    tip(m_filterButton, std::nullopt);
    tip(m_searchField, ShortcutAction::focusSearch);
}

void FontGridView::buildContent()
{
    m_content = new QStackedWidget(m_mainStack);
    m_content->setObjectName(QStringLiteral("gridContentArea"));
    m_column->addWidget(m_content, 1);
    // The cards, as cover cards in the gallery mode; the host shows the list in the list mode
    // and the cards in every other one.
    m_cards = new QWidget;
    auto* cardsLayout = new QVBoxLayout(m_cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    showCards();
    connect(m_model, &FontLibraryViewModel::viewModeChanged, m_cards, [this] { showCards(); });
    m_fonts = new ListModeHost(*m_model, m_cards, m_content);
    m_content->addWidget(m_fonts);
    // The scanning state standing over another page follows the area's size.
    m_content->installEventFilter(this);
    // A start shows the scanning state until the library is read; the other states are made
    // when first shown, so that their fonts are not looked up before the first frame (a stack
    // measures every page it holds).
    emptyState(Content::scanning);
}

void FontGridView::setGoogleContentFactory(ViewFactory factory)
{
    m_googleFactory = std::move(factory);
    if (m_googleContent) {
        m_content->removeWidget(m_googleContent);
        m_googleContent->deleteLater();
        m_googleContent = nullptr;
    }
    scheduleRefresh();
}

// ---- operations ----

void FontGridView::setSelectionActivation(bool activate)
{
    m_model->setActivation(activate, m_model->selectedFonts(), true);
}

void FontGridView::setSelectionFavorite(bool favorite)
{
    m_model->setFavorite(favorite, m_model->selectedFonts());
}

void FontGridView::exportSelection()
{
    m_model->exportFonts(m_model->selectedFonts());
}

void FontGridView::clearSelection()
{
    m_model->setSelectedFonts({});
}

void FontGridView::writePreviewText(const QString& text)
{
    m_model->setPreviewText(text);
    m_model->schedulePreviewTextSave();
    m_model->syncActivePreset();
}

void FontGridView::clearPreviewText()
{
    m_model->setPreviewText(QString());
    m_model->syncActivePreset();
    m_previewControl->refresh();
    if (m_familyHeader) {
        m_familyHeader->previewControl()->refresh();
    }
}

void FontGridView::clearSearchText()
{
    m_model->setSearchText(QString());
    m_searchField->refresh();
}

void FontGridView::toggleSidebar()
{
    if (m_bindings.isSidebarVisible && m_bindings.setSidebarVisible) {
        m_bindings.setSidebarVisible(!m_bindings.isSidebarVisible());
    }
    scheduleRefresh();
}

void FontGridView::toggleInspector()
{
    if (!m_bindings.detailPanelWidth || !m_bindings.setDetailPanelWidth) {
        return;
    }
    const double width = m_bindings.detailPanelWidth();
    if (width >= 200) {
        if (m_bindings.setLastExpandedDetailWidth) {
            m_bindings.setLastExpandedDetailWidth(width);
        }
        m_bindings.setDetailPanelWidth(0);
    } else {
        const double last =
            m_bindings.lastExpandedDetailWidth ? m_bindings.lastExpandedDetailWidth() : 0;
        m_bindings.setDetailPanelWidth(std::max(280.0, last));
    }
    m_inspectorToggle->update();
}

void FontGridView::setViewMode(ViewMode mode)
{
    m_model->setViewMode(mode);
}

Popover* FontGridView::openPopover(const QString& name, QWidget* anchor, QWidget* content,
                                   QWidget* initialFocus)
{
    auto* popover = new Popover(name, anchor);
    content->setParent(popover);
    popover->setContent(content);
    popover->setInitialFocus(initialFocus);
    connect(popover, &Popover::closed, this, [anchor] { anchor->update(); });
    popover->present();
    anchor->update();
    return popover;
}

bool FontGridView::closePopovers(const Popover* asked)
{
    const bool wasOpen = asked && asked->isVisible();
    for (Popover* p : {m_textPicker.data(), m_sortPopover.data(), m_filterPopover.data()}) {
        if (p) {
            p->close();
        }
    }
    return wasOpen;
}

void FontGridView::toggleTextPicker()
{
    if (closePopovers(m_textPicker)) {
        return;
    }
    QWidget* anchor = m_familyHolder->isVisible() ? familyHeader()->previewControl()->sampleButton()
                                                  : m_previewControl->sampleButton();
    QPointer<FontGridView> self(this);
    auto* picker = new TextPickerPopover(*m_model, [self] {
        if (self && self->m_textPicker) {
            self->m_textPicker->close();
        }
    });
    m_textPicker =
        openPopover(QStringLiteral("textPickerPopup"), anchor, picker, picker->activeRow());
}

void FontGridView::toggleSortPopover()
{
    if (!closePopovers(m_sortPopover)) {
        auto* sort = new SortPopoverContent(*m_model);
        m_sortPopover = openPopover(QStringLiteral("sortPopup"), m_sortButton, sort,
                                    sort->row(m_model->activeSortMode()));
    }
}

void FontGridView::toggleFilterPopover()
{
    if (!closePopovers(m_filterPopover)) {
        m_filterPopover = openPopover(QStringLiteral("filterPopup"), m_filterButton,
                                      new FilterPopoverContent(*m_model));
    }
}

void FontGridView::focusSearch()
{
    if (m_similarContent && m_similarContent->isVisible()) {
        return;
    }
    if (!m_toolbarHolder->isVisible()) {
        return;
    }
    window()->activateWindow();
    m_searchField->field()->setFocus(Qt::ShortcutFocusReason);
    m_searchField->field()->selectAll();
}

// ---- state ----

bool FontGridView::isSearchFocused() const
{
    return m_searchField->field()->hasFocus();
}

bool FontGridView::showTextPicker() const
{
    return m_textPicker && m_textPicker->isVisible();
}

bool FontGridView::showSortPopover() const
{
    return m_sortPopover && m_sortPopover->isVisible();
}

bool FontGridView::showFilterPopover() const
{
    return m_filterPopover && m_filterPopover->isVisible();
}

FontGridView::TopBar FontGridView::topBar() const
{
    const FontLibraryViewModel& m = *m_model;
    if (m.expandedFamily()) {
        return TopBar::familyHeader;
    }
    if (m.selection().kind == SidebarSelection::Kind::googleFonts || !m.fonts().isEmpty()) {
        return TopBar::toolbar;
    }
    if (m_bindings.isSidebarVisible && !m_bindings.isSidebarVisible()) {
        return TopBar::minimal;
    }
    return TopBar::none;
}

FontGridView::Content FontGridView::content() const
{
    const FontLibraryViewModel& m = *m_model;
    if (m.selection().kind == SidebarSelection::Kind::googleFonts) {
        return Content::google;
    }
    if (m.expandedFamily()) {
        return Content::family;
    }
    if (m.isScanningLibrary() || m.isScanningSystemFonts()) {
        return Content::scanning;
    }
    if (m.fonts().isEmpty()) {
        return m.folders().isEmpty() && m.selection().kind == SidebarSelection::Kind::allFonts
                   ? Content::welcome
                   : Content::emptySelection;
    }
    if (m.cachedFilteredFonts().isEmpty()) {
        // A library just read is still being filtered: it is not known yet what matches.
        return m.isFilteringNewFonts() ? Content::scanning : Content::noMatch;
    }
    return Content::fonts;
}

EmptyStateView* FontGridView::emptyState(Content content)
{
    EmptyStateView** state = nullptr;
    EmptyStateView::Kind kind = EmptyStateView::Kind::scanning;
    switch (content) {
    case Content::scanning:
        state = &m_scanning;
        break;
    case Content::welcome:
        state = &m_welcome;
        kind = EmptyStateView::Kind::welcome;
        break;
    case Content::emptySelection:
        state = &m_emptySelection;
        kind = EmptyStateView::Kind::emptySelection;
        break;
    case Content::noMatch:
        state = &m_noMatch;
        kind = EmptyStateView::Kind::noMatch;
        break;
    default:
        return nullptr;
    }
    if (!*state) {
        *state = new EmptyStateView(kind, *m_model, m_content);
        // Laid out at once: the stack hands a new page the keyboard of the page it replaces,
        // before its layout would have given it a size.
        (*state)->setGeometry(m_content->contentsRect());
        // The search field, which the links' own texts speak of, takes the keyboard on.
        (*state)->onLinkUsedByKeyboard = [this] {
            if (m_searchField->field()->isVisible()) {
                m_searchField->field()->setFocus(Qt::OtherFocusReason);
            }
        };
        m_content->addWidget(*state);
        TabOrder::placeMadeLater(*state);
    }
    return *state;
}

void FontGridView::showCards()
{
    const GridDataMode mode =
        m_model->viewMode() == ViewMode::gallery ? GridDataMode::gallery : GridDataMode::local;
    if (m_grid && m_grid->mode() == mode) {
        return;
    }
    delete m_grid;
    m_grid = new FontCollectionGrid(*m_model, mode, m_cards);
    if (mode == GridDataMode::local) {
        // While a start reads the library the window has nothing else to do: the cards of its
        // first screen are made then, after the grid's first turn.
        QTimer::singleShot(0, m_grid, [this, grid = m_grid] {
            if (m_model && m_model->isScanningLibrary() && grid->families().isEmpty() &&
                m_model->viewMode() == ViewMode::grid) {
                grid->prepareCards(m_content->size());
            }
        });
        // A second after the library's grid is made its previews are on screen and the window
        // has time to spare: the gallery's fonts are loaded then, not in its first frame.
        QTimer::singleShot(galleryFontsDelayMs, this, [] { GalleryCardItem::prepareFonts(); });
    }
    m_cards->layout()->addWidget(m_grid);
    // A grid made again for another mode stands where the one it replaces stood in Tab's order.
    TabOrder::placeMadeLater(m_grid);
    m_background->setCover(m_grid->viewport());
}

QWidget* FontGridView::currentContentWidget() const
{
    return m_scanningCovers ? m_scanning : m_content->currentWidget();
}

void FontGridView::showPage(QWidget* page)
{
    QWidget* current = m_content->currentWidget();
    if (page == m_scanning && current != m_scanning) {
        // The library is read again while the keyboard is in the page shown: the scanning state
        // stands over that page instead of taking its place. Hidden, the page would hand the
        // keyboard on, and a screen reader would hear every stop it passes on the way there and
        // back; the keyboard stays where it was instead, and so do the page's scroll position
        // and current item.
        QWidget* focus = QApplication::focusWidget();
        if (m_scanningCovers || (current && focus && current->isAncestorOf(focus))) {
            if (!m_scanningCovers) {
                m_scanningCovers = true;
                m_scanning->setBackdrop(
                    [this](QPainter& p) { m_background->paintBehind(p, m_scanning); });
                m_scanning->setGeometry(m_content->contentsRect());
                m_scanning->raise();
                m_scanning->show();
            }
            return;
        }
    }
    if (m_scanningCovers) {
        m_scanningCovers = false;
        m_scanning->hide();
        m_scanning->setBackdrop({});
    }
    if (current != page) {
        m_content->setCurrentWidget(page);
    }
}

QWidget* FontGridView::contentWidget(Content content)
{
    switch (content) {
    case Content::google:
        if (!m_googleContent) {
            // The catalogue, or its list in the list mode.
            QWidget* inner = m_googleFactory
                                 ? m_googleFactory(*m_model, nullptr)
                                 : new ListModeHost(*m_model, new GoogleCatalogArea(*m_model));
            m_googleContent = new ContentBackdrop(inner, m_content);
            m_googleContent->setObjectName(QStringLiteral("googleContent"));
            m_content->addWidget(m_googleContent);
            TabOrder::placeMadeLater(m_googleContent);
        }
        return m_googleContent;
    case Content::family: {
        // A family view per opened family: it starts at the size of that moment.
        const QString family = m_model->expandedFamily().value_or(QString());
        if (!m_familyContent || m_familyContent->property("family").toString() != family) {
            if (m_familyContent) {
                m_content->removeWidget(m_familyContent);
                m_familyContent->deleteLater();
            }
            m_familyContent = new FontFamilyView(*m_model, m_model->fontSize(), m_content);
            m_familyContent->setProperty("family", family);
            m_content->addWidget(m_familyContent);
            TabOrder::placeMadeLater(m_familyContent);
        }
        return m_familyContent;
    }
    case Content::fonts:
        return m_fonts;
    default:
        return emptyState(content);
    }
}

QString FontGridView::dropHintText() const
{
    const SidebarSelection& selection = m_model->selection();
    switch (selection.kind) {
    case SidebarSelection::Kind::activated:
        return L("Release to activate fonts");
    case SidebarSelection::Kind::tag:
        for (const Tag& tag : m_model->tags()) {
            if (tag.id == selection.tagID) {
                return Lf("Release to add tag “%@”", tag.name);
            }
        }
        return L("Release to import and activate");
    case SidebarSelection::Kind::folder: {
        const QString name = m_model->folders().contains(selection.folderURL)
                                 ? m_model->displayName(selection.folderURL)
                                 : QFileInfo(selection.folderURL.path()).fileName();
        return Lf("Release to copy into “%@”", name);
    }
    default:
        return L("Release to import and activate");
    }
}

// ---- updates ----

void FontGridView::scheduleRefresh()
{
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_refreshScheduled) {
                refresh();
            }
        },
        Qt::QueuedConnection);
}

void FontGridView::retranslate()
{
    const QList<QString> titles = {
        L("Toggle Sidebar"), L("Toggle Sidebar"), L("Toggle Inspector"), L("Toggle Grid/List View"),
        L("Preview size"),   L("Sort"),           L("Filters"),          L("Search fonts")};
    for (int i = 0; i < m_tooltips.size() && i < titles.size(); ++i) {
        m_tooltips.at(i)->setTitle(titles.at(i));
    }
    m_sidebarToggle->setAccessibleName(L("Toggle Sidebar"));
    m_minimalSidebarToggle->setAccessibleName(L("Toggle Sidebar"));
    m_inspectorToggle->setAccessibleName(L("Toggle Inspector"));
    m_viewModeToggle->setAccessibleName(L("View mode"));
    m_viewModeToggle->segment(ViewMode::grid)->setAccessibleName(L("Grid"));
    m_viewModeToggle->segment(ViewMode::list)->setAccessibleName(L("List"));
    m_viewModeToggle->segment(ViewMode::gallery)->setAccessibleName(L("Gallery"));
    m_sortButton->setText(L("Sort"));
    m_sortButton->setAccessibleName(L("Sort"));
    m_filterButton->setText(L("Filters"));
    m_filterButton->setAccessibleName(L("Filters"));
    m_previewControl->retranslate();
    if (m_familyHeader) {
        m_familyHeader->previewControl()->retranslate();
    }
    m_searchField->retranslate();
}

void FontGridView::refresh()
{
    m_refreshScheduled = false;
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;

    // The similar-fonts screen replaces the whole column while a font's similar ones are shown.
    const bool similar = m.similarToFont().has_value();
    const QString source = similar ? m.similarToFont()->id() : QString();
    if (m_similarContent && (!similar || m_similarContent->property("source") != source)) {
        m_similarContent->deleteLater();
        m_similarContent = nullptr;
    }
    if (similar && !m_similarContent) {
        m_similarContent = new SimilarFontsView(m, *m.similarToFont(), 12, 12, this);
        m_similarContent->setProperty("source", source);
        m_similarContent->setGeometry(rect());
        m_similarContent->show();
    }
    m_mainStack->setVisible(!similar);
    setAcceptDrops(!similar);

    const TopBar bar = topBar();
    if (bar == TopBar::familyHeader) {
        familyHeader();
    }
    m_familyHolder->setVisible(bar == TopBar::familyHeader);
    m_toolbarHolder->setVisible(bar == TopBar::toolbar);
    m_minimalBar->setVisible(bar == TopBar::minimal);
    const int top = m_isFullscreen ? 8 : 32;
    m_familyHolder->layout()->setContentsMargins(16, top, 16, 0);
    static_cast<QVBoxLayout*>(m_toolbarHolder->layout())
        ->itemAt(0)
        ->layout()
        ->setContentsMargins(16, top, 16, 0);
    m_minimalBar->layout()->setContentsMargins(30, m_isFullscreen ? 18 : 42, 30, 0);

    // The toggle is settled also while the toolbar is away, so that the row it comes back in is
    // laid out without it from its first frame: shown a turn too long, it would push the row 44
    // px aside and a click made at once would land beside the control it aimed at.
    const bool sidebarVisible = !m_bindings.isSidebarVisible || m_bindings.isSidebarVisible();
    m_sidebarToggle->setVisible(!sidebarVisible);
    if (bar == TopBar::toolbar) {
        const bool inspectorOpen =
            m_bindings.detailPanelWidth && m_bindings.detailPanelWidth() >= 200;
        if (inspectorOpen != m_shownInspectorOpen) {
            m_shownInspectorOpen = inspectorOpen;
            m_inspectorToggle->update();
        }
        m_viewModeToggle->refresh();
        m_sortButton->setVisible(m.selection().kind != SidebarSelection::Kind::recent);
        m_filterButton->setBadge(m.activeFilterCount());
        m_searchField->refresh();
        m_previewControl->refresh();
    } else if (bar == TopBar::familyHeader) {
        m_familyHeader->refresh();
    }

    const Content shown = content();
    showPage(contentWidget(shown));
    if (EmptyStateView* state = emptyState(shown)) {
        state->refresh();
    }

    const bool showBar = !similar && m.selectedFonts().size() >= 2;
    if (showBar) {
        selectionBar()->refresh();
        placeSelectionBar();
        m_selectionBar->raise();
    }
    if (m_selectionBar) {
        QWidget* focus = QApplication::focusWidget();
        const bool barHadKeyboard =
            !showBar && focus && m_selectionBar->isVisible() && m_selectionBar->isAncestorOf(focus);
        // First away from the bar: hidden with the keyboard, it would hand it on down the chain.
        if (barHadKeyboard) {
            keyboardToTheFontArea(focus);
        }
        m_selectionBar->setVisible(showBar);
    }
    m_dropHint->setText(dropHintText());
}

void FontGridView::keyboardToTheFontArea(QWidget* barStop)
{
    // The bar that had the keyboard went with the selection (its "×", Escape): the keyboard
    // goes back to the stop before the bar, the font area it stands over, and not on to the
    // window's next stop.
    QWidget* stop = barStop->previousInFocusChain();
    while (stop && stop != window() &&
           (m_selectionBar->isAncestorOf(stop) || !(stop->focusPolicy() & Qt::TabFocus) ||
            !stop->isVisible() || !stop->isEnabled())) {
        stop = stop->previousInFocusChain();
    }
    if (stop && stop != window()) {
        stop->setFocus(Qt::OtherFocusReason);
    }
}

void FontGridView::placeSelectionBar()
{
    m_selectionBar->adjustSize();
    const QSize size = m_selectionBar->sizeHint();
    m_selectionBar->setGeometry((width() - size.width()) / 2, height() - 48 - size.height(),
                                size.width(), size.height());
}

void FontGridView::setFinderDropTargeted(bool targeted)
{
    m_isFinderDropTargeted = targeted;
    if (targeted) {
        m_dropHint->setText(dropHintText());
    }
    m_dropHint->setTargeted(targeted);
}

void FontGridView::handleDroppedFiles(const QList<QUrl>& urls)
{
    if (m_model && !urls.isEmpty()) {
        m_model->importDroppedFiles(urls);
    }
}

void FontGridView::updateFullscreen()
{
    const bool fullscreen = WindowConfigurator::isMainWindow(window()) && window()->isFullScreen();
    if (fullscreen != m_isFullscreen) {
        m_isFullscreen = fullscreen;
        scheduleRefresh();
    }
}

void FontGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_mainStack->setGeometry(rect());
    m_dropHint->setGeometry(rect());
    if (m_similarContent) {
        m_similarContent->setGeometry(rect());
    }
    if (m_selectionBar && m_selectionBar->isVisible()) {
        placeSelectionBar();
    }
}

void FontGridView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    window()->installEventFilter(this);
    updateFullscreen();
    scheduleRefresh();
}

bool FontGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::Resize && m_scanningCovers) {
            m_scanning->setGeometry(m_content->contentsRect());
        }
        return false;
    }
    if (watched == window()) {
        if (event->type() == QEvent::WindowStateChange) {
            updateFullscreen();
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_selectionBar &&
                   m_selectionBar->isVisible()) {
            // Escape that nothing in the window took clears a selection of several fonts.
            clearSelection();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantyr
