// The menu of a secondary click on a list row, and what its entries do.
#include "basics/FileURL.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"
#include "ui/list/TagOrder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace vantyr {

namespace {
// A null or unknown symbol name gives an entry without an icon; the entry itself is still added to
// `menu`, which owns the action.
QAction* makeMenuItem(QMenu* menu, const QString& title, const char* symbolName)
{
    QAction* action = menu->addAction(title);
    if (symbolName && Icons::exists(QString::fromLatin1(symbolName))) {
        action->setIcon(
            Icons::tintedIcon(QString::fromLatin1(symbolName), Palette::secondaryLabel(menu)));
    }
    // The symbol name doubles as the object name, even when no icon exists for it, so an entry can
    // be found whatever the language of its title. Renaming a symbol changes what such a lookup
    // must ask for.
    action->setObjectName(QString::fromLatin1(symbolName ? symbolName : ""));
    return action;
}

// A tag entry's check shows whether the fonts are in the tag: on for all, a dash for some.
void applyTagState(QAction* action, int state)
{
    // State 2 means on for all the fonts, 1 for some of them, and any other value shows unchecked.
    // A QAction's check is either on or off, so the mixed state gives up the check and shows a
    // minus icon in its place.
    action->setCheckable(state != 1);
    action->setChecked(state == 2);
    action->setProperty("tagState", state);
    if (state == 1) {
        action->setIcon(Icons::tintedIcon(QStringLiteral("minus"), Palette::secondaryLabel()));
    }
}

// Decided by where the font's file lies, not by anything in the font itself.
bool isSystemFont(const Font& font)
{
    return SystemFontFolders::contains(FileURL::path(font.fileURL));
}
} // namespace

// Both menus share this builder: `choose` is the slot that knows which stored targets to use, so
// `fonts` here serves the check marks alone. The view model is used without a test, so the caller
// must have made sure it is still there.
QMenu* ListCoordinator::tagMenu(QMenu* menu, const QList<Font>& fonts,
                                void (ListCoordinator::*choose)(const QUuid&))
{
    QMenu* tags = menu->addMenu(L("Tags"));
    tags->setObjectName(QStringLiteral("tagsMenu"));
    tags->menuAction()->setIcon(
        Icons::tintedIcon(QStringLiteral("number"), Palette::secondaryLabel(menu)));
    QList<Tag> ordered = m_viewModel->tags();
    sortTagsBySortOrder(ordered);
    for (const Tag& tag : ordered) {
        QAction* item = tags->addAction(QLatin1Char('#') + tag.name);
        applyTagState(item, m_viewModel->tagState(fonts, tag.id));
        // The id is copied because `tag` refers into the local list, which is gone by the time an
        // entry is chosen.
        const QUuid id = tag.id;
        connect(item, &QAction::triggered, this, [this, choose, id] { (this->*choose)(id); });
    }
    return tags;
}

