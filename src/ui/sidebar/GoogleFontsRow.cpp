/*
 * Draws the sidebar row for the Google Fonts catalogue and keeps its count, selection mark and
 * menu in step with GoogleFontsService and the view model. Service and model signals end in
 * syncState, which re-reads the selection, reserves the trailing width and repaints; countLabel
 * reads the service anew on each call instead of caching. The number of missing files takes a
 * slower path: recountPendingGoogleDownloads asks the service, and the answer arrives in a
 * callback that fills m_pending for the next menu. Hover drives a cross-fade in paintEvent, which
 * also decides when the menu button is hidden again.
 */
#include "ui/sidebar/GoogleFontsRow.h"

#include "googlefonts/GoogleFontsService.h"
#include "persistence/PersistenceService.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace vantyr {

namespace {
// Sets the button's fixed size, its place in the row and the least width of the trailing box, so
// these agree. GoogleRowMenuButton::sizeHint in the header repeats the 24 and has to change with
// it.
constexpr int menuButtonSide = 24;

QString numberText(qint64 n)
{
    return QString::number(n);
}

// The row as a screen reader sees it: a button that also offers its menu as an action (the
// menu button shows only under the pointer), and the open menu as its last child.
class RowAccessible : public MenuOwnerAccessible {
public:
    explicit RowAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::Button)
    {}
    QWidget* ownPopup() const override
    {
        // Null once the menu has closed, because openMenu reads a QPointer and the menu is deleted
        // on closing.
        return static_cast<GoogleFontsRow*>(widget())->openMenu();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = MenuOwnerAccessible::state();
        KeyboardCurrentItem::addStates(s, widget(),
                                       static_cast<GoogleFontsRow*>(widget())->isSelected());
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        auto* row = static_cast<GoogleFontsRow*>(widget());
        if (name == pressAction()) {
            row->click();
        } else if (name == showMenuAction()) {
            // An action carries no pointer position, so the menu opens at the middle of the row.
            row->showMenu(row->mapToGlobal(row->rect().center()));
        }
    }
};

constexpr AccessibleRoles::Rule accessibleRules[] = {
    AccessibleRoles::forClass("vantyr::GoogleFontsRow", AccessibleRoles::make<RowAccessible>),
};

// Copies the total out of the running download so that it can be kept and compared later; nullopt
// means that no download is running.
std::optional<qint64> bulkTotal()
{
    const auto& progress = GoogleFontsService::shared().bulkProgress();
    return progress ? std::optional<qint64>(progress->total) : std::nullopt;
}
} // namespace

// ---- GoogleRowMenuButton

GoogleRowMenuButton::GoogleRowMenuButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("googleFontsMenuButton"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(menuButtonSide, menuButtonSide);
    setCursor(Qt::ArrowCursor);
}

// The row calls this from its own paintEvent, so an unchanged value must not ask for another
// repaint.
void GoogleRowMenuButton::setOpacity(double opacity)
{
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

void GoogleRowMenuButton::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const int side = SidebarLook::iconSize;
    // Halving as a double keeps the symbol centred even when the space left over is odd.
    painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0),
                       Icons::tinted(QStringLiteral("ellipsis.circle"),
                                     Palette::secondaryLabel(this), QSize(side, side),
                                     devicePixelRatioF()));
}

// ---- GoogleFontsRow

