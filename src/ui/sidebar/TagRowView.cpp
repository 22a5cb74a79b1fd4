/*
 * Draws one tag's sidebar row and turns the mouse, menu and drag events it gets into calls to
 * handlers its owner sets, or into changes of the model. Clicks and menu entries reach the
 * handlers through run, while drops of fonts and tags act on the model directly. Rows cooperate
 * through the dragged tag's id in SidebarSharedState: the source row sets it, rows dim themselves
 * and pick drop zones by it, and clearing it resets their markers. A drop acts on the zone left by
 * the last drag move, so the move handler has to run first.
 */
#include "ui/sidebar/TagRowView.h"

#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace vantyr {

TagRowView::TagRowView(const Tag& tag, FontLibraryViewModel& model, SidebarSharedState& shared,
                       QWidget* parent)
    : QAbstractButton(parent)
    , m_tag(tag)
    , m_model(model)
    , m_shared(shared)
{
    setObjectName(QStringLiteral("sidebarTagRow"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("#") + tag.name);
    m_singleClick.setSingleShot(true);
    // The interval is read once here, so a row that already exists keeps the value it was built
    // with.
    m_singleClick.setInterval(QApplication::doubleClickInterval());
    connect(&m_singleClick, &QTimer::timeout, this, [this] { run(onTap); });
    // A press through the accessibility bus (or click()) selects at once.
    connect(this, &QAbstractButton::clicked, this, [this] { run(onTap); });
    // update has several overloads, and the cast picks the one without arguments. A count change
    // of any tag repaints the row, which looks up its own number while painting.
    connect(&model, &FontLibraryViewModel::tagFamilyCountsChanged, this,
            qOverload<>(&QWidget::update));
    connect(&shared, &SidebarSharedState::draggingTagChanged, this, [this] {
        // When a drag ends, the drop marker goes even if this row got no leave or drop event. The
        // repaint below is unconditional because the dimming of the source row depends on the same
        // id.
        if (!m_shared.draggingTagId()) {
            setZone(SidebarDropZone::none);
        }
        update();
    });
}

void TagRowView::run(const std::function<void()>& action)
{
    // An owner may leave a handler unset, and calling an empty std::function would throw.
    if (action) {
        action();
    }
}

void TagRowView::setTag(const Tag& tag)
{
    m_tag = tag;
    setAccessibleName(QStringLiteral("#") + tag.name);
    update();
}

void TagRowView::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        setAccessibleDescription(selected ? L("selected") : QString());
        update();
    }
}

qint64 TagRowView::familyCount() const
{
    return m_model.tagFamilyCounts().value(m_tag.id, 0);
}

bool TagRowView::isCountShown() const
{
    // The count is tested as well as the state, so a tag without families shows no badge even when
    // selected.
    return familyCount() > 0 && (m_selected || m_hovered);
}

QSize TagRowView::sizeHint() const
{
    const QFontMetrics fm(SidebarLook::bodyFont(this));
    // The margins and the gap are the ones paintEvent draws with: a name 60 wide asks for 100 plus
    // the glyph column. No room is reserved for the badge, so the name may be elided when it
    // appears.
    return {16 + SidebarLook::tagGlyphColumn + 8 + fm.horizontalAdvance(m_tag.name) + 16,
            SidebarLook::rowHeight(this)};
}

void TagRowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a drag the optional is empty and equals no id, so the row is drawn at full opacity.
    p.setOpacity(m_shared.draggingTagId() == m_tag.id ? 0.4 : 1.0);
    const QRect r = rect();
    const QRectF plate = QRectF(r).adjusted(4, 0, -4, 0);
    QPainterPath shape;
    shape.addRoundedRect(plate, SidebarLook::plateRadius, SidebarLook::plateRadius);
    // Selection wins over hover: a selected row gets the shadow and plate but no hover tint.
    if (m_selected) {
        QPainterPath shadow;
        shadow.addRoundedRect(plate.translated(0, 1), SidebarLook::plateRadius,
                              SidebarLook::plateRadius);
        p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.05f));
        p.fillPath(shape, Palette::textBackground(this));
    } else if (m_hoverLevel > 0) {
        QColor hover = Palette::selectedContentBackground(this);
        // The tint follows the animation, so halfway through, at 0.5, the alpha is 0.14.
        hover.setAlphaF(float(0.28 * m_hoverLevel));
        p.fillPath(shape, hover);
    }

    QFont glyph = SystemFonts::monospaced();
    glyph.setPointSizeF(SidebarLook::bodyFont(this).pointSizeF() + 0.5);
    p.setFont(glyph);
    p.setPen(Palette::tertiaryLabel(this));
    p.drawText(QRect(16, 0, SidebarLook::tagGlyphColumn, r.height()), Qt::AlignCenter,
               QStringLiteral("#"));

    int right = r.width() - 16;
    if (isCountShown()) {
        // The name ends 8 before the badge. In a row 200 wide the edge starts at 184, and a result
        // of 30 from paintBadge moves it to 146.
        right -= SidebarLook::paintBadge(p, r, right, familyCount(), this) + 8;
    }
    const int left = 16 + SidebarLook::tagGlyphColumn + 8;
    p.setFont(SidebarLook::bodyFont(this));
    p.setPen(Palette::label(this));
    const QFontMetrics fm(p.font());
    // In a very narrow row the right edge can fall left of the name's start, so the width is held
    // at 0 or more.
    p.drawText(QRect(left, 0, std::max(0, right - left), r.height()), Qt::AlignVCenter,
               fm.elidedText(m_tag.name, Qt::ElideRight, std::max(0, right - left)));
    SidebarDrops::paintIndicator(p, QRectF(r), m_zone, Palette::activeGreen(), this);
    // The ring is drawn at full strength even on the row dimmed as the drag source.
    p.setOpacity(1);
    SidebarLook::paintKeyboardRing(p, plate, this);
}

