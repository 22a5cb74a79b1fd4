#include "ui/gridscreen/GridToolbar.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenAccessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/SegmentStops.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantyr {

using namespace GridScreenLook;

// ---- helpers ----

PaintedButton* makeClearButton(const QString& objectName, int side, double symbol, QWidget* parent)
{
    auto* button = new PaintedButton(objectName, parent);
    button->setCursor(Qt::ArrowCursor);
    button->setMeasure([side](const PaintedButton&) { return QSize(side, side); });
    button->setPainter([symbol](QPainter& p, const PaintedButton& b) {
        const QRectF r(0, 0, b.width(), b.height());
        const QRectF box(r.center().x() - symbol / 2, r.center().y() - symbol / 2, symbol, symbol);
        QColor color = Palette::tertiaryLabel(&b);
        if (b.isDown()) {
            color = Palette::secondaryLabel(&b);
        }
        drawSymbol(p, QStringLiteral("xmark.circle.fill"), box, color);
    });
    return button;
}

namespace {
const char* const fullPlaceholder = "vantyrFullPlaceholder";

// Runs `clear` for a clear button. Pressed from the keyboard, the button hides itself with the
// text it cleared: the keyboard goes back to the emptied field rather than on to whatever
// follows it.
void clearKeepingKeyboard(QWidget* clearButton, QLineEdit* field,
                          const std::function<void()>& clear)
{
    const bool fromKeyboard = clearButton->hasFocus();
    if (clear) {
        clear();
    }
    if (fromKeyboard) {
        field->setFocus(Qt::TabFocusReason);
    }
}

void fitPlaceholder(QLineEdit* field)
{
    const QString full = field->property(fullPlaceholder).toString();
    const QFontMetrics metrics(field->font());
    const bool fits = field->width() >= 12 + metrics.horizontalAdvance(full.left(3) + u'…');
    const QString shown = fits ? full : QString();
    if (field->placeholderText() != shown) {
        field->setPlaceholderText(shown);
    }
}
} // namespace

QLineEdit* makeBareField(const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setFrame(false);
    field->setFont(GridScreenLook::font(14));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(pal);
    // No style sheet: it would keep the text in the colours of the theme it was made in.
    field->setAutoFillBackground(false);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The control around the field keeps it wide enough to type in (textFieldMinimum); the
    // field itself takes what the control leaves (a minimum of 0 would mean the line edit's
    // own, a few characters wide).
    field->setMinimumWidth(1);
    // Too narrow for a few letters of its placeholder, the field shows none rather than an
    // ellipsis alone.
    class PlaceholderFit : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize) {
                fitPlaceholder(static_cast<QLineEdit*>(watched));
            }
            return false;
        }
    };
    field->installEventFilter(new PlaceholderFit(field));
    return field;
}

void setBareFieldPlaceholder(QLineEdit* field, const QString& text)
{
    field->setProperty(fullPlaceholder, text);
    // Heard whole, whether the field has room to show it or not (a screen reader hears a line
    // edit's placeholder as its description, and no word of it changing).
    field->setAccessibleDescription(text);
    fitPlaceholder(field);
}

int bareFieldPlaceholderWidth(const QLineEdit* field)
{
    // QLineEdit keeps 2 pixels on either side inside its text margins.
    constexpr int lineEditMargins = 2 + 2;
    const QMargins margins = field->textMargins();
    // Rounded up: the line edit elides a text that is a fraction of a pixel too wide.
    const qreal text =
        QFontMetricsF(field->font()).horizontalAdvance(field->property(fullPlaceholder).toString());
    return int(std::ceil(text)) + margins.left() + margins.right() + lineEditMargins;
}

PaintedButton* makePanelToggle(const QString& objectName, const QString& symbol,
                               std::function<bool()> isOpen, QWidget* parent)
{
    auto* button = new PaintedButton(objectName, parent);
    button->setKeyboardFocusable(8);
    button->setMeasure([](const PaintedButton&) { return QSize(32, 32); });
    button->setPainter([symbol, isOpen](QPainter& p, const PaintedButton& b) {
        const bool open = isOpen();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
        QColor fill = Palette::label(&b);
        fill.setAlphaF(float(open ? 0.08 : 0.05 * b.hoverAmount()));
        p.fillPath(shape, fill);
        drawSymbol(p, symbol, QRectF(7, 7, 18, 18),
                   open ? Palette::label(&b) : Palette::secondaryLabel(&b));
    });
    return button;
}

