// The keyboard walk itself, over small windows made to fall short in one way each: it finds what
// it should find there, and nothing in a window that falls short in no way.
#include "KeyboardWalker.h"
#include "../app/ShellTestSupport.h"

#include "support/WindowClicks.h"
#include "ui/kit/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::testing::walk;

namespace {

QPushButton* button(const QString& text, QWidget* parent, QLayout* layout)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(text);
    layout->addWidget(b);
    return b;
}

// A button that paints its text and nothing else, also where the keyboard is.
class RinglessButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class KeyboardWalkerTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!RealPointer::available()) {
            GTEST_SKIP() << "needs an X server of its own (the ctest entries run on one)";
        }
        // The program's own style: it rings the focused button once the keyboard is in use.
        Theme::apply();
    }
    void TearDown() override
    {
        window.reset();
        ShellTest::TearDown();
    }

    // A window of `build`'s controls, shown, active and with the keyboard back on its first stop
    // after Tab and Shift+Tab.
    void show(const std::function<void(QWidget*, QVBoxLayout*)>& build)
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("walkedWindow"));
        window->setWindowTitle(QStringLiteral("Walked"));
        auto* layout = new QVBoxLayout(window.get());
        build(window.get(), layout);
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(activateWindow(window->windowHandle()));
        if (!walker) {
            freshWalker();
        }
        walker->press(Qt::Key_Tab);
        walker->press(Qt::Key_Tab, Qt::ShiftModifier);
    }

    // A walker afresh, patient for `patienceMs` where a finding is what comes.
    Walker& freshWalker(int patienceMs = 0)
    {
        walker.emplace(QStringLiteral("test window"), false, QSet<QString>());
        if (patienceMs > 0) {
            walker->setPatience(patienceMs);
        }
        return *walker;
    }
    std::string report() const { return walker->report().toStdString(); }
    bool found(const char* what) const
    {
        return walker->report().contains(QString::fromUtf8(what));
    }

    std::unique_ptr<QWidget> window;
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
    EXPECT_EQ(stops.size(), 3);
    EXPECT_TRUE(walker->findings().isEmpty()) << report();
}

TEST_F(KeyboardWalkerTest, EachShortfallIsAFindingOfItsStop)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*, QVBoxLayout*)> build;
        const char* expected;
    };
    const Case cases[] = {
        {"a stop without a name",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             QPushButton* unnamed = button(QString(), w, layout);
             unnamed->setIcon(QIcon());
             unnamed->setMinimumSize(80, 30);
         },
         "named: a screen reader hears no name here"},
        {"two stops of one role and name",
         [](QWidget* w, QVBoxLayout* layout) {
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
             plain->setFocusPolicy(Qt::StrongFocus);
             layout->addWidget(plain);
         },
         "“Plain” (push button): seen: no focus ring is drawn"},
        {"a stop cut off by what holds it",
         [](QWidget* w, QVBoxLayout* layout) {
             button(QStringLiteral("One"), w, layout);
             auto* holder = new QWidget(w);
             holder->setFixedSize(200, 20);
             layout->addWidget(holder);
             auto* cut = new QPushButton(QStringLiteral("Cut"), holder);
             cut->setGeometry(0, 5, 120, 30);
         },
         "“Cut” (push button): seen: it is cut off by"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWalker();
        show(c.build);
        walker->walkAndCheck(window.get());
        EXPECT_TRUE(found(c.expected)) << report();
        window.reset();
    }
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
    ASSERT_EQ(QApplication::focusWidget(), opener);
    // The wrong place is there to stay once the layer has closed: a short wait for the right one.
    freshWalker(2000);
    std::unique_ptr<QDialog> dialog;
    const auto open = [&] {
        dialog = std::make_unique<QDialog>(window.get());
        dialog->setWindowTitle(QStringLiteral("Layer"));
        auto* layout = new QVBoxLayout(dialog.get());
        button(QStringLiteral("Inside"), dialog.get(), layout);
        QObject::connect(dialog.get(), &QDialog::finished, window.get(), [&] {
            window->activateWindow();
            other->setFocus(Qt::OtherFocusReason);
        });
        dialog->show();
        dialog->activateWindow();
    };
    walker->checkLayer({QStringLiteral("a layer"), {}, open, [&]() -> QWidget* {
                            return dialog && dialog->isVisible() ? dialog.get() : nullptr;
                        }});
    EXPECT_TRUE(found("› a layer: taken: as it closes the keyboard goes to “Other” (push "
                      "button), not back to “Open” (push button)"))
        << report();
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
            QTimer::singleShot(0, second, [&] {
                second->setFocus();
                first->setFocus();
                done = true;
            });
        },
        [&] { return done; });
    EXPECT_TRUE(found("taken: the rebuild takes the keyboard to “Second” (push button)"))
        << report();
}
