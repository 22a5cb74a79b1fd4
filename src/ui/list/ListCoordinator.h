#pragma once

#include "filtering/FontFilter.h"
#include "googlefonts/GoogleFont.h"
#include "googlefonts/GoogleFontsService.h"
#include "library/FontLibraryViewModel.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

class QMenu;

namespace vantyr {

class ListTableView;

// The list's rows and what its clicks, header and menus do. One per list: it is the table's
// item model (families as top-level rows, the fonts of an expanded family as their children, or
// one row per catalogue family in Google mode) and the target of every action of the table.
//
// The list keeps no order and no selection of its own: rows follow the library model's grouped
// and sorted families (or its filtered catalogue), clicks write the model's selected fonts and
// header clicks the model's sort. Rows are rebuilt only when their signature changes (the
// families, their font counts and first categories, the expanded families, or a newly computed
// catalogue list); every other change of the model only redraws the rows on screen.
//
// "Row" below is a row of the table in display order, children included, as `entries` lists
// them; `indexForRow` and `rowForIndex` convert to and from the item model's indexes.
class ListCoordinator : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column {
        leadColumn,
        nameColumn,
        previewColumn,
        stylesColumn,
        formatColumn,
        categoryColumn,
        dateColumn,
        columnCount_
    };
    enum Roles { RowRole = Qt::UserRole + 1 };

    struct Entry {
        enum class Kind { parent, child, google };
        Kind kind = Kind::parent;
        // parent and child: the family group (an index into groups()) and the font's place in it
        // (0 for a family row); google: the catalogue family's index in googleSnapshot.
        int group = -1;
        int member = 0;
        int google = -1;
        // parent: the number of fonts and whether they are shown below it.
        int count = 0;
        bool expanded = false;
        bool zebraEven = false;
        // Where the row sits in the item model: its top-level row (its family's for a child) and
        // its row under the family (-1 for a top-level row).
        int topRow = 0;
        int childRow = -1;
    };

    ListCoordinator(FontLibraryViewModel& viewModel, bool googleMode, QObject* parent = nullptr);
    ~ListCoordinator() override;

    FontLibraryViewModel& viewModel() const { return *m_viewModel; }
    bool googleMode() const { return m_googleMode; }
    void setTable(ListTableView* table);
    ListTableView* table() const;

    // ---- Rows
    const std::vector<Entry>& entries() const { return m_entries; }
    int rowCountAll() const { return int(m_entries.size()); }
    // The family groups and catalogue families the rows were last built from.
    const QList<FontFilter::FontGroup>& groups() const { return m_groups; }
    const QList<GoogleFont>& googleSnapshot() const { return m_googleSnapshot; }
    QModelIndex indexForRow(int row, int column = 0) const;
    int rowForIndex(const QModelIndex& index) const;
    // Rebuilds the rows when forced or when their signature changed; otherwise only the rows on
    // screen are redrawn.
    void reload(bool force);
    QString lastKey() const { return m_lastKey; }
    int rebuildCount() const { return m_rebuildCount; }
    void refreshVisibleRows();
    void refreshRow(int row);

    // The font a row shows and acts on: a family row's first font, a font row's font, a
    // catalogue row's resolved font (nothing while unresolved); nothing outside the rows.
    std::optional<Font> font(int row) const;
    const Entry* entry(int row) const;
    // The family name of a family row; nothing for other rows.
    std::optional<QString> familyName(int row) const;
    const GoogleFont* googleFont(int row) const;
    std::optional<int> rowForFontID(const QString& id) const;
    std::optional<int> rowForGoogleFamily(const QString& family) const;
    // The text of a cell, as drawn and as read to screen readers.
    QString cellText(int row, int column) const;
    QString previewText(int row) const;
    QString formatBadge(int row) const;

