/*
 * Flattens the library's font families, or the catalogue's fonts, into a vector of row entries and
 * serves it as a two-level Qt item model. Cells, clicks and hover use flat row numbers, while Qt
 * indexes hold a top-level or child position; m_topRows links the two and must be recomputed
 * whenever m_entries changes. reload() compares a signature of the view model's data with the last
 * one and either repaints or rebuilds, by inserting and removing fonts under their families where
 * it can. User actions write to the view model and then repaint. Catalogue rows start without a
 * font and get one from an asynchronous request.
 */
#include "ui/list/ListCoordinator.h"

#include "basics/FileURL.h"
#include "fonts/FontTransfer.h"
#include "googlefonts/GoogleFontFacets.h"
#include "system/DateFormats.h"
#include "system/Localization.h"
#include "ui/list/ListColumns.h"
#include "ui/list/ListTableView.h"

#include <QGuiApplication>
#include <QMimeData>

namespace vantyr {

namespace {
// Families whose expansion changes at once beyond this are shown by rebuilding every row:
// inserting each family's fonts on its own would walk the rows once per family.
constexpr int maxIncrementalExpansions = 32;

// quintptr id of a top-level index; a child's id is its family's top-level row + 1.
constexpr quintptr topLevelID = 0;

// Dates are written in the interface language, as every date the user reads.
QString formattedDate(const std::optional<Date>& date)
{
    if (!date) {
        return QStringLiteral("\u2014");
    }
    // Rows draw their dates on every frame; many fonts share one.
    static QHash<QPair<double, int>, QString> formatted;
    // The language is part of the key, so after a switch of language dates are formatted anew
    // instead of coming from the cache in the old one.
    const QPair<double, int> key(date->secondsSinceReferenceDate,
                                 int(LocalizationManager::shared().currentLanguage()));
    if (const auto it = formatted.constFind(key); it != formatted.constEnd()) {
        return *it;
    }
    // Bounds the cache by dropping it whole; the dates still on show are formatted again as they
    // are drawn.
    if (formatted.size() > 4000) {
        formatted.clear();
    }
    return *formatted.insert(key, DateFormats::interfaceDateAndTime(
                                      date->toQDateTime(), DateFormats::TimeStyle::shortTime));
}
} // namespace

ListCoordinator::ListCoordinator(FontLibraryViewModel& viewModel, bool googleMode, QObject* parent)
    : QAbstractItemModel(parent)
    , m_viewModel(&viewModel)
    , m_googleMode(googleMode)
{}

// Stops the requests still under way, whose answers would have no list to go to.
ListCoordinator::~ListCoordinator()
{
    cancelGoogleTasks();
}

void ListCoordinator::setTable(ListTableView* table)
{
    m_table = table;
}

ListTableView* ListCoordinator::table() const
{
    return m_table;
}

// ---- Rows

QModelIndex ListCoordinator::indexForRow(int row, int column) const
{
    // For a family third among the top-level rows, topRow is 2: the family gets row 2 with id 0,
    // and its second font gets row 1 with id 3.
    const Entry* e = entry(row);
    if (!e) {
        return {};
    }
    if (e->childRow < 0) {
        return createIndex(e->topRow, column, topLevelID);
    }
    return createIndex(e->childRow, column, quintptr(e->topRow) + 1);
}

// The inverse of indexForRow(). With m_topRows holding 0, 1 and 5, the child index of row 2 and id
// 2 belongs to the family at flat row 1, so it is flat row 1 + 1 + 2 = 4. Invalid, foreign and
// outdated indexes past the end give -1.
int ListCoordinator::rowForIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this) {
        return -1;
    }
    if (index.internalId() == topLevelID) {
        return index.row() < int(m_topRows.size()) ? m_topRows.at(size_t(index.row())) : -1;
    }
    const int top = int(index.internalId()) - 1;
    if (top < 0 || top >= int(m_topRows.size())) {
        return -1;
    }
    const int row = m_topRows.at(size_t(top)) + 1 + index.row();
    return row < int(m_entries.size()) ? row : -1;
}

