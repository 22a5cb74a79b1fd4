/*
 * Shows what a font pack holds and lets the user choose what to install or remove. The first show
 * starts the work: after the library scan the pack is read on a background pool, and
 * applyReadResult turns the result into a failure text or into a plan measured against the
 * library. Three switches (add new, add existing, remove stale) hold the choice, and refresh
 * derives the plan's visible parts, the button title and its enabled state from them. confirm
 * passes the same derived lists to the view model and accepts the dialog.
 */
#include "ui/packs/PackImportView.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/MainThread.h"
#include "packs/FontPackInstaller.h"
#include "persistence/PersistenceService.h"
#include "system/DateFormats.h"
#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/FocusRingOverlay.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/packs/PackWidgets.h"
#include "ui/settings/SettingsContainers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

namespace {

// The layout has no parent yet: the caller must give it to a widget or to another layout, which
// then owns it.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// What a screen reader is told of a list's "Show"/"Hide" link: a button that opens and closes
// the list below it, expanded while the list is open (its text says what a press does).
constexpr const char* listOpenProperty = "packListOpen";

// Reads the open state from a property on the button, not from the list itself, so it is right
// only as long as setToggleText keeps that property up to date.
class DisclosureLinkAccessible : public PressableButtonAccessible {
public:
    // The cast needs a button: the rules below apply this class by object name, and those names
    // are given to the two link buttons in buildPlan.
    explicit DisclosureLinkAccessible(QWidget* widget)
        : PressableButtonAccessible(static_cast<QAbstractButton*>(widget))
    {}

    // A link whose property was never set reads as collapsed, which fits a list that starts
    // closed.
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableButtonAccessible::state();
        s.expandable = true;
        s.expanded = button()->property(listOpenProperty).toBool();
        s.collapsed = !s.expanded;
        return s;
    }
};

// The names must equal what listHeader in buildPlan puts together, "packFresh" or "packStale" plus
// "Toggle"; renaming one side alone would leave the links without their expanded state.
constexpr AccessibleRoles::Rule accessibleRules[] = {
    AccessibleRoles::forObjectName("packFreshToggle",
                                   AccessibleRoles::make<DisclosureLinkAccessible>),
    AccessibleRoles::forObjectName("packStaleToggle",
                                   AccessibleRoles::make<DisclosureLinkAccessible>),
};

