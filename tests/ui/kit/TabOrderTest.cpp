// Where the stops of a widget made after its window go in the window's Tab order.
#include "ui/kit/TabOrder.h"

#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// The stops from `first` on, one round of the chain.
std::string chainFrom(QWidget* first)
{
    QStringList names;
    QWidget* w = first;
    do {
        if (w->focusPolicy() != Qt::NoFocus) {
            names << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != first);
    return names.join(QLatin1Char(' ')).toStdString();
}

QPushButton* button(const char* name, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(name), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// A widget made later that follows the window's last widgets goes after the last of their stops
// in the chain, also where a child stands before its parent there (a list's titles before its
// rows), and the stops made later keep their own order.
TEST(TabOrderTest, AWidgetMadeLaterFollowsTheLastStopBeforeIt)
{
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* layout = new QVBoxLayout(&window);
    QPushButton* first = button("first", &window);
    layout->addWidget(first);
    QPushButton* rows = button("rows", &window);
    layout->addWidget(rows);
    QPushButton* titles = button("titles", rows);
    QWidget::setTabOrder(titles, rows);
    ASSERT_EQ(chainFrom(first), "first titles rows");

    auto* bar = new QWidget(&window);
    bar->setObjectName(QStringLiteral("bar"));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->addWidget(button("barA", bar));
    barLayout->addWidget(button("barB", bar));
    layout->addWidget(bar);
    TabOrder::placeMadeLater(bar);
    EXPECT_EQ(chainFrom(first), "first titles rows barA barB");
}

// One made between others goes before the first stop that follows it among the window's
// widgets.
TEST(TabOrderTest, AWidgetMadeLaterStandsBeforeTheStopsThatFollowIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPushButton* first = button("first", &window);
    auto* holder = new QWidget(&window);
    new QVBoxLayout(holder);
    QPushButton* last = button("last", &window);
    layout->addWidget(first);
    layout->addWidget(holder);
    layout->addWidget(last);
    QPushButton* made = button("made", holder);
    holder->layout()->addWidget(made);
    ASSERT_EQ(chainFrom(first), "first last made");
    TabOrder::placeMadeLater(made);
    EXPECT_EQ(chainFrom(first), "first made last");
}
