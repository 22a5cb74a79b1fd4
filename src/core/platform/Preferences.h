#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>

namespace vantyr {

// The preference store: an INI file in $XDG_CONFIG_HOME/Vantyr/ behind typed getters. Every
// documented key has its default here; a key that was never written reads as that default.
// Safe to use from any thread.
class Preferences {
public:
    static Preferences& shared();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringListValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // The documented default of a key (an invalid QVariant when the key has none).
    static QVariant defaultValue(const QString& key);

    // Changes whenever what the getters return may have changed (a write, a removal, a sync that
    // may have read the file again, a reset): a reader that keeps a value it derived from the
    // store compares this number instead of reading the store again.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

    // Drops the open store so that the next call reads the file under the current XDG paths.
    // The file's path is settled when the store opens (HOME and XDG_CONFIG_HOME do not move
    // while the program runs); a test that moves them calls this.
    void resetForTesting();

private:
    Preferences() = default;
    QSettings& settingsLocked() const;
    void changed() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    std::atomic<quint64> m_generation{0};
};

} // namespace vantyr