// "Show" or "Hide", the button exactly as wide as its text so that it ends at the card's edge;
// a screen reader hears the list open or close as the link's expanded state.
void setToggleText(QPushButton* toggle, bool open)
{
    toggle->setText(open ? L("Hide") : L("Show"));
    // Measured after the text is set, as the hint follows the text.
    toggle->setFixedWidth(toggle->sizeHint().width());
    // refresh comes through here after each change of the sheet, so the event goes out only when
    // the state really differs. The property is written before the event, because a screen reader
    // may ask for the state while it handles it.
    if (toggle->property(listOpenProperty).toBool() != open) {
        toggle->setProperty(listOpenProperty, open);
        QAccessible::State changed;
        // These flags name the states that changed, not their new values, so both are set whether
        // the list opens or closes.
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(toggle, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// The tone goes in as a function of the widget rather than a fixed colour, so the colour is worked
// out for the widget the function is given.
void setTextTone(QWidget* widget, PackLook::Tone tone)
{
    Palette::pin(widget, {QPalette::WindowText},
                 [tone](const QWidget* w) { return PackLook::toneColor(tone, w); });
}

} // namespace

// Runs on the background pool, so it works only from its two URLs and touches neither widgets nor
// the view model. When the manifest can't be read it returns at once with nothing but the error
// set; the later steps all need the manifest or serve the plan made from it.
PackReadResult readPackContents(const QUrl& packURL, const QUrl& packsFolder)
{
    PackReadResult result;
    const PackResult<FontPackManifest> manifest = readFontPackManifest(packURL);
    if (!manifest.ok()) {
        result.error = manifest.error();
        return result;
    }
    result.manifest = manifest.value();
    const QFileInfo info(FileURL::path(packURL));
    // A size of 0 stands for unknown, and packSubtitle then leaves it out.
    result.packSize = info.exists() ? info.size() : 0;
    const std::optional<QString> packId = result.manifest.identity();
    result.staleCandidates = staleFolderCandidates(packId, result.manifest, packsFolder);
    // A pack without an identity can't be matched to an earlier install; its stale candidates are
    // still looked up, with the empty identity passed along.
    if (packId) {
        result.earlierInstall = findPackInstall(*packId, packsFolder);
    }
    result.slugFiles = packSlugFiles(packURL);
    return result;
}

// ---- PackNameList ----

PackNameList::PackNameList(const QStringList& names, const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
    , m_names(names)
    , m_scroll(new QScrollArea(this))
    // The ring over the list's rows and its scroll bar alike while the keyboard is in the list.
    , m_ring(new FocusRingOverlay(m_scroll, this))
{
    // The list is built in full but closed: all rows exist from the start, and opening only
    // changes the height.
    m_scroll->setObjectName(QStringLiteral("nameListScroll"));
    m_scroll->setAccessibleName(accessibleName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows beyond the bound scroll; a list within it never shows an empty scroll bar.
    m_scroll->setVerticalScrollBarPolicy(16 * names.size() + 4 > heightBound(names.size())
                                             ? Qt::ScrollBarAlwaysOn
                                             : Qt::ScrollBarAlwaysOff);
    // The content is stretched to the viewport's size; the stretch under the last row takes up
    // spare height, so the names stay at the top.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    // The room the height bound leaves beyond the rows (6 pixels) goes above and below them, so
    // that the focus ring along the list's edge stays clear of the first and the last name.
    column->setContentsMargins(20, 3, 0, 3);
    column->setSpacing(2);
    for (const QString& name : names) {
        auto* label = new ElidedLabel(name, content);
        label->setObjectName(QStringLiteral("nameRow"));
        label->setFont(PackLook::caption(this));
        label->setTone(PackLook::Tone::secondary);
        label->setFixedHeight(14);
        column->addWidget(label);
    }
    column->addStretch(1);
    // The content has no parent until here, where the scroll area takes ownership. The call also
    // turns the content's background filling on, which is why it has to be turned off again
    // afterwards.
    m_scroll->setWidget(content);
    // The list lies on the card: neither the scroll area nor its content paints a background.
    content->setAutoFillBackground(false);
    // From here on setOpen and applyHeight govern the list's visibility; refresh in the sheet
    // leaves it alone.
    setFixedHeight(0);
    hide();
}

// The ring is in no layout, so it gets the list's size by hand and is raised to lie above the
// scroll area.
void PackNameList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ring->setGeometry(rect());
    m_ring->raise();
}

// A row takes 14 pixels and 2 of spacing, and the margins fill up the rest. Three names need 52
// pixels and eight need 132, just the cap; nine would need 148, so the list stays at 132 and the
// constructor turns the scroll bar on. Row height, spacing or margins can't change without this
// formula.
int PackNameList::heightBound(qsizetype count)
{
    return int(std::min<qsizetype>(132, 16 * count + 4));
}

// Opening shows the list before the animation starts, so that its growth can be seen; closing
// leaves the hiding to applyHeight, at the end of the way down. The animation starts from the
// current height, so a list reversed halfway moves on from where it is.
void PackNameList::setOpen(bool open)
{
    if (open == m_open) {
        return;
    }
    m_open = open;
    if (open) {
        show();
    }
    const double target = open ? heightBound(m_names.size()) : 0;
    Motion::animate(this, "open", m_height, target, 150, Motion::easeOut(),
                    [this](double height) { applyHeight(height); });
}

// Runs for each step of the animation. While the list opens, m_open keeps it visible even at
// height 0; while it closes, it hides once 0.5 or less is left, the point where the rounded height
// is 0. The signal comes last, so the sheet fits itself to the new height.
void PackNameList::applyHeight(double height)
{
    m_height = height;
    setFixedHeight(int(std::lround(height)));
    setVisible(m_open || height > 0.5);
    Q_EMIT heightChanged();
}

// ---- PackImportView ----

PackImportView::PackImportView(const QUrl& packURL, FontLibraryViewModel& viewModel,
                               QWidget* parent)
    : QDialog(parent)
    , m_packURL(packURL)
    , m_viewModel(&viewModel)
{
    // The toggles that these rules match are made later, in buildPlan.
    AccessibleRoles::install<accessibleRules>();
    setObjectName(QStringLiteral("packImportView"));
    setWindowTitle(L("Font Pack"));
    setAccessibleName(L("Font Pack"));
    // One column holds the loading, failure and plan blocks, and refresh shows the one that fits
    // the current state. The plan block joins only once the pack has been read.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 24);
    m_layout->setSpacing(16);

    // Loading: a spinner and its text, centred, with room above and below.
    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("packLoading"));
    auto* loadingRow = row(12);
    loadingRow->setContentsMargins(0, 24, 0, 24);
    auto* spinner = new Spinner(16, m_loading);
    spinner->setAccessibleName(L("Reading pack…"));
    auto* reading = new ElidedLabel(L("Reading pack…"), m_loading);
    reading->setTone(PackLook::Tone::secondary);
    loadingRow->addStretch(1);
    loadingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    loadingRow->addWidget(reading, 0, Qt::AlignVCenter);
    loadingRow->addStretch(1);
    m_loading->setLayout(loadingRow);
    m_layout->addWidget(m_loading);

    // Failure: what went wrong, and Close.
    m_failureView = new QWidget(this);
    m_failureView->setObjectName(QStringLiteral("packFailure"));
    auto* failureColumn = new QVBoxLayout(m_failureView);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(16);
    auto* heading = new ElidedLabel(L("Can't open pack"), m_failureView);
    heading->setFont(PackLook::headline(this));
    m_failureText = new ElidedLabel(QString(), m_failureView);
    m_failureText->setObjectName(QStringLiteral("packFailureText"));
    m_failureText->setTone(PackLook::Tone::secondary);
    m_failureText->setMaxLines(0);
    auto* close = new StyledButton(StyledButton::Kind::primary, L("Close"), m_failureView);
    close->setObjectName(QStringLiteral("packClose"));
    close->setButtonSize(ButtonSize::small);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* closeRow = row(8);
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    failureColumn->addWidget(heading);
    failureColumn->addWidget(m_failureText);
    failureColumn->addLayout(closeRow);
    m_failureView->hide();
    m_layout->addWidget(m_failureView);

    // Another operation of the library blocks the confirm button, so its enabled state is worked
    // out again whenever the progress changes.
    connect(&viewModel, &FontLibraryViewModel::operationProgressChanged, this,
            &PackImportView::refresh);
    fitHeight();
}

PackImportView::~PackImportView() = default;

// The state is derived from m_failure and m_plan and stored nowhere, so it can't disagree with
// them: with neither set the sheet is loading.
PackImportView::State PackImportView::state() const
{
    // A failure, once shown, stays: it wins over a plan.
    if (m_failure) {
        return State::failure;
    }
    return m_plan ? State::plan : State::loading;
}

// A dialog gets a show event each time it is shown again; the flag keeps the pack from being read
// more than once.
void PackImportView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        loadPack();
    }
}

