// The start the test programs share: the program's quit signals, the one instance a home may
// run, and the main window launched as a user's start launches it; and the lines they say to the
// test that started them.
#pragma once

#include "ui/app/ApplicationShell.h"
#include "ui/app/VantyrApp.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <cstdio>

namespace vantyr::testing {

// Whether the program was launched, with `files` handed to it as a file manager hands them;
// false (after saying why) when another instance runs in this home.
inline bool launchAsTheOnlyInstance(VantyrApp& app, const QList<QUrl>& files = {})
{
    app.shell().installQuitSignals();
    if (!app.shell().becomePrimaryInstance()) {
        std::fputs("another instance runs in this home\n", stderr);
        return false;
    }
    app.shell().launch(files);
    return true;
}

// One line on the standard output, at once: the test waits for it.
inline void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace vantyr::testing
