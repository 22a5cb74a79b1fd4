// A source folder on a mount that stops answering once the library has read its fonts (a FUSE
// mount of the test's own whose server goes quiet): the window keeps answering the pointer and the
// keys through every view and the detail panel while no font file answers, and a SIGTERM ends the
// program with what it was told to keep written. The same when the mount stops answering while
// the library is being scanned: the quit ends, with everything the user made written and the
// library's cache as the last finished scan left it, and the next start scans again.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::readFile;
using vantyr::testing::waitUntil;

class StalledSourceQuit : public vantyr::testing::IsolatedTest {};

namespace {

// One start of a program (vantyr-stalled-scan, vantyr-stalled-start) inside the mount, in a home
// of its own (the test's folders under `home`), ended with SIGTERM by the test.
class MountRun {
public:
    // `mountOptions` go to vantyr-stalled-mount before its folders (--stall-on-read NAME, ...).
    MountRun(const QString& home, const QString& fonts, const QString& mount,
             const QStringList& program, const QStringList& mountOptions = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            environment.insert(QLatin1String(variable),
                               home + QLatin1Char('/') + QLatin1String(variable));
        }
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments =
            mountOptions + QStringList{fonts, mount, QStringLiteral("--")} + program;
        m_program.start(QStringLiteral(VANTYR_STALLED_MOUNT_PROGRAM), arguments);
    }
    ~MountRun()
    {
        // Whatever happens, nothing of the program or its mount outlives the test.
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(30000);
        }
    }

    // Waits until the program or its mount has said `line`; false when it ended first.
    bool waitFor(const QByteArray& line)
    {
        return waitUntil([&] { return said(line) || ended(); }, 120000) && said(line);
    }
    bool said(const QByteArray& line)
    {
        m_output += m_program.readAllStandardOutput();
        return m_output.contains(line + '\n');
    }
    // Whether a line said so far starts with `start` and goes on.
    bool saidLineStarting(const QByteArray& start)
    {
        m_output += m_program.readAllStandardOutput();
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith(start) && line.size() > start.size()) {
                return true;
            }
        }
        return false;
    }
    bool ended() const { return m_program.state() == QProcess::NotRunning; }
    bool cannotMount() const { return ended() && m_program.exitCode() == 77; }
    std::string output() const { return m_output.toStdString(); }

    // Ends the program as the session does; true when it ended by itself, with exit code 0.
    ::testing::AssertionResult quit()
    {
        if (ended() || ::kill(pid_t(m_program.processId()), SIGTERM) != 0) {
            return ::testing::AssertionFailure() << "the program was no longer running";
        }
        if (!m_program.waitForFinished(60000)) {
            return ::testing::AssertionFailure() << "the program did not end";
        }
        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0) {
            return ::testing::AssertionFailure()
                   << "the program ended with " << m_program.exitCode();
        }
        return ::testing::AssertionSuccess();
    }

private:
    QProcess m_program;
    QByteArray m_output;
};

bool copyFixtureFont(const QString& name, const QString& folder)
{
    return QFile::copy(vantyr::testing::fixturePath(QStringLiteral("fonts/") + name),
                       folder + QLatin1Char('/') + name);
}

// What the stalled programs' user changed is written, in the home under `home`: the sample text
// (`previewText`, as the preference file has it), the window's frame and the tag "Kept through
// the quit" (kept as its name), which the auto-backup of the quit holds too.
void expectTheUsersChangesKept(const QString& home, const char* previewText)
{
    const QByteArray preferences =
        readFile(home + QStringLiteral("/XDG_CONFIG_HOME/Vantyr/Vantyr.conf"));
    EXPECT_TRUE(preferences.contains(previewText)) << preferences.toStdString();
    EXPECT_TRUE(preferences.contains("windowFrames")) << preferences.toStdString();
    const QString data = home + QStringLiteral("/XDG_DATA_HOME/Vantyr");
    const QByteArray tags = readFile(data + QStringLiteral("/tags.json"));
    EXPECT_TRUE(tags.contains("kept-through-the-quit")) << tags.toStdString();
    const QByteArray backup = readFile(data + QStringLiteral("/backups/auto-backup.json"));
    EXPECT_TRUE(backup.contains("kept-through-the-quit")) << backup.toStdString();
}

// vantyr-stalled-scan in MODE with the mount and the other source folder.
MountRun scanRun(const QString& home, const QString& fonts, const QString& mount,
                 const QString& folder, const char* mode, const QString& stallOnRead = QString())
{
    return MountRun(
        home, fonts, mount,
        {QStringLiteral(VANTYR_STALLED_SCAN_PROGRAM), QLatin1String(mode), mount, folder},
        stallOnRead.isEmpty() ? QStringList{}
                              : QStringList{QStringLiteral("--stall-on-read"), stallOnRead});
}

} // namespace

