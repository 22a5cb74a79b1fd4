#include "support/TestEnvironment.h"

#include "basics/BackgroundTasks.h"
#include "basics/Environment.h"
#include "system/AppPaths.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vantyr::testing {

namespace {

// The folders of a home under its root, and the variables that name them.
struct Folder {
    const char* variable;
    const char* relative;
};
const Folder kFolders[] = {
    {"HOME", "home"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"XDG_DATA_DIRS", "xdg-data"},
    {"XDG_CONFIG_DIRS", "xdg-config"},
};

QString folderOf(const QString& root, const char* relative)
{
    return root + QLatin1Char('/') + QLatin1String(relative);
}

// File names that are not UTF-8 (tests make them on purpose) do not survive Qt's decoding: a
// tree goes by its bytes.
void removeTree(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ignored);
}

void removeContents(const QString& root)
{
    std::error_code ignored;
    const std::filesystem::path folder(QFile::encodeName(root).toStdString());
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// The folders of a home, the desktop's interface settings schema in its shared data, and the
// profile of GLib's dconf store.
void makeHome(const QString& root)
{
    for (const Folder& folder : kFolders) {
        QDir().mkpath(folderOf(root, folder.relative));
    }
    ::chmod(QFile::encodeName(folderOf(root, "runtime")).constData(), 0700);
    const QString schemas = QStringLiteral(VANTYR_DESKTOP_SCHEMAS);
    if (!schemas.isEmpty()) {
        const QString folder = folderOf(root, "xdg-data/glib-2.0/schemas");
        QDir().mkpath(folder);
        QFile::copy(schemas, folder + QStringLiteral("/gschemas.compiled"));
    }
    // The user's own database ($XDG_CONFIG_HOME/dconf/user) only: no system database, and none
    // of /etc/dconf/profile.
    writeFile(folderOf(root, "dconf-profile"), "user-db:user\n");
}

// The root of the process's own home, once setUpProcessEnvironment has made it; removed as the
// process ends.
struct ProcessRoot {
    QString path;
    ~ProcessRoot()
    {
        if (!path.isEmpty()) {
            removeTree(path);
        }
    }
};
ProcessRoot& processRoot()
{
    static ProcessRoot root;
    return root;
}

// Homes alive now (made and ended on the main thread).
int g_homes = 0;

} // namespace

void setUpProcessEnvironment()
{
    ProcessRoot& root = processRoot();
    if (!root.path.isEmpty()) {
        return;
    }
    QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vantyr-test-XXXXXX"));
    const char* made = ::mkdtemp(pattern.data());
    if (!made) {
        qFatal("no temporary folder for the tests' home could be made");
    }
    root.path = QFile::decodeName(made);
    makeHome(root.path);
    for (const Folder& folder : kFolders) {
        qputenv(folder.variable, QFile::encodeName(folderOf(root.path, folder.relative)));
    }
    qputenv("DCONF_PROFILE", QFile::encodeName(folderOf(root.path, "dconf-profile")));
    // Schemas are read from XDG_DATA_DIRS alone.
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    // A session bus that refuses at once. Without one, libdbus "autolaunches" a bus through the X
    // server, which the screenshot programs share: when several start at the same moment, one of
    // them can wait for dbus-launch for ever, inside the first accessibility update on xcb. Nor
    // may a test talk to the real user's session; a test that needs a bus starts its own there,
    // and a test program started in a session of its own (with_accessibility_bus.sh, which gives
    // the keyboard walk its accessibility bus) is given that session's address.
    const QByteArray ownSession = qgetenv("VANTYR_TEST_SESSION_BUS");
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            !ownSession.isEmpty()
                ? ownSession
                : "unix:path=" + QFile::encodeName(folderOf(root.path, "session-bus")));
}

ScopedHome::ScopedHome()
{
    m_first = g_homes++ == 0;
    if (m_first) {
        setUpProcessEnvironment();
        m_root = processRoot().path;
        removeContents(m_root);
        makeHome(m_root);
        Environment::resetForTesting();
    } else {
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->path();
        makeHome(m_root);
        m_savedOverrides = Environment::overridesForTesting();
        for (const Folder& folder : kFolders) {
            Environment::setForTesting(folder.variable,
                                       QFile::encodeName(folderOf(m_root, folder.relative)));
        }
    }
    AppPaths::setOverridesForTesting({});
    Preferences::shared().resetForTesting();
}

ScopedHome::~ScopedHome()
{
    // Work still under way writes into this home (a download being stored, a cache being saved):
    // it ends first, or it makes the home's folders again after they are gone. (The process-wide
    // home outlives the application, whose end has waited for its pools already.)
    if (QCoreApplication::instance()) {
        tasks::waitForAll();
    }
    Preferences::shared().sync();
    Preferences::shared().resetForTesting();
    AppPaths::setOverridesForTesting({});
    if (m_first) {
        // The process's home stays, empty, for whatever runs before the next test's.
        Environment::resetForTesting();
        removeContents(m_root);
        makeHome(m_root);
    } else {
        Environment::setOverridesForTesting(m_savedOverrides);
        removeTree(m_root);
    }
    --g_homes;
}

