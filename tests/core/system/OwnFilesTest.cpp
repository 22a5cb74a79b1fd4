// The program's own files: what stands under one of their names where a regular file belongs (a
// FIFO, a device, a folder, a link to one) is told apart without waiting on it or reading it, and
// a save replaces only a regular file or the link, never the node a link leads to.
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <vector>

using namespace vantyr;
using vantyr::testing::isSpecialFile;
using vantyr::testing::makeSpecialFile;
using vantyr::testing::readFile;
using vantyr::testing::SpecialFile;
using vantyr::testing::writeFile;
using State = safefiles::OwnFile::State;

class OwnFilesTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    QString folder() { return env().path(QStringLiteral("own")); }
    QString at(const QString& name) { return folder() + QLatin1Char('/') + name; }
};

TEST_F(OwnFilesTest, WhatIsNoRegularFileIsDamagedAndNeverWaitedOn)
{
    const qint64 limit = 1024;
    ASSERT_TRUE(writeFile(at("regular"), "[1]"));
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        State state;
    };
    std::vector<Case> cases{
        {"a regular file", [&](const QString& p) { return QFile::copy(at("regular"), p); },
         State::fine},
        {"a link to a regular file",
         [&](const QString& p) { return QFile::link(at("regular"), p); }, State::fine},
        {"nothing", [](const QString&) { return true; }, State::missing},
        {"a dangling link", [&](const QString& p) { return QFile::link(at("gone"), p); },
         State::missing},
        {"a link to itself", [&](const QString& p) { return QFile::link(p, p); }, State::damaged},
        {"a file larger than the limit",
         [&](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.resize(limit + 1);
         },
         State::damaged},
    };
    for (const vantyr::testing::SpecialFileCase& special : vantyr::testing::specialFileCases()) {
        cases.push_back({special.name, special.make, State::damaged});
    }
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = at(QStringLiteral("case-%1.json").arg(index++));
        if (!c.make(path)) {
            // Only a device may not be made here (without the privilege to make one).
            continue;
        }
        safefiles::OwnFile file;
        const std::optional<QByteArray> bytes = safefiles::readOwnFile(path, limit, &file);
        EXPECT_EQ(file.state, c.state) << file.reason.toStdString();
        EXPECT_EQ(bytes.has_value(), c.state == State::fine);
        if (bytes) {
            EXPECT_EQ(*bytes, "[1]");
        }
        // The log says why.
        EXPECT_EQ(file.reason.isEmpty(), c.state == State::fine);
    }
}

// A file the user may not read is told apart from a damaged one: it is left as it is.
TEST_F(OwnFilesTest, AFileThisUserMayNotReadIsUnreadable)
{
    ASSERT_TRUE(writeFile(at("private.json"), "[1]"));
    ASSERT_EQ(::chmod(QFile::encodeName(at("private.json")).constData(), 0), 0);
    const QString report = vantyr::testing::runInChild([&]() -> QString {
        if (!vantyr::testing::dropFileAccessPrivileges()) {
            return QStringLiteral("permissions do not apply");
        }
        safefiles::OwnFile file;
        if (safefiles::readOwnFile(at("private.json"), 1024, &file) ||
            file.state != State::unreadable) {
            return QStringLiteral("read or called damaged: ") + file.reason;
        }
        return {};
    });
    EXPECT_EQ(report, QString());
}

// A name whose folder is no folder (a file, or a link to one, stands where the folder was) is
// damage as any other thing that is no regular file: the caller sets it aside or tells the user
// and never writes over it, rather than go on as if the file had never been there.
TEST_F(OwnFilesTest, ANameWhoseFolderIsNoFolderIsDamaged)
{
    ASSERT_TRUE(writeFile(at("plain"), "[1]"));
    ASSERT_TRUE(QFile::link(at("plain"), at("link")));
    for (const char* folder : {"plain", "link"}) {
        SCOPED_TRACE(folder);
        const QString path = at(folder) + QStringLiteral("/tags.json");
        safefiles::OwnFile file;
        EXPECT_FALSE(safefiles::readOwnFile(path, 1024, &file));
        EXPECT_EQ(file.state, State::damaged);
        EXPECT_FALSE(file.reason.isEmpty());
        EXPECT_LT(safefiles::openOwnFile(path, 1024, &file), 0);
        EXPECT_EQ(file.state, State::damaged);
    }
}

