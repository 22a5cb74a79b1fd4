#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>

namespace vantyr {

// The preference store: an INI file in $XDG_CONFIG_HOME/Vantyr/ behind typed getters. Every
// documented key has its default here; a key that was never written reads as that default.
// Safe to use from any thread.
//
// A damaged file is never read as preferences nor written over: one that is no regular file, far
// larger than any preference file, or has content of which Qt can read no setting, is set aside
// beside itself and the store starts from the defaults. Lines that hold bytes no text has (Qt
// writes UTF-8 with every control character escaped) cost only their own values when each of
// them still names its key: the file as it was is set aside, and the store goes on with every
// other value. Otherwise such bytes make the whole file damaged. One that cannot be set aside,
// or that this user may not read, is left as it is, and what is set while the program runs lasts
// until it quits.
class Preferences {
public:
    // What was wrong with the file when the store opened it, for the user to be told.
    struct Trouble {
        enum class Kind { setAside, valuesDropped, notSetAside, unreadable };
        Kind kind = Kind::setAside;
        QString path;
        // Where the file as it was lies now (setAside and valuesDropped).
        QString copyPath;
        // The keys whose values could not be read and read as their defaults now
        // (valuesDropped only), in file order.
        QStringList droppedKeys;
    };
    // The largest file read as preferences; the program itself writes a few kilobytes.
    static constexpr qint64 maximumFileSize = 8 * 1024 * 1024;

    static Preferences& shared();

    // The trouble of the file when the store opened it, once: later calls give nothing.
    std::optional<Trouble> takeTrouble();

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
    std::unique_ptr<QSettings> openLocked() const;
    void changed() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable std::optional<Trouble> m_trouble;
    std::atomic<quint64> m_generation{0};
};

} // namespace vantyr
