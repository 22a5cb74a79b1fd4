/*
 * Checks how the persistence service behaves when the file system refuses it: a full disk, a
 * file-size limit, or files without read permission. These scenarios run through runInChild, so
 * that a mount, a resource limit or dropped privileges do not stay with the test process. The
 * child hands back a string, and the parent expects it to be empty; other text names the check
 * that failed. A last test, run in the parent, damages a file on purpose to see which language the
 * message uses.
 */
#include "PersistenceTestSupport.h"

#include "support/ChildProcess.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using vantyr::testing::runInChild;

namespace {

// Entries depend on the index alone, so two calls with the same count compare equal; the read-back
// check in the scenario relies on that. Index 2 gives "/Fonts/Family 2/Face-Regular.otf",
// "Face2-Regular" and "Family 2". The count also sets the size of the saved file: 5 entries for
// the good state, 400 for one that must not fit.
QList<ActivatedFont> activatedFonts(int count)
{
    QList<ActivatedFont> fonts;
    for (int i = 0; i < count; ++i) {
        fonts.append({QStringLiteral("/Fonts/Family %1/Face-Regular.otf").arg(i),
                      QStringLiteral("Face%1-Regular").arg(i), QStringLiteral("Family %1").arg(i)});
    }
    return fonts;
}

} // namespace

// The disk runs full (a small tmpfs filled to the brim, or, where the test may not mount, a
// file-size limit): no data file and no backup may end up empty or cut short.
class FullDisk : public PersistenceTest {
protected:
    // With tmpfs the whole data folder runs out of space; with sizeLimit a single file may not
    // grow past a set length, while small files can still be written.
    enum class Filling { tmpfs, sizeLimit };