// The pointer goes into m_entries, so it must not be kept across a rebuild.
const ListCoordinator::Entry* ListCoordinator::entry(int row) const
{
    if (row < 0 || row >= int(m_entries.size())) {
        return nullptr;
    }
    return &m_entries.at(size_t(row));
}

// Gives nothing for a row out of range and for a catalogue row whose font has not been resolved.
// Library rows within range have a font, because makeEntries() skips empty groups.
std::optional<Font> ListCoordinator::font(int row) const
{
    const Entry* e = entry(row);
    if (!e) {
        return std::nullopt;
    }
    if (e->kind == Entry::Kind::google) {
        return resolvedGoogleFont(m_googleSnapshot.at(e->google));
    }
    return m_groups.at(e->group).fonts.at(e->member);
}

std::optional<QString> ListCoordinator::familyName(int row) const
{
    const Entry* e = entry(row);
    if (!e || e->kind != Entry::Kind::parent) {
        return std::nullopt;
    }
    return m_groups.at(e->group).family;
}

// The pointer goes into m_googleSnapshot, which signature() replaces in catalogue mode; copy what
// has to outlive the next reload.
const GoogleFont* ListCoordinator::googleFont(int row) const
{
    const Entry* e = entry(row);
    if (!e || e->kind != Entry::Kind::google) {
        return nullptr;
    }
    return &m_googleSnapshot.at(e->google);
}

// Searches from the top, so the first font of an expanded family is found at the family's row, not
// at its own row below it. The other fonts of a collapsed family have no row and are not found.
std::optional<int> ListCoordinator::rowForFontID(const QString& id) const
{
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (const std::optional<Font> f = font(row); f && f->id() == id) {
            return row;
        }
    }
    return std::nullopt;
}

std::optional<int> ListCoordinator::rowForGoogleFamily(const QString& family) const
{
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (const GoogleFont* g = googleFont(row); g && g->family == family) {
            return row;
        }
    }
    return std::nullopt;
}

QString ListCoordinator::cellText(int row, int column) const
{
    const Entry* e = entry(row);
    if (!e) {
        return {};
    }
    const GoogleFont* google = googleFont(row);
    // Empty for an unresolved catalogue row. The cases below dereference it without a test only
    // where google is null, which means a library row.
    const std::optional<Font> f = font(row);
    switch (column) {
    case nameColumn:
        if (google) {
            return google->family;
        }
        // A family row shows its first font's family name, not the group's.
        return e->kind == Entry::Kind::parent ? f->familyName : f->styleName;
    case previewColumn:
        return previewText(row);
    case stylesColumn:
        if (google) {
            return LocalizationManager::shared().localizedStylesCount(google->weights.size());
        }
        return e->kind == Entry::Kind::parent
                   ? LocalizationManager::shared().localizedStylesCount(e->count)
                   : QString();
    case formatColumn:
        return formatBadge(row);
    case categoryColumn:
        // The stored value as it is, in every language, as the category filter names it.
        return rawValue(google ? fontCategory(*google) : f->category);
    case dateColumn:
        return google ? QStringLiteral("\u2014") : formattedDate(f->fileModificationDate);
    default:
        return {};
    }
}

// An unresolved catalogue row shows its family name even when the user has typed a preview text;
// the typed text takes over once there is a font to draw it with.
QString ListCoordinator::previewText(int row) const
{
    const std::optional<Font> f = font(row);
    if (!f) {
        const GoogleFont* google = googleFont(row);
        return google ? google->family : QString();
    }
    const QString& typed = m_viewModel ? m_viewModel->previewText() : QString();
    return typed.isEmpty() ? f->familyName + QLatin1Char(' ') + f->styleName : typed;
}

