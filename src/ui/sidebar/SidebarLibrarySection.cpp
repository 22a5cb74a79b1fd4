/*
 * Keeps a fixed table of library rows in step with the view model's selection and puts a family
 * count on the selected one. A click only asks the model for a new selection; the model's
 * selectionChanged signal then comes back to mark the row and recount. A row's index ties together
 * the table, the click handlers, the visibility flags and the counting. Longer counts run in a
 * background task, and a generation number decides whether the result still reaches its row. Two
 * rows also take drops, with a flag that changes their painting from drag enter until leave or
 * drop.
 */
#include "ui/sidebar/SidebarLibrarySection.h"

#include "basics/BackgroundTasks.h"
#include "library/MainThread.h"
#include "system/Localization.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarDragDrop.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <utility>

namespace vantyr {

namespace {
// The title is kept untranslated and passed through L() where it is used, so retranslate() can
// look it up again after a language change.
struct RowSpec {
    const char* title;
    const char* icon;
    const char* objectName;
};
// The order is a contract: selectionFor(), setShownRows(), recount() and the two drop rows'
// constructors address the entries by number, so moving one means changing them all.
const RowSpec kRows[5] = {
    {LT("All Fonts"), "icon-all-fonts", "sidebarAllFontsRow"},
    {LT("System Fonts"), "icon-system-fonts", "sidebarSystemFontsRow"},
    {LT("Activated"), "icon-activated", "sidebarActivatedRow"},
    {LT("Recent"), "icon-recent", "sidebarRecentRow"},
    {LT("Favorites"), "icon-favorites", "sidebarFavoritesRow"},
};
} // namespace

// ---- ActivatedRow ----

ActivatedRow::ActivatedRow(FontLibraryViewModel& model, QWidget* parent)
    : SidebarRow(L(kRows[2].title), QString::fromLatin1(kRows[2].icon), parent)
    , m_model(model)
{
    setAcceptDrops(true);
}

void ActivatedRow::setTargeted(bool targeted)
{
    if (targeted != m_targeted) {
        m_targeted = targeted;
        update();
    }
}

// The base row paints first so that the ring lies on top of the plate and the title. The pen is 2
// wide and centred on its path, so the path is moved in by 1: in a row 200 wide it runs from 1 to
// 199 and the stroke covers 0 to 2 and 198 to 200, with nothing clipped.
void ActivatedRow::paintEvent(QPaintEvent* event)
{
    SidebarRow::paintEvent(event);
    if (m_targeted) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::activeGreen(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), SidebarLook::plateRadius,
                          SidebarLook::plateRadius);
    }
}

// The kind of data is checked here alone. Qt sends the move, leave and drop events only after an
// accepted enter, so dragMoveEvent() can accept without looking again.
void ActivatedRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!SidebarDrops::hasLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void ActivatedRow::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void ActivatedRow::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void ActivatedRow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be taken off here as well.
    setTargeted(false);
    const QList<QUrl> urls = SidebarDrops::localFileURLs(event->mimeData());
    event->acceptProposedAction();
    // The import keeps only font files and reports its own outcome.
    if (!urls.isEmpty()) {
        m_model.importFonts(urls, std::nullopt);
    }
}

// ---- FavoritesRowView ----

FavoritesRowView::FavoritesRowView(FontLibraryViewModel& model, QWidget* parent)
    : SidebarRow(L(kRows[4].title), QString::fromLatin1(kRows[4].icon), parent)
    , m_model(model)
{
    setAcceptDrops(true);
    setShowsCountOnHover(false);
    setTrailingPadding(8);
}

void FavoritesRowView::setTargeted(bool targeted)
{
    if (targeted != m_targeted) {
        m_targeted = targeted;
        update();
    }
}

// The wash takes the place of the base plate, hover included, but a selected row keeps its
// selected plate even during a drag. The painter is restored because paintEvent() goes on to draw
// the icon and title with it.
void FavoritesRowView::paintPlate(QPainter& painter, const QRectF& rect)
{
    if (m_targeted && !isSelected()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(rect, SidebarLook::plateRadius, SidebarLook::plateRadius);
        painter.fillPath(plate, Palette::accentWash(this));
        painter.restore();
        return;
    }
    SidebarRow::paintPlate(painter, rect);
}