// A save keeps the permission bits of the file it replaces but always lets its owner read and
// write the new one: a file at mode 000 would otherwise be written again and never read back.
// The umask plays no part in a replaced file; a new one gets 0666 less the umask, and its owner
// may read and write it whatever the umask says.
TEST_F(OwnFilesTest, ASaveLeavesTheOwnerAbleToReadAndWrite)
{
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                       : mode_t(07777);
    };
    const struct Case {
        mode_t before;
        mode_t after;
    } cases[] = {{0, 0600},    {0400, 0600}, {0200, 0600}, {0444, 0644},
                 {0640, 0640}, {0604, 0604}, {0755, 0755}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const QString path = at(QStringLiteral("mode-%1.json").arg(c.before, 0, 8));
        ASSERT_TRUE(writeFile(path, "[1]"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        ASSERT_TRUE(fileops::writeAtomically(path, "[2]"));
        EXPECT_EQ(modeOf(path), c.after);
        EXPECT_EQ(readFile(path), "[2]");
    }

    const mode_t previous = ::umask(0277);
    ASSERT_TRUE(fileops::writeAtomically(at("new.json"), "[3]"));
    ::umask(previous);
    EXPECT_EQ(modeOf(at("new.json")), mode_t(0600));
}

// A save through a link keeps the link when it leads to a regular file (or to nothing yet), and
// replaces the link itself when it leads anywhere else: the node it led to stays as it was. What
// stands under the name itself is never replaced.
TEST_F(OwnFilesTest, ASaveReplacesOnlyARegularFileOrTheLink)
{
    const QByteArray saved = "{\"saved\": true}";
    const SpecialFile kinds[] = {SpecialFile::fifo, SpecialFile::zeroDevice, SpecialFile::folder};
    for (const SpecialFile kind : kinds) {
        SCOPED_TRACE(int(kind));
        const QString node = at(QStringLiteral("node-%1").arg(int(kind)));
        if (!makeSpecialFile(node, kind)) {
            ASSERT_EQ(kind, SpecialFile::zeroDevice) << "only a device may not be made here";
            continue;
        }
        // A link to it: the link becomes the saved file.
        const QString linked = at(QStringLiteral("linked-%1.json").arg(int(kind)));
        ASSERT_TRUE(QFile::link(node, linked));
        QString error;
        EXPECT_TRUE(fileops::writeAtomically(linked, saved, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo(linked).isSymLink());
        EXPECT_EQ(readFile(linked), saved);
        EXPECT_TRUE(isSpecialFile(node, kind));

        // The node under the name itself: the save fails and leaves it.
        int errorNumber = 0;
        EXPECT_FALSE(fileops::writeAtomically(node, saved, &error, &errorNumber));
        EXPECT_NE(errorNumber, 0);
        EXPECT_TRUE(isSpecialFile(node, kind));
    }
    EXPECT_TRUE(QDir(folder())
                    .entryList({QString::fromLatin1(fileops::atomicWritePrefix) + "*"},
                               QDir::AllEntries | QDir::Hidden | QDir::System)
                    .isEmpty());

    // A link to a regular file, and one to a file not made yet, keep leading there.
    ASSERT_TRUE(writeFile(at("target.json"), "old"));
    ASSERT_TRUE(QFile::link(at("target.json"), at("to-file.json")));
    ASSERT_TRUE(QFile::link(at("not-yet.json"), at("to-nothing.json")));
    for (const char* name : {"to-file.json", "to-nothing.json"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fileops::writeAtomically(at(name), saved));
        EXPECT_TRUE(QFileInfo(at(name)).isSymLink());
        EXPECT_EQ(readFile(at(name)), saved);
    }
    EXPECT_EQ(readFile(at("target.json")), saved);
    EXPECT_EQ(readFile(at("not-yet.json")), saved);

    // A link to itself is replaced.
    ASSERT_TRUE(QFile::link(at("loop.json"), at("loop.json")));
    ASSERT_TRUE(fileops::writeAtomically(at("loop.json"), saved));
    EXPECT_EQ(readFile(at("loop.json")), saved);
}

// A save gives the stamp of the file it wrote, which a look at the name right after it matches,
// through a link as well. Another program's write in place that keeps the size and sets the
// modification time back still gives another stamp: the change time tells.
TEST_F(OwnFilesTest, ASavesStampIsTheFileItWroteAndAnEditInPlaceChangesIt)
{
    ASSERT_TRUE(writeFile(at("target.conf"), "old"));
    ASSERT_TRUE(QFile::link(at("target.conf"), at("linked.conf")));
    for (const char* name : {"plain.conf", "linked.conf"}) {
        SCOPED_TRACE(name);
        const QString path = at(QString::fromLatin1(name));
        fileops::FileStamp written;
        ASSERT_TRUE(fileops::writeAtomically(path, "cardSize=Small\n", nullptr, nullptr, &written));
        EXPECT_TRUE(written.exists);
        EXPECT_EQ(written, fileops::stampOf(path));

        ASSERT_TRUE(vantyr::testing::rewriteInPlaceKeepingTimes(path, "cardSize=Large\n"));
        const fileops::FileStamp edited = fileops::stampOf(path);
        EXPECT_EQ(edited.inode, written.inode);
        EXPECT_EQ(edited.size, written.size);
        EXPECT_EQ(edited.modifiedNanoseconds, written.modifiedNanoseconds);
        EXPECT_NE(edited, written);
    }
    EXPECT_EQ(readFile(at("target.conf")), "cardSize=Large\n");

    // What failed to be written leaves the stamp untouched.
    fileops::FileStamp untouched;
    EXPECT_FALSE(fileops::writeAtomically(at("missing/x.conf"), "x", nullptr, nullptr, &untouched));
    EXPECT_FALSE(untouched.exists);
}

// Making a configuration folder fails with the cause a user can act on: a file in the way.
TEST_F(OwnFilesTest, MakingFoldersSaysWhyItFailed)
{
    ASSERT_TRUE(fileops::makeFolders(at("a/b/c")));
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    EXPECT_TRUE(fileops::makeFolders(at("a/b/c")));
    ASSERT_TRUE(writeFile(at("file"), "x"));
    for (const char* path : {"file", "file/below"}) {
        SCOPED_TRACE(path);
        int errorNumber = 0;
        QString error;
        EXPECT_FALSE(fileops::makeFolders(at(QString::fromLatin1(path)), &error, &errorNumber));
        EXPECT_EQ(errorNumber, ENOTDIR);
        EXPECT_FALSE(error.isEmpty());
    }
}