QString ListCoordinator::formatBadge(int row) const
{
    const Entry* e = entry(row);
    if (!e) {
        return {};
    }
    const std::optional<Font> f = font(row);
    // An unresolved catalogue row has no file yet and keeps this value, so its badge reads "TT".
    QString extension = QStringLiteral("TTF");
    if (f) {
        const QString path = FileURL::path(f->fileURL);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        // The dot must come after the last slash: a path such as /my.fonts/Sample has a dot in its
        // folder but no extension, and gives an empty badge.
        extension = dot > slash ? path.mid(dot + 1).toUpper() : QString();
    }
    if (extension == QLatin1String("OTF")) {
        return QStringLiteral("OT");
    }
    if (extension == QLatin1String("TTF")) {
        return QStringLiteral("TT");
    }
    return extension;
}

// ---- Building the rows

ListCoordinator::Signature ListCoordinator::signature()
{
    Signature s;
    if (m_googleMode) {
        // The snapshot is replaced even when the key turns out unchanged and the entries stay.
        // Those entries are positions in this list, so the generation has to change whenever the
        // list's content or order does.
        m_googleSnapshot = m_viewModel ? m_viewModel->filteredGoogleFonts() : QList<GoogleFont>();
        const qint64 generation = m_viewModel ? m_viewModel->googleFilterGeneration() : 0;
        s.key = QStringLiteral("g") + QString::number(generation);
        s.structure = size_t(generation);
        return s;
    }
    // Covers the order of the groups and, for each, its name, its number of fonts and its first
    // font's category. Other changes, such as a new file date, leave the key alone; reload(true)
    // is what brings them into m_groups.
    size_t hash = 0;
    if (m_viewModel) {
        for (const FontFilter::FontGroup& group : m_viewModel->cachedGroupedFonts()) {
            const QString category =
                group.fonts.isEmpty() ? QString() : rawValue(group.fonts.first().category);
            hash = qHashMulti(hash, group.family, group.fonts.size(), category);
        }
    }
    s.structure = hash;
    // Order-independent: the expanded families form a set.
    size_t expanded = 0;
    for (const QString& family : m_expandedFamilies) {
        expanded += qHash(family, 0x9e3779b9);
    }
    // The expansion goes into the key but not into the structure. That lets rebuild() tell a mere
    // expansion, where only the key differs, from a change of families.
    s.key = QStringLiteral("l") +
            QString::number(qHashMulti(hash, expanded, m_expandedFamilies.size()));
    return s;
}

// Builds the rows from m_groups or m_googleSnapshot, so those must be current first. An expanded
// family of two fonts followed by a collapsed one gives four entries: family (topRow 0), fonts
// with childRow 0 and 1, family (topRow 1).
std::vector<ListCoordinator::Entry> ListCoordinator::makeEntries() const
{
    std::vector<Entry> next;
    if (m_googleMode) {
        next.reserve(size_t(m_googleSnapshot.size()));
        for (int i = 0; i < m_googleSnapshot.size(); ++i) {
            Entry e;
            e.kind = Entry::Kind::google;
            e.google = i;
            e.zebraEven = i % 2 == 0;
            e.topRow = i;
            next.push_back(e);
        }
        return next;
    }
    next.reserve(size_t(m_groups.size()));
    int top = 0;
    for (int g = 0; g < m_groups.size(); ++g) {
        const FontFilter::FontGroup& group = m_groups.at(g);
        // An empty group gives no row, yet it still counts for the stripes of those after it.
        if (group.fonts.isEmpty()) {
            continue;
        }
        Entry parent;
        parent.kind = Entry::Kind::parent;
        parent.group = g;
        parent.count = int(group.fonts.size());
        parent.expanded = m_expandedFamilies.contains(group.family);
        // Stripes go by the group's place and not by flat row, so expanding one family does not
        // flip the colours of those below. The fonts under a family start their own count.
        parent.zebraEven = g % 2 == 0;
        parent.topRow = top;
        next.push_back(parent);
        if (parent.expanded) {
            // The first font too: the family row and its first font row show the same font.
            for (int m = 0; m < group.fonts.size(); ++m) {
                Entry child;
                child.kind = Entry::Kind::child;
                child.group = g;
                child.member = m;
                child.zebraEven = m % 2 == 0;
                child.topRow = top;
                child.childRow = m;
                next.push_back(child);
            }
        }
        // Counts only groups that gave a row, so topRow stays equal to the model's top-level row
        // even when an empty group was skipped.
        ++top;
    }
    return next;
}

