// The card grid, the lower of the grid's two folders: the scrolling grid of one card per family
// (FontCollectionGrid, laid out by GridLayout) and the three kinds of card it pools and rebinds,
// NativeCardItem for the library's fonts, GalleryCardItem for the cover gallery and GoogleCardItem
// for the Google Fonts catalogue, with the item views under them (CardContainerView,
// GalleryContainerView), their hover, menus, footer controls, sliders and inline editor. It knows
// nothing of the screen around it: the toolbar, filters, search, selection bar and empty states
// are the grid screen's (ui/gridscreen), which includes this folder, never the other way. A change
// to the look of the grid's cards touches NativeCardItem (its header says which kin share it).

#include "ui/cardgrid/FontCollectionGrid.h"

#include "basics/StartTrace.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "ui/cardgrid/CardContainerView.h"
#include "ui/cardgrid/CardShadow.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/cardgrid/GridAccessibility.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/ModelObservation.h"
#include "ui/kit/Style.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vantyr {

namespace {
// The grid's viewport: stands for the list of cards to screen readers. Its background is drawn
// by the grid's paintEvent, where a scroll area's viewport paints. That paint covers the whole
// viewport with an opaque colour, so the window does not fill its own background under it first
// (a full-window fill on every new search result).
class GridViewport : public QWidget {
public:
    explicit GridViewport(FontCollectionGrid* grid)
        : QWidget(grid)
    {
        setObjectName(QStringLiteral("gridViewport"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
};

// Pages down from the top to the end of the grid, each page once its cards show their previews,
// and writes the time the last page showed them.
void pageThroughWithPreviews(FontCollectionGrid* grid)
{
    auto* step = new QTimer(grid);
    step->setInterval(10);
    auto pages = std::make_shared<int>(1);
    QObject::connect(step, &QTimer::timeout, grid, [grid, step, pages] {
        if (!grid->previewsOnScreenReady()) {
            grid->viewport()->update();
            return;
        }
        QScrollBar* bar = grid->verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            step->stop();
            std::fprintf(stderr,
                         "vantyr: whole grid paged through with previews at %lld ms since the "
                         "epoch (%d pages of %lld cards)\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), *pages,
                         static_cast<long long>(grid->families().size()));
            std::fflush(stderr);
            return;
        }
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
        ++*pages;
    });
    step->start();
}

// With VANTYR_TRACE_FIRST_FRAME=1 the program writes the wall-clock time of the first frame
// whose cards all show their previews, so that a start can be timed from outside; with 2 it
// also ends there at once (nothing saved, as after a crash), so that a start can be timed as a
// whole process beside others; with 3 it then looks through the whole grid as a user paging
// down would, a page at a time once every card on screen shows its preview, and writes the time
// it reached the last page with its previews, so that the memory that takes can be read from
// outside.
void traceFirstFrameWithPreviews(FontCollectionGrid* grid)
{
    static bool reported = false;
    const int trace = qEnvironmentVariableIntValue("VANTYR_TRACE_FIRST_FRAME");
    if (reported || trace < 1 || trace > 3) {
        return;
    }
    QObject::connect(grid, &FontCollectionGrid::firstFrameWithPreviews, grid, [grid, trace] {
        if (reported) {
            return;
        }
        reported = true;
        std::fprintf(stderr, "vantyr: first frame with previews at %lld ms since the epoch\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
        if (trace == 2) {
            std::_Exit(0);
        }
        if (trace == 3) {
            pageThroughWithPreviews(grid);
        }
    });
}
} // namespace

void FontCollectionGrid::paintEvent(QPaintEvent* event)
{
    if (m_paintedFrames == 0) {
        StartTrace::mark("grid-first-frame");
    }
    // Previews drawn on the workers since the cards were bound are taken now, before the cards
    // paint, so that this frame shows every one that is ready.
    for (NativeCardItem* card : std::as_const(m_bound)) {
        if (card->isVisible()) {
            card->preview()->prefetch();
        }
    }
    QPainter painter(viewport());
    // The background shows around the cards and at their rounded ends; under the rest the cards
    // paint every pixel themselves (a new result repaints every card on screen).
    QRegion background = event->region();
    for (NativeCardItem* card : std::as_const(m_bound)) {
        if (card->isVisible()) {
            background -= card->opaqueArea().translated(card->pos());
        }
    }
    painter.setClipRegion(background);
    painter.fillRect(viewport()->rect(), Palette::contentBackground(this));
    painter.setClipping(false);
    // A scroll area hands its viewport's paint events to its own paintEvent: the background
    // and the shadows of lifted cards, which the cards then paint over.
    for (NativeCardItem* card : m_bound) {
        const NativeCardItem::HoverLift& lift = card->hoverLift();
        if (lift.shadowOpacity > 0 && card->isVisible()) {
            CardShadow::paint(painter, QRectF(card->geometry()), lift.shadowOpacity,
                              lift.shadowRadius, lift.shadowOffset);
        }
    }
    paintGalleryShadows(painter);
    if (showsFocusRing()) {
        paintFocusRing(painter);
    }
    if (m_rowsAhead.isActive() && previewsOnScreenReady()) {
        m_rowsAhead.start(0);
    }
    // A frame is a new turn for making gallery cards; the slice left waits for this frame.
    m_galleryCardsMade = 0;
    if (m_galleryCardsLeft) {
        m_galleryTurn.start(0);
    }
    noteFramePainted();
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
}

namespace {
FontCategory representativeCategory(const FontFamily& family)
{
    const Font* member = family.representativeMember();
    return member ? member->category : family.representativeFont().category;
}
} // namespace

bool FontCollectionGrid::sameIdentity(const FontFamily& a, const FontFamily& b)
{
    return a.members.size() == b.members.size() && a.name == b.name &&
           representativeCategory(a) == representativeCategory(b);
}

QStringList FontCollectionGrid::familyIDs() const
{
    if (m_mode == GridDataMode::gallery) {
        QStringList ids;
        ids.reserve(m_families.size());
        for (qsizetype i = 0; i < m_families.size(); ++i) {
            ids.append(galleryIdentity(m_families.at(i), m_galleryCovers.at(i)));
        }
        return ids;
    }
    QStringList ids;
    ids.reserve(m_families.size());
    for (const FontFamily& family : m_families) {
        ids.append(familyIdentity(family));
    }
    return ids;
}

QString FontCollectionGrid::familyIdentity(const FontFamily& family)
{
    // A reload of a large library asks this of every family: read in place, built in one
    // allocation.
    static const QHash<FontCategory, QString> names = [] {
        QHash<FontCategory, QString> table;
        for (FontCategory c : allFontCategories()) {
            table.insert(c, rawValue(c));
        }
        return table;
    }();
    const FontCategory kind = representativeCategory(family);
    const auto found = names.constFind(kind);
    const QString category = found != names.constEnd() ? *found : rawValue(kind);
    QString id;
    id.reserve(family.name.size() + category.size() + 12);
    id.append(family.name)
        .append(QLatin1Char('#'))
        .append(QString::number(family.members.size()))
        .append(QLatin1Char('#'))
        .append(category);
    return id;
}

FontCollectionGrid::FontCollectionGrid(FontLibraryViewModel& model, GridDataMode mode,
                                       QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(&model)
    , m_mode(mode)
{
    GridAccessibility::install();
    traceFirstFrameWithPreviews(this);
    setObjectName(QStringLiteral("fontCollectionGrid"));
    setFrameShape(QFrame::NoFrame);
    setViewport(new GridViewport(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    setAccessibleName(L("Fonts"));
    viewport()->setAccessibleName(L("Fonts"));

    m_rowsAhead.setSingleShot(true);
    connect(&m_rowsAhead, &QTimer::timeout, this, [this] { layoutCards(); });
    m_galleryTurn.setSingleShot(true);
    connect(&m_galleryTurn, &QTimer::timeout, this, [this] {
        m_galleryCardsMade = 0;
        if (std::exchange(m_galleryCardsLeft, false)) {
            // The rows ahead wait, as after the reload that left them, until the rows on screen
            // are done.
            layoutCards(!m_rowsAhead.isActive());
        }
    });
    m_anchorExpiry.setSingleShot(true);
    m_anchorExpiry.setInterval(anchorLifetimeMs);
    connect(&m_anchorExpiry, &QTimer::timeout, this, [this] { m_scaleAnchor.reset(); });

    if (m_mode != GridDataMode::gallery) {
        // At the first turn of the event loop, while the library is still being read.
        QTimer::singleShot(0, this, [this] { NativeCardItem::loadLabelFonts(viewport()->font()); });
    }

    // Every published change of the model brings the grid up to date, once per turn of the
    // event loop however many properties changed together.
    connectEveryPublishedChange(model, this, "scheduleUpdate()");
    connect(&model, &FontLibraryViewModel::temporaryActivationsChanged, this,
            &FontCollectionGrid::scheduleUpdate);
    if (m_mode == GridDataMode::google) {
        connect(&model, &FontLibraryViewModel::googleCatalogChanged, this,
                &FontCollectionGrid::scheduleUpdate);
    }
    if (m_mode == GridDataMode::local) {
        connect(&model, &FontLibraryViewModel::upcomingFamilyCardsReady, this,
                &FontCollectionGrid::prepareUpcomingCards);
    }
    connect(&model, &FontLibraryViewModel::liveFontSize, this, [this](double) { applyLiveZoom(); });
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        setAccessibleName(L("Fonts"));
        viewport()->setAccessibleName(L("Fonts"));
        scheduleUpdate();
    });
    updateFromModel();
}

FontCollectionGrid::~FontCollectionGrid() = default;

void FontCollectionGrid::scheduleUpdate()
{
    if (m_updateScheduled) {
        return;
    }
    m_updateScheduled = true;
    // The window's first frame can come before the update's turn (the window system's events go
    // first): the update is then made just before it is painted.
    if (m_paintedFrames == 0 && !m_watchedWindow) {
        if (QWindow* handle = window()->windowHandle()) {
            m_watchedWindow = handle;
            handle->installEventFilter(this);
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_updateScheduled) {
                updateFromModel();
            }
        },
        Qt::QueuedConnection);
}

GridLayout FontCollectionGrid::currentLayout() const
{
    GridLayout layout;
    layout.mode = m_mode;
    if (m_model) {
        layout.fontSize = m_model->liveFontSizeValue.value_or(m_model->fontSize());
        layout.paragraph = m_model->usesParagraphPreview();
        layout.previewText = m_model->previewText();
    }
    return layout;
}

double FontCollectionGrid::containerWidth() const
{
    return viewport()->width();
}

int FontCollectionGrid::columnCount() const
{
    return currentLayout().columnCount(containerWidth());
}

QSizeF FontCollectionGrid::itemSize() const
{
    return currentLayout().itemSize(containerWidth());
}

int FontCollectionGrid::itemCount() const
{
    return int(m_mode == GridDataMode::google ? m_googleFonts.size() : m_families.size());
}

QRectF FontCollectionGrid::itemFrame(int index) const
{
    const int n = std::max(1, columnCount());
    const QSizeF size = itemSize();
    const int row = index / n;
    const int column = index % n;
    return {GridLayout::sectionInset + column * (size.width() + GridLayout::spacing),
            GridLayout::sectionInset + row * (size.height() + GridLayout::spacing), size.width(),
            size.height()};
}

std::pair<int, int> FontCollectionGrid::rowsShown(double top) const
{
    const double rowStep = itemSize().height() + GridLayout::spacing;
    const double height = viewport()->height();
    return {int(std::floor((top - GridLayout::sectionInset) / rowStep)),
            int(std::floor((top + height - GridLayout::sectionInset) / rowStep))};
}

QRect FontCollectionGrid::cardGeometry(int index, double top) const
{
    const QRectF frame = itemFrame(index);
    return QRect(int(std::lround(frame.left())), int(std::lround(frame.top() - top)),
                 int(std::lround(frame.width())), int(std::lround(frame.height())));
}

double FontCollectionGrid::contentHeight() const
{
    return contentHeight(itemCount());
}

double FontCollectionGrid::contentHeight(int count) const
{
    if (count == 0) {
        return 0;
    }
    const int n = std::max(1, columnCount());
    const int rows = (count + n - 1) / n;
    return 2 * GridLayout::sectionInset + rows * itemSize().height() +
           (rows - 1) * GridLayout::spacing;
}

void FontCollectionGrid::updateScrollRange()
{
    const int range = std::max(0, int(std::ceil(contentHeight())) - viewport()->height());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    m_rangeChanging = true;
    bar->setRange(0, range);
    m_rangeChanging = false;
}

void FontCollectionGrid::updateFromModel()
{
    m_updateScheduled = false;
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& model = *m_model;
    const bool textChanged = model.previewText() != m_lastPreviewText;
    if (textChanged) {
        m_textStore->localText.clear();
    }

    // The library, the gallery and the Google Fonts catalogue all show here.
    const QList<FontFamily> families = m_mode == GridDataMode::gallery ? model.galleryFamilies()
                                       : m_mode == GridDataMode::local ? model.cachedFamilyCards()
                                                                       : QList<FontFamily>();
    // Most changes of the model leave the list of families as it was: the very same list
    // needs no comparison, only a redraw of the cards. The gallery's identities also say which
    // covers a family has: it always asks them. The library's cards compare their families'
    // identities in place, stopping at the first that differs, as a search does at once.
    const bool sameList = m_mode != GridDataMode::gallery && families.isSharedWith(m_families) &&
                          families.size() == m_families.size();
    QList<bool> covers;
    bool sameCards = sameList;
    if (m_mode == GridDataMode::gallery) {
        covers = galleryCovers(families);
        sameCards = covers == m_galleryCovers && families.size() == m_families.size() &&
                    std::equal(families.begin(), families.end(), m_families.begin(),
                               [](const FontFamily& a, const FontFamily& b) {
                                   return a.members.size() == b.members.size() && a.name == b.name;
                               });
    } else if (!sameList) {
        sameCards =
            families.size() == m_families.size() &&
            std::equal(families.begin(), families.end(), m_families.begin(),
                       [](const FontFamily& a, const FontFamily& b) { return sameIdentity(a, b); });
    }
    if (m_mode == GridDataMode::google) {
        updateGoogleFonts(model);
    } else if (sameCards) {
        // The same cards, but the records may be new ones (a file replaced under its name):
        // the cards take them without a reload, so none acts on a stale record.
        m_families = families;
        for (auto it = m_bound.constBegin(); it != m_bound.constEnd(); ++it) {
            it.value()->rebind(m_families.at(it.key()));
        }
        rebindGalleryCards();
    } else {
        if (m_families.isEmpty() && !families.isEmpty()) {
            StartTrace::mark("grid-takes-first-families");
        }
        m_families = families;
        m_galleryCovers = covers;
        m_anchorExpiry.stop();
        m_scaleAnchor.reset();
        reload();
        // Which families have covers decides the gallery's order: look again after every
        // change of its families (a scan that finds the same sets publishes nothing).
        if (m_mode == GridDataMode::gallery) {
            model.rescanGalleryCovers(FontLibraryViewModel::CoverScan::awaited);
        }
    }

    const double fs = model.liveFontSizeValue.value_or(model.fontSize());
    if (!(fs == m_lastLayoutFontSize) || textChanged ||
        m_lastParagraph != model.usesParagraphPreview()) {
        m_lastLayoutFontSize = fs;
        m_lastPreviewText = model.previewText();
        m_lastParagraph = model.usesParagraphPreview();
        relayoutKeepingAnchor();
    }
    publishColumnCount();

    // The keyboard stays on the card of the selected font, wherever the selection went.
    if (const std::optional<int> selected = selectedIndex()) {
        setCurrentIndex(*selected);
    } else if (m_currentIndex >= itemCount()) {
        setCurrentIndex(itemCount() - 1);
    } else {
        markCurrentCard();
    }

    if (const std::optional<QString> id = model.scrollToFontID()) {
        scrollTo(*id);
        QPointer<FontLibraryViewModel> guarded(&model);
        QMetaObject::invokeMethod(
            this,
            [guarded, id] {
                if (guarded && guarded->scrollToFontID() == id) {
                    guarded->setScrollToFontID(std::nullopt);
                }
            },
            Qt::QueuedConnection);
    }
}

void FontCollectionGrid::publishColumnCount()
{
    // The count is that of the grid on screen, which the arrows move through. A hidden grid
    // (the library's behind the welcome page, the catalogue's once it is left) keeps a width of
    // its own: two grids that each wrote theirs would wake each other with every write, and the
    // window would be laid out and painted again without end.
    if (!isVisible()) {
        return;
    }
    const int n = columnCount();
    if (m_model && m_model->gridColumnCount() != n) {
        // Never inside an update: the model's observers may come back here.
        QPointer<FontLibraryViewModel> guarded = m_model;
        QMetaObject::invokeMethod(
            this,
            [this, guarded, n] {
                if (guarded && isVisible() && guarded->gridColumnCount() != n) {
                    guarded->setGridColumnCount(n);
                }
            },
            Qt::QueuedConnection);
    }
}

void FontCollectionGrid::applyLiveZoom()
{
    if (!m_model) {
        return;
    }
    const double fs = m_model->liveFontSizeValue.value_or(m_model->fontSize());
    if (fs == m_lastLayoutFontSize) {
        return;
    }
    m_lastLayoutFontSize = fs;
    relayoutKeepingAnchor();
    for (NativeCardItem* card : visibleCards()) {
        card->refresh();
    }
    refreshVisibleGalleryCards();
}

void FontCollectionGrid::relayoutKeepingAnchor()
{
    const double top = verticalScrollBar()->value();
    if (!m_scaleAnchor) {
        // The leftmost card of the highest row that still shows stays where it is.
        std::optional<std::pair<int, double>> best;
        for (const auto& [index, card] : boundWidgets()) {
            // A lifted card counts where it rests.
            const auto* native = dynamic_cast<const NativeCardItem*>(card);
            const QRectF frame =
                QRectF(native ? native->restGeometry() : card->geometry()).translated(0, top);
            if (!card->isVisible() || frame.bottom() <= top + 1 ||
                frame.top() >= top + viewport()->height()) {
                continue;
            }
            if (!best || frame.top() < best->second - 0.5 ||
                (std::abs(frame.top() - best->second) <= 0.5 && index < best->first)) {
                best = std::make_pair(index, frame.top());
            }
        }
        if (best) {
            m_scaleAnchor = std::make_pair(best->first, best->second - top);
        }
    }
    updateScrollRange();
    if (m_scaleAnchor && m_scaleAnchor->first < itemCount()) {
        double y = itemFrame(m_scaleAnchor->first).top() - m_scaleAnchor->second;
        y = std::isnan(y) ? 0 : std::max(0.0, y);
        m_relayingOut = true;
        verticalScrollBar()->setValue(int(std::lround(y)));
        m_relayingOut = false;
    }
    layoutCards();
    m_anchorExpiry.start();
}

bool FontCollectionGrid::scrollTo(const QString& id)
{
    int index = -1;
    for (int i = 0; m_mode == GridDataMode::google && i < m_googleFonts.size(); ++i) {
        if (m_googleFonts.at(i).family == id) {
            index = i;
            break;
        }
    }
    for (int i = 0; m_mode != GridDataMode::google && i < m_families.size() && index < 0; ++i) {
        for (const Font& member : m_families.at(i).members) {
            if (member.id() == id) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        return false;
    }
    scrollToIndex(index);
    return true;
}

void FontCollectionGrid::scrollToIndex(int index)
{
    if (index < 0 || index >= itemCount()) {
        return;
    }
    const QRectF frame = itemFrame(index);
    QScrollBar* bar = verticalScrollBar();
    const double top = bar->value();
    const double height = viewport()->height();
    if (frame.top() < top) {
        bar->setValue(int(std::floor(frame.top() - GridLayout::spacing)));
    } else if (frame.bottom() > top + height) {
        bar->setValue(int(std::ceil(frame.bottom() + GridLayout::spacing - height)));
    }
}

void FontCollectionGrid::releaseCard(int index)
{
    NativeCardItem* card = m_bound.take(index);
    if (!card) {
        return;
    }
    card->prepareForReuse();
    // The card stays shown until the layout is done: most released cards are bound again in the
    // same layout (a new search result binds every card on screen anew), and hiding and showing
    // a card costs more than binding it. The card under the pointer is hidden at once, so that the
    // card bound there next hears from Qt that the pointer is over it.
    if (card->underMouse()) {
        card->hide();
    }
    m_free.append(card);
}

void FontCollectionGrid::reload()
{
    ++m_reloadCount;
    const QList<int> indices = m_bound.keys();
    for (int index : indices) {
        releaseCard(index);
    }
    const QList<int> gallery = m_galleryBound.keys();
    for (int index : gallery) {
        releaseGalleryCard(index);
    }
    updateScrollRange();
    // The rows on screen first: the new result is painted as soon as they are bound, and the
    // rows ahead follow once the cards on screen show their previews (or a moment later, when
    // nothing is painted meanwhile).
    layoutCards(false);
    m_upcomingNames.clear();
    m_rowsAhead.start(rowsAheadDelayMs);
}

void FontCollectionGrid::layoutCards(bool rowsAhead)
{
    if (m_layingOut) {
        return;
    }
    m_layingOut = true;
    const int count = itemCount();
    const int n = std::max(1, columnCount());
    const double top = verticalScrollBar()->value();
    const auto [firstRow, lastRow] = rowsShown(top);
    // One row above and one below are bound too, so that their previews are made ahead.
    const int ahead = rowsAhead ? 1 : 0;
    const int firstBound = std::max(0, firstRow - ahead) * n;
    const int endBound = count == 0 ? 0 : std::min(count, (std::max(lastRow, 0) + 1 + ahead) * n);
    // Where the pointer is over the grid, asked of the system once and only when a card that
    // stayed shown is bound anew.
    std::optional<std::optional<QPoint>> pointer;
    auto pointerIsOver = [&](const QRect& geometry) {
        if (!pointer) {
            pointer = viewport()->underMouse()
                          ? std::optional<QPoint>(viewport()->mapFromGlobal(QCursor::pos()))
                          : std::nullopt;
        }
        return pointer->has_value() && geometry.contains(**pointer);
    };

    const QList<int> indices = m_bound.keys();
    for (int index : indices) {
        if (index < firstBound || index >= endBound) {
            releaseCard(index);
        }
    }
    const QList<int> gallery = m_galleryBound.keys();
    for (int index : gallery) {
        if (index < firstBound || index >= endBound) {
            releaseGalleryCard(index);
        }
    }
    auto geometryOf = [&](int index) { return cardGeometry(index, top); };
    if (m_mode == GridDataMode::gallery) {
        // The cards on screen first, then the rows ahead: when the gallery cards are made over
        // several turns, those on screen show first.
        const int firstShown = std::clamp(std::max(firstRow, 0) * n, firstBound, endBound);
        const int endShown = std::clamp((std::max(lastRow, 0) + 1) * n, firstShown, endBound);
        for (int index = firstShown; index < endShown; ++index) {
            layoutGalleryCard(index, geometryOf(index));
        }
        for (int index = firstBound; index < endBound; ++index) {
            if (index < firstShown || index >= endShown) {
                layoutGalleryCard(index, geometryOf(index));
            }
        }
    }
    for (int index = firstBound; index < endBound && m_mode != GridDataMode::gallery; ++index) {
        NativeCardItem* card = m_bound.value(index);
        const QRect geometry = geometryOf(index);
        if (!card) {
            card = takeFreeCard(index);
            card->setRestGeometry(geometry);
            m_bound.insert(index, card);
            bindCard(card, index);
            // A card that stayed shown and now lies under the pointer is shown anew, so that
            // Qt tells it the pointer entered, as it tells a card that was hidden.
            if (!card->isHidden() && pointerIsOver(geometry)) {
                card->hide();
            }
            card->show();
        } else if (card->restGeometry() != geometry) {
            card->setRestGeometry(geometry);
        }
        // Every bound card asks for its line now, not at its first paint: the rows above and
        // below are made ahead, and a card cut by the viewport's edge whose preview lies
        // entirely outside it gets no paint at all, yet counts as on screen. A view that has
        // its line or is waiting for it returns at once.
        card->preview()->prefetch();
    }
    if (m_mode == GridDataMode::google) {
        // The previews of the row beyond each bound edge are fetched ahead.
        prefetchGoogle(std::max(0, firstBound - n), std::min(count, endBound + n));
    }
    // Cards released and not bound again leave the screen.
    for (NativeCardItem* card : std::as_const(m_free)) {
        if (!card->isHidden()) {
            card->hide();
        }
    }
    markCurrentCard();
    m_layingOut = false;
    Q_EMIT cardsLaidOut();
}

QList<std::pair<int, QWidget*>> FontCollectionGrid::boundWidgets() const
{
    QList<std::pair<int, QWidget*>> cards;
    for (auto it = m_bound.constBegin(); it != m_bound.constEnd(); ++it) {
        cards.append(std::pair<int, QWidget*>(it.key(), it.value()));
    }
    for (auto it = m_galleryBound.constBegin(); it != m_galleryBound.constEnd(); ++it) {
        cards.append(std::pair<int, QWidget*>(it.key(), it.value()));
    }
    return cards;
}

NativeCardItem* FontCollectionGrid::takeFreeCard(int index)
{
    if (m_free.isEmpty()) {
        return makeCard();
    }
    // A family that stays on screen through a new result (a letter typed in the search) keeps
    // its card: its preview is not drawn again, only copied.
    if (m_mode == GridDataMode::local) {
        const QString& name = m_families.at(index).name;
        for (qsizetype i = m_free.size() - 1; i >= 0; --i) {
            const std::optional<FontFamily>& shown = m_free.at(i)->family();
            if (shown && shown->name == name) {
                return m_free.takeAt(i);
            }
        }
    }
    // Else a card not kept for a family of the next result.
    for (qsizetype i = m_free.size() - 1; i >= 0; --i) {
        const std::optional<FontFamily>& shown = m_free.at(i)->family();
        if (!shown || !m_upcomingNames.contains(shown->name)) {
            return m_free.takeAt(i);
        }
    }
    return m_free.takeLast();
}

void FontCollectionGrid::prepareUpcomingCards()
{
    if (m_mode != GridDataMode::local || !m_model || m_layingOut || !isVisible()) {
        return;
    }
    const std::optional<QList<FontFamily>> upcoming = m_model->upcomingFamilyCards();
    m_upcomingNames.clear();
    if (!upcoming || upcoming->isEmpty()) {
        return;
    }
    // The rows the new list will show: it keeps the scroll position as far as its height allows.
    const int count = int(upcoming->size());
    const int n = std::max(1, columnCount());
    const double top =
        std::min(verticalScrollBar()->value(),
                 std::max(0, int(std::ceil(contentHeight(count))) - viewport()->height()));
    const auto [firstRow, lastRow] = rowsShown(top);
    const int first = std::min(count, std::max(firstRow, 0) * n);
    const int end = std::min(count, (std::max(lastRow, 0) + 1) * n);
    for (int index = first; index < end; ++index) {
        m_upcomingNames.insert(upcoming->at(index).name);
    }

    // Families shown now keep their cards through the reload; the others get a free card that
    // no family of the new screen needs, or a new one.
    QSet<QString> held;
    auto holdsAFamily = [&](NativeCardItem* card) {
        const std::optional<FontFamily>& shown = card->family();
        return shown && m_upcomingNames.contains(shown->name);
    };
    for (NativeCardItem* card : std::as_const(m_bound)) {
        if (holdsAFamily(card)) {
            held.insert(card->family()->name);
        }
    }
    for (NativeCardItem* card : std::as_const(m_free)) {
        if (holdsAFamily(card)) {
            held.insert(card->family()->name);
        }
    }
    qsizetype spare = m_free.size();
    QElapsedTimer turn;
    turn.start();
    for (int index = first; index < end; ++index) {
        const FontFamily& family = upcoming->at(index);
        if (held.contains(family.name)) {
            continue;
        }
        if (turn.elapsed() >= upcomingCardsTurnMs) {
            // The rest in another turn of the event loop, which finds the cards bound so far
            // holding their families.
            QMetaObject::invokeMethod(this, &FontCollectionGrid::prepareUpcomingCards,
                                      Qt::QueuedConnection);
            return;
        }
        NativeCardItem* card = nullptr;
        while (spare > 0 && !card) {
            NativeCardItem* candidate = m_free.at(--spare);
            if (!holdsAFamily(candidate)) {
                card = candidate;
            }
        }
        if (!card) {
            card = makeCard();
            m_free.append(card);
        }
        card->prepareHidden(m_model, family, m_textStore, cardGeometry(index, top));
        held.insert(family.name);
    }
}

void FontCollectionGrid::prepareCards(const QSize& area)
{
    if (m_mode != GridDataMode::local || !m_bound.isEmpty() || !m_free.isEmpty() ||
        area.isEmpty()) {
        return;
    }
    const GridLayout layout = currentLayout();
    const int columns = std::max(1, layout.columnCount(area.width()));
    const double rowStep = layout.itemSize(area.width()).height() + GridLayout::spacing;
    const int rows =
        std::max(1, int(std::ceil((area.height() - GridLayout::sectionInset) / rowStep)));
    for (int i = 0; i < columns * rows; ++i) {
        m_free.append(makeCard());
    }
}

NativeCardItem* FontCollectionGrid::makeCard()
{
    NativeCardItem* card = m_mode == GridDataMode::google ? new GoogleCardItem(viewport())
                                                          : new NativeCardItem(viewport());
    connect(card->preview(), &PreviewView::previewReady, this,
            &FontCollectionGrid::notePreviewArrived);
    return card;
}

void FontCollectionGrid::bindCard(NativeCardItem* card, int index)
{
    if (m_mode == GridDataMode::google) {
        static_cast<GoogleCardItem*>(card)->configure(m_model, m_googleFonts.at(index),
                                                      m_textStore);
        return;
    }
    card->configure(m_model, m_families.at(index), m_textStore);
}

void FontCollectionGrid::updateGoogleFonts(FontLibraryViewModel& model)
{
    // Read on every update: reading it works the list out again when its inputs changed.
    const QList<GoogleFont>& list = model.filteredGoogleFonts();
    const qint64 generation = model.googleFilterGeneration();
    if (generation == m_lastGoogleGeneration) {
        for (NativeCardItem* card : visibleCards()) {
            card->refresh();
        }
        return;
    }
    m_lastGoogleGeneration = generation;
    m_googleFonts = list;
    for (GoogleFontsRequest& request : m_googlePrefetch) {
        request.cancel();
    }
    m_googlePrefetch.clear();
    m_anchorExpiry.stop();
    m_scaleAnchor.reset();
    reload();
}

void FontCollectionGrid::prefetchGoogle(int first, int end)
{
    for (auto it = m_googlePrefetch.begin(); it != m_googlePrefetch.end();) {
        if (it.key() < first || it.key() >= end || m_bound.contains(it.key()) ||
            !it.value().isPending()) {
            it.value().cancel();
            it = m_googlePrefetch.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_model) {
        return;
    }
    GoogleFontsService& service = GoogleFontsService::shared();
    const QSet<FontWeight>& weights = m_model->weightFilters();
    for (int index = first; index < end; ++index) {
        if (m_bound.contains(index) || m_googlePrefetch.contains(index)) {
            continue;
        }
        const GoogleFont& font = m_googleFonts.at(index);
        const std::optional<QUrl> file = font.previewFile(weights);
        if (service.cachedPreviewFamily(font, file)) {
            continue;
        }
        // The answer lands in the service's preview cache, where the card finds it.
        m_googlePrefetch.insert(index, service.previewFamily(
                                           font, file, [](std::optional<FontFamily>) {}, this));
    }
}

QList<NativeCardItem*> FontCollectionGrid::visibleCards() const
{
    QList<int> indices = m_bound.keys();
    std::sort(indices.begin(), indices.end());
    QList<NativeCardItem*> cards;
    const QRect area = viewport()->rect();
    for (int index : indices) {
        NativeCardItem* card = m_bound.value(index);
        if (card->isVisible() && card->geometry().intersects(area)) {
            cards.append(card);
        }
    }
    return cards;
}

void FontCollectionGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayoutKeepingAnchor();
    publishColumnCount();
}

void FontCollectionGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    publishColumnCount();
}

void FontCollectionGrid::scrollContentsBy(int dx, int dy)
{
    // The user scrolled: the card to hold in place is chosen afresh at the next zoom.
    if (!m_relayingOut) {
        m_anchorExpiry.stop();
        m_scaleAnchor.reset();
    }
    // A gallery scrolled as it is moves what the screen shows with its cards, and only the strip
    // that comes into view is painted (moving each card repainted every card on screen, each a
    // large picture). A scroll that comes with a new layout (a zoom, a new range) lets the
    // layout place and paint its cards.
    if (m_mode == GridDataMode::gallery && !m_relayingOut && !m_rangeChanging) {
        scrollViewportPixels(dx, dy);
    }
    layoutCards();
}

void FontCollectionGrid::scrollViewportPixels(int dx, int dy)
{
    // Qt moves the pixels on screen only for a widget that nothing lies over, and a few widgets
    // lie over the viewport's edges: the scroll bar, and the window's pane dividers' grips. For
    // the move each is masked to one pixel outside the viewport; masking and unmasking one
    // repaints its strip, the content under it with it. One that has a shape of its own leaves
    // the whole viewport to be painted, as moving its cards would.
    QList<std::pair<QWidget*, QRegion>> over;
    bool shaped = false;
    QRect area = viewport()->rect();
    for (QWidget* below = viewport(); !shaped && below && !below->isWindow();
         below = below->parentWidget()) {
        // The viewport's area where `below`'s siblings stand.
        area.translate(below->pos());
        const QObjectList& siblings = below->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(below) + 1; i < siblings.size() && !shaped; ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
            if (!sibling || sibling->isWindow() || !sibling->isVisible() ||
                !sibling->geometry().intersects(area)) {
                continue;
            }
            shaped = !sibling->mask().isEmpty();
            const QPoint outside = area.topLeft() - QPoint(1, 1) - sibling->pos();
            over.append({sibling, QRegion(QRect(outside, QSize(1, 1)))});
        }
        area = area.intersected(below->parentWidget()->rect());
    }
    if (shaped) {
        over.clear();
    }
    for (const auto& [widget, outside] : over) {
        widget->setMask(outside);
    }
    viewport()->scroll(dx, dy);
    for (const auto& [widget, outside] : over) {
        widget->clearMask();
    }
}

bool FontCollectionGrid::previewsOnScreenReady() const
{
    const QList<NativeCardItem*> cards = visibleCards();
    return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
        return card->preview()->isPreviewReady();
    });
}

