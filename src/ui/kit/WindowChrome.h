#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace vantyr {

// Gives the main window its look and keeps it: the content background as window background,
// no tool bars, and its frame remembered between runs under "VantyrMainWindow" and brought back
// onto the screen it opens on.
class WindowConfigurator : public QObject {
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "VantyrMainWindow";

    explicit WindowConfigurator(QObject* parent = nullptr);
    ~WindowConfigurator() override;

    // Configures `window` (again); a second call for the same window adds no second watch. The
    // first places it: at the frame the last run left (as QWidget::saveGeometry writes it), where
    // it stays when it lies on a screen's available area and is otherwise moved (and made smaller,
    // as far as the window's minimum size lets it) onto the screen that holds most of it; without
    // one, at the window's size where the screen has room for it, else fitted to the screen.
    // Configure a window once its contents and menus are in, as they make its minimum size.
    void configure(QWidget* window);
    QWidget* configuredWindow() const { return m_window; }
    // Re-applies the chrome, for example after a theme change.
    void apply();

    static bool isMainWindow(const QWidget* window);
    static QString frameKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void teardown();
    void saveFrame();
    static void place(QWidget* window, const QByteArray& kept);

    QPointer<QWidget> m_window;
};

// The strip along the top of the main window: a double click on it (not on a control) does what
// a double click on a title bar does, by the preference "AppleActionOnDoubleClick": "None"
// nothing, "Minimize" minimizes, anything else maximizes or restores.
class TitlebarClickZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 32;

    explicit TitlebarClickZone(QWidget* content);

    static void performDoubleClickAction(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_content;
};

// Auxiliary windows open only when asked for: `openAuxWindow` records the permission, and the
// guard of a window closes it when it comes up without one.
namespace AuxWindows {
// Shows the one window for `id`, creating it with `factory` when there is none, or brings the
// open one forward.
QWidget* openAuxWindow(const QString& id, const std::function<QWidget*()>& factory);
QWidget* existing(const QString& id);
// Decides once per window when it is first shown: keeps it when `id` was requested (and
// consumes the request), closes it otherwise.
void installRestorationGuard(QWidget* window, const QString& id);
} // namespace AuxWindows

} // namespace vantyr
