// A source folder reached through a link, switched after the scan to a folder of FIFOs under the
// fonts' names: the program's previews come back drawn in the interface font instead of waiting
// for a writer, and a SIGTERM ends the program in a bounded time, also while a preview worker
// waits on a file that never answers, with what it was told to keep written.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::makeSpecialFile;
using vantyr::testing::SpecialFile;
using vantyr::testing::waitUntil;

class SwitchedSourcesQuit : public vantyr::testing::IsolatedTest {};

TEST_F(SwitchedSourcesQuit, PreviewsFallBackAndTheQuitEndsInTime)
{
    const QStringList names{QStringLiteral("Square-Regular.ttf"),
                            QStringLiteral("Capitals-Regular.ttf"),
                            QStringLiteral("Geometry-Regular.ttf")};
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "with a preview worker stalled" : "without");
        const QString run =
            env().path(stalled ? QStringLiteral("stalled") : QStringLiteral("plain"));
        const QString fonts = run + QStringLiteral("/fonts");
        const QString fifos = run + QStringLiteral("/fifos");
        ASSERT_TRUE(vantyr::testing::makeFontsAndFifos(fonts, fifos, names));
        const QString link = run + QStringLiteral("/source");
        ASSERT_TRUE(QFile::link(fonts, link));
        const QString stall = run + QStringLiteral("/stall.fifo");
        ASSERT_TRUE(makeSpecialFile(stall, SpecialFile::fifo));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each run keeps its files apart: what one wrote is not found in the next.
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = run + QLatin1Char('/') + QLatin1String(folder);
            ASSERT_TRUE(QDir().mkpath(path));
            environment.insert(QLatin1String(folder), path);
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{link, fifos};
        if (stalled) {
            arguments << QStringLiteral("--stall") << stall;
        }
        program.start(QStringLiteral(VANTYR_SWITCHED_SOURCES_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray output;
        auto said = [&](const QByteArray& line) {
            output += program.readAllStandardOutput();
            return output.contains(line);
        };
        // The previews used to wait for good to open the FIFOs: no answer came.
        EXPECT_TRUE(waitUntil([&] { return said("drawn: 3 fallback: 3\n"); }, 120000))
            << output.toStdString();
        EXPECT_TRUE(said("scanned: 3\n"));
        EXPECT_EQ(said("stalled\n"), stalled);

        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        // The quit used to wait for the stuck workers for ever.
        EXPECT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // The sample text set before the quit is in the preference file, and so is the
        // window's frame, which is kept as the window goes on the way out, also when the
        // program left without its workers.
        const QByteArray preferences =
            vantyr::testing::readFile(run + "/XDG_CONFIG_HOME/Vantyr/Vantyr.conf");
        EXPECT_TRUE(preferences.contains("previewText=Switched sources"));
        EXPECT_TRUE(preferences.contains("windowFrames")) << preferences.toStdString();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
}