namespace {
QEvent::Type framePaintedCheckEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

void FontCollectionGrid::noteFramePainted()
{
    ++m_paintedFrames;
    if (m_firstFrameWithPreviewsSent ||
        !isSignalConnected(QMetaMethod::fromSignal(&FontCollectionGrid::firstFrameWithPreviews))) {
        return;
    }
    if (!previewsOnScreenReady()) {
        // A preview that arrives repaints only its card: notePreviewArrived looks again.
        return;
    }
    m_firstFrameWithPreviewsSent = true;
    Q_EMIT firstFrameWithPreviews();
}

void FontCollectionGrid::notePreviewArrived()
{
    if (m_firstFrameWithPreviewsSent || m_framePaintedCheckPosted ||
        !isSignalConnected(QMetaMethod::fromSignal(&FontCollectionGrid::firstFrameWithPreviews)) ||
        !previewsOnScreenReady()) {
        return;
    }
    // The preview asked for its repaint before it said it is ready. The frame that paints it
    // notes it when it repaints the grid under the card; else the window repaints on a
    // low-priority event, and one posted after it at that priority is handled once that frame
    // is painted.
    m_framePaintedCheckPosted = true;
    QCoreApplication::postEvent(this, new QEvent(framePaintedCheckEvent()), Qt::LowEventPriority);
}

bool FontCollectionGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && m_updateScheduled &&
        (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)) {
        updateFromModel();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool FontCollectionGrid::event(QEvent* event)
{
    if (event->type() == framePaintedCheckEvent()) {
        m_framePaintedCheckPosted = false;
        noteFramePainted();
        return true;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        viewport()->update();
    }
    // Every key comes by here first, also the arrows that the window's monitor takes before the
    // grid sees them: from now on the keyboard is in use and the current card shows its ring.
    if (event->type() == QEvent::ShortcutOverride && !m_keyboardUsed) {
        m_keyboardUsed = true;
        viewport()->update();
    }
    return QAbstractScrollArea::event(event);
}

// ---- Keyboard

std::optional<int> FontCollectionGrid::selectedIndex() const
{
    if (!m_model || m_mode == GridDataMode::google) {
        return std::nullopt;
    }
    const std::optional<Font> font = m_model->selectedFont();
    if (!font) {
        return std::nullopt;
    }
    auto holds = [&](int index) {
        const QList<Font>& members = m_families.at(index).members;
        return std::any_of(members.begin(), members.end(), [&](const Font& member) {
            return member.postScriptName == font->postScriptName && member.fileURL == font->fileURL;
        });
    };
    // Most updates leave the selection where it was.
    if (m_currentIndex >= 0 && m_currentIndex < m_families.size() && holds(m_currentIndex)) {
        return m_currentIndex;
    }
    for (int i = 0; i < m_families.size(); ++i) {
        if (holds(i)) {
            return i;
        }
    }
    return std::nullopt;
}

int FontCollectionGrid::firstVisibleIndex() const
{
    const int count = itemCount();
    if (count == 0) {
        return -1;
    }
    // The first row of which more than half shows.
    const double height = itemSize().height();
    const double rowStep = height + GridLayout::spacing;
    const double top = verticalScrollBar()->value();
    const int row =
        std::max(0, int(std::floor((top - GridLayout::sectionInset - height / 2) / rowStep)) + 1);
    return std::min(count - 1, row * std::max(1, columnCount()));
}

CardContainerView* FontCollectionGrid::currentCard() const
{
    if (m_currentIndex < 0) {
        return nullptr;
    }
    if (m_mode == GridDataMode::gallery) {
        return m_galleryBound.value(m_currentIndex);
    }
    return m_bound.value(m_currentIndex);
}

bool FontCollectionGrid::showsFocusRing() const
{
    return m_keyboardUsed && hasFocus() && currentCard() != nullptr;
}

void FontCollectionGrid::takeKeyboardFrom(const NativeCardItem* card)
{
    if (const std::optional<int> selected = selectedIndex()) {
        setCurrentIndex(*selected);
    } else {
        for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
            if (it.value() == card) {
                setCurrentIndex(it.key());
                break;
            }
        }
    }
    m_keyboardUsed = true;
    setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void FontCollectionGrid::setCurrentIndex(int index)
{
    if (index == m_currentIndex) {
        markCurrentCard();
        return;
    }
    m_currentIndex = index;
    markCurrentCard();
    viewport()->update();
    if (hasFocus()) {
        scheduleAnnouncement();
    }
}

void FontCollectionGrid::markCurrentCard()
{
    for (const auto& [index, card] : boundWidgets()) {
        KeyboardCurrentItem::setCurrent(card, index == m_currentIndex);
    }
    for (NativeCardItem* card : std::as_const(m_free)) {
        KeyboardCurrentItem::setCurrent(card, false);
    }
    for (GalleryCardItem* card : std::as_const(m_galleryFree)) {
        KeyboardCurrentItem::setCurrent(card, false);
    }
}

void FontCollectionGrid::paintFocusRing(QPainter& painter) const
{
    const CardContainerView* card = currentCard();
    if (!card || !card->isVisible()) {
        return;
    }
    // Around the card's body where it stands now (lifted or not), a few pixels off its edge so
    // that it reads apart from the selected card's border.
    QRect body = card->geometry();
    if (const auto* native = qobject_cast<const NativeCardItem*>(card)) {
        body.setSize(native->restGeometry().size());
    } else if (const auto* gallery = qobject_cast<const GalleryCardItem*>(card)) {
        body.setSize(gallery->restGeometry().size());
    }
    constexpr int outset = 5;
    FocusRing::draw(painter, QRectF(body).adjusted(-outset, -outset, outset, outset),
                    NativeCardItem::cornerRadius + outset - 1, this);
}

void FontCollectionGrid::scheduleAnnouncement()
{
    if (m_announcementScheduled) {
        return;
    }
    m_announcementScheduled = true;
    // After the turn that moved the keyboard: the grid's own focus event comes first, and the
    // card of a move has been bound by then.
    QMetaObject::invokeMethod(
        this, [this] { announceCurrent(); }, Qt::QueuedConnection);
}

void FontCollectionGrid::announceCurrent()
{
    m_announcementScheduled = false;
    CardContainerView* card = currentCard();
    if (!hasFocus() || !card || card == m_announcedCard) {
        return;
    }
    m_announcedCard = card;
    KeyboardCurrentItem::announce(card, selectedIndex() == m_currentIndex);
}

void FontCollectionGrid::moveCurrentInGoogleMode(int step)
{
    const int count = itemCount();
    if (count == 0) {
        return;
    }
    const int target = m_currentIndex < 0 ? 0 : m_currentIndex + step;
    if (target < 0 || target >= count) {
        return;
    }
    setCurrentIndex(target);
    scrollToIndex(target);
}

void FontCollectionGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const bool fromKeyboard = KeyboardCurrentItem::isKeyboardEntry(event->reason());
    if (m_model) {
        // The arrows now belong to the cards, whichever area was clicked last.
        m_model->setKeyboardZone(KeyboardZone::grid);
    }
    if (fromKeyboard) {
        m_keyboardUsed = true;
        // The keyboard enters at the selected card, or else at the first card on screen,
        // which it selects so that the arrows go on from there.
        if (const std::optional<int> selected = selectedIndex()) {
            setCurrentIndex(*selected);
        } else if (const int first = firstVisibleIndex(); first >= 0) {
            if (m_model && m_mode != GridDataMode::google) {
                m_model->selectFamily(first, m_families);
            }
            setCurrentIndex(first);
        }
        scrollToIndex(m_currentIndex);
    }
    m_announcedCard = nullptr;
    scheduleAnnouncement();
    viewport()->update();
}

void FontCollectionGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // A menu or another window in front takes the focus for a while; anything else leaves the
    // grid, and a click back into it shows no ring until a key is pressed.
    if (!KeyboardCurrentItem::isLentAway(event->reason())) {
        m_keyboardUsed = false;
    }
    m_announcedCard = nullptr;
    viewport()->update();
}

void FontCollectionGrid::keyPressEvent(QKeyEvent* event)
{
    m_keyboardUsed = true;
    viewport()->update();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    CardContainerView* card = currentCard();
    if (KeyboardCurrentItem::asksForMenu(event)) {
        if (card) {
            scrollToIndex(m_currentIndex);
            card->showContextMenuFromKeyboard();
        }
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (card && card->onKeyboardActivate) {
            scrollToIndex(m_currentIndex);
            card->onKeyboardActivate();
        }
        event->accept();
        return;
    }
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool heldElsewhere =
        m_model && (m_model->coverLightbox().has_value() || m_model->expandedFamily().has_value());
    if (modifiers == Qt::NoModifier && arrow && m_model && !heldElsewhere) {
        // In the main window the arrows have moved the selection before they get here; a grid
        // on its own, and the catalogue, where nothing is selected, move by themselves.
        const int columns = std::max(1, columnCount());
        const ArrowDirection direction = key == Qt::Key_Left    ? ArrowDirection::left
                                         : key == Qt::Key_Right ? ArrowDirection::right
                                         : key == Qt::Key_Up    ? ArrowDirection::up
                                                                : ArrowDirection::down;
        if (m_mode == GridDataMode::google) {
            moveCurrentInGoogleMode(direction == ArrowDirection::left    ? -1
                                    : direction == ArrowDirection::right ? 1
                                    : direction == ArrowDirection::up    ? -columns
                                                                         : columns);
        } else {
            m_model->moveGridSelection(direction);
        }
        event->accept();
        return;
    }
    const bool page = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                      key == Qt::Key_PageDown;
    if (modifiers == Qt::NoModifier && page && m_model && !heldElsewhere && itemCount() > 0) {
        // The keyboard reaches the cards beyond the view as a list's keys reach its rows: Home
        // and End go to the first and the last card, the page keys a screen of rows up or down,
        // in the same column, with the selection.
        const int columns = std::max(1, columnCount());
        const int rows = std::max<qsizetype>(1, visibleCards().size() / columns - 1);
        // From the selected card: in the main window the arrows move the selection, and the
        // keyboard's card follows it a turn later.
        const std::optional<int> selected =
            m_mode == GridDataMode::google ? std::nullopt : selectedIndex();
        const int from = std::max(0, selected.value_or(m_currentIndex));
        const int last = itemCount() - 1;
        const int target = key == Qt::Key_Home     ? 0
                           : key == Qt::Key_End    ? last
                           : key == Qt::Key_PageUp ? std::max(from % columns, from - rows * columns)
                                                   : std::min(last, from + rows * columns);
        if (m_mode != GridDataMode::google) {
            m_model->selectFamily(target, m_families);
        }
        setCurrentIndex(target);
        scrollToIndex(target);
        // The first row and the last are shown with the grid's own ends, as a page key that
        // scrolls to the top or the bottom shows them.
        if (target < columns) {
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        } else if (target / columns == last / columns) {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void FontCollectionGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (CardContainerView* card = currentCard()) {
            scrollToIndex(m_currentIndex);
            card->showContextMenuFromKeyboard();
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(event);
}

} // namespace vantyr
