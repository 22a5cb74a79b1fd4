#pragma once

#include "basics/Environment.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vantyr::testing {

// Points the process's environment, once and before any thread starts, at a machine of the
// tests' own in a temporary folder, so that no test reads the real user's files nor the desktop of
// the machine it runs on: HOME and the XDG folders at the home that ScopedHome hands each test;
// XDG_DATA_DIRS and XDG_CONFIG_DIRS at folders of its own instead of /usr/share and /etc/xdg
// (desktop entries, settings schemas, Qt's and GLib's configuration), holding only the desktop's
// interface settings schema (as gsettings-desktop-schemas gives it) and what a test puts there;
// GLib's dconf store at a profile that reads the home's own database and none of the machine's;
// the session bus at an address where no bus listens until a test starts one (SessionBusDaemon).
// The tests' main calls it before QApplication; in a program that did not (a benchmark), the
// first ScopedHome does.
void setUpProcessEnvironment();

// A fresh home for the life of the object: HOME, the XDG folders, XDG_DATA_DIRS and
// XDG_CONFIG_DIRS in a temporary folder, with nothing in them but the desktop's settings schema,
// and the preference store reopened there. The first home of the process (the one of an
// IsolatedTest) is the home the process's environment names, emptied: libraries and child
// programs see it too. The environment is not changed for it, as threads may run by then; a home
// made while another lives is seen by the program's own lookups only (AppPaths, desktop entries:
// basics/Environment.h), and the outer one comes back after it. Values a test gave through
// Environment::setForTesting end with the first home.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString root() const;
    QString home() const;
    QString dataHome() const;
    QString configHome() const;
    QString cacheHome() const;
    QString runtimeHome() const;
    // The one folder of XDG_DATA_DIRS: the machine's shared data as the test has it, desktop
    // entries in "applications" (DesktopEntries), settings schemas in "glib-2.0/schemas".
    QString dataDirs() const;
    // The one folder of XDG_CONFIG_DIRS, empty.
    QString configDirs() const;
    // A path under the temporary root (not created).
    QString path(const QString& relative) const;

    // Copies the desktop entries of tests/fixtures/applications into dataDirs(): programs the
    // auto-activation settings list, one named in Russian, and "LibreOffice Start Center", which
    // has a name in English only, as LibreOffice installs it.
    void installFixtureApplications() const;

private:
    QString m_root;
    // The home made while another lives: its own folder, and the values it stands in for.
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_first = false;
    Environment::Overrides m_savedOverrides;
};

// Base fixture for tests that touch the disk: a fresh home per test.
class IsolatedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScopedHome& env() { return *m_home; }

private:
    std::unique_ptr<ScopedHome> m_home;
};

// Absolute path of a committed fixture under tests/fixtures/.
QString fixturePath(const QString& relative);

// Writes `bytes` to `path`, creating parent folders. Returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// Writes `bytes` (of the file's own size) over the file in place, as another program may, and
// sets its access and modification times back to what they were: size, times and inode stay,
// and only the change time tells. Waits for the file clock to tick past the file's change time
// first, as a write within the same tick leaves nothing to tell by. False on failure.
bool rewriteInPlaceKeepingTimes(const QString& path, const QByteArray& bytes);

// What may stand under a file's name where a regular file belongs. Each is made at the given path
// inside the test's own folder; a device is a node of its own with the numbers of the system's
// zero device, never a link to the machine's /dev.
enum class SpecialFile { fifo, zeroDevice, folder };
// Makes one at `path`; false where the system does not permit it (making a device needs root),
// and the test skips that case.
bool makeSpecialFile(const QString& path, SpecialFile kind);
// Whether `path` itself (not what a link there leads to) is still the thing of `kind`.
bool isSpecialFile(const QString& path, SpecialFile kind);
// Each kind of special file, and a link to each, as a table of cases names and makes them at a
// path ("a FIFO", "a link to a FIFO", "a device", ...); a link's node is made beside the path,
// under the path with a suffix. `make` is false where the system does not permit the node.
struct SpecialFileCase {
    const char* name;
    std::function<bool(const QString&)> make;
};
std::vector<SpecialFileCase> specialFileCases();
// The committed fixture fonts `names` (under tests/fixtures/fonts/) copied into the folder
// `fonts`, and a FIFO under each name in the folder `fifos`: a source to switch a link between.
bool makeFontsAndFifos(const QString& fonts, const QString& fifos, const QStringList& names);
// Gives whoever waits to open the FIFO at `path` for reading a writer, which leaves at once:
// that open returns and the read ends. A test whose code under test would wait on a FIFO calls it
// when the wait has gone on past its deadline, so that it fails instead of hanging.
void giveFifoAWriter(const QString& path);

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the condition. The
// deadline only ends a test that would fail anyway: keep it generous, since a sanitizer build on
// a loaded machine can be many times slower than a release build on an idle one.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// Asks for the shown `window` to become the active window and waits until it has the focus. On
// an X display shared by tests running side by side, with no window manager, another test's window
// can take the input focus, and the server ignores a request stamped earlier than the last change
// of focus: so the request is repeated, with the newer time Qt has seen since, until it holds.
bool activateWindow(QWindow* window, int timeoutMs = 30000);

// Lets every background task started so far finish and hand its result to the main thread,
// together with whatever tasks those results start in turn. A test that checks that something
// does not happen calls it first: afterwards, no background result that could still cause it is
// on its way.
void settleBackgroundWork();

} // namespace vantyr::testing
