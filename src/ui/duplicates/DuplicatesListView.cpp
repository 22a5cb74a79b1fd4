/*
 * Shows the duplicate groups in a scrolling list with a small pool of row widgets, and builds the
 * screen around that list. Each group sits at its index times a fixed stride, so the scroll
 * position decides which groups need a widget. layoutRows() assigns pooled rows to groups through
 * m_bound, which runs parallel to m_pool, and bind() fills them; new groups, resizing and
 * scrolling all end there. Keyboard moves scroll first, so that the target row exists before it
 * takes the focus. Toggles go up through callbacks, and the resulting choice comes back down
 * through setChoice().
 */
#include "ui/duplicates/DuplicatesListView.h"

#include "system/Localization.h"
#include "ui/duplicates/ByteCountFormat.h"
#include "ui/duplicates/DuplicateRow.h"
#include "ui/duplicates/DuplicatesView.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// A row plus the hairline below it. Were a row 60 pixels high, the stride would be 61 and group 3
// would start at 183.
constexpr int rowStride = DuplicateRow::rowHeight + 1;
constexpr double cornerRadius = 10;
constexpr int sideInset = 28;

// Rounds the corners of what it covers and draws the list's hairline border over it: the
// corners outside the rounded rectangle take the sheet's background. While the keyboard is in
// the list, the focus ring runs along the same rounded edge.
class RoundedFrame : public QWidget {
public:
    explicit RoundedFrame(QWidget* content, QWidget* parent)
        : QWidget(parent)
        , m_content(content)
        , m_overlay(new Overlay(content, this))
    {
        // The content becomes a child after the overlay was created and so lands above it; raise()
        // below puts the overlay back on top. From here on the frame owns the content.
        content->setParent(this);
        // The overlay gets no focus events of the content, so the frame watches for them and
        // repaints the ring.
        content->installEventFilter(this);
        // The overlay covers the whole list; without this it would take the clicks and wheel turns
        // meant for the rows.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay->setFocusPolicy(Qt::NoFocus);
        m_overlay->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // There is no layout here: both children are given the full area by hand, so that they
        // overlap exactly.
        m_content->setGeometry(rect());
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_overlay->update();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    class Overlay : public QWidget {
    public:
        Overlay(const QWidget* content, QWidget* parent)
            : QWidget(parent)
            , m_content(content)
        {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds = QRectF(rect());
            QPainterPath rounded;
            rounded.addRoundedRect(bounds, cornerRadius, cornerRadius);
            QPainterPath outside;
            outside.addRect(bounds);
            // The rectangle minus the rounded rectangle leaves only the four corner pieces, which
            // hide the square corners of the list beneath.
            p.fillPath(outside.subtracted(rounded), Palette::windowBackground(this));
            QPainterPath border;
            // A one-pixel pen is centred on its path, so insetting by half a pixel keeps the whole
            // line inside the widget. The radius shrinks by the same half, to 9.5, to keep the
            // curve parallel to the edge.
            border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                                  cornerRadius - 0.5);
            p.setPen(QPen(Palette::borderGray(this), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(border);
            if (AppStyle::showsFocusRing(m_content)) {
                FocusRing::draw(p, bounds, cornerRadius, this);
            }
        }

    private:
        const QWidget* m_content;
    };

    QWidget* m_content;
    Overlay* m_overlay;
};

} // namespace

// ---- The rows

DuplicateGroupList::DuplicateGroupList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("duplicateGroupList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(rowStride / 2);
    // paintEvent() fills the background itself.
    viewport()->setAutoFillBackground(false);
    // The keyboard stops here to scroll the groups with the arrows and the page keys.
    setAccessibleName(L("Fonts in more than one place"));
}

void DuplicateGroupList::setGroups(const QList<DuplicateGroup>& groups,
                                   const QHash<QString, PreviewFont>& nameFonts)
{
    // m_ids is kept index for index with m_groups, so both change together and before the scroll
    // range does: a new range can move the scroll bar, which lays out rows at once.
    m_groups = groups;
    m_ids.clear();
    for (const DuplicateGroup& group : groups) {
        m_ids.append(group.id());
    }
    m_nameFonts = nameFonts;
    // The old indexes point into the previous list. Clearing them makes layoutRows() bind every
    // row it needs again, even where the index stays the same.
    m_bound.fill(-1);
    updateScrollRange();
    layoutRows();
}

void DuplicateGroupList::setChoice(const QSet<QString>& skipped,
                                   const QHash<QString, QList<DuplicateCopy>>& removingByGroup)
{
    m_skipped = skipped;
    m_removing = removingByGroup;
    // Only bound rows are filled again. The others read m_skipped and m_removing when they are
    // next bound.
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_bound[i] >= 0) {
            bind(m_pool[i], m_bound[i]);
        }
    }
}

