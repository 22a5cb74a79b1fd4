#pragma once

#include "KeyboardListener.h"

#include <QAccessible>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

// A walk of a screen by the keyboard alone, as a user without a mouse makes it, that finds by
// itself the places where the keyboard falls short. Keys go in at the window as the window
// system delivers them (to the open pop-up, else to the active window); what a screen reader
// hears is read from the widgets' accessible interfaces, which are what the accessibility bus
// serves; whether a ring shows is read from the window's own pixels.
//
// For one screen the walk checks, at every stop of the whole Tab cycle, forward and back:
// - reached: every visible, enabled control that a mouse can use is a stop, an item that its
//   stop's arrows walk, or stands in the list of controls reached by a key or a menu instead
//   (KeyboardReachedOtherwise.cpp);
// - named: what a screen reader hears there has a name, in the window's language, no two stops
//   of the window share a role and a name, and a choice of a group of which none is chosen says
//   what is in use, and at a header of columns the title that shows the rows' order says which way
//   they are sorted (its description, or its name) and no other title claims to sort them;
// - seen: the stop lies wholly in the visible part of the areas that scroll it, and its ring is
//   drawn: the picture of the stop's place differs while the keyboard is there;
// - in order: the stops follow the reading order of the window (top to bottom, then left to
//   right, region by region), and Shift+Tab walks the same cycle backwards.
// After every key it checks what a screen reader that listens has heard (KeyboardListener.h):
// - heard is the control: the last focus event names what has the keyboard, not a container
//   around it, and none on the way names nothing;
// - heard is current: the name, description and checked, selected and expanded states last sent
//   of it are what it says now;
// - changes are heard: what the key changed in what the control says is sent of it, and what it
//   changed in what the layer says (its own name and description, its texts) is spoken where the
//   reader listens, on the control with the keyboard (a control elsewhere in the layer that
//   changes sends its own event, so that the reader hears it right once it comes there). A key
//   that takes the keyboard on to another control (the next section of a list) is heard by that
//   control; one whose control goes (a new page) or stays (a step, a toggle) is not, unless the
//   control says it opened something (expanded).
// - heard on arrival: where something other than a key of the layer (an alert's button, work that
//   ends) takes the keyboard into a page the layer shows anew, no focus event on the way names
//   nothing, and what is heard where the keyboard lands tells some of what the page says.
// A layer (sheet, alert, popover, menu, the cover viewer) must take the keyboard to a named place
// inside it as it opens (a window with nothing to go to has it itself, and is heard by its name
// and description alone, which say what it says) and give it back where it was as it closes; a
// rebuild of a view must leave the keyboard where it is. Each shortfall is a finding, "state ›
// stop: what".
namespace vantyr::testing::walk {

// What the keyboard is on, as a screen reader hears it: the focus widget, or the item of it that
// the widget's arrows walk (a card, a row) when it has one.
struct Stop {
    QPointer<QWidget> widget;
    // The widget of what is heard: the item's own (a card) or the focus widget.
    QPointer<QWidget> heardWidget;
    QString className;
    QString objectName;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    // The accessible object that is heard (0 for none).
    QAccessible::Id heardId = 0;
    // What the ring surrounds, in global coordinates: the item's rectangle or the widget's.
    QRect area;
    // Where the widget stood in its window when the keyboard came to it (for the order).
    QRect inWindow;

    bool isSameStop(const Stop& other) const { return widget && widget == other.widget; }
    // The same place to a screen reader, in whichever widget (a row of a list that reuses its
    // row widgets): its role, its name and its kind.
    bool isHeardAs(const Stop& other) const
    {
        return role == other.role && !name.isEmpty() && name == other.name &&
               className == other.className;
    }
    // “name” (role), or the class and object name where it has no name.
    QString label() const;
};

// The stop of `focus`; an empty stop for none.
Stop stopOf(QWidget* focus);
// The widget that hears the keys: the open pop-up's focus widget, the open pop-up (a menu, whose
// window keeps Qt's focus widget), else the focus widget.
QWidget* keyboardWidget();
// The role as screen readers call it ("push button", "list item").
QString roleName(QAccessible::Role role);

// A control a mouse can use that is no Tab stop, and the key or the menu that does its job.
struct ReachedOtherwise {
    // What it is: an object name (ending in "*": every object name it begins), a class name
    // without its namespace, or either followed by "/" and a role name for an accessible part of
    // the widget that is no widget itself.
    const char* control;
    // The key or the menu command that does what the control does.
    const char* by;
};
// The written list (KeyboardReachedOtherwise.cpp).
const QList<ReachedOtherwise>& reachedOtherwise();

// A layer over a screen and how the user opens it.
struct Layer {
    QString name;
    // Brings the keyboard to where the layer opens from (the button that opens it).
    std::function<void()> prepare;
    std::function<void()> open;
    // The layer once it shows: its window, its pop-up or its overlay; null until then.
    std::function<QWidget*()> find;
    // Opened by a key: its ring shows from the start. Opened by the pointer, it shows from the
    // first key, which is `firstKey`, chosen to leave the layer as it is.
    bool byKey = true;
    Qt::Key firstKey = Qt::Key_unknown;
    // How it closes.
    Qt::Key closeKey = Qt::Key_Escape;
    Qt::KeyboardModifiers closeModifiers = {};
    // Puts the layer into the state to walk once it has the keyboard (a section chosen).
    std::function<void(QWidget*)> arrange = {};
    // Where the keyboard belongs once it closes, when not where it was as it opened.
    std::function<bool(QWidget*)> returnsTo = {};
    QString returnsToName = {};
};

class Walker {
public:
    // `state` names the screen in every finding; `names` are the words of names that stay as
    // they are in every language (fonts, files, the programs the desktop names, the program's own
    // name).
    Walker(QString state, bool russian, QSet<QString> names, QStringList content = {});
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // How long the walk waits for the keyboard to come to a layer or back from it before it
    // calls it a finding (a deadline that only ends a check that finds something anyway). As
    // long as the tests' other waits by default: a sanitized program on a loaded machine may be
    // slow to open a window.
    void setPatience(int milliseconds) { m_patienceMs = milliseconds; }

