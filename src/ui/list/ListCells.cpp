/*
 * Draws the rows of the list and runs the buttons in their first column. The lead cell is a real
 * widget: configure() binds it to a row and remembers that row's font and, for a parent, its
 * family, and taps pass these to the coordinator, which makes the change. The other columns are
 * painted by the delegate, which turns an index into a row, asks the coordinator for its texts and
 * the table for its prepared preview line. Painting repeats on every scroll, so icons, laid-out
 * texts and preview images are kept in static caches shared by all lists.
 */
#include "ui/list/ListCells.h"

#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "system/Localization.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/cards/BoundedCache.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/list/ListColumns.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"
#include "ui/list/TagOrder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <cmath>

namespace vantyr {

namespace {
// Tinted icons by name, tint, size and pixel ratio: the rows repaint them on every scroll.
const QPixmap& cachedIcon(const QString& name, const QColor& tint, QSize size, qreal ratio)
{
    // The tint goes in as its RGBA value and the pixel ratio is part of the key, so a theme change
    // or a move to a denser screen makes a new pixmap instead of reusing the old one.
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(name)
                            .arg(tint.rgba())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The cache is emptied whole once it holds more than 200 icons. The returned reference
        // points into it, so callers must finish with it before the next call, which may clear or
        // rearrange the table.
        if (cache.size() > 200) {
            cache.clear();
        }
        it = cache.insert(key, Icons::tinted(name, tint, size, ratio));
    }
    return *it;
}

QFont textFont(bool secondary)
{
    QFont font = QApplication::font();
    font.setPixelSize(secondary ? 11 : 13);
    return font;
}

QFont systemPreviewFont(double size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Pixel sizes are whole and must be above zero: 12.5 becomes 13, and 0.3, which rounds to 0,
    // is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

// Decided by where the file lies, not by the font's name or family.
bool isSystemFont(const Font& font)
{
    return SystemFontFolders::contains(FileURL::path(font.fileURL));
}

} // namespace

// ---- ListIconButton

ListIconButton::ListIconButton(QSize iconSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconSize(iconSize)
{
    // The list is one stop of the Tab key; its rows' toggles are in their menus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// This setter and the two below repaint only on a real change. Rows are bound again often, mostly
// with the values they already have.
void ListIconButton::setIconName(const QString& name)
{
    if (name != m_iconName) {
        m_iconName = name;
        update();
    }
}

void ListIconButton::setTint(const QColor& tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void ListIconButton::setOpacity(double opacity)
{
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

void ListIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stored before the base class runs, because the base emits clicked() from inside its release
    // handler and the chevron's slot reads clickModifiers() there. In the other order the slot
    // would see the keys of the previous click.
    m_modifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
}

void ListIconButton::paintEvent(QPaintEvent*)
{
    if (m_iconName.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // The pixmap is drawn before any other cachedIcon() call, so the reference into the cache is
    // still good.
    const QPixmap& pixmap = cachedIcon(m_iconName, m_tint, m_iconSize, devicePixelRatioF());
    const QPointF at((width() - m_iconSize.width()) / 2.0, (height() - m_iconSize.height()) / 2.0);
    painter.drawPixmap(at, pixmap);
}

// ---- ListLeadCell

ListLeadCell::ListLeadCell(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("listLeadCell"));
    m_actButton = new ListIconButton(QSize(11, 11), this);
    m_actButton->setObjectName(QStringLiteral("activationButton"));
    m_favButton = new ListIconButton(QSize(12, 12), this);
    m_favButton->setObjectName(QStringLiteral("favoriteButton"));
    m_chevron = new ListIconButton(QSize(10, 10), this);
    m_chevron->setObjectName(QStringLiteral("chevronButton"));
    // The buttons sit edge to edge, at 8 to 32, 32 to 56 and 56 to 74 pixels. Only x and size are
    // final here: configure() sets y from the row's height.
    m_actButton->setGeometry(8, 0, 24, 24);
    m_favButton->setGeometry(32, 0, 24, 24);
    m_chevron->setGeometry(56, 0, 18, 24);
    connect(m_actButton, &QAbstractButton::clicked, this, &ListLeadCell::actTapped);
    connect(m_favButton, &QAbstractButton::clicked, this, &ListLeadCell::favTapped);
    connect(m_chevron, &QAbstractButton::clicked, this,
            [this] { chevronTapped(m_chevron->clickModifiers()); });
}

// Binds the cell to a row and may be called again at will, for the same row or another. Font and
// family are cleared first, so a row without an entry, or one still unresolved, leaves nothing for
// a tap to act on.
void ListLeadCell::configure(int row, ListCoordinator* coordinator)
{
    m_row = row;
    m_coordinator = coordinator;
    m_font.reset();
    m_family.reset();
    // Centres the 24-pixel buttons: a cell 40 high puts them at 8. In a cell lower than 24 they
    // stay at the top edge instead of moving above it.
    const int y = std::max(0, (height() - 24) / 2);
    for (QWidget* button : {static_cast<QWidget*>(m_actButton), static_cast<QWidget*>(m_favButton),
                            static_cast<QWidget*>(m_chevron)}) {
        button->move(button->x(), y);
    }
    const ListCoordinator::Entry* entry = coordinator ? coordinator->entry(row) : nullptr;
    if (!entry) {
        m_actButton->hide();
        m_favButton->hide();
        m_chevron->hide();
        return;
    }
    using Kind = ListCoordinator::Entry::Kind;
    const QString name = coordinator->cellText(row, ListCoordinator::nameColumn);
    // Shown or hidden once, at the end: a button hidden for a moment while the user holds it
    // down (the rows are refreshed as the pointer or the library changes) loses the click.
    bool chevronShown = false;
    // A catalogue family without a font yet has nothing to activate or mark as a favourite, so
    // both toggles are hidden and m_font stays empty. Once it has a font, binding the row again
    // takes the other branch.
    if (entry->kind == Kind::google && !coordinator->font(row)) {
        m_actButton->hide();
        m_favButton->hide();
    } else {
        // The font is dereferenced just below, so the coordinator must have one for every entry
        // that is not of the google kind.
        m_font = coordinator->font(row);
        if (entry->kind == Kind::parent) {
            // Set for parents alone. It tells the coordinator's toggles that the row stands for a
            // family, and it is what lets the chevron act.
            m_family = coordinator->familyName(row);
        }
        updateButtons(*m_font, coordinator->targetFonts(*m_font, m_family));
        m_actButton->show();
        m_favButton->show();
        if (entry->kind == Kind::parent && entry->count >= 2) {
            m_chevron->setIconName(entry->expanded ? QStringLiteral("chevron.down")
                                                   : QStringLiteral("chevron.right"));
            m_chevron->setTint(Palette::secondaryLabel(this));
            const QString text = entry->expanded ? L("Collapse Styles") : L("Expand Styles");
            m_chevron->setAccessibleName(text);
            m_chevron->setToolTip(text);
            chevronShown = true;
        }
    }
    // The chevron is the one button whose visibility is settled here. A row with fewer than two
    // styles, or one that is no parent, gets it hidden.
    m_chevron->setVisible(chevronShown);
    // To screen readers the cell is the row: its name and what it holds.
    setAccessibleName(name);
    // The styles text leads the description when there is one. Otherwise the category stands
    // alone, without a leading comma.
    const QString styles = coordinator->cellText(row, ListCoordinator::stylesColumn);
    const QString category = coordinator->cellText(row, ListCoordinator::categoryColumn);
    setAccessibleDescription(styles.isEmpty() ? category
                                              : styles + QStringLiteral(", ") + category);
}

void ListLeadCell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The buttons' tints are colours of the scheme taken when the row was bound: a theme change
    // binds the row again, or its icons would keep the other scheme's until it scrolls away.
    if (event->type() == QEvent::PaletteChange && m_coordinator) {
        // Rebinding the same row is enough, since configure() reads the palette afresh. A cell not
        // yet bound has no coordinator and is skipped.
        configure(m_row, m_coordinator);
    }
}

// Shows the joint state of the fonts a tap would affect. One match is enough: a family of four
// with a single active style gets the filled icon and the label for deactivating.
void ListLeadCell::updateButtons(const Font& font, const QList<Font>& targets)
{
    FontLibraryViewModel& model = m_coordinator->viewModel();
    if (isSystemFont(font)) {
        m_actButton->setIconName(QStringLiteral("lock"));
        m_actButton->setTint(Palette::tertiaryLabel(this));
        // Disabling the button is what keeps a system font from being switched off here, since a
        // disabled button emits no clicked(). The other branch must enable it again because cells
        // are bound anew.
        m_actButton->setEnabled(false);
        m_actButton->setToolTip(QString());
        m_actButton->setAccessibleName(L("System font, cannot be deactivated"));
    } else {
        const bool active = std::any_of(targets.begin(), targets.end(),
                                        [&](const Font& f) { return model.isActivated(f); });
        m_actButton->setIconName(active ? QStringLiteral("icon-activated-fill")
                                        : QStringLiteral("icon-activated"));
        m_actButton->setTint(active ? Palette::activeGreen() : Palette::secondaryLabel(this));
        m_actButton->setEnabled(true);
        QString tip;
        // Temporary activation is looked up only when no target is activated for good. It turns
        // the tint green but keeps the outlined icon, so the two states can be told apart.
        if (!active) {
            const QStringList names = TemporaryActivations::shared().appNames(targets);
            if (!names.isEmpty()) {
                m_actButton->setTint(Palette::activeGreen());
                tip = Lf("Temporarily on for %@. Click to keep it on.",
                         names.join(QStringLiteral(", ")));
            }
        }
        // Set even when empty. Otherwise a cell bound to another row, or refreshed after the
        // temporary activation ended, would keep the old tip.
        m_actButton->setToolTip(tip);
        m_actButton->setAccessibleName(
            tip.isEmpty() ? (active ? L("Deactivate font") : L("Activate font")) : tip);
    }
    // Favourites are matched by file URL, and here too one favourite among the targets fills the
    // heart.
    const bool favorite = std::any_of(targets.begin(), targets.end(), [&](const Font& f) {
        return model.favoriteFonts().contains(f.fileURL);
    });
    m_favButton->setIconName(favorite ? QStringLiteral("icon-favorites-fill")
                                      : QStringLiteral("icon-favorites"));
    m_favButton->setTint(favorite ? Palette::favoriteRed() : Palette::secondaryLabel(this));
    m_favButton->setOpacity(favorite ? 1.0 : 0.7);
    m_favButton->setAccessibleName(favorite ? L("Remove from favorites") : L("Add to favorites"));
}

// An empty m_font means that the row has no entry or no resolved font, and the tap is dropped. The
// new icon does not come from here: it appears when the row is bound again.
void ListLeadCell::actTapped()
{
    if (m_font && m_coordinator) {
        m_coordinator->toggleActivation(*m_font, m_family);
    }
}

void ListLeadCell::favTapped()
{
    if (m_font && m_coordinator) {
        m_coordinator->toggleFavorite(*m_font, m_family);
    }
}

void ListLeadCell::chevronTapped(Qt::KeyboardModifiers modifiers)
{
    // m_family is filled for parent rows alone, so other rows cannot expand. The modifiers of the
    // click travel along for the coordinator to interpret.
    if (m_family && m_coordinator) {
        m_coordinator->toggleExpanded(*m_family, modifiers);
    }
}

// ---- ListCellDelegate

ListCellDelegate::ListCellDelegate(ListTableView* table)
    : QAbstractItemDelegate(table)
    , m_table(table)
{}

// The height is what matters and follows the table's current row height, rounded to whole pixels.
// The width of 100 is a fixed nominal value that does not depend on the content.
QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {100, int(std::lround(m_table->currentRowHeight()))};
}

void ListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const ListCoordinator& coordinator = m_table->coordinator();
    const int row = coordinator.rowForIndex(index);
    // An index that maps to no row paints nothing, which also spares the methods below from
    // meeting a missing entry.
    if (row < 0) {
        return;
    }
    const QRect rect = option.rect;
    switch (index.column()) {
    case ListCoordinator::leadColumn:
        // The buttons are widgets of their own.
        return;
    case ListCoordinator::previewColumn:
        paintPreview(painter, rect, row);
        break;
    case ListCoordinator::formatColumn:
        paintBadge(painter, rect, row);
        break;
    default:
        paintText(painter, rect, row, index.column());
        break;
    }
    // The separator marks a cell's right edge and is left out after the date column. The lead
    // column has returned earlier and gets none either.
    if (index.column() != ListCoordinator::dateColumn) {
        paintSeparator(painter, rect);
    }
}

namespace {
// Texts laid out once per text, style and width: shaping and eliding every cell on every frame
// would take most of a scroll's time.
struct TextKey {
    QString text;
    bool secondary = false;
    int width = 0;
    bool operator==(const TextKey&) const = default;
};
// Must cover the same fields as the comparison above. The flag can stand for the font because
// textFont() derives the font from it.
size_t qHash(const TextKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.text, key.secondary, key.width);
}

// On a miss the text is elided to the width first, so the width has to be part of the key. The
// font used to prepare the layout must match the one paintText() sets, or Qt would lay the text
// out again while drawing.
QStaticText laidOutText(const QString& text, bool secondary, int width)
{
    static BoundedCache<TextKey, QStaticText> cache(1000);
    const TextKey key{text, secondary, width};
    if (std::optional<QStaticText> found = cache.find(key)) {
        return *found;
    }
    const QFont font = textFont(secondary);
    QStaticText laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    // Plain text keeps a font name that contains markup characters from being read as rich text.
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), font);
    return cache.insert(key, laidOut);
}
} // namespace

