/*
 * Paints the list's column titles and turns clicks and keys on them into sort requests to the
 * coordinator. The coordinator owns the order; the header asks it for the sorted column and
 * direction whenever it paints or describes a title. `chevronOrigin` is both the place of the
 * chevron and the test for whether a column shows the order, so painting, descriptions and
 * announcements agree. `sortChanged` has to be called after the order changes, to repaint and to
 * tell screen readers. Logical indexes double as positions in `ListColumns::all()`.
 */
#include "ui/list/FlatHeaderView.h"

#include "system/Localization.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"
#include "ui/list/ListColumns.h"
#include "ui/list/ListCoordinator.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantyr {

namespace {
// The title line: the lower 22 pixels of the band, 2 above its bottom line.
QRectF titleFrame(const QRect& section)
{
    // `bottom()` is the last row inside the rectangle, hence the + 1. In a band of 40 it is 39, so
    // the title runs from 16 to 38 and the line is painted on row 39.
    return QRectF(section.left(), section.bottom() + 1 - 24, section.width(), 22);
}
} // namespace

FlatHeaderView::FlatHeaderView(ListCoordinator& coordinator, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("fontListHeader"));
    setSectionsClickable(true);
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    setHighlightSections(false);
    setFixedHeight(height);
    setMinimumSectionSize(20);
    // Tab reaches it; a click sorts without taking the keyboard from where it is.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(L("Column headers"));
    // The keyboard emits the same signal from `keyPressEvent`, so both ways of sorting end here.
    connect(this, &QHeaderView::sectionClicked, this,
            [this](int logicalIndex) { m_coordinator.headerClicked(logicalIndex); });
}

bool FlatHeaderView::isSortable(int logicalIndex) const
{
    // The range is tested first because `at` must not be called with an index outside the list.
    return logicalIndex >= 0 && logicalIndex < ListColumns::all().size() &&
           ListColumns::sortModeByColumn().contains(ListColumns::all().at(logicalIndex).id);
}

QList<int> FlatHeaderView::sortableShown() const
{
    QList<int> shown;
    // Goes by visual position, so the result is in the order the arrow keys walk.
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (!isSectionHidden(logical) && isSortable(logical)) {
            shown.append(logical);
        }
    }
    return shown;
}

int FlatHeaderView::keyboardSection() const
{
    const QList<int> shown = sortableShown();
    // The remembered title counts only while it is shown and sortable; once its column is hidden,
    // the choice below takes over.
    if (shown.contains(m_keyboardSection)) {
        return m_keyboardSection;
    }
    // The column that shows the order, else the first sortable one.
    if (const std::optional<QString> sorted = m_coordinator.sortColumn()) {
        for (int logical : shown) {
            if (ListColumns::all().at(logical).id == *sorted) {
                return logical;
            }
        }
    }
    return shown.value(0, -1);
}

QString FlatHeaderView::sortDescription(int logicalIndex) const
{
    // A column that is sorted but hidden has no chevron and so gets no description either.
    if (!chevronOrigin(logicalIndex)) {
        return {};
    }
    return m_coordinator.sortAscending() ? L("Sorted ascending") : L("Sorted descending");
}

QAccessibleInterface* FlatHeaderView::titleInterface(int logicalIndex) const
{
    // The title's interface is the header's child at its place among the titled columns.
    QAccessibleInterface* header =
        QAccessible::queryAccessibleInterface(const_cast<FlatHeaderView*>(this));
    for (int i = 0; header && i < header->childCount(); ++i) {
        QAccessibleInterface* title = header->child(i);
        // Matched by accessible name, so the children have to report the same text as `title`
        // returns.
        if (title && title->text(QAccessible::Name) == this->title(logicalIndex)) {
            return title;
        }
    }
    return nullptr;
}

void FlatHeaderView::setKeyboardSection(int logicalIndex)
{
    m_keyboardSection = logicalIndex;
    // The whole viewport is repainted, as the ring leaves one title and appears on another.
    viewport()->update();
    announceKeyboardSection();
}

