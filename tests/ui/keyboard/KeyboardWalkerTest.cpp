// The keyboard walk itself, over small windows made to fall short in one way each: it finds what
// it should find there, and nothing in a window that falls short in no way.
#include "KeyboardWalker.h"
#include "../app/ShellTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::testing::walk;

namespace {

// The text serves as the object name too, so a test can find the button again by what it says, as
// the case of the Notes editor does with "One". The parent is given apart from the layout because
// the layout may be nested in another one, as in the row of Left, Middle and Right.
QPushButton* button(const QString& text, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(text);
    layout->addWidget(b);
    return b;
}

// A button `name` at `place` in a holder (named "holder") of `size`, which cuts off whatever of
// the button lies outside it.
QPushButton* heldButton(const QString& name, QRect place, QSize size, QWidget* parent,
                        QLayout* layout)
{
    // The holder stands between the window and the button because Qt clips a child widget to its
    // parent: the button keeps its whole geometry, and only the part inside the holder shows.
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("holder"));
    // The size is fixed so that the window's layout cannot stretch the holder until the whole
    // button shows.
    holder->setFixedSize(size);
    layout->addWidget(holder);
    auto* b = new QPushButton(name, holder);
    // The place is in the holder's coordinates and no layout manages it, so it stays as given.
    // With QRect(0, 5, 120, 30) in a holder 20 high the button covers rows 5 to 34 and the holder
    // shows rows 0 to 19: 15 of its 30 rows are cut off.
    b->setGeometry(place);
    return b;
}

// A button that paints its text and nothing else, also where the keyboard is.
class RinglessButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // QAbstractButton brings no size of its own to a layout, so without this hint the button could
    // shrink to nothing and be found for its size instead of its missing ring.
    QSize sizeHint() const override { return {120, 32}; }

protected:
    // Neither the style nor the base class is asked to draw, so no focus frame can come from them:
    // the button's pixels are the same with the keyboard on it and without, which is what the walk
    // compares.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A widget that draws its own ring while it has the keyboard, whether or not the window is in
// its keyboard state.
template <class Base> class SelfRinged : public Base {
public:
    using Base::Base;

protected:
    // The base paints first and the ring goes over it. Only hasFocus() decides, not the window's
    // Qt::WA_KeyboardFocusChange, so the ring is in the pixels even in a window that is not in its
    // keyboard state. QWidget repaints a widget as it gains or loses the focus, which draws the
    // ring and takes it away again.
    void paintEvent(QPaintEvent* event) override
    {
        Base::paintEvent(event);
        // The members are reached through "this" because Base is a template parameter: unqualified
        // names would not be looked up in it.
        if (this->hasFocus()) {
            QPainter p(this);
            p.setPen(QPen(Qt::blue, 3));
            // The rectangle is drawn in by half the pen's width so that the ring is not clipped.
            // For a widget 120 wide the lines lie at x = 1 and x = 118, and a pen of 3 covers
            // columns 0 to 2 and 117 to 119, just inside the edge.
            p.drawRect(this->rect().adjusted(1, 1, -2, -2));
        }
    }
};
using SelfRingedButton = SelfRinged<QPushButton>;
using RingedBox = SelfRinged<QWidget>;

// A button from which Tab (and, when `backward` is set, Shift+Tab) goes where it is told,
// whatever the order of the window; Tab to nowhere takes the keyboard out of the window.
class TabbingButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Null leaves Tab to Qt's own order. As a QPointer it also turns null when its target is
    // destroyed, so a stale target falls back to that order too.
    QPointer<QWidget> forward;
    // Null leaves Shift+Tab to Qt's own order, whatever the forward target is, so a test can bend
    // one direction alone.
    QPointer<QWidget> backward;
    // Where Tab forward takes the keyboard first, on its way.
    QPointer<QWidget> via;
    // Looked at before the two forward targets, so it wins over them when it is set.
    bool forwardToNowhere = false;

protected:
    // Qt calls this on the widget with the keyboard for Tab (next is true) and Shift+Tab (next is
    // false). Returning true says that the move is done, and Qt looks for no other widget.
    bool focusNextPrevChild(bool next) override
    {
        // The focus is dropped and the move still reported as done. Returning false here would let
        // Qt go on looking for a place to put the keyboard.
        if (next && forwardToNowhere) {
            clearFocus();
            return true;
        }
        // setFocus works at once, so the widget on the way really has the keyboard, and its focus
        // event goes out, before the next step moves on. This is no end of the move: the target
        // below is still needed to land on.
        if (next && via) {
            via->setFocus(Qt::TabFocusReason);
        }
        QWidget* to = next ? forward.data() : backward.data();
        if (to) {
            // The reasons are those Qt gives for its own Tab moves, so the widget that gets the
            // keyboard sees an ordinary Tab or Shift+Tab.
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        return QPushButton::focusNextPrevChild(next);
    }
};

// A button whose menu only a right click opens.
class RightClickMenuButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Held by value and without a parent, so it goes with the button. The test gives it its title
    // and its items.
    QMenu menu;

protected:
    // The menu hangs on the mouse press itself, not on a context menu event. The Menu key and
    // Shift+F10 ask for a menu through such an event and so find nothing here. Returning early
    // keeps the right press from the button's own handling.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            // popup() returns at once, unlike exec(), so whoever sent the click goes on with the
            // menu open and can look at it and close it.
            menu.popup(event->globalPosition().toPoint());
            return;
        }
        QPushButton::mousePressEvent(event);
    }
};

// A menu whose Down steps over its second item.
class SkippingMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    // With Cut, Copy and Paste, Down on Cut goes straight to Paste. Any other key, and Down from
    // anywhere but the first item, is left to QMenu, which also makes the first item active to
    // begin with.
    void keyPressEvent(QKeyEvent* event) override
    {
        const QList<QAction*> items = actions();
        // The size is checked before the items are indexed, so a menu of fewer than three items
        // behaves as a plain QMenu instead of reading past its list.
        if (event->key() == Qt::Key_Down && items.size() >= 3 && activeAction() == items.at(0)) {
            setActiveAction(items.at(2));
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

// Screen readers read these test widgets by the dynamic property "walkRole":
// - "silent": a button whose name is its property "silentName", which changes without a word;
// - "row": an item of a list that the list's keyboard walks, named by its object name, which
//   reports the focus while it is the current item of the list that has the keyboard.
class SilentButtonAccessible : public QAccessibleWidget {
public:
    // The role is given here, so the widget is heard as a push button while its name comes from
    // text() below.
    explicit SilentButtonAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {}
    // The name is read from the property afresh at each question. Setting a dynamic property sends
    // no accessibility event, unlike setAccessibleName(), so a change of name is there for whoever
    // asks but is announced to nobody.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? widget()->property("silentName").toString()
                                      : QAccessibleWidget::text(t);
    }
};

// The rows are labels that do not take the focus themselves. This interface lets a screen reader
// hear the current row as focused although the focus widget is the list around it.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? widget()->objectName() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The widget's own states come first and the current item's are added to them: on its own
        // the base class looks at the label, which has no focus, and would not report the row as
        // the place of the keyboard.
        KeyboardCurrentItem::addStates(s, widget(), false);
        return s;
    }
};

// Qt asks an installed factory when it first needs the interface of an object, and then keeps what
// it gets for as long as the object lives. The property "walkRole" must therefore be set before
// the first question; setting it later would change nothing. Qt owns the interfaces made here.
QAccessibleInterface* testInterfaces(const QString&, QObject* object)
{
    // The object need not be a widget. The cast then gives null, the role stays empty and the
    // function falls through to its last line.
    auto* widget = qobject_cast<QWidget*>(object);
    const QString role = widget ? widget->property("walkRole").toString() : QString();
    if (role == QLatin1String("silent")) {
        return new SilentButtonAccessible(widget);
    }
    if (role == QLatin1String("row")) {
        return new RowAccessible(widget);
    }
    // The list needs nothing but its role: its name is the accessible name set on the widget,
    // which QAccessibleWidget reads already.
    if (role == QLatin1String("list")) {
        return new QAccessibleWidget(widget, QAccessible::List);
    }
    // Null means that this factory has nothing for the object, and Qt goes on to its other
    // factories and its own interfaces. Every widget without the property, the ordinary buttons
    // among them, is heard in Qt's usual way.
    return nullptr;
}

