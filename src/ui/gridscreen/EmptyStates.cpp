/*
 * Shows a page in place of the grid when there are no cards to show: scanning, welcome, an empty
 * selection or a search without matches. The constructor builds the widgets its kind needs, and
 * refresh() fills them with texts and a symbol read from the model. Buttons, links and dropped
 * folders call the model directly. The symbol widget holds no state: it asks the view for the
 * symbol name and spinner phase at each paint, so the view changes its fields and then calls
 * update() on it. A timer moves the spinner only while a scanning page is shown.
 */
#include "ui/gridscreen/EmptyStates.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantyr {

using namespace GridScreenLook;

namespace {
// The large symbol of a state, or the spinner while scanning.
class StateSymbol : public QWidget {
public:
    // Takes functions instead of values, so that each paint reads what the owner holds at that
    // moment. The owner must outlive this widget, which holds as long as it is the parent.
    StateSymbol(QWidget* parent, const std::function<QString()>& name,
                const std::function<double()>& spin)
        : QWidget(parent)
        , m_name(name)
        , m_spin(spin)
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString name = m_name();
        if (name.isEmpty()) {
            // An indeterminate spinner, at one and a half times the small size.
            const QPointF centre = QRectF(rect()).center();
            const double phase = m_spin();
            for (int i = 0; i < 12; ++i) {
                const double angle = i * 30.0 * M_PI / 180.0;
                // Adding 12 keeps the dividend above zero for a phase below 12. The spoke whose
                // number equals the phase has age 0 and is fully opaque; an age of 11/12 leaves an
                // alpha of about 0.22.
                const double age = std::fmod(12 + i - phase, 12.0) / 12.0;
                QColor c = Palette::secondaryLabel(this);
                c.setAlphaF(float(0.15 + 0.85 * (1 - age)));
                p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
                // Angle 0 points up, since y grows downwards, and the angles go round clockwise.
                const QPointF dir(std::sin(angle), -std::cos(angle));
                p.drawLine(centre + dir * 9, centre + dir * 16);
            }
            return;
        }
        drawSymbol(p, name, QRectF(4, 4, 48, 48), Palette::secondaryLabel(this));
    }

private:
    std::function<QString()> m_name;
    std::function<double()> m_spin;
};

QLabel* stateLabel(const QString& objectName, const QFont& f, const Palette::Token& color,
                   QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // The detail can contain the user's search text, which must appear as typed even if it looks
    // like markup.
    label->setTextFormat(Qt::PlainText);
    Palette::pin(label, {QPalette::WindowText}, color);
    return label;
}

// Qt style sheets accept the alpha as a number from 0 to 255, which is the scale QColor::alpha()
// uses.
QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// The welcome screen's button: a plate in the label colour that its style sheet draws, with
// the keyboard's ring in the colour of its text, inside its edge, since the accent ring would be
// lost beside the dark (or, dark on light, the light) plate.
class PlateButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The plate goes first: a ring drawn before it would be covered by the style sheet's
        // background.
        QPushButton::paintEvent(event);
        if (AppStyle::showsFocusRing(this)) {
            QPainter p(this);
            QColor ring = Palette::textBackground(this);
            ring.setAlphaF(0.85f);
            FocusRing::drawOnAccent(p, QRectF(rect()), 8, ring);
        }
    }
};

PaintedButton* makeLink(const QString& objectName, QWidget* parent)
{
    auto* link = new PaintedButton(objectName, parent);
    link->setCursor(Qt::PointingHandCursor);
    // Tab reaches the links; their ring keeps 6 px off the text on either side (the links stand
    // side by side with no spacing, so their texts keep 12 px apart).
    link->setKeyboardFocusable(6);
    // Measured in the font the painter below uses. The underline on hover does not change the
    // text's width, so the link keeps its size: 80 px of text make a link 92 px wide.
    link->setMeasure([](const PaintedButton& b) {
        const QFontMetrics fm(body());
        return QSize(fm.horizontalAdvance(b.text()) + 12, fm.height() + 6);
    });
    link->setPainter([](QPainter& p, const PaintedButton& b) {
        QFont f = body();
        f.setUnderline(b.isHovered());
        p.setFont(f);
        p.setPen(Palette::accent(&b));
        p.drawText(b.rect(), Qt::AlignCenter, b.text());
    });
    return link;
}
} // namespace

