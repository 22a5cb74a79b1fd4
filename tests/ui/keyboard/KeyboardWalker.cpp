/*
 * Presses real keys in the running program and records, as lines of text, where the keyboard goes
 * wrong. checkLayer() opens a window or sheet, puts it on m_layers, has walkAndCheck() Tab through
 * it, closes it and looks where the keyboard returns. Keys go through press(), which takes a
 * snapshot of what the layer says, marks the event log, sends the key, settles and lets
 * checkHeard() compare snapshot, log and present state. walk() turns the focus into Stops with
 * stopOf() and judges name, sort order, visibility, ring and reading order; checkReached() then
 * looks for controls the walk missed. A ring can be judged only after the keyboard has left, so
 * pictures wait in m_pendingRings until compareRings() finds the place in view.
 */
#include "KeyboardWalker.h"

#include "support/EnglishWords.h"
#include "support/TestEnvironment.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/ArrowKeys.h"
#include "ui/list/FlatHeaderView.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace vantyr::testing::walk {

namespace {

// Declared ahead because heardPart() needs it and stands before its definition.
QWidget* widgetOf(QAccessibleInterface* node);

// What a screen reader hears of `node` is its deepest part that reports the keyboard on it: the
// current card of the grid, the current row of a list, the chosen item of a menu or an item view.
// A widget under the focus widget that reports the focus only through its focus proxy (a scroll
// area's viewport) is not what is heard.
QAccessibleInterface* heardPart(QAccessibleInterface* node, int depth = 0)
{
    // The node asked about has depth 0, so the search ends below the eighth level under it. A null
    // result means that no part reports the keyboard; stopOf() then falls back to the widget's own
    // node.
    if (!node || depth > 8) {
        return nullptr;
    }
    QWidget* own = widgetOf(node);
    QAccessibleInterface* found = nullptr;
    // At most 500 children are asked. A current row further down a long list is not found, and the
    // stop is then described by the list itself.
    const int count = std::min(node->childCount(), 500);
    for (int i = 0; i < count && !found; ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->isValid() || child->state().invisible) {
            continue;
        }
        // The child's descendants are asked before the child, so the deepest node wins. With a
        // focused list that holds a focused row, the row is returned. The first child with a
        // result ends the loop.
        QAccessibleInterface* deeper = heardPart(child, depth + 1);
        QWidget* widget = widgetOf(child);
        // Tells a part from a child widget with a node of its own: a part has no widget, shares
        // its parent's widget, or is not the node registered for the widget. The focused state of
        // a part is believed as it stands; that of a real child widget needs it to be the current
        // item or the focus widget.
        const bool part =
            !widget || widget == own || QAccessible::queryAccessibleInterface(widget) != child;
        const bool heard =
            child->state().focused && (part || KeyboardCurrentItem::isCurrent(widget) ||
                                       widget == QApplication::focusWidget());
        found = deeper ? deeper : (heard ? child : nullptr);
    }
    return found;
}

// Null for a null node and for a node whose object is no widget. A part may answer with the widget
// it belongs to, so callers that must tell the two apart also compare the node with
// queryAccessibleInterface() of the returned widget.
QWidget* widgetOf(QAccessibleInterface* node)
{
    QObject* object = node ? node->object() : nullptr;
    return object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
}

QString shortClassName(const QObject* object)
{
    // Keeps what follows the last “::”: “vantyr::PaneDivider” has it at index 6, so the text from
    // index 8 is returned, “PaneDivider”. checkReached() matches its list of exceptions against
    // this short form.
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

bool holds(const QWidget* layer, const QWidget* widget)
{
    // False when either is null. isAncestorOf() looks within one window, so a dialog or popup
    // whose parent is `layer` is not held by it.
    return widget && layer && (widget == layer || layer->isAncestorOf(widget));
}

// The part of `area` (global) that the widgets around `widget` leave to be seen, and the
// innermost widget that cuts it, when one does.
QRect visiblePart(const QWidget* widget, QRect area, const QWidget** cutBy = nullptr)
{
    // Clips the area by one parent after another up to the window. An area 40 high at y 90 in a
    // parent that ends at y 109 is left with 20. The widget's own rectangle is not applied, so a
    // margin around it survives, and siblings that lie over it are not considered.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* holder = w->parentWidget();
        if (!holder) {
            break;
        }
        const QRect shown = area.intersected(globalRect(holder));
        // The first parent that takes something away is kept, as later ones find *cutBy already
        // set. The caller must therefore start it as null.
        if (shown != area && cutBy && !*cutBy) {
            *cutBy = holder;
        }
        area = shown;
    }
    return area;
}

QString describeWidget(const QWidget* widget)
{
    if (!widget) {
        return QStringLiteral("nothing");
    }
    return widget->objectName().isEmpty() ? shortClassName(widget) : widget->objectName();
}

// How many pixels of two pictures of one place differ clearly, leaving out `apart` (where
// another stop's ring may be drawn).
int differing(const QImage& a, const QImage& b, const QRect& apart = {})
{
    int n = 0;
    // Pictures of different size are compared over their common top left part; a null picture has
    // no pixels and gives 0.
    const int height = std::min(a.height(), b.height());
    const int width = std::min(a.width(), b.width());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Tested against pixel positions of the picture, so `apart` must be given from the
            // picture's own top left corner, not in window or global coordinates.
            if (apart.contains(x, y)) {
                continue;
            }
            const QRgb c = a.pixel(x, y);
            const QRgb d = b.pixel(x, y);
            // The three colour differences are added and must come to more than 60. Grey 100
            // against grey 120 gives exactly 60 and is not counted; one channel a step further
            // gives 61 and is.
            n += std::abs(qRed(c) - qRed(d)) + std::abs(qGreen(c) - qGreen(d)) +
                             std::abs(qBlue(c) - qBlue(d)) >
                         60
                     ? 1
                     : 0;
        }
    }
    return n;
}

// Whether the program rings the focus of `w` now: the grid and the list, which ring the item the
// keyboard walks, say so themselves; every other control asks the style.
bool programRings(const QWidget* w)
{
    // The two special classes come first, because for them the question is about the ring of the
    // item, which the style is not asked about.
    if (const auto* grid = qobject_cast<const FontCollectionGrid*>(w)) {
        return grid->showsFocusRing();
    }
    if (const auto* list = qobject_cast<const ListTableView*>(w)) {
        return list->showsFocusRing();
    }
    return AppStyle::showsFocusRing(w);
}

// How far around a stop its ring is looked for.
constexpr int kRingReach = 8;

// Reading order of two stops of one window: below zero when `a` reads before `b`. The two are
// told apart where their ancestries part: the two children of their nearest common ancestor
// that hold them stand side by side (left first) or one above the other (top first).
int readingOrder(const Stop& stopA, const Stop& stopB)
{
    const QWidget* a = stopA.widget;
    const QWidget* b = stopB.widget;
    // Zero also stands for “cannot tell”, not just for equal places, so this is no full ordering
    // to sort by. The callers act on a result below zero and let zero pass.
    if (a == b || !a || !b) {
        return 0;
    }
    // A list that reuses a few row widgets for its rows has since given the widget of a stop to
    // another row: where it stands now says nothing of the stop.
    const auto reused = [](const Stop& stop) {
        // Asks the widget again for its present name. A control whose name changed during the walk
        // is treated like a reused row and takes no part in the order; a stop without a name is
        // never taken for reused.
        return !stop.name.isEmpty() && stopOf(stop.widget).name != stop.name;
    };
    if (reused(stopA) || reused(stopB)) {
        return 0;
    }
    // A stop inside another (the list's header over its rows, a button under the sidebar's
    // rows) reads before it when it stands above the outer stop's item (its current row), else
    // after it.
    const auto outerFirst = [](const Stop& outer, const Stop& inner) {
        // The outer stop speaks for an item when another widget is heard or the heard area differs
        // from the widget's whole rectangle. Without such an item the outer stop reads first. With
        // a current row at y 200, a header at y 100 inside the list reads before the list.
        const bool onAnItem =
            outer.heardWidget != outer.widget || outer.area != globalRect(outer.widget);
        return !onAnItem || inner.area.top() >= outer.area.top();
    };
    if (a->isAncestorOf(b)) {
        return outerFirst(stopA, stopB) ? -1 : 1;
    }
    if (b->isAncestorOf(a)) {
        return outerFirst(stopB, stopA) ? 1 : -1;
    }
    // The ancestors of `a`, itself first and its window last. The walk up from `b` below stops at
    // the first widget that is also in here.
    QList<const QWidget*> chainA;
    for (const QWidget* w = a; w; w = w->parentWidget()) {
        chainA.append(w);
        if (w->isWindow()) {
            break;
        }
    }
    // Trails one step behind the climb from `b`, so when the common ancestor is found this is its
    // direct child on the side of `b`.
    const QWidget* childB = b;
    const QWidget* common = nullptr;
    for (const QWidget* w = b; w; w = w->parentWidget()) {
        if (chainA.contains(w)) {
            common = w;
            break;
        }
        childB = w;
        if (w->isWindow()) {
            break;
        }
    }
    // Two stops of different windows share no ancestor here and have no order.
    if (!common) {
        return 0;
    }
    // The index is at least 1: had the common ancestor been `a` itself, `a` would hold `b` and the
    // function would have returned above. So the entry before it exists and is the child on the
    // side of `a`.
    const QWidget* childA = chainA.at(chainA.indexOf(common) - 1);
    // Both are direct children of one parent, so their geometry() is in the same coordinates and
    // can be compared without mapping.
    const QRect ra = childA->geometry();
    const QRect rb = childB->geometry();
    // `across` is how far the two overlap in height, `along` how far in width; below zero means a
    // gap. Boxes of 100×30 at (0,0) and (110,5) give 24 and -11. As 24 is over 15 and -11 under 50
    // they stand side by side, and the left one reads first.
    const int across = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
    const int along = std::min(ra.right(), rb.right()) - std::max(ra.left(), rb.left());
    const bool sideBySide = across > std::min(ra.height(), rb.height()) / 2 &&
                            along < std::min(ra.width(), rb.width()) / 2;
    if (sideBySide) {
        return ra.left() < rb.left() ? -1 : 1;
    }
    // Not side by side: the higher one reads first, and the left edge decides between equal tops.
    if (ra.top() != rb.top()) {
        return ra.top() < rb.top() ? -1 : 1;
    }
    return ra.left() == rb.left() ? 0 : (ra.left() < rb.left() ? -1 : 1);
}

// The roles taken for something a user can operate. collectNodes() demands an event of its own
// from such a node when its texts change, and checkReached() demands that the keyboard can come to
// it, so a role added here widens both checks.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::ColumnHeader:
    case QAccessible::RowHeader:
    case QAccessible::MenuItem:
    case QAccessible::ScrollBar:
    case QAccessible::Splitter:
        return true;
    default:
        return false;
    }
}

// Row counts here though it is not among the control roles. checkReached() uses this to accept the
// parts of a stop that is itself reached.
bool isItemRole(QAccessible::Role role)
{
    return role == QAccessible::ListItem || role == QAccessible::TreeItem ||
           role == QAccessible::Cell || role == QAccessible::Row;
}