int DuplicateGroupList::contentHeight() const
{
    // The last row has no hairline below it: three rows of 60 with a stride of 61 make 3 * 61 - 1
    // = 182.
    return m_groups.isEmpty() ? 0 : int(m_groups.size()) * rowStride - 1;
}

void DuplicateGroupList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content that fits gives the range 0 to 0, which hides the bar. A shrinking range can also
    // lower the current value, so layoutRows() must read the value after this.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void DuplicateGroupList::bind(DuplicateRow* row, qsizetype index)
{
    const DuplicateGroup& group = m_groups.at(index);
    const QString& id = m_ids.at(index);
    const auto face = m_nameFonts.constFind(id);
    // A group without an entry in m_nameFonts is passed on with no preview font. Its tick is on
    // unless the group is skipped.
    row->setContent(
        group, face == m_nameFonts.constEnd() ? std::nullopt : std::optional<PreviewFont>(*face),
        m_removing.value(id), !m_skipped.contains(id));
    // The capture copies the id, although `id` is a reference into m_ids, so the callback outlives
    // a later setGroups(). Each bind replaces the callback, so a reused row reports the group it
    // shows now.
    row->onToggle = [this, id] {
        if (onToggle) {
            onToggle(id);
        }
    };
}

void DuplicateGroupList::layoutRows()
{
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // Rows cut by an edge count as in view. With a stride of 61, a scroll value of 100 and a
    // height of 200, first is 1 and last is 300 / 61 = 4, so four rows are needed. Without groups
    // last is -1 and none are needed.
    const qsizetype first = std::max(0, top / rowStride);
    const qsizetype last = std::min<qsizetype>(m_groups.size() - 1, (top + height) / rowStride);
    const qsizetype needed = last >= first ? last - first + 1 : 0;
    // The row with the keyboard keeps its group, scrolled out of view or not: the keyboard stays
    // on that group until it moves.
    qsizetype keyboardRow = -1;
    const QWidget* focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < m_pool.size() && focus; ++i) {
        if (m_bound[i] >= 0 && m_pool[i]->isAncestorOf(focus)) {
            keyboardRow = i;
        }
    }
    // Only a keyboard row outside the range needs a widget on top of the needed ones; inside it,
    // the row is matched like any other.
    const bool keyboardOutside =
        keyboardRow >= 0 && (m_bound[keyboardRow] < first || m_bound[keyboardRow] > last);
    // The pool grows to the largest number needed so far and doesn't shrink. The viewport owns the
    // rows.
    while (m_pool.size() < needed + (keyboardOutside ? 1 : 0)) {
        auto* row = new DuplicateRow(viewport());
        for (QAbstractButton* control : {row->toggleButton(), row->showButton()}) {
            // Tab walks the groups through the list, which knows their order; the window's own
            // order knows only the rows that happen to exist.
            control->setFocusPolicy(Qt::ClickFocus);
            // Key presses on either control go through eventFilter() to walkRows().
            control->installEventFilter(this);
        }
        m_pool.append(row);
        m_bound.append(-1);
    }
    // A row keeps its group while that group stays in view, so scrolling binds only the rows
    // that come in.
    QList<bool> taken(needed, false);
    QList<qsizetype> freeRows;
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        const qsizetype index = m_bound[i];
        if (i == keyboardRow && keyboardOutside) {
            continue;
        }
        // The check of `taken` allows one row per group; a second row bound to the same group
        // would be freed for reuse.
        if (index >= first && index <= last && !taken[index - first]) {
            taken[index - first] = true;
        } else {
            freeRows.append(i);
        }
    }
    for (qsizetype index = first; index <= last; ++index) {
        if (taken[index - first]) {
            continue;
        }
        // This can't run dry: the pool holds at least `needed` rows besides a keyboard row kept
        // outside, and each row that stays put also settles one index.
        const qsizetype i = freeRows.takeFirst();
        m_bound[i] = index;
        bind(m_pool[i], index);
    }
    for (qsizetype i : freeRows) {
        // Spare rows are unbound as well as hidden, so that lookups by group pass over them.
        m_bound[i] = -1;
        m_pool[i]->hide();
    }
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_bound[i] < 0) {
            continue;
        }
        DuplicateRow* row = m_pool[i];
        // Positions are relative to the viewport, so a row cut off at the top has a negative y. A
        // keyboard row kept outside is placed beyond the edge but still shown, since hiding it
        // would make Qt move the focus away.
        row->setGeometry(0, int(m_bound[i]) * rowStride - top, viewport()->width(),
                         DuplicateRow::rowHeight);
        row->show();
    }
    // The hairlines are painted on the viewport, not by the rows, and have to move along with
    // them.
    viewport()->update();
}

