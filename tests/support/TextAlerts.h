#pragma once

#include "support/SheetPlacement.h"
#include "support/TestEnvironment.h"
#include "support/WindowClicks.h"
#include "ui/kit/Alert.h"
#include "ui/kit/SheetFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

// The alerts that ask for a line of text (`Alert::askForText`), as the user meets them: found
// once they show, checked for their form, answered with the keys and the pointer.
namespace vantyr::testing {

// Opens the context menu of `widget` with a right click at `pos` and chooses the items of `path`
// in it and its submenus with the pointer ("Tags", then "Create new tag…"). Whether every item
// was there to choose.
inline bool chooseInContextMenu(QWidget* widget, QPoint pos, const QStringList& path)
{
    clickThroughWindow(widget, pos, {}, Qt::RightButton);
    QMenu* menu = openMenu();
    for (qsizetype i = 0; menu && i < path.size(); ++i) {
        QAction* item = menuItem(menu, path.at(i));
        if (!item) {
            return false;
        }
        clickThroughWindow(menu, menu->actionGeometry(item).center());
        if (i + 1 < path.size()) {
            QMenu* submenu = item->menu();
            if (!submenu || !waitUntil([&] { return submenu->isVisible(); })) {
                return false;
            }
            menu = submenu;
        }
    }
    return menu != nullptr;
}

// The button of `alert` titled `title`.
inline QAbstractButton* alertButton(const QMessageBox* alert, const QString& title)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// The form every such alert takes: `title` as its bold heading (and `message` under it), an
// empty field of 220 x 24 with the keyboard in it, `accept` as the default button beside
// `cancel`, in the sheets' frame over the middle of `window`, which is dimmed under it.
inline void expectTextAlertForm(QMessageBox* alert, QWidget* window, const QString& title,
                                const QString& message, const QString& accept,
                                const QString& cancel)
{
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    EXPECT_EQ(alert->text(), title);
    EXPECT_EQ(alert->informativeText(), message);
    EXPECT_EQ(alert->buttons().size(), 2);
    QAbstractButton* acceptButton = alertButton(alert, accept);
    ASSERT_TRUE(acceptButton);
    EXPECT_EQ(alert->defaultButton(), acceptButton);
    EXPECT_TRUE(alertButton(alert, cancel));
    QLineEdit* field = Alert::textField(alert);
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->size(), QSize(220, 24));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_TRUE(alert->windowFlags() & Qt::FramelessWindowHint) << "the sheets' frame";
    EXPECT_TRUE(SheetFrame::dimmedFor(window)) << "the window dimmed under it";
    // Centred over the window, as far as the screen lets it.
    const QPoint alertAt = window->mapFromGlobal(alert->mapToGlobal(QPoint(0, 0)));
    const QPoint expected = sheetPlaceOn(window, alert).topLeft();
    EXPECT_LE((alertAt - expected).manhattanLength(), 2)
        << "centred: " << alertAt.x() << "," << alertAt.y() << " on the window, not "
        << expected.x() << "," << expected.y();
}

// Types `text` at `field` key by key, also letters QTest cannot spell (Cyrillic).
inline void typeText(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// How the user ends the alert.
enum class AlertAnswer { returnKey, acceptClick, escapeKey, cancelClick };

// Types `text` into the alert's field, then ends it as `answer` says (`accept` and `cancel` are
// the buttons' titles), and waits until it has gone.
inline void answerTextAlert(QMessageBox* alert, const QString& text, AlertAnswer answer,
                            const QString& accept, const QString& cancel)
{
    ASSERT_TRUE(alert);
    QPointer<QMessageBox> open(alert);
    QLineEdit* field = Alert::textField(alert);
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    typeText(field, text);
    EXPECT_EQ(field->text(), text);
    switch (answer) {
    case AlertAnswer::returnKey:
        QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
        break;
    case AlertAnswer::escapeKey:
        QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
        break;
    case AlertAnswer::acceptClick:
        clickThroughWindow(alertButton(alert, accept));
        break;
    case AlertAnswer::cancelClick:
        clickThroughWindow(alertButton(alert, cancel));
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));
}

} // namespace vantyr::testing