// Widgets a mouse uses whatever role they tell screen readers.
bool isControlWidget(const QWidget* w)
{
    // The last class is asked for by its name as text, so renaming that class would quietly end
    // the match without a build error.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w) || w->inherits("vantyr::PaneDivider");
}

// A stop that walks its own items with the arrows: a list, a grid, a tree (or the scroll area
// whose viewport is one).
bool walksItems(const QWidget* stop)
{
    // queryAccessibleInterface() takes a pointer that is not const, hence the cast; the widget is
    // just asked for its role. A widget with no node counts as having no role.
    const auto roleOf = [](const QWidget* w) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
        return node ? node->role() : QAccessible::NoRole;
    };
    const auto isList = [](QAccessible::Role role) {
        return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table;
    };
    const auto* area = qobject_cast<const QAbstractScrollArea*>(stop);
    // Any one of the four signs is enough. The viewport is asked as well because in a scroll area
    // the list role may be told by the viewport and not by the frame that has the focus.
    return ArrowKeys::ownedBy(stop) || isList(roleOf(stop)) ||
           (area && isList(roleOf(area->viewport()))) ||
           qobject_cast<const QAbstractItemView*>(stop);
}

// The column a header shows the rows sorted by, and which way.
struct ShownSort {
    // A logical index: it stays with its column when the user drags columns about, unlike the
    // visual position.
    int logical = -1;
    bool ascending = true;
};

// What `header` shows of the order: the list's own chevron (which stands for the coordinator's
// order), else Qt's sort indicator while it shows.
std::optional<ShownSort> shownSort(const QHeaderView* header)
{
    // For the list's own header the chevron gives the column and the coordinator gives the
    // direction. If the header's parent is no ListTableView the loop does not run and the answer
    // is “no order”, without falling through to Qt's indicator.
    if (const auto* flat = qobject_cast<const FlatHeaderView*>(header)) {
        const auto* table = qobject_cast<const ListTableView*>(flat->parentWidget());
        for (int logical = 0; table && logical < flat->count(); ++logical) {
            if (flat->chevronOrigin(logical)) {
                return ShownSort{logical, table->coordinator().sortAscending()};
            }
        }
        return std::nullopt;
    }
    // A section outside the header's columns counts as no order, even while the indicator is
    // switched on.
    const int section = header->sortIndicatorSection();
    if (!header->isSortIndicatorShown() || section < 0 || section >= header->count()) {
        return std::nullopt;
    }
    return ShownSort{section, header->sortIndicatorOrder() == Qt::AscendingOrder};
}

// Which way a title says the rows are sorted, in either language of the program: nothing when it
// says neither way (or both).
std::optional<bool> saysAscending(const QString& said)
{
    // Looks for the words anywhere in the text and in either case. “descending” does not contain
    // “ascending”, so each word sets just its own flag. fromUtf8() is needed for the Cyrillic
    // words.
    const auto says = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* word) {
            return said.contains(QString::fromUtf8(word), Qt::CaseInsensitive);
        });
    };
    const bool up = says({"ascending", "по возрастанию"});
    const bool down = says({"descending", "по убыванию"});
    // Both flags false means that nothing is said, both true that the text contradicts itself;
    // either way there is no direction to report.
    if (up == down) {
        return std::nullopt;
    }
    return up;
}

} // namespace

// The wording is more than a label in the findings: checkReached() compares entries of the form
// “name/role” with it, so changing a word here changes which exceptions match. A role without a
// case comes out as its number in hexadecimal.
QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
        return QStringLiteral("push button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::ComboBox:
        return QStringLiteral("combo box");
    case QAccessible::Slider:
        return QStringLiteral("slider");
    case QAccessible::SpinBox:
        return QStringLiteral("spin button");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::Link:
        return QStringLiteral("link");
    case QAccessible::PageTab:
        return QStringLiteral("page tab");
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return QStringLiteral("menu button");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::Table:
        return QStringLiteral("table");
    case QAccessible::Tree:
        return QStringLiteral("tree");
    case QAccessible::TreeItem:
        return QStringLiteral("tree item");
    case QAccessible::Cell:
        return QStringLiteral("table cell");
    case QAccessible::Row:
        return QStringLiteral("table row");
    case QAccessible::ColumnHeader:
        return QStringLiteral("column header");
    case QAccessible::RowHeader:
        return QStringLiteral("row header");
    case QAccessible::MenuItem:
        return QStringLiteral("menu item");
    case QAccessible::PopupMenu:
        return QStringLiteral("menu");
    case QAccessible::MenuBar:
        return QStringLiteral("menu bar");
    case QAccessible::ScrollBar:
        return QStringLiteral("scroll bar");
    case QAccessible::Splitter:
        return QStringLiteral("split pane");
    case QAccessible::Window:
        return QStringLiteral("window");
    case QAccessible::Dialog:
        return QStringLiteral("dialog");
    case QAccessible::AlertMessage:
        return QStringLiteral("alert");
    case QAccessible::StaticText:
        return QStringLiteral("label");
    case QAccessible::Graphic:
        return QStringLiteral("image");
    case QAccessible::Client:
        return QStringLiteral("panel");
    case QAccessible::Grouping:
        return QStringLiteral("group");
    default:
        return QStringLiteral("role 0x%1").arg(int(role), 0, 16);
    }
}

QString Stop::label() const
{
    // Both are tested because checkReached() makes a Stop with a role but no widget, which must
    // still be described by its name and role.
    if (!widget && role == QAccessible::NoRole) {
        return QStringLiteral("nothing (the keyboard is in no widget)");
    }
    if (!name.isEmpty()) {
        // Both texts go into one arg() call, so a name that itself contains “%2” is not filled in
        // with the role.
        return QStringLiteral("“%1” (%2)").arg(name, roleName(role));
    }
    // Without a name the class and, where there is one, the object name are given, so that the
    // finding still points to a control.
    return QStringLiteral("unnamed %1 (%2%3)")
        .arg(roleName(role), className,
             objectName.isEmpty() ? QString() : QStringLiteral(" ") + objectName);
}

// Describes what has the keyboard as a screen reader gets it: the focus widget is asked for the
// deepest part that reports the keyboard, and role, name, id and area are taken from that part. It
// reads the present state, so a widget that walks its items gives another Stop after an arrow key
// though `widget` stays the same.
Stop stopOf(QWidget* focus)
{
    Stop stop;
    // With no focus the Stop keeps its widget null, and label() says that the keyboard is in no
    // widget.
    if (!focus) {
        stop.className = QStringLiteral("the keyboard in no widget");
        return stop;
    }
    stop.widget = focus;
    stop.className = shortClassName(focus);
    stop.objectName = focus->objectName();
    stop.inWindow = QRect(focus->mapTo(focus->window(), QPoint(0, 0)), focus->size());
    // When no part reports the keyboard, the widget's own node is what is heard. That may be null
    // too; then the role and name stay unset and the area is that of the whole widget.
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(focus);
    QAccessibleInterface* heard = heardPart(own);
    if (!heard) {
        heard = own;
    }
    stop.area = globalRect(focus);
    stop.heardWidget = focus;
    // Set to the item's widget just when the heard node is that widget's own node, as with a card
    // of the grid. For a painted row the node leads back to its view, and the focus widget is
    // kept.
    if (QWidget* item = widgetOf(heard);
        item && item != focus && QAccessible::queryAccessibleInterface(item) == heard) {
        stop.heardWidget = item;
    }
    if (heard) {
        stop.heardId = QAccessible::uniqueId(heard);
        stop.role = heard->role();
        stop.name = heard->text(QAccessible::Name);
        // A part with a usable rectangle replaces the whole widget as the area, so visibility,
        // ring and right click are judged at the current item and not at the middle of the list.
        if (heard != own && heard->rect().isValid()) {
            stop.area = heard->rect();
        }
    }
    return stop;
}

// An open popup gets the keys while focusWidget() may still name a widget below it. The popup is
// therefore the answer, unless the focus is inside the popup.
QWidget* keyboardWidget()
{
    QWidget* focus = QApplication::focusWidget();
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return holds(popup, focus) ? focus : popup;
    }
    return focus;
}

// `names` and the key names added below are words that may stay in Latin letters in the Russian
// program; `content` holds texts of the user's own data, which languageFault() does not judge.
Walker::Walker(QString state, bool russian, QSet<QString> names, QStringList content)
    : m_state(std::move(state))
    , m_russian(russian)
    , m_names(std::move(names))
    , m_content(std::move(content))
{
    for (const char* kept :
         {"vantyr",    "google", "fonts", "postscript", "truetype", "opentype", "ctrl",  "shift",
          "alt",       "meta",   "super", "tab",        "esc",      "space",    "enter", "return",
          "backspace", "del",    "home",  "end",        "pgup",     "pgdown",   "ins"}) {
        m_names.insert(QString::fromLatin1(kept));
    }
    ear::listen();
}

Walker::~Walker() = default;

void Walker::finding(const QString& stop, const QString& what)
{
    // The state goes in front and repeats are dropped by the full line. The same fault met twice
    // in one state is listed once, in another state again; the order is that of first sight.
    const QString line = QStringLiteral("%1 › %2: %3").arg(m_state, stop, what);
    if (!m_findings.contains(line)) {
        m_findings.append(line);
    }
}

QString Walker::report() const
{
    return m_findings.join(QLatin1Char('\n'));
}

void Walker::settle()
{
    // Handling an event may post another, hence several rounds. The middle call names
    // DeferredDelete because objects given to deleteLater() are not removed by the general calls
    // at this loop level. After this, pointers to removed widgets are null. It does not wait for
    // work that takes time; waitUntil() is used for that.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The key goes to the window, not to a widget, so Qt delivers it by focus, shortcuts and popups as
// it does for a user. False means that there was no window to send it to; faults found after the
// key still give true.
bool Walker::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target) {
        target = QApplication::activeWindow();
    }
    if (!target || !target->windowHandle()) {
        finding(stopOf(QApplication::focusWidget()),
                QStringLiteral("the keyboard is in no window of the program (%1 pressed)")
                    .arg(QKeySequence(key | modifiers).toString()));
        return false;
    }
    // The order matters: the snapshot shows the state before the key, the mark separates the
    // events of this key from earlier ones, and settling lets posted changes arrive before
    // checkHeard() reads the log.
    const BeforeKey before = beforeKey();
    ear::mark();
    QTest::keyClick(target->windowHandle(), key, modifiers);
    settle();
    checkHeard(before, QKeySequence(key | modifiers).toString());
    return true;
}