QList<DuplicateRow*> DuplicateGroupList::visibleRows() const
{
    // Reuse leaves the pool in no particular order, so the rows are sorted by the group they show.
    QList<QPair<qsizetype, DuplicateRow*>> rows;
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_bound[i] >= 0) {
            rows.append({m_bound[i], m_pool[i]});
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DuplicateRow*> out;
    for (const auto& [index, row] : rows) {
        out.append(row);
    }
    return out;
}

DuplicateRow* DuplicateGroupList::rowFor(const QString& groupID) const
{
    // Finds bound rows only: null means that the group has no widget at the moment, not that it is
    // unknown.
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (m_bound[i] >= 0 && m_ids.at(m_bound[i]) == groupID) {
            return m_pool[i];
        }
    }
    return nullptr;
}

void DuplicateGroupList::scrollToGroup(qsizetype index)
{
    // Scrolls by the least that shows the whole row, and not at all if it already is in view. With
    // rows of 60, a stride of 61, a viewport of 200 and the value 0, group 4 spans 244 to 304, so
    // the value becomes 104.
    const int top = int(index) * rowStride;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + DuplicateRow::rowHeight > bar->value() + viewport()->height()) {
        bar->setValue(top + DuplicateRow::rowHeight - viewport()->height());
    }
}

void DuplicateGroupList::focusGroup(qsizetype index, Part part, Qt::FocusReason reason)
{
    if (index < 0 || index >= m_groups.size()) {
        return;
    }
    // Must come before rowFor(): a changed scroll value lays out the rows at once, which gives the
    // group its widget. An index outside the list was turned away above, so callers may pass one
    // for an empty list.
    scrollToGroup(index);
    if (DuplicateRow* row = rowFor(m_ids.at(index))) {
        (part == Part::toggle ? row->toggleButton() : row->showButton())->setFocus(reason);
    }
}

std::optional<std::pair<qsizetype, DuplicateGroupList::Part>>
DuplicateGroupList::keyboardPlace() const
{
    // The place is read from the application's focus rather than stored, so it can't go stale. It
    // is empty when the focus is elsewhere, the list itself included.
    const QWidget* focus = QApplication::focusWidget();
    for (qsizetype i = 0; i < m_pool.size() && focus; ++i) {
        if (m_bound[i] < 0) {
            continue;
        }
        if (focus == m_pool[i]->toggleButton()) {
            return std::pair{m_bound[i], Part::toggle};
        }
        if (focus == m_pool[i]->showButton()) {
            return std::pair{m_bound[i], Part::show};
        }
    }
    return std::nullopt;
}