// Builds the menu and records what it was opened on in the menuTarget and massTargets members. The
// ctx slots read those members when an entry is chosen, so building another menu redirects the
// entries of an earlier one that is still open.
QMenu* ListCoordinator::contextMenu(int row, QWidget* parent)
{
    const Entry* e = entry(row);
    const std::optional<Font> clicked = font(row);
    if (!e || !clicked || !m_viewModel) {
        return nullptr;
    }
    FontLibraryViewModel& model = *m_viewModel;
    m_menuTargetFont = clicked;
    const bool familyRow = e->kind == Entry::Kind::parent;
    // Without a family name `targetFonts` falls back to the single font, so a font row or a
    // catalogue row acts on itself while a family row acts on the whole family.
    m_menuTargetFamily = familyRow ? familyName(row) : std::nullopt;
    const bool multiStyle = familyRow && e->count >= 2;
    const bool expanded = familyRow && e->expanded;

    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("fontListMenu"));
    menu->setAccessibleName(L("Font actions"));
    // Qt deletes the menu once it has closed, so a pointer to it must not be used after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    // Several fonts: the clicked one belongs to a selection of two or more.
    const QList<Font>& selected = model.selectedFonts();
    // A family row stands for its first font here. With the second and third of three styles
    // selected, a click on the family row still opens the one-font menu, since the first style is
    // not in the selection.
    const QString clickedID = clicked->id();
    const bool several =
        selected.size() >= 2 && std::any_of(selected.begin(), selected.end(),
                                            [&](const Font& f) { return f.id() == clickedID; });
    if (several) {
        // A copy, because `selected` refers to the model's own list: the slots then act on the
        // fonts the menu was opened for, even if the selection changes meanwhile.
        m_massTargets = selected;
        const QString suffix = QStringLiteral(" (%1)").arg(selected.size());
        // A mixed selection is turned on first: with two of three fonts active the entry reads
        // "Activate (3)", and "Deactivate (3)" appears when none is off. `ctxMassActivate` repeats
        // this test, so both must change together.
        const bool anyOff = std::any_of(selected.begin(), selected.end(),
                                        [&](const Font& f) { return !model.isActivated(f); });
        QAction* act = makeMenuItem(menu, (anyOff ? L("Activate") : L("Deactivate")) + suffix,
                                    anyOff ? "bolt" : "bolt.slash");
        connect(act, &QAction::triggered, this, &ListCoordinator::ctxMassActivate);
        const bool anyNotFavorite =
            std::any_of(selected.begin(), selected.end(),
                        [&](const Font& f) { return !model.favoriteFonts().contains(f.fileURL); });
        QAction* fav = makeMenuItem(
            menu, (anyNotFavorite ? L("Add to Favorites") : L("Remove from Favorites")) + suffix,
            anyNotFavorite ? "heart" : "heart.slash");
        connect(fav, &QAction::triggered, this, &ListCoordinator::ctxMassFavorite);
        // This menu has no entry for creating a tag, so without tags the submenu would be empty.
        if (!model.tags().isEmpty()) {
            tagMenu(menu, selected, &ListCoordinator::ctxMassTag);
        }
        return menu;
    }

    const QList<Font> targets = targetFonts(*clicked, m_menuTargetFamily);
    if (!isSystemFont(*clicked)) {
        // The opposite of the several-fonts rule: one active font among five is enough for
        // "Deactivate". `ctxAct` applies the same test when chosen.
        const bool anyOn = std::any_of(targets.begin(), targets.end(),
                                       [&](const Font& f) { return model.isActivated(f); });
        QAction* act = makeMenuItem(menu, anyOn ? L("Deactivate") : L("Activate"),
                                    anyOn ? "bolt.slash" : "bolt");
        connect(act, &QAction::triggered, this, &ListCoordinator::ctxAct);
    }
    // Favorites are kept by file URL, so fonts that come from the same file count as favorites
    // together.
    const bool anyFavorite = std::any_of(targets.begin(), targets.end(), [&](const Font& f) {
        return model.favoriteFonts().contains(f.fileURL);
    });
    QAction* fav =
        makeMenuItem(menu, anyFavorite ? L("Remove from Favorites") : L("Add to Favorites"),
                     anyFavorite ? "heart.slash" : "heart");
    connect(fav, &QAction::triggered, this, &ListCoordinator::ctxFav);
    if (multiStyle) {
        QAction* expand = makeMenuItem(menu, expanded ? L("Collapse Styles") : L("Expand Styles"),
                                       "chevron.down");
        connect(expand, &QAction::triggered, this, &ListCoordinator::ctxExpand);
    }
    menu->addSeparator();

    QMenu* tags = tagMenu(menu, targets, &ListCoordinator::ctxRowTag);
    // The submenu stays even without tags, because the entry that creates one sits in it; the
    // disabled line fills the place of the list.
    if (model.tags().isEmpty()) {
        tags->addAction(L("No tags yet"))->setEnabled(false);
    }
    tags->addSeparator();
    QAction* create = makeMenuItem(tags, L("Create new tag…"), "plus");
    connect(create, &QAction::triggered, this, &ListCoordinator::ctxRowCreateTag);

    // The catalogue's categories are its own.
    if (!m_googleMode) {
        QMenu* categories = menu->addMenu(L("Category"));
        categories->setObjectName(QStringLiteral("categoryMenu"));
        categories->menuAction()->setIcon(
            Icons::tintedIcon(QStringLiteral("square.grid.2x2"), Palette::secondaryLabel(menu)));
        // "Other" is what the detection gives up with; nobody chooses it.
        static const std::pair<FontCategory, const char*> offered[] = {
            {FontCategory::sansSerif, LT("Sans Serif")}, {FontCategory::serif, LT("Serif")},
            {FontCategory::slabSerif, LT("Slab Serif")}, {FontCategory::monospace, LT("Monospace")},
            {FontCategory::script, LT("Script")},        {FontCategory::display, LT("Display")},
            {FontCategory::symbols, LT("Symbols")},
        };
        for (const auto& [category, title] : offered) {
            const QString raw = rawValue(category);
            QAction* item = categories->addAction(L(title));
            item->setCheckable(true);
            // The check follows the clicked font's category, whether detected or chosen by hand. A
            // category that is not in the table leaves the seven entries unchecked.
            item->setChecked(clicked->category == category);
            connect(item, &QAction::triggered, this, [this, raw] { ctxSetCategory(raw); });
        }
        categories->addSeparator();
        // Overrides are kept by family name, so choosing a category on a single style affects its
        // whole family. "Automatic" can be chosen only while there is an override to remove;
        // otherwise it is checked and disabled.
        const bool automatic = !model.categoryOverride(clicked->familyName).has_value();
        QAction* reset = categories->addAction(L("Automatic"));
        reset->setCheckable(true);
        reset->setChecked(automatic);
        reset->setEnabled(!automatic);
        connect(reset, &QAction::triggered, this, &ListCoordinator::ctxResetCategory);
    }

    QAction* exportAction = makeMenuItem(menu, L("Export..."), "square.and.arrow.up");
    connect(exportAction, &QAction::triggered, this, &ListCoordinator::ctxExport);
    menu->addSeparator();
    QAction* copy = makeMenuItem(menu, L("Copy Font Name"), "doc.on.doc");
    connect(copy, &QAction::triggered, this, &ListCoordinator::ctxCopy);
    QAction* reveal = makeMenuItem(menu, L("Show in File Manager"), "folder");
    connect(reveal, &QAction::triggered, this, &ListCoordinator::ctxReveal);
    return menu;
}