void PackImportView::loadPack()
{
    // Both lists are made together in buildPlan, so testing one is enough; on the first load
    // neither exists.
    if (m_freshList) {
        m_freshList->setOpen(false);
        m_staleList->setOpen(false);
    }
    if (!m_viewModel) {
        return;
    }
    // The plan sorts the pack's fonts by what the library already has, so the read starts only
    // from the scan's callback.
    m_viewModel->waitForLibraryScan(scanTimeoutSeconds, this, [this] {
        // The packs folder is made on the main thread; everything else is read in the
        // background, on the pool a quit does not wait for long, as it only reads: a pack on
        // a mount that stopped answering holds up neither the sheet nor the quit.
        const QUrl packsFolder = PersistenceService::shared().packsFolderURL();
        // Copied so that the pool's function holds its own values and never reaches into the
        // dialog.
        const QUrl url = m_packURL;
        whenFinished(this,
                     tasks::run(tasks::Priority::drawing,
                                [url, packsFolder] { return readPackContents(url, packsFolder); }),
                     [this](const PackReadResult& result) { applyReadResult(result); });
    });
}

// The members are filled before buildPlan, which reads them, and refresh follows it, because
// buildPlan leaves most visibility and the confirm button's text and state open. loaded goes out
// at the end of both ways, failure and plan.
void PackImportView::applyReadResult(const PackReadResult& result)
{
    // A failure ends here with no plan made, so nothing can be confirmed.
    if (result.error) {
        m_failure = fontPackErrorMessage(*result.error);
        m_failureText->setText(*m_failure);
        refresh();
        Q_EMIT loaded();
        return;
    }
    // Without a view model the library counts as empty, and no fonts are found for the folders
    // below.
    FontPackPlan plan(result.manifest,
                      m_viewModel ? m_viewModel->libraryPostScriptNames() : QSet<QString>(),
                      result.slugFiles);
    FontsByPackFolder fontsByFolder;
    if (m_viewModel) {
        fontsByFolder = libraryFontsByPackFolder(result.staleCandidates, result.earlierInstall,
                                                 m_viewModel->allFontsCache(),
                                                 m_viewModel->duplicateFontsCache());
    }
    // The fonts are regrouped as PostScript names per folder, the form in which the rename check
    // takes them.
    QHash<QString, QStringList> namesByFolder;
    for (auto it = fontsByFolder.cbegin(); it != fontsByFolder.cend(); ++it) {
        for (const Font& font : it.value()) {
            namesByFolder[it.key()].append(font.postScriptName);
        }
    }
    // Folders this call drops are never offered for removal. With five candidates of which two
    // remain, the sheet lists two and the log counts three as renamed and kept.
    plan.stale = dropRenamedStaleFolders(result.staleCandidates, namesByFolder, result.manifest);
    // Appended in the order of plan.stale, so both lists share their indexes.
    for (const QString& folder : plan.stale) {
        plan.staleNames.append(staleDisplayName(folder, fontsByFolder));
    }
    // Removal is ticked in advance only below the limit; from the limit on the user has to tick
    // it, and refresh shows the warning at the same count. It has to be settled before buildPlan
    // copies it into the check box.
    m_removeStale = plan.stale.size() < manyStaleFolders;
    VLOG_INFO(Logger::app(),
              "pack «%s»: %ld new, %ld existing, %ld stale (%ld renamed, kept), library has %ld "
              "fonts",
              qUtf8Printable(result.manifest.name), long(plan.fresh.size()),
              long(plan.existing.size()), long(plan.stale.size()),
              long(result.staleCandidates.size() - plan.stale.size()),
              long(m_viewModel ? m_viewModel->allFontsCache().size() : 0));
    m_plan = plan;
    m_packSize = result.packSize;
    buildPlan();
    refresh();
    // The plan takes the keyboard to the confirm button, the default one, as the failure takes it
    // to Close; to Cancel when there is nothing to confirm. (While the pack was read the sheet had
    // no control to hold it.)
    QWidget* focus = focusWidget();
    // A visible control that already has the keyboard keeps it. refresh has just set the confirm
    // button's state, so a running library operation also sends the keyboard to Cancel.
    if (!focus || focus == this || !focus->isVisibleTo(this)) {
        (m_confirm->isEnabled() ? m_confirm : m_cancel)->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT loaded();
}

// Builds the widgets for the current plan, which must be set. Deleting the old block takes its
// children and their connections with it, so a second call starts afresh. Sections without content
// are built too, and refresh hides them, so the other methods need no test for each widget.
void PackImportView::buildPlan()
{
    delete m_planView;
    m_planView = new QWidget(this);
    m_planView->setObjectName(QStringLiteral("packPlan"));
    auto* column = new QVBoxLayout(m_planView);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const FontPackPlan& plan = *m_plan;

    // Header: the pack's name and its date and size.
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    m_title = new ElidedLabel(plan.manifest.name, m_planView);
    m_title->setObjectName(QStringLiteral("packTitle"));
    m_title->setFont(PackLook::title3(this));
    m_title->setMaxLines(2);
    m_subtitle = new ElidedLabel(packSubtitle(), m_planView);
    m_subtitle->setObjectName(QStringLiteral("packSubtitle"));
    m_subtitle->setFont(PackLook::caption(this));
    m_subtitle->setTone(PackLook::Tone::secondary);
    // Hidden here when neither date nor size is known, as refresh doesn't touch this line.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);

    // The card with the three sections.
    m_card = new RoundedPanel(10, m_planView);
    m_card->setObjectName(QStringLiteral("packSections"));
    auto* sections = new QVBoxLayout(m_card);
    sections->setContentsMargins(16, 16, 16, 16);
    sections->setSpacing(8);

    m_allPresent =
        new ElidedLabel(L("All fonts from this pack are already in your library."), m_card);
    m_allPresent->setObjectName(QStringLiteral("packAllPresent"));
    m_allPresent->setFont(PackLook::callout(this));
    m_allPresent->setTone(PackLook::Tone::secondary);
    m_allPresent->setMaxLines(0);
    sections->addWidget(m_allPresent);

    // The pointers come in by reference, so the helper fills the members for the check box and its
    // link; the tone colours only the check box.
    const auto listHeader = [&](QCheckBox*& check, LinkButton*& toggle, const QString& text,
                                const char* name, PackLook::Tone tone) {
        auto* line = row(8);
        check = new QCheckBox(text, m_card);
        check->setObjectName(QString::fromLatin1(name));
        setTextTone(check, tone);
        toggle = new LinkButton(L("Show"), m_card);
        toggle->setFont(PackLook::caption(this));
        toggle->setObjectName(QString::fromLatin1(name) + QStringLiteral("Toggle"));
        line->addWidget(check);
        line->addStretch(1);
        line->addWidget(toggle);
        sections->addLayout(line);
    };
    QStringList freshNames;
    for (const FontPackEntry& entry : plan.fresh) {
        freshNames.append(entry.name);
    }
    // The count goes into the label once; ticking the box changes the confirm button's count, not
    // this one.
    listHeader(m_freshCheck, m_freshToggle, Lf("%d new fonts", plan.fresh.size()), "packFresh",
               PackLook::Tone::primary);
    m_freshList = new PackNameList(freshNames, L("New fonts"), m_card);
    m_freshList->setObjectName(QStringLiteral("packFreshList"));
    sections->addWidget(m_freshList);

    listHeader(m_staleCheck, m_staleToggle,
               Lf("Remove %d fonts no longer in this pack", plan.stale.size()), "packStale",
               PackLook::Tone::secondary);
    m_staleList = new PackNameList(plan.staleNames, L("Fonts no longer in this pack"), m_card);
    m_staleList->setObjectName(QStringLiteral("packStaleList"));
    sections->addWidget(m_staleList);
    m_staleWarning = new ElidedLabel(
        L("Many fonts would be removed — check the list before ticking the box."), m_card);
    m_staleWarning->setObjectName(QStringLiteral("packStaleWarning"));
    m_staleWarning->setFont(PackLook::caption(this));
    m_staleWarning->setTone(PackLook::Tone::warning);
    m_staleWarning->setMaxLines(0);
    sections->addWidget(m_staleWarning);

    // With nothing new the sentence above already says that the fonts are there, so the box only
    // offers to add them again. With 3 new and 12 existing fonts it reads "12 already in your
    // library".
    m_existingCheck =
        new QCheckBox(plan.fresh.isEmpty() ? L("Add them anyway")
                                           : Lf("%d already in your library", plan.existing.size()),
                      m_card);
    m_existingCheck->setObjectName(QStringLiteral("packExisting"));
    setTextTone(m_existingCheck, PackLook::Tone::secondary);
    sections->addWidget(m_existingCheck);

    // What the install will leave out, each with its reason.
    QStringList skippedLines;
    // An entry without a name is listed by its slug, so that each reason has something to refer
    // to.
    for (const SkippedPackEntry& skipped : plan.skipped) {
        const QString name = skipped.entry.name.isEmpty() ? skipped.entry.slug : skipped.entry.name;
        skippedLines.append(name + QStringLiteral(" — ") + skipped.reason);
    }
    m_skipped = new ElidedLabel(L("Will not be installed:") + QLatin1Char(' ') +
                                    skippedLines.join(QStringLiteral("; ")),
                                m_card);
    m_skipped->setObjectName(QStringLiteral("packSkipped"));
    m_skipped->setFont(PackLook::caption(this));
    m_skipped->setTone(PackLook::Tone::warning);
    m_skipped->setMaxLines(0);
    sections->addWidget(m_skipped);
    column->addWidget(m_card);

    // The notes under the card.
    m_sourceNote = new IconNote(QStringLiteral("folder"), m_planView);
    m_sourceNote->setObjectName(QStringLiteral("packSourceNote"));
    // confirm passes this same source name to the install, so the note and the result can't drift
    // apart.
    m_sourceNote->setText(
        Lf("Will be added as a source named “%@” in the sidebar", plan.manifest.sourceName()));
    m_trashNote = new IconNote(QStringLiteral("trash"), m_planView);
    m_trashNote->setObjectName(QStringLiteral("packTrashNote"));
    m_trashNote->setText(L("Removed fonts go to the Trash — you can put them back from there."));
    column->addWidget(m_sourceNote);
    column->addWidget(m_trashNote);

    // Footer.
    auto* footer = row(8);
    m_cancel = new StyledButton(StyledButton::Kind::secondary, L("Cancel"), m_planView);
    m_cancel->setObjectName(QStringLiteral("packCancel"));
    m_cancel->setButtonSize(ButtonSize::small);
    m_confirm = new StyledButton(StyledButton::Kind::primary, QString(), m_planView);
    m_confirm->setObjectName(QStringLiteral("packConfirm"));
    m_confirm->setButtonSize(ButtonSize::small);
    m_confirm->setDefault(true);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    footer->addWidget(m_confirm);
    column->addLayout(footer);
    m_layout->addWidget(m_planView);

    // The boxes get their values before the signals are connected; otherwise the setters would run
    // refresh in the middle of the build.
    m_freshCheck->setChecked(m_addFresh);
    m_staleCheck->setChecked(m_removeStale);
    m_existingCheck->setChecked(m_addExisting);
    connect(m_freshCheck, &QCheckBox::toggled, this, &PackImportView::setAddFresh);
    connect(m_staleCheck, &QCheckBox::toggled, this, &PackImportView::setRemoveStale);
    connect(m_existingCheck, &QCheckBox::toggled, this, &PackImportView::setAddExisting);
    connect(m_freshToggle, &QPushButton::clicked, this, &PackImportView::toggleFreshList);
    connect(m_staleToggle, &QPushButton::clicked, this, &PackImportView::toggleStaleList);
    // The lists report each step of their animation, so the sheet grows and shrinks along with
    // them.
    connect(m_freshList, &PackNameList::heightChanged, this, &PackImportView::fitHeight);
    connect(m_staleList, &PackNameList::heightChanged, this, &PackImportView::fitHeight);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &PackImportView::confirm);
}