bool DuplicateGroupList::focusNextPrevChild(bool next)
{
    // Qt passes Tab on a row's control up through its parents to this method. With two groups the
    // order is the list, tick box and button of group 0, tick box and button of group 1, then the
    // next control of the window; Shift+Tab goes the same way back. The result tells whether the
    // focus was moved.
    const qsizetype count = m_groups.size();
    if (hasFocus()) {
        if (next && count > 0) {
            focusGroup(0, Part::toggle, Qt::TabFocusReason);
            return true;
        }
        // Shift+Tab on the list goes backwards out of it, and an empty list is left in both
        // directions.
        return leave(next);
    }
    const std::optional<std::pair<qsizetype, Part>> place = keyboardPlace();
    if (!place) {
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    const auto [index, part] = *place;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (next) {
        if (part == Part::toggle) {
            focusGroup(index, Part::show, reason);
        } else if (index + 1 < count) {
            focusGroup(index + 1, Part::toggle, reason);
        } else {
            return leave(true);
        }
        return true;
    }
    if (part == Part::show) {
        focusGroup(index, Part::toggle, reason);
    } else if (index > 0) {
        focusGroup(index - 1, Part::show, reason);
    } else {
        // setFocus() can call focusInEvent() before it returns. Without the flag that would look
        // like Shift+Tab from behind the list and send the keyboard to the last group.
        m_backFromRows = true;
        setFocus(reason);
        m_backFromRows = false;
    }
    return true;
}

bool DuplicateGroupList::leave(bool next)
{
    QWidget* w = this;
    // The row controls are in the window's focus chain too, so the walk has to step over them. It
    // ends on coming back to the list, and the fixed limit ends it even if the chain never does.
    for (int i = 0; i < 10000; ++i) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this) {
            break;
        }
        // Skips the list's own children, widgets of other windows and those that hand their focus
        // to another widget.
        if (isAncestorOf(w) || w->window() != window() || w->focusProxy()) {
            continue;
        }
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(window())) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void DuplicateGroupList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Shift+Tab from the control after the list comes to its last group, as Tab left it there:
    // after the turn, as Qt tells screen readers of the list itself once it has the focus, and
    // the group is what they should hear last.
    if (event->reason() == Qt::BacktabFocusReason && !m_backFromRows && !m_groups.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the queued call runs later, when the focus may have moved
                // on or the groups may have been replaced.
                if (hasFocus() && !m_groups.isEmpty()) {
                    focusGroup(m_groups.size() - 1, Part::show, Qt::BacktabFocusReason);
                }
            },
            Qt::QueuedConnection);
    }
}

bool DuplicateGroupList::walkRows(const QKeyEvent* event)
{
    const std::optional<std::pair<qsizetype, Part>> place = keyboardPlace();
    // Keys with a modifier are left to others. The keypad flag is let through, as arrow keys can
    // carry it without any modifier being held.
    if (!place || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    const auto [index, part] = *place;
    const qsizetype last = m_groups.size() - 1;
    // At least one, so that the page keys still move in a viewport lower than a row. With a height
    // of 300 and a stride of 61 a page is 4 groups: Page Down goes from group 2 to 6, or to the
    // last group if that comes first.
    const qsizetype page = std::max(1, viewport()->height() / rowStride);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Up:
        focusGroup(std::max<qsizetype>(0, index - 1), part);
        return true;
    case Qt::Key_Down:
        focusGroup(std::min(last, index + 1), part);
        return true;
    case Qt::Key_PageUp:
        focusGroup(std::max<qsizetype>(0, index - page), part);
        return true;
    case Qt::Key_PageDown:
        focusGroup(std::min(last, index + page), part);
        return true;
    case Qt::Key_Home:
        focusGroup(0, part);
        return true;
    case Qt::Key_End:
        focusGroup(last, part);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Right means the button in a left-to-right layout and the tick box in a right-to-left
        // one; Left is the reverse.
        focusGroup(index,
                   (event->key() == Qt::Key_Right) != rightToLeft ? Part::show : Part::toggle);
        return true;
    default:
        return false;
    }
}

