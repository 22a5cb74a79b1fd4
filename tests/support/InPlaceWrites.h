// Writes to a file in place, keeping its inode, as `cp` over a file, a font editor's export,
// `rsync --inplace` or a sync client write: the file is cut short and its bytes come back. Header
// only, for the tests and for the test programs that run the real program.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vantyr::testing {

// Cuts the file at `path` to `size` bytes.
inline bool cutInPlace(const QString& path, qint64 size)
{
    return ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
}

// Writes `bytes` from `offset` on over the file at `path`, in writes of `chunk` bytes.
inline bool writeInPlace(const QString& path, const QByteArray& bytes, qint64 offset = 0,
                         qsizetype chunk = 16 * 1024)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    for (qsizetype at = qsizetype(offset); written && at < bytes.size(); at += chunk) {
        const size_t length = size_t(std::min(chunk, bytes.size() - at));
        written = ::pwrite(fd, bytes.constData() + at, length, off_t(at)) == ssize_t(length);
    }
    return ::close(fd) == 0 && written;
}

// Writes a file again in place over and over on a thread of its own, from start() to stop():
// each time it is cut short (to nothing, a quarter, a half or three quarters, on a page's
// border) and the rest of `bytes` goes back in small writes, so that for a while the file ends
// early. The file is whole once stop() returns.
class InPlaceRewriter {
public:
    InPlaceRewriter(const QString& path, const QByteArray& bytes)
        : m_path(path)
        , m_bytes(bytes)
    {}
    ~InPlaceRewriter() { stop(); }
    InPlaceRewriter(const InPlaceRewriter&) = delete;
    InPlaceRewriter& operator=(const InPlaceRewriter&) = delete;

    void start()
    {
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const qint64 cut = qint64(m_count % 4) * m_bytes.size() / 4 / 4096 * 4096;
                if (!cutInPlace(m_path, cut) || !writeInPlace(m_path, m_bytes, cut)) {
                    std::perror("writing the file again in place");
                    m_failed = true;
                    return;
                }
                ++m_count;
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // The writes finished so far, and whether one failed (which ends them).
    int count() const { return m_count; }
    bool failed() const { return m_failed; }

private:
    const QString m_path;
    const QByteArray m_bytes;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<int> m_count{0};
};

} // namespace vantyr::testing