void ListCellDelegate::paintText(QPainter* painter, const QRect& rect, int row, int column) const
{
    const ListCoordinator& coordinator = m_table->coordinator();
    const QString text = coordinator.cellText(row, column);
    if (text.isEmpty()) {
        return;
    }
    const bool secondary = column != ListCoordinator::nameColumn;
    const ListCoordinator::Entry* entry = coordinator.entry(row);
    // Names of child rows are set in under their family: they start 36 pixels from the cell's
    // edge, others 12. In a cell 200 wide that leaves 152 pixels for a child's name and 176 for a
    // parent's.
    const int indent =
        column == ListCoordinator::nameColumn && entry->kind == ListCoordinator::Entry::Kind::child
            ? 24
            : 0;
    const QRect area = rect.adjusted(indent + 12, 0, -12, 0);
    // A column dragged narrower than its margins leaves no room, and eliding to a negative width
    // would be pointless.
    if (area.width() <= 0) {
        return;
    }
    const QFont font = textFont(secondary);
    const QStaticText laidOut = laidOutText(text, secondary, area.width());
    const QFontMetricsF metrics(font);
    // Centred on the line's ascent and descent, as a one-line label.
    const double top = area.top() + (area.height() - metrics.height()) / 2.0;
    painter->setFont(font);
    painter->setPen(secondary ? Palette::secondaryLabel(m_table) : Palette::label(m_table));
    painter->drawStaticText(QPointF(area.left(), top), laidOut);
}

