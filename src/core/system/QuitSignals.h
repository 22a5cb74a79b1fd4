#pragma once

#include <QObject>

class QSocketNotifier;

namespace vantyr {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that they quit through the
// same sequence as the menu. The handler only writes one byte to a socket pair.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vantyr