// Brings the widgets in line with the state, the plan and the switches. It keeps no memory of its
// own, so each change can simply call it again, also before the plan block exists.
void PackImportView::refresh()
{
    const State current = state();
    m_loading->setVisible(current == State::loading);
    m_failureView->setVisible(current == State::failure);
    if (m_planView) {
        m_planView->setVisible(current == State::plan);
    }
    if (current == State::failure) {
        // Return and the keyboard go to Close, the one action left after a failure.
        if (auto* close = m_failureView->findChild<QPushButton*>(QStringLiteral("packClose"))) {
            close->setDefault(true);
            close->setFocus();
        }
    }
    if (m_plan && m_planView) {
        const FontPackPlan& plan = *m_plan;
        const bool hasFresh = !plan.fresh.isEmpty();
        const bool hasStale = !plan.stale.isEmpty();
        // "All present" must not be claimed when everything was skipped: with 0 new, 0 existing
        // and 2 skipped entries the line stays hidden, while with 0 new, 5 existing and 2 skipped
        // it shows.
        m_allPresent->setVisible(!hasFresh && (plan.skipped.isEmpty() || !plan.existing.isEmpty()));
        m_skipped->setVisible(!plan.skipped.isEmpty());
        m_freshCheck->setVisible(hasFresh);
        m_freshToggle->setVisible(hasFresh);
        setToggleText(m_freshToggle, m_freshList->isOpen());
        m_staleCheck->setVisible(hasStale);
        m_staleToggle->setVisible(hasStale);
        setToggleText(m_staleToggle, m_staleList->isOpen());
        m_staleWarning->setVisible(plan.stale.size() >= manyStaleFolders);
        m_existingCheck->setVisible(!plan.existing.isEmpty());
        // Removing stale fonts alone adds no source, so the note needs at least one chosen entry.
        m_sourceNote->setVisible(!selectedEntries().isEmpty());
        m_trashNote->setVisible(m_removeStale && hasStale);
        m_confirm->setText(confirmTitle());
        m_confirm->setEnabled(isConfirmEnabled());
        // The button's width follows its title, such as "Add 3" or "Update", so the layout is told
        // to measure it again.
        m_confirm->updateGeometry();
    }
    // Last, as the height depends on what was just shown or hidden.
    fitHeight();
}