// ---- EmptyStateCTAButton ----

EmptyStateCTAButton::EmptyStateCTAButton(const QString& title, Style style, QWidget* parent)
    : QPushButton(title, parent)
    , m_style(style)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

// The font weight must be the one paintEvent() draws with, or the text would not fit its padding.
// A text 60 px wide gives 88 px for the primary style and 84 px for the other.
QSize EmptyStateCTAButton::sizeHint() const
{
    const bool primary = m_style == Style::primary;
    const QFontMetrics fm(caption(primary ? QFont::Bold : QFont::DemiBold));
    return {fm.horizontalAdvance(text()) + 2 * (primary ? 14 : 12),
            fm.height() + 2 * (primary ? 7 : 5)};
}

void EmptyStateCTAButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool primary = m_style == Style::primary;
    QPainterPath shape;
    const double radius = primary ? 8 : 6;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(shape, primary ? Palette::label(this) : faded(Palette::label(this), 0.05));
    p.setFont(caption(primary ? QFont::Bold : QFont::DemiBold));
    p.setPen(primary ? Palette::textBackground(this) : Palette::secondaryLabel(this));
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- EmptyStateView ----

EmptyStateView::EmptyStateView(Kind kind, FontLibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_model(&model)
{
    // Indexed by the number of the kind, so the order must follow that of the Kind enum, and a new
    // kind needs a name here.
    static const char* const names[] = {"scanningState", "welcomeState", "emptySelectionState",
                                        "noMatchState"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(kind == Kind::emptySelection ? 8 : 12);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // centred vertically.
    column->addStretch(1);
    m_symbolView = new StateSymbol(
        this, [this] { return m_symbol; }, [this] { return m_spin; });
    column->addWidget(m_symbolView, 0, Qt::AlignHCenter);
    const QFont titleFont = kind == Kind::scanning  ? headline()
                            : kind == Kind::welcome ? title2(QFont::DemiBold)
                                                    : title2();
    m_title = stateLabel(QStringLiteral("stateTitle"), titleFont,
                         kind == Kind::scanning ? Palette::secondaryLabel : Palette::label, this);
    // Wrapped texts take the column's whole width, which their heights are worked out for; a
    // narrower line comes from side margins (resizeEvent), never from an alignment that would
    // cut the lines the height was not made for.
    column->addWidget(m_title);
    m_detail = stateLabel(QStringLiteral("stateDetail"), body(), Palette::secondaryLabel, this);
    // The widest the detail text may run. resizeEvent() turns it into side margins.
    m_detailMaxWidth = kind == Kind::welcome ? 360 : 520;
    column->addWidget(m_detail);
    if (kind == Kind::welcome) {
        m_chooseFolder = new PlateButton(this);
        m_chooseFolder->setObjectName(QStringLiteral("chooseFolderButton"));
        m_chooseFolder->setFlat(true);
        m_chooseFolder->setCursor(Qt::PointingHandCursor);
        m_chooseFolder->setFont(body(QFont::DemiBold));
        // Leaves 9 px above and 9 px below a line of the button's own font.
        m_chooseFolder->setFixedHeight(QFontMetrics(body(QFont::DemiBold)).height() + 18);
        connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
            if (m_model) {
                m_model->showAddFolderPanel();
            }
        });
        // A plate of the label colour with the text background's colour for text: dark on
        // light, light on dark. The button's style sheet keeps it from palette changes: the view
        // sets it again.
        Theme::follow(this, [this] {
            m_chooseFolder->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                               "border-radius: 8px; } QPushButton:pressed { background: %3; }")
                    .arg(css(Palette::textBackground(this)), css(Palette::label(this)),
                         css(Palette::secondaryLabel(this))));
        });
        column->addSpacing(4);
        column->addWidget(m_chooseFolder, 0, Qt::AlignHCenter);
        m_caption =
            stateLabel(QStringLiteral("stateCaption"), caption(), Palette::secondaryLabel, this);
        column->addWidget(m_caption);
        // Only the welcome page takes drops. On the other kinds Qt offers the drag to an ancestor
        // that accepts drops.
        setAcceptDrops(true);
    }
    // Both links are always made for this kind; refresh() shows the ones that have something to
    // clear.
    if (kind == Kind::noMatch) {
        auto* links = new QHBoxLayout();
        links->setSpacing(0);
        links->setContentsMargins(0, 4, 0, 0);
        links->addStretch(1);
        m_clearSearch = makeLink(QStringLiteral("clearSearchLink"), this);
        m_clearSearch->onClick([this] {
            // Must come before the search is cleared: that can hide the link, and a hidden widget
            // no longer has the focus that is tested here.
            keepKeyboardFrom(m_clearSearch);
            if (m_model) {
                m_model->setSearchText(QString());
            }
        });
        links->addWidget(m_clearSearch);
        m_clearFilters = makeLink(QStringLiteral("clearFiltersLink"), this);
        m_clearFilters->onClick([this] {
            keepKeyboardFrom(m_clearFilters);
            if (m_model) {
                m_model->clearFilters();
            }
        });
        links->addWidget(m_clearFilters);
        links->addStretch(1);
        column->addLayout(links);
    }
    column->addStretch(1);
    // Comes last because refresh() writes to the widgets of this kind without checking that they
    // exist.
    refresh();
}

