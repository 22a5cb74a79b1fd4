/*
 * Answers assistive technology for the gallery's cards and their cover areas. The rules table
 * pairs each widget's class name with the interface made for it, and install() hands that table to
 * the shared role code. The interfaces keep no state of their own: every answer is read from the
 * live widget, so a pooled card bound to another family needs no update here.
 */
#include "ui/cardgrid/GalleryAccessibility.h"

#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/kit/Accessibility.h"

#include <QAccessibleWidget>
#include <QMenu>

namespace vantyr::GalleryAccessibility {

namespace {
// A card offers its menu as an action, and the open menu as its last child.
class GalleryCardAccessible : public MenuOwnerAccessible {
public:
    explicit GalleryCardAccessible(QWidget* widget)
        : MenuOwnerAccessible(widget, QAccessible::ListItem)
    {}
    // The cast is unchecked: it relies on the rules table pairing this interface with
    // GalleryCardItem.
    GalleryCardItem* card() const { return static_cast<GalleryCardItem*>(widget()); }
    QWidget* ownPopup() const override { return card()->openMenu(); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        KeyboardCurrentItem::addStates(s, card(), card()->isDrawnSelected());
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        // In a card 300 high the point is (4, 295), at the far end from the buttons on the right.
        if (name == pressAction()) {
            // Selects the card as a click does.
            card()->handleClick(Qt::NoModifier, card()->rect().bottomLeft() + QPoint(4, -4), 1);
        } else if (name == showMenuAction()) {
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
    // Worked out on each query, overriding the constructor's fixed role, because covers arrive
    // after the card is bound. An unset list and an empty one both give Graphic.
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

using namespace AccessibleRoles;
constexpr Rule rules[] = {
    forClass("vantyr::GalleryCardItem", make<GalleryCardAccessible>),
    forClass("vantyr::GalleryImageArea", make<ImageAreaAccessible>),
};
} // namespace

void install()
{
    // Qualified because a plain install would find this function first.
    AccessibleRoles::install<rules>();
}

} // namespace vantyr::GalleryAccessibility