void PackImportView::fitHeight()
{
    PackLook::fitSheet(this, m_layout, sheetWidth);
}

// Serves both the check box and callers in code. When code changes the value, setChecked sends
// toggled and enters this method again; there box and value agree, so it goes no further. Before
// the plan is built only the value is stored, and buildPlan copies it into the box.
void PackImportView::setAddFresh(bool on)
{
    m_addFresh = on;
    if (m_freshCheck && m_freshCheck->isChecked() != on) {
        m_freshCheck->setChecked(on);
    }
    refresh();
}

// Works like setAddFresh. The existing fonts count towards the button's number and the source note
// as new ones do.
void PackImportView::setAddExisting(bool on)
{
    m_addExisting = on;
    if (m_existingCheck && m_existingCheck->isChecked() != on) {
        m_existingCheck->setChecked(on);
    }
    refresh();
}

// Works like setAddFresh with one difference: a value set before the pack is read doesn't last, as
// applyReadResult decides it by the number of stale folders.
void PackImportView::setRemoveStale(bool on)
{
    m_removeStale = on;
    if (m_staleCheck && m_staleCheck->isChecked() != on) {
        m_staleCheck->setChecked(on);
    }
    refresh();
}

// setOpen flips the state at once and animates only the height, so refresh can already write the
// link's new text.
void PackImportView::toggleFreshList()
{
    if (m_freshList) {
        m_freshList->setOpen(!m_freshList->isOpen());
        refresh();
    }
}