namespace {

// The kinds of what a screen reader heard wrong.
enum HeardKind { heardControl = 1, heardCurrent, heardChanges };

// Whether `sent` was sent of the object `id`, which is `node` now: the same object, or the same
// part of a widget that makes its parts afresh each time it is asked (its widget, role and place).
bool isOf(const ear::Sent& sent, QAccessible::Id id, QAccessibleInterface* node)
{
    // The id settles it when it matches. The rest is for parts that got a new id since the event
    // was sent.
    if (sent.id == id) {
        return true;
    }
    if (!node || !node->isValid() || !sent.object || sent.object != node->object()) {
        return false;
    }
    // A node that is a widget's own does not change its id by being asked again, so different ids
    // mean different things. Without this test a widget could be confused with a part that has the
    // same object, role and rectangle.
    QWidget* own = widgetOf(node);
    if (own && QAccessible::queryAccessibleInterface(own) == node) {
        return false;
    }
    return sent.role == node->role() && sent.rect == node->rect();
}

QString describeObject(const QObject* object)
{
    if (!object) {
        return QStringLiteral("gone");
    }
    return object->objectName().isEmpty() ? shortClassName(object) : object->objectName();
}

// “name” (role) of what an event was sent of.
QString sentLabel(const ear::Sent& sent)
{
    if (!sent.said.name.isEmpty()) {
        return QStringLiteral("“%1” (%2)").arg(sent.said.name, roleName(sent.role));
    }
    return QStringLiteral("an unnamed %1 (%2)")
        .arg(roleName(sent.role), describeObject(sent.object));
}

QString quoted(const QString& text)
{
    // Empty text becomes the bare word, while a text that reads “nothing” keeps its quotation
    // marks. heardFaults() can therefore compare the quoted forms as well as print them.
    return text.isEmpty() ? QStringLiteral("nothing") : QStringLiteral("“%1”").arg(text);
}

QString checkedText(bool on, const char* what)
{
    return QString::fromLatin1(on ? "" : "not ") + QString::fromLatin1(what);
}

} // namespace

// Walks the accessible tree below `node` and fills two tables: what each node says, by id, and the
// set of texts said anywhere. The same limits apply before and after a key, so a difference
// between two calls comes from the program and not from the search.
void Walker::collectNodes(QAccessibleInterface* node, QWidget* layer,
                          QHash<QAccessible::Id, Node>& nodes, QSet<QString>& texts, int depth)
{
    // An invisible node takes its whole subtree with it. The depth limit ends a tree that nests
    // too far or runs in a circle.
    if (!node || !node->isValid() || depth > 30 || node->state().invisible) {
        return;
    }
    QWidget* own = widgetOf(node);
    const bool isOwn = own && QAccessible::queryAccessibleInterface(own) == node;
    // Applies to nodes that are a widget of their own; a painted part goes with its parent. Left
    // out are hidden widgets, other windows and widgets beside the layer. Those that contain the
    // layer are let through, as the way down may lead over them.
    if (isOwn && (!own->isVisible() || (own->isWindow() && own != layer->window()) ||
                  (own != layer && !holds(layer, own) && !holds(own, layer)))) {
        return;
    }
    Node said;
    // Name and description are simplified, so a change of spaces or line breaks alone is no
    // change.
    said.role = node->role();
    said.name = node->text(QAccessible::Name).simplified();
    said.description = node->text(QAccessible::Description).simplified();
    said.control = isControlRole(said.role) || (isOwn && isControlWidget(own));
    nodes.insert(QAccessible::uniqueId(node), said);
    // The set has no ids: a text that moves to a newly made node is still known from before and is
    // not taken for news.
    for (const QString& text : {said.name, said.description}) {
        if (!text.isEmpty()) {
            texts.insert(text);
        }
    }
    const int count = std::min(node->childCount(), 600);
    for (int i = 0; i < count; ++i) {
        collectNodes(node->child(i), layer, nodes, texts, depth + 1);
    }
}

QWidget* Walker::currentLayer() const
{
    QWidget* focus = keyboardWidget();
    // Searched from the layer opened last, so a sheet over a window is found before the window.
    // Entries that are gone or hidden are passed over. Null, as in a popup that no layer holds,
    // makes heardFaults() skip the comparison of the layer.
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it) {
        if (*it && (*it)->isVisible() && holds(*it, focus)) {
            return *it;
        }
    }
    return nullptr;
}

Walker::BeforeKey Walker::beforeKey() const
{
    BeforeKey before;
    // Without the event log nothing would be compared, so the walk through the tree is saved.
    if (!ear::listening()) {
        return before;
    }
    if (QWidget* focus = keyboardWidget()) {
        const Stop stop = stopOf(focus);
        before.focusId = stop.heardId;
        // What the control says is taken now because its node answers with the new state once the
        // key has been handled.
        before.focus = ear::sayingOf(QAccessible::accessibleInterface(stop.heardId));
    }
    before.layer = currentLayer();
    if (before.layer) {
        collectNodes(QAccessible::queryAccessibleInterface(before.layer), before.layer,
                     before.nodes, before.texts);
    }
    return before;
}

// Builds the list without recording anything, so that checkHeard() can call it again and again
// while it waits. It compares in four steps: changes of the control that kept the keyboard,
// nameless focus events on the way, the last focus event against the present focus, and the rest
// of the layer.
QList<Walker::Fault> Walker::heardFaults(const BeforeKey& before, const QString& key) const
{
    QList<Fault> faults;
    QWidget* focus = keyboardWidget();
    const Stop now = stopOf(focus);
    QAccessibleInterface* node = QAccessible::accessibleInterface(now.heardId);
    if (!focus || !node) {
        return faults;
    }
    const ear::Said fresh = ear::sayingOf(node);
    const QList<ear::Sent>& log = ear::sinceMark();

    // What the key changed of the control it stays on is sent of it: a reader hears the changes
    // of the control it is on.
    QSet<QString> unsent;
    // Holds just when the same node had the keyboard before and has it now; id 0 means that
    // nothing had it. After a move the new focus event tells the reader everything about the new
    // control.
    if (before.focusId != 0 && before.focusId == now.heardId) {
        const ear::Said& was = before.focus;
        // A focus event sent again of the same node counts for whatever changed, since a reader
        // then reads the control anew. Otherwise the event must be of the kind that tells this
        // change.
        const auto sent = [&](const std::function<bool(const ear::Sent&)>& tells) {
            return std::any_of(log.begin(), log.end(), [&](const ear::Sent& s) {
                return isOf(s, now.heardId, node) && (s.type == QAccessible::Focus || tells(s));
            });
        };
        const auto ofType = [](QAccessible::Event type) {
            return [type](const ear::Sent& s) { return s.type == type; };
        };
        // A state event carries flags for what changed. The given test picks the flags, so an
        // event about another state does not pass for this one.
        const auto stateOf = [](auto bit) {
            return [bit](const ear::Sent& s) {
                return s.type == QAccessible::StateChanged && bit(s.changed);
            };
        };
        struct Change {
            const char* what;
            bool changed;
            QString from;
            QString to;
            std::function<bool(const ear::Sent&)> tells;
        };
        // One row for each thing a control can say: whether it changed, how to print it, and which
        // events would tell it. The expanded state is compared just where the control can be
        // expanded now.
        const Change changes[] = {
            {"name", was.name != fresh.name, quoted(was.name), quoted(fresh.name),
             ofType(QAccessible::NameChanged)},
            {"description", was.description != fresh.description, quoted(was.description),
             quoted(fresh.description), ofType(QAccessible::DescriptionChanged)},
            {"value", was.value != fresh.value, quoted(was.value), quoted(fresh.value),
             [](const ear::Sent& s) {
                 // (A text field tells its text by what was typed into it or taken out.)
                 return s.type == QAccessible::ValueChanged ||
                        s.type == QAccessible::TextInserted || s.type == QAccessible::TextRemoved ||
                        s.type == QAccessible::TextUpdated;
             }},
            {"checked state", was.checked != fresh.checked, checkedText(was.checked, "checked"),
             checkedText(fresh.checked, "checked"),
             stateOf([](const QAccessible::State& c) { return c.checked || c.checkStateMixed; })},
            {"selected state", was.selected != fresh.selected,
             checkedText(was.selected, "selected"), checkedText(fresh.selected, "selected"),
             [](const ear::Sent& s) {
                 // Item views tell a selection by selection events, other controls by a state
                 // event, so either kind is accepted.
                 return (s.type == QAccessible::StateChanged && s.changed.selected) ||
                        s.type == QAccessible::Selection || s.type == QAccessible::SelectionAdd ||
                        s.type == QAccessible::SelectionRemove;
             }},
            {"expanded state", fresh.expandable && was.expanded != fresh.expanded,
             checkedText(was.expanded, "expanded"), checkedText(fresh.expanded, "expanded"),
             stateOf([](const QAccessible::State& c) { return c.expanded || c.collapsed; })},
        };
        for (const Change& change : changes) {
            if (change.changed && !sent(change.tells)) {
                // Remembered so that the staleness check further down does not report the same
                // missing event a second time.
                unsent.insert(QString::fromLatin1(change.what));
                faults.append(
                    {now.label(),
                     QStringLiteral("heard: %1 turns its %2 from %3 to %4, and no event "
                                    "tells a screen reader")
                         .arg(key, QString::fromLatin1(change.what), change.from, change.to),
                     heardChanges});
            }
        }
    }

    // Every focus event is spoken, those on the way too: none names nothing.
    for (const ear::Sent& s : log) {
        // The node that has the keyboard now is left out, because checkNamed() reports its missing
        // name when the walk visits it.
        if (s.type == QAccessible::Focus && s.said.name.trimmed().isEmpty() &&
            !isOf(s, now.heardId, node)) {
            faults.append({now.label(),
                           QStringLiteral("heard: on its way here %1 sends a focus event for %2, "
                                          "which a screen reader speaks")
                               .arg(key, sentLabel(s)),
                           heardControl});
        }
    }

    // The last focus event names what has the keyboard, and what was last sent of it is what it
    // says now.
    const std::optional<ear::Sent> last = ear::lastFocus();
    // A menu that opens with no item chosen is heard by the item that opened it (its title in
    // the menu bar, its item in the menu above), which bears its name.
    const bool openedMenu = last && qobject_cast<QMenu*>(focus) && now.heardWidget == focus &&
                            last->role == QAccessible::MenuItem && last->object != focus &&
                            QString(last->said.name).remove(QLatin1Char('&')) == now.name;
    // The reader is in the right place when the last focus event was of the present node, or of
    // the menu item that opened the menu. For the latter the shortcut mark is dropped: an item
    // “&File” belongs to a menu named “File”. Where the reader is in the wrong place, its last
    // heard texts are not compared.
    if (!last || (!isOf(*last, now.heardId, node) && !openedMenu)) {
        faults.append({now.label(),
                       last ? QStringLiteral("heard: the last focus event a screen reader had "
                                             "names %1, not what has the keyboard")
                                  .arg(sentLabel(*last))
                            : QStringLiteral("heard: no focus event ever named what has the "
                                             "keyboard"),
                       heardControl});
    } else {
        // The present id comes first, then the id of the last focus event: a part that is made
        // afresh, or a menu heard by its item, has been heard under that other id.
        const ear::Heard* heard = ear::heardOf(now.heardId);
        if (!heard) {
            heard = ear::heardOf(last->id);
        }
        // Reports when the reader knows the text, it differs from the present one, and the first
        // step has not reported it already. What the reader was never told is not counted as out
        // of date.
        const auto stale = [&](const char* what, bool knows, const QString& was,
                               const QString& is) {
            if (knows && was != is && !unsent.contains(QString::fromLatin1(what))) {
                faults.append({now.label(),
                               QStringLiteral("heard: the %1 a screen reader last heard here is "
                                              "%2; it is %3 now")
                                   .arg(QString::fromLatin1(what), was, is),
                               heardCurrent});
            }
        };
        if (heard) {
            const ear::Said& h = heard->said;
            stale("name", heard->knowsName, quoted(h.name), quoted(fresh.name));
            stale("description", heard->knowsDescription, quoted(h.description),
                  quoted(fresh.description));
            stale("checked state", heard->knowsChecked, checkedText(h.checked, "checked"),
                  checkedText(fresh.checked, "checked"));
            stale("selected state", heard->knowsSelected, checkedText(h.selected, "selected"),
                  checkedText(fresh.selected, "selected"));
            stale("expanded state", heard->knowsExpanded && fresh.expandable,
                  checkedText(h.expanded, "expanded"), checkedText(fresh.expanded, "expanded"));
        }
    }

    // What the key changed in what the layer says is heard: the layer's own name and
    // description and its texts are spoken where the reader listens, and a control elsewhere in
    // the layer sends its change of itself.
    QWidget* layer = currentLayer();
    // The key opened, closed or left a layer. The two snapshots would then be of different places,
    // and nearly everything would look new.
    if (!before.layer || layer != before.layer) {
        return faults;
    }
    QHash<QAccessible::Id, Node> nodes;
    QSet<QString> texts;
    collectNodes(QAccessible::queryAccessibleInterface(layer), layer, nodes, texts);
    // A key that takes the keyboard to another control (the next section of a list) is heard by
    // that control: what changes elsewhere meanwhile is read where the user goes for it. A key
    // whose control goes (a new page of a sheet) or that leaves the keyboard where it is (a
    // button that steps a viewer, a link that shows a list) tells what it changed where the
    // keyboard is, unless the control says that it opened something (expanded).
    const bool moved = before.focusId != now.heardId;
    // The control that had the keyboard is no longer in the layer, so the page was exchanged under
    // it. When a Tab goes from one button to the next both are still there: `moved` is true,
    // `newPage` false and `elsewhere` true, and changed plain texts are let pass.
    const bool newPage = moved && !nodes.contains(before.focusId);
    const bool elsewhere = moved && !newPage;
    const bool opened = !moved && fresh.expandable && fresh.expanded && !before.focus.expanded;
    // Includes what had the focus for just a moment during the key. The set is complete before the
    // log is read again, so a change sent of a control before its focus event counts as spoken
    // too.
    QSet<QAccessible::Id> focused = {before.focusId, now.heardId};
    for (const ear::Sent& s : log) {
        if (s.type == QAccessible::Focus) {
            focused.insert(s.id);
        }
    }
    // What a reader would say for this key: what focus events name, changed names, descriptions
    // and values of what had the focus, and the texts of alerts wherever they were sent.
    QStringList spoken;
    for (const ear::Sent& s : log) {
        if (s.type == QAccessible::Focus ||
            (focused.contains(s.id) &&
             (s.type == QAccessible::NameChanged || s.type == QAccessible::DescriptionChanged ||
              s.type == QAccessible::ValueChanged))) {
            spoken << s.said.name.simplified() << s.said.description.simplified()
                   << s.said.value.simplified();
        }
        for (const QString& text : s.alertTexts) {
            spoken << text;
        }
    }
    // The text may be part of something longer: “12 fonts” counts as heard when a button's
    // description reads “Found 12 fonts”.
    const auto isSpoken = [&](const QString& text) {
        return std::any_of(spoken.begin(), spoken.end(), [&](const QString& said) {
            return said.contains(text, Qt::CaseInsensitive);
        });
    };
    // Compared by id alone, as this is asked about nodes found both before and after the key under
    // one id.
    const auto sentOf = [&](QAccessible::Id id) {
        return std::any_of(log.begin(), log.end(), [&](const ear::Sent& s) {
            return s.id == id &&
                   (s.type == QAccessible::Focus || s.type == QAccessible::NameChanged ||
                    s.type == QAccessible::DescriptionChanged);
        });
    };
    const auto labelOf = [](const Node& n) {
        return n.name.isEmpty() ? QStringLiteral("an unnamed %1").arg(roleName(n.role))
                                : QStringLiteral("“%1” (%2)").arg(n.name, roleName(n.role));
    };
    // Goes through what is there now, so a node that disappeared is not reported. What had the
    // focus was dealt with above.
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        if (focused.contains(it.key())) {
            continue;
        }
        const Node& is = *it;
        const auto was = before.nodes.constFind(it.key());
        // A node new since the key matters just when it is a plain label whose text stood nowhere
        // in the layer before. It must then be spoken where the keyboard is, unless the keyboard
        // moved to another control or the key opened something the control reports as expanded.
        if (was == before.nodes.cend()) {
            if (!elsewhere && !opened && is.role == QAccessible::StaticText && !is.name.isEmpty() &&
                !before.texts.contains(is.name) && !isSpoken(is.name)) {
                faults.append({labelOf(is),
                               QStringLiteral("heard: %1 shows it, and a screen reader hears "
                                              "nothing of it where the keyboard is (%2)")
                                   .arg(key, now.label()),
                               heardChanges});
            }
            continue;
        }
        const struct {
            const char* what;
            const QString& from;
            const QString& to;
        } parts[] = {{"name", was->name, is.name},
                     {"description", was->description, is.description}};
        for (const auto& part : parts) {
            if (part.from == part.to) {
                continue;
            }
            // The two kinds have different duties. A control must send an event of its own,
            // wherever the keyboard went. Any other node must have its new text spoken at the
            // keyboard, which is waived after a move to another control and when the text was
            // merely emptied.
            if (is.control) {
                if (!sentOf(it.key())) {
                    faults.append({labelOf(is),
                                   QStringLiteral("heard: %1 turns its %2 from %3 to %4, and no "
                                                  "event tells a screen reader")
                                       .arg(key, QString::fromLatin1(part.what), quoted(part.from),
                                            quoted(part.to)),
                                   heardChanges});
                }
            } else if (!elsewhere && !part.to.isEmpty() && !isSpoken(part.to)) {
                faults.append({labelOf(is),
                               QStringLiteral("heard: %1 turns its %2 from %3 to %4, and a "
                                              "screen reader hears nothing of it where the "
                                              "keyboard is (%5)")
                                   .arg(key, QString::fromLatin1(part.what), quoted(part.from),
                                        quoted(part.to), now.label()),
                               heardChanges});
            }
        }
    }
    return faults;
}

