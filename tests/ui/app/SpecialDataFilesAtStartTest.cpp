// The built program started with FIFOs and links to a device where its data files belong: it
// reaches its window, sets the data files aside, never replaces the device, and a SIGTERM ends
// it as usual.
#include "RunningProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::isSpecialFile;
using vantyr::testing::makeSpecialFile;
using vantyr::testing::SpecialFile;
using vantyr::testing::waitUntil;

class SpecialDataFilesAtStart : public vantyr::testing::IsolatedTest {};

TEST_F(SpecialDataFilesAtStart, TheProgramStartsAndQuitsAsUsual)
{
    const QString data = env().dataHome() + QStringLiteral("/Vantyr");
    ASSERT_TRUE(QDir().mkpath(data));
    // A start used to wait for good in opening these, where no signal ended it.
    ASSERT_TRUE(makeSpecialFile(data + "/tags.json", SpecialFile::fifo));
    ASSERT_TRUE(makeSpecialFile(data + "/favorites.json", SpecialFile::fifo));
    // The quit used to wait for the read of this one.
    ASSERT_TRUE(makeSpecialFile(data + "/google_fonts_catalog.json", SpecialFile::fifo));
    // Read whole, a device ended every start; the cache's save put a file in its place.
    const QString device = env().path(QStringLiteral("zero"));
    const bool haveDevice = makeSpecialFile(device, SpecialFile::zeroDevice);
    if (haveDevice) {
        ASSERT_TRUE(QFile::link(device, data + "/recent_fonts.json"));
        ASSERT_TRUE(QFile::link(device, data + "/system_fonts_cache.json"));
    }

    QProcess program;
    ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
    if (haveDevice) {
        // The system fonts' scan at the start saves their cache: in place of the link.
        ASSERT_TRUE(waitUntil(
            [&] { return !QFileInfo(data + "/system_fonts_cache.json").isSymLink(); }, 60000));
        EXPECT_TRUE(QFileInfo(data + "/system_fonts_cache.json").size() > 0);
    }
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // Each data file went aside as it was, as a damaged one does.
    QStringList setAside;
    for (const QString& name :
         QDir(data).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.contains(QStringLiteral(".corrupted-"))) {
            setAside << name.left(name.indexOf(QStringLiteral(".corrupted-")));
            EXPECT_TRUE(QFileInfo(data + "/" + name).isSymLink() ||
                        isSpecialFile(data + "/" + name, SpecialFile::fifo))
                << name.toStdString();
        }
    }
    setAside.sort();
    QStringList expected{QStringLiteral("favorites.json"), QStringLiteral("tags.json")};
    if (haveDevice) {
        expected.append(QStringLiteral("recent_fonts.json"));
        expected.sort();
    }
    EXPECT_EQ(setAside, expected);
    // A catalogue of its own that cannot be read is passed over and left where it is.
    EXPECT_TRUE(isSpecialFile(data + "/google_fonts_catalog.json", SpecialFile::fifo));
    if (haveDevice) {
        EXPECT_TRUE(isSpecialFile(device, SpecialFile::zeroDevice));
    }
}
