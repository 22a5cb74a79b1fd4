#pragma once

#include <QThread>
#include <memory>
#include <vector>

namespace vantyr {

// Work that the window's first steps would otherwise wait for on the main thread, begun on
// threads of their own while the main thread does other work. Whoever needs the result first
// waits only for what is left of it; the object waits for its threads when it goes.
class StartAhead {
public:
    StartAhead() = default;
    ~StartAhead();
    StartAhead(const StartAhead&) = delete;
    StartAhead& operator=(const StartAhead&) = delete;

    // Whether the program is about to open its window on a window system, where connecting to it
    // gives the main thread other work before its first font lookup: not under
    // QT_QPA_PLATFORM=offscreen or minimal (there the lookup comes at once, and a thread loading
    // fontconfig beside it only competes with it).
    static bool windowSystemPlatform();

    // fontconfig's configuration and its caches, which the first font lookup loads; then the
    // family that Qt's desktop themes' fixed-pitch font, "monospace", stands for
    // (FontFallback::expectedMatchedFamily), a full match of ~2 ms with a few thousand fonts
    // installed that the first frame's figures would otherwise wait for, and the index of the faces
    // by file that Qt's engines are matched with (FontconfigMatch). Before the application object
    // exists.
    void loadFontconfig();
    // The session bus, which the accessibility bridge connects to the first time a widget is named
    // (a few milliseconds; tens of them where the bus is started on demand, without
    // DBUS_SESSION_BUS_ADDRESS). Needs the application object.
    void connectSessionBus();

    // Waits for everything begun so far.
    void wait();

private:
    template <typename Work> void begin(Work work);

    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace vantyr