// An empty function removes the backdrop and the opaque flag with it. While the flag is set Qt
// does not paint what lies behind, so the function has to fill the whole widget or stale pixels
// remain.
void EmptyStateView::setBackdrop(std::function<void(QPainter&)> paint)
{
    m_backdrop = std::move(paint);
    // Nothing under it shows through while it covers.
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    if (m_backdrop) {
        QPainter p(this);
        m_backdrop(p);
    }
}

// Lets the owner move the focus elsewhere before a link that holds it goes away. Nothing happens
// when the link has no focus or no callback is set.
void EmptyStateView::keepKeyboardFrom(QWidget* link)
{
    if (link->hasFocus() && onLinkUsedByKeyboard) {
        onLinkUsedByKeyboard();
    }
}

void EmptyStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QMargins outer = layout()->contentsMargins();
    const int room = width() - outer.left() - outer.right();
    // Half of what the detail leaves over goes to each side. On a welcome page 800 wide the room
    // is 736 and the limit 360, so each side gets 188. When the room is narrower than the limit
    // the margin is 0 and the text takes it all.
    const int side = std::max(0, (room - m_detailMaxWidth) / 2);
    // Setting margins asks for a new layout, so it is done only when they differ.
    if (m_detail->contentsMargins().left() != side) {
        m_detail->setContentsMargins(side, 0, side, 0);
    }
}

QString EmptyStateView::titleText() const
{
    return m_title->text();
}

QString EmptyStateView::detailText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer is right even before the
    // window is shown; isVisible() would be false until then.
    return m_detail->isHidden() ? QString() : m_detail->text();
}