// ---- ViewModeToggle ----

ViewModeToggle::ViewModeToggle(FontLibraryViewModel& model, std::function<void(ViewMode)> choose,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("viewModeToggle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    struct Segment {
        ViewMode mode;
        const char* name;
        const char* icon;
        double iconSize;
    };
    for (const Segment& s : {Segment{ViewMode::grid, "viewModeGrid", "icon-grid", 14},
                             Segment{ViewMode::list, "viewModeList", "icon-rows", 14},
                             Segment{ViewMode::gallery, "viewModeGallery", "photo", 13}}) {
        auto* button = new PaintedButton(QString::fromLatin1(s.name), this);
        button->setMeasure([](const PaintedButton&) { return QSize(28, 28); });
        const ViewMode mode = s.mode;
        const QString icon = QString::fromLatin1(s.icon);
        const double iconSize = s.iconSize;
        button->setPainter([this, mode, icon, iconSize](QPainter& p, const PaintedButton& b) {
            const bool selected = shownSegment() == mode;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(0, 0, 28, 28), 6, 6);
            if (selected) {
                QPainterPath shadow;
                shadow.addRoundedRect(QRectF(0, 1, 28, 28), 6, 6);
                p.fillPath(shadow, QColor(0, 0, 0, 13));
                p.fillPath(shape, Palette::textBackground(&b));
            } else {
                QColor wash = Palette::label(&b);
                wash.setAlphaF(float(0.05 * b.hoverAmount()));
                p.fillPath(shape, wash);
            }
            const QRectF box(14 - iconSize / 2, 14 - iconSize / 2, iconSize, iconSize);
            drawSymbol(p, icon, box, selected ? Palette::label(&b) : Palette::secondaryLabel(&b));
        });
        button->setKeyboardFocusable(6);
        // Toggled, not clicked: the arrows and assistive technology choose a segment without a
        // click of the pointer.
        // The segment of the view in use is checked as it is shown, which chooses nothing.
        connect(button, &QAbstractButton::toggled, this, [this, choose, mode](bool on) {
            if (on && m_model && shownSegment() != mode) {
                choose(mode);
            }
        });
        row->addWidget(button);
        m_segments.insert(int(mode), button);
        m_order.append(button);
    }
    // One Tab stop, on the chosen view; the arrows choose the others.
    SegmentStops::make(m_order);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void ViewModeToggle::refresh()
{
    if (!m_model) {
        return;
    }
    m_segments.value(int(ViewMode::gallery))
        ->setVisible(m_model->selection().kind != SidebarSelection::Kind::googleFonts);
    // The switch names the mode on screen also when it has no segment of its own: the view-mode
    // shortcut passes through the paragraph mode.
    static const char* const kModeTitles[] = {LT("Grid"), LT("List"), LT("Paragraph"),
                                              LT("Gallery")};
    const QString modeTitle = L(kModeTitles[int(m_model->viewMode())]);
    if (accessibleDescription() != modeTitle) {
        setAccessibleDescription(modeTitle);
    }
    // The paragraph mode has no segment: none is chosen then, and the segment the keyboard comes
    // to says what is shown instead (Qt tells a listening screen reader of the change).
    const std::optional<ViewMode> shown = shownSegment();
    const QString instead = shown ? QString() : L("The paragraph view is shown");
    for (PaintedButton* segment : std::as_const(m_segments)) {
        if (segment->accessibleDescription() != instead) {
            segment->setAccessibleDescription(instead);
        }
    }
    SegmentStops::choose(m_order, shown ? int(m_order.indexOf(m_segments.value(int(*shown)))) : -1);
    // Redrawn only when the segment changed: the screen refreshes on every change of the model.
    const bool changed = m_shownMode != shown;
    m_shownMode = shown;
    if (changed) {
        for (PaintedButton* segment : std::as_const(m_segments)) {
            segment->update();
        }
    }
}