// A button heard by its property "silentName", which it has before anything asks of it.
QPushButton* silentButton(const QString& name)
{
    // Made without a parent, so the caller must put it into a layout of a window or a dialog,
    // which then owns it. Nothing about it can be asked on behalf of a window before that.
    auto* b = new QPushButton();
    b->setProperty("walkRole", QStringLiteral("silent"));
    b->setProperty("silentName", name);
    return b;
}

// A list of three rows that the arrows walk while the list has the keyboard; its first row is the
// current one. Whether it tells screen readers of its current row as the keyboard comes in is
// `announces`.
class RowList : public RingedBox {
public:
    RowList(QWidget* parent, bool announces)
        : RingedBox(parent)
        , m_announces(announces)
    {
        // This comes before setAccessibleName(), whose change event can make Qt create the list's
        // interface and keep it. With the role set after that the list would be heard as a plain
        // widget.
        setProperty("walkRole", QStringLiteral("list"));
        // A plain QWidget takes no focus, so without this the list would be no Tab stop and its
        // rows could not be heard.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Items"));
        auto* layout = new QVBoxLayout(this);
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            // (Its role is set before anything can ask a screen reader's question of it.)
            auto* row = new QLabel();
            row->setProperty("walkRole", QStringLiteral("row"));
            row->setObjectName(QString::fromLatin1(name));
            row->setText(QString::fromLatin1(name));
            layout->addWidget(row);
            // The layout has made the row a child of the list, which deletes it. The list of rows
            // only borrows the pointers, in order from top to bottom.
            m_rows.append(row);
        }
        // Needed before the keyboard comes: the row's states depend on which item is current, and
        // the stop of this list is heard as that item, "Alpha". The loop above has always added
        // three rows, so first() is valid.
        KeyboardCurrentItem::setCurrent(m_rows.first(), true);
    }

protected:
    // The base handles the event first, which repaints the list with its ring. Without the
    // announcement the last focus event a screen reader gets is the list's own, "Items", while
    // what has the keyboard is "Alpha".
    void focusInEvent(QFocusEvent* event) override
    {
        RingedBox::focusInEvent(event);
        if (m_announces) {
            // After the turn: Qt tells of the list itself once its focus event is handled.
            QMetaObject::invokeMethod(
                this, [this] { KeyboardCurrentItem::announce(m_rows.first(), false); },
                Qt::QueuedConnection);
        }
    }

private:
    // Fixed at construction: false makes the list that falls short, true the same list done right.
    bool m_announces;
    // Borrowed pointers; the rows are children of this widget and go with it.
    QList<QWidget*> m_rows;
};

// A table (or a tree) of fonts whose header is a Tab stop of its own and shows the rows sorted by
// "Size", descending; each title tells screen readers what `said` gives it beyond its name.
template <class View>
void sortedView(QWidget* w, QVBoxLayout* layout, const QHash<int, QString>& said)
{
    auto* view = new View(w);
    view->setAccessibleName(QStringLiteral("Fonts"));
    // The model has the view as its parent, since a view does not take ownership of a model given
    // to it.
    auto* model = new QStandardItemModel(0, 2, view);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    for (const auto& [name, size] : {std::pair{"Serif", "12 KB"}, std::pair{"Mono", "40 KB"}}) {
        model->appendRow({new QStandardItem(QString::fromLatin1(name)),
                          new QStandardItem(QString::fromLatin1(size))});
    }
    // The keys are column numbers: {1, "Sorted descending"} describes "Size" and leaves "Name"
    // with no description. An empty hash leaves both titles with their names alone.
    for (auto it = said.cbegin(); it != said.cend(); ++it) {
        model->setHeaderData(it.key(), Qt::Horizontal, *it, Qt::AccessibleDescriptionRole);
    }
    view->setModel(model);
    // Turning sorting on sorts at once by whatever the header shows at that moment, so the order
    // that is wanted has to be set after it.
    view->setSortingEnabled(true);
    // This sets the header's indicator together with the order of the rows. The sizes are compared
    // as text, and "40 KB" comes after "12 KB", so in descending order Mono stands above Serif.
    view->sortByColumn(1, Qt::DescendingOrder);
    QHeaderView* header = nullptr;
    // The two views name their header's accessor differently. The choice must be made at compile
    // time: with an ordinary if, the branch for the other view would have to compile as well.
    if constexpr (std::is_same_v<View, QTreeView>) {
        header = view->header();
    } else {
        header = view->horizontalHeader();
    }
    // Tab goes from the header on to the rows, and from the rows out of the view.
    header->setAccessibleName(QStringLiteral("Columns"));
    // A header takes no focus by default. With TabFocus it is a stop for Tab, and its titles can
    // be checked there.
    header->setFocusPolicy(Qt::TabFocus);
    // By default a table uses Tab to go from cell to cell and would hold the keyboard. For a tree
    // this is the default already.
    view->setTabKeyNavigation(false);
    QWidget::setTabOrder(header, view);
    layout->addWidget(view);
}

// Holds one window and one walker at a time. A test calls show(), which makes a walker if there is
// none, then lets the walker act and looks for words in its report. A call of freshWalker() starts
// over with no findings, so the table tests call it for each case, before show() where the key
// presses in there should count for that case.
class KeyboardWalkerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!RealPointer::available()) {
            // The skip leaves SetUp() at once and the test's body does not run, but TearDown()
            // still does. It must therefore cope with a window and a walker that were never made.
            GTEST_SKIP() << "needs an X server of its own (the ctest entries run on one)";
        }
        // The program's own style: it rings the focused button once the keyboard is in use.
        Theme::apply();
        // Installed before the reader listens and before any window exists, because Qt keeps the
        // interface it first makes for an object and would not ask this factory about it again.
        QAccessible::installFactory(testInterfaces);
        // A screen reader listens from before any window opens.
        ASSERT_TRUE(ear::listen()) << "accessibility is off: no accessibility bus";
    }
    void TearDown() override
    {
        closeMenus();
        // The widgets go while the factory that made their interfaces is still installed and the
        // reader still listens; what SetUp() put in place is taken down after them, in reverse
        // order.
        window.reset();
        walker.reset();
        ear::stop();
        QAccessible::removeFactory(testInterfaces);
        ShellTest::TearDown();
    }

    // A window of `build`'s controls, shown, active and with the keyboard back on its first stop
    // after Tab and Shift+Tab.
    void show(const std::function<void(QWidget*, QVBoxLayout*)>& build)
    {
        // Each call makes a new window and destroys the one before it, if there still is one.
        // Pointers a test kept to controls of the old window are then no longer valid.
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("walkedWindow"));
        window->setWindowTitle(QStringLiteral("Walked"));
        auto* layout = new QVBoxLayout(window.get());
        build(window.get(), layout);
        window->resize(400, 300);
        window->show();
        // A failed assertion in a helper ends only the helper, not the test that called it. Tests
        // that depend on the keyboard's place assert it again after this call.
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        // A walker the test has already made is kept, with its patience and its language.
        if (!walker) {
            freshWalker();
        }
        // The Tab and the Shift+Tab below go through the walker, so what a screen reader hears of
        // them is checked and may already add findings. They bring the window into its keyboard
        // state, in which the style draws its rings, and put the keyboard back where it was if the
        // order allows it.
        walker->press(Qt::Key_Tab);
        walker->press(Qt::Key_Tab, Qt::ShiftModifier);
    }

    // A walker afresh, patient for `patienceMs` where a finding is what comes.
    Walker& freshWalker(int patienceMs = 0, bool russian = false)
    {
        // Building the new walker in place destroys the old one together with its findings, so
        // whatever was reported before this call is gone from report() and found().
        walker.emplace(QStringLiteral("test window"), russian, QSet<QString>());
        // Zero keeps the walker's own wait of 30000 ms. That costs nothing where the awaited thing
        // comes, but a case in which it never comes would sit through all of it, which is why such
        // cases pass a few hundred or thousand.
        if (patienceMs > 0) {
            walker->setPatience(patienceMs);
        }
        return *walker;
    }
    std::string report() const { return walker->report().toStdString(); }
    bool found(const char* what) const
    {
        // A plain search in the whole report: a short text such as "heard:" matches any finding of
        // that kind at any stop, while a test that means one stop has to give its label too. The
        // conversion is from UTF-8 because the texts hold curly quotes and the sign ›.
        return walker->report().contains(QString::fromUtf8(what));
    }

    // Owns the controls of the test as its children. A dialog opened over it is its child too, so
    // a test that owns such a dialog must destroy it before this.
    std::unique_ptr<QWidget> window;
    // Optional because it is made only when a test needs it, and is replaced by building a new one
    // in place, since a Walker cannot be copied.
    std::optional<Walker> walker;
};

} // namespace