void Walker::checkHeard(const BeforeKey& before, const QString& key)
{
    if (!ear::listening()) {
        return;
    }
    QList<Fault> faults = heardFaults(before, key);
    // True while the list holds a kind of fault that this walker has not recorded so far.
    const auto anyNew = [&] {
        return std::any_of(faults.begin(), faults.end(),
                           [&](const Fault& f) { return !m_heardKinds.contains(f.kind); });
    };
    // Waits at most ten seconds, less with a shorter patience. A wait that runs out records the
    // kind below, so later faults of that kind are reported at once and a long walk is not held up
    // at each key.
    if (anyNew()) {
        // The first of its kind: the program may still be sending what tells it.
        waitUntil(
            [&] {
                // Replaces the outer list on each try, so after the wait it holds the latest
                // result: either without new kinds or with the faults that stayed.
                faults = heardFaults(before, key);
                return !anyNew();
            },
            std::min(m_patienceMs, 10000));
    }
    for (const Fault& fault : faults) {
        m_heardKinds.insert(fault.kind);
        finding(fault.stop, fault.what);
    }
}

QString Walker::languageFault(const QString& text) const
{
    // A text with the user's own data in it, such as a family name, may be in any language and is
    // not judged. Empty entries are skipped because every text contains the empty one, which would
    // switch the check off.
    for (const QString& own : m_content) {
        if (!own.isEmpty() && text.contains(own)) {
            return {};
        }
    }
    // The two languages are checked differently: in Russian single words are looked up, with
    // m_names allowed, while in English one Cyrillic letter is enough for a fault.
    if (m_russian) {
        const QStringList english = englishWords(text, m_names);
        return english.isEmpty()
                   ? QString()
                   : QStringLiteral("is not in Russian (%1)").arg(english.join(QLatin1Char(' ')));
    }
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    return text.contains(cyrillic) ? QStringLiteral("is not in English") : QString();
}

// `named` collects the stops seen so far in this walk, and each new one is compared with them. A
// stop without a name returns early and is not added, so two nameless stops are not also reported
// as alike.
void Walker::checkNamed(const Stop& stop, QList<Stop>& named)
{
    if (stop.name.trimmed().isEmpty()) {
        finding(stop, QStringLiteral("named: a screen reader hears no name here"));
        return;
    }
    const QString fault = languageFault(stop.name);
    if (!fault.isEmpty()) {
        finding(stop, QStringLiteral("named: the name ") + fault);
    }
    for (const Stop& other : named) {
        // The widget must differ, as one widget may be reused for several rows. Items of a menu
        // share the menu as their widget and are therefore not compared with one another.
        if (other.widget != stop.widget && other.role == stop.role && other.name == stop.name) {
            finding(stop, QStringLiteral("named: another stop of the window has the same role and "
                                         "name (%1 and %2)")
                              .arg(describeWidget(other.widget), describeWidget(stop.widget)));
        }
    }
    // A choice of a group (a segment of a switch) where the group has none chosen: a screen
    // reader hears "not checked" and nothing of what is in use, unless the stop says it.
    QAccessibleInterface* node = QAccessible::accessibleInterface(stop.heardId);
    QAccessibleInterface* group = node ? node->parent() : nullptr;
    // Asked just of a radio button that is not checked and has no description. When one visible
    // choice of its group is checked, the user can find it there; otherwise nothing heard here
    // tells what is in use.
    if (stop.role == QAccessible::RadioButton && group && !node->state().checked &&
        node->text(QAccessible::Description).trimmed().isEmpty()) {
        bool chosen = false;
        const int count = std::min(group->childCount(), 100);
        for (int i = 0; i < count && !chosen; ++i) {
            QAccessibleInterface* choice = group->child(i);
            chosen = choice && choice->role() == QAccessible::RadioButton &&
                     !choice->state().invisible && choice->state().checked;
        }
        if (!chosen) {
            finding(stop, QStringLiteral("named: no choice of its group is chosen, and it says "
                                         "nothing of what is in use"));
        }
    }
    // Added even after a fault, so that a later stop with the same role and name is still noticed.
    named.append(stop);
}