void ListCoordinator::reload(bool force)
{
    // Comes before the early return because the sort state may have changed even where the rows
    // have not.
    syncSortIndicator();
    const Signature s = signature();
    if (force) {
        // A forced reload gives families whose request failed another chance; otherwise they are
        // not asked for again.
        m_googleFailed.clear();
    } else if (s.key == m_lastKey) {
        // Same rows, but their selection, favourite or activation state may differ, so they are
        // repainted.
        refreshVisibleRows();
        return;
    }
    m_lastKey = s.key;
    rebuild(s);
}

void ListCoordinator::rebuild(const Signature& s)
{
    ++m_rebuildCount;
    if (m_googleMode) {
        // The rows these requests were made for are about to be replaced. Fonts already resolved
        // stay in m_googleResolved and need no second request.
        cancelGoogleTasks();
    }
    const QList<FontFilter::FontGroup> groups = m_googleMode || !m_viewModel
                                                    ? QList<FontFilter::FontGroup>()
                                                    : m_viewModel->cachedGroupedFonts();
    // Compared before m_lastStructure is overwritten below. A first build has no entries to work
    // from and goes through the reset.
    const bool sameFamilies = !m_googleMode && s.structure == m_lastStructure &&
                              groups.size() == m_groups.size() && !m_entries.empty();
    m_lastStructure = s.structure;
    if (sameFamilies) {
        // Only the expanded families changed: their fonts come and go under them, and every
        // other row keeps its place (and the screen reader its focus).
        m_groups = groups;
        // When this returns false it has not yet touched m_entries or told the views anything, so
        // the full reset below starts from a consistent model.
        if (applyExpansionChanges(makeEntries())) {
            refreshVisibleRows();
            Q_EMIT rowsRebuilt();
            return;
        }
    }
    // Groups, entries and m_topRows all change between the two reset calls, because views may ask
    // for row counts as soon as the reset ends.
    beginResetModel();
    m_groups = groups;
    m_entries = makeEntries();
    m_topRows.clear();
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (m_entries.at(size_t(row)).childRow < 0) {
            m_topRows.push_back(row);
        }
    }
    endResetModel();
    if (m_table) {
        m_table->rowsWereRebuilt();
    }
    Q_EMIT rowsRebuilt();
}