    // What runs after each action that may set work going (a layer opening): waits until the
    // program is at rest.
    void setIdle(std::function<void()> idle) { m_idle = std::move(idle); }

    void finding(const QString& stop, const QString& what);
    void finding(const Stop& stop, const QString& what) { finding(stop.label(), what); }
    const QStringList& findings() const { return m_findings; }
    // Every finding on a line of its own, "state › stop: what".
    QString report() const;

    // Presses a key where the window system delivers it, then checks what a screen reader heard
    // of it; false (and a finding) when no window of the program has the keyboard.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Lets what a key or a click set going happen: posted events, layouts, deferred focus.
    static void settle();

    // Walks the Tab cycle of `layer` (a window, a pop-up or an overlay inside a window) from the
    // keyboard's place, with every check on every stop, then the cycle backwards; gives the
    // stops in Tab order, starting where the keyboard was.
    QList<Stop> walk(QWidget* layer);
    // Checks that every control a mouse can use in `layer` is reached.
    void checkReached(QWidget* layer, const QList<Stop>& stops);
    // Walks and checks `layer` whole.
    QList<Stop> walkAndCheck(QWidget* layer);

    // Opens `layer` and checks how it takes the keyboard, walks it (then `inside`, with it open
    // and its stops), closes it and checks where the keyboard went. Returns whether it opened.
    using Inside = std::function<void(QWidget* layer, const QList<Stop>& stops)>;
    bool checkLayer(const Layer& layer, const Inside& inside = {});

    // Checks that `cause` (a rebuild of the view: a rescan, a change of the watched folder) leaves
    // the keyboard where it is and tells screen readers of no other place; `done` says that the
    // rebuild is over.
    void checkRebuild(const QString& what, const std::function<void()>& cause,
                      const std::function<bool()>& done);

    // At each of `stops` (Tab brings the keyboard there again): a menu that a right click opens
    // there opens with the Menu key and with Shift+F10 as well.
    void checkMenuKeys(QWidget* layer, const QList<Stop>& stops);

    // Checks that the keyboard is on a stop named `name` of `layer` after `what`.
    void expectFocusOn(const QString& what, const std::function<bool(QWidget*)>& where,
                       const QString& expected);

    // Checks what a screen reader hears as `cause` (which waits until it is over: an alert
    // answered, work that ended) brings the keyboard to a page that `layer` shows anew: every
    // focus event on the way names something, and the page is heard where the keyboard lands
    // (one of its texts at least is in what a reader is told there).
    void checkArrival(const QString& what, QWidget* layer, const std::function<void()>& cause);

private:
    // What the keyboard was on and what the layer said before a key.
    struct Node {
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        bool control = false;
    };
    struct BeforeKey {
        QAccessible::Id focusId = 0;
        ear::Said focus;
        QPointer<QWidget> layer;
        QHash<QAccessible::Id, Node> nodes;
        QSet<QString> texts;
    };
    struct Fault {
        QString stop;
        QString what;
        int kind = 0;
    };
    BeforeKey beforeKey() const;
    static void collectNodes(QAccessibleInterface* node, QWidget* layer,
                             QHash<QAccessible::Id, Node>& nodes, QSet<QString>& texts,
                             int depth = 0);
    QWidget* currentLayer() const;
    QList<Fault> heardFaults(const BeforeKey& before, const QString& key) const;
    void checkHeard(const BeforeKey& before, const QString& key);
    // A stop's place as it showed with the keyboard there, kept until it can be seen without.
    // The place goes with the widget that shows it, which may scroll meanwhile.
    struct Ringed {
        Stop stop;
        QPointer<QWidget> window;
        QPointer<QWidget> owner;
        QRect inOwner;
        QImage picture;
        // Why it is not compared yet.
        QString waiting;
    };
    void checkNamed(const Stop& stop, QList<Stop>& named);
    // At a header of columns: the title that shows the rows' order says which way they are
    // sorted, and no other title claims to sort them.
    void checkSorted(const Stop& stop);
    void checkSeen(const Stop& stop);
    void checkOrder(const QList<Stop>& stops);
    void noteRinged(const Stop& stop, QWidget* window);
    void compareRings(const Stop& now, QWidget* window);
    QString languageFault(const QString& text) const;

    QString m_state;
    bool m_russian;
    QSet<QString> m_names;
    // Texts that are the user's or the fonts' own (samples), in whatever language they are.
    QStringList m_content;
    QStringList m_findings;
    QList<Ringed> m_pendingRings;
    // Places whose stop went before they could be seen without the keyboard.
    QList<Ringed> m_lostRings;
    // The ring of the stop the walk began at, which may turn out to be the layer's entry, whose
    // own ring is not asked for.
    std::optional<QString> m_startRingFault;
    QPointer<QWidget> m_start;
    // The layers open now, innermost last (checkLayer's).
    QList<QPointer<QWidget>> m_layers;
    // The kinds of what was heard wrong that were found already: a fault of a kind not yet found
    // is waited out first, as the program may still be sending.
    QSet<int> m_heardKinds;
    std::function<void()> m_idle;
    int m_patienceMs = 30000;
};

} // namespace vantyr::testing::walk