// Tells how many ems of text a preview line should cover, rounded up to 8, 16, 32 and so on. At
// size 24 a width of 300 needs 12.5 ems, taken as 13, and gives 16. A width of 380 needs 15.8 and
// gives 16 too, so small changes of column width or size keep the same line key. The limit of 2^20
// ends the doubling for extreme widths.
int ListCellDelegate::shownEms(double width, double size)
{
    const double ems = std::ceil(std::max(1.0, width) / std::max(1.0, size));
    int shown = 8;
    while (shown < ems && shown < (1 << 20)) {
        shown *= 2;
    }
    return shown;
}

// Decides what the preview cell shows, without drawing. No entry gives nullopt. A placeholder
// carries text and colour but no font in its key, so no line should be requested for it. Otherwise
// the key names the font, the text and how much of it is needed.
std::optional<ListCellDelegate::Preview>
ListCellDelegate::previewFor(const ListCoordinator& coordinator, int row, const QWidget* widget,
                             int cellWidth)
{
    const ListCoordinator::Entry* entry = coordinator.entry(row);
    if (!entry) {
        return std::nullopt;
    }
    const FontLibraryViewModel& model = coordinator.viewModel();
    Preview preview;
    // While the slider is dragged its live value wins over the stored size, so previews scale
    // before the new size is committed.
    preview.size =
        ListColumns::previewPointSize(model.liveFontSizeValue.value_or(model.fontSize()));
    const QString text = coordinator.previewText(row);
    preview.key.text = text;
    const std::optional<Font> font = coordinator.font(row);
    if (!font) {
        // A catalogue family still resolving shows its name.
        preview.placeholder = true;
        preview.color = Palette::quaternaryLabel(widget);
        return preview;
    }
    // A font without Cyrillic would draw such a text with missing or borrowed glyphs, so it is not
    // asked to. The text appears as a placeholder in a fainter colour.
    if (containsCyrillic(text) && !font->supportsCyrillic) {
        preview.placeholder = true;
        preview.color = Palette::tertiaryLabel(widget);
        return preview;
    }
    preview.key.font = PreviewFont::of(*font);
    // Without a usable cell width the key keeps its default extent. The inset is taken off on both
    // sides to match the area in paintPreview().
    if (cellWidth > 0) {
        preview.key.widthEms = shownEms(cellWidth - 2 * previewInset, preview.size);
    }
    preview.color = Palette::label(widget);
    return preview;
}

