// The autostart entry that starts the program at login, and the relaunch of our own executable.
#include "system/LoginItem.h"
#include "support/TestEnvironment.h"
#include "support/UnfitFiles.h"
#include "system/Relauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::readFile;
using vantyr::testing::waitUntil;
using vantyr::testing::writeFile;

namespace {

// What a desktop makes of an Exec value with one quoted argument: the string escapes first
// (\\ gives \), then the quoting (\" \` \$ \\ inside quotes), and %% gives %.
QString readBackExec(QString value)
{
    // A program whose path holds "%" is started through env.
    if (value.startsWith(QLatin1String("/usr/bin/env "))) {
        // Skips the 13 characters of "/usr/bin/env ", the space included, which leaves the quoted
        // program path.
        value = value.mid(13);
    }
    QString unescaped;
    // First pass, the string escapes. The two passes must stay apart and in this order: two
    // backslashes before $x become one here, and the second pass then reads \$ as a plain $. A
    // single pass would leave a backslash in the path.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next;
        } else {
            unescaped += value[i];
        }
    }
    // The whole value has to be one quoted argument. An empty value, as execLine() gives when
    // there is no Exec line, fails here as well.
    EXPECT_TRUE(unescaped.startsWith('"') && unescaped.endsWith('"')) << qPrintable(value);
    const QString inner = unescaped.mid(1, unescaped.size() - 2);
    QString argument;
    // Second pass, inside the quotes: a backslash gives the character after it and %% gives one
    // percent sign. A lone % is kept as it is.
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            argument += inner[++i];
        } else if (inner[i] == '%' && i + 1 < inner.size() && inner[i + 1] == '%') {
            argument += '%';
            ++i;
        } else {
            EXPECT_NE(inner[i], QChar('"')) << "an unescaped quote ends the argument early";
            argument += inner[i];
        }
    }
    return argument;
}

// Takes the first line that begins with Exec=, without those five characters. A key such as
// TryExec does not match, since the comparison starts at the beginning of the line.
QString execLine(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n')) {
        if (line.startsWith("Exec=")) {
            return QString::fromUtf8(line.mid(5));
        }
    }
    return {};
}

} // namespace

class LoginItemTest : public vantyr::testing::IsolatedTest {
protected:
    void TearDown() override
    {
        // The program path is static and would carry over into the next test of the process.
        LoginItem::setProgramPathForTesting({});
        IsolatedTest::TearDown();
    }
};

TEST_F(LoginItemTest, ExecValueNamesOddPathsExactly)
{
    const QString paths[] = {
        "/usr/bin/vantyr",
        "/home/anna/My Programs/vantyr",
        "/opt/it's \"quoted\"/vantyr",
        "/opt/$HOME and `date`/vantyr",
        "/opt/100% sure/%F %u/vantyr",
        "/opt/back\\slash/vantyr",
        "/opt/Шрифты; rm -rf ~ &/vantyr",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(qPrintable(path));
        const auto exec = LoginItem::execValue(path);
        ASSERT_TRUE(exec);
        // The round trip proves that no character is lost or added. The pattern below looks for a
        // % with no other % beside it: it would find %F, but not %%F.
        EXPECT_EQ(readBackExec(*exec), path);
        // No field code can be read from a lone percent sign.
        EXPECT_FALSE(exec->contains(QRegularExpression("(^|[^%])%[^%]")));
    }
    // Spelled out character by character, as the round trip alone would not notice a mistake made
    // the same way in writing and reading back. The dollar sign gets a backslash from the quoting,
    // which the string escape then doubles. The space needs nothing inside the quotes.
    EXPECT_EQ(*LoginItem::execValue("/opt/a b/$x"), "\"/opt/a b/\\\\$x\"");
    EXPECT_EQ(*LoginItem::execValue("/opt/50%"), "/usr/bin/env \"/opt/50%%\"");
}

TEST_F(LoginItemTest, RefusesPathsAnEntryCannotName)
{
    // Refused are paths that do not start at the root, the empty one among them, and paths with a
    // line break or a tab.
    for (const QString& path : {QString(), QString("vantyr"), QString("bin/vantyr"),
                                QString("/opt/line\nbreak/vantyr"), QString("/opt/tab\t/vantyr")}) {
        EXPECT_FALSE(LoginItem::execValue(path)) << qPrintable(path);
    }
}