std::optional<ViewMode> ViewModeToggle::shownSegment() const
{
    if (!m_model) {
        return std::nullopt;
    }
    switch (m_model->viewMode()) {
    case ViewMode::paragraph:
        return std::nullopt;
    case ViewMode::gallery:
        // Google Fonts has no gallery: its catalogue shows as the grid.
        if (m_model->selection().kind == SidebarSelection::Kind::googleFonts) {
            return ViewMode::grid;
        }
        return ViewMode::gallery;
    default:
        return m_model->viewMode();
    }
}

void ViewModeToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, Palette::controlFill(this));
}

// ---- ToolbarActionButton ----

ToolbarActionButton::ToolbarActionButton(const QString& objectName, const QString& icon,
                                         QWidget* parent)
    : StyledButton(Kind::secondary, QString(), parent)
    , m_icon(icon)
{
    setObjectName(objectName);
    GridScreenAccessibility::markAnchor(this);
    // Tab reaches it and Space opens its popover; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setButtonSize(ButtonSize::medium);
    setCursor(Qt::ArrowCursor);
    // Shrinkable: how far is for the toolbar to decide (see setTitleCut).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToolbarActionButton::setBadge(int count)
{
    if (count == m_badge) {
        return;
    }
    m_badge = count;
    updateGeometry();
    update();
}

QString ToolbarActionButton::badgeText() const
{
    return QString::number(m_badge);
}

int ToolbarActionButton::badgeWidth() const
{
    if (m_badge <= 0) {
        return 0;
    }
    return QFontMetrics(GridScreenLook::font(10, QFont::Bold, true))
               .horizontalAdvance(badgeText()) +
           16;
}

QSize ToolbarActionButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    int width = 16 + 14 + 6 + fm.horizontalAdvance(text()) + 16;
    if (m_badge > 0) {
        width += 6 + badgeWidth();
    }
    return {width, 36};
}

QSize ToolbarActionButton::iconOnlySize() const
{
    // Without its title the button is square (with a badge, as much wider as the badge): the
    // icon needs no more room about it than the other square buttons of the row give theirs.
    return {iconOnlyInset + 14 + (m_badge > 0 ? 6 + badgeWidth() : 0) + iconOnlyInset, 36};
}

QSize ToolbarActionButton::minimumSizeHint() const
{
    return {std::max(iconOnlySize().width(), sizeHint().width() - m_titleCut), 36};
}

void ToolbarActionButton::setTitleCut(int pixels)
{
    if (pixels != m_titleCut) {
        m_titleCut = pixels;
        // Cut, it keeps to what is left: the room it gives up goes to the fields, not back to a
        // title shown in part.
        setMaximumWidth(pixels > 0 ? minimumSizeHint().width() : QWIDGETSIZE_MAX);
        updateGeometry();
    }
}

int ToolbarActionButton::titleRoom() const
{
    return std::max(0, sizeHint().width() - iconOnlySize().width());
}

void ToolbarActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(rect());
    p.translate(r.center());
    p.scale(pressScale(), pressScale());
    p.translate(-r.center());
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, faded(backgroundColor(), backgroundOpacity()));
    if (isHovered()) {
        p.fillPath(shape, faded(Palette::label(this), 0.05));
    }
    const QColor fg = Palette::label(this);
    // The title and the badge keep their insets; the icon alone stands in a square.
    const double inset = m_titleCut > 0 ? iconOnlyInset : 16;
    double x = inset;
    drawSymbol(p, m_icon, QRectF(x, r.center().y() - 7, 14, 14), fg);
    x += 14 + 6;
    double right = r.width() - inset;
    QString badge;
    const double pillWidth = badgeWidth();
    const QFont badgeFont = GridScreenLook::font(10, QFont::Bold, true);
    if (m_badge > 0) {
        badge = badgeText();
        right -= pillWidth + 6;
    }
    p.setFont(labelFont());
    p.setPen(fg);
    const QFontMetrics fm(labelFont());
    // Cut only when the button really got less room than its title needs; with no room for more
    // than an ellipsis the icon stands alone.
    const double room = std::max(0.0, right - x);
    const QString ellipsis = QStringLiteral("…");
    QString title = text();
    if (fm.horizontalAdvance(title) > room + 1) {
        title = room < 2 * fm.horizontalAdvance(ellipsis)
                    ? QString()
                    : fm.elidedText(text(), Qt::ElideRight, int(room));
    }
    p.drawText(QRectF(x, 0, right - x + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    if (!badge.isEmpty()) {
        const double bh = QFontMetrics(badgeFont).height() + 2;
        const QRectF pill(r.width() - inset - pillWidth, r.center().y() - bh / 2, pillWidth, bh);
        QPainterPath capsule;
        capsule.addRoundedRect(pill, bh / 2, bh / 2);
        p.fillPath(capsule, lime());
        p.setFont(badgeFont);
        p.setPen(QColor(0, 0, 0, 191));
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    if (AppStyle::showsFocusRing(this)) {
        p.resetTransform();
        FocusRing::draw(p, r, 8, this);
    }
}

// ---- PreviewTextControl ----

PreviewTextControl::PreviewTextControl(FontLibraryViewModel& model, PreviewTextActions actions,
                                       QWidget* parent)
    : FieldFrame(parent)
    , m_model(&model)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("previewTextControl"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(textFieldMinimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);

    m_sampleButton = new PaintedButton(QStringLiteral("textSampleButton"), this);
    GridScreenAccessibility::markAnchor(m_sampleButton);
    m_sampleButton->setKeyboardFocusable(6);
    m_sampleButton->setCursor(Qt::PointingHandCursor);
    m_sampleButton->setMeasure([](const PaintedButton&) { return QSize(8 + 16 + 3 + 8 + 8, 30); });
    m_sampleButton->setPainter([this](QPainter& p, const PaintedButton& b) {
        const bool shown = m_actions.isPickerShown && m_actions.isPickerShown();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, b.width(), b.height()), 6, 6);
        const double fillOpacity = shown ? 0.1 : 0.05 * b.hoverAmount();
        p.fillPath(shape, faded(Palette::label(&b), fillOpacity));
        const QColor color =
            shown || b.isHovered() ? Palette::label(&b) : Palette::secondaryLabel(&b);
        drawSymbol(p, QStringLiteral("icon-preview-text"), QRectF(8, 7, 16, 16), color);
        drawSymbol(p, QStringLiteral("chevron.down"), QRectF(8 + 16 + 3, 11, 8, 8), color);
    });
    m_sampleButton->onClick([this] {
        if (m_actions.toggleTextPicker) {
            m_actions.toggleTextPicker();
        }
    });
    row->addWidget(m_sampleButton);

    m_field = makeBareField(QStringLiteral("previewTextField"), this);
    m_field->setTextMargins(4, 0, 4, 0);
    row->addWidget(m_field, 1);
    watchField(m_field);
    // Typed text and text set by assistive technology reach the model; the model's own changes
    // are shown with signals blocked (refresh), so they do not come back.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_actions.write) {
            m_actions.write(text);
        }
        m_clearButton->setVisible(!text.isEmpty());
    });

    m_clearButton = makeClearButton(QStringLiteral("previewTextClearButton"), 28, 14, this);
    m_clearButton->setKeyboardFocusable(6);
    m_clearButton->onClick(
        [this] { clearKeepingKeyboard(m_clearButton, m_field, m_actions.clear); });
    row->addWidget(m_clearButton);
    retranslate();
    refresh();
}

void PreviewTextControl::refresh()
{
    if (!m_model) {
        return;
    }
    const QString& text = m_model->previewText();
    if (m_field->text() != text) {
        const QSignalBlocker block(m_field);
        m_field->setText(text);
        m_field->setCursorPosition(int(text.size()));
    }
    m_clearButton->setVisible(!text.isEmpty());
}

