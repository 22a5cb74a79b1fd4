// A font file of the library written again in place while the window shows it (a font editor's
// export, `cp` over the file, a sync client): the file is cut short and its bytes come back. The
// program used to die of SIGBUS in the shaper, which read the file through a mapping, and the
// quit never ran. It stays up through every view and the detail panel, draws the file again once
// it is whole, and a SIGTERM still ends it with what it was told to keep written.
#include "RunningProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;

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

    vantyr::testing::TalkingProgram program(QStringLiteral(VANTYR_REWRITTEN_FONT_PROGRAM),
                                            {folder, file, QStringLiteral("25")});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitFor("scanned: 3\n")) << program.account();
    for (const char* view : {"grid", "list", "paragraphs", "gallery", "detail panel"}) {
        ASSERT_TRUE(program.waitFor(QByteArray("survived: ") + view + " (", 180000))
            << "in the " << view << "\n"
            << program.account();
    }
    ASSERT_TRUE(program.waitFor("ready\n")) << program.account();
    EXPECT_TRUE(program.quit());
    const QByteArray preferences =
        vantyr::testing::readFile(env().configHome() + QStringLiteral("/Vantyr/Vantyr.conf"));
    EXPECT_TRUE(preferences.contains("previewText=Rewritten in place"))
        << preferences.toStdString();
}