GoogleFontsRow::GoogleFontsRow(FontLibraryViewModel& model, std::function<void()> beforeSelect,
                               QWidget* parent)
    : SidebarRow(L("Google Fonts"), QStringLiteral("logo-google-fonts"), parent)
    , m_model(model)
    , m_beforeSelect(std::move(beforeSelect))
{
    AccessibleRoles::install<accessibleRules>();
    setObjectName(QStringLiteral("sidebarGoogleFontsRow"));
    // The row's own count replaces the badge of the other rows: it shows whether or not the
    // row is selected, and gives way to the menu button under the pointer.
    setCount(0);
    m_menuButton = new GoogleRowMenuButton(this);
    // Shown only under the pointer; screen readers reach the menu through the row's action.
    m_menuButton->hide();
    connect(m_menuButton, &QAbstractButton::clicked, this,
            [this] { showMenu(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });

    // The callback runs first, while the old selection is still in place; an empty function is
    // simply skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_beforeSelect) {
            m_beforeSelect();
        }
        m_model.setSelection(SidebarSelection::googleFonts());
    });
    connect(this, &SidebarRow::hoveredChanged, this, [this](bool hovered) {
        // Only showing happens here. Hiding waits for paintEvent, or the button would vanish
        // before its fade-out had run.
        if (hovered) {
            m_menuButton->show();
        }
        update();
    });

    GoogleFontsService& service = GoogleFontsService::shared();
    connect(&service, &GoogleFontsService::totalStylesChanged, this, &GoogleFontsRow::syncState);
    connect(&service, &GoogleFontsService::bulkProgressChanged, this, [this] {
        // A whole-library download started, ended or was cancelled: what is missing changed.
        const std::optional<qint64> total = bulkTotal();
        // A step from 3/40 to 4/40 keeps the total at 40 and needs no recount; going from no
        // download to 40, or from 40 back to none, does.
        if (total != m_lastBulkTotal) {
            m_lastBulkTotal = total;
            recountPendingGoogleDownloads();
        }
        // Runs for every step, since the label itself changes and may get wider, as from 9/40 to
        // 10/40.
        syncState();
    });
    connect(&m_model, &FontLibraryViewModel::selectionChanged, this, [this] {
        const bool selected = m_model.selection().kind == SidebarSelection::Kind::googleFonts;
        if (m_wasSelected && !selected) {
            // Leaving the catalogue: what was downloaded there is counted again.
            recountPendingGoogleDownloads();
        }
        m_wasSelected = selected;
        syncState();
    });
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            &GoogleFontsRow::retranslate);
    // Both remembered values start from the present state, so a row built during a download or
    // with the catalogue selected notices the next change correctly.
    m_lastBulkTotal = bulkTotal();
    m_wasSelected = m_model.selection().kind == SidebarSelection::Kind::googleFonts;
    retranslate();
    syncState();
}

void GoogleFontsRow::retranslate()
{
    setTitle(L("Google Fonts"));
    m_menuButton->setAccessibleName(L("Google Fonts options"));
    updateGeometry();
}

// A running download wins over the catalogue's size. A total of zero gives an empty string, for
// which paintEvent draws no count.
QString GoogleFontsRow::countLabel() const
{
    const GoogleFontsService& service = GoogleFontsService::shared();
    if (const auto& progress = service.bulkProgress()) {
        return numberText(progress->done) + QLatin1Char('/') + numberText(progress->total);
    }
    if (service.totalStyles() > 0) {
        return numberText(service.totalStyles());
    }
    return QString();
}

// The reserved width depends on the label, so it is measured again here together with the
// selection.
void GoogleFontsRow::syncState()
{
    setSelected(m_model.selection().kind == SidebarSelection::Kind::googleFonts);
    setTrailingAreaWidth(trailingBoxWidth());
    placeMenuButton();
    update();
}

// Works in two asynchronous steps: the count is requested only from the catalogue callback. The
// row may be destroyed before either answer comes, so each callback checks the QPointer before
// touching it. Calls are not merged; each one that finishes overwrites m_pending, raises
// m_recounts and emits recounted.
void GoogleFontsRow::recountPendingGoogleDownloads()
{
    QPointer<GoogleFontsRow> self(this);
    GoogleFontsService::shared().loadCatalogIfNeeded([self] {
        if (!self) {
            return;
        }
        GoogleFontsService::shared().countMissingPreviewFiles([self](qint64 missing) {
            if (!self) {
                return;
            }
            self->m_pending = missing;
            ++self->m_recounts;
            Q_EMIT self->recounted();
        });
    });
}

