// The Date Added column in the interface language, as every date the user reads, whatever the
// system's locale says. Qt reads the system's locale once per process, from the environment the
// process started with, so each case runs in a new process of the test program with its own
// LC_ALL, LC_TIME and LANG.
#include "ListTestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {
constexpr const char* caseVariable = "VANTYR_LIST_DATE_CASE";

struct DateCase {
    // The interface language.
    const char* language;
    // The locale variables of the process; the others are unset.
    QList<QPair<QString, QString>> environment;
    // What the cell of a file changed on 2023-11-14 at 22:13:20 UTC says, read at UTC.
    QString expected;
};

const QList<DateCase>& dateCases()
{
    static const QList<DateCase> cases = {
        {"ru", {{"LC_ALL", "en_US.UTF-8"}}, "14 нояб. 2023 г., 22:13"},
        {"en", {{"LC_ALL", "de_DE.UTF-8"}}, "Nov 14, 2023, 10:13 PM"},
        {"en", {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "ru_RU.UTF-8"}}, "Nov 14, 2023, 10:13 PM"},
        {"ru", {{"LANG", "ru_RU.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}}, "14 нояб. 2023 г., 22:13"},
        {"ru", {{"LANG", "C.UTF-8"}}, "14 нояб. 2023 г., 22:13"},
        {"en", {{"LANG", "C.UTF-8"}}, "Nov 14, 2023, 10:13 PM"},
    };
    return cases;
}
} // namespace

TEST_F(ListTest, DatesAddedAreWrittenInTheInterfaceLanguageWhateverTheSystemsLocale)
{
    const QByteArray chosen = qgetenv(caseVariable);
    if (chosen.isEmpty()) {
        for (int i = 0; i < dateCases().size(); ++i) {
            SCOPED_TRACE(i);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name :
                 {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC", "LANG", "LANGUAGE"}) {
                environment.remove(QString::fromLatin1(name));
            }
            for (const auto& [name, value] : dateCases().at(i).environment) {
                environment.insert(name, value);
            }
            environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
            environment.insert(QString::fromLatin1(caseVariable), QString::number(i));
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            const ::testing::TestInfo* test =
                ::testing::UnitTest::GetInstance()->current_test_info();
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()),
                                    QString::fromUtf8(test->name()))});
            ASSERT_TRUE(process.waitForStarted(-1) && process.waitForFinished(-1));
            const QString output = QString::fromUtf8(process.readAll());
            EXPECT_TRUE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                        output.contains(QLatin1String("[  PASSED  ] 1 test")))
                << output.toStdString();
        }
        return;
    }

    const DateCase& c = dateCases().at(chosen.toInt());
    useLanguage(c.language);
    QList<Font> fonts = makeFonts(2);
    fonts[0].fileModificationDate = Date::fromUnixSeconds(1700000000);
    showFonts(fonts);
    makeList();
    EXPECT_EQ(coordinator().cellText(0, ListCoordinator::dateColumn).toStdString(),
              c.expected.toStdString());
    // A file without a date.
    EXPECT_EQ(coordinator().cellText(1, ListCoordinator::dateColumn).toStdString(), "\u2014");
}
