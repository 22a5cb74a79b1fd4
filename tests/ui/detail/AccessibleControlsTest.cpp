#include "DetailTestSupport.h"

#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/DetailStyle.h"
#include "ui/detail/FontAxesSection.h"
#include "ui/detail/FontCoversSection.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// What a screen reader, and an end-to-end test driving the program over the accessibility bus,
// can act on: buttons, sliders, fields, lists of choices, cards, and whatever else takes the
// keyboard or shows the pointing hand. Scroll bars are Qt's own and announced by their role.
bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget)) {
        return false;
    }
    return qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const NativeCardItem*>(widget) || (widget->focusPolicy() & Qt::TabFocus) ||
           (widget->testAttribute(Qt::WA_SetCursor) &&
            widget->cursor().shape() == Qt::PointingHandCursor);
}

// Roles that say nothing about what the thing does.
bool isGenericRole(QAccessible::Role role)
{
    return role == QAccessible::NoRole || role == QAccessible::Client ||
           role == QAccessible::Pane || role == QAccessible::Grouping ||
           role == QAccessible::Window || role == QAccessible::Border;
}

// Every shown control under `root` has a name and a role of its own; returns how many there were.
int expectNamedControls(QWidget* root, const char* area)
{
    int controls = 0;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || !isControl(widget)) {
            continue;
        }
        ++controls;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        const QString what =
            QStringLiteral("%1: %2 \"%3\"")
                .arg(QString::fromLatin1(area),
                     QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        if (!accessible) {
            ADD_FAILURE() << qPrintable(what) << " has no accessible interface";
            continue;
        }
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << qPrintable(what) << " has no accessible name";
        // A scroll area takes the focus only to scroll what it holds: its name is enough.
        if (!qobject_cast<const QAbstractScrollArea*>(widget)) {
            EXPECT_FALSE(isGenericRole(accessible->role()))
                << qPrintable(what) << " has the generic role " << int(accessible->role());
        }
    }
    return controls;
}

class AccessibleControlsTest : public DetailTest {};

} // namespace

// The card grid and the detail panel of a variable font with covers, where the panel shows the
// most it can (axis sliders moved off their reference, the cover carousel): every card, every
// button of a card (hovered too) and every control of the panel can be found by name and role.
TEST_F(AccessibleControlsTest, GridAndDetailPanelControlsHaveNamesAndRoles)
{
    const QList<Font> variable = installFont(variableSource, QStringLiteral("Library/Inter"));
    ASSERT_FALSE(variable.isEmpty());
    writeCovers(QStringLiteral("Library/Inter"), variable.first().familyName, 3);
    QList<Font> fonts = variable;
    fonts += installFont(plainSource, QStringLiteral("Library/DejaVu"));

    Preferences::shared().setValue("detailPanelWidth", 340.0);
    MainWindow window;
    window.resize(1280, 860);
    FontLibraryViewModel& model = window.content()->viewModel();
    model.setFonts(fonts);
    model.applyFilters();
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
    window.show();
    auto* grid = window.findChild<FontCollectionGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitUntil([&] { return grid->visibleCards().size() >= 2; }));

    model.setSelectedFonts({variable.first()});
    DetailPanelView* panel = window.content()->detailPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->isCoversSectionShown(); }));
    // Moved off its reference value, the weight axis shows its Reset link.
    ASSERT_TRUE(
        waitUntil([&] { return panel->axesSection()->slider(QStringLiteral("wght")) != nullptr; }));
    QSlider* weight = panel->axesSection()->slider(QStringLiteral("wght"));
    weight->setValue(weight->maximum() * 3 / 4);
    ASSERT_TRUE(panel->axesSection()->resetButton()->isVisibleTo(panel));
    settle();

    EXPECT_GE(expectNamedControls(grid, "grid"), 2 * 3);
    for (NativeCardItem* card : grid->visibleCards()) {
        SCOPED_TRACE(qPrintable(card->nameText()));
        // The card is named after its family, its buttons after what a press does.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::ListItem);
        EXPECT_EQ(accessible->text(QAccessible::Name), card->family()->name);
        card->applyHover(true);
        settle();
        expectNamedControls(card, "hovered card");
        card->applyHover(false);
    }
    EXPECT_GE(expectNamedControls(panel, "detail panel"), 5);

    // Editing the sample shows the text field and the link back to the common text.
    panel->sampleButton()->click();
    ASSERT_TRUE(panel->isEditingPreview());
    ASSERT_TRUE(panel->sampleEditor()->isVisibleTo(panel));
    ASSERT_TRUE(panel->resetTextButton()->isVisibleTo(panel));
    expectNamedControls(panel, "detail panel, editing the sample");
    QTest::keyClick(panel->sampleEditor(), Qt::Key_Escape);

    // The covers over the whole window, opened from the carousel.
    CoverCarousel* carousel = panel->carousel();
    QTest::mouseClick(carousel, Qt::LeftButton, {}, carousel->rect().center());
    CoverLightboxView* lightbox = window.content()->coverLightbox();
    ASSERT_NE(lightbox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return lightbox->isVisible(); }));
    EXPECT_GE(expectNamedControls(lightbox, "cover viewer"), 3);
    lightbox->dismiss();
}