TEST_F(LoginItemTest, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    // This program is never created: the entry is written from the path alone. The path has a
    // space, an apostrophe, a dollar sign and a percent sign, so the file is tested with quoting
    // and with env.
    const QString program = env().path("My Apps/it's $5 at 100%/vantyr");
    LoginItem::setProgramPathForTesting(program);
    const QString entryPath = env().configHome() + "/autostart/vantyr.desktop";
    EXPECT_EQ(LoginItem::autostartFilePath(), entryPath);
    EXPECT_FALSE(LoginItem::isRegistered());

    ASSERT_TRUE(LoginItem::registerItem());
    EXPECT_TRUE(LoginItem::isRegistered());
    const QByteArray entry = readFile(entryPath);
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nName=Vantyr\n"));
    EXPECT_EQ(readBackExec(execLine(entry)), program);
    // The desktop's own checker accepts it, where it is installed.
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    // The checker is optional. Without it the test still stands on its own comparisons.
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {entryPath});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData();
    }
    // Again: replaced, not duplicated.
    ASSERT_TRUE(LoginItem::registerItem());
    // The same program gives the same bytes, so registering again leaves the entry as it was.
    EXPECT_EQ(readFile(entryPath), entry);

    ASSERT_TRUE(LoginItem::unregisterItem());
    EXPECT_FALSE(QFileInfo::exists(entryPath));
    // Removing a missing entry is no error.
    EXPECT_TRUE(LoginItem::unregisterItem());
}

// What stands where the entry belongs and no desktop could read as one is read as no entry, without
// waiting on a FIFO or reading a device; turning the item on sets it aside (the link itself) and
// writes the entry in its place.
TEST_F(LoginItemTest, WhatIsNoEntryReadsAsOffAndGivesWayToTheEntry)
{
    using Kind = vantyr::testing::UnfitFiles::Kind;
    const vantyr::testing::UnfitFiles unfit(env().path("unfit"));
    LoginItem::setProgramPathForTesting(env().path("vantyr"));
    const QString entryPath = LoginItem::autostartFilePath();
    const QString folder = QFileInfo(entryPath).absolutePath();
    // Nothing has been registered yet, so the autostart folder has to be made before something
    // unfit can be put into it.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (Kind kind : {Kind::fifo, Kind::folder, Kind::linkToSystemZero, Kind::linkToFifo}) {
        SCOPED_TRACE(int(kind));
        ASSERT_TRUE(unfit.make(kind, entryPath));
        // This has to return at once. Opening a FIFO without a writer would block, and the zero
        // device never comes to an end.
        EXPECT_FALSE(LoginItem::isRegistered());

        ASSERT_TRUE(LoginItem::registerItem());
        EXPECT_TRUE(LoginItem::isRegistered());
        // isFile() follows links, so a link to a regular file would pass it. The second condition
        // makes sure that the link itself was replaced and not written through.
        ASSERT_TRUE(QFileInfo(entryPath).isFile() && !QFileInfo(entryPath).isSymLink());
        EXPECT_TRUE(readFile(entryPath).startsWith("[Desktop Entry]\n"));
        // The System filter is needed because Qt lists FIFOs and devices only when asked for them.
        const QStringList aside = QDir(folder).entryList(
            {"vantyr.desktop.corrupted-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        // What was set aside must still be of the same kind, so it was moved whole and not copied
        // or emptied.
        EXPECT_TRUE(unfit.isMade(kind, folder + "/" + aside.first()));
        // Both the thing set aside and the entry are removed, so that the next kind finds its
        // place free and again exactly one file set aside.
        vantyr::testing::UnfitFiles::remove(folder + "/" + aside.first());
        ASSERT_TRUE(LoginItem::unregisterItem());
    }
}

// GLib's own reader, as GNOME's session starts the entries: it loads the entry for every odd path
// and starts exactly that program, "%" and all.
TEST_F(LoginItemTest, GLibLoadsTheEntryAndStartsTheProgram)
{
    const QString paths[] = {
        "/opt/100% sure/%F %u/vantyr",
        "/My Apps/it's $5 `at` \"50%\"/vantyr",
        "/Шрифты/back\\slash/vantyr",
    };
    for (const QString& relative : paths) {
        SCOPED_TRACE(qPrintable(relative));
        const QString program = env().path("programs" + relative);
        const QString marker = env().path("started");
        // A marker left by the previous path would end the wait below before this program has run.
        QFile::remove(marker);
        // The script writes the path it was started by into the marker, which shows whether
        // quoting and percent signs survived the way through GLib.
        ASSERT_TRUE(
            writeFile(program, "#!/bin/sh\necho \"$0\" > \"" + QFile::encodeName(marker) + "\"\n"));
        // Needs the owner's execute bit, as this program is really started.
        ASSERT_TRUE(QFile::setPermissions(
            program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        LoginItem::setProgramPathForTesting(program);
        ASSERT_TRUE(LoginItem::registerItem());

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(
            QFile::encodeName(LoginItem::autostartFilePath()).constData());
        ASSERT_NE(info, nullptr) << "GLib refuses the entry:\n"
                                 << readFile(LoginItem::autostartFilePath()).constData();
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // Released before the assertion, which leaves the test at once when it fails.
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error ? error->message : "");
        // The shell creates the marker empty before echo writes to it, so its mere existence is
        // not enough. The line break at the end tells that the whole path is there.
        ASSERT_TRUE(waitUntil([&] { return readFile(marker).endsWith('\n'); }));
        EXPECT_EQ(QString::fromUtf8(readFile(marker)).trimmed(), program);
    }
}

TEST_F(LoginItemTest, FailuresAreReported)
{
    LoginItem::setProgramPathForTesting("/opt/line\nbreak/vantyr");
    auto result = LoginItem::registerItem();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, LoginItem::unusableProgramPath);

    // A file where the autostart folder should be.
    LoginItem::setProgramPathForTesting("/usr/bin/vantyr");
    // A plain file under the folder's name means that the folder cannot be made, so the failure
    // comes from writing and not from the program path. The two error codes keep these cases
    // apart.
    ASSERT_TRUE(writeFile(env().configHome() + "/autostart", "not a folder"));
    result = LoginItem::registerItem();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, LoginItem::writeFailed);
    EXPECT_FALSE(LoginItem::isRegistered());
}