    // Hidden files are included so that a leftover temporary file with a leading dot is noticed
    // too. The prefix keeps a backup apart from a data file of the same name. QDir sorts by name
    // by default, so two results can be compared as lists.
    QStringList dataFolderEntries()
    {
        QStringList names = QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name :
             QDir(dataFolder() + "/backups").entryList(QDir::Files | QDir::Hidden)) {
            names << "backups/" + name;
        }
        return names;
    }

    // Runs in the child: the disk fills up between a good state and more saves.
    QString scenario(Filling filling)
    {
        captureMessages();
        PersistenceService& s = service();
        CHILD_CHECK(
            s.saveJSONActivatedFonts(activatedFonts(5), dataFileURL("activated_fonts.json")),
            "first save");
        CHILD_CHECK(s.saveJSONStringList({"/Fonts/A.otf"}, dataFileURL("favorites.json")),
                    "first favourites");
        // Backed up twice so that a previous backup stands beside the latest one before the disk
        // fills.
        CHILD_CHECK(s.autoBackupOnQuit().has_value(), "first backup");
        CHILD_CHECK(s.autoBackupOnQuit().has_value(), "second backup");
        const QString backups = dataFolder() + "/backups/";
        const QByteArray activated = readFile(dataFile("activated_fonts.json"));
        const QByteArray favorites = readFile(dataFile("favorites.json"));
        const QByteArray latest = readFile(backups + "auto-backup.json");
        const QByteArray previous = readFile(backups + "auto-backup-prev.json");
        // Taken before the filler exists, so the later comparison has to drop that one name.
        const QStringList entries = dataFolderEntries();

        QFile filler(dataFolder() + "/filler");
        if (filling == Filling::tmpfs) {
            // Unbuffered, so that a write reaches the file system at once and its result shows
            // whether there was room. A buffered write could report success for data that no
            // longer fits.
            CHILD_CHECK(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered), "filler");
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        } else {
            // The default action of SIGXFSZ ends the process. Ignored, it lets the oversized write
            // fail with an error that the service can handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // The soft limit is the exact size of the file with 5 entries, so the 400 entries
            // below cannot fit. The hard limit stays unlimited, which lets the process raise the
            // soft one again later.
            const rlimit limit{rlim_t(activated.size()), RLIM_INFINITY};
            CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "file size limit");
        }

        CHILD_CHECK(
            !s.saveJSONActivatedFonts(activatedFonts(400), dataFileURL("activated_fonts.json")),
            "a save on a full disk reports failure");
        // The paths alone come to 300 * 25 = 7500 characters, so this save needs far more room
        // than the single favourite stored before.
        CHILD_CHECK(!s.saveJSONStringList(QStringList(300, "/Fonts/Some Long Name.otf"),
                                          dataFileURL("favorites.json")),
                    "a second save on a full disk reports failure");
        // The result is not checked here; the comparisons of both backup files below decide.
        s.autoBackupOnQuit();
        CHILD_CHECK(readFile(dataFile("activated_fonts.json")) == activated,
                    "activated_fonts.json is unchanged");
        CHILD_CHECK(readFile(dataFile("favorites.json")) == favorites,
                    "favorites.json is unchanged");
        CHILD_CHECK(readFile(backups + "auto-backup.json") == latest,
                    "auto-backup.json is unchanged");
        CHILD_CHECK(readFile(backups + "auto-backup-prev.json") == previous,
                    "auto-backup-prev.json is unchanged");
        QStringList now = dataFolderEntries();
        // Present in the tmpfs case; under the size limit this removes nothing.
        now.removeAll("filler");
        CHILD_CHECK(now == entries, "no half-written file is left behind");
        // Two saves have failed by now. The one message names activated_fonts.json because that
        // save came first.
        CHILD_CHECK(messages.size() == 1, "the user is told once");
        CHILD_CHECK(messages.first().startsWith(
                        "Not enough disk space to save activated_fonts.json. The earlier version "
                        "of the file is kept"),
                    "the message names the cause");
        CHILD_CHECK(!messages.first().contains("corrupted"), "no talk of corruption");

        // Room again: the next save goes through.
        if (filling == Filling::tmpfs) {
            filler.remove();
        } else {
            const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The same 400 entries that failed before, saved through the same service object: a
        // failure must not block later saves.
        CHILD_CHECK(
            s.saveJSONActivatedFonts(activatedFonts(400), dataFileURL("activated_fonts.json")),
            "the save after the disk has room");
        CHILD_CHECK(s.loadJSONActivatedFonts(dataFileURL("activated_fonts.json")) ==
                        activatedFonts(400),
                    "it reads back whole");
        CHILD_CHECK(messages.size() == 1, "no further message");
        return {};
    }
};

TEST_F(FullDisk, DataFilesAndBackupsStayWholeAndTheUserIsToldOnce)
{
    service().appFolderURL();
    // The folder has to exist before the child mounts on it.
    QDir().mkpath(dataFolder());
    const QString onTmpfs = runInChild([&]() -> QString {
        if (!vantyr::testing::mountSmallTmpfs(dataFolder(), 256 * 1024)) {
            return QStringLiteral("cannot mount");
        }
        return scenario(Filling::tmpfs);
    });
    // A refused mount skips this check and is no failure. The size-limit run below takes place in
    // both cases.
    if (onTmpfs != QLatin1String("cannot mount")) {
        EXPECT_EQ(onTmpfs, QString()) << "on a full tmpfs";
    }
    EXPECT_EQ(runInChild([&] { return scenario(Filling::sizeLimit); }), QString())
        << "under a file-size limit";
}

// A data file that this user may not read is no damaged file: it stays where it is, untouched,
// and so does an old set-aside copy that cannot be read.
class UnreadableDataFile : public PersistenceTest {};

