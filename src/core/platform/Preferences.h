#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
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

    // Drops the open store so that the next call reads the file under the current XDG paths.
    void resetForTesting();

private:
    Preferences() = default;
    QSettings& settingsLocked() const;

    mutable QMutex m_mutex;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable QString m_settingsPath;
};

} // namespace vantyr
