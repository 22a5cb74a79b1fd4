// A font file of the library written again in place while the window shows it (a font editor's
// export, `cp` over the file, a sync client): the file is cut short and its bytes come back. The
// program used to die of SIGBUS in the shaper, which read the file through a mapping, and the
// quit never ran. It stays up through every view and the detail panel, draws the file again once
// it is whole, and a SIGTERM still ends it with what it was told to keep written.
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::waitUntil;

class RewrittenFontFile : public vantyr::testing::IsolatedTest {};

TEST_F(RewrittenFontFile, TheProgramStaysUpThroughEveryViewWhileAShownFileIsCutAndWrittenAgain)
{
    const QString folder = env().path(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file of many pages, so that a cut leaves whole pages of a mapping past its end.
    const QString file = folder + QStringLiteral("/LiberationSerif-Regular.ttf");
    ASSERT_TRUE(QFile::copy(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"), file));
    for (const char* name : {"Square-Regular.ttf", "Geometry-Regular.ttf"}) {
        ASSERT_TRUE(QFile::copy(vantyr::testing::fixturePath(QStringLiteral("fonts/") + name),
                                folder + QLatin1Char('/') + QLatin1String(name)));
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VANTYR_REWRITTEN_FONT_PROGRAM),
                  {folder, file, QStringLiteral("25")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Whatever happens, the program does not outlive the test.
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
        return output.contains(line);
    };
    auto ended = [&] { return program.state() == QProcess::NotRunning; };
    auto howItEnded = [&] {
        return program.exitStatus() == QProcess::CrashExit
                   ? std::string("it died (of a signal)")
                   : "it ended with " + std::to_string(program.exitCode());
    };
    ASSERT_TRUE(waitUntil([&] { return said("scanned: 3\n") || ended(); }, 120000))
        << output.toStdString();
    ASSERT_FALSE(ended()) << howItEnded() << "\n" << output.toStdString();
    for (const char* view : {"grid", "list", "paragraphs", "gallery", "detail panel"}) {
        const QByteArray survived = QByteArray("survived: ") + view + " (";
        ASSERT_TRUE(waitUntil([&] { return said(survived) || ended(); }, 180000))
            << view << "\n"
            << output.toStdString();
        ASSERT_FALSE(ended()) << "while the " << view << " was shown " << howItEnded() << "\n"
                              << output.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return said("ready\n") || ended(); }, 120000))
        << output.toStdString();
    ASSERT_FALSE(ended()) << howItEnded();

    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    EXPECT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray preferences =
        vantyr::testing::readFile(env().configHome() + QStringLiteral("/Vantyr/Vantyr.conf"));
    EXPECT_TRUE(preferences.contains("previewText=Rewritten in place"))
        << preferences.toStdString();
}