// The texts and the choice of the last item are a snapshot: a menu that stays open does not follow
// the download's progress. The last item is chosen in order: cancel while a download runs,
// otherwise download if files are pending, otherwise a plain status line.
QMenu* GoogleFontsRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("googleFontsMenu"));
    menu->setAccessibleName(L("Google Fonts"));
    const QColor tint = Palette::secondaryLabel(this);
    QAction* show = menu->addAction(Icons::tintedIcon(QStringLiteral("folder"), tint),
                                    L("Show in File Manager"));
    connect(show, &QAction::triggered, this,
            [] { FileManager::showFolder(PersistenceService::shared().googleFontsFolderURL()); });
    menu->addSeparator();
    QAction* sync = menu->addAction(
        Icons::tintedIcon(QStringLiteral("arrow.triangle.2.circlepath"), tint), L("Sync Now"));
    connect(sync, &QAction::triggered, this, [] { GoogleFontsService::shared().syncCatalog(); });
    menu->addSeparator();

    GoogleFontsService& service = GoogleFontsService::shared();
    if (const auto& progress = service.bulkProgress()) {
        QAction* cancel = menu->addAction(Icons::tintedIcon(QStringLiteral("xmark.circle"), tint),
                                          L("Cancel download") + QStringLiteral(" (") +
                                              numberText(progress->done) + QLatin1Char('/') +
                                              numberText(progress->total) + QLatin1Char(')'));
        connect(cancel, &QAction::triggered, this,
                [] { GoogleFontsService::shared().cancelBulkDownload(); });
    } else if (m_pending != 0) {
        QAction* download =
            menu->addAction(Icons::tintedIcon(QStringLiteral("arrow.down.circle"), tint),
                            L("Download entire library") + QStringLiteral(" (") +
                                numberText(m_pending) + QLatin1Char(')'));
        connect(download, &QAction::triggered, this,
                [] { GoogleFontsService::shared().downloadEntireLibrary(); });
    } else {
        QAction* done = menu->addAction(Icons::tintedIcon(QStringLiteral("checkmark.circle"), tint),
                                        L("Library fully downloaded"));
        // Disabled because it only tells a state; no handler is connected to it.
        done->setEnabled(false);
    }
    return menu;
}

// popup returns at once, so the menu has to outlive this call. It deletes itself on closing, which
// also clears m_openMenu and lets paintEvent hide the button.
void GoogleFontsRow::showMenu(const QPoint& at)
{
    QMenu* menu = makeMenu(this);
    m_openMenu = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void GoogleFontsRow::contextMenuEvent(QContextMenuEvent* event)
{
    showMenu(event->globalPos());
    // Accepting keeps the event from travelling on to the parent widgets, which could open a menu
    // of their own.
    event->accept();
}

// The count and the button share one box, so it takes the wider of the two: a label 18 wide still
// reserves 24, one 31 wide reserves 31.
int GoogleFontsRow::trailingBoxWidth() const
{
    const QFontMetrics fm(SidebarLook::captionFont(this));
    return std::max(menuButtonSide, fm.horizontalAdvance(countLabel()));
}

QSize GoogleFontsRow::sizeHint() const
{
    QSize size = SidebarRow::sizeHint();
    size.rwidth() += trailingBoxWidth() + SidebarLook::itemSpacing;
    return size;
}

// Keeps the button against the trailing margin and centred in height: in a row 30 high its top is
// at (30 - 24) / 2 = 3.
void GoogleFontsRow::placeMenuButton()
{
    m_menuButton->move(width() - SidebarLook::rowTrailing - menuButtonSide,
                       (height() - menuButtonSide) / 2);
}

void GoogleFontsRow::resizeEvent(QResizeEvent* event)
{
    SidebarRow::resizeEvent(event);
    placeMenuButton();
}

void GoogleFontsRow::showEvent(QShowEvent* event)
{
    SidebarRow::showEvent(event);
    // Files may have come or gone while the row was hidden, so each showing starts a new count.
    recountPendingGoogleDownloads();
}

void GoogleFontsRow::paintEvent(QPaintEvent* event)
{
    SidebarRow::paintEvent(event);
    // The count and the menu button cross-fade with the row's hover.
    const double hover = hoverLevel();
    m_menuButton->setOpacity(hover);
    // All three conditions are needed: the level is still 0 in the first frame of a fade-in, when
    // isHovered already holds, and an open menu keeps its button from being hidden.
    if (hover <= 0 && !isHovered() && !m_openMenu) {
        m_menuButton->hide();
    }
    const QString count = countLabel();
    if (count.isEmpty() || hover >= 1) {
        return;
    }
    QPainter painter(this);
    // At a hover level of 0.25 the button is drawn at 0.25 and the count at 0.75; at 1 the count
    // has already been skipped above.
    painter.setOpacity(1 - hover);
    painter.setFont(SidebarLook::captionFont(this));
    painter.setPen(Palette::secondaryLabel(this));
    const int right = width() - SidebarLook::rowTrailing;
    painter.drawText(QRect(0, 0, right, height()), Qt::AlignVCenter | Qt::AlignRight, count);
}

} // namespace vantyr