TEST_F(KeyboardWalkerTest, AWindowOfNamedRingedStopsInReadingOrderHasNoFinding)
{
    show([](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("One"), w, layout);
        button(QStringLiteral("Two"), w, layout);
        button(QStringLiteral("Three"), w, layout);
    });
    const QList<Stop> stops = walker->walkAndCheck(window.get());
    // The cycle comes back to "One" at its end, but each stop stands in the list once.
    EXPECT_EQ(stops.size(), 3);
    // The walker is the one show() made, so this also covers the two key presses in there.
    EXPECT_TRUE(walker->findings().isEmpty()) << report();
}

// Each case builds a window with one shortfall, changes it if need be once it shows, walks it and
// looks for one finding by its words. Further findings do not fail a case, as one flaw may well
// cause several.
TEST_F(KeyboardWalkerTest, EachShortfallIsAFindingOfItsStop)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*, QVBoxLayout*)> build;
        const char* expected;
        // What the walk walks: the window, or the part of it this gives.
        std::function<QWidget*(QWidget*)> part = {};
        // What happens once the window shows, before the walk.
        std::function<void(QWidget*)> then = {};
        // The language the walker takes the window to speak: English when false. It is independent
        // of the texts the case puts into the window.
        bool russian = false;
    };
    // Gives a function that looks the widget up when the walk begins, because the window does not
    // exist yet while the table is written. It keeps only the pointer to the name, which is a
    // literal and outlives it.
    const auto child = [](const char* name) {
        return [name](QWidget* w) { return w->findChild<QWidget*>(QString::fromLatin1(name)); };
    };
    const Case cases[] = {
        {"a stop without a name",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             QPushButton* unnamed = button(QString(), w, layout);
             unnamed->setIcon(QIcon());
             // A button with neither text nor picture gets a size here, so that what is found
             // about it is its missing name and not its extent.
             unnamed->setMinimumSize(80, 30);
         },
         "named: a screen reader hears no name here"},
        {"two stops of one role and name",
         [](QWidget* w, QVBoxLayout* layout) {
             // The two object names differ on purpose: a screen reader does not hear them, so they
             // do not set the stops apart. Role and name are the same, and that is what counts.
             button(QStringLiteral("Open"), w, layout)->setObjectName(QStringLiteral("first"));
             button(QStringLiteral("Open"), w, layout)->setObjectName(QStringLiteral("second"));
         },
         "named: another stop of the window has the same role and name"},
        {"a name in the other language",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             button(QStringLiteral("Открыть"), w, layout);
         },
         "named: the name is not in English"},
        {"a control only the pointer reaches",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // The button is visible, enabled and can be clicked, but Tab passes it by. Such a
             // control must be reached in another way or be found.
             button(QStringLiteral("Pointer only"), w, layout)->setFocusPolicy(Qt::NoFocus);
         },
         "“Pointer only” (push button): reached: it is no Tab stop"},
        {"Tab against the reading order",
         [](QWidget* w, QVBoxLayout* layout) {
             auto* row = new QHBoxLayout();
             layout->addLayout(row);
             QPushButton* left = button(QStringLiteral("Left"), w, row);
             QPushButton* middle = button(QStringLiteral("Middle"), w, row);
             QPushButton* right = button(QStringLiteral("Right"), w, row);
             // Each call puts its second widget right after its first, so the two together make
             // the order Left, Right, Middle. Tab then comes to Middle from Right, which stands to
             // the right of it and so reads after it.
             QWidget::setTabOrder(left, right);
             QWidget::setTabOrder(right, middle);
         },
         "in order: Tab comes here after “Right” (push button), which reads after it"},
        {"a stop that draws no ring",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             auto* plain = new RinglessButton(w);
             plain->setText(QStringLiteral("Plain"));
             plain->setObjectName(QStringLiteral("plain"));
             // The policy a button has by default is up to the style; setting it makes sure that
             // this one is a Tab stop whatever the style says.
             plain->setFocusPolicy(Qt::StrongFocus);
             layout->addWidget(plain);
         },
         "“Plain” (push button): seen: no focus ring is drawn"},
        {"a stop cut off by what holds it",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // Rows 5 to 34 of the button against rows 0 to 19 of the holder: 15 rows show and 15
             // do not, so it is partly cut off, unlike "Away" below.
             heldButton(QStringLiteral("Cut"), QRect(0, 5, 120, 30), QSize(200, 20), w, layout);
         },
         "“Cut” (push button): seen: it is cut off by"},
        {"a name in English where the window speaks Russian",
         [](QWidget* w, QVBoxLayout* layout) {
             // The two Cyrillic names are in the language the walker is told to expect here, so
             // "Save" is the only name out of place.
             button(QStringLiteral("Открыть"), w, layout);
             button(QStringLiteral("Закрыть"), w, layout);
             button(QStringLiteral("Save"), w, layout);
         },
         "“Save” (push button): named: the name is not in Russian (Save)",
         {},
         {},
         true},
        {"a stop of no size",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // A button of 0×0 still counts as shown and enabled and still takes the keyboard, so
             // Tab stops at a place where nothing can be seen.
             button(QStringLiteral("Flat"), w, layout)->setFixedSize(0, 0);
         },
         "“Flat” (push button): seen: it has no size (0×0)"},
        {"a stop wholly outside what holds it",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // The button covers rows 60 to 89 and the holder shows rows 0 to 29, so not one row
             // of it can be seen. The finding names the holder by its object name.
             heldButton(QStringLiteral("Away"), QRect(0, 60, 120, 30), QSize(200, 30), w, layout);
         },
         "“Away” (push button): seen: it lies wholly outside what shows (hidden by holder)"},
        {"a stop scrolled partly out of view",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // (A QScrollArea scrolls to the control that takes the keyboard.)
             auto* area = new QAbstractScrollArea(w);
             // A scroll area takes the keyboard by default and would be a stop of its own here.
             // What is wanted is the button inside it.
             area->setFocusPolicy(Qt::NoFocus);
             area->setFixedSize(240, 60);
             auto* half = new QPushButton(QStringLiteral("Half"), area->viewport());
             // The button covers rows 36 to 75 of the viewport, which is at most 60 high, so at
             // least 16 of its 40 rows are out of view. Being a child of the viewport makes it
             // something scrolled out of view rather than cut off by a holder.
             half->setGeometry(10, 36, 120, 40);
             layout->addWidget(area);
             button(QStringLiteral("Two"), w, layout);
         },
         "“Half” (push button): seen: it is scrolled partly out of view"},
        {"a window that rings only from Tab, not from the first key",
         [](QWidget* w, QVBoxLayout* layout) {
             // This button draws its ring whatever the state of the window, so its pixels do
             // change with the keyboard. The keyboard state is taken away after the window shows,
             // and the finding has to come from that state, not from the picture.
             auto* first = new SelfRingedButton(QStringLiteral("First"), w);
             layout->addWidget(first);
             button(QStringLiteral("Second"), w, layout);
         },
         "“First” (push button): seen: the style draws no focus ring here (the window is not in "
         "its keyboard state)",
         {},
         [](QWidget* w) { w->setAttribute(Qt::WA_KeyboardFocusChange, false); }},
        {"a stop whose place is out of view once the keyboard has left it",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // The holder shows rows 0 to 39. Without the keyboard the button lies at row 60, out
             // of sight; with it, it moves to row 5 and shows whole. So its place can be seen only
             // while the keyboard is there, and there is no picture without the ring to compare
             // with.
             QPushButton* shy = heldButton(QStringLiteral("Shy"), QRect(0, 60, 120, 30),
                                           QSize(200, 40), w, layout);
             button(QStringLiteral("Two"), w, layout);
             // It comes into view with the keyboard and goes with it.
             QObject::connect(qApp, &QApplication::focusChanged, shy,
                              [shy](QWidget*, QWidget* now) { shy->move(0, now == shy ? 5 : 60); });
         },
         "“Shy” (push button): seen: whether a focus ring is drawn is never seen: its place is "
         "out of view whenever the keyboard is elsewhere"},
        {"a walk that begins outside what it walks",
         [](QWidget* w, QVBoxLayout* layout) {
             // show() leaves the keyboard on this first button, while the walk is given only the
             // box below it. The walk therefore starts with the keyboard outside its layer.
             button(QStringLiteral("Outside"), w, layout);
             auto* box = new QWidget(w);
             box->setObjectName(QStringLiteral("box"));
             auto* inner = new QVBoxLayout(box);
             button(QStringLiteral("Inside"), box, inner);
             layout->addWidget(box);
         },
         "“Outside” (push button): taken: the keyboard is not in box where the walk begins",
         child("box")},
        {"Tab that leaves what it walks",
         [](QWidget* w, QVBoxLayout* layout) {
             auto* box = new QWidget(w);
             box->setObjectName(QStringLiteral("box"));
             auto* inner = new QVBoxLayout(box);
             button(QStringLiteral("A"), box, inner);
             button(QStringLiteral("B"), box, inner);
             layout->addWidget(box);
             // It stands outside the box and comes after "B" in Tab order. The walk covers the box
             // alone, where Tab from "B" should have gone round to "A".
             button(QStringLiteral("C"), w, layout);
         },
         "“B” (push button): in order: Tab from here leaves box for “C” (push button)",
         child("box")},
        {"Tab that never leaves a stop",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // A plain text editor takes Tab as text by default, so the key writes into it and the
             // keyboard stays.
             auto* notes = new QPlainTextEdit(w);
             notes->setAccessibleName(QStringLiteral("Notes"));
             layout->addWidget(notes);
         },
         "“Notes” (text): in order: Tab does not leave it",
         {},
         // (Shift+Tab does not leave it either.)
         [](QWidget* w) { w->findChild<QWidget*>(QStringLiteral("One"))->setFocus(); }},
        {"Tab that takes the keyboard out of the window",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             auto* drop = new TabbingButton(QStringLiteral("Drop"), w);
             // The walk cannot go on from here: after Tab no widget of the window has the focus.
             drop->forwardToNowhere = true;
             layout->addWidget(drop);
         },
         "“Drop” (push button): in order: Tab from here takes the keyboard out of the window"},
        {"Tab that comes to a stop twice",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             button(QStringLiteral("Two"), w, layout);
             QPushButton* three = button(QStringLiteral("Three"), w, layout);
             auto* back = new TabbingButton(QStringLiteral("Back"), w);
             // Tab goes One, Two, Three, Back and then Three again, so the walk meets a stop for
             // the second time before it is back at "One". A walk that waited only for its first
             // stop would go round Three and Back without end.
             back->forward = three;
             layout->addWidget(back);
         },
         "“Three” (push button): in order: Tab comes here a second time before it is back where "
         "it began"},
        {"Shift+Tab that does not go back",
         [](QWidget* w, QVBoxLayout* layout) {
             QPushButton* one = button(QStringLiteral("One"), w, layout);
             button(QStringLiteral("Two"), w, layout);
             button(QStringLiteral("Three"), w, layout);
             auto* last = new TabbingButton(QStringLiteral("Last"), w);
             // Only Shift+Tab is bent. Forward the cycle is One, Two, Three, Last and again One,
             // in reading order; backwards "Last" leads to "One" and passes over "Three".
             last->backward = one;
             layout->addWidget(last);
         },
         "“Last” (push button): in order: Shift+Tab goes from here to “One” (push button), not "
         "back to “Three” (push button), where Tab came from"},
        {"Tab from where a click left the keyboard going on from there",
         [](QWidget* w, QVBoxLayout* layout) {
             auto* content = new QWidget(w);
             content->setObjectName(QStringLiteral("content"));
             content->setAccessibleName(QStringLiteral("Content"));
             // A click can put the keyboard on this panel, but Tab does not stop at it. The walk
             // can thus begin at a place that is no part of the Tab cycle.
             content->setFocusPolicy(Qt::ClickFocus);
             auto* inner = new QVBoxLayout(content);
             QPushButton* a = button(QStringLiteral("A"), content, inner);
             QPushButton* b = button(QStringLiteral("B"), content, inner);
             QPushButton* c = button(QStringLiteral("C"), content, inner);
             layout->addWidget(content);
             // The three calls chain the order content, B, C, A. Within the cycle A, B, C still
             // follow one another, so only the step out of the panel is wrong: it leads to "B"
             // although "A" reads first.
             QWidget::setTabOrder(content, b);
             QWidget::setTabOrder(b, c);
             QWidget::setTabOrder(c, a);
         },
         "“B” (push button): in order: Tab from “Content” (panel) comes here first, not to “A” "
         "(push button), which reads first",
         {},
         [](QWidget* w) {
             // The keyboard is put there as a click would do it, after show() has pressed its two
             // keys, so that the walk begins on the panel.
             w->findChild<QWidget*>(QStringLiteral("content"))->setFocus(Qt::MouseFocusReason);
         }},
        {"a switch of which no choice is chosen",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             // The radio buttons share this parent, which makes them one exclusive group. Neither
             // is checked, and Qt allows that until the user first chooses.
             auto* row = new QWidget(w);
             auto* choices = new QHBoxLayout(row);
             for (const char* name : {"Grid", "List"}) {
                 auto* choice = new QRadioButton(QString::fromLatin1(name), row);
                 choices->addWidget(choice);
             }
             layout->addWidget(row);
         },
         "“Grid” (radio button): named: no choice of its group is chosen, and it says nothing of "
         "what is in use"},
        {"Tab that goes by way of something unnamed",
         [](QWidget* w, QVBoxLayout* layout) {
             auto* go = new TabbingButton(QStringLiteral("Go"), w);
             layout->addWidget(go);
             auto* nameless = new RingedBox(w);
             nameless->setObjectName(QStringLiteral("nameless"));
             // Tab does not stop here by itself, yet setFocus() can put the keyboard on it. It is
             // met only as the place "Go" passes on its way to "Next", and it has no accessible
             // name to be heard by.
             nameless->setFocusPolicy(Qt::ClickFocus);
             nameless->setFixedSize(40, 20);
             layout->addWidget(nameless);
             QPushButton* next = button(QStringLiteral("Next"), w, layout);
             go->via = nameless;
             go->forward = next;
         },
         "“Next” (push button): heard: on its way here Tab sends a focus event for an unnamed "
         "panel (nameless), which a screen reader speaks"},
        {"a list that tells screen readers of itself, not of its row",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             layout->addWidget(new RowList(w, false));
         },
         "“Alpha” (list item): heard: the last focus event a screen reader had names “Items” "
         "(list), not what has the keyboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the window, so the two presses in show() are judged in the language of the
        // case.
        freshWalker(0, c.russian);
        show(c.build);
        if (c.then) {
            c.then(window.get());
        }
        // The window itself is walked unless the case names a part of it, which is looked up only
        // now that it exists.
        walker->walkAndCheck(c.part ? c.part(window.get()) : window.get());
        EXPECT_TRUE(found(c.expected)) << report();
        // The window goes before the next case builds its own, so there is no second window around
        // that the keyboard could be in.
        window.reset();
    }
}

