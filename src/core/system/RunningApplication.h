#pragma once

#include <QString>
#include <optional>

namespace vantyr {

// A process of this machine as /proc describes it: the stand-in for the running-application
// look-up of desktop systems. Safe from any thread; reads only /proc.
struct RunningApplication {
    qint32 pid = 0;
    qint32 parentPid = 0;
    quint32 uid = 0;
    // The program file it runs (the link /proc/PID/exe), without the " (deleted)" of a program
    // replaced on disk since it started. Empty when it cannot be read (another user's process).
    QString executablePath;
    // The file name of executablePath, else the kernel's short process name.
    QString executableName;
    // The desktop-file id the process was started as, where the system says so: a Flatpak's
    // application id, or the desktop file a launcher recorded for exactly this process. Empty
    // when unknown.
    QString desktopID;

    bool operator==(const RunningApplication&) const = default;

    // Nothing when no such process exists (any more).
    static std::optional<RunningApplication> lookUp(qint32 pid);
    // The kernel's name of the process, or "pid " and the number when it is gone.
    static QString processName(qint32 pid);
};

} // namespace vantyr
