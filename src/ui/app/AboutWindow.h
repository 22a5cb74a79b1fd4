#pragma once

#include <QWidget>

class QLabel;

namespace vantyr {

// The About window: the icon, the name, the version line and a line about the program, in a
// 360-pixel column. It opens only through the About command (window id "about"); Escape and
// Ctrl+W close it.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowID = "about";

    explicit AboutWindow(QWidget* parent = nullptr);

    // "Version <version> (<build>)" in the interface language; 1.0 and 1 when unknown.
    static QString versionLine();
    // Opens the one About window, or brings it forward.
    static AboutWindow* open();

    QLabel* versionLabel() const { return m_version; }

private:
    QLabel* m_version = nullptr;
};

} // namespace vantyr
