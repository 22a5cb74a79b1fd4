/*
 * Redirects Qt's log output into a list that tests can search. The message handler is a plain
 * function, so it finds its object through g_active, which holds one capture at a time. Lines may
 * come from several threads, hence the mutex around m_lines.
 */
#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <atomic>

namespace vantyr::testing {

namespace {
std::atomic<LogCapture*> g_active{nullptr};
}

LogCapture::LogCapture()
{
    QLoggingCategory::setFilterRules(QStringLiteral("vantyr.*.debug=true"));
    // Set before the handler is installed, so that its first message already finds the object.
    g_active.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // The reverse order: messages go back to the previous handler before the pointer is cleared.
    qInstallMessageHandler(m_previous);
    g_active.store(nullptr);
    QLoggingCategory::setFilterRules(QStringLiteral("vantyr.*.debug=false"));
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* self = g_active.load();
    if (!self) {
        return;
    }
    QMutexLocker lock(&self->m_mutex);
    self->m_lines.append(
        {type, QString::fromUtf8(context.category ? context.category : ""), message});
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

int LogCapture::count(const QString& category, const QString& text) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Line& line : m_lines) {
        if (line.category == category && line.message.contains(text)) {
            ++n;
        }
    }
    return n;
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker lock(&m_mutex);
    for (const Line& line : m_lines) {
        if (line.message.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace vantyr::testing
