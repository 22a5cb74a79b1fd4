/*
 * Works out the app's folders and files from the environment, with fallbacks under the home or
 * temporary folder. The data, configuration and cache homes share one rule for XDG variables, and
 * the font and preferences paths build on them. Two folder lists can be replaced by overrides held
 * in process-wide state behind a mutex. The runtime calls can also create folders and set their
 * mode; the other path calls only compute.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vantyr {

namespace {

// Must be held for every access to overrides(); the getters copy the list out before they release
// it.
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

// A relative value is ignored, as the XDG specification asks: with HOME=/home/u,
// XDG_CONFIG_HOME=conf still gives /home/u/.config, while /data/ gives /data.
QString xdgOr(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::cleanPath(AppPaths::homeDirectory() + QLatin1Char('/') + fallbackUnderHome);
}

// A folder (not a link to one) owned by this user.
bool isOwnRealFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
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
    // Stops here because dataHome() would build /.local/share at the root from an empty home.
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

QString AppPaths::dataHome()
{
    return xdgOr("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString AppPaths::configHome()
{
    return xdgOr("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString AppPaths::cacheHome()
{
    return xdgOr("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString AppPaths::runtimeHome()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    // Without a session runtime folder, use one under the temporary folder. Its name is easy to
    // guess, so it is only used when it is a real folder that belongs to us; anything else there
    // (another user's folder, a link) could redirect our sockets and font links.
    const QString fallback =
        QDir::tempPath() +
        QStringLiteral("/vantyr-runtime-%1").arg(static_cast<qulonglong>(getuid()));
    // The result of mkdir is not looked at, as it also fails when the folder is there from an
    // earlier run; the check below decides. The chmod after that check narrows an existing folder
    // with a wider mode.
    const QByteArray encoded = QFile::encodeName(fallback);
    ::mkdir(encoded.constData(), 0700);
    if (isOwnRealFolder(encoded)) {
        ::chmod(encoded.constData(), 0700);
        return fallback;
    }
    // Tried once per process, so repeated calls agree on one folder, while another process gets a
    // different one. mkdtemp writes the final name into the pattern, which must therefore be a
    // writable buffer, and creates the folder with mode 0700.
    static const QString privateFallback = [] {
        QByteArray pattern =
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/vantyr-runtime-XXXXXX"));
        const char* made = ::mkdtemp(pattern.data());
        return made ? QFile::decodeName(made) : QString();
    }();
    return privateFallback;
}

QString AppPaths::runtimeDirectory()
{
    const QString dir = runtimeHome() + QStringLiteral("/vantyr");
    // Repeated on every call, so a folder deleted meanwhile is made again. mkpath leaves the mode
    // to the umask, hence the chmod.
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString AppPaths::userFontsDirectory()
{
    return dataHome() + QStringLiteral("/fonts");
}

QString AppPaths::preferencesFile()
{
    return configHome() + QStringLiteral("/Vantyr/Vantyr.conf");
}

void AppPaths::setOverridesForTesting(const Overrides& value)
{
    // Replaces the whole set, so an earlier override that the new value leaves out is dropped.
    QMutexLocker lock(&overridesMutex());
    overrides() = value;
}

} // namespace vantyr
