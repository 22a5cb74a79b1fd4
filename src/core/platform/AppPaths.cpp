#include "platform/AppPaths.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr {

namespace {

QMutex& overridesMutex()
{
    static QMutex mutex;
    return mutex;
}

AppPaths::Overrides& overrides()
{
    static AppPaths::Overrides value;
    return value;
}

QString xdgOr(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(AppPaths::homeDirectory() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

QStringList AppPaths::applicationSupportDirectories()
{
    {
        QMutexLocker lock(&overridesMutex());
        if (overrides().applicationSupport) {
            return *overrides().applicationSupport;
        }
    }
    const QString home = homeDirectory();
    if (home.isEmpty() && qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        return {};
    }
    return {dataHome()};
}

QStringList AppPaths::documentsDirectories()
{
    {
        QMutexLocker lock(&overridesMutex());
        if (overrides().documents) {
            return *overrides().documents;
        }
    }
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) {
        const QString home = homeDirectory();
        if (home.isEmpty()) {
            return {};
        }
        docs = home + QStringLiteral("/Documents");
    }
    return {QDir::cleanPath(docs)};
}

QString AppPaths::homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}

QString AppPaths::dataHome() { return xdgOr("XDG_DATA_HOME", QStringLiteral(".local/share")); }

QString AppPaths::configHome() { return xdgOr("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString AppPaths::cacheHome() { return xdgOr("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QString AppPaths::runtimeHome()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/vantyr-runtime-%1").arg(static_cast<qulonglong>(getuid()));
    QDir().mkpath(fallback);
    ::chmod(QFile::encodeName(fallback).constData(), 0700);
    return fallback;
}

QString AppPaths::runtimeDirectory()
{
    const QString dir = runtimeHome() + QStringLiteral("/vantyr");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString AppPaths::userFontsDirectory() { return dataHome() + QStringLiteral("/fonts"); }

QString AppPaths::preferencesFile() { return configHome() + QStringLiteral("/Vantyr/Vantyr.conf"); }

void AppPaths::setOverridesForTesting(const Overrides& value)
{
    QMutexLocker lock(&overridesMutex());
    overrides() = value;
}

} // namespace vantyr
