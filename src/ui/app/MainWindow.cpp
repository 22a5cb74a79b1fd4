#include "ui/app/MainWindow.h"

namespace vantyr {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vantyr"));
    resize(1200, 800);
}

} // namespace vantyr