TEST_F(StalledSourceQuit, TheWindowAnswersThroughEveryViewAndTheQuitSaves)
{
    const QString fonts = env().path(QStringLiteral("fonts"));
    const QString mount = env().path(QStringLiteral("mount"));
    ASSERT_TRUE(QDir().mkpath(fonts));
    ASSERT_TRUE(QDir().mkpath(mount));
    const QStringList names{
        QStringLiteral("Square-Regular.ttf"), QStringLiteral("Capitals-Regular.ttf"),
        QStringLiteral("Geometry-Regular.ttf"), QStringLiteral("Variable-Regular.ttf")};
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::copy(vantyr::testing::fixturePath(QStringLiteral("fonts/") + name),
                                fonts + QLatin1Char('/') + name));
    }
    // A family with a cover, which the gallery shows from the same mount.
    QImage cover(64, 48, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    ASSERT_TRUE(cover.save(fonts + QStringLiteral("/Square cover-01.png")));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(
        QStringLiteral(VANTYR_STALLED_MOUNT_PROGRAM),
        {fonts, mount, QStringLiteral("--"), QStringLiteral(VANTYR_STALLED_SOURCE_PROGRAM), mount});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Whatever happens, nothing of the program or its mount outlives the test.
    struct Ender {
        QProcess& process;
        ~Ender()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(30000);
            }
        }
    } ender{program};

    QByteArray output;
    auto said = [&](const QByteArray& line) {
        output += program.readAllStandardOutput();
        return output.contains(line + '\n');
    };
    auto ended = [&] { return program.state() == QProcess::NotRunning; };
    ASSERT_TRUE(waitUntil([&] { return said("stalled") || ended(); }, 120000))
        << output.toStdString();
    if (ended() && program.exitCode() == 77) {
        GTEST_SKIP() << "this machine lets the test mount no FUSE file system";
    }
    ASSERT_TRUE(said("scanned: 4")) << output.toStdString();
    for (const char* step : {"card selected", "detail panel", "typing on a card", "list",
                             "paragraphs", "gallery", "grid"}) {
        // A window that waited on a font file never answered the next key.
        EXPECT_TRUE(
            waitUntil([&] { return said(QByteArray("answered: ") + step) || ended(); }, 120000))
            << step << "\n"
            << output.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return said("ready") || ended(); }, 120000))
        << output.toStdString();
    ASSERT_FALSE(ended());

    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    // The quit used to wait for good with the window's thread stuck in a font file.
    EXPECT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray preferences =
        vantyr::testing::readFile(env().configHome() + QStringLiteral("/Vantyr/Vantyr.conf"));
    EXPECT_TRUE(preferences.contains("previewText=Stalled source")) << preferences.toStdString();
    EXPECT_TRUE(preferences.contains("windowFrames")) << preferences.toStdString();
}