// ---- One font (or one family)

void ListCoordinator::ctxAct()
{
    if (!m_menuTargetFont || !m_viewModel) {
        return;
    }
    // The targets and their state are worked out again when the entry is chosen, from the stored
    // font and family, rather than carried over from the building of the menu.
    const QList<Font> targets = targetFonts(*m_menuTargetFont, m_menuTargetFamily);
    const bool anyOn = std::any_of(targets.begin(), targets.end(),
                                   [this](const Font& f) { return m_viewModel->isActivated(f); });
    m_viewModel->setActivation(!anyOn, targets, true);
    refreshVisibleRows();
}

void ListCoordinator::ctxFav()
{
    if (!m_menuTargetFont || !m_viewModel) {
        return;
    }
    const QList<Font> targets = targetFonts(*m_menuTargetFont, m_menuTargetFamily);
    const bool anyFavorite = std::any_of(targets.begin(), targets.end(), [this](const Font& f) {
        return m_viewModel->favoriteFonts().contains(f.fileURL);
    });
    m_viewModel->setFavorite(!anyFavorite, targets);
    refreshVisibleRows();
}

void ListCoordinator::ctxExpand()
{
    if (m_menuTargetFamily) {
        // The triggered signal carries no modifiers, so the keys are read at this moment; Alt held
        // while choosing the entry expands or collapses all the families.
        toggleExpanded(*m_menuTargetFamily, QGuiApplication::queryKeyboardModifiers());
    }
}

