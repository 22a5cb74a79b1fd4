// The program's own fontconfig fragment is looked at before fontconfig reads it: what stands
// under its name and is no fragment (a FIFO that fontconfig would wait on for good, a device it
// would read without end, a folder) is set aside and a new fragment takes its place.
#include "support/Fontconfig.h"
#include "support/TestEnvironment.h"
#include "support/UnfitFiles.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class SessionConfigTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FontRegistry::resetSharedForTesting();
        SetAsideNotices::shared().take();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void TearDown() override
    {
        FontRegistry::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    static QString file() { return FontRegistry::sessionConfigFile(); }
    static QString folder() { return QFileInfo(file()).absolutePath(); }
    static QStringList setAside()
    {
        return QDir(folder()).entryList({QStringLiteral("60-vantyr.conf.corrupted-*")},
                                        QDir::AllEntries | QDir::System | QDir::Hidden);
    }
    static bool isFragment(const QByteArray& bytes)
    {
        return bytes.startsWith("<?xml") &&
               bytes.contains("<dir>" + QFile::encodeName(FontRegistry::sessionFolder()) +
                              "</dir>");
    }
};

} // namespace

TEST_F(SessionConfigTest, WhatIsNoFragmentIsSetAsideAndANewOneWritten)
{
    using Kind = UnfitFiles::Kind;
    const UnfitFiles unfit(env().path(QStringLiteral("unfit")));
    // A link kept with a set of dotfiles, to a file far larger than a fragment: the link stays,
    // and what it held is copied aside.
    const QString huge = env().path(QStringLiteral("dotfiles/60-vantyr.conf"));
    const std::optional<Kind> linkToHugeFile;
    for (std::optional<Kind> kind :
         {std::optional(Kind::fifo), std::optional(Kind::folder),
          std::optional(Kind::linkToSystemZero), std::optional(Kind::linkToDevice),
          std::optional(Kind::linkToFifo), linkToHugeFile}) {
        SCOPED_TRACE(kind ? int(*kind) : -1);
        if (kind == Kind::linkToDevice && !unfit.haveDevice()) {
            continue; // making a device is not permitted here
        }
        QFile::remove(file());
        if (kind) {
            ASSERT_TRUE(unfit.make(*kind, file()));
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(huge).absolutePath()));
            QFile big(huge);
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            ASSERT_TRUE(big.resize(64 * 1024 * 1024));
            big.close();
            ASSERT_TRUE(QFile::link(huge, file()));
        }

        const std::optional<SetAsideNotices::Notice> found = FontRegistry::checkSessionConfig();
        ASSERT_TRUE(found.has_value());
        const QStringList copies = setAside();
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folder() + QLatin1Char('/') + copies.first();
        EXPECT_EQ(found->path, file());
        EXPECT_EQ(found->copyPath, copy);
        EXPECT_EQ(found->kind, SetAsideNotices::Kind::fontconfigFragment);
        EXPECT_EQ(SetAsideNotices::shared().take(), QList{*found});
        EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty()) << "told once";

        // A fragment stands in its place: a file of its own, or what a link to a file leads to.
        ASSERT_TRUE(QFileInfo(file()).isFile());
        EXPECT_TRUE(isFragment(readFile(file())));
        if (kind) {
            EXPECT_FALSE(QFileInfo(file()).isSymLink());
            EXPECT_TRUE(unfit.isMade(*kind, copy));
        } else {
            EXPECT_EQ(QFileInfo(file()).symLinkTarget(), huge);
            EXPECT_FALSE(QFileInfo(copy).isSymLink());
            EXPECT_EQ(QFileInfo(copy).size(), 64 * 1024 * 1024);
        }
        EXPECT_FALSE(FontRegistry::checkSessionConfig().has_value()) << "nothing wrong now";

        // fontconfig reads its configuration, ours included, without waiting: a new program and
        // this one.
        EXPECT_FALSE(freshFontconfigFamilies().isEmpty());
        FcConfig* config = FcInitLoadConfig();
        ASSERT_NE(config, nullptr);
        FcConfigDestroy(config);
        UnfitFiles::remove(copy);
    }
}

TEST_F(SessionConfigTest, AFragmentThatIsFineOrMissingIsLeftAsItIs)
{
    // Missing: the first temporary activation writes it.
    EXPECT_FALSE(FontRegistry::checkSessionConfig().has_value());
    EXPECT_FALSE(QFileInfo::exists(file()));

    // A fragment of another run, or one a person edited, is a file fontconfig may read.
    for (const QByteArray& bytes :
         {QByteArray("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/elsewhere</dir>\n"
                     "</fontconfig>\n"),
          QByteArray()}) {
        ASSERT_TRUE(writeFile(file(), bytes));
        EXPECT_FALSE(FontRegistry::checkSessionConfig().has_value());
        EXPECT_EQ(readFile(file()), bytes);
    }
    // A link to a regular file stays as it is.
    const QString kept = env().path(QStringLiteral("dotfiles/60-vantyr.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    ASSERT_TRUE(writeFile(kept, "<fontconfig/>\n"));
    QFile::remove(file());
    ASSERT_TRUE(QFile::link(kept, file()));
    EXPECT_FALSE(FontRegistry::checkSessionConfig().has_value());
    EXPECT_EQ(QFileInfo(file()).symLinkTarget(), kept);
    EXPECT_TRUE(setAside().isEmpty());
    EXPECT_TRUE(SetAsideNotices::shared().take().isEmpty());
}

// Put in its place while the program runs, a FIFO is set aside by the next temporary activation,
// which writes its fragment anew instead of waiting on the FIFO for good.
TEST_F(SessionConfigTest, AFifoPutThereWhileRunningIsSetAsideByTheNextActivation)
{
    const QString font = env().path(QStringLiteral("sources/Beta.ttf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(font).absolutePath()));
    ASSERT_TRUE(
        QFile::copy(fixturePath(QStringLiteral("activation/VantyrTestBeta-Regular.ttf")), font));
    ASSERT_TRUE(makeSpecialFile(file(), SpecialFile::fifo));

    ASSERT_TRUE(FontRegistry::shared().registerFont(font, FontScope::session));
    EXPECT_TRUE(QFileInfo(file()).isFile());
    EXPECT_TRUE(isFragment(readFile(file())));
    const QStringList copies = setAside();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(isSpecialFile(folder() + QLatin1Char('/') + copies.first(), SpecialFile::fifo));
    EXPECT_TRUE(freshFontconfigSeesFile(font));
    ASSERT_TRUE(FontRegistry::shared().unregisterFont(font, FontScope::session));
}