int PreviewTextControl::placeholderRoom() const
{
    const QMargins margins = layout()->contentsMargins();
    return std::max(textFieldMinimum, margins.left() + m_sampleButton->sizeHint().width() +
                                          layout()->spacing() + bareFieldPlaceholderWidth(m_field) +
                                          margins.right());
}

void PreviewTextControl::retranslate()
{
    setBareFieldPlaceholder(m_field, L("Type sample text…"));
    // Another language asks another room of the toolbar.
    updateGeometry();
    m_field->setAccessibleName(L("Preview text"));
    m_sampleButton->setAccessibleName(L("Choose text sample"));
    m_clearButton->setAccessibleName(L("Clear"));
    if (!m_sampleTooltip) {
        m_sampleTooltip = Tooltip::attach(m_sampleButton, QString());
        m_clearTooltip = Tooltip::attach(m_clearButton, QString());
    }
    m_sampleTooltip->setTitle(L("Choose text sample"));
    m_clearTooltip->setTitle(L("Clear"));
}

// ---- SearchField ----

SearchField::SearchField(FontLibraryViewModel& model, std::function<void()> clear, QWidget* parent)
    : FieldFrame(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("searchFieldGroup"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(greatestWidth);
    setMinimumWidth(textFieldMinimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + 14 + 8, 0, 8, 0);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setSpacing(8);
    m_field = makeBareField(QStringLiteral("searchField"), this);
    row->addWidget(m_field, 1);
    watchField(m_field);
    // Narrowed to its magnifier, it widens as it takes the keyboard and narrows as it leaves.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_model) {
            m_model->setSearchText(text);
        }
        m_clearButton->setVisible(!text.isEmpty());
        askForRoom();
    });
    m_clearButton = makeClearButton(QStringLiteral("searchClearButton"), 20, 13, this);
    m_clearButton->setKeyboardFocusable(-1);
    m_clearButton->onClick(
        [this, clear = std::move(clear)] { clearKeepingKeyboard(m_clearButton, m_field, clear); });
    row->addWidget(m_clearButton);
    retranslate();
    refresh();
}

void SearchField::refresh()
{
    if (!m_model) {
        return;
    }
    const QString& text = m_model->searchText();
    if (m_field->text() != text) {
        const QSignalBlocker block(m_field);
        m_field->setText(text);
    }
    m_clearButton->setVisible(!text.isEmpty());
}

int SearchField::placeholderRoom() const
{
    const QMargins margins = layout()->contentsMargins();
    // Against its own greatest width: the toolbar narrows its maximum while it gives way.
    return std::clamp(margins.left() + bareFieldPlaceholderWidth(m_field) + margins.right(),
                      textFieldMinimum, greatestWidth);
}

void SearchField::askForRoom()
{
    // Held at its least by the toolbar, its width is fixed, for which Qt asks the row for no new
    // layout when the least changes: the row is asked itself.
    updateGeometry();
    if (QWidget* row = parentWidget()) {
        QCoreApplication::postEvent(row, new QEvent(QEvent::LayoutRequest));
    }
}

int SearchField::leastWidth() const
{
    return m_field->hasFocus() || !m_field->text().isEmpty() ? textFieldMinimum : collapsedWidth;
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        askForRoom();
    }
    return FieldFrame::eventFilter(watched, event);
}

void SearchField::mousePressEvent(QMouseEvent* event)
{
    // A click on the magnifier, or anywhere in the field's frame, is a click into the field.
    m_field->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void SearchField::retranslate()
{
    setBareFieldPlaceholder(m_field, L("Search fonts"));
    // Another language asks another room of the toolbar.
    updateGeometry();
    m_field->setAccessibleName(L("Search"));
    // Named apart from the empty state's "Clear Search" link, which a screen reader may list
    // beside it.
    m_clearButton->setAccessibleName(L("Clear search field"));
}

void SearchField::paintEvent(QPaintEvent* event)
{
    FieldFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawSymbol(p, QStringLiteral("icon-search"), QRectF(12, height() / 2.0 - 7, 14, 14),
               Palette::tertiaryLabel(this));
}

} // namespace vantyr