namespace {
// A made line at one size, colour and width, drawn once into an image: filling the outlines of
// every row on every frame costs more than a scroll may take.
struct PreviewImageKey {
    // Size and pixel ratio are stored as whole hundredths, so equal values compare and hash alike
    // without floating-point noise: size 24.5 becomes 2450. Colour is part of the key because it
    // is baked into the image.
    PreviewLineKey line;
    int sizeHundredths = 0;
    QRgb color = 0;
    int width = 0;
    int height = 0;
    int ratioHundredths = 100;
    bool operator==(const PreviewImageKey&) const = default;
};
size_t qHash(const PreviewImageKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.line, key.sizeHundredths, key.color, key.width, key.height,
                      key.ratioHundredths);
}

// Kept in a function so that the cache is built on first use and shared by every delegate. It is
// limited to 400 images.
BoundedCache<PreviewImageKey, QImage>& previewImages()
{
    static BoundedCache<PreviewImageKey, QImage> cache(400);
    return cache;
}

// The line left-aligned in `area`, its em box centred vertically; a tail that does not fit
// gives way to an ellipsis, as a label would truncate.
void drawLine(QPainter& painter, const QRectF& area, const PreviewLine& line, double size,
              const QColor& color)
{
    const ShapedText& shaped = line.shaped;
    const double scale = size / ShapingFont::referenceSize;
    // The outline grows from the baseline, so the baseline is lowered by half the difference of
    // ascent and descent. With a scaled ascent of 24 and descent of 6 in an area 40 high, it lies
    // at 20 + 9 = 29, and the box runs from 5 to 35.
    const double baseline = area.center().y() + (shaped.ascent - shaped.descent) * scale / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.translate(area.left(), baseline);
    // endsEarly means that the line stops before its text does. It then needs the ellipsis even if
    // the glyphs at hand would fit.
    if (!line.endsEarly && shaped.advance * scale <= area.width()) {
        painter.scale(scale, scale);
        painter.drawPath(line.outline);
    } else {
        const QFont ellipsisFont = systemPreviewFont(size, QFont::Normal);
        const double ellipsis = QFontMetricsF(ellipsisFont).horizontalAdvance(QChar(0x2026));
        // Glyph positions are in reference-size units, so the space left beside the ellipsis is
        // divided by the scale: 200 wide, less 20 for the ellipsis, at scale 0.5 allows 360 units.
        const double limit = (area.width() - ellipsis) / scale;
        QPainterPath kept;
        double end = 0;
        // Keeps whole glyphs up to the first that crosses the limit. If even the first is too
        // wide, nothing is kept and the ellipsis stands alone at the left edge.
        for (const ShapedText::Glyph& glyph : shaped.glyphs) {
            if (glyph.x + glyph.advance > limit) {
                break;
            }
            kept.addPath(glyph.path);
            end = glyph.x + glyph.advance;
        }
        // The scale applies to the outlines alone. The ellipsis font already has its final size,
        // so the scaling is undone before it is drawn, and its position is multiplied by the scale
        // instead.
        painter.save();
        painter.scale(scale, scale);
        painter.drawPath(kept);
        painter.restore();
        painter.setPen(color);
        painter.setFont(ellipsisFont);
        painter.drawText(QPointF(end * scale, 0), QString(QChar(0x2026)));
    }
    painter.restore();
}
} // namespace

