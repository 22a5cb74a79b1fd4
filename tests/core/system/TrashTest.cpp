// The freedesktop Trash as the program fills it: what a file manager needs to put an item back is
// there for every item, whatever moment a kill picks.
#include "system/Trash.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class TrashTest : public IsolatedTest {
protected:
    QString trash() { return Trash::homeTrashPath(); }
    QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    // The original path an information file records, or nothing when it is not whole.
    std::optional<QString> recordedPath(const QString& info)
    {
        const QByteArray text = readFile(info);
        if (!text.startsWith("[Trash Info]\nPath=") || !text.contains("\nDeletionDate=") ||
            !text.endsWith('\n')) {
            return std::nullopt;
        }
        const qsizetype start = text.indexOf("Path=") + 5;
        return QFile::decodeName(
            QByteArray::fromPercentEncoding(text.mid(start, text.indexOf('\n', start) - start)));
    }
};

} // namespace

TEST_F(TrashTest, AnItemGoesWithItsInformationAndClashingNamesAreNumbered)
{
    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("b")}) {
        ASSERT_TRUE(writeFile(env().path(folder + "/Font 100%.ttf"), folder.toUtf8()));
    }
    QDir().mkpath(env().path("a/Folder"));
    QString inTrash;
    ASSERT_TRUE(Trash::moveToTrash(env().path("a/Font 100%.ttf"), &inTrash));
    EXPECT_EQ(inTrash, trash() + "/files/Font 100%.ttf");
    ASSERT_TRUE(Trash::moveToTrash(env().path("b/Font 100%.ttf"), &inTrash));
    EXPECT_EQ(inTrash, trash() + "/files/Font 100%.2.ttf");
    ASSERT_TRUE(Trash::moveToTrash(env().path("a/Folder")));
    EXPECT_EQ(entries(trash() + "/files"),
              (QStringList{"Folder", "Font 100%.2.ttf", "Font 100%.ttf"}));
    EXPECT_EQ(recordedPath(trash() + "/info/Font 100%.ttf.trashinfo"),
              env().path("a/Font 100%.ttf"));
    EXPECT_EQ(recordedPath(trash() + "/info/Font 100%.2.ttf.trashinfo"),
              env().path("b/Font 100%.ttf"));
    EXPECT_EQ(readFile(trash() + "/files/Font 100%.2.ttf"), QByteArray("b"));
    EXPECT_TRUE(
        readFile(trash() + "/info/Font 100%.ttf.trashinfo")
            .contains("Path=" + QUrl::toPercentEncoding(env().path("a/Font 100%.ttf"), "/")));

    // An item that cannot go leaves no information behind.
    QString error;
    EXPECT_FALSE(Trash::moveToTrash(env().path("a/Missing.ttf"), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(entries(trash() + "/info").size(), 3);
}

// The real program's Trash code killed again and again while it moves files: every item in the
// Trash has its whole information, no file is lost, and the information a kill left without its
// item is cleared by the next move once it is old (younger ones may be another program's move
// under way).
TEST_F(TrashTest, KillsDuringMovesNeverLeaveAnItemWithoutItsInformation)
{
    QStringList files;
    for (int i = 0; i < 400; ++i) {
        files << env().path(QStringLiteral("fonts/Font-%1.ttf").arg(i));
        ASSERT_TRUE(writeFile(files.last(), QByteArray::number(i)));
    }
    QStringList remaining = files;
    for (int round = 0; round < 40 && !remaining.isEmpty(); ++round) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VANTYR_TRASH_PROGRAM), remaining);
        ASSERT_TRUE(program.waitForStarted(10000));
        // Kill after a varying number of moves: somewhere inside the next one or the one after.
        const QByteArray wanted = "moved " + QByteArray::number(1 + round % 7) + "\n";
        QByteArray output;
        ASSERT_TRUE(waitUntil(
            [&] {
                output += program.readAllStandardOutput();
                return output.contains(wanted) || program.state() == QProcess::NotRunning;
            },
            60000));
        ::kill(pid_t(program.processId()), SIGKILL);
        program.waitForFinished(60000);
        QStringList left;
        for (const QString& file : std::as_const(remaining)) {
            if (QFile::exists(file)) {
                left << file;
            }
        }
        remaining = left;
    }

    QSet<QString> inTrash;
    for (const QString& name : entries(trash() + "/files")) {
        const std::optional<QString> original =
            recordedPath(trash() + "/info/" + name + ".trashinfo");
        ASSERT_TRUE(original) << "no whole information for " << name.toStdString();
        EXPECT_EQ(readFile(trash() + "/files/" + name),
                  QByteArray::number(files.indexOf(*original)));
        inTrash.insert(*original);
    }
    for (const QString& file : files) {
        EXPECT_NE(QFile::exists(file), inTrash.contains(file)) << file.toStdString();
    }

    // Information left without its item is cleared once it is old enough, and nothing else.
    const QStringList before = entries(trash() + "/info");
    for (const QString& name : before) {
        fileops::setModificationDate(trash() + "/info/" + name,
                                     QDateTime::currentDateTime().addSecs(-3600));
    }
    Trash::removeOrphanedInformation(trash());
    for (const QString& name : entries(trash() + "/info")) {
        EXPECT_TRUE(QFile::exists(trash() + "/files/" + name.chopped(10))) << name.toStdString();
    }
    EXPECT_EQ(entries(trash() + "/info").size(), entries(trash() + "/files").size());
}
