#pragma once

#include <functional>

class QWidget;

namespace vantyr {

// "Restart Now": quits through the program's normal quit path and starts the program again once
// the old process has saved everything (the application object starts it as its last act). A
// quit that is refused (the user waits for a running operation) cancels the restart; a program
// file that can no longer be started is reported and nothing quits.
namespace Relaunch {

// Who runs the quit path; true when the quit goes ahead. The application shell sets it.
void setQuitRequester(std::function<bool()> requester);

void relaunchApplication(QWidget* alertParent = nullptr);

} // namespace Relaunch

} // namespace vantyr
