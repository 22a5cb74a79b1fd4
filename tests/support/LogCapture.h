#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace vantyr::testing {

// Collects the log lines written while it lives (from any thread), instead of printing them.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();

    QList<Line> lines() const;
    // Lines of one category ("vantyr.persistence") whose message contains `text`.
    int count(const QString& category, const QString& text) const;
    bool contains(const QString& text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Line> m_lines;
};

} // namespace vantyr::testing