// Compares two statements about the sort order, the one drawn in the header and the one spoken by
// the column titles. It does nothing for a stop that is no horizontal header.
void Walker::checkSorted(const Stop& stop)
{
    auto* header = qobject_cast<QHeaderView*>(stop.widget.data());
    if (!header || header->orientation() != Qt::Horizontal) {
        return;
    }
    struct Title {
        int logical;
        QString name;
        QString description;
    };
    // The titles are the header's own parts, or (Qt's headers) the first parts of its view.
    QList<Title> titles;
    // The header is asked first and its view second; the search ends with the first that has
    // titles, so no title is listed twice.
    for (QWidget* owner : {static_cast<QWidget*>(header), header->parentWidget()}) {
        QAccessibleInterface* node = owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
        // One more than the number of columns, which leaves room for a corner part that stands
        // before the titles of a table.
        const int count = node ? std::min(node->childCount(), header->count() + 1) : 0;
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* title = node->child(i);
            if (title && title->isValid() && title->role() == QAccessible::ColumnHeader &&
                !title->state().invisible && !title->rect().isEmpty()) {
                // The column is found from where the title stands on screen, not from its number
                // among the parts, so a corner part or moved columns do not shift the result.
                const QPoint at = header->viewport()->mapFromGlobal(title->rect().center());
                titles.append({header->logicalIndexAt(at),
                               title->text(QAccessible::Name).simplified(),
                               title->text(QAccessible::Description).simplified()});
            }
        }
        if (!titles.isEmpty()) {
            break;
        }
    }
    const std::optional<ShownSort> sort = shownSort(header);
    const auto way = [](bool ascending) {
        return QString::fromLatin1(ascending ? "ascending" : "descending");
    };
    QString shown = QStringLiteral("in no order");
    for (const Title& title : titles) {
        if (sort && title.logical == sort->logical) {
            shown = QStringLiteral("sorted by “%1”, %2").arg(title.name, way(sort->ascending));
        }
    }
    for (const Title& title : titles) {
        // Name and description are read together, so the direction may stand in either. Words for
        // both directions cancel each other out.
        const std::optional<bool> says =
            saysAscending(title.name + QLatin1Char(' ') + title.description);
        const QString label =
            QStringLiteral("“%1” (%2)").arg(title.name, roleName(QAccessible::ColumnHeader));
        const QString heard = QStringLiteral("its name is %1, its description %2")
                                  .arg(quoted(title.name), quoted(title.description));
        if (sort && title.logical == sort->logical) {
            // An empty answer differs from both directions, so a title that says nothing is
            // reported just like one that says the wrong way.
            if (says != sort->ascending) {
                finding(label, QStringLiteral("named: the header shows the rows sorted by it, %1, "
                                              "and a screen reader does not hear it (%2)")
                                   .arg(way(sort->ascending), heard));
            }
        } else if (says) {
            // A title may claim an order just when the header shows it. When the header shows
            // none, each title that names a direction is reported.
            finding(label, QStringLiteral("named: it says the rows are sorted by it, %1, and the "
                                          "header shows them %2 (%3)")
                               .arg(way(*says), shown, heard));
        }
    }
}

void Walker::checkSeen(const Stop& stop)
{
    QWidget* widget = stop.widget;
    if (!widget) {
        return;
    }
    // Comes before the tests of clipping, as an empty area would there be taken for one that lies
    // out of view.
    if (stop.area.isEmpty() || widget->size().isEmpty()) {
        finding(stop, QStringLiteral("seen: it has no size (%1×%2)")
                          .arg(stop.area.width())
                          .arg(stop.area.height()));
        return;
    }
    // The item's own widget where it has one (a card of the grid), else the focus widget.
    QWidget* from = stop.heardWidget ? stop.heardWidget.data() : widget;
    const QWidget* cutBy = nullptr;
    // The climb starts at the item's own widget where it has one, so that the containers between
    // the item and the focus widget also clip it. `cutBy` becomes the innermost one that does,
    // which the findings name.
    const QRect shown = visiblePart(from, stop.area, &cutBy);
    if (shown.isEmpty()) {
        finding(stop, QStringLiteral("seen: it lies wholly outside what shows (hidden by %1)")
                          .arg(describeWidget(cutBy)));
        return;
    }
    // One pixel for rounding; a stop larger than its scrolled area fills it.
    const QRect loose = shown.adjusted(-1, -1, 1, 1);
    if (loose.contains(stop.area)) {
        return;
    }
    // A scroll area clips by its viewport, and the viewport's parent is the scroll area. This
    // tells a stop that could be scrolled into view from one cut by a container that is too small.
    const auto* scroller =
        cutBy ? qobject_cast<const QAbstractScrollArea*>(cutBy->parentWidget()) : nullptr;
    if (scroller && scroller->viewport() == cutBy) {
        // A stop larger than the viewport cannot show whole. It is accepted when what shows is as
        // large as the viewport's share of it, which means that nothing further out cut more. With
        // a stop 900 high and a viewport 400 high, 400 visible passes, while 350, cut by an outer
        // container, is reported.
        if (shown == globalRect(cutBy).intersected(shown) &&
            (stop.area.height() > cutBy->height() || stop.area.width() > cutBy->width()) &&
            shown.size() == globalRect(cutBy).intersected(stop.area).size()) {
            return;
        }
        finding(stop,
                QStringLiteral("seen: it is scrolled partly out of view (%1×%2 of %3×%4 show)")
                    .arg(shown.width())
                    .arg(shown.height())
                    .arg(stop.area.width())
                    .arg(stop.area.height()));
        return;
    }
    finding(stop, QStringLiteral("seen: it is cut off by %1 (%2×%3 of %4×%5 show)")
                      .arg(describeWidget(cutBy))
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(stop.area.width())
                      .arg(stop.area.height()));
}

// Takes the picture with the ring on, so it must run while the stop has the keyboard. The style's
// own answer is checked first, since it needs no comparison.
void Walker::noteRinged(const Stop& stop, QWidget* window)
{
    // The window is in its keyboard state, in which the program's style rings the focus. (A
    // text field shows where the keyboard is by its border and caret in every state.)
    const bool field = stop.role == QAccessible::EditableText ||
                       qobject_cast<QLineEdit*>(stop.widget.data()) ||
                       qobject_cast<QAbstractSpinBox*>(stop.widget.data()) ||
                       qobject_cast<QPlainTextEdit*>(stop.widget.data()) ||
                       qobject_cast<QTextEdit*>(stop.widget.data());
    if (stop.widget && !field && !programRings(stop.widget)) {
        const QString fault = QStringLiteral("seen: the style draws no focus ring here (the "
                                             "window is not in its keyboard state)");
        // For the stop where the walk began the fault is held back: it may turn out to be a
        // container outside the Tab cycle, and walk() then drops the fault.
        if (stop.widget == m_start) {
            m_startRingFault = fault;
        } else {
            finding(stop, fault);
        }
    }
    QWidget* owner = stop.heardWidget ? stop.heardWidget.data() : stop.widget.data();
    if (!owner || stop.area.isEmpty()) {
        return;
    }
    // The first picture of a stop is kept; coming back to it while it still waits adds no second
    // one.
    for (const Ringed& pending : m_pendingRings) {
        if (pending.stop.isSameStop(stop)) {
            return;
        }
    }
    // Takes in eight pixels on each side, as a ring may be drawn outside the control: a stop of
    // 100×30 gives a picture of 116×46, less whatever lies beyond the window.
    const QRect grown = stop.area.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
    const QRect region =
        QRect(window->mapFromGlobal(grown.topLeft()), grown.size()).intersected(window->rect());
    if (region.isEmpty()) {
        return;
    }
    Ringed ringed;
    ringed.stop = stop;
    ringed.window = window;
    ringed.owner = owner;
    // Kept relative to the item's widget and not to the window, so that the same place can be
    // found again after a list has scrolled.
    ringed.inOwner =
        QRect(owner->mapFromGlobal(window->mapToGlobal(region.topLeft())), region.size());
    ringed.picture = window->grab(region).toImage();
    m_pendingRings.append(ringed);
}

// Called with each stop the keyboard comes to. For every waiting picture of another stop it takes
// a second one of the same place without the keyboard and counts the difference. A picture leaves
// the list once it is judged or its place is gone; otherwise it waits for a later stop.
void Walker::compareRings(const Stop& now, QWidget* window)
{
    const QRect nowGrown = now.area.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
    for (auto it = m_pendingRings.begin(); it != m_pendingRings.end();) {
        const Ringed& ringed = *it;
        if (ringed.stop.isSameStop(now)) {
            ++it;
            continue;
        }
        // A hidden or deleted place cannot be compared any more. It goes to m_lostRings, from
        // which walk() reports it at the end of a completed cycle.
        if (!ringed.window || !ringed.window->isVisible() || !ringed.owner ||
            !ringed.owner->isVisible()) {
            Ringed lost = ringed;
            lost.waiting = QStringLiteral("its place is hidden once the keyboard has left it");
            m_lostRings.append(lost);
            it = m_pendingRings.erase(it);
            continue;
        }
        // Where the place is now; while it is scrolled away, later.
        const QRect place(ringed.owner->mapToGlobal(ringed.inOwner.topLeft()),
                          ringed.inOwner.size());
        const QRect inWindow(ringed.window->mapFromGlobal(place.topLeft()), place.size());
        // The whole place must be in the window and unclipped, or the second picture would show
        // something else and the difference would pass for a ring. The part outside the owner is
        // left out of the clipping test, because the margin may reach beyond the container.
        if (!ringed.window->rect().contains(inWindow) ||
            visiblePart(ringed.owner, place.intersected(globalRect(ringed.owner))) !=
                place.intersected(globalRect(ringed.owner))) {
            it->waiting = QStringLiteral("its place is out of view whenever the keyboard is "
                                         "elsewhere");
            ++it;
            continue;
        }
        // The new stop's ring, where it runs inside this place, is no ring of this stop; a stop
        // that covers most of the place (the area that scrolls this one) leaves it for later.
        QRect apart;
        // Turned into coordinates of the picture, as differing() expects. In another window the
        // new stop's ring cannot run through this place, and nothing is left out.
        if (ringed.window == window) {
            apart = nowGrown.intersected(place).translated(-place.topLeft());
        }
        // More than half of the place would be left out. For a place of 116×46, which is 5336
        // pixels, a covered part of 60×46 gives 2760, and twice that is 5520, so the stop waits.
        // The wide type keeps the products from overflowing.
        if (qint64(apart.width()) * apart.height() * 2 > qint64(place.width()) * place.height()) {
            it->waiting = QStringLiteral("the ring of %1 covers its place whenever the keyboard "
                                         "has left it")
                              .arg(now.label());
            ++it;
            continue;
        }
        const QImage plain = ringed.window->grab(inWindow).toImage();
        const int changed = differing(ringed.picture, plain, apart);
        // Off unless the environment variable names a folder. The counter runs on through all
        // walks of the process, so pictures of stops with the same name do not overwrite each
        // other.
        if (const QByteArray folder = qgetenv("VANTYR_WALK_PICTURES"); !folder.isEmpty()) {
            // Both pictures of each stop's place, for a person to look at.
            static int shot = 0;
            const QString name = QStringLiteral("%1/ring-%2-%3")
                                     .arg(QString::fromLocal8Bit(folder))
                                     .arg(++shot)
                                     .arg(ringed.stop.objectName);
            ringed.picture.save(name + QStringLiteral("-on.png"));
            plain.save(name + QStringLiteral("-off.png"));
        }
        const QRect& a = ringed.stop.area;
        // A ring runs round the stop: a good part of its edge changes. A caret alone does not.
        const int needed = std::clamp((a.width() + a.height()) / 4, 24, 200);
        if (changed < needed) {
            const QString fault = QStringLiteral("seen: no focus ring is drawn while the keyboard "
                                                 "is here (%1 pixels change, a ring changes %2 "
                                                 "or more)")
                                      .arg(changed)
                                      .arg(needed);
            // Held back for the same reason as in noteRinged(); a fault found here replaces one
            // noted there, so the start is reported at most once for its ring.
            if (ringed.stop.widget == m_start) {
                m_startRingFault = fault;
            } else {
                finding(ringed.stop, fault);
            }
        }
        it = m_pendingRings.erase(it);
    }
}