// Works out all texts again from the model's present selection, search and filters. It can be
// called any number of times, and without a model it leaves the page as it is.
void EmptyStateView::refresh()
{
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;
    QString title;
    QString detail;
    switch (m_kind) {
    case Kind::scanning:
        // An empty name is what tells StateSymbol to draw the spinner.
        m_symbol.clear();
        title = L("Scanning fonts...");
        break;
    case Kind::welcome:
        m_symbol = QStringLiteral("textformat");
        title = L("Welcome to Vantyr");
        // clang-format off
        detail = L("Point Vantyr to a folder with fonts on your computer — it'll find them automatically");
        // clang-format on
        m_chooseFolder->setText(L("Choose folder…"));
        m_chooseFolder->setAccessibleName(L("Choose folder…"));
        // The width follows the translated text, with 18 px on either side, so it is set again at
        // each refresh. The font has to match the one given to the button in the constructor.
        m_chooseFolder->setFixedWidth(
            QFontMetrics(body(QFont::DemiBold)).horizontalAdvance(m_chooseFolder->text()) + 36);
        m_caption->setText(L("or drag a folder here"));
        break;
    case Kind::emptySelection:
        switch (m.selection().kind) {
        case SidebarSelection::Kind::tag:
            m_symbol = QStringLiteral("tag");
            title = L("No fonts in this tag");
            detail = L("Drag fonts here or assign this tag from a font's context menu");
            break;
        case SidebarSelection::Kind::activated:
            m_symbol = QStringLiteral("bolt");
            title = L("No activated fonts");
            detail = L("Activate fonts to use them in other apps");
            break;
        case SidebarSelection::Kind::recent:
            m_symbol = QStringLiteral("clock");
            title = L("No recent fonts");
            detail = L("Recently opened fonts will appear here");
            break;
        case SidebarSelection::Kind::favorites:
            m_symbol = QStringLiteral("heart");
            title = L("No favorites");
            detail = L("Tap the heart on a font card to add it to favorites");
            break;
        // Every kind of selection without a text of its own ends up here.
        default:
            m_symbol = QStringLiteral("textformat");
            title = L("No Fonts");
            detail = L("Select a folder to view fonts");
            break;
        }
        break;
    case Kind::noMatch: {
        m_symbol = QStringLiteral("magnifyingglass");
        title = L("No matches");
        const bool search = !m.searchText().isEmpty();
        const bool filters = m.hasActiveFilters();
        // With both a search and filters active the text speaks of the search alone, but both
        // links are shown below. With neither, the detail stays empty and both links are hidden.
        if (search) {
            detail = Lf("No fonts match \"%@\"", m.searchText());
        } else if (filters) {
            detail = L("No fonts match the selected filters");
        }
        m_clearSearch->setText(L("Clear Search"));
        m_clearSearch->setAccessibleName(L("Clear Search"));
        m_clearSearch->setVisible(search);
        // The link's size comes from its text, so the layout has to ask for it again after the
        // text changes.
        m_clearSearch->updateGeometry();
        m_clearFilters->setText(L("Clear Filters"));
        m_clearFilters->setAccessibleName(L("Clear Filters"));
        m_clearFilters->setVisible(filters);
        m_clearFilters->updateGeometry();
        break;
    }
    }
    m_title->setText(title);
    m_detail->setText(detail);
    // Hidden when empty, so that the layout gives it neither height nor spacing.
    m_detail->setVisible(!detail.isEmpty());
    // The state takes the keyboard when it replaces the page that had it (the grid, while the
    // library is read again after a file went): a screen reader hears what the window shows.
    setAccessibleName(title);
    setAccessibleDescription(detail);
    // The symbol widget reads m_symbol only when it paints, so it needs a repaint to show the new
    // one.
    m_symbolView->update();
}

// One local folder among the dragged items is enough. Remote addresses are passed over before the
// file system is asked, and missing data counts as no folder.
bool EmptyStateView::holdsFolder(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) {
        return false;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            return true;
        }
    }
    return false;
}

void EmptyStateView::dragEnterEvent(QDragEnterEvent* event)
{
    // Folders become sources here; font files go on to the column's import.
    if (m_kind == Kind::welcome && holdsFolder(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

// Qt asks again as the pointer moves, so the test has to give the same answer as on entering.
void EmptyStateView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_kind == Kind::welcome && holdsFolder(event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void EmptyStateView::dropEvent(QDropEvent* event)
{
    if (m_kind != Kind::welcome || !m_model) {
        event->ignore();
        return;
    }
    // Every dropped item is handed over, not only the folders: a folder dropped with two files
    // makes three calls.
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        // The model ignores what is not a folder or is a source already.
        if (m_model) {
            m_model->addFolder(url);
        }
    }
    event->acceptProposedAction();
}

void EmptyStateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A timer id of 0 means that none is running, which keeps a second show from starting another.
    // Twelve steps of 80 ms make one turn in 0.96 s. With reduced motion no timer starts and the
    // spinner stands still.
    if (m_kind == Kind::scanning && !m_spinTimer && !Motion::reduceMotion()) {
        m_spinTimer = startTimer(80);
    }
}

// A hidden page needs no repaints. The id goes back to 0 so that the next showing starts a new
// timer, and m_spin is kept, so the spinner goes on from where it stopped.
void EmptyStateView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
}

void EmptyStateView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_spinTimer) {
        // Wraps from 11 to 0, which keeps the phase in the range the painter's formula needs.
        m_spin = std::fmod(m_spin + 1, 12.0);
        m_symbolView->update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace vantyr
