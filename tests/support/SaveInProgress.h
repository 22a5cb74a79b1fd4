#pragma once

#include "system/FileOperations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vantyr::testing {

// A program of the program's own atomic write (tests/programs/atomic_writes.cpp) writing one file
// again and again, caught in the middle of a save: stopped while its temporary file beside the
// file holds bytes, before the rename. kill() ends it there, as a kill during a save does.
class SaveInProgress {
public:
    SaveInProgress() = default;
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;
    ~SaveInProgress() { kill(); }

    // False when the program did not start or was never caught within the deadline. It is
    // stopped as a write of its temporary file is seen; a stop that came after the save ended
    // lets it go on to the next.
    bool start(const QString& program, const QString& file)
    {
        const QString folder = QFileInfo(file).absolutePath();
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 ||
            ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MODIFY) < 0) {
            return false;
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {file});
        bool caught = m_process.waitForStarted(10000) && catchInSave(watch, folder);
        ::close(watch);
        return caught;
    }

    // The temporary file of the save it is stopped in.
    QString temporaryFile() const { return m_temporary; }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(60000);
        }
    }

private:
    bool catchInSave(int watch, const QString& folder)
    {
        const pid_t pid = pid_t(m_process.processId());
        const QByteArray prefix(fileops::atomicWritePrefix);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            alignas(inotify_event) char buffer[4096];
            QByteArray written;
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
                for (char* at = buffer; at < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->len > 0 &&
                        std::strncmp(event->name, prefix.constData(), size_t(prefix.size())) == 0) {
                        written = event->name;
                    }
                    at += sizeof(inotify_event) + event->len;
                }
            }
            if (written.isEmpty()) {
                continue;
            }
            ::kill(pid, SIGSTOP);
            while (!isStopped(pid) && m_process.state() == QProcess::Running) {
            }
            // Written to and still there: the save is under way and stays so.
            const QFileInfo temporary(folder + QLatin1Char('/') + QFile::decodeName(written));
            if (temporary.exists() && temporary.size() > 0) {
                m_temporary = temporary.absoluteFilePath();
                return true;
            }
            ::kill(pid, SIGCONT);
        }
        return false;
    }

    static bool isStopped(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && line.size() > end + 2 && line[end + 2] == 'T';
    }

    QProcess m_process;
    QString m_temporary;
};

} // namespace vantyr::testing