// Moves the model from m_entries to `next` by inserting or removing the fonts of families whose
// expansion differs. Expects the same families in the same order and m_groups already replaced.
// Returns false, with nothing changed, when the number of families differs or more than 32 of them
// changed.
bool ListCoordinator::applyExpansionChanges(const std::vector<Entry>& next)
{
    // The top-level rows are the same families in the same order; find those whose fonts
    // appear or disappear.
    std::vector<int> changed;
    std::vector<const Entry*> nextTops;
    nextTops.reserve(m_topRows.size());
    for (const Entry& e : next) {
        if (e.childRow < 0) {
            nextTops.push_back(&e);
        }
    }
    if (nextTops.size() != m_topRows.size()) {
        return false;
    }
    for (size_t top = 0; top < m_topRows.size(); ++top) {
        if (m_entries.at(size_t(m_topRows.at(top))).expanded != nextTops.at(top)->expanded) {
            changed.push_back(int(top));
        }
    }
    if (changed.size() > size_t(maxIncrementalExpansions)) {
        return false;
    }
    auto rebuildTopRows = [this] {
        m_topRows.clear();
        for (int row = 0; row < int(m_entries.size()); ++row) {
            if (m_entries.at(size_t(row)).childRow < 0) {
                m_topRows.push_back(row);
            }
        }
    };
    for (const int top : changed) {
        // Read from m_topRows on every pass, since the families handled before have moved the
        // later ones: expanding a family of four at row 2 takes the next one from row 3 to row 7.
        const int flat = m_topRows.at(size_t(top));
        // The insertion below may reallocate the vector and leave this reference dangling, so it
        // must not be used after that.
        Entry& parentEntry = m_entries.at(size_t(flat));
        const QModelIndex parentIndex = createIndex(top, 0, topLevelID);
        const int count = int(m_groups.at(parentEntry.group).fonts.size());
        if (!parentEntry.expanded) {
            // Qt needs the announcement before the rows exist and the end call after they do.
            // rowCount() reads both m_entries and m_topRows, so both are updated before
            // endInsertRows().
            beginInsertRows(parentIndex, 0, count - 1);
            parentEntry.expanded = true;
            std::vector<Entry> children;
            for (int m = 0; m < count; ++m) {
                Entry child;
                child.kind = Entry::Kind::child;
                child.group = parentEntry.group;
                child.member = m;
                child.zebraEven = m % 2 == 0;
                child.topRow = top;
                child.childRow = m;
                children.push_back(child);
            }
            m_entries.insert(m_entries.begin() + flat + 1, children.begin(), children.end());
            rebuildTopRows();
            endInsertRows();
        } else {
            // Counts the rows really shown, as the gap to the next family or to the end. With
            // families at flat rows 0, 4 and 5, collapsing the first removes 4 - 0 - 1 = 3 rows.
            const int shown = int(m_topRows.size()) > top + 1
                                  ? m_topRows.at(size_t(top) + 1) - flat - 1
                                  : int(m_entries.size()) - flat - 1;
            // An empty range must not be announced: the last row would be -1, before the first.
            if (shown > 0) {
                beginRemoveRows(parentIndex, 0, shown - 1);
            }
            parentEntry.expanded = false;
            m_entries.erase(m_entries.begin() + flat + 1, m_entries.begin() + flat + 1 + shown);
            rebuildTopRows();
            if (shown > 0) {
                endRemoveRows();
            }
        }
    }
    // The records themselves may be new ones for the same families.
    m_entries = next;
    rebuildTopRows();
    return true;
}

void ListCoordinator::refreshVisibleRows()
{
    if (m_table) {
        m_table->refreshVisibleRows();
    }
}

void ListCoordinator::refreshRow(int row)
{
    // A row number that is out of range after a rebuild, such as a remembered hovered row, is
    // dropped here.
    if (m_table && entry(row)) {
        m_table->refreshRow(row);
    }
}

// ---- Targets, expansion, favourites

QList<Font> ListCoordinator::targetFonts(const Font& font,
                                         const std::optional<QString>& family) const
{
    // A family stands for all its fonts in the view model's current groups. If the family is no
    // longer there, or none is given, the action falls back to the one font, so the result is
    // never empty.
    if (family && m_viewModel) {
        for (const FontFilter::FontGroup& group : m_viewModel->cachedGroupedFonts()) {
            if (group.family == *family) {
                return group.fonts.isEmpty() ? QList<Font>{font} : group.fonts;
            }
        }
    }
    return {font};
}

// A plain click flips one family. With Alt, clicking an expanded family collapses every family,
// and clicking a collapsed one expands all those with at least two fonts.
void ListCoordinator::toggleExpanded(const QString& family, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::AltModifier) {
        if (m_expandedFamilies.contains(family)) {
            m_expandedFamilies.clear();
        } else {
            QSet<QString> all;
            for (const Entry& e : m_entries) {
                if (e.kind == Entry::Kind::parent && e.count >= 2) {
                    all.insert(m_groups.at(e.group).family);
                }
            }
            m_expandedFamilies = all;
        }
    } else if (!m_expandedFamilies.remove(family)) {
        m_expandedFamilies.insert(family);
    }
    reload(true);
}

