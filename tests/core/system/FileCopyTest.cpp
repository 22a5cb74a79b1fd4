// The one file copy every import, export and cross-disk move goes through.
#include "support/TestEnvironment.h"
#include "system/FileOperations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class FileCopyTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_previousMask = ::umask(022);
        QDir().mkpath(env().path("from"));
        QDir().mkpath(env().path("to"));
    }
    void TearDown() override
    {
        ::umask(m_previousMask);
        IsolatedTest::TearDown();
    }
    mode_t m_previousMask = 0;
};

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// A world-writable source gives a copy only its owner may change; an executable one, a plain file.
TEST_F(FileCopyTest, CopiesGetTheBitsOfANewFileNeverTheSources)
{
    for (const mode_t sourceMode : {mode_t(0666), mode_t(0777), mode_t(0600)}) {
        SCOPED_TRACE(sourceMode);
        const QString from = env().path("from/A.ttf");
        const QString to = env().path("to/A.ttf");
        QFile::remove(to);
        ASSERT_TRUE(writeFile(from, "font bytes"));
        ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), sourceMode), 0);
        ASSERT_TRUE(fileops::copyFile(from, to));
        EXPECT_EQ(statOf(to).st_mode & 07777, mode_t(0644));
        EXPECT_EQ(readFile(to), QByteArray("font bytes"));
    }
}

// A file of 2 GiB that is almost all hole copies as such: the copy takes about the room of its
// data, not 2 GiB of zeros.
TEST_F(FileCopyTest, HolesStayHoles)
{
    const QString from = env().path("from/Sparse.ttf");
    {
        QFile file(from);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("head");
        ASSERT_TRUE(file.seek(qint64(1) << 30));
        file.write("middle");
        ASSERT_TRUE(file.resize(qint64(2) << 30));
    }
    const struct stat source = statOf(from);
    if (qint64(source.st_blocks) * 512 > (qint64(64) << 20)) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    const QString to = env().path("to/Sparse.ttf");
    ASSERT_TRUE(fileops::copyFile(from, to));
    const struct stat copy = statOf(to);
    EXPECT_EQ(copy.st_size, qint64(2) << 30);
    EXPECT_LE(qint64(copy.st_blocks) * 512, (qint64(16) << 20));
    QFile file(to);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("head"));
    ASSERT_TRUE(file.seek(qint64(1) << 30));
    EXPECT_EQ(file.read(6), QByteArray("middle"));
}

// Nothing that is no regular file is read: a named pipe nobody writes into, a link to a device, a
// folder. Each fails at once and leaves nothing at the destination.
TEST_F(FileCopyTest, WhatIsNoRegularFileFailsAtOnceWithoutACopy)
{
    const QString pipe = env().path("from/x.ttf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = env().path("from/zero.ttf");
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    const QString folder = env().path("from/Folder.ttf");
    QDir().mkpath(folder);
    for (const QString& from : {pipe, device, folder}) {
        SCOPED_TRACE(from.toStdString());
        QString error;
        int errorNumber = 0;
        EXPECT_FALSE(fileops::copyFile(from, env().path("to/copy.ttf"), &error, &errorNumber));
        EXPECT_EQ(errorNumber, EINVAL);
        EXPECT_EQ(error, QStringLiteral("not a regular file"));
        EXPECT_EQ(entries(env().path("to")), QStringList());
    }
}

// A copy never replaces what is at its destination, and one that cannot be finished leaves no
// file, named or hidden.
TEST_F(FileCopyTest, AnExistingDestinationStaysAndAFailedCopyLeavesNothing)
{
    const QString from = env().path("from/A.ttf");
    ASSERT_TRUE(writeFile(from, "new"));
    ASSERT_TRUE(writeFile(env().path("to/A.ttf"), "old"));
    int errorNumber = 0;
    EXPECT_FALSE(fileops::copyFile(from, env().path("to/A.ttf"), nullptr, &errorNumber));
    EXPECT_EQ(errorNumber, EEXIST);
    EXPECT_EQ(readFile(env().path("to/A.ttf")), QByteArray("old"));

    EXPECT_FALSE(fileops::copyFile(from, env().path("to/missing/A.ttf"), nullptr, &errorNumber));
    EXPECT_EQ(errorNumber, ENOENT);
    EXPECT_EQ(entries(env().path("to")), QStringList{"A.ttf"});
}

// Between two file systems, where the kernel may not copy by itself, every byte and every hole
// arrives too, across more than one buffer's worth of data.
TEST_F(FileCopyTest, ACopyFromAnotherFileSystemIsWhole)
{
    const QString other = QStringLiteral("/dev/shm");
    if (statOf(other).st_dev == 0 || statOf(other).st_dev == statOf(env().path("to")).st_dev) {
        GTEST_SKIP() << "no second file system to copy from";
    }
    QByteArray data;
    for (int i = 0; i < (3 << 20) + 123; ++i) {
        data.append(char(i * 7 + i / 4096));
    }
    const QString from = other + QStringLiteral("/vantyr-copy-test-%1.ttf").arg(::getpid());
    struct Removed {
        QString path;
        ~Removed() { QFile::remove(path); }
    } removed{from};
    {
        QFile file(from);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
        // A hole, then more data, then a hole to the end.
        ASSERT_TRUE(file.seek(qint64(64) << 20));
        ASSERT_EQ(file.write(data.left(5000)), 5000);
        ASSERT_TRUE(file.resize(qint64(80) << 20));
    }
    const QString to = env().path("to/Other.ttf");
    ASSERT_TRUE(fileops::copyFile(from, to));
    QFile copy(to);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.size(), qint64(80) << 20);
    EXPECT_TRUE(copy.read(data.size()) == data);
    ASSERT_TRUE(copy.seek(qint64(64) << 20));
    EXPECT_TRUE(copy.read(5000) == data.left(5000));
    EXPECT_LE(qint64(statOf(to).st_blocks) * 512, qint64(16) << 20);
}