QString ScopedHome::root() const
{
    return m_root;
}
QString ScopedHome::home() const
{
    return root() + QStringLiteral("/home");
}
QString ScopedHome::dataHome() const
{
    return home() + QStringLiteral("/.local/share");
}
QString ScopedHome::configHome() const
{
    return home() + QStringLiteral("/.config");
}
QString ScopedHome::cacheHome() const
{
    return home() + QStringLiteral("/.cache");
}
QString ScopedHome::runtimeHome() const
{
    return root() + QStringLiteral("/runtime");
}
QString ScopedHome::dataDirs() const
{
    return root() + QStringLiteral("/xdg-data");
}
QString ScopedHome::configDirs() const
{
    return root() + QStringLiteral("/xdg-config");
}
QString ScopedHome::path(const QString& relative) const
{
    return root() + QLatin1Char('/') + relative;
}

void ScopedHome::installFixtureApplications() const
{
    const QDir fixtures(fixturePath(QStringLiteral("applications")));
    const QString target = dataDirs() + QStringLiteral("/applications");
    QDir().mkpath(target);
    for (const QString& name : fixtures.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
        QFile::copy(fixtures.filePath(name), target + QLatin1Char('/') + name);
    }
}

void IsolatedTest::SetUp()
{
    m_home = std::make_unique<ScopedHome>();
}

void IsolatedTest::TearDown()
{
    m_home.reset();
}

QString fixturePath(const QString& relative)
{
    return QStringLiteral(VANTYR_FIXTURES_DIR) + QLatin1Char('/') + relative;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(bytes) == bytes.size();
}

bool rewriteInPlaceKeepingTimes(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0 || before.st_size != off_t(bytes.size())) {
        return false;
    }
    // A probe made beside it shows the file clock as it stands now.
    const QByteArray probe = name + ".clock-probe";
    const auto sameTick = [&] {
        struct stat now {};
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::fstat(fd, &now) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return made && now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
               now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
    };
    const bool ticked = waitUntil([&] { return !sameTick(); });
    ::unlink(probe.constData());
    if (!ticked) {
        return false;
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == ssize_t(bytes.size());
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool timesBack = ::futimens(fd, times) == 0;
    return ::close(fd) == 0 && written && timesBack;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool makeSpecialFile(const QString& path, SpecialFile kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::zeroDevice:
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case SpecialFile::folder:
        return QDir().mkpath(path + QStringLiteral("/inside"));
    }
    return false;
}

bool isSpecialFile(const QString& path, SpecialFile kind)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    switch (kind) {
    case SpecialFile::fifo:
        return S_ISFIFO(info.st_mode);
    case SpecialFile::zeroDevice:
        return S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 5);
    case SpecialFile::folder:
        return S_ISDIR(info.st_mode) && QFileInfo::exists(path + QStringLiteral("/inside"));
    }
    return false;
}

std::vector<SpecialFileCase> specialFileCases()
{
    auto linkTo = [](SpecialFile kind, const char* suffix) {
        return [kind, suffix](const QString& path) {
            const QString node = path + QLatin1String(suffix);
            return makeSpecialFile(node, kind) && QFile::link(node, path);
        };
    };
    auto node = [](SpecialFile kind) {
        return [kind](const QString& path) { return makeSpecialFile(path, kind); };
    };
    return {
        {"a FIFO", node(SpecialFile::fifo)},
        {"a link to a FIFO", linkTo(SpecialFile::fifo, ".fifo")},
        {"a device", node(SpecialFile::zeroDevice)},
        {"a link to a device", linkTo(SpecialFile::zeroDevice, ".dev")},
        {"a folder", node(SpecialFile::folder)},
        {"a link to a folder", linkTo(SpecialFile::folder, ".dir")},
    };
}

bool makeFontsAndFifos(const QString& fonts, const QString& fifos, const QStringList& names)
{
    if (!QDir().mkpath(fonts) || !QDir().mkpath(fifos)) {
        return false;
    }
    for (const QString& name : names) {
        if (!QFile::copy(fixturePath(QStringLiteral("fonts/") + name),
                         fonts + QLatin1Char('/') + name) ||
            !makeSpecialFile(fifos + QLatin1Char('/') + name, SpecialFile::fifo)) {
            return false;
        }
    }
    return true;
}

void giveFifoAWriter(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool activateWindow(QWindow* window, int timeoutMs)
{
    // The focus window itself: QWindow::isActive() also holds for a dialog while the window it
    // stands over has the focus.
    const auto active = [window] { return QGuiApplication::focusWindow() == window; };
    QDeadlineTimer deadline(timeoutMs);
    while (!active()) {
        if (deadline.hasExpired()) {
            return false;
        }
        window->requestActivate();
        QDeadlineTimer retry(250);
        while (!active() && !retry.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    }
    return true;
}

void settleBackgroundWork()
{
    const auto pools = {tasks::Priority::userInitiated, tasks::Priority::utility,
                        tasks::Priority::background,    tasks::Priority::drawing,
                        tasks::Priority::scanning,      tasks::Priority::copying};
    while (true) {
        tasks::waitForAll();
        // Results come back as posted events; delivering them may start more work.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (std::all_of(pools.begin(), pools.end(), [](tasks::Priority priority) {
                return tasks::pool(priority).activeThreadCount() == 0;
            })) {
            return;
        }
    }
}

} // namespace vantyr::testing