void Walker::checkOrder(const QList<Stop>& stops)
{
    // With two stops Tab goes from each to the other in any order, so there is nothing to compare.
    if (stops.size() < 3) {
        return;
    }
    // The cycle read from the stop that reads first in the window.
    qsizetype first = 0;
    // A result of zero keeps the earlier stop, so stops whose order cannot be told do not take the
    // first place.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (readingOrder(stops.at(i), stops.at(first)) < 0) {
            first = i;
        }
    }
    // Turns the cycle so that it starts with that stop: stops C, A, B with A reading first become
    // A, B, C. Then the jump from the last stop back to the first is not among the compared pairs.
    QList<Stop> cycle = stops.mid(first) + stops.mid(0, first);
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        const Stop& before = cycle.at(i - 1);
        const Stop& now = cycle.at(i);
        // Neighbours are compared, so a single stop out of place is reported where the order
        // breaks and not against each other stop.
        if (readingOrder(now, before) < 0) {
            finding(now, QStringLiteral("in order: Tab comes here after %1, which reads after it")
                             .arg(before.label()));
        }
    }
}

// Follows Tab from where the keyboard is until it comes back, visiting each new stop, then goes
// the same way back with Shift+Tab. Returns the stops of the cycle in Tab order, or those found
// until something went wrong. The layer must already be open and hold the keyboard.
QList<Stop> Walker::walk(QWidget* layer)
{
    QList<Stop> stops;
    QList<Stop> named;
    QWidget* window = layer->window();
    m_pendingRings.clear();
    m_lostRings.clear();
    Stop start = stopOf(keyboardWidget());
    // Returns no stops, and walkAndCheck() then looks for unreached controls against an empty
    // list.
    if (!holds(layer, start.widget)) {
        finding(start, QStringLiteral("taken: the keyboard is not in %1 where the walk begins")
                           .arg(describeWidget(layer)));
        return stops;
    }
    if (auto* menu = qobject_cast<QMenu*>(start.widget.data())) {
        // A menu's Tab walks its items, as its arrows do: the menu is one stop.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
        if (!node || node->text(QAccessible::Name).trimmed().isEmpty()) {
            finding(QStringLiteral("the menu (%1)").arg(describeWidget(menu)),
                    QStringLiteral("named: a screen reader hears no name for the menu"));
        }
        QList<QAction*> visited;
        // Down is pressed until an item comes up a second time, at most 80 times. A menu that
        // opens with nothing chosen has no active action at first, and the first press chooses
        // one.
        for (int i = 0; i < 80; ++i) {
            QAction* active = menu->activeAction();
            if (active && visited.contains(active)) {
                break;
            }
            if (active) {
                visited.append(active);
                const Stop item = stopOf(menu);
                if (item.role == QAccessible::MenuItem) {
                    checkNamed(item, named);
                }
            }
            // Stops when the key closed the menu or another popup came in front, as further
            // presses would go elsewhere.
            if (!press(Qt::Key_Down) || QApplication::activePopupWidget() != menu) {
                break;
            }
        }
        // Separators, hidden and disabled actions may be passed over by the arrows; any other
        // action that was not visited is reported.
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
                !visited.contains(action)) {
                finding(QStringLiteral("“%1” (menu item)").arg(action->text()),
                        QStringLiteral("reached: the arrows never come to it"));
            }
        }
        stops.append(stopOf(menu));
        return stops;
    }
    const bool trace = qEnvironmentVariableIsSet("VANTYR_WALK_TRACE");
    // The earlier stops are compared here because the keyboard has just left them, and then this
    // one is photographed with its ring. The stop is added last, so `stops` ends with the stop
    // that the next Tab starts from.
    const auto visit = [&](const Stop& stop) {
        if (trace) {
            qInfo("walk: %s %s [%s] at %d,%d %dx%d", qPrintable(stop.label()),
                  qPrintable(stop.className), qPrintable(stop.objectName), stop.area.x(),
                  stop.area.y(), stop.area.width(), stop.area.height());
        }
        checkNamed(stop, named);
        checkSorted(stop);
        checkSeen(stop);
        compareRings(stop, window);
        noteRinged(stop, window);
        stops.append(stop);
    };
    // Set before the first visit, because noteRinged() compares with it to hold back the fault of
    // the start.
    m_start = start.widget;
    m_startRingFault.reset();
    visit(start);
    bool closed = false;
    std::optional<Stop> entry;
    // Enough for the longest cycle of the table, the duplicates sheet with a tick box and a
    // button for each of a hundred groups.
    for (int i = 0; i < 600; ++i) {
        QWidget* before = keyboardWidget();
        if (!press(Qt::Key_Tab)) {
            break;
        }
        QWidget* now = keyboardWidget();
        // Tab that goes nowhere is right for a lone stop, which counts as a cycle of one. After
        // several stops it is a trap for the keyboard.
        if (now == before) {
            if (stops.size() > 1) {
                finding(stopOf(now), QStringLiteral("in order: Tab does not leave it"));
            } else {
                closed = true;
            }
            break;
        }
        const Stop stop = stopOf(now);
        // Tested before holds(), which is also false for null, so that losing the keyboard gets a
        // finding of its own.
        if (!now) {
            finding(stops.last(),
                    QStringLiteral("in order: Tab from here takes the keyboard out of the window"));
            break;
        }
        if (!holds(layer, now)) {
            finding(stops.last(), QStringLiteral("in order: Tab from here leaves %1 for %2")
                                      .arg(describeWidget(layer), stop.label()));
            break;
        }
        if (now == start.widget) {
            // Back at the beginning without a new visit, so the stop just left is compared here;
            // otherwise its picture would still be waiting.
            compareRings(stop, window);
            closed = true;
            break;
        }
        // A list that reuses a few row widgets for many rows hands one widget to several
        // stops: a stop is its widget heard by its name.
        const auto again = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) {
            // Both must agree: the widget alone would take the next row of a reusing list for a
            // repeat, and the name alone would join two controls named alike.
            return s.widget == now && s.name == stop.name;
        });
        if (stops.size() > 1 && again == stops.begin() + 1) {
            // The keyboard began on the layer itself (a viewer, a sheet's content), which is no
            // stop of the cycle it leads into.
            compareRings(stop, window);
            // The start is taken out and kept as `entry`. From S over A, B, C back to A the cycle
            // is A, B, C. Coming back to B instead would match none of the endings above and is
            // reported as a repeat.
            entry = stops.takeFirst();
            closed = true;
            break;
        }
        if (again != stops.end()) {
            finding(stop, QStringLiteral("in order: Tab comes here a second time before it is "
                                         "back where it began"));
            break;
        }
        visit(stop);
    }
    // The way back is walked just for a cycle that closed, since after a break there is no known
    // stop to expect.
    if (closed && stops.size() > 1) {
        // Shift+Tab walks the same cycle backwards.
        for (qsizetype k = stops.size() - 1; k >= 0; --k) {
            // With stops A, B, C the keyboard stands on A again, so Shift+Tab must give C, then B,
            // then A. It ends where it began, which the ring check below relies on.
            const Stop from = stopOf(keyboardWidget());
            if (!press(Qt::Key_Tab, Qt::ShiftModifier)) {
                break;
            }
            const Stop now = stopOf(keyboardWidget());
            // The way back is a second chance for rings that could not be compared on the way
            // forward, for instance because their place was scrolled away.
            compareRings(now, window);
            // Agreement in either the widget or what is heard is enough, as a reusing list may
            // show the same row through another widget.
            if (now.widget != stops.at(k).widget && !now.isHeardAs(stops.at(k))) {
                finding(from, QStringLiteral("in order: Shift+Tab goes from here to %1, not back "
                                             "to %2, where Tab came from")
                                  .arg(now.label(), stops.at(k).label()));
                break;
            }
        }
        checkOrder(stops);
        const auto holdsStops = [&](const QWidget* w) {
            return w && std::any_of(stops.begin(), stops.end(),
                                    [&](const Stop& s) { return w->isAncestorOf(s.widget); });
        };
        // The layer may put the keyboard on a container. Then the first Tab has to lead to the
        // stop that reads first, which checkOrder() does not test because it turns the cycle.
        if (entry && (entry->widget == layer || holdsStops(entry->widget))) {
            // From where the layer put the keyboard (on itself, or on what holds its stops), Tab
            // goes on to the stop that reads first.
            qsizetype first = 0;
            for (qsizetype i = 1; i < stops.size(); ++i) {
                if (readingOrder(stops.at(i), stops.at(first)) < 0) {
                    first = i;
                }
            }
            if (first != 0) {
                finding(stops.first(), QStringLiteral("in order: Tab from %1 comes here first, "
                                                      "not to %2, which reads first")
                                           .arg(entry->label(), stops.at(first).label()));
            }
        }
    }
    // Now it is known whether the start belongs to the cycle; if it was just the way in, its
    // missing ring is not reported.
    if (m_startRingFault && !entry) {
        finding(start, *m_startRingFault);
    }
    if (closed && stops.size() > 1) {
        // A ring that was never compared is no ring seen (a lone stop, which the keyboard never
        // leaves, has only the style's word for it): the stop where the keyboard is now (where
        // the walk began) is seen without it from the next stop.
        const Stop now = stopOf(keyboardWidget());
        // The stop under the keyboard could not be compared with itself. One Tab away shows its
        // place without the ring, and Shift+Tab puts the keyboard back.
        const bool waitsHere = std::any_of(m_pendingRings.begin(), m_pendingRings.end(),
                                           [&](const Ringed& r) { return r.stop.isSameStop(now); });
        if (waitsHere && press(Qt::Key_Tab)) {
            compareRings(stopOf(keyboardWidget()), window);
            press(Qt::Key_Tab, Qt::ShiftModifier);
        }
        // What is left was never judged, and it is reported with the last reason for waiting so
        // that it does not pass as having a ring. The container the walk came in by is left out.
        for (const Ringed& ringed : m_lostRings + m_pendingRings) {
            if (entry && ringed.stop.widget == entry->widget) {
                continue;
            }
            finding(ringed.stop, QStringLiteral("seen: whether a focus ring is drawn is never "
                                                "seen: %1")
                                     .arg(ringed.waiting.isEmpty()
                                              ? QStringLiteral("the keyboard never leaves it")
                                              : ringed.waiting));
        }
    }
    // Cleared so that pictures and the held fault of this walk do not reach the next one, which
    // uses the same members.
    m_startRingFault.reset();
    m_start = nullptr;
    m_pendingRings.clear();
    m_lostRings.clear();
    return stops;
}