class RelauncherTest : public vantyr::testing::IsolatedTest {
protected:
    void TearDown() override
    {
        // The relauncher is shared by all tests, so both the program and a request still open are
        // cleared.
        Relauncher::shared().setProgramForTesting({});
        Relauncher::shared().setRequested(false);
        IsolatedTest::TearDown();
    }
};

TEST_F(RelauncherTest, StartsTheProgramOnlyWhenRequested)
{
    // A program whose path has spaces and a quote, started with no shell in between.
    const QString program = env().path("odd dir/it's vantyr");
    const QString marker = env().path("started");
    // The script writes its first argument to the file named by its second. The argument holds a
    // dollar sign, backquotes and spaces, which a shell in between would have expanded or split.
    ASSERT_TRUE(writeFile(program, "#!/bin/sh\necho \"$1\" > \"$2\"\n"));
    QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
    Relauncher& relauncher = Relauncher::shared();
    relauncher.setProgramForTesting(program, {"a $b `c`", marker});
    EXPECT_TRUE(relauncher.checkProgram());

    // Having nothing to launch counts as success, so a caller can ask without checking for a
    // request first.
    EXPECT_TRUE(relauncher.launchIfRequested());
    relauncher.setRequested(true);
    EXPECT_TRUE(relauncher.launchIfRequested());
    // The launch uses up the request, so a second call would not start the program again.
    EXPECT_FALSE(relauncher.isRequested());
    // A new QFileInfo is made on each poll, because one that is kept would go on giving the size
    // it read first. The size is checked since the marker exists, still empty, before its text is
    // written.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(marker).size() > 0; }, 10000));
    EXPECT_EQ(readFile(marker), "a $b `c`\n");
}

TEST_F(RelauncherTest, AnUnusableProgramIsReported)
{
    Relauncher& relauncher = Relauncher::shared();
    const QString notExecutable = env().path("plain-file");
    ASSERT_TRUE(writeFile(notExecutable, "data"));
    // Nothing at all, a file without the execute bit, and a folder. A folder usually has execute
    // bits, so looking at the permissions alone would let it through.
    for (const QString& program : {env().path("missing"), notExecutable, env().root()}) {
        SCOPED_TRACE(qPrintable(program));
        relauncher.setProgramForTesting(program);
        EXPECT_FALSE(relauncher.checkProgram());
        relauncher.setRequested(true);
        EXPECT_FALSE(relauncher.launchIfRequested());
        // A failed launch uses up the request too, so it is not tried again until someone asks
        // anew.
        EXPECT_FALSE(relauncher.isRequested());
    }
}
