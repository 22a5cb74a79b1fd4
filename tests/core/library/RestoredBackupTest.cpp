#include "LibraryModelTestSupport.h"

#include "basics/FileURL.h"
#include "basics/Json.h"
#include "persistence/PersistenceService.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::LibraryModelTest;
using vantyr::testing::readFile;
using vantyr::testing::settleBackgroundWork;
using vantyr::testing::writeFile;

// A backup made by the program, then edited by someone else: a source given by a relative path
// and a tag with a name of 20 MB. The restore leaves both out and the window's model tells the
// user; the next start finds the library as it was backed up, with nothing dropped silently and
// no tag name larger than a file name.
class RestoredBackup : public LibraryModelTest {};

TEST_F(RestoredBackup, TheNextStartFindsOnlyWhatTheRestoreKept)
{
    const QUrl source = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"}});
    {
        FontLibraryViewModel& model = libraryOf({source});
        ASSERT_TRUE(model.createTag(QStringLiteral("sans")));
        model.flushPendingSaves();
        settleBackgroundWork();
    }
    PersistenceService& persistence = PersistenceService::shared();
    const QString backup = env().path(QStringLiteral("edited-backup.json"));
    ASSERT_TRUE(persistence.createBackup(FileURL::fromPath(backup)));
    Json json = Json::parse(readFile(backup).toStdString());
    ASSERT_EQ(json["folders"].size(), 1u);
    Json relative = json["folders"][0];
    relative["path"] = "../../etc";
    json["folders"].push_back(relative);
    ASSERT_EQ(json["tags"].size(), 1u);
    Json huge = json["tags"][0];
    huge["id"] = json::toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    huge["name"] = std::string(20 * 1024 * 1024, 'x');
    json["tags"].push_back(huge);
    ASSERT_TRUE(writeFile(backup, json::dumpPretty(json)));

    {
        FontLibraryViewModel& model = makeModel();
        ASSERT_TRUE(waitForLibrary(model));
        ASSERT_TRUE(persistence.restoreBackup(FileURL::fromPath(backup)));
        // As the backup section does after a restore.
        persistence.writesSuspendedUntilRestart = true;
        // clang-format off
        EXPECT_EQ(model.errorMessage(), std::optional<QString>(QStringLiteral(
            "Some entries of the backup were not restored:\n"
            "source folders: 1 (the path does not begin with “/”)\n"
            "tags: 1 (a name, path or text is too long)")));
        // clang-format on
    }

    restart();
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    EXPECT_EQ(model.folders(), QList<QUrl>{source});
    QStringList tagNames;
    for (const Tag& tag : model.tags()) {
        tagNames.append(tag.name);
    }
    EXPECT_EQ(tagNames, QStringList{"sans"});
    EXPECT_EQ(postScriptNames(model.allFontsCache()), QStringList{"DejaVuSans"});
    EXPECT_FALSE(model.errorMessage()) << qPrintable(model.errorMessage().value_or(QString()));
}