// Goes through the accessible tree of the layer and reports each visible, enabled control that is
// neither a stop, nor part of one in a way the keyboard can use, nor listed by reachedOtherwise().
// It relies on the stops of a walk made before.
void Walker::checkReached(QWidget* layer, const QList<Stop>& stops)
{
    QSet<const QWidget*> stopWidgets;
    for (const Stop& stop : stops) {
        if (stop.widget) {
            stopWidgets.insert(stop.widget);
        }
    }
    const auto isStop = [&](const QWidget* w) {
        // Follows the focus proxies from the control, since a control that hands its focus on is
        // reached when the widget it hands it to is a stop. The test for a proxy that is itself
        // keeps the loop from running on.
        for (const QWidget* proxy = w; proxy; proxy = proxy->focusProxy()) {
            if (stopWidgets.contains(proxy)) {
                return true;
            }
            if (proxy->focusProxy() == proxy) {
                break;
            }
        }
        return false;
    };
    const auto listed = [](const QString& identity, const QString& className, const QString& role) {
        for (const ReachedOtherwise& entry : reachedOtherwise()) {
            const QString control = QString::fromUtf8(entry.control);
            // A star at the end makes the entry a prefix of the identity: “card*” covers
            // “cardTitle”. Without a star the entry must equal the object name or the class, with
            // or without “/” and the role name after it.
            if (control.endsWith(QLatin1Char('*')) && identity.startsWith(control.chopped(1))) {
                return true;
            }
            if (control == identity || control == className ||
                control == identity + QLatin1Char('/') + role ||
                control == className + QLatin1Char('/') + role) {
                return true;
            }
        }
        return false;
    };
    // A std::function because the lambda calls itself. `holder` is the nearest widget at or above
    // the node, which stands for a painted part wherever a widget is needed.
    const std::function<void(QAccessibleInterface*, QWidget*, int)> visit =
        [&](QAccessibleInterface* node, QWidget* holder, int depth) {
            if (!node || !node->isValid() || depth > 30 || node->state().invisible) {
                return;
            }
            QWidget* own = widgetOf(node);
            const bool isOwn = own && QAccessible::queryAccessibleInterface(own) == node;
            if (isOwn) {
                // The same limits as in collectNodes(): hidden widgets, other windows and widgets
                // beside the layer are left out with what they hold.
                if (!own->isVisible() || (own->isWindow() && own != layer->window()) ||
                    (own != layer && !holds(layer, own) && !holds(own, layer))) {
                    return;
                }
                holder = own;
            }
            const QAccessible::Role role = node->role();
            // A part that is no widget is something a mouse can use only when it can be pressed
            // or otherwise acted on.
            QAccessibleActionInterface* actions = node->actionInterface();
            const bool actsOnItsOwn = isOwn || (actions && !actions->actionNames().isEmpty());
            const bool control =
                (isControlRole(role) && actsOnItsOwn) || (isOwn && isControlWidget(own));
            // A painted part is usable just when its widget is enabled too; a part may not report
            // the disabled state of its holder itself.
            const bool enabled = !node->state().disabled && holder && holder->isEnabled();
            if (control && enabled && holder && holds(layer, holder)) {
                const QRect area = isOwn ? globalRect(own) : node->rect();
                // A control of which nothing shows is treated as reached, because a mouse could
                // not use it there either.
                const bool shown = !area.isEmpty() && !visiblePart(holder, area).isEmpty();
                bool reached = !shown;
                if (!reached && !isOwn && role == QAccessible::MenuItem &&
                    qobject_cast<QMenu*>(holder) && stopWidgets.contains(holder)) {
                    // The walk of the menu came to each of its items with the arrows.
                    reached = true;
                }
                if (!reached && isOwn) {
                    reached = isStop(own);
                    for (const QWidget* stop : stopWidgets) {
                        // One stop that explains the control is enough, so the remaining ones are
                        // not asked.
                        if (reached) {
                            break;
                        }
                        // The viewport of a stop that scrolls, the parts of a composite stop, or
                        // an item its arrows walk.
                        const auto* area = qobject_cast<const QAbstractScrollArea*>(stop);
                        if (area && area->viewport() == own) {
                            reached = true;
                        } else if ((qobject_cast<const QComboBox*>(stop) ||
                                    qobject_cast<const QAbstractSpinBox*>(stop)) &&
                                   stop->isAncestorOf(own)) {
                            // A combo box or spin box is one stop, and its inner field and buttons
                            // are worked by its own keys.
                            reached = true;
                        } else if (stop->isAncestorOf(own) && walksItems(stop) &&
                                   node->state().focusable) {
                            // All three are needed: the control lies in the stop, the stop walks
                            // items with the arrows, and the control can take the focus. A button
                            // in a row that takes no focus is still reported.
                            reached = true;
                        } else if (role == QAccessible::RadioButton &&
                                   stop->parentWidget() == own->parentWidget()) {
                            // One stop of a group of radio buttons, whose arrows choose the others.
                            QAccessibleInterface* s =
                                QAccessible::queryAccessibleInterface(const_cast<QWidget*>(stop));
                            // Needs the same parent and the role on both sides. May set the flag
                            // back to false, in which case the loop goes on with the next stop.
                            reached = s && s->role() == QAccessible::RadioButton;
                        }
                    }
                } else if (!reached) {
                    // An item of a stop, or a part of it that the stop's arrows walk.
                    for (const QWidget* stop : stopWidgets) {
                        // A part counts as reached when a stop is or contains its widget and the
                        // part is an item or can take the focus. A painted button that cannot take
                        // it is reported.
                        if ((stop == holder || stop->isAncestorOf(holder)) &&
                            (isItemRole(role) || node->state().focusable)) {
                            reached = true;
                            break;
                        }
                    }
                }
                const QString className = shortClassName(holder);
                const QString identity =
                    holder->objectName().isEmpty() ? className : holder->objectName();
                if (!reached && !listed(identity, className, roleName(role))) {
                    // A Stop without a widget, made to get the common wording from label(); the
                    // role alone keeps it from reading as “nothing”.
                    Stop control;
                    control.role = role;
                    control.name = node->text(QAccessible::Name);
                    control.className = className;
                    control.objectName = holder->objectName();
                    finding(
                        control.label() + (isOwn ? QString() : QStringLiteral(" of ") + identity),
                        QStringLiteral("reached: it is no Tab stop, and no key or menu is "
                                       "listed for it (%1%2)")
                            .arg(identity, isOwn ? QString() : QLatin1Char('/') + roleName(role)));
                }
            }
            // Children are visited even below a control that was reached, as a row may hold
            // buttons that are not.
            const int count = std::min(node->childCount(), 600);
            for (int i = 0; i < count; ++i) {
                visit(node->child(i), holder, depth + 1);
            }
        };
    visit(QAccessible::queryAccessibleInterface(layer), layer, 0);
}

QList<Stop> Walker::walkAndCheck(QWidget* layer)
{
    const QList<Stop> stops = walk(layer);
    checkReached(layer, stops);
    return stops;
}

namespace {

// Whether anything in `window` takes the keyboard by Tab.
bool hasTabStops(const QWidget* window)
{
    // Looks at the children and not at the window itself, which may have the keyboard without
    // being a stop. The test of the Tab bit also matches policies that combine it with others,
    // such as StrongFocus.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Returns false when the layer never showed; every other outcome, faults included, returns true.
// `inside` is run on the open layer after the walk and may leave the keyboard elsewhere or close
// the layer, so what follows asks again what is open.
bool Walker::checkLayer(const Layer& layer, const Inside& inside)
{
    if (layer.prepare) {
        layer.prepare();
    }
    // Read after the preparation, which may move the keyboard, and before opening: this is where
    // the keyboard is expected back at the end.
    const Stop before = stopOf(keyboardWidget());
    if (layer.open) {
        layer.open();
    }
    QWidget* shown = nullptr;
    waitUntil(
        [&] {
            shown = layer.find();
            return shown && shown->isVisible();
        },
        m_patienceMs);
    if (!shown || !shown->isVisible()) {
        finding(layer.name, QStringLiteral("taken: it never opened"));
        return false;
    }
    // From here currentLayer() can find the layer, so keys pressed in it are compared within it.
    // The guard takes it off again on each way out.
    m_layers.append(shown);
    const auto leave = qScopeGuard([this] { m_layers.removeLast(); });
    if (m_idle) {
        m_idle();
    }
    settle();
    // Findings inside the layer carry its name in the state. The old state is put back before
    // closing, where the findings name the layer as their stop instead.
    const QString state = m_state;
    m_state = m_state + QStringLiteral(", ") + layer.name;
    // A window with nothing to Tab to has the keyboard itself: a screen reader hears its name.
    const auto onTheWindow = [&] {
        // All four must hold: a real window, which is active, with no widget under the keyboard,
        // and nothing in it that Tab could go to. With a Tab stop present the keyboard is expected
        // to be inside.
        return shown->isWindow() && QApplication::activeWindow() == shown && !keyboardWidget() &&
               !hasTabStops(shown);
    };
    const bool in = waitUntil(
        [&] {
            // A layer that is a window must also be the active window or the open popup, since a
            // focus widget in a window in the background gets no keys.
            return onTheWindow() || (holds(shown, keyboardWidget()) &&
                                     (!shown->isWindow() || QApplication::activeWindow() == shown ||
                                      QApplication::activePopupWidget() == shown));
        },
        m_patienceMs);
    settle();
    // `shown` would dangle if a key or a callback deleted the layer; this pointer becomes null and
    // is tested before the layer is used again.
    QPointer<QWidget> open = shown;
    if (in && onTheWindow()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(shown);
        if (!node || node->text(QAccessible::Name).trimmed().isEmpty()) {
            finding(QStringLiteral("the window"),
                    QStringLiteral("named: a screen reader hears no name for the window, which "
                                   "has the keyboard"));
        } else {
            // With nothing in it to go to, the window is heard by its name and description
            // alone: what it says stands there.
            const QString heard = node->text(QAccessible::Name).simplified() + QLatin1Char(' ') +
                                  node->text(QAccessible::Description).simplified();
            QHash<QAccessible::Id, Node> nodes;
            QSet<QString> texts;
            collectNodes(node, shown, nodes, texts);
            // Each label in the window must be part of its name or description, because a user
            // with nothing to Tab to has no other way to it.
            for (const Node& text : nodes) {
                if (text.role == QAccessible::StaticText && !text.name.isEmpty() &&
                    !heard.contains(text.name, Qt::CaseInsensitive)) {
                    finding(QStringLiteral("“%1” (label)").arg(text.name),
                            QStringLiteral("heard: the window has the keyboard with nothing in it "
                                           "to go to, and a screen reader hears nothing of it "
                                           "(the window is heard as %1)")
                                .arg(quoted(heard.trimmed())));
                }
            }
        }
        // The empty list of stops means that each usable control in such a window is reported
        // unless it is listed as reached by other means.
        checkReached(shown, {});
        if (inside) {
            inside(shown, {});
        }
    } else if (!in) {
        finding(QStringLiteral("opening"),
                QStringLiteral("taken: the keyboard stays on %1 and does not come into it")
                    .arg(stopOf(keyboardWidget()).label()));
    } else {
        if (layer.arrange) {
            layer.arrange(shown);
            if (m_idle) {
                m_idle();
            }
        }
        // noteRinged() takes the window to be in its keyboard state. A layer that was not opened
        // by a key can name a first key, which is pressed before the walk.
        if (!layer.byKey && layer.firstKey != Qt::Key_unknown) {
            press(layer.firstKey);
        }
        const QList<Stop> stops = walkAndCheck(shown);
        if (inside && open) {
            inside(shown, stops);
        }
    }
    m_state = state;
    // `inside` or the walk may have closed the layer already; then no key is sent, as it would
    // reach whatever is behind.
    if (open && open->isVisible()) {
        press(layer.closeKey, layer.closeModifiers);
        if (!waitUntil([&] { return !open || !open->isVisible(); }, m_patienceMs)) {
            finding(layer.name,
                    QStringLiteral("taken: %1 does not close it")
                        .arg(QKeySequence(layer.closeKey | layer.closeModifiers).toString()));
            // The layer still stands and has the keyboard, so where the keyboard returns to cannot
            // be judged.
            return true;
        }
    }
    settle();
    if (layer.returnsTo) {
        // The predicate is asked repeatedly while the program settles and is also handed null when
        // nothing has the keyboard.
        if (!waitUntil([&] { return layer.returnsTo(keyboardWidget()); }, m_patienceMs)) {
            finding(layer.name, QStringLiteral("taken: as it closes the keyboard goes to %1, not "
                                               "to %2")
                                    .arg(stopOf(keyboardWidget()).label(), layer.returnsToName));
        }
    } else if (before.widget) {
        // The name is compared besides the widget, as a reused row widget may by now show another
        // row. When the old widget was deleted in the meantime this branch is not entered and
        // nothing is checked.
        const bool back = waitUntil(
            [&] {
                const Stop now = stopOf(keyboardWidget());
                return now.widget == before.widget && now.name == before.name;
            },
            m_patienceMs);
        if (!back) {
            finding(layer.name, QStringLiteral("taken: as it closes the keyboard goes to %1, not "
                                               "back to %2, where it was")
                                    .arg(stopOf(keyboardWidget()).label(), before.label()));
        }
    }
    return true;
}

// Runs `cause` and expects the keyboard to stay where it is throughout. Even a short trip away and
// back is a fault, because a screen reader speaks it, so moves are recorded as they happen and not
// just compared at the end.
void Walker::checkRebuild(const QString& what, const std::function<void()>& cause,
                          const std::function<bool()>& done)
{
    QWidget* focus = keyboardWidget();
    const Stop before = stopOf(focus);
    QStringList moves;
    const auto connection =
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [&](QWidget*, QWidget* now) {
            const Stop stop = stopOf(now);
            moves << QStringLiteral("%1 (%2×%3)")
                         .arg(stop.label())
                         .arg(now ? now->width() : 0)
                         .arg(now ? now->height() : 0);
        });
    // Items inside a list can change without the focus widget changing, which focusChanged() does
    // not tell. An item with the old name is let pass, since a rebuilt list may announce the same
    // row again.
    KeyboardCurrentItem::setObserverForTesting([&](QWidget* item, bool) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        const QString name = node ? node->text(QAccessible::Name) : QString();
        if (name != before.name) {
            moves << QStringLiteral("“%1” (told to screen readers)").arg(name);
        }
    });
    cause();
    // A cause that does not end is reported, but the moves seen up to then are still listed.
    if (!waitUntil(done, m_patienceMs)) {
        finding(what, QStringLiteral("it never ended"));
    }
    // Done before listening ends, so that moves caused by late work are recorded too.
    settleBackgroundWork();
    settle();
    QObject::disconnect(connection);
    // Both listeners refer to local variables of this function and must be removed before it
    // returns.
    KeyboardCurrentItem::setObserverForTesting(nullptr);
    moves.removeDuplicates();
    for (const QString& move : moves) {
        finding(before, QStringLiteral("taken: %1 takes the keyboard to %2").arg(what, move));
    }
    const Stop after = stopOf(keyboardWidget());
    // Compares the widget alone; a changed item inside it has been recorded by the observer above.
    if (after.widget != before.widget) {
        finding(before,
                QStringLiteral("taken: after %1 the keyboard is on %2").arg(what, after.label()));
    }
}

