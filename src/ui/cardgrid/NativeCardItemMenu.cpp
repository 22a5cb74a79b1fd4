// The card's context menu: built afresh for every secondary click from the family and the
// model at that moment; its actions act on what the menu showed, even after the card was reused.
#include "ui/cardgrid/NativeCardItem.h"

#include "basics/FileURL.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace vantyr {

namespace {
// The categories the menu offers, in its order, with the key of their titles (their stored
// names); "Other" cannot be chosen.
const QList<std::pair<FontCategory, const char*>>& menuCategories()
{
    // Built at the first call and shared from then on. The titles stay keys here; makeContextMenu
    // passes them through L() each time it builds a menu.
    static const QList<std::pair<FontCategory, const char*>> categories = {
        {FontCategory::sansSerif, LT("Sans Serif")}, {FontCategory::serif, LT("Serif")},
        {FontCategory::slabSerif, LT("Slab Serif")}, {FontCategory::monospace, LT("Monospace")},
        {FontCategory::script, LT("Script")},        {FontCategory::display, LT("Display")},
        {FontCategory::symbols, LT("Symbols")}};
    return categories;
}

QAction* addItem(QMenu* menu, const QString& title, const QString& symbol, const QWidget* style)
{
    QAction* action = menu->addAction(title);
    // An empty symbol leaves the item without an icon. The tint is taken from the style widget's
    // palette now, which suits a menu that is built anew for each click.
    if (!symbol.isEmpty()) {
        action->setIcon(Icons::tintedIcon(symbol, Palette::label(style)));
    }
    return action;
}
} // namespace

// Chooses the fonts the menu is about. A selection of several fonts counts only if this card's
// representative is in it: with three fonts selected, a click on one of their cards targets all
// three, also those of other families, while a click on another card targets that card's own
// members. A single selected font does not narrow the targets.
QList<Font> NativeCardItem::menuTargets() const
{
    if (!m_viewModel || !m_family) {
        return {};
    }
    const QList<Font>& selection = m_viewModel->selectedFonts();
    const QString representative = m_family->representativeFont().id();
    if (selection.size() > 1) {
        for (const Font& font : selection) {
            if (font.id() == representative) {
                return selection;
            }
        }
    }
    return m_family->members;
}

// Tells whether the card still shows the family its menu was built for, compared by name. The two
// toggles need this because they work on the card's current family, not on the snapshot.
bool NativeCardItem::snapshotMatchesFamily() const
{
    return m_menuSnapshot && m_family && m_menuSnapshot->family.name == m_family->name;
}