bool DuplicateGroupList::eventFilter(QObject* watched, QEvent* event)
{
    // A handled key stops here, even at either end of the list where the group stays the same, so
    // the button doesn't act on it too.
    if (event->type() == QEvent::KeyPress && walkRows(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void DuplicateGroupList::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Palette::controlBackground(this));
    const int top = verticalScrollBar()->value();
    // Starts at the first row in view and stops below the viewport, so the cost doesn't grow with
    // the list. `i + 1` leaves out the line after the last group.
    for (qsizetype i = std::max(0, top / rowStride); i + 1 < m_groups.size(); ++i) {
        const int y = int(i) * rowStride + DuplicateRow::rowHeight - top;
        if (y > viewport()->height()) {
            break;
        }
        p.fillRect(QRect(0, y, viewport()->width(), 1), Palette::borderGray(this));
    }
}

void DuplicateGroupList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The range comes first, since it can change the scroll value that the rows are placed by.
    updateScrollRange();
    layoutRows();
}

void DuplicateGroupList::scrollContentsBy(int, int)
{
    // The distances aren't needed: rows are placed from the scroll bar's current value.
    layoutRows();
}

// ---- The screen

DuplicatesListView::DuplicatesListView(const QList<DuplicateGroup>& groups,
                                       const QHash<QString, PreviewFont>& nameFonts,
                                       QWidget* parent)
    : QWidget(parent)
    , m_groups(groups)
{
    // Header, list and footer are stacked, and only the list's holder has a stretch, so it takes
    // all the spare height.
    setObjectName(QStringLiteral("duplicatesList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(sideInset, 24, sideInset, 18);
    headerLayout->setSpacing(4);
    m_title = new QLabel(L("Duplicates"), header);
    m_title->setObjectName(QStringLiteral("duplicatesTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setAccessibleName(m_title->text());
    // clang-format off
    m_subtitle = new QLabel(Lf("%d %@ in more than one place. Each stays in the library, the extra files move to the Trash.", groups.size(), Lplural(groups.size(), "dup_fonts")), header);
    // clang-format on
    m_subtitle->setObjectName(QStringLiteral("duplicatesSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setTextFormat(Qt::PlainText);
    Palette::pin(m_subtitle, {QPalette::WindowText}, Palette::secondaryLabel);
    m_subtitle->setAccessibleName(m_subtitle->text());
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    layout->addWidget(header);

    m_list = new DuplicateGroupList();
    m_list->setGroups(groups, nameFonts);
    // The member is read when a toggle happens, so the owner may set or replace it after
    // construction.
    m_list->onToggle = [this](const QString& id) {
        if (onToggle) {
            onToggle(id);
        }
    };
    auto* frameHolder = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frameHolder);
    frameLayout->setContentsMargins(sideInset, 0, sideInset, 0);
    frameLayout->addWidget(new RoundedFrame(m_list, frameHolder));
    layout->addWidget(frameHolder, 1);

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(sideInset, 18, sideInset, 22);
    footerLayout->setSpacing(10);
    m_freed = new QLabel(footer);
    m_freed->setObjectName(QStringLiteral("duplicatesFreed"));
    // Rich text lets one label hold two styles; setChoice() therefore escapes the parts it
    // inserts.
    m_freed->setTextFormat(Qt::RichText);
    m_cancel = new StyledButton(StyledButton::Kind::secondary, L("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("duplicatesCancel"));
    m_cancel->setButtonSize(ButtonSize::large);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (onCancel) {
            onCancel();
        }
    });
    // Created without a text: updateMoveButton() gives it one on the first setChoice() or
    // setCanTrash().
    m_move = new StyledButton(StyledButton::Kind::primary, QString(), footer);
    m_move->setObjectName(QStringLiteral("duplicatesMove"));
    m_move->setButtonSize(ButtonSize::large);
    m_move->setDefault(true);
    // updateMoveButton() casts the button's effect to this type, so the two have to change
    // together.
    m_move->setGraphicsEffect(new QGraphicsOpacityEffect(m_move));
    connect(m_move, &QAbstractButton::clicked, this, [this] {
        if (m_move->isEnabled() && onTrash) {
            onTrash();
        }
    });
    footerLayout->addWidget(m_freed);
    footerLayout->addStretch(1);
    footerLayout->addWidget(m_cancel);
    footerLayout->addWidget(m_move);
    layout->addWidget(footer);
}

void DuplicatesListView::setChoice(const QSet<QString>& skipped, const QList<DuplicatePair>& plan)
{
    m_list->setChoice(skipped, removingByGroup(m_groups, skipped, plan));
    m_planSize = plan.size();
    QList<QUrl> files;
    for (const DuplicatePair& pair : plan) {
        files.append(pair.trash);
    }
    // Computed from the sizes recorded in the groups, without looking at the disk.
    m_freedBytes = recordedSize(m_groups, files);
    if (plan.isEmpty()) {
        m_freed->clear();
        m_freed->hide();
    } else {
        const QString secondary = Palette::secondaryLabel(this).name(QColor::HexArgb);
        m_freed->setText(QStringLiteral("<span style=\"color:%1\">%2</span> <b>%3</b>")
                             .arg(secondary, L("Frees up").toHtmlEscaped(),
                                  fileByteCount(m_freedBytes).text().toHtmlEscaped()));
        // The label's own text contains markup, so screen readers get a plain version.
        m_freed->setAccessibleName(L("Frees up") + QLatin1Char(' ') +
                                   fileByteCount(m_freedBytes).text());
        m_freed->show();
    }
    updateMoveButton();
}

void DuplicatesListView::setCanTrash(bool canTrash)
{
    m_canTrash = canTrash;
    updateMoveButton();
}

void DuplicatesListView::updateMoveButton()
{
    m_move->setText(m_planSize > 0 ? Lf("Move %d %@ to the Trash", m_planSize,
                                        DuplicatesView::filesWord(m_planSize))
                                   : L("Nothing to remove"));
    // Both conditions count, but the text follows the plan alone: with three files planned and
    // canTrash false, the button still names the three files, disabled and faded.
    const bool enabled = m_planSize > 0 && m_canTrash;
    m_move->setEnabled(enabled);
    static_cast<QGraphicsOpacityEffect*>(m_move->graphicsEffect())->setOpacity(enabled ? 1.0 : 0.4);
    m_move->updateGeometry();
}

QHash<QString, QList<DuplicateCopy>>
DuplicatesListView::removingByGroup(const QList<DuplicateGroup>& groups,
                                    const QSet<QString>& skipped, const QList<DuplicatePair>& plan)
{
    // Sets make each lookup quick. If a file is in groups A and B and the plan trashes it, it is
    // listed under A; with A skipped it is listed under B.
    QSet<QUrl> trashed;
    for (const DuplicatePair& pair : plan) {
        trashed.insert(pair.trash);
    }
    QSet<QUrl> listed;
    QHash<QString, QList<DuplicateCopy>> removing;
    for (const DuplicateGroup& group : groups) {
        const QString id = group.id();
        if (skipped.contains(id) || group.copies.isEmpty()) {
            continue;
        }
        // This creates the entry even if no copy ends up in it, so a group that takes part can
        // have an empty list, while a skipped one has none.
        QList<DuplicateCopy>& entry = removing[id];
        for (const DuplicateCopy& copy : group.removableCopies(group.copies.first().url)) {
            if (trashed.contains(copy.url) && !listed.contains(copy.url)) {
                listed.insert(copy.url);
                entry.append(copy);
            }
        }
    }
    return removing;
}

qint64 DuplicatesListView::recordedSize(const QList<DuplicateGroup>& groups,
                                        const QList<QUrl>& files)
{
    QHash<QUrl, qint64> sizes;
    for (const DuplicateGroup& group : groups) {
        for (const DuplicateCopy& copy : group.copies) {
            // The first size wins. If file a is recorded with 100 and later with 120, asking for
            // a, a and an unknown file gives 100 + 100 + 0 = 200.
            if (!sizes.contains(copy.url)) {
                sizes.insert(copy.url, copy.fileSize);
            }
        }
    }
    qint64 total = 0;
    for (const QUrl& file : files) {
        total += sizes.value(file, 0);
    }
    return total;
}

} // namespace vantyr
