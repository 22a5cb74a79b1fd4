#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vantyr::testing {

// Points HOME and every XDG variable at a fresh temporary folder for the life of the object and
// restores the previous values afterwards. The preference store is reopened under the new paths.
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
    // A path under the temporary root (not created).
    QString path(const QString& relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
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
