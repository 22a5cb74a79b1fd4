/*
 * Gives gallery cards and their cover areas their own accessibility interfaces. install()
 * registers a factory with Qt, which picks the interface by class name. A card appears as a
 * selectable list item with press and menu actions; its cover area is a button or a plain graphic,
 * depending on its covers. Both read the widget's state at each query and keep none of their own.
 */
#include "ui/grid/GalleryAccessibility.h"

#include "ui/grid/GalleryCardItem.h"

#include <QAccessibleWidget>
#include <QMenu>

namespace vantyr::GalleryAccessibility {

namespace {
// A card offers its menu as an action; Qt lists no pop-up window among the application's
// children, so the open menu is also reachable as the card's last child.
class GalleryCardAccessible : public QAccessibleWidget {
public:
    explicit GalleryCardAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {}
    GalleryCardItem* card() const { return static_cast<GalleryCardItem*>(widget()); }
    QMenu* menu() const
    {
        QMenu* open = card()->openMenu();
        // A menu that exists but is hidden counts as none, which keeps childCount, child and
        // indexOfChild in agreement.
        return open && open->isVisible() ? open : nullptr;
    }
    int childCount() const override { return QAccessibleWidget::childCount() + (menu() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        // The menu takes the index just past the widget's own children: with three of them it is
        // child 3 and childCount gives 4. indexOfChild must return the same place.
        if (index == QAccessibleWidget::childCount() && menu()) {
            return QAccessible::queryAccessibleInterface(menu());
        }
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && menu() && child->object() == menu()) {
            return QAccessibleWidget::childCount();
        }
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = card()->isDrawnSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        // The click is placed four pixels in from the bottom left corner: (4, 95) on a card 200
        // wide and 100 high, as bottomLeft() is (0, 99).
        if (name == pressAction()) {
            // Selects the card as a click does.
            card()->handleClick(Qt::NoModifier, card()->rect().bottomLeft() + QPoint(4, -4), 1);
        } else if (name == showMenuAction()) {
            // The menu needs a global position and there is no pointer to take it from, so the
            // card's centre serves.
            card()->showContextMenu(card()->mapToGlobal(card()->rect().center()));
        }
    }
};

// The cover area: a button while there are covers to open.
class ImageAreaAccessible : public QAccessibleWidget {
public:
    explicit ImageAreaAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {}
    // Worked out at each call, so the role follows the covers as they change; actionNames relies
    // on it to offer a press only for a button.
    QAccessible::Role role() const override
    {
        const auto* card = qobject_cast<GalleryCardItem*>(widget()->parentWidget());
        const bool covers = card && card->imageURLs() && !card->imageURLs()->isEmpty();
        return covers ? QAccessible::Button : QAccessible::Graphic;
    }
    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        auto* area = static_cast<GalleryImageArea*>(widget());
        if (name == pressAction() && area->onOpen) {
            area->onOpen();
        }
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Null leaves the object to Qt's other factories. The names compared below carry the
    // namespace, as the meta-object reports them.
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("vantyr::GalleryCardItem")) {
        return new GalleryCardAccessible(widget);
    }
    if (className == QLatin1String("vantyr::GalleryImageArea")) {
        return new ImageAreaAccessible(widget);
    }
    return nullptr;
}
} // namespace

void install()
{
    // The static initialiser runs once, so further calls register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vantyr::GalleryAccessibility