// Paints from a cached image when the line is made and the font can draw it. If not, the interface
// font stands in, in one of three colours: the one chosen by previewFor() for placeholders,
// previewPlaceholder when the line had to use a fallback font, and quaternaryLabel while there is
// no line yet.
void ListCellDelegate::paintPreview(QPainter* painter, const QRect& rect, int row) const
{
    ListCoordinator& coordinator = m_table->coordinator();
    const std::optional<Preview> preview = previewFor(coordinator, row, m_table, rect.width());
    if (!preview || preview->key.text.isEmpty()) {
        return;
    }
    const QRectF area = QRectF(rect).adjusted(previewInset, 0, -previewInset, 0);
    const std::shared_ptr<const PreviewLine> line =
        preview->placeholder ? nullptr : m_table->previewLine(preview->key);
    if (line && !line->usesFallbackFont && area.width() > 0) {
        // The image is allocated in device pixels but drawn in logical ones. A cell area 300 by 40
        // at ratio 2 becomes 600 by 80 pixels, which keeps the outlines sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const PreviewImageKey key{preview->key,          int(std::lround(preview->size * 100)),
                                  preview->color.rgba(), int(area.width()),
                                  rect.height(),         int(std::lround(ratio * 100))};
        std::optional<QImage> image = previewImages().find(key);
        if (!image) {
            QImage made(QSize(key.width, key.height) * ratio, QImage::Format_ARGB32_Premultiplied);
            made.setDevicePixelRatio(ratio);
            made.fill(Qt::transparent);
            QPainter imagePainter(&made);
            drawLine(imagePainter, QRectF(0, 0, key.width, key.height), *line, preview->size,
                     preview->color);
            // The painter has to let go of the image before it is copied into the cache.
            imagePainter.end();
            image = previewImages().insert(key, made);
        }
        painter->drawImage(QPointF(area.left(), rect.top()), *image);
    } else {
        // Not made yet, a text the font cannot draw, or a catalogue family still resolving: the
        // interface font stands in, light and faint.
        const QFont font =
            systemPreviewFont(preview->size, preview->placeholder ? QFont::Light : QFont::Normal);
        painter->save();
        QRectF textArea = area;
        // The spinner takes the left edge and the text moves over by its size plus 8. The next
        // turn is requested from here, so a spinner that is not being painted does not ask for
        // more frames.
        if (m_table->showsSpinner(row)) {
            Spinner::paint(
                *painter,
                QPointF(area.left() + ListTableView::spinnerSize / 2.0, QRectF(rect).center().y()),
                ListTableView::spinnerSize, m_table->spinnerAngle(),
                Palette::secondaryLabel(m_table));
            textArea.setLeft(area.left() + ListTableView::spinnerSize + 8);
            m_table->keepSpinnersTurning();
        }
        painter->setFont(font);
        // A file that cannot be read draws its text in the interface font, greyed.
        painter->setPen(preview->placeholder ? preview->color
                        : line               ? Palette::previewPlaceholder(m_table)
                                             : Palette::quaternaryLabel(m_table));
        painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(preview->key.text, Qt::ElideRight,
                                                        int(textArea.width())));
        painter->restore();
    }
    // Lookups are requested by painting, so catalogue families are resolved as they come into view
    // and not for the whole catalogue at once. This runs on each repaint of the row.
    const ListCoordinator::Entry* entry = coordinator.entry(row);
    if (entry && entry->kind == ListCoordinator::Entry::Kind::google) {
        coordinator.resolveGoogleRow(row);
    }
}