void ListCoordinator::ctxRowTag(const QUuid& tagID)
{
    if (!m_viewModel || tagID.isNull()) {
        return;
    }
    const QList<Font> targets =
        m_menuTargetFont ? targetFonts(*m_menuTargetFont, m_menuTargetFamily) : QList<Font>();
    // With no stored font the list is empty and the toggle has nothing to apply to.
    m_viewModel->toggleTag(tagID, targets);
}

void ListCoordinator::ctxRowCreateTag()
{
    if (!m_menuTargetFont || !m_viewModel) {
        return;
    }
    const QList<Font> targets = targetFonts(*m_menuTargetFont, m_menuTargetFamily);
    if (targets.isEmpty()) {
        return;
    }
    // The callback may run after the model is gone, or after another menu has replaced the stored
    // targets. It therefore holds a guarded pointer and its own copy of the fonts, and touches no
    // member of the coordinator.
    QPointer<FontLibraryViewModel> model = m_viewModel;
    Alert::askForNewTagName(m_table ? m_table->window() : nullptr,
                            [model, targets](const QString& name) {
                                if (!model) {
                                    return;
                                }
                                // When the model returns no tag for the name, nothing is added to
                                // the fonts.
                                if (const std::optional<Tag> tag = model->createTag(name)) {
                                    model->addFonts(targets, tag->id);
                                }
                            });
}

void ListCoordinator::ctxSetCategory(const QString& rawCategory)
{
    // A raw value that names no category yields nothing, and the call then leaves the override as
    // it was.
    const std::optional<FontCategory> category = fontCategoryFromRawValue(rawCategory);
    if (!m_menuTargetFont || !m_viewModel || !category) {
        return;
    }
    m_viewModel->setCategoryOverride(m_menuTargetFont->familyName, category);
    // Forced, so the rows are rebuilt even if their signature comes out the same.
    reload(true);
}

void ListCoordinator::ctxResetCategory()
{
    if (!m_menuTargetFont || !m_viewModel) {
        return;
    }
    // The model rebuilds with the automatic category; the rows follow when it publishes.
    m_viewModel->setCategoryOverride(m_menuTargetFont->familyName, std::nullopt);
}

void ListCoordinator::ctxExport()
{
    if (m_menuTargetFont && m_viewModel) {
        // Exports the stored font alone: on a family row that is the first font, not the family
        // that the activation and tag entries act on.
        m_viewModel->exportFonts({*m_menuTargetFont});
    }
}

void ListCoordinator::ctxCopy()
{
    if (!m_menuTargetFont) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The PostScript name is what gets copied, not the family name shown on a family row.
    clipboard->setText(m_menuTargetFont->postScriptName);
}

void ListCoordinator::ctxReveal()
{
    if (m_menuTargetFont) {
        FileManager::revealFile(FileURL::path(m_menuTargetFont->fileURL));
    }
}

// ---- Several fonts

void ListCoordinator::ctxMassActivate()
{
    if (!m_viewModel) {
        return;
    }
    const bool anyOff = std::any_of(m_massTargets.begin(), m_massTargets.end(),
                                    [this](const Font& f) { return !m_viewModel->isActivated(f); });
    // `anyOff` is also the new state: one inactive font turns the whole list on, and a list that
    // is fully active is turned off.
    m_viewModel->setActivation(anyOff, m_massTargets, true);
    refreshVisibleRows();
}

void ListCoordinator::ctxMassFavorite()
{
    if (!m_viewModel) {
        return;
    }
    // Same test as the label in `contextMenu`: a single font missing from the favorites makes this
    // add the whole list rather than remove it.
    const bool anyNotFavorite =
        std::any_of(m_massTargets.begin(), m_massTargets.end(), [this](const Font& f) {
            return !m_viewModel->favoriteFonts().contains(f.fileURL);
        });
    m_viewModel->setFavorite(anyNotFavorite, m_massTargets);
    refreshVisibleRows();
}

void ListCoordinator::ctxMassTag(const QUuid& tagID)
{
    if (m_viewModel && !tagID.isNull()) {
        // Uses the fonts stored when the menu was built, not the selection at the time of the
        // choice.
        m_viewModel->toggleTag(tagID, m_massTargets);
    }
}

} // namespace vantyr