    // What an action on a row applies to: every font of the named family (when the model groups
    // one by that name and it has fonts), else the font alone.
    QList<Font> targetFonts(const Font& font, const std::optional<QString>& family) const;
    // The Alt key expands every family of two or more fonts, or collapses all.
    void toggleExpanded(const QString& family, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    const QSet<QString>& expandedFamilies() const { return m_expandedFamilies; }
    void toggleFavorite(const Font& font, const std::optional<QString>& family);
    // Turns the targets on unless every one is on already, then off.
    void toggleActivation(const Font& font, const std::optional<QString>& family);

    // ---- Clicks, hover, sort
    // A click on a row: Shift selects from the last plainly clicked font, Ctrl adds or removes
    // the font, a plain click selects it alone.
    void rowClicked(int row, Qt::KeyboardModifiers modifiers);
    const std::optional<QString>& selectionAnchorID() const { return m_selectionAnchorID; }
    bool isRowSelected(int row) const;
    int hoveredRow() const { return m_hoveredRow; }
    void setHoveredRow(int row);
    // The column that shows the model's order, and its direction; nothing in the Recent view and
    // for an order without a column.
    std::optional<QString> sortColumn() const;
    bool sortAscending() const;
    // A header click: the same column turns the order round, another one sorts by it ascending.
    void headerClicked(int column);
    void sort(int column, Qt::SortOrder order) override;

    // ---- Catalogue rows
    std::optional<Font> resolvedGoogleFont(const GoogleFont& font) const;
    const QSet<QString>& googleFailed() const { return m_googleFailed; }
    bool isResolvingGoogleFamily(const QString& family) const
    {
        return m_googleTasks.contains(family);
    }
    // Starts the resolution of a catalogue row that is shown, unless it is resolved, running or
    // failed.
    void resolveGoogleRow(int row);
    void cancelGoogleTasks();
    // Cancels the resolutions of catalogue families that are not among the given rows.
    void pruneGoogleTasks(const QList<int>& visibleRows);

    // ---- Menus
    // The menu for a secondary click on a row, built now; nothing for a row without a font.
    // The caller owns it.
    QMenu* contextMenu(int row, QWidget* parent = nullptr);
    const std::optional<Font>& menuTargetFont() const { return m_menuTargetFont; }
    const std::optional<QString>& menuTargetFamily() const { return m_menuTargetFamily; }
    const QList<Font>& massTargets() const { return m_massTargets; }
    // The one-font menu's actions.
    void ctxAct();
    void ctxFav();
    void ctxExpand();
    void ctxRowTag(const QUuid& tagID);
    void ctxRowCreateTag();
    void ctxSetCategory(const QString& rawCategory);
    void ctxResetCategory();
    void ctxExport();
    void ctxCopy();
    void ctxReveal();
    // The several-fonts menu's actions.
    void ctxMassActivate();
    void ctxMassFavorite();
    void ctxMassTag(const QUuid& tagID);

    // ---- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

Q_SIGNALS:
    // The rows were rebuilt (not only redrawn).
    void rowsRebuilt();

private:
    struct Signature {
        QString key;
        size_t structure = 0;
    };
    Signature signature();
    void rebuild(const Signature& signature);
    std::vector<Entry> makeEntries() const;
    bool applyExpansionChanges(const std::vector<Entry>& next);
    void syncSortIndicator();
    bool isRecentView() const;
    // The "Tags" entry of a menu: the tags in their order, checked by whether the fonts are in
    // them; choosing one calls `choose` with its id.
    QMenu* tagMenu(QMenu* menu, const QList<Font>& fonts,
                   void (ListCoordinator::*choose)(const QUuid&));

    QPointer<FontLibraryViewModel> m_viewModel;
    const bool m_googleMode;
    QPointer<ListTableView> m_table;

    std::vector<Entry> m_entries;
    // Flat row of each top-level row.
    std::vector<int> m_topRows;
    QList<FontFilter::FontGroup> m_groups;
    QList<GoogleFont> m_googleSnapshot;
    QSet<QString> m_expandedFamilies;
    QString m_lastKey;
    size_t m_lastStructure = 0;
    int m_rebuildCount = 0;
    int m_hoveredRow = -1;

    QHash<QString, Font> m_googleResolved;
    QHash<QString, GoogleFontsRequest> m_googleTasks;
    QSet<QString> m_googleFailed;
    std::optional<QString> m_selectionAnchorID;

    std::optional<Font> m_menuTargetFont;
    std::optional<QString> m_menuTargetFamily;
    QList<Font> m_massTargets;
};

} // namespace vantyr