void PackImportView::toggleStaleList()
{
    if (m_staleList) {
        m_staleList->setOpen(!m_staleList->isOpen());
        refresh();
    }
}

// New entries come before existing ones, and skipped ones are never among them. The button's
// count, the source note and the install all use this list: with both switches on, 3 new and 12
// existing fonts make 15.
QList<FontPackEntry> PackImportView::selectedEntries() const
{
    QList<FontPackEntry> entries;
    if (!m_plan) {
        return entries;
    }
    if (m_addFresh) {
        entries += m_plan->fresh;
    }
    if (m_addExisting) {
        entries += m_plan->existing;
    }
    return entries;
}

// Empty without a plan or with the box unticked, so callers need no check of their own.
QStringList PackImportView::staleFoldersToRemove() const
{
    return m_plan && m_removeStale ? m_plan->stale : QStringList();
}

// Additions win over removals: 3 entries and 2 stale folders read "Add 3", no entries and 2
// folders "Update". With neither the title is a bare "Add", on a button that isConfirmEnabled
// keeps disabled.
QString PackImportView::confirmTitle() const
{
    const qsizetype count = selectedEntries().size();
    if (count > 0) {
        return Lf("Add %d", count);
    }
    if (!staleFoldersToRemove().isEmpty()) {
        return L("Update");
    }
    return L("Add");
}