void ListCoordinator::toggleFavorite(const Font& font, const std::optional<QString>& family)
{
    if (!m_viewModel) {
        return;
    }
    const QList<Font> targets = targetFonts(font, family);
    // A mixed family is completed first: with three of five fonts marked, this click marks all
    // five and the next one clears them.
    const bool mark = std::any_of(targets.begin(), targets.end(), [this](const Font& f) {
        return !m_viewModel->favoriteFonts().contains(f.fileURL);
    });
    m_viewModel->setFavorite(mark, targets);
    refreshVisibleRows();
}

void ListCoordinator::toggleActivation(const Font& font, const std::optional<QString>& family)
{
    if (!m_viewModel) {
        return;
    }
    const QList<Font> targets = targetFonts(font, family);
    // The same rule as for favourites: one inactive font is enough to activate the whole family,
    // and only a fully active family is deactivated.
    const bool activate = !std::all_of(targets.begin(), targets.end(), [this](const Font& f) {
        return m_viewModel->isActivated(f);
    });
    m_viewModel->setActivation(activate, targets, true);
    refreshVisibleRows();
}

// ---- Clicks and hover

void ListCoordinator::rowClicked(int row, Qt::KeyboardModifiers modifiers)
{
    // A catalogue row without a resolved font cannot be selected, so the click does nothing.
    const std::optional<Font> clicked = font(row);
    if (!clicked || !m_viewModel) {
        return;
    }
    m_viewModel->commitFolderRename();
    if (m_table && m_table->window()) {
        // A click ends typing elsewhere; the list keeps the keyboard when it has it.
        if (QWidget* focused = m_table->window()->focusWidget(); focused && focused != m_table) {
            focused->clearFocus();
        }
    }
    // The anchor is kept as a font id because rows move when the list is sorted, filtered or
    // expanded. If its font has no row now, a Shift click is handled as if Shift were not held.
    const std::optional<int> anchorRow =
        m_selectionAnchorID ? rowForFontID(*m_selectionAnchorID) : std::nullopt;
    if ((modifiers & Qt::ShiftModifier) && anchorRow) {
        QList<Font> range;
        QSet<QString> seen;
        // Works in both directions from the anchor. The seen set keeps a family's first font from
        // being added twice, once for the family row and once for its own. A collapsed family
        // within the range adds just its first font. The anchor stays put, so a further Shift
        // click reshapes the same range.
        for (int r = std::min(*anchorRow, row); r <= std::max(*anchorRow, row); ++r) {
            if (const std::optional<Font> f = font(r); f && !seen.contains(f->id())) {
                seen.insert(f->id());
                range.append(*f);
            }
        }
        m_viewModel->setSelectedFonts(range);
    } else if (modifiers & Qt::ControlModifier) {
        m_viewModel->toggleFontSelection(*clicked);
        m_selectionAnchorID = clicked->id();
    } else {
        m_viewModel->setSelectedFonts({*clicked});
        m_selectionAnchorID = clicked->id();
    }
    refreshVisibleRows();
}

// Goes by font id, so an expanded family's row and its first font's row are selected together.
bool ListCoordinator::isRowSelected(int row) const
{
    const std::optional<Font> f = font(row);
    return f && m_viewModel && m_viewModel->selectedFontIDs().contains(f->id());
}

// Repaints just the row left and the row entered; a negative number means that no row is hovered.
void ListCoordinator::setHoveredRow(int row)
{
    if (row == m_hoveredRow) {
        return;
    }
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    if (old >= 0) {
        refreshRow(old);
    }
    if (row >= 0) {
        refreshRow(row);
    }
}

// ---- Sorting

bool ListCoordinator::isRecentView() const
{
    return m_viewModel && m_viewModel->selection() == SidebarSelection::recent();
}

std::optional<QString> ListCoordinator::sortColumn() const
{
    // The Recent view is in order of use, so no column is shown as the sorted one.
    if (!m_viewModel || isRecentView()) {
        return std::nullopt;
    }
    return ListColumns::columnForSortMode(m_viewModel->activeSortMode());
}