QMenu* NativeCardItem::makeContextMenu()
{
    // Callers must expect null here: a card without model or family has no menu, and the snapshot
    // of an earlier menu is left as it was.
    if (!m_viewModel || !m_family) {
        return nullptr;
    }
    FontLibraryViewModel& model = *m_viewModel;
    const FontFamily& family = *m_family;
    // Taken before any item is made. The tag states below are computed from these targets and the
    // handlers read the same snapshot on a click, so the menu acts on what it displayed. The next
    // menu replaces it.
    m_menuSnapshot = CardMenuSnapshot{family, menuTargets(), shownFont()};

    // The menu is a child of the card, so it is destroyed with the card at the latest.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cardContextMenu"));
    menu->setAccessibleName(L("Font actions"));
    QPointer<NativeCardItem> self(this);
    // Connects an item to a handler that gets the card. The action is also the context object, so
    // the connection ends with it, and the guarded pointer turns a trigger after the card's
    // deletion into nothing.
    auto on = [self](QAction* action, auto&& run) {
        QObject::connect(action, &QAction::triggered, action, [self, run] {
            if (self) {
                run(*self);
            }
        });
    };

    const bool anyActivated = anyMemberActivated();
    const bool anyFavorite = anyMemberFavorite();
    // Fonts in the system folders get no activation item at all; the rest of the menu is the same
    // for them.
    if (!SystemFontFolders::contains(FileURL::path(family.representativeFont().fileURL))) {
        // One activated member is enough to offer "Deactivate", so a partly active family is first
        // switched off. Favorites below follow the same pattern.
        QAction* act = anyActivated
                           ? addItem(menu, L("Deactivate"), QStringLiteral("bolt.slash"), this)
                           : addItem(menu, L("Activate"), QStringLiteral("bolt"), this);
        act->setObjectName(QStringLiteral("ctxToggleActivation"));
        on(act, [](NativeCardItem& card) { card.ctxToggleActivation(); });
    }
    QAction* fav =
        anyFavorite ? addItem(menu, L("Remove from Favorites"), QStringLiteral("heart.slash"), this)
                    : addItem(menu, L("Add to Favorites"), QStringLiteral("heart"), this);
    fav->setObjectName(QStringLiteral("ctxToggleFavorite"));
    on(fav, [](NativeCardItem& card) { card.ctxToggleFavorite(); });
    menu->addSeparator();

    // Tags: states over the targets, in the user's order.
    QMenu* tags =
        menu->addMenu(Icons::tintedIcon(QStringLiteral("number"), Palette::label(this)), L("Tags"));
    tags->setObjectName(QStringLiteral("tagsMenu"));
    // A copy is sorted, so the model's own list keeps its order. The stable sort leaves tags with
    // equal sortOrder in the order the model gave them.
    QList<Tag> sorted = model.tags();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    if (sorted.isEmpty()) {
        // The disabled line only explains the empty list; "Create new tag…" still follows below
        // it.
        tags->addAction(L("No tags yet"))->setEnabled(false);
    }
    for (const Tag& tag : sorted) {
        QAction* item = tags->addAction(QLatin1Char('#') + tag.name);
        item->setCheckable(true);
        item->setData(tag.id);
        // State 2 sets the check mark, 1 stands for a tag on some of the targets, and anything
        // else leaves the item unmarked.
        const int state = model.tagState(m_menuSnapshot->targets, tag.id);
        item->setChecked(state == 2);
        // Qt has no mixed mark for a menu item: a tag on some of the fonts shows a dash.
        if (state == 1) {
            item->setCheckable(false);
            item->setIcon(Icons::tintedIcon(QStringLiteral("minus"), Palette::label(this)));
        }
        // The state is kept on the item because the check mark alone cannot tell a partly set tag
        // from an unset one: both are unchecked.
        item->setProperty("tagState", state);
        // The id is copied for the handler, since the loop's tag belongs to a local list that is
        // gone when the user clicks.
        const QUuid id = tag.id;
        on(item, [id](NativeCardItem& card) { card.ctxToggleTag(id); });
    }
    tags->addSeparator();
    QAction* create = addItem(tags, L("Create new tag…"), QStringLiteral("plus"), this);
    create->setObjectName(QStringLiteral("ctxCreateTag"));
    on(create, [](NativeCardItem& card) { card.ctxCreateTag(); });

    // Category: the detected (or overriding) category is marked, and "Automatic" when the user
    // has chosen none.
    QMenu* categories = menu->addMenu(
        Icons::tintedIcon(QStringLiteral("square.grid.2x2"), Palette::label(this)), L("Category"));
    categories->setObjectName(QStringLiteral("categoryMenu"));
    // The mark follows the representative font alone, even if other members have another category.
    const FontCategory current = family.representativeFont().category;
    for (const auto& [category, title] : menuCategories()) {
        // The handler carries the raw name, which ctxSetCategory turns back into a category.
        const QString raw = rawValue(category);
        QAction* item = categories->addAction(L(title));
        item->setCheckable(true);
        item->setChecked(category == current);
        item->setData(raw);
        on(item, [raw](NativeCardItem& card) { card.ctxSetCategory(raw); });
    }
    categories->addSeparator();
    // Looked up under the family name, the same key the two category handlers write to. Without an
    // override "Automatic" is checked and disabled, as there is nothing to reset; with one it is
    // unchecked and can be chosen.
    const bool hasOverride = model.categoryOverride(family.name).has_value();
    QAction* automatic = categories->addAction(L("Automatic"));
    automatic->setObjectName(QStringLiteral("ctxResetCategory"));
    automatic->setCheckable(true);
    automatic->setChecked(!hasOverride);
    automatic->setEnabled(hasOverride);
    on(automatic, [](NativeCardItem& card) { card.ctxResetCategory(); });

    QAction* exportItem =
        addItem(menu, L("Export..."), QStringLiteral("square.and.arrow.up"), this);
    exportItem->setObjectName(QStringLiteral("ctxExport"));
    on(exportItem, [](NativeCardItem& card) { card.ctxExport(); });
    // A family with a single member has no further styles to show.
    if (family.members.size() > 1) {
        QAction* showFamily = addItem(menu, L("Show all styles in this family"),
                                      QStringLiteral("rectangle.grid.2x2"), this);
        showFamily->setObjectName(QStringLiteral("ctxShowFamily"));
        on(showFamily, [](NativeCardItem& card) { card.ctxShowFamily(); });
    }
    menu->addSeparator();
    QAction* copy = addItem(menu, L("Copy Font Name"), QStringLiteral("doc.on.doc"), this);
    copy->setObjectName(QStringLiteral("ctxCopyName"));
    on(copy, [](NativeCardItem& card) { card.ctxCopyName(); });
    QAction* reveal = addItem(menu, L("Show in File Manager"), QStringLiteral("folder"), this);
    reveal->setObjectName(QStringLiteral("ctxReveal"));
    on(reveal, [](NativeCardItem& card) { card.ctxReveal(); });
    return menu;
}

