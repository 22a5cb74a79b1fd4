/*
 * Restarts the program by marking a restart as requested and then running the quit path that was
 * set with setQuitRequester. The program file is checked first, so a restart that cannot work is
 * reported while everything is still open.
 */
#include "ui/settings/Relaunch.h"

#include "basics/Logging.h"
#include "system/Localization.h"
#include "system/Relauncher.h"
#include "ui/settings/SettingsContainers.h"

namespace vantyr {

namespace {

// A local static, created empty at first use, so it does not depend on the order in which other
// statics are set up.
std::function<bool()>& quitRequester()
{
    static std::function<bool()> requester;
    return requester;
}

} // namespace

void Relaunch::setQuitRequester(std::function<bool()> requester)
{
    quitRequester() = std::move(requester);
}

void Relaunch::relaunchApplication(QWidget* alertParent)
{
    Relauncher& relauncher = Relauncher::shared();
    if (const auto usable = relauncher.checkProgram(); !usable) {
        VLOG_ERROR(Logger::app(), "Restart helper failed to start: %s",
                   qUtf8Printable(usable.error().message));
        QMessageBox* box = SettingsWidgets::alert(
            alertParent, QStringLiteral("relaunchFailedAlert"), QMessageBox::Warning,
            L("Couldn't restart Vantyr"), L("Quit Vantyr and open it again."));
        box->addButton(QMessageBox::Ok);
        box->open();
        return;
    }
    // Set before the quit starts, so that the request already stands while the quit path runs.
    relauncher.setRequested(true);
    // Without a requester nothing can quit, which counts as a refusal.
    const bool quitting = quitRequester() && quitRequester()();
    if (!quitting) {
        // The program keeps running; a later quit must not open it again.
        relauncher.setRequested(false);
        VLOG_INFO(Logger::app(), "Restart cancelled: the quit was refused");
    }
}

} // namespace vantyr