// A quit while the library's scan waits on a mount that stopped answering: the first scan of a
// start that finds a new font there (the read of that font never comes back), and a rescan after a
// change of another source (the walk of the mount's folder never comes back). The quit used to
// wait for the scan for good, and nothing the user had made was written. The rescan that waits
// is done again without the mount once the mount is marked as not answering: the window used to
// show the scan for good, without the other source's new font.
TEST_F(StalledSourceQuit, AQuitDuringAScanThatWaitsOnTheMountEndsWithEverythingSaved)
{
    struct Case {
        const char* name;
        const char* mode;
        // The font the mount stops answering at, added to it before the stalled start.
        const char* stallOnRead;
        // The font the test adds to the other source once the mount stopped answering.
        const char* addedToFolder;
    };
    const Case cases[] = {
        {"the first scan of a start stalls reading a font", "first-scan-stalls",
         "Straight-Regular.ttf", nullptr},
        {"a rescan after a folder change stalls walking the mount", "rescan-stalls", nullptr,
         "Narrow-Bold.ttf"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString run = env().path(QLatin1String(test.mode));
        const QString fonts = run + QStringLiteral("/fonts");
        const QString mount = run + QStringLiteral("/mount");
        const QString folder = run + QStringLiteral("/folder");
        for (const QString& path : {fonts, mount, folder}) {
            ASSERT_TRUE(QDir().mkpath(path));
        }
        for (const char* name : {"Square-Regular.ttf", "Capitals-Regular.ttf",
                                 "Geometry-Regular.ttf", "Variable-Regular.ttf"}) {
            ASSERT_TRUE(copyFixtureFont(QLatin1String(name), fonts));
        }
        ASSERT_TRUE(copyFixtureFont(QStringLiteral("Slanted-Regular.ttf"), folder));
        const QString data = run + QStringLiteral("/XDG_DATA_HOME/Vantyr");
        const QString fontsCache = data + QStringLiteral("/fonts_cache.json");

        // A first start reads both sources whole and leaves them in its cache.
        {
            MountRun first = scanRun(run, fonts, mount, folder, "scan");
            ASSERT_TRUE(first.waitFor("scanned: 5") || first.cannotMount()) << first.output();
            if (first.cannotMount()) {
                GTEST_SKIP() << "this machine lets the test mount no FUSE file system";
            }
            ASSERT_TRUE(first.quit()) << first.output();
        }
        const QByteArray cached = readFile(fontsCache);
        ASSERT_TRUE(cached.contains("Slanted")) << cached.toStdString();

        {
            if (test.stallOnRead) {
                ASSERT_TRUE(copyFixtureFont(QLatin1String(test.stallOnRead), fonts));
            }
            MountRun stalled =
                scanRun(run, fonts, mount, folder, test.mode,
                        test.stallOnRead ? QLatin1String(test.stallOnRead) : QString());
            if (test.addedToFolder) {
                ASSERT_TRUE(stalled.waitFor("stalled")) << stalled.output();
                // Another program puts a font into the other source.
                ASSERT_TRUE(copyFixtureFont(QLatin1String(test.addedToFolder), folder));
                ASSERT_TRUE(stalled.waitFor("rescanning")) << stalled.output();
            }
            ASSERT_TRUE(stalled.waitFor("ready")) << stalled.output();
            ASSERT_TRUE(stalled.waitFor("mount stalled")) << stalled.output();
            if (test.addedToFolder) {
                // The other source's two fonts; the mount's are left out while it does not
                // answer.
                EXPECT_TRUE(stalled.waitFor("rescanned: 2")) << stalled.output();
            }
            // The scan waits on the mount for good: the quit ends all the same.
            EXPECT_TRUE(stalled.quit()) << stalled.output();
        }
        expectTheUsersChangesKept(run, "previewText=Stalled scan");
        if (test.addedToFolder) {
            const QByteArray backup = readFile(data + QStringLiteral("/backups/auto-backup.json"));
            const QByteArray favorites = readFile(data + QStringLiteral("/favorites.json"));
            EXPECT_TRUE(favorites.contains("Slanted-Regular.ttf")) << favorites.toStdString();
            EXPECT_TRUE(backup.contains("Slanted-Regular.ttf")) << backup.toStdString();
        }
        const QByteArray cacheAfter = readFile(fontsCache);
        if (test.addedToFolder) {
            // The rescan done again without the mount keeps the other source's new font and the
            // records of the mount's fonts.
            EXPECT_TRUE(cacheAfter.contains(test.addedToFolder)) << cacheAfter.toStdString();
            EXPECT_TRUE(cacheAfter.contains("mount/Square-Regular.ttf"))
                << cacheAfter.toStdString();
        } else {
            // Nothing of the scan that never finished is kept.
            EXPECT_EQ(cacheAfter, cached);
        }

        // The next start, with the mount answering, scans again and finds the new font.
        {
            MountRun next = scanRun(run, fonts, mount, folder, "scan");
            EXPECT_TRUE(next.waitFor("scanned: 6")) << next.output();
            EXPECT_TRUE(next.quit()) << next.output();
        }
    }
}

// A start while the mount has already stopped answering, as the only source the library knows
// or as the place of a font file handed over to import: the window used to stay empty with its
// thread waiting on the mount for good (at the start's look at the source, or the import sheet's
// look at the file), and a SIGTERM did nothing. The window fills, the source is marked as not
// answering, and the quit ends with everything the user made written; the source and what the
// library read of it stay for the next start, which, with the mount answering, shows its fonts.
// The same when the user clicks "Import" on the sheet, for the file that does not answer or for
// one whose mount stops answering part of the way through its copy: the quit used to wait for
// the copy for good. Nothing of the copy that never ended is kept: no file in the library's
// folder, no record of its font in the data files.
TEST_F(StalledSourceQuit, AStartWithTheMountNotAnsweringFillsTheWindowAndTheQuitSaves)
{
    struct Case {
        const char* name;
        // Whether the mount is a source of the library before the stalled start.
        bool mountIsSource;
        const char* mode;
        // What the stalled start says once its window shows what the case is about.
        const char* shown;
        // The font file of the mount handed to the start.
        const char* file;
    };
    // A font whose file goes on well past its tables: its face is read from its first pages,
    // and its copy stops at a mebibyte, where the mount stops answering.
    const char* padded = "Padded-Regular.ttf";
    const qint64 stallAt = 1 << 20;
    const Case cases[] = {
        {"the only source does not answer", true, "source-stalls",
         "marked: mount: ", "Square-Regular.ttf"},
        {"the file to import does not answer", false, "import-stalls", "import sheet",
         "Square-Regular.ttf"},
        {"the file to import stops answering as it is copied", false, "import-copy-stalls",
         "import sheet", padded},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString run = env().path(QLatin1String(test.mode));
        const QString fonts = run + QStringLiteral("/fonts");
        const QString mount = run + QStringLiteral("/mount");
        for (const QString& path : {fonts, mount}) {
            ASSERT_TRUE(QDir().mkpath(path));
        }
        for (const char* name : {"Square-Regular.ttf", "Capitals-Regular.ttf",
                                 "Geometry-Regular.ttf", "Variable-Regular.ttf"}) {
            ASSERT_TRUE(copyFixtureFont(QLatin1String(name), fonts));
        }
        if (QLatin1String(test.file) == QLatin1String(padded)) {
            QByteArray paddedFont = readFile(fonts + QStringLiteral("/Square-Regular.ttf"));
            ASSERT_FALSE(paddedFont.isEmpty());
            paddedFont.append(QByteArray(3 * stallAt, '\0'));
            ASSERT_TRUE(vantyr::testing::writeFile(fonts + QLatin1Char('/') + QLatin1String(padded),
                                                   paddedFont));
        }
        const QString data = run + QStringLiteral("/XDG_DATA_HOME/Vantyr");
        const auto start = [&](const char* mode) {
            return MountRun(run, fonts, mount,
                            {QStringLiteral(VANTYR_STALLED_START_PROGRAM), QLatin1String(mode),
                             mount, QLatin1String(test.file)},
                            {QStringLiteral("--stall-on-read-past"), QLatin1String(padded),
                             QString::number(stallAt)});
        };
        if (test.mountIsSource) {
            MountRun first = start("scan");
            ASSERT_TRUE(first.waitFor("scanned: 4") || first.cannotMount()) << first.output();
            if (first.cannotMount()) {
                GTEST_SKIP() << "this machine lets the test mount no FUSE file system";
            }
            ASSERT_TRUE(first.quit()) << first.output();
        }

        {
            MountRun stalled = start(test.mode);
            ASSERT_TRUE(stalled.waitFor("mount stalled") || stalled.cannotMount())
                << stalled.output();
            if (stalled.cannotMount()) {
                GTEST_SKIP() << "this machine lets the test mount no FUSE file system";
            }
            ASSERT_TRUE(stalled.waitFor("ready")) << stalled.output();
            EXPECT_TRUE(stalled.said(test.shown) || stalled.saidLineStarting(test.shown))
                << stalled.output();
            EXPECT_TRUE(stalled.quit()) << stalled.output();
        }
        expectTheUsersChangesKept(run, "previewText=Stalled start");
        if (!test.mountIsSource) {
            // The copy that never ended left no file in the library's folder, and its font is
            // recorded nowhere.
            const QString imported = data + QStringLiteral("/Imported Fonts");
            EXPECT_EQ(
                QDir(imported).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            for (const char* name : {"fonts_cache.json", "activated_fonts.json", "tags.json",
                                     "backups/auto-backup.json"}) {
                const QByteArray contents = readFile(data + QLatin1Char('/') + QLatin1String(name));
                EXPECT_FALSE(contents.contains(test.file))
                    << name << ": " << contents.toStdString();
            }
            continue;
        }
        // The source, renamed, and the records of its fonts are kept for when it answers.
        const QByteArray folders = readFile(data + QStringLiteral("/folders.json"));
        EXPECT_TRUE(folders.contains(mount.toUtf8()) && folders.contains("Renamed while stalled"))
            << folders.toStdString();
        const QByteArray cache = readFile(data + QStringLiteral("/fonts_cache.json"));
        EXPECT_TRUE(cache.contains("mount/Square-Regular.ttf")) << cache.toStdString();

        MountRun next = start("scan");
        EXPECT_TRUE(next.waitFor("scanned: 4")) << next.output();
        EXPECT_TRUE(next.quit()) << next.output();
    }
}