void ListCellDelegate::paintBadge(QPainter* painter, const QRect& rect, int row) const
{
    const QString badge = m_table->coordinator().formatBadge(row);
    QFont font = SystemFonts::monospaced();
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // The text gets 6 pixels of air on each side, but the box is at least 28 wide, so short names
    // share one size: a text of 10 gives 28, one of 20 gives 32.
    const double width = std::max(28.0, metrics.horizontalAdvance(badge) + 12);
    const QRectF box(rect.center().x() + 0.5 - width / 2, rect.center().y() + 0.5 - 8, width, 16);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor border = Palette::separator(m_table);
    // Strengthens the separator colour for a thin outline: an alpha of 0.2 becomes 0.36. The cap
    // keeps it within the range setAlphaF() accepts.
    border.setAlphaF(std::min(1.0f, border.alphaF() * 1.8f));
    painter->setPen(QPen(border, 1));
    painter->setBrush(Qt::NoBrush);
    // Half a pixel inward, so the one-pixel stroke, centred on its path, stays inside the box.
    painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->setFont(font);
    painter->setPen(Palette::secondaryLabel(m_table));
    painter->drawText(box.translated(0, -0.5), Qt::AlignCenter, badge);
    painter->restore();
}

void ListCellDelegate::paintSeparator(QPainter* painter, const QRect& rect) const
{
    // The line stops 12 pixels short of the row at both ends: a row 60 high gets a line of 36.
    // Rows of 44 or less get a line of 20.
    const int h = std::max(rect.height() - 24, 20);
    // QRect::right() is the last pixel inside the cell, so the line does not spill into the next
    // column.
    painter->fillRect(QRect(rect.right(), rect.top() + (rect.height() - h) / 2, 1, h),
                      Palette::separator(m_table));
}

} // namespace vantyr