// Needs something to add or remove, a living view model and no operation under way.
bool PackImportView::isConfirmEnabled() const
{
    if (!m_plan || (selectedEntries().isEmpty() && staleFoldersToRemove().isEmpty())) {
        return false;
    }
    return m_viewModel && !m_viewModel->operationProgress();
}

// The lists are worked out anew from the switches, so the install gets what the sheet shows at
// that moment. The dialog is accepted even if the view model has gone, in which case nothing is
// installed.
void PackImportView::confirm()
{
    if (m_plan && m_viewModel) {
        m_viewModel->installPack(m_packURL, selectedEntries(), m_plan->manifest.sourceName(),
                                 m_plan->manifest.packId, staleFoldersToRemove());
    }
    accept();
}

QString PackImportView::displayDate(const QString& created, const QLocale& locale)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(created, QStringLiteral("yyyy-MM-dd"));
    // Both tests are needed: the pattern demands the full width of each part, and the parsed date
    // rules out days such as the 30th of February. Text that fails either is shown just as the
    // pack gives it.
    if (!form.match(created).hasMatch() || !date.isValid()) {
        return created;
    }
    return locale.toString(date, DateFormats::longDateWithoutWeekday(locale));
}

// Either part may be missing, and the dot appears only between two. A pack of 1500000 bytes
// without a date reads "1.5 MB" in an English locale; with neither part the text is empty and
// buildPlan hides the line.
QString PackImportView::packSubtitle() const
{
    QStringList parts;
    if (m_plan && m_plan->manifest.created && !m_plan->manifest.created->isEmpty()) {
        parts.append(Lf("Updated %@", displayDate(*m_plan->manifest.created, interfaceLocale())));
    }
    if (m_packSize > 0) {
        parts.append(interfaceLocale().formattedDataSize(m_packSize, 1, QLocale::DataSizeSIFormat));
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace vantyr
