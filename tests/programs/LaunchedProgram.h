// The start the test programs share: the program's quit signals, the one instance a home may
// run, and the main window launched as a user's start launches it; the steps they take through
// the window; and the lines they say to the test that started them.
#pragma once

#include "ui/app/ApplicationShell.h"
#include "ui/app/VantyrApp.h"

#include <QByteArray>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace vantyr::testing {

// Whether the program was launched; false (after saying why) when another instance runs in this
// home.
inline bool launchAsTheOnlyInstance(VantyrApp& app)
{
    app.shell().installQuitSignals();
    if (!app.shell().becomePrimaryInstance()) {
        std::fputs("another instance runs in this home\n", stderr);
        return false;
    }
    app.shell().launch({});
    return true;
}

// A step through the window: what the user does, and when the window shows it.
struct Step {
    const char* name;
    std::function<void()> act;
    std::function<bool()> shown;
};

inline bool visible(const QWidget* widget)
{
    return widget && widget->isVisible();
}

// One line on the standard output, at once: the test waits for it.
inline void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace vantyr::testing
