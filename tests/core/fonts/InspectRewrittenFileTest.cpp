// vantyr-inspect reading a font file that another program writes again in place meanwhile (cut
// short, its bytes coming back, as `cp` over the file or a sync client writes): every run ends by
// itself with the records of what it could read, and once the file is whole it reads the font.
// The parser reads font files through its own stream, never a mapping that a cut turns into
// SIGBUS.
#include "support/InPlaceWrites.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vantyr;

class InspectRewrittenFileTest : public vantyr::testing::IsolatedTest {};

TEST_F(InspectRewrittenFileTest, EveryRunEndsWithWhatItReadWhileTheFileIsWrittenAgain)
{
    const QString folder = env().path(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/LiberationSerif-Regular.ttf");
    ASSERT_TRUE(QFile::copy(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"), path));
    // What a run printed, when it ended by itself with 0 and printed one JSON array.
    auto inspect = [&](QByteArray* printed) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QStringLiteral(VANTYR_INSPECT), {path});
        const bool ended = run.waitForFinished(120000);
        *printed = run.readAllStandardOutput();
        return ::testing::AssertionResult(ended && run.exitStatus() == QProcess::NormalExit &&
                                          run.exitCode() == 0 &&
                                          QJsonDocument::fromJson(*printed).isArray())
               << "ended: " << ended << ", status " << run.exitStatus() << ", code "
               << run.exitCode() << "\n"
               << printed->toStdString();
    };

    vantyr::testing::InPlaceRewriter rewriter(path, vantyr::testing::readFile(path));
    rewriter.start();
    QByteArray printed;
    for (int runs = 0; runs < 10 || (rewriter.count() < 10 && !rewriter.failed()); ++runs) {
        ASSERT_TRUE(inspect(&printed)) << "run " << runs;
    }
    rewriter.stop();
    ASSERT_FALSE(rewriter.failed());
    ASSERT_TRUE(inspect(&printed));
    EXPECT_TRUE(printed.contains("\"LiberationSerif\"")) << printed.toStdString();
}