void TagRowView::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    // The animation starts from the level reached so far, so a pointer returning while the row is
    // at 0.4 raises it from there without a jump.
    Motion::animate(this, "hover", m_hoverLevel, 1.0, SidebarLook::hoverMs, Motion::easeOut(),
                    [this](double v) {
                        m_hoverLevel = v;
                        update();
                    });
}

void TagRowView::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    Motion::animate(this, "hover", m_hoverLevel, 0.0, SidebarLook::hoverMs, Motion::easeOut(),
                    [this](double v) {
                        m_hoverLevel = v;
                        update();
                    });
}

void TagRowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The base class is not told of a left press, so it never emits clicked on release.
        // Otherwise that signal would run onTap at once and the timer would run it a second time.
        m_pressed = true;
        m_pressPos = event->position().toPoint();
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TagRowView::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: 6 across and 5 down make 11, enough for a start
    // distance of 10.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPos).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    // Cleared before the drag starts, so a release arriving afterwards cannot count as a tap.
    m_pressed = false;
    // The callbacks hold a copy of the id and a guarded pointer instead of the row, so they do not
    // depend on the row still showing this tag.
    const QUuid id = m_tag.id;
    QPointer<SidebarSharedState> shared(&m_shared);
    SidebarDrops::runRowDrag(
        this, TagDragData::contentType(), SidebarDrops::encodeTagDrag(id),
        [shared, id] { shared->setDraggingTagId(id); },
        [shared] {
            if (shared) {
                shared->setDraggingTagId(std::nullopt);
            }
        });
}

void TagRowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Letting go outside the row cancels the tap, though the event is still consumed.
        if (rect().contains(event->position().toPoint())) {
            m_singleClick.start();
        }
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void TagRowView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The events come as press, release, double click, release. The first release started the
    // timer, which is stopped here, and the second finds m_pressed false and cannot start it
    // again.
    m_singleClick.stop();
    m_pressed = false;
    event->accept();
    run(onRename);
}

QMenu* TagRowView::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sidebarTagMenu"));
    menu->setAccessibleName(L("Tag actions"));
    const QColor tint = Palette::label(parent);
    QAction* rename =
        menu->addAction(Icons::tintedIcon(QStringLiteral("pencil"), tint), L("Rename"));
    connect(rename, &QAction::triggered, this, [this] { run(onRename); });
    menu->addSeparator();
    // Without this entry two separators meet, which QMenu by default shows as one.
    if (familyCount() > 0) {
        QAction* clear = menu->addAction(L("Clear tag"));
        connect(clear, &QAction::triggered, this, [this] { run(onClear); });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(
        Icons::tintedIcon(QStringLiteral("trash"), Palette::destructiveRed()), L("Delete tag"));
    connect(remove, &QAction::triggered, this, [this] { run(onDelete); });
    menu->addSeparator();
    QAction* add = menu->addAction(Icons::tintedIcon(QStringLiteral("plus"), tint), L("New Tag"));
    connect(add, &QAction::triggered, this, [this] { run(onNewTag); });
    return menu;
}

void TagRowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    // popup returns at once, so the menu has to delete itself on closing. Otherwise each one would
    // stay a child of the row for as long as the row lives.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TagRowView::setZone(SidebarDropZone zone)
{
    if (zone != m_zone) {
        m_zone = zone;
        update();
    }
}

SidebarDropZone TagRowView::zoneFor(const QDropEvent* event) const
{
    return SidebarDrops::tagRowZone(event->mimeData(), m_shared.draggingTagId(), m_tag.id,
                                    event->position().y(), height());
}

void TagRowView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TagRowView::dragMoveEvent(QDragMoveEvent* event)
{
    const SidebarDropZone zone = zoneFor(event);
    setZone(zone);
    SidebarDrops::acceptForZone(event, zone);
}

void TagRowView::dragLeaveEvent(QDragLeaveEvent*)
{
    setZone(SidebarDropZone::none);
}

void TagRowView::dropEvent(QDropEvent* event)
{
    // Copied first, because clearing the marker on the next line also resets m_zone.
    const SidebarDropZone zone = m_zone;
    setZone(SidebarDropZone::none);
    if (zone == SidebarDropZone::none) {
        event->ignore();
        return;
    }
    if (zone == SidebarDropZone::center) {
        const QList<Font> fonts = SidebarDrops::droppedFonts(event->mimeData());
        if (fonts.isEmpty()) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // Known fonts join the tag at once; files are imported into the library with it.
        m_model.dropFontsOnTag(fonts, m_tag.id);
        return;
    }
    // Zones other than none and center are reorders, so the data must hold a tag id.
    const std::optional<QUuid> dragged =
        SidebarDrops::decodeTagDrag(event->mimeData()->data(TagDragData::contentType()));
    if (!dragged) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    FontLibraryViewModel* model = &m_model;
    QPointer<SidebarSharedState> shared(&m_shared);
    const QUuid target = m_tag.id;
    // Above puts the dragged tag before this one; any other zone left here puts it after.
    const bool before = zone == SidebarDropZone::above;
    // After the drop has returned: the move reorders these very rows.
    QMetaObject::invokeMethod(
        model,
        [model, shared, dragged = *dragged, target, before] {
            model->moveTag(dragged, target, before);
            if (shared) {
                shared->setDraggingTagId(std::nullopt);
            }
        },
        Qt::QueuedConnection);
}

} // namespace vantyr