namespace {

// Whether `trigger` opens a menu, which is closed again at once: one shown with popup() is open
// when `trigger` returns, one run with exec() is seen and closed from inside its own loop.
bool opensMenu(const std::function<void()>& trigger)
{
    bool opened = false;
    QTimer watcher;
    watcher.setInterval(5);
    // A menu run with exec() holds up `trigger` in a loop of its own, in which this timer still
    // fires. Without closing the menu from here `trigger` would not return.
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            opened = true;
            menu->close();
        }
    });
    watcher.start();
    trigger();
    Walker::settle();
    watcher.stop();
    // Catches a menu that popup() left open and those below it, one at a time. The timer is
    // stopped first, so a menu is closed from one place only.
    while (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        opened = true;
        menu->close();
        Walker::settle();
    }
    return opened;
}

} // namespace

// Goes to each stop and tries the Menu key, Shift+F10 and a right click. The right click is the
// measure: a fault is a menu that the mouse opens and a key does not, so a control without a menu
// passes.
void Walker::checkMenuKeys(QWidget* layer, const QList<Stop>& stops)
{
    for (const Stop& stop : stops) {
        QWidget* widget = stop.widget;
        if (!widget || !holds(layer, widget)) {
            continue;
        }
        // Tabs on until the stop has the keyboard, which is a single press where the stops follow
        // each other. If it is not met in 80 presses the remaining stops are not checked either.
        for (int i = 0; i < 80 && keyboardWidget() != widget; ++i) {
            if (!press(Qt::Key_Tab)) {
                return;
            }
        }
        if (keyboardWidget() != widget) {
            return;
        }
        // Read once the keyboard is there, so the point below is the middle of the current item
        // and the click asks for the same menu as the keys.
        const Stop now = stopOf(widget);
        const QPoint at = widget->mapFromGlobal(now.area.center());
        // The keys are tried before the mouse, as a click can change the current item or move the
        // keyboard.
        const bool byMenuKey = opensMenu([&] { press(Qt::Key_Menu); });
        const bool byShiftF10 = opensMenu([&] { press(Qt::Key_F10, Qt::ShiftModifier); });
        const bool byClick = opensMenu([&] {
            QWindow* window = widget->window()->windowHandle();
            // The event goes to the window, so the point is turned from the widget into window
            // coordinates. This is done at the moment of the click and follows the widget if it
            // has moved.
            const QPoint local = window->mapFromGlobal(widget->mapToGlobal(at));
            QTest::mouseMove(window, local);
            QTest::mouseClick(window, Qt::RightButton, {}, local);
        });
        if (byClick && !byMenuKey) {
            finding(now, QStringLiteral("reached: its menu opens with a right click but not with "
                                        "the Menu key"));
        }
        if (byClick && !byShiftF10) {
            finding(now, QStringLiteral("reached: its menu opens with a right click but not with "
                                        "Shift+F10"));
        }
    }
}

void Walker::expectFocusOn(const QString& what, const std::function<bool(QWidget*)>& where,
                           const QString& expected)
{
    // `where` is asked until it agrees or the patience ends, and must accept null for the time in
    // which nothing has the keyboard.
    if (!waitUntil([&] { return where(keyboardWidget()); }, m_patienceMs)) {
        finding(
            stopOf(keyboardWidget()),
            QStringLiteral("taken: after %1 the keyboard is here, not on %2").arg(what, expected));
    }
}

void Walker::checkArrival(const QString& what, QWidget* layer, const std::function<void()>& cause)
{
    // The cause is run in any case, because the caller's next steps build on it; without the event
    // log just the check is left out.
    if (!ear::listening() || !layer) {
        cause();
        return;
    }
    QHash<QAccessible::Id, Node> before;
    QSet<QString> beforeTexts;
    collectNodes(QAccessible::queryAccessibleInterface(layer), layer, before, beforeTexts);
    // Collects across the whole cause. The mark used for single keys would not do, since press()
    // sets a new one whenever the cause presses a key.
    ear::keep();
    cause();
    settle();
    const QList<ear::Sent> kept = ear::takeKept();
    QWidget* focus = keyboardWidget();
    const Stop now = stopOf(focus);
    QAccessibleInterface* node = QAccessible::accessibleInterface(now.heardId);
    if (!node || !layer->isVisible() || !holds(layer, focus)) {
        // (Where the keyboard is instead is for expectFocusOn to tell.)
        return;
    }
    for (const ear::Sent& s : kept) {
        if (s.type == QAccessible::Focus && s.said.name.trimmed().isEmpty() &&
            !isOf(s, now.heardId, node)) {
            finding(now, QStringLiteral("heard: on its way here %1 sends a focus event for %2, "
                                        "which a screen reader speaks")
                             .arg(what, sentLabel(s)));
        }
    }
    QHash<QAccessible::Id, Node> after;
    QSet<QString> afterTexts;
    collectNodes(QAccessible::queryAccessibleInterface(layer), layer, after, afterTexts);
    QStringList shown;
    // The labels that are new on the page, each listed once. A text that stood in the layer before
    // is no news even if its label was made again.
    for (const Node& n : std::as_const(after)) {
        if (n.role == QAccessible::StaticText && !n.name.isEmpty() &&
            !beforeTexts.contains(n.name) && !shown.contains(n.name)) {
            shown << n.name;
        }
    }
    if (shown.isEmpty()) {
        return;
    }
    // What a reader is told on the way and where it lands: what each focus event names, the
    // changes then sent of what had the focus, an alert's texts.
    QSet<QAccessible::Id> focused = {now.heardId};
    QStringList spoken;
    // Read in the order of sending: a change counts once its object has had the focus, and for the
    // place of arrival from the beginning. heardFaults() instead gathers the focused objects
    // first.
    for (const ear::Sent& s : kept) {
        if (s.type == QAccessible::Focus) {
            focused.insert(s.id);
        }
        if (focused.contains(s.id) &&
            (s.type == QAccessible::Focus || s.type == QAccessible::NameChanged ||
             s.type == QAccessible::DescriptionChanged || s.type == QAccessible::ValueChanged)) {
            spoken << s.said.name.simplified() << s.said.description.simplified()
                   << s.said.value.simplified();
        }
        spoken << s.alertTexts;
    }
    // One new text heard is enough. A page that shows “Step 2” and “Choose a folder” passes when
    // the focused button's description contains “Step 2”.
    const bool heardAny = std::any_of(shown.begin(), shown.end(), [&](const QString& text) {
        return std::any_of(spoken.begin(), spoken.end(), [&](const QString& said) {
            return said.contains(text, Qt::CaseInsensitive);
        });
    });
    if (!heardAny) {
        // The texts come from a hash, whose order can differ from run to run; sorted, the same
        // fault gives the same line, which finding() needs to drop repeats.
        std::sort(shown.begin(), shown.end());
        finding(now, QStringLiteral("heard: after %1 the keyboard comes here to a page that says "
                                    "%2, and a screen reader hears none of it")
                         .arg(what, quoted(shown.join(QStringLiteral("”, “")))));
    }
}

} // namespace vantyr::testing::walk