// The same list, telling of its current row as the keyboard comes in, is heard right.
TEST_F(KeyboardWalkerTest, AListThatTellsOfItsRowIsHeardRight)
{
    show([](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("One"), w, layout);
        layout->addWidget(new RowList(w, true));
    });
    walker->walkAndCheck(window.get());
    // Only this kind of finding is asked about, so the test stays on what the list tells and says
    // nothing of its other qualities.
    EXPECT_FALSE(found("heard:")) << report();
}

// A layer that takes the keyboard as it opens and, as it closes, hands it to another control
// than the one that had it.
TEST_F(KeyboardWalkerTest, ALayerThatGivesTheKeyboardElsewhereIsAFinding)
{
    QPushButton* opener = nullptr;
    QPushButton* other = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        opener = button(QStringLiteral("Open"), w, layout);
        other = button(QStringLiteral("Other"), w, layout);
    });
    // Where the keyboard is now is the place the layer has to give it back to, so the rest of the
    // test depends on it.
    ASSERT_EQ(QApplication::focusWidget(), opener);
    // The wrong place is there to stay once the layer has closed: a short wait for the right one.
    freshWalker(2000);
    // Declared outside the function that opens it because the dialog must outlive that call. It is
    // destroyed at the end of the test, before TearDown() destroys the window; the other way round
    // the window would delete it as its child and the pointer would delete it once more.
    std::unique_ptr<QDialog> dialog;
    const auto open = [&] {
        dialog = std::make_unique<QDialog>(window.get());
        dialog->setWindowTitle(QStringLiteral("Layer"));
        auto* layout = new QVBoxLayout(dialog.get());
        button(QStringLiteral("Inside"), dialog.get(), layout);
        // Escape rejects the dialog, which sends finished(). The window takes the keyboard back,
        // as it should, but the line after that moves it on to "Other", and this is the shortfall.
        QObject::connect(dialog.get(), &QDialog::finished, window.get(), [&] {
            window->activateWindow();
            other->setFocus(Qt::OtherFocusReason);
        });
        dialog->show();
        dialog->activateWindow();
    };
    // What is left out keeps its default: opened by a key, closed with Escape, and the keyboard
    // expected back where it was. The last function gives null as soon as the dialog is hidden,
    // which is how its closing is seen.
    walker->checkLayer({QStringLiteral("a layer"), {}, open, [&]() -> QWidget* {
                            return dialog && dialog->isVisible() ? dialog.get() : nullptr;
                        }});
    EXPECT_TRUE(found("› a layer: taken: as it closes the keyboard goes to “Other” (push "
                      "button), not back to “Open” (push button)"))
        << report();
    // The dialog does take the keyboard as it opens, so only the way back may be found.
    EXPECT_FALSE(found("does not come into it")) << report();
}

