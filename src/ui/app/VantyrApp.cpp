#include "ui/app/VantyrApp.h"

#include "platform/Logging.h"
#include "ui/app/MainWindow.h"

#include <cstdio>

namespace vantyr {

VantyrApp::VantyrApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vantyr"));
    setOrganizationName(QStringLiteral("Vantyr"));
    setApplicationVersion(QStringLiteral("0.1.0"));
    setDesktopFileName(QStringLiteral("vantyr"));
}

VantyrApp::~VantyrApp() = default;

bool VantyrApp::hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void VantyrApp::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow>();
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

int VantyrApp::run(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("Vantyr needs a graphical display: no X11 or Wayland session was found "
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n",
                   stderr);
        return 1;
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    app.showMainWindow();
    return app.exec();
}

} // namespace vantyr