void NativeCardItem::ctxToggleActivation()
{
    // toggleActivation works on the family the card has now. If the card was reused while the menu
    // was open, the click is dropped instead of changing another family.
    if (!snapshotMatchesFamily()) {
        return;
    }
    toggleActivation();
    refresh();
}

void NativeCardItem::ctxToggleFavorite()
{
    // The same guard as for activation, and for the same reason.
    if (!snapshotMatchesFamily()) {
        return;
    }
    toggleFavorite();
    refresh();
}

void NativeCardItem::ctxToggleTag(const QUuid& tagID)
{
    if (!m_viewModel || !m_menuSnapshot) {
        return;
    }
    // No family check is needed here: the targets come from the snapshot, so the right fonts are
    // tagged even if the card now shows another family.
    m_viewModel->toggleTag(tagID, m_menuSnapshot->targets);
}

void NativeCardItem::ctxCreateTag()
{
    if (!m_viewModel) {
        return;
    }
    // The name arrives through a callback, and the card may have been deleted by then; the guarded
    // pointer covers that case.
    QPointer<NativeCardItem> self(this);
    Alert::askForNewTagName(window(), [self](const QString& name) {
        if (self) {
            self->createTagNamed(name);
        }
    });
}

void NativeCardItem::createTagNamed(const QString& name)
{
    const QString trimmed = name.trimmed();
    // A name of spaces only is trimmed to nothing and creates no tag.
    if (!m_viewModel || trimmed.isEmpty() || !m_menuSnapshot) {
        return;
    }
    // The fonts are added only if the model returns a tag; without one the targets stay untouched.
    if (const std::optional<Tag> tag = m_viewModel->createTag(trimmed)) {
        m_viewModel->addFonts(m_menuSnapshot->targets, tag->id);
    }
}

void NativeCardItem::ctxSetCategory(const QString& rawCategory)
{
    // A raw name that matches no category gives no value, and the check below then leaves the
    // override alone. It must not pass through, because an empty value is what ctxResetCategory
    // uses to remove the override.
    const std::optional<FontCategory> category = fontCategoryFromRawValue(rawCategory);
    if (!m_viewModel || !m_menuSnapshot || !category) {
        return;
    }
    // The override is stored for the family by name, so it applies to the family of the snapshot
    // and not to a wider selection.
    m_viewModel->setCategoryOverride(m_menuSnapshot->family.name, category);
    refresh();
}

void NativeCardItem::ctxResetCategory()
{
    if (!m_viewModel || !m_menuSnapshot) {
        return;
    }
    m_viewModel->setCategoryOverride(m_menuSnapshot->family.name, std::nullopt);
    refresh();
}

void NativeCardItem::ctxExport()
{
    if (!m_viewModel || !m_menuSnapshot || !m_menuSnapshot->font) {
        return;
    }
    // Exports the one face the card showed when the menu opened, not the whole family or the
    // selection.
    m_viewModel->exportFonts({*m_menuSnapshot->font});
}

void NativeCardItem::ctxShowFamily()
{
    if (!m_viewModel || !m_menuSnapshot) {
        return;
    }
    m_viewModel->clearSimilarFonts();
    // The name comes from the snapshot, so a reused card still opens the family its menu was built
    // for.
    m_viewModel->setExpandedFamily(m_menuSnapshot->family.name);
}

void NativeCardItem::ctxCopyName()
{
    if (!m_menuSnapshot || !m_menuSnapshot->font) {
        return;
    }
    // Copies the PostScript name, the font's technical identifier, which can differ from the name
    // on the card.
    QGuiApplication::clipboard()->setText(m_menuSnapshot->font->postScriptName);
}

void NativeCardItem::ctxReveal()
{
    if (!m_menuSnapshot || !m_menuSnapshot->font) {
        return;
    }
    // Faces of one collection file share a URL, so they all lead to the same file.
    FileManager::showItems({m_menuSnapshot->font->fileURL});
}

} // namespace vantyr
