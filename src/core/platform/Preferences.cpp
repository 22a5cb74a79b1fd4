#include "platform/Preferences.h"

#include "platform/AppPaths.h"

#include <QHash>

namespace vantyr {

namespace {

const QHash<QString, QVariant>& defaults()
{
    static const QHash<QString, QVariant> table = {
        {QStringLiteral("appLanguage"), QStringLiteral("ru")},
        {QStringLiteral("hasMigratedLegacyFolders"), false},
        {QStringLiteral("hasMigratedToTags"), false},
        {QStringLiteral("Vantyr.fontsCacheParserVersion"), 0},
    };
    return table;
}

} // namespace

Preferences& Preferences::shared()
{
    static Preferences instance;
    return instance;
}

QSettings& Preferences::settingsLocked() const
{
    const QString path = AppPaths::preferencesFile();
    if (!m_settings || path != m_settingsPath) {
        if (m_settings) {
            m_settings->sync();
        }
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        m_settingsPath = path;
    }
    return *m_settings;
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return settingsLocked().contains(key);
}

QVariant Preferences::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings& s = settingsLocked();
    if (s.contains(key)) {
        return s.value(key);
    }
    return defaultValue(key);
}

bool Preferences::boolValue(const QString& key) const { return value(key).toBool(); }

int Preferences::intValue(const QString& key) const { return value(key).toInt(); }

double Preferences::doubleValue(const QString& key) const { return value(key).toDouble(); }

QString Preferences::stringValue(const QString& key) const { return value(key).toString(); }

QStringList Preferences::stringListValue(const QString& key) const
{
    return value(key).toStringList();
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().setValue(key, value);
}

void Preferences::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().remove(key);
}

void Preferences::sync()
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().sync();
}

QVariant Preferences::defaultValue(const QString& key) { return defaults().value(key); }

void Preferences::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    m_settings.reset();
    m_settingsPath.clear();
}

} // namespace vantyr
