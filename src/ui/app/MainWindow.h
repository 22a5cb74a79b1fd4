#pragma once

#include <QMainWindow>

namespace vantyr {

// The main window. Its panes are filled in by the screens as they come.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace vantyr
