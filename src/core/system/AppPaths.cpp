#include "system/AppPaths.h"

#include "basics/Environment.h"
#include "basics/Logging.h"
#include "system/Localization.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <atomic>
#include <cstdlib>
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
    const QString value = Environment::variable(variable);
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
    if (home.isEmpty() && Environment::isEmpty("XDG_DATA_HOME")) {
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
    const QString home = Environment::variable("HOME");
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

namespace {

// $XDG_RUNTIME_DIR as given, or empty when it is not set or not absolute.
QString sessionRuntimeHome()
{
    const QString value = Environment::variable("XDG_RUNTIME_DIR");
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// A session's runtime folder outlives its session in the environment of programs started from an
// old terminal or service: it may be gone, or be a file. It is used only when it is (or can be
// made) a folder that we can write to, with room for our own folder inside.
bool isUsableRuntimeHome(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0) {
        if (!QDir().mkpath(folder)) {
            return false;
        }
        ::chmod(encoded.constData(), 0700);
        if (::stat(encoded.constData(), &info) != 0) {
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode) || ::access(encoded.constData(), W_OK | X_OK) != 0) {
        return false;
    }
    struct stat own {};
    const QByteArray ours = QFile::encodeName(folder + QStringLiteral("/vantyr"));
    return ::stat(ours.constData(), &own) != 0 || S_ISDIR(own.st_mode);
}

QString fallbackRuntimeHome()
{
    // Without a session runtime folder, use one under the temporary folder. Its name is easy to
    // guess, so it is only used when it is a real folder that belongs to us; anything else there
    // (another user's folder, a link) could redirect our sockets and font links.
    const QString fallback =
        AppPaths::temporaryDirectory() +
        QStringLiteral("/vantyr-runtime-%1").arg(static_cast<qulonglong>(getuid()));
    const QByteArray encoded = QFile::encodeName(fallback);
    ::mkdir(encoded.constData(), 0700);
    if (isOwnRealFolder(encoded)) {
        ::chmod(encoded.constData(), 0700);
        return fallback;
    }
    // One private folder per run, made again only when it has gone (a cleaned temporary folder).
    static QMutex mutex;
    static QString privateFallback;
    QMutexLocker lock(&mutex);
    if (privateFallback.isEmpty() || !isOwnRealFolder(QFile::encodeName(privateFallback))) {
        QByteArray pattern = QFile::encodeName(AppPaths::temporaryDirectory() +
                                               QStringLiteral("/vantyr-runtime-XXXXXX"));
        const char* made = ::mkdtemp(pattern.data());
        privateFallback = made ? QFile::decodeName(made) : QString();
    }
    return privateFallback;
}

} // namespace

QString AppPaths::runtimeHome()
{
    const QString session = sessionRuntimeHome();
    if (!session.isEmpty()) {
        if (isUsableRuntimeHome(session)) {
            return session;
        }
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            VLOG_ERROR(Logger::app(),
                       "XDG_RUNTIME_DIR (%s) is not a folder we can write to; using a private "
                       "folder under %s instead",
                       qUtf8Printable(session), qUtf8Printable(AppPaths::temporaryDirectory()));
        }
    }
    return fallbackRuntimeHome();
}

QString AppPaths::runtimeDirectory()
{
    const QString home = runtimeHome();
    if (home.isEmpty()) {
        return QString();
    }
    const QString dir = home + QStringLiteral("/vantyr");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString AppPaths::runtimeFolderProblem()
{
    const QString session = sessionRuntimeHome();
    if (!session.isEmpty()) {
        // clang-format off
        return Lf("Vantyr cannot start: XDG_RUNTIME_DIR names “%@”, which is not a folder it can write to, and no private folder could be made in %@ either.", session, AppPaths::temporaryDirectory());
        // clang-format on
    }
    // clang-format off
    return Lf("Vantyr cannot start: XDG_RUNTIME_DIR is not set, and no private folder could be made in %@ for its runtime files.", AppPaths::temporaryDirectory());
    // clang-format on
}

QString AppPaths::temporaryDirectory()
{
    // As QDir::tempPath() has it on Linux.
    const QString value = Environment::variable("TMPDIR");
    return value.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(value);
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
    QMutexLocker lock(&overridesMutex());
    overrides() = value;
}

} // namespace vantyr
