// The real program started where it cannot keep to one instance: it says why, in the interface
// language, instead of claiming that another instance does not answer.
#include "ShellTestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

class StartupTest : public ShellTest {};

// A missing runtime folder is a start-up failure, so the program must end by itself with code 1
// and explain on standard error in the language the user saved.
TEST_F(StartupTest, WithoutAnyUsableRuntimeFolderTheProgramSaysTheTrueReason)
{
    // A plain file stands where a folder is expected. Nothing can be created below it even when
    // the tests run as root, which a folder with its write permission removed would not guarantee.
    const QString file = env().path("not-a-folder");
    ASSERT_TRUE(vantyr::testing::writeFile(file, "x"));
    struct Case {
        const char* language;
        QString expected;
    };
    const Case cases[] = {
        {"en", "Vantyr cannot start: XDG_RUNTIME_DIR names “" + file +
                   "”, which is not a folder it can write to"},
        {"ru", "Vantyr не может запуститься: XDG_RUNTIME_DIR указывает на «" + file + "»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                               QString::fromLatin1(c.language));
        // The program is another process and reads the language from disk, so the value has to be
        // written out before it starts.
        vantyr::Preferences::shared().sync();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), file);
        // The temporary folder is spoilt in the same way, so that it cannot serve in place of the
        // runtime folder.
        environment.insert(QStringLiteral("TMPDIR"), file);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VANTYR_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 1);
        const QString output = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(output.contains(c.expected)) << output.toStdString();
        EXPECT_FALSE(output.contains("already running")) << output.toStdString();
    }
}
