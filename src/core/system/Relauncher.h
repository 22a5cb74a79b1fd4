#pragma once

#include "basics/Result.h"

#include <QString>
#include <QStringList>

namespace vantyr {

// Opening the program again after it quits. The caller marks a relaunch as requested, runs the
// normal quit path (which may be refused, and then clears the request), and the process starts
// our own executable, detached and without a shell, once every save and backup is done. Main
// thread only.
class Relauncher {
public:
    static Relauncher& shared();

    // The executable started again: this process's own unless a test set another.
    QString program() const;
    QStringList arguments() const { return m_arguments; }
    void setProgramForTesting(const QString& program, const QStringList& arguments = {});

    // Whether the program can be started: an existing, executable regular file. The error text
    // says what is wrong.
    Result<void> checkProgram() const;

    void setRequested(bool requested) { m_requested = requested; }
    bool isRequested() const { return m_requested; }

    // Starts the program when a relaunch was requested and clears the request. Succeeds without
    // doing anything when none was.
    Result<void> launchIfRequested();

private:
    Relauncher() = default;

    QString m_program;
    QStringList m_arguments;
    bool m_requested = false;
};

} // namespace vantyr