void FavoritesRowView::dragEnterEvent(QDragEnterEvent* event)
{
    // Either kind of data is enough to enter: font records, or local files. What can really become
    // a favourite is sorted out font by font in dropEvent().
    const QMimeData* mime = event->mimeData();
    if (!SidebarDrops::hasFontRecords(mime) && !SidebarDrops::hasLocalFiles(mime)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void FavoritesRowView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void FavoritesRowView::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void FavoritesRowView::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    event->acceptProposedAction();
    for (const Font& font : SidebarDrops::droppedFonts(event->mimeData())) {
        // A file from the file manager is no known font yet: it cannot be a favourite.
        if (font.postScriptName.isEmpty()) {
            continue;
        }
        // Read afresh for each font: a font twice in one drop is added once, and a drop never
        // turns a favourite off.
        if (!m_model.favoriteFonts().contains(font.fileURL)) {
            m_model.toggleFavorite(font.fileURL);
        }
    }
}

// ---- SidebarLibrarySection ----

SidebarLibrarySection::SidebarLibrarySection(FontLibraryViewModel& model,
                                             std::function<void()> onCommitEditing, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onCommitEditing(std::move(onCommitEditing))
{
    setObjectName(QStringLiteral("sidebarLibrarySection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Both special rows are made before the loop, which puts them in places 2 and 4 and sets them
    // up like the plain ones.
    m_activated = new ActivatedRow(model, this);
    m_favorites = new FavoritesRowView(model, this);
    for (int i = 0; i < 5; ++i) {
        SidebarRow* row =
            i == 2   ? m_activated
            : i == 4 ? static_cast<SidebarRow*>(m_favorites)
                     : new SidebarRow(L(kRows[i].title), QString::fromLatin1(kRows[i].icon), this);
        row->setObjectName(QString::fromLatin1(kRows[i].objectName));
        // Counts come from the section for the selected row only.
        row->setShowsCountOnHover(false);
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            // An edit in progress is committed before the selection moves, while the model still
            // has the old one. The callback may be empty, and calling an empty std::function would
            // throw.
            if (m_onCommitEditing) {
                m_onCommitEditing();
            }
            m_model.setSelection(selectionFor(i));
        });
        m_rows[i] = row;
        layout->addWidget(row);
    }

    connect(&model, &FontLibraryViewModel::selectionChanged, this, [this] {
        updateSelection();
        recount();
    });
    // These two can change the fonts behind whichever row is selected, so they recount without
    // asking which one it is.
    for (auto signal : {&FontLibraryViewModel::libraryRebuilt,
                        &FontLibraryViewModel::isSystemFontsLoadedChanged}) {
        connect(&model, signal, this, &SidebarLibrarySection::recount);
    }
    // The other lists count only for their own row: a long run that turns thousands of fonts on
    // tells of them many times, and the whole library need not be counted again each time.
    const std::pair<void (FontLibraryViewModel::*)(), int> ownRows[] = {
        {&FontLibraryViewModel::activatedFontsChanged, 2},
        {&FontLibraryViewModel::recentFontURLsChanged, 3},
        {&FontLibraryViewModel::favoriteFontsChanged, 4}};
    for (const auto& [signal, row] : ownRows) {
        // The init-capture copies the index out of the structured binding, so the handler keeps
        // its own value after the loop has ended.
        connect(&model, signal, this, [this, row = row] {
            if (m_model.selection() == selectionFor(row)) {
                recount();
            }
        });
    }
    // The signals tell only of later changes, so the state the model already has is taken over by
    // hand once.
    updateSelection();
    recount();
}

// Maps a row index to the selection it stands for, and is used both to set the selection on a
// click and to recognise it by comparison. Any index outside 0 to 3 gives Favorites.
SidebarSelection SidebarLibrarySection::selectionFor(int index) const
{
    switch (index) {
    case 0:
        return SidebarSelection::allFonts();
    case 1:
        return SidebarSelection::systemFonts();
    case 2:
        return SidebarSelection::activated();
    case 3:
        return SidebarSelection::recent();
    default:
        return SidebarSelection::favorites();
    }
}

void SidebarLibrarySection::setShownRows(bool allFonts, bool systemFonts, bool activated,
                                         bool recent, bool favorites)
{
    const bool shown[5] = {allFonts, systemFonts, activated, recent, favorites};
    for (int i = 0; i < 5; ++i) {
        m_rows[i]->setVisible(shown[i]);
    }
    // With every row hidden the section hides too, so that it takes no room in a surrounding
    // layout.
    setVisible(allFonts || systemFonts || activated || recent || favorites);
}

void SidebarLibrarySection::retranslate()
{
    for (int i = 0; i < 5; ++i) {
        m_rows[i]->setTitle(L(kRows[i].title));
    }
}

// A selection that belongs to none of these rows matches nothing, and so clears the mark from all
// of them.
void SidebarLibrarySection::updateSelection()
{
    const SidebarSelection& selection = m_model.selection();
    for (int i = 0; i < 5; ++i) {
        m_rows[i]->setSelected(selection == selectionFor(i));
    }
}

// Counts by putting the names in a set, so case matters: "Inter", "Inter" and "inter" give 2. It
// is static and reads only its argument, which lets recount() run it on another thread.
qint64 SidebarLibrarySection::distinctFamilies(const QList<Font>& fonts)
{
    QSet<QString> names;
    names.reserve(fonts.size());
    for (const Font& font : fonts) {
        names.insert(font.familyName);
    }
    return names.size();
}

void SidebarLibrarySection::recount()
{
    // Raised before any early return, so that every recount outdates the ones still running. If
    // All Fonts starts as 7 and the user moves to Recent, that recount is 8; when the result of 7
    // arrives, 7 is not 8 and it is dropped, instead of putting back the count just cleared on the
    // first row.
    const quint64 generation = ++m_countGeneration;
    int selected = -1;
    for (int i = 0; i < 5; ++i) {
        if (m_model.selection() == selectionFor(i)) {
            selected = i;
        } else {
            // Only unselected rows are cleared. The selected one keeps its previous count until
            // the new one is ready, so its badge does not blink during a background count.
            m_rows[i]->setCount(0);
        }
    }
    if (selected < 0) {
        return;
    }
    SidebarRow* row = m_rows[selected];
    // Recent and Favorites are short lists looked up by file; the whole library, the system's
    // fonts and the activated fonts are counted off the main thread.
    if (selected == 3) {
        row->setCount(m_model.recentFamilyCount());
        return;
    }
    if (selected == 4) {
        row->setCount(m_model.favoritesFamilyCount());
        return;
    }
    // The task captures this list by value. QList shares its data until one side writes, so the
    // copy is cheap and the worker counts a fixed snapshot even if the model changes meanwhile.
    const QList<Font> fonts = selected == 0   ? m_model.allFontsCache()
                              : selected == 1 ? m_model.systemFontsCache()
                                              : m_model.activatedFonts().values();
    whenFinished(this,
                 tasks::run(tasks::Priority::utility, [fonts] { return distinctFamilies(fonts); }),
                 [this, row, generation](qint64 count) {
                     if (generation == m_countGeneration) {
                         row->setCount(count);
                     }
                 });
}

} // namespace vantyr