bool ListCoordinator::sortAscending() const
{
    return m_viewModel && m_viewModel->activeSortAscending();
}

void ListCoordinator::syncSortIndicator()
{
    if (m_table) {
        m_table->sortIndicatorChanged();
    }
}

void ListCoordinator::headerClicked(int column)
{
    if (column < 0 || column >= ListColumns::all().size()) {
        return;
    }
    const QString id = ListColumns::all().at(column).id;
    if (!ListColumns::sortModeByColumn().contains(id)) {
        return;
    }
    // A click on the column already sorted by reverses it; a different column starts ascending.
    const bool ascending = sortColumn() == id ? !sortAscending() : true;
    sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Hands the order to the view model and updates the indicator. The rows themselves are not moved
// here: they follow at the next reload(), which sees the groups in their new order.
void ListCoordinator::sort(int column, Qt::SortOrder order)
{
    if (!m_viewModel || column < 0 || column >= ListColumns::all().size()) {
        return;
    }
    // The Recent view keeps the order of use.
    if (isRecentView()) {
        // The order has not changed, but the table is still told, so that its indicator matches
        // what sortColumn() reports.
        syncSortIndicator();
        return;
    }
    const auto mode = ListColumns::sortModeByColumn().constFind(ListColumns::all().at(column).id);
    if (mode == ListColumns::sortModeByColumn().constEnd()) {
        return;
    }
    const bool ascending = order == Qt::AscendingOrder;
    // Each setting is written only if it differs, so repeating the current order sets nothing.
    if (*mode != m_viewModel->activeSortMode()) {
        m_viewModel->setActiveSortMode(*mode);
    }
    if (ascending != m_viewModel->activeSortAscending()) {
        m_viewModel->setActiveSortAscending(ascending);
    }
    syncSortIndicator();
}

// ---- Catalogue rows

std::optional<Font> ListCoordinator::resolvedGoogleFont(const GoogleFont& font) const
{
    const auto it = m_googleResolved.constFind(font.family);
    return it == m_googleResolved.constEnd() ? std::nullopt : std::optional<Font>(*it);
}

// Asks for the font of a catalogue row. A family already resolved, under way or failed is skipped,
// so repeated calls for the same row do not pile up requests.
void ListCoordinator::resolveGoogleRow(int row)
{
    const GoogleFont* google = googleFont(row);
    if (!google) {
        return;
    }
    // Copied, because the answer may arrive after the snapshot that `google` points into has been
    // replaced.
    const QString family = google->family;
    if (m_googleResolved.contains(family) || m_googleTasks.contains(family) ||
        m_googleFailed.contains(family)) {
        return;
    }
    QPointer<ListCoordinator> self(this);
    GoogleFontsRequest request = GoogleFontsService::shared().previewFamily(
        *google, std::nullopt,
        [self, family](std::optional<FontFamily> result) {
            // A cancelled request never calls back; a gone coordinator drops the answer.
            if (!self) {
                return;
            }
            self->m_googleTasks.remove(family);
            if (result) {
                self->m_googleResolved.insert(family, result->representativeFont());
            } else {
                self->m_googleFailed.insert(family);
            }
            // The row is looked up again by family, since the list may have been filtered or
            // sorted while the request ran. With no such row the font is still kept for later.
            if (const std::optional<int> r = self->rowForGoogleFamily(family)) {
                self->refreshRow(*r);
            }
        },
        this);
    m_googleTasks.insert(family, request);
}

void ListCoordinator::cancelGoogleTasks()
{
    for (GoogleFontsRequest& request : m_googleTasks) {
        request.cancel();
    }
    m_googleTasks.clear();
}

// Cancels the requests of families that are not among the visible rows. They are not counted as
// failed, so resolveGoogleRow() can ask again when they come back into view.
void ListCoordinator::pruneGoogleTasks(const QList<int>& visibleRows)
{
    if (!m_googleMode || m_googleTasks.isEmpty()) {
        return;
    }
    QSet<QString> shown;
    for (const int row : visibleRows) {
        if (const GoogleFont* google = googleFont(row)) {
            shown.insert(google->family);
        }
    }
    for (auto it = m_googleTasks.begin(); it != m_googleTasks.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            it.value().cancel();
            // erase() gives the next position; advancing the erased iterator would be invalid.
            it = m_googleTasks.erase(it);
        }
    }
}

