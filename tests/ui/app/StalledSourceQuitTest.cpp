// A source folder on a mount that stops answering once the library has read its fonts (a FUSE
// mount of the test's own whose server goes quiet): the window keeps answering the pointer and the
// keys through every view and the detail panel while no font file answers, and a SIGTERM ends the
// program with what it was told to keep written.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;

class StalledSourceQuit : public vantyr::testing::IsolatedTest {};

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
