// The keyboard in the small sheets that ask for a name or a text: "New tag" of the selection bar,
// "New text preset" of the sample picker and the "Create new tag…" alert of the cards' and the
// list's menus. Tab walks every control of the sheet, Cancel and Create too, and Shift+Tab walks
// back; the sample box hands Tab on as a form's field does.
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/ShellTestSupport.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/Alert.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

std::string nameOf(const QWidget* w)
{
    return w ? w->objectName().toStdString() : std::string("(none)");
}

QWidget* focus()
{
    return QApplication::focusWidget();
}

} // namespace

class SheetKeyboardTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The program's own style: it presses a focused button on Return.
        Theme::apply();
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void TearDown() override
    {
        delete m_sheet.data();
        m_window.reset();
        m_model.reset();
        ShellTest::TearDown();
    }

    FontLibraryViewModel& model()
    {
        if (!m_model) {
            m_model = makeLibraryModel();
        }
        return *m_model;
    }

    // A sheet of the table, open over the window with the keyboard in it, and its controls in the
    // order Tab walks them, the one with the keyboard first.
    struct Opened {
        QDialog* sheet = nullptr;
        QWidgetList order;
        QPushButton* cancel = nullptr;
        QPushButton* create = nullptr;
    };

    enum class Kind { newTagSheet, presetSheet, newTagAlert };

    Opened open(Kind kind, std::function<void(const QString&)> done)
    {
        Opened o;
        switch (kind) {
        case Kind::newTagSheet: {
            auto* sheet = new NewTagSheet(3, std::move(done), m_window.get());
            sheet->open();
            o = {sheet,
                 {sheet->nameField(), sheet->cancelButton(), sheet->createButton()},
                 sheet->cancelButton(),
                 sheet->createButton()};
            break;
        }
        case Kind::presetSheet: {
            auto* sheet = new AddCustomPresetSheet(
                model(),
                [done = std::move(done)](const std::optional<TextPreset>& preset) {
                    done(preset ? preset->text : QStringLiteral("(none)"));
                },
                m_window.get());
            sheet->open();
            o = {sheet,
                 {sheet->textField(), sheet->languageMenu(), sheet->cancelButton(),
                  sheet->createButton()},
                 sheet->cancelButton(),
                 sheet->createButton()};
            break;
        }
        case Kind::newTagAlert: {
            QMessageBox* box = Alert::askForNewTagName(m_window.get(), std::move(done));
            auto* accept = box->findChild<QPushButton*>(QStringLiteral("alertAcceptButton"));
            auto* cancel = box->findChild<QPushButton*>(QStringLiteral("alertCancelButton"));
            o = {box, {Alert::textField(box), accept, cancel}, cancel, accept};
            break;
        }
        }
        m_sheet = o.sheet;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(o.sheet));
        EXPECT_TRUE(activateWindow(o.sheet->windowHandle()));
        EXPECT_TRUE(waitUntil([&] { return focus() == o.order.first(); })) << nameOf(focus());
        return o;
    }

    // Types `text` into the control with the keyboard, letter by letter at the window.
    static void type(const QString& text)
    {
        for (const QChar c : text) {
            press(Qt::Key(c.toUpper().unicode()), {}, QString(c));
        }
    }

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<FontLibraryViewModel> m_model;
    QPointer<QDialog> m_sheet;
};

// Tab from the field reaches every control once, in order, and comes back; Shift+Tab walks the
// same stops backwards. The buttons show the ring where the keyboard is.
TEST_F(SheetKeyboardTest, TabReachesCancelAndCreateAndShiftTabComesBack)
{
    for (const Kind kind : {Kind::newTagSheet, Kind::presetSheet, Kind::newTagAlert}) {
        SCOPED_TRACE(int(kind));
        Opened o = open(kind, [](const QString&) {});
        ASSERT_NE(o.cancel, nullptr);
        ASSERT_NE(o.create, nullptr);
        // Create waits for a text.
        type(QStringLiteral("Display"));
        ASSERT_TRUE(o.create->isEnabled());
        const QWidgetList& order = o.order;
        for (qsizetype i = 1; i <= order.size(); ++i) {
            press(Qt::Key_Tab);
            const QWidget* expected = order.at(i % order.size());
            ASSERT_EQ(focus(), expected) << nameOf(focus()) << " for " << nameOf(expected);
            if (expected == o.cancel || expected == o.create) {
                EXPECT_TRUE(AppStyle::showsFocusRing(focus())) << nameOf(focus());
            }
        }
        for (qsizetype i = order.size() - 1; i >= 0; --i) {
            press(Qt::Key_Tab, Qt::ShiftModifier);
            ASSERT_EQ(focus(), order.at(i)) << nameOf(focus()) << " for " << nameOf(order.at(i));
        }
        // The text box took no tab character on the way.
        if (auto* box = qobject_cast<QPlainTextEdit*>(order.first())) {
            EXPECT_EQ(box->toPlainText(), QStringLiteral("Display"));
        }
        delete o.sheet;
    }
}

// Return on the button the keyboard reached presses it: Cancel closes without a result, Create
// hands the text on. Escape cancels as well.
TEST_F(SheetKeyboardTest, ReturnOnAReachedButtonPressesIt)
{
    enum class Key { returnOnCancel, returnOnCreate, escape };
    for (const Kind kind : {Kind::newTagSheet, Kind::presetSheet, Kind::newTagAlert}) {
        for (const Key key : {Key::returnOnCancel, Key::returnOnCreate, Key::escape}) {
            SCOPED_TRACE(std::to_string(int(kind)) + " " + std::to_string(int(key)));
            QStringList results;
            Opened o = open(kind, [&results](const QString& text) { results.append(text); });
            QPointer<QDialog> sheet = o.sheet;
            type(QStringLiteral("Poster"));
            if (key == Key::escape) {
                press(Qt::Key_Escape);
            } else {
                QWidget* target = key == Key::returnOnCancel ? o.cancel : o.create;
                ASSERT_TRUE(tabTo(o.sheet, target, 8)) << nameOf(focus());
                press(Qt::Key_Return);
            }
            ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
            if (key == Key::returnOnCreate) {
                EXPECT_EQ(results, QStringList{QStringLiteral("Poster")});
            } else {
                // The preset sheet reports "none" for Cancel; the others say nothing.
                EXPECT_TRUE(results.isEmpty() || results == QStringList{"(none)"})
                    << results.join(',').toStdString();
            }
            delete sheet.data();
        }
    }
}

// Pictures of each sheet with the keyboard on Create, reached with Tab, in both languages.
TEST_F(SheetKeyboardTest, ScreenshotsOfCreateReachedByTab)
{
    for (const char* language : {"en", "ru"}) {
        useLanguage(language);
        const struct {
            Kind kind;
            const char* name;
        } sheets[] = {{Kind::newTagSheet, "new-tag-sheet"},
                      {Kind::presetSheet, "new-preset-sheet"},
                      {Kind::newTagAlert, "new-tag-alert"}};
        for (const auto& s : sheets) {
            SCOPED_TRACE(std::string(s.name) + " " + language);
            Opened o = open(s.kind, [](const QString&) {});
            type(QStringLiteral("Display"));
            ASSERT_TRUE(tabTo(o.sheet, o.create, 8)) << nameOf(focus());
            flushBeforeGrab();
            saveScreenshot(o.sheet->grab().toImage(),
                           QStringLiteral("keyboard-%1-create-%2")
                               .arg(QLatin1String(s.name), QLatin1String(language)));
            delete o.sheet;
        }
    }
}