// ---- QAbstractItemModel

QModelIndex ListCoordinator::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount_) {
        return {};
    }
    if (!parent.isValid()) {
        return row < int(m_topRows.size()) ? createIndex(row, column, topLevelID) : QModelIndex();
    }
    // Refuses a third level, and any child row beyond what rowCount() reports for the family.
    if (parent.internalId() != topLevelID || row >= rowCount(parent)) {
        return {};
    }
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex ListCoordinator::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == topLevelID) {
        return {};
    }
    // A child's id is its family's row + 1, so id 3 leads back to top-level row 2. Parents are
    // given in column 0, the one column for which rowCount() reports children.
    return createIndex(int(child.internalId()) - 1, 0, topLevelID);
}

// A family's children are the entries between it and the next family. With six entries and
// families at flat rows 0, 4 and 5, the counts are 3, 0 and 0.
int ListCoordinator::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return int(m_topRows.size());
    }
    if (parent.column() != 0 || parent.internalId() != topLevelID ||
        parent.row() >= int(m_topRows.size())) {
        return 0;
    }
    const int flat = m_topRows.at(size_t(parent.row()));
    const int next = parent.row() + 1 < int(m_topRows.size())
                         ? m_topRows.at(size_t(parent.row()) + 1)
                         : int(m_entries.size());
    return next - flat - 1;
}

int ListCoordinator::columnCount(const QModelIndex&) const
{
    return columnCount_;
}

// A collapsed family answers false, as its fonts are not in the model until it is expanded.
bool ListCoordinator::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant ListCoordinator::data(const QModelIndex& index, int role) const
{
    const int row = rowForIndex(index);
    if (row < 0) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(row, index.column());
    case RowRole:
        // Hands out the flat row, the number that font(), entry() and rowClicked() take.
        return row;
    default:
        return {};
    }
}

QVariant ListCoordinator::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const char* key = ListColumns::all().at(section).titleKey;
        // The lead column's title is empty and is not looked up for translation.
        return *key ? L(key) : QString();
    }
    return {};
}

Qt::ItemFlags ListCoordinator::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Rows are not marked selectable for Qt: selection is held by the view model as font ids, and
    // isRowSelected() reads it there.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // An unresolved catalogue row has no font to hand over, so it cannot be dragged until its
    // request has succeeded.
    if (font(rowForIndex(index))) {
        flags |= Qt::ItemIsDragEnabled;
    }
    // Fonts have no fonts below them.
    if (index.internalId() != topLevelID || m_googleMode) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

QStringList ListCoordinator::mimeTypes() const
{
    return {fonttransfer::jsonType};
}

QMimeData* ListCoordinator::mimeData(const QModelIndexList& indexes) const
{
    // One record per dragged row; a catalogue row still resolving has none and is not dragged.
    QList<Font> fonts;
    QSet<int> rows;
    for (const QModelIndex& index : indexes) {
        const int row = rowForIndex(index);
        // Qt may pass one index per column, so indexes are reduced to their flat rows first. A
        // family row contributes its first font, not the whole family.
        if (rows.contains(row)) {
            continue;
        }
        rows.insert(row);
        if (const std::optional<Font> f = font(row)) {
            fonts.append(*f);
        }
    }
    // Returning null tells Qt that there is nothing to drag; otherwise the caller takes ownership
    // of the new object.
    if (fonts.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData();
    fonttransfer::write(*data, fonts);
    return data;
}

} // namespace vantyr