// A rebuild that moves the keyboard, however briefly.
TEST_F(KeyboardWalkerTest, ARebuildThatMovesTheKeyboardIsAFinding)
{
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        first = button(QStringLiteral("First"), w, layout);
        second = button(QStringLiteral("Second"), w, layout);
    });
    bool done = false;
    walker->checkRebuild(
        QStringLiteral("the rebuild"),
        [&] {
            // Run from the event loop, after the cause has returned, as a rebuild at the end of
            // other work would be. Naming the button as context drops the call if the button is
            // gone.
            QTimer::singleShot(0, second, [&] {
                // The keyboard goes away and comes back within one turn of the event loop.
                // Comparing the place before and after would show nothing; only the focus event
                // for "Second" tells of it.
                second->setFocus();
                first->setFocus();
                done = true;
            });
        },
        [&] { return done; });
    EXPECT_TRUE(found("taken: the rebuild takes the keyboard to “Second” (push button)"))
        << report();
}

// A rebuild that moves the keyboard for good.
TEST_F(KeyboardWalkerTest, ARebuildThatLeavesTheKeyboardElsewhereIsAFinding)
{
    QPushButton* second = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("First"), w, layout);
        second = button(QStringLiteral("Second"), w, layout);
    });
    bool done = false;
    walker->checkRebuild(
        QStringLiteral("the rebuild"),
        [&] {
            QTimer::singleShot(0, second, [&] {
                // Nothing brings the keyboard back, so this time the place after the rebuild is
                // itself wrong.
                second->setFocus();
                done = true;
            });
        },
        [&] { return done; });
    EXPECT_TRUE(found("“First” (push button): taken: after the rebuild the keyboard is on "
                      "“Second” (push button)"))
        << report();
}

// A rebuild whose end never comes.
TEST_F(KeyboardWalkerTest, ARebuildThatNeverEndsIsAFinding)
{
    show([](QWidget* w, QVBoxLayout* layout) { button(QStringLiteral("First"), w, layout); });
    // The end never comes, so the check uses up the whole wait: 300 ms here instead of 30 seconds.
    freshWalker(300);
    walker->checkRebuild(
        QStringLiteral("the rebuild"), [] {}, [] { return false; });
    EXPECT_TRUE(found("› the rebuild: it never ended")) << report();
}

// The keyboard after an action is not where it belongs.
TEST_F(KeyboardWalkerTest, TheKeyboardElsewhereThanExpectedIsAFinding)
{
    QPushButton* other = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("One"), w, layout);
        other = button(QStringLiteral("Other"), w, layout);
    });
    freshWalker(300);
    // The keyboard is on "One" since show(), and nothing moves it. The function decides whether
    // the place is right; the text after it only names the expected place in the finding.
    walker->expectFocusOn(
        QStringLiteral("the action"), [&](QWidget* w) { return w == other; },
        QStringLiteral("“Other”"));
    EXPECT_TRUE(found("“One” (push button): taken: after the action the keyboard is here, not on "
                      "“Other”"))
        << report();
}

// Work that ends on its own shows a new page and gives the keyboard to its "Done": what a screen
// reader hears on the way and there.
TEST_F(KeyboardWalkerTest, ANewPageArrivedAtUnheardIsAFinding)
{
    // The three cases differ in two settings: whether "Done" tells the result in its description,
    // and whether an unnamed place has the keyboard on the way. The last case does both right and
    // checks that the walk does not find fault with it.
    const struct {
        const char* name;
        // What "Done" says of the result, and whether the keyboard passes an unnamed place.
        const char* doneDescription;
        bool unnamedOnTheWay;
        // The finding; none for a page heard right.
        const char* expected;
    } cases[] = {
        {"the result in nothing heard", "", false,
         "“Done” (push button): heard: after the move the keyboard comes here to a page that says "
         "“3 files in the Trash”, and a screen reader hears none of it"},
        {"an unnamed place on the way", "3 files in the Trash", true,
         "“Done” (push button): heard: on its way here the move sends a focus event for an "
         "unnamed"},
        {"the result told on Done", "3 files in the Trash", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshWalker(300);
        QPushButton* move = nullptr;
        QWidget* busy = nullptr;
        QLabel* result = nullptr;
        QPushButton* done = nullptr;
        show([&](QWidget* w, QVBoxLayout* layout) {
            move = button(QStringLiteral("Move"), w, layout);
            busy = new QWidget(w);
            busy->setObjectName(QStringLiteral("busyPlace"));
            // The place can take the keyboard but has no accessible name, so its focus event names
            // nothing. Its object name is only for the finding.
            busy->setFocusPolicy(Qt::StrongFocus);
            busy->setMinimumSize(20, 20);
            result = new QLabel(QStringLiteral("3 files in the Trash"), w);
            done = button(QStringLiteral("Done"), w, layout);
            // The description is heard along with the name where the keyboard lands. If it holds
            // the text of the result the user learns how the work ended; if it is empty, "Done" is
            // all that is heard.
            done->setAccessibleDescription(QString::fromUtf8(c.doneDescription));
            // The layout holds Move at 0 and Done at 1 so far. Putting one widget in at 1 and the
            // next at 2 gives the order Move, busy place, result, Done.
            layout->insertWidget(1, busy);
            layout->insertWidget(2, result);
            for (QWidget* later :
                 {busy, static_cast<QWidget*>(result), static_cast<QWidget*>(done)}) {
                later->hide();
            }
        });
        ASSERT_EQ(QApplication::focusWidget(), move);
        bool over = false;
        walker->checkArrival(QStringLiteral("the move"), window.get(), [&] {
            // The work ends in a later turn of the event loop, after the cause has begun to wait,
            // and not by a key of the window.
            QTimer::singleShot(0, window.get(), [&] {
                move->hide();
                if (c.unnamedOnTheWay) {
                    busy->show();
                    busy->setFocus(Qt::OtherFocusReason);
                    // Lets the focus event of the busy place go out while it still has the
                    // keyboard. Hidden at once, it might be gone before anything was told of it.
                    Walker::settle();
                    busy->hide();
                }
                result->show();
                done->show();
                // "Done" is shown before it gets the keyboard, since a hidden widget cannot have
                // it.
                done->setFocus(Qt::OtherFocusReason);
                over = true;
            });
            // The cause has to return only once the work is over, as checkArrival() looks at where
            // the keyboard landed as soon as it does.
            waitUntil([&] { return over; });
        });
        ASSERT_EQ(QApplication::focusWidget(), done);
        // A case without a finding must not get into found(): a null text becomes an empty one,
        // which every report contains, so the check would pass whatever happened.
        if (c.expected) {
            EXPECT_TRUE(found(c.expected)) << report();
        } else {
            EXPECT_FALSE(found("heard:")) << report();
        }
        window.reset();
    }
}

// A key pressed while no window of the program has the keyboard.
TEST_F(KeyboardWalkerTest, AKeyWithNoWindowToHearItIsAFinding)
{
    show([](QWidget* w, QVBoxLayout* layout) { button(QStringLiteral("One"), w, layout); });
    window->hide();
    // The window system answers the hiding in its own time. A key pressed too early could still
    // find an active window.
    ASSERT_TRUE(waitUntil([] { return !QApplication::activeWindow(); }));
    EXPECT_FALSE(walker->press(Qt::Key_Tab));
    EXPECT_TRUE(found("the keyboard is in no window of the program (Tab pressed)")) << report();
}

// A menu that only a right click opens, from neither the Menu key nor Shift+F10.
TEST_F(KeyboardWalkerTest, AMenuOnlyARightClickOpensIsAFinding)
{
    RightClickMenuButton* owner = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("One"), w, layout);
        owner = new RightClickMenuButton(QStringLiteral("Owner"), w);
        // The menu has a name of its own, so its missing keys are what there is to find about it.
        owner->menu.setTitle(QStringLiteral("Owner actions"));
        owner->menu.addAction(QStringLiteral("Rename"));
        layout->addWidget(owner);
    });
    // The walk gives the stops at which checkMenuKeys() then tries the right click and the two
    // keys. "One" has no menu, so only "Owner" can fail.
    const QList<Stop> stops = walker->walk(window.get());
    walker->checkMenuKeys(window.get(), stops);
    EXPECT_TRUE(found("“Owner” (push button): reached: its menu opens with a right click but not "
                      "with the Menu key"))
        << report();
    EXPECT_TRUE(found("“Owner” (push button): reached: its menu opens with a right click but not "
                      "with Shift+F10"))
        << report();
}

