/*
 * Gives the settings tests a common fixture on top of the shell one, with a fixed program version
 * and build number. The update service is reset before and after each test, and the process-wide
 * hooks a test may have replaced are cleared at its end, so nothing set by one test reaches the
 * next. The static helpers work on open message boxes: find one by name, read its button texts,
 * click one by its text.
 */
#pragma once

#include "ui/app/ShellTestSupport.h"

#include "settings/UpdateService.h"
#include "support/LogCapture.h"
#include "support/WindowClicks.h"
#include "system/LoginItem.h"
#include "system/Relauncher.h"
#include "ui/settings/BackupSettingsContent.h"
#include "ui/settings/Relaunch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

// A settings test: fresh shared services, a known program version, and the hooks that the
// settings window calls out through (file panels, quitting, the release page) left as they were.
class SettingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QCoreApplication::setApplicationVersion("1.3");
        qApp->setProperty("buildVersion", "14");
        vantyr::UpdateService::resetSharedForTesting();
    }

    void TearDown() override
    {
        // Boxes are hidden and queued for deletion, then the queue is run by hand, since
        // deleteLater otherwise waits for an event loop. This comes before the hooks are cleared
        // and the base fixture is torn down.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) {
                w->hide();
                w->deleteLater();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vantyr::BackupSettingsContent::setFileChooserForTesting({});
        vantyr::Relaunch::setQuitRequester({});
        vantyr::Relauncher::shared().setRequested(false);
        vantyr::Relauncher::shared().setProgramForTesting({});
        vantyr::LoginItem::setProgramPathForTesting({});
        vantyr::UpdateService::resetSharedForTesting();
        ShellTest::TearDown();
    }

    // The open alert of that name, once it shows.
    static QMessageBox* alertNamed(const QString& name)
    {
        return vantyr::testing::shownAlert(name);
    }

    static bool anyAlertOpen()
    {
        // A box that is hidden but still waiting for deletion does not count as open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
                return true;
            }
        }
        return false;
    }

    static QStringList buttonTexts(QMessageBox* box)
    {
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) {
            texts << b->text();
        }
        return texts;
    }

    static void press(QMessageBox* box, const QString& text)
    {
        // The text must match in full and in the language the box was shown in. With no match the
        // test is marked failed but goes on.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << qPrintable(text);
    }
};