TEST_F(UnreadableDataFile, IsLeftInPlaceNeverOverwrittenAndNeverCleanedUp)
{
    service().appFolderURL();
    const QUrl url = dataFileURL("activated_fonts.json");
    ASSERT_TRUE(service().saveJSONActivatedFonts(activatedFonts(3), url));
    // Read while the permissions still allow it, for the comparison at the end.
    const QByteArray stored = readFile(dataFile("activated_fonts.json"));
    // Both copies get the same content and the same age, 40 * 86400 seconds or 40 days, so that
    // the permission alone decides which one the clean-up removes.
    const QString unreadableCopy = dataFile("tags.json.corrupted-0000AAAA");
    const QString readableCopy = dataFile("tags.json.corrupted-0000BBBB");
    for (const QString& copy : {unreadableCopy, readableCopy}) {
        ASSERT_TRUE(writeFile(copy, "[old]"));
        setAge(copy, 40 * 86400);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(unreadableCopy).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dataFile("activated_fonts.json")).constData(), 0), 0);

    const QString report = runInChild([&]() -> QString {
        // Has to come before the first load: root may read a file whatever its mode, and the chmod
        // to 0 would then have no effect.
        CHILD_CHECK(vantyr::testing::dropFileAccessPrivileges(), "permissions apply");
        captureMessages();
        CHILD_CHECK(!service().loadJSONActivatedFonts(url), "the load gives nothing");
        // An empty list would wipe the three stored entries if this save went through.
        CHILD_CHECK(!service().saveJSONActivatedFonts({}, url), "the save is refused");
        // Saves that merge with the stored entries read the file again: no second message.
        CHILD_CHECK(!service().loadJSONActivatedFonts(url), "the second load gives nothing");
        CHILD_CHECK(messages.size() == 1, "the user is told once");
        // clang-format off
        CHILD_CHECK(messages.first() == "Data file activated_fonts.json could not be read: permission denied. It was left as it is and will not be overwritten until the app is restarted.", "the message says why");
        // clang-format on
        CHILD_CHECK(entriesStartingWith(dataFolder(), "activated_fonts.json.corrupted-").isEmpty(),
                    "nothing is set aside");
        // The clean-up hands back a future; without the wait, the checks below could run before it
        // is done.
        service().cleanUpOldCorruptedFiles().waitForFinished();
        CHILD_CHECK(QFileInfo::exists(unreadableCopy), "the unreadable old copy is kept");
        CHILD_CHECK(!QFileInfo::exists(readableCopy), "the readable old copy is cleaned up");
        return {};
    });
    // EXPECT rather than ASSERT, so that the permissions are restored below even when the child
    // reports a failure. Without that, the last read could fail for lack of permission.
    EXPECT_EQ(report, QString());
    ASSERT_EQ(::chmod(QFile::encodeName(dataFile("activated_fonts.json")).constData(), 0644), 0);
    EXPECT_EQ(readFile(dataFile("activated_fonts.json")), stored);
}

// Texts for the user follow the interface language, the store's included.
TEST_F(UnreadableDataFile, StoreMessagesFollowTheInterfaceLanguage)
{
    service().appFolderURL();
    captureMessages();
    struct Case {
        const char* language;
        QString expectedStart;
    };
    // Two languages in one process, so the text has to follow a switch and not just the language
    // at the start.
    const Case cases[] = {
        {"ru", QStringLiteral(
                   "Файл данных tags.json был повреждён. Он сохранён как tags.json.corrupted-")},
        {"en", QStringLiteral("Data file tags.json was corrupted. Saved as tags.json.corrupted-")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                       QString::fromLatin1(c.language));
        // Comes after the preference is set, so that the manager starts over with the new
        // language.
        LocalizationManager::shared().resetForTesting();
        messages.clear();
        // The unclosed bracket makes this invalid JSON. It is written anew in each round, since
        // the message says that the damaged file was saved under another name.
        ASSERT_TRUE(writeFile(dataFile("tags.json"), "[broken"));
        EXPECT_FALSE(service().loadJSONTags(dataFileURL("tags.json")));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().startsWith(c.expectedStart)) << messages.first().toStdString();
    }
}