// Layers that fall short in one way each as they open, as they are walked or as they close.
class KeyboardWalkerLayerTest : public KeyboardWalkerTest {
public:
    // The window with "Open" (which has the keyboard) and "Other".
    void showOpener()
    {
        show([&](QWidget* w, QVBoxLayout* layout) {
            opener = button(QStringLiteral("Open"), w, layout);
            other = button(QStringLiteral("Other"), w, layout);
        });
        ASSERT_EQ(QApplication::focusWidget(), opener);
    }
    // A dialog over the window, which `fill` fills, shown and active.
    Layer dialogLayer(const std::function<void(QDialog*, QVBoxLayout*)>& fill,
                      const QString& title = QStringLiteral("Layer"))
    {
        // The functions of the layer run later, inside checkLayer(), so they keep copies of what
        // fills the dialog and of its title. The fixture is kept by pointer: it owns the dialog
        // and outlives the layer.
        return {QStringLiteral("a layer"),
                {},
                [this, fill, title] {
                    dialog = std::make_unique<QDialog>(window.get());
                    dialog->setWindowTitle(title);
                    auto* layout = new QVBoxLayout(dialog.get());
                    fill(dialog.get(), layout);
                    // The window takes the keyboard back as the dialog closes, as the program's
                    // windows do.
                    QObject::connect(dialog.get(), &QDialog::finished, window.get(),
                                     [this] { window->activateWindow(); });
                    // The dialog is filled before it shows, so its first control can take the
                    // keyboard as the dialog becomes active.
                    dialog->show();
                    dialog->activateWindow();
                },
                [this]() -> QWidget* {
                    // Null before the dialog opens and again once it is hidden. The walk sees both
                    // the opening and the closing by this, so a closed dialog must not be returned
                    // although it still exists.
                    return dialog && dialog->isVisible() ? dialog.get() : nullptr;
                }};
    }
    // A panel inside the window, which `fill` fills and `show` shows.
    Layer panelLayer(const std::function<void(QWidget*, QVBoxLayout*)>& fill,
                     const std::function<void(QWidget*)>& shown)
    {
        return {
            QStringLiteral("a layer"),
            {},
            [this, fill, shown] {
                // The window owns the panel and deletes it with its other children, so nothing
                // here has to.
                panel = new QWidget(window.get());
                // Placed by hand, outside the window's layout, so that it lies over the window as
                // an overlay: in a window of 400 by 300 it takes columns 200 to 379 and rows 20 to
                // 219.
                panel->setGeometry(200, 20, 180, 200);
                auto* layout = new QVBoxLayout(panel);
                fill(panel, layout);
                panel->show();
                // Called after the panel shows, so a control in it can take the keyboard at once.
                // A panel for which nothing is done here leaves the keyboard where it was.
                shown(panel);
            },
            [this]() -> QWidget* { return panel && panel->isVisible() ? panel.data() : nullptr; }};
    }

protected:
    void TearDown() override
    {
        // The menu and the dialog go first and the window last, in the base class. The dialog is
        // the window's child and is owned here as well; if the window went first it would be
        // deleted twice.
        menu.reset();
        dialog.reset();
        KeyboardWalkerTest::TearDown();
    }

public:
    // Set afresh by showOpener() for each window and not valid once that window is gone. The
    // members are public because the cases reach them through a KeyboardWalkerLayerTest&, and a
    // test's own derived class has no protected access through a reference to its base.
    QPushButton* opener = nullptr;
    QPushButton* other = nullptr;
    // The child of the window and owned here too: it must be reset before the window.
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<QMenu> menu;
    // Turns null by itself when the window deletes the panel, so asking for the layer after that
    // is still valid.
    QPointer<QWidget> panel;
};

