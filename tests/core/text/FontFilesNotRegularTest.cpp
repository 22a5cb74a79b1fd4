// A font file's name that leads to something else when the file is opened (a FIFO, a device, a
// folder, a link to one of them, nothing): shaping, the font engine and the snapshot of its bytes
// refuse it without waiting on it or reading it, and a regular font beside it opens as usual.
#include "support/TestEnvironment.h"
#include "system/SafeFiles.h"
#include "text/FontEngine.h"
#include "text/TextShaper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace vantyr;
using namespace std::chrono_literals;
using vantyr::testing::fixturePath;
using vantyr::testing::makeSpecialFile;
using vantyr::testing::SpecialFile;
using State = safefiles::OwnFile::State;

namespace {

// Runs `body` on a thread of its own and says whether it returned within a generous deadline.
// One that did not is waiting on a FIFO of `fifos`: those get a writer until it returns, so that
// the test fails instead of hanging.
bool returnsInTime(const std::function<void()>& body, const QStringList& fifos)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        body();
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = changed.wait_for(lock, 60s, [&] { return done; });
    }
    while (!inTime) {
        for (const QString& fifo : fifos) {
            vantyr::testing::giveFifoAWriter(fifo);
        }
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, 100ms, [&] { return done; })) {
            break;
        }
    }
    worker.join();
    return inTime;
}

} // namespace

class FontFilesNotRegularTest : public vantyr::testing::IsolatedTest {};

TEST_F(FontFilesNotRegularTest, OnlyARegularFontFileIsOpenedAndNothingWaits)
{
    const QString font = fixturePath(QStringLiteral("fonts/Square-Regular.ttf"));
    const QString folder = env().path(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        State state;
    };
    std::vector<Case> cases{
        {"a regular font file", [&](const QString& p) { return QFile::copy(font, p); },
         State::fine},
        {"a link to a regular font file", [&](const QString& p) { return QFile::link(font, p); },
         State::fine},
        {"nothing", [](const QString&) { return true; }, State::missing},
        {"a dangling link", [&](const QString& p) { return QFile::link(p + ".gone", p); },
         State::missing},
    };
    for (const vantyr::testing::SpecialFileCase& special : vantyr::testing::specialFileCases()) {
        cases.push_back({special.name, special.make, State::damaged});
    }
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/case-%1.ttf").arg(index++);
        if (!c.make(path)) {
            // Only a device may not be made here (without the privilege to make one).
            continue;
        }
        const bool fine = c.state == State::fine;
        safefiles::OwnFile readState;
        bool read = false;
        bool shaped = false;
        bool shapedByName = false;
        int faces = -1;
        bool engineOpened = false;
        const bool inTime = returnsInTime(
            [&] {
                if (const auto file =
                        safefiles::FileSnapshot::of(path, qint64(1) << 30, &readState)) {
                    read = file->bytes() == vantyr::testing::readFile(font);
                }
                shaped = bool(ShapingFont::open(FaceLocation{path, 0}));
                shapedByName = bool(ShapingFont::open(path, QStringLiteral("Square-Regular")));
                faces = FontFace::faceCount(path);
                engineOpened = bool(FontFace::open(path, 0, 12.0));
            },
            {path, path + ".fifo"});
        ASSERT_TRUE(inTime) << "opening it waited";
        EXPECT_EQ(readState.state, c.state) << readState.reason.toStdString();
        EXPECT_EQ(read, fine);
        EXPECT_EQ(shaped, fine);
        EXPECT_EQ(shapedByName, fine);
        EXPECT_EQ(faces, fine ? 1 : 0);
        EXPECT_EQ(engineOpened, fine);
        // What stood there is left as it was.
        if (c.state == State::damaged && !QFileInfo(path).isSymLink()) {
            EXPECT_FALSE(QFileInfo(path).isFile());
        }
    }
}

// A snapshot keeps the bytes it was read from when the file goes and a FIFO takes its name, as a
// preview's opened font does while its source is switched under it.
TEST_F(FontFilesNotRegularTest, ASnapshotOutlivesTheFileItWasReadFrom)
{
    const QString path = env().path(QStringLiteral("Square-Regular.ttf"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("fonts/Square-Regular.ttf")), path));
    const QByteArray bytes = vantyr::testing::readFile(path);
    const std::shared_ptr<const safefiles::FileSnapshot> file =
        safefiles::FileSnapshot::of(path, bytes.size());
    ASSERT_TRUE(file);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(makeSpecialFile(path, SpecialFile::fifo));
    EXPECT_EQ(file->bytes(), bytes);
    // A file one byte past the limit is refused unread.
    safefiles::OwnFile state;
    const QString larger = env().path(QStringLiteral("larger.ttf"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("fonts/Square-Regular.ttf")), larger));
    EXPECT_FALSE(safefiles::FileSnapshot::of(larger, bytes.size() - 1, &state));
    EXPECT_EQ(state.state, State::damaged);
    // An empty file is read as nothing, and is no font.
    const QString empty = env().path(QStringLiteral("empty.ttf"));
    ASSERT_TRUE(vantyr::testing::writeFile(empty, QByteArray()));
    const std::shared_ptr<const safefiles::FileSnapshot> nothing =
        safefiles::FileSnapshot::of(empty, 10);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->bytes().isEmpty());
    EXPECT_FALSE(ShapingFont::open(FaceLocation{empty, 0}));
}