void FlatHeaderView::announceKeyboardSection()
{
    const int logicalIndex = keyboardSection();
    // The focus is tested again here because the call queued by `focusInEvent` may run after the
    // keyboard has moved on.
    if (!hasFocus() || logicalIndex < 0 || !QAccessible::isActive()) {
        return;
    }
    if (QAccessibleInterface* title = titleInterface(logicalIndex)) {
        QAccessibleEvent focus(title, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void FlatHeaderView::sortChanged()
{
    viewport()->update();
    // Stays empty when no shown column carries the order.
    std::optional<std::pair<int, bool>> now;
    for (int logical = 0; logical < count(); ++logical) {
        if (chevronOrigin(logical)) {
            now = std::pair{logical, m_coordinator.sortAscending()};
        }
    }
    if (now == m_toldSort) {
        return;
    }
    // Stored before the test for an active screen reader, so that one started later is told of
    // changes from the current order and not from an old one.
    const std::optional<std::pair<int, bool>> before = std::exchange(m_toldSort, now);
    if (!QAccessible::isActive()) {
        return;
    }
    // Going from column 2 to column 3 tells both titles, as one loses its description and the
    // other gains it; turning column 2 round tells it once.
    QList<int> changed;
    for (const auto& told : {before, now}) {
        if (told && !changed.contains(told->first)) {
            changed.append(told->first);
        }
    }
    for (int logical : changed) {
        if (QAccessibleInterface* title = titleInterface(logical)) {
            QAccessibleEvent event(title, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void FlatHeaderView::focusInEvent(QFocusEvent* event)
{
    QHeaderView::focusInEvent(event);
    // Fixes the title chosen by default, so that the ring stays on it if the order moves to
    // another column.
    m_keyboardSection = keyboardSection();
    viewport()->update();
    // After the turn that brought the keyboard here: Qt tells screen readers of the header itself
    // once it has the focus, and the title is what they should hear last.
    QMetaObject::invokeMethod(
        this, [this] { announceKeyboardSection(); }, Qt::QueuedConnection);
}

void FlatHeaderView::focusOutEvent(QFocusEvent* event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void FlatHeaderView::keyPressEvent(QKeyEvent* event)
{
    const QList<int> shown = sortableShown();
    const qsizetype at = shown.indexOf(keyboardSection());
    // Keys of the number pad carry a modifier of their own, which is masked out so that its Enter
    // and arrows work too. Shift, Ctrl and the like go to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || at < 0) {
        QHeaderView::keyPressEvent(event);
        return;
    }
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Forward means a higher visual position: Right in a left-to-right layout, Left in a
        // right-to-left one.
        const bool forward = (event->key() == Qt::Key_Right) != rightToLeft;
        const qsizetype next = at + (forward ? 1 : -1);
        // No wrapping: at either end the key is taken but the title stays.
        if (next >= 0 && next < shown.size()) {
            setKeyboardSection(shown.at(next));
        }
        break;
    }
    case Qt::Key_Down:
        // The rows lie below the titles.
        if (QWidget* rows = parentWidget()) {
            rows->setFocus(Qt::TabFocusReason);
        }
        break;
    // Taken without effect, so that the key does not travel on to the parent.
    case Qt::Key_Up:
        break;
    case Qt::Key_Home:
        setKeyboardSection(shown.first());
        break;
    case Qt::Key_End:
        setKeyboardSection(shown.last());
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key would otherwise turn the order round with each repeat.
        if (!event->isAutoRepeat()) {
            Q_EMIT sectionClicked(shown.at(at));
        }
        break;
    default:
        QHeaderView::keyPressEvent(event);
        // Returns before `accept` below, leaving it to the base class whether the key was used.
        return;
    }
    event->accept();
}

QSize FlatHeaderView::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), height};
}

QFont FlatHeaderView::titleFont() const
{
    QFont font = QApplication::font();
    // `chevronOrigin` measures titles with this same font, so a change here moves the chevron
    // along with the text.
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

QString FlatHeaderView::title(int logicalIndex) const
{
    return model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
}

QRect FlatHeaderView::sectionRect(int logicalIndex) const
{
    // The viewport position takes scrolling into account, so the left edge can be negative.
    return QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex),
                 viewport()->height());
}

std::optional<QPointF> FlatHeaderView::chevronOrigin(int logicalIndex) const
{
    const std::optional<QString> sorted = m_coordinator.sortColumn();
    if (!sorted || logicalIndex < 0 || logicalIndex >= ListColumns::all().size() ||
        ListColumns::all().at(logicalIndex).id != *sorted || isSectionHidden(logicalIndex)) {
        return std::nullopt;
    }
    const QRect r = sectionRect(logicalIndex);
    const double w = QFontMetricsF(titleFont()).horizontalAdvance(title(logicalIndex));
    // The chevron stands 6 pixels after the text, but starts no later than 13 before the section's
    // end. In a section from 100, 80 wide, a title of 40 puts it at 158; one of 60 would give 178
    // and is held at 167, where its 7 pixels end 6 short of the edge.
    const double x0 = std::round(std::min(r.left() + titleInset + w + 6, r.right() + 1 - 13.0));
    return QPointF(x0, std::round(titleFrame(r).center().y()));
}

void FlatHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect bounds = viewport()->rect();
    painter.fillRect(bounds, Palette::isDark(this) ? QColor(30, 30, 32) : QColor(251, 251, 251));
    painter.fillRect(QRect(0, bounds.bottom(), bounds.width(), 1), Palette::separator(this));
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical)) {
            continue;
        }
        const QRect r = sectionRect(logical);
        // Sections scrolled wholly out of view are skipped.
        if (r.right() < 0 || r.left() > bounds.right()) {
            continue;
        }
        const QRectF t = titleFrame(r);
        if (logical != 0) {
            // The separator takes the last pixel column of the section before, 14 high around the
            // title's centre.
            painter.fillRect(QRectF(r.left() - 1, t.center().y() - 7, 1, 14),
                             Palette::separator(this));
        }
        const QString text = title(logical);
        if (!text.isEmpty()) {
            painter.setPen(Palette::secondaryLabel(this));
            const QRectF textRect = t.adjusted(titleInset, 0, -titleInset, 0);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, int(textRect.width())));
        }
        if (const std::optional<QPointF> origin = chevronOrigin(logical)) {
            const bool ascending = m_coordinator.sortAscending();
            // y grows downwards, so the ascending tip has the smaller value: around a centre of 27
            // the tip is at 25.25 and the base at 28.75.
            const double tip = ascending ? origin->y() - 1.75 : origin->y() + 1.75;
            const double base = ascending ? origin->y() + 1.75 : origin->y() - 1.75;
            QPainterPath chevron;
            chevron.moveTo(origin->x(), base);
            chevron.lineTo(origin->x() + 3.5, tip);
            chevron.lineTo(origin->x() + 7, base);
            // Saved and restored so that antialiasing and the round pen do not carry over to the
            // sections painted next.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Palette::secondaryLabel(this), 1.5, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(chevron);
            painter.restore();
        }
        if (logical == keyboardSection() && AppStyle::showsFocusRing(this)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            FocusRing::draw(
                painter, QRectF(r.left() + 4, t.top() - 3, r.width() - 8, t.height() + 6), 6, this);
            painter.restore();
        }
    }
}

} // namespace vantyr