// Each case opens a layer over the same window through checkLayer(), which opens, walks and closes
// it. All of a case's expected texts must be in the report and none of its absent ones, so a case
// also shows that the finding does not spread to what is right.
TEST_F(KeyboardWalkerLayerTest, EachShortfallOfALayerIsAFinding)
{
    struct Case {
        const char* name;
        // Called only after showOpener(), as a layer may need the "Open" and "Other" of the case's
        // own window.
        std::function<Layer(KeyboardWalkerLayerTest&)> layer;
        std::vector<const char*> expected;
        std::vector<const char*> absent = {};
        // How long a check that finds something waits for what never comes (the walk's own wait
        // where nothing fails).
        int patienceMs = 0;
    };
    const Case cases[] = {
        {"a layer that never opens",
         [](KeyboardWalkerLayerTest&) -> Layer {
             return {QStringLiteral("a layer"), {}, [] {}, []() -> QWidget* { return nullptr; }};
         },
         {"› a layer: taken: it never opened"},
         {},
         300},
        {"a window without a name",
         [](KeyboardWalkerLayerTest& t) {
             // The title is empty and the label takes no focus, so the dialog's window itself has
             // the keyboard and has nothing to be heard by.
             return t.dialogLayer(
                 [](QDialog* d, QVBoxLayout* layout) {
                     layout->addWidget(new QLabel(QStringLiteral("Nothing to press"), d));
                 },
                 QString());
         },
         {"the window: named: a screen reader hears no name for the window, which has the "
          "keyboard"}},
        {"a window with nothing to go to that says more than its name",
         [](KeyboardWalkerLayerTest& t) {
             return t.dialogLayer(
                 [](QDialog* d, QVBoxLayout* layout) {
                     // This label says the same as the title, which is heard as the window's name,
                     // so it is not lost. "Version 2" is in neither the name nor a description,
                     // and that is what must be found.
                     layout->addWidget(new QLabel(QStringLiteral("About"), d));
                     layout->addWidget(new QLabel(QStringLiteral("Version 2"), d));
                 },
                 QStringLiteral("About"));
         },
         {"“Version 2” (label): heard: the window has the keyboard with nothing in it to go to, "
          "and a screen reader hears nothing of it"},
         {"“About” (label)"}},
        {"a layer the keyboard does not come into",
         [](KeyboardWalkerLayerTest& t) {
             // The panel shows and nothing moves the keyboard, so it stays on "Open" until the
             // wait for it runs out.
             return t.panelLayer(
                 [](QWidget* p, QVBoxLayout* layout) {
                     button(QStringLiteral("Inside"), p, layout);
                 },
                 [](QWidget*) {});
         },
         {"opening: taken: the keyboard stays on “Open” (push button) and does not come into "
          "it"},
         {},
         300},
        {"a layer that Escape does not close",
         [](KeyboardWalkerLayerTest& t) {
             // The keyboard does come in here, so that part must not be found. The panel is a
             // plain widget that does nothing on Escape, so it stays open.
             return t.panelLayer(
                 [](QWidget* p, QVBoxLayout* layout) {
                     button(QStringLiteral("Inside"), p, layout);
                     button(QStringLiteral("Also inside"), p, layout);
                 },
                 [](QWidget* p) { p->findChild<QPushButton*>()->setFocus(Qt::OtherFocusReason); });
         },
         {"› a layer: taken: Esc does not close it"},
         {"does not come into it"},
         300},
        {"a layer that closes onto another place than its own",
         [](KeyboardWalkerLayerTest& t) {
             Layer layer = t.dialogLayer([](QDialog* d, QVBoxLayout* layout) {
                 button(QStringLiteral("Inside"), d, layout);
             });
             QPushButton* other = t.other;
             // The dialog gives the keyboard back to the window, whose focus is still on "Open".
             // That would be right by default; the case says that "Other" is the place, which
             // makes it a finding.
             layer.returnsTo = [other](QWidget* w) { return w == other; };
             layer.returnsToName = QStringLiteral("“Other”");
             return layer;
         },
         {"› a layer: taken: as it closes the keyboard goes to ", "not to “Other”"},
         {},
         2000},
        {"a nameless menu with an item the arrows miss",
         [](KeyboardWalkerLayerTest& t) -> Layer {
             // A menu with no title has no name to be heard. Down goes from "Cut" to "Paste" and
             // misses "Copy", so "Copy" must be found and "Paste" must not.
             t.menu = std::make_unique<SkippingMenu>();
             for (const char* item : {"Cut", "Copy", "Paste"}) {
                 t.menu->addAction(QString::fromLatin1(item));
             }
             QMenu* menu = t.menu.get();
             QPushButton* opener = t.opener;
             return {
                 QStringLiteral("a menu"),
                 {},
                 [menu, opener] { menu->popup(opener->mapToGlobal(QPoint(0, opener->height()))); },
                 [menu]() -> QWidget* { return menu->isVisible() ? menu : nullptr; }};
         },
         {"named: a screen reader hears no name for the menu",
          "“Copy” (menu item): reached: the arrows never come to it"},
         {"“Paste” (menu item): reached"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before showOpener(), which would otherwise make a walker of its own or keep the one of
        // the case before, with that case's findings.
        freshWalker(c.patienceMs);
        showOpener();
        // Whether the layer opened is not asserted, since in one case it is meant not to.
        walker->checkLayer(c.layer(*this));
        for (const char* expected : c.expected) {
            EXPECT_TRUE(found(expected)) << report();
        }
        for (const char* absent : c.absent) {
            EXPECT_FALSE(found(absent)) << report();
        }
        closeMenus();
        menu.reset();
        // The dialog before its parent window, for the same reason as in TearDown().
        dialog.reset();
        window.reset();
    }
}

// What a key changes of the control it is on, or of the layer, and what a screen reader hears.
TEST_F(KeyboardWalkerLayerTest, AChangeAScreenReaderDoesNotHearIsAFinding)
{
    struct Case {
        const char* name;
        // Fills the layer, whose "Next" has the keyboard; Space on it changes the layer.
        std::function<void(QDialog*, QVBoxLayout*, QPushButton* next)> fill;
        const char* expected;
        // "Next" is heard by its property "silentName".
        bool silentNext = false;
    };
    const Case cases[] = {
        {"a text of the layer that changes",
         [](QDialog* d, QVBoxLayout* layout, QPushButton* next) {
             // Put above "Next" so that the text reads before the button. The click changes the
             // label alone, and "Next" goes on saying just "Next".
             auto* page = new QLabel(QStringLiteral("Page 1 of 3"), d);
             layout->insertWidget(0, page);
             QObject::connect(next, &QPushButton::clicked, page,
                              [page] { page->setText(QStringLiteral("Page 2 of 3")); });
         },
         "“Page 2 of 3” (label): heard: Space turns its name from “Page 1 of 3” to “Page 2 of 3”, "
         "and a screen reader hears nothing of it where the keyboard is (“Next” (push button))"},
        {"the layer's own description that changes",
         [](QDialog* d, QVBoxLayout*, QPushButton* next) {
             // Set while the dialog is being filled, so it is part of what the layer says before
             // the key. The change does send an event, but one of the dialog and not of the button
             // the keyboard is on.
             d->setAccessibleDescription(QStringLiteral("Cover 1 of 3"));
             QObject::connect(next, &QPushButton::clicked, d,
                              [d] { d->setAccessibleDescription(QStringLiteral("Cover 2 of 3")); });
         },
         "heard: Space turns its description from “Cover 1 of 3” to “Cover 2 of 3”, and a screen "
         "reader hears nothing of it where the keyboard is"},
        {"a new page of the layer",
         [](QDialog* d, QVBoxLayout* layout, QPushButton* next) {
             auto* result = new QLabel(QStringLiteral("3 files in the Trash"), d);
             result->hide();
             layout->addWidget(result);
             QObject::connect(next, &QPushButton::clicked, result, [result] { result->show(); });
         },
         "“3 files in the Trash” (label): heard: Space shows it, and a screen reader hears "
         "nothing of it where the keyboard is"},
        {"a new page of the layer, where the keyboard goes on",
         [](QDialog* d, QVBoxLayout* layout, QPushButton* next) {
             auto* result = new QLabel(QStringLiteral("3 files in the Trash"), d);
             auto* done = new QPushButton(QStringLiteral("Done"), d);
             result->hide();
             done->hide();
             layout->addWidget(result);
             layout->addWidget(done);
             // The keyboard goes on because its control is hidden, not because the user chose
             // another one, so "Done" has to tell of the new page. It says its name and nothing of
             // the result.
             QObject::connect(next, &QPushButton::clicked, d, [next, result, done] {
                 next->hide();
                 result->show();
                 done->show();
                 done->setFocus(Qt::OtherFocusReason);
             });
         },
         "“3 files in the Trash” (label): heard: Space shows it, and a screen reader hears "
         "nothing of it where the keyboard is (“Done” (push button))"},
        {"another control of the layer that changes without a word",
         [](QDialog* d, QVBoxLayout* layout, QPushButton* next) {
             auto* shortcut = silentButton(QStringLiteral("Show All Fonts, Ctrl+1"));
             // Kept out of the Tab cycle so that "Next" stays the dialog's only stop. It is a
             // control, so its change has to come as an event of its own, and changing the
             // property sends none.
             shortcut->setFocusPolicy(Qt::NoFocus);
             layout->addWidget(shortcut);
             Q_UNUSED(d);
             QObject::connect(next, &QPushButton::clicked, shortcut, [shortcut] {
                 shortcut->setProperty("silentName", QStringLiteral("Show All Fonts"));
             });
         },
         "“Show All Fonts” (push button): heard: Space turns its name from “Show All Fonts, "
         "Ctrl+1” to “Show All Fonts”, and no event tells a screen reader"},
        {"the control with the keyboard that changes without a word",
         [](QDialog*, QVBoxLayout*, QPushButton* next) {
             // The button was made with an empty name; it gets the one it is heard by here, before
             // the dialog shows.
             next->setProperty("silentName", QStringLiteral("Show"));
             QObject::connect(next, &QPushButton::clicked, next,
                              [next] { next->setProperty("silentName", QStringLiteral("Hide")); });
         },
         "“Hide” (push button): heard: Space turns its name from “Show” to “Hide”, and no event "
         "tells a screen reader",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What is heard wrong stays wrong: a short wait for it to come right.
        freshWalker(2000);
        showOpener();
        walker->checkLayer(dialogLayer([&](QDialog* d, QVBoxLayout* layout) {
                               QPushButton* next = c.silentNext
                                                       ? silentButton(QString())
                                                       : new QPushButton(QStringLiteral("Next"));
                               // The same object name for both kinds of button, so that the step
                               // with the key finds it whatever it is heard as.
                               next->setObjectName(QStringLiteral("next"));
                               layout->addWidget(next);
                               // After "Next" is in the layout, so a case can put something above
                               // it at index 0 or below it by adding it.
                               c.fill(d, layout, next);
                           }),
                           [&](QWidget* layer, const QList<Stop>&) {
                               auto* next = layer->findChild<QPushButton*>(QStringLiteral("next"));
                               // The walk has gone round the cycle and back, and Space goes to
                               // whatever has the keyboard. This makes sure that it is the button
                               // whose click changes the layer.
                               ASSERT_EQ(QApplication::focusWidget(), next);
                               walker->press(Qt::Key_Space);
                           });
        EXPECT_TRUE(found(c.expected)) << report();
        dialog.reset();
        window.reset();
    }
}

// The same change told where the keyboard is: "Next" says which page shows.
TEST_F(KeyboardWalkerLayerTest, AChangeToldWhereTheKeyboardIsIsHeard)
{
    showOpener();
    walker->checkLayer(dialogLayer([](QDialog* d, QVBoxLayout* layout) {
                           auto* page = new QLabel(QStringLiteral("Page 1 of 3"), d);
                           layout->addWidget(page);
                           auto* next = new QPushButton(QStringLiteral("Next"), d);
                           next->setAccessibleDescription(page->text());
                           layout->addWidget(next);
                           QObject::connect(next, &QPushButton::clicked, page, [page, next] {
                               page->setText(QStringLiteral("Page 2 of 3"));
                               // Taken from the label after its text has changed, so the two
                               // agree. The button's description then changes where the keyboard
                               // is, and setting it sends an event, so "Page 2 of 3" is heard.
                               next->setAccessibleDescription(page->text());
                           });
                       }),
                       [&](QWidget*, const QList<Stop>&) { walker->press(Qt::Key_Space); });
    EXPECT_FALSE(found("heard:")) << report();
}

// A key that takes the keyboard on to the next section of a list is heard by that section: the
// page it shows beside is read where the user goes for it.
TEST_F(KeyboardWalkerLayerTest, APageChosenFromAListIsHeardByItsSection)
{
    showOpener();
    walker->checkLayer(
        dialogLayer([](QDialog* d, QVBoxLayout* layout) {
            QPushButton* first = button(QStringLiteral("First section"), d, layout);
            QPushButton* second = button(QStringLiteral("Second section"), d, layout);
            auto* heading = new QLabel(QStringLiteral("First page"), d);
            auto* more = new QLabel(QStringLiteral("Only on the second page"), d);
            more->hide();
            layout->addWidget(heading);
            layout->addWidget(more);
            // Only a move onto one of the two sections changes the page. When the keyboard leaves
            // the dialog there is another widget or none, and the page stays as it is. The heading
            // is the context, so the connection ends with it although the sender is the
            // application.
            QObject::connect(qApp, &QApplication::focusChanged, heading,
                             [first, second, heading, more](QWidget*, QWidget* now) {
                                 if (now == first || now == second) {
                                     heading->setText(now == first ? QStringLiteral("First page")
                                                                   : QStringLiteral("Second page"));
                                     more->setVisible(now == second);
                                 }
                             });
        }),
        [&](QWidget* layer, const QList<Stop>&) {
            // Starts from the first section, so that Tab moves on to the second: the heading turns
            // to "Second page" and the extra text shows, both because the keyboard went to another
            // control.
            layer->findChild<QWidget*>(QStringLiteral("First section"))->setFocus();
            walker->press(Qt::Key_Tab);
        });
    EXPECT_FALSE(found("heard:")) << report();
}

// What a screen reader last heard of the control with the keyboard, changed since without a word.
TEST_F(KeyboardWalkerTest, WhatWasHeardOfTheControlLongAgoIsAFinding)
{
    QPushButton* link = nullptr;
    show([&](QWidget* w, QVBoxLayout* layout) {
        link = silentButton(QStringLiteral("Before"));
        layout->addWidget(link);
        Q_UNUSED(w);
        button(QStringLiteral("Other"), w, layout);
    });
    ASSERT_EQ(QApplication::focusWidget(), link);
    // Made after show(), in which the reader heard "Before". A new walker starts without findings,
    // but what the reader has heard is kept apart from it and stays.
    freshWalker(2000);
    // No event goes with this, so the reader still holds "Before" while the button would answer
    // "After".
    link->setProperty("silentName", QStringLiteral("After"));
    // A key that leaves everything as it is.
    walker->press(Qt::Key_Shift);
    EXPECT_TRUE(found("“After” (push button): heard: the name a screen reader last heard here is "
                      "“Before”; it is “After” now"))
        << report();
}

// A control that has the keyboard though no focus event ever named it: a reader that came in
// after the keyboard did has heard nothing of it.
TEST_F(KeyboardWalkerTest, AControlNoFocusEventNamedIsAFinding)
{
    show([](QWidget* w, QVBoxLayout* layout) {
        button(QStringLiteral("One"), w, layout);
        button(QStringLiteral("Two"), w, layout);
    });
    freshWalker(300);
    // The reader starts listening now, with the keyboard on "One" already.
    ear::stop();
    ASSERT_TRUE(ear::listen());
    // Shift alone neither moves the keyboard nor changes a control, but it makes the walker check
    // what was heard.
    walker->press(Qt::Key_Shift);
    EXPECT_TRUE(found("“One” (push button): heard: no focus event ever named what has the "
                      "keyboard"))
        << report();
}

// A header that shows the rows' order says it at its title, and no other title claims it.
TEST_F(KeyboardWalkerTest, AHeaderThatShowsTheOrderUnheardIsAFinding)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*, QVBoxLayout*)> build;
        const char* expected;
    };
    // Shared by the cases in which the title that shows the order does not tell it, be it silent
    // or saying the opposite.
    const char* unheard = "“Size” (column header): named: the header shows the rows sorted by "
                          "it, descending, and a screen reader does not hear it";
    const Case cases[] = {
        {"a table that says nothing of its order",
         [](QWidget* w, QVBoxLayout* layout) { sortedView<QTableView>(w, layout, {}); }, unheard},
        {"a tree that says nothing of its order",
         [](QWidget* w, QVBoxLayout* layout) { sortedView<QTreeView>(w, layout, {}); }, unheard},
        {"a title that says the other way",
         [](QWidget* w, QVBoxLayout* layout) {
             // The rows are sorted by "Size", descending, and its title says ascending. A wrong
             // direction counts as not telling the order.
             sortedView<QTableView>(w, layout, {{1, QStringLiteral("Sorted ascending")}});
         },
         unheard},
        {"a title that claims an order the rows are not in",
         [](QWidget* w, QVBoxLayout* layout) {
             // "Size" tells the truth here, so it is in order, and "Name" makes the same claim
             // although the rows are not sorted by it. The finding must be at "Name".
             sortedView<QTreeView>(w, layout,
                                   {{0, QStringLiteral("Sorted descending")},
                                    {1, QStringLiteral("Sorted descending")}});
         },
         "“Name” (column header): named: it says the rows are sorted by it, descending, and the "
         "header shows them sorted by “Size”, descending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (Qt's item views are heard by the view, not its row: waited out briefly.)
        freshWalker(300);
        show([&](QWidget* w, QVBoxLayout* layout) {
            button(QStringLiteral("One"), w, layout);
            c.build(w, layout);
        });
        walker->walkAndCheck(window.get());
        EXPECT_TRUE(found(c.expected)) << report();
        window.reset();
    }
}

// The same table and tree, whose sorting title says which way, in either language.
TEST_F(KeyboardWalkerTest, AHeaderThatTellsItsOrderIsHeardRight)
{
    const std::function<void(QWidget*, QVBoxLayout*)> views[] = {
        [](QWidget* w, QVBoxLayout* layout) {
            sortedView<QTableView>(w, layout, {{1, QStringLiteral("Sorted descending")}});
        },
        [](QWidget* w, QVBoxLayout* layout) {
            // The walker is told that the window speaks English, yet the Russian wording counts as
            // telling the order too.
            sortedView<QTreeView>(w, layout, {{1, QStringLiteral("Сортировка по убыванию")}});
        },
    };
    for (const auto& build : views) {
        freshWalker(300);
        show([&](QWidget* w, QVBoxLayout* layout) {
            button(QStringLiteral("One"), w, layout);
            build(w, layout);
        });
        const QList<Stop> stops = walker->walkAndCheck(window.get());
        // Makes sure that the walk stopped at a header at all. Otherwise the check below would
        // pass because no title was ever looked at.
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](const Stop& stop) {
            return qobject_cast<QHeaderView*>(stop.widget.data());
        })) << report();
        // Both findings about the order of rows hold these words, the one for a title that does
        // not tell it and the one for a title that claims it wrongly, so one search rules out
        // both.
        EXPECT_FALSE(found("sorted by")) << report();
        window.reset();
    }
}
