// A damaged preference file is set aside and told about, as a damaged data file is; a file a
// person edited by hand is read as it is.
#include "PersistenceTestSupport.h"

#include "basics/Environment.h"
#include "support/ChildProcess.h"
#include "support/UnfitFiles.h"
#include "system/AppPaths.h"
#include "system/SingleInstance.h"
#include "systemfonts/FontRegistry.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

using vantyr::testing::runInChild;

namespace {

QByteArray randomBytes(int count)
{
    QRandomGenerator generator(46);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

// A file in which the value of previewText holds a NUL; showRecent is false.
QByteArray withNulInAValue()
{
    QByteArray bytes = "[General]\nappLanguage=en\npreviewText=a";
    bytes += '\0';
    bytes += "b\nshowRecent=false\n";
    return bytes;
}

} // namespace

class PreferenceFile : public PersistenceTest {
protected:
    QString path() { return AppPaths::preferencesFile(); }
    QString folder() { return QFileInfo(path()).absolutePath(); }

    // The program starts again with `bytes` as its preference file, and without the copies
    // earlier starts set aside.
    void startWith(const QByteArray& bytes)
    {
        Preferences::shared().resetForTesting();
        QDir().mkpath(folder());
        QFile::remove(path());
        for (const QString& old : entriesStartingWith(folder(), "Vantyr.conf.corrupted-")) {
            QFile::remove(folder() + "/" + old);
        }
        ASSERT_TRUE(writeFile(path(), bytes));
        // Qt keeps what it read of a file for as long as its size and time stay the same: this
        // one must be read anew.
        setAge(path(), 86400);
        PersistenceService::resetSharedForTesting();
    }
    // Reads the store as the start does, then switches to English to read the message.
    void openAndReadInEnglish()
    {
        Preferences::shared().contains(QStringLiteral("appLanguage"));
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        captureMessages();
        service().tellPreferencesTrouble();
    }
};

TEST_F(PreferenceFile, ADamagedFileIsSetAsideToldAndNotReadAsPreferences)
{
    QByteArray json = "{\n  \"appLanguage\": \"en\",\n  \"hasMigratedToTags\": true\n}\n";
    QByteArray textWithNul = "[General]\nappLanguage=en\n";
    textWithNul += QByteArray(16, '\0');
    const struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"4 KB of random bytes", randomBytes(4096)},
        {"text followed by zero bytes", textWithNul},
        {"a key that is no UTF-8", "[General]\nappLanguage=en\ncaf\xe9=1\n"},
        {"a line of bytes that are no UTF-8 and set nothing", "[General]\nappLanguage=en\n\xe9\n"},
        {"text of which no line is a setting", json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        startWith(c.content);
        LogCapture log;

        // Nothing of the damaged file is read: every key has its default.
        EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("appLanguage")));
        EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("appLanguage")), "ru");
        const QStringList copies = entriesStartingWith(folder(), "Vantyr.conf.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(QRegularExpression("^Vantyr\\.conf\\.corrupted-[0-9A-F]{8}$")
                        .match(copies.first())
                        .hasMatch());
        EXPECT_EQ(readFile(folder() + "/" + copies.first()), c.content);
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_EQ(log.count(kCategory, "Preference file Vantyr.conf is damaged"), 1);

        openAndReadInEnglish();
        ASSERT_EQ(messages.size(), 1);
        // Told as what it is: backups hold no preferences, so nothing speaks of restoring one.
        EXPECT_EQ(messages.first(), "Preference file Vantyr.conf was damaged. Saved as " +
                                        copies.first() +
                                        ". The copy keeps the damaged contents as they were, in " +
                                        QDir::toNativeSeparators(QDir(folder()).absolutePath()) +
                                        ". The app goes on with its default settings.");
        // Told once.
        service().tellPreferencesTrouble();
        EXPECT_EQ(messages.size(), 1);

        // What is written now is a clean file of the program's own keys.
        Preferences::shared().sync();
        const QStringList written = QSettings(path(), QSettings::IniFormat).allKeys();
        EXPECT_TRUE(written.contains(QStringLiteral("appLanguage")));
        for (const QString& key : written) {
            EXPECT_TRUE(Preferences::defaultValue(key).isValid()) << key.toStdString();
        }
    }
}

// A file far larger than any preferences, and anything that is no regular file, is set aside
// without being read or waited on: the link itself when it is one, never what it leads to.
TEST_F(PreferenceFile, AHugeFileOrWhatIsNoRegularFileIsSetAside)
{
    using vantyr::testing::isSpecialFile;
    using vantyr::testing::makeSpecialFile;
    using vantyr::testing::SpecialFile;
    enum class Kind { huge, folder, fifo, linkToDevice };
    const QString device = env().path(QStringLiteral("zero"));
    for (Kind kind : {Kind::huge, Kind::folder, Kind::fifo, Kind::linkToDevice}) {
        SCOPED_TRACE(int(kind));
        startWith("");
        ASSERT_TRUE(QFile::remove(path()));
        switch (kind) {
        case Kind::huge: {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(100 * 1024 * 1024));
            break;
        }
        case Kind::folder:
            ASSERT_TRUE(makeSpecialFile(path(), SpecialFile::folder));
            break;
        case Kind::fifo:
            ASSERT_TRUE(makeSpecialFile(path(), SpecialFile::fifo));
            break;
        case Kind::linkToDevice:
            if (!makeSpecialFile(device, SpecialFile::zeroDevice)) {
                continue; // making a device is not permitted here
            }
            ASSERT_TRUE(QFile::link(device, path()));
            break;
        }
        EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("appLanguage")));
        const QStringList copies = entriesStartingWith(folder(), "Vantyr.conf.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folder() + "/" + copies.first();
        switch (kind) {
        case Kind::huge:
            EXPECT_EQ(QFileInfo(copy).size(), 100 * 1024 * 1024);
            break;
        case Kind::folder:
            EXPECT_TRUE(isSpecialFile(copy, SpecialFile::folder));
            break;
        case Kind::fifo:
            EXPECT_TRUE(isSpecialFile(copy, SpecialFile::fifo));
            break;
        case Kind::linkToDevice:
            EXPECT_EQ(QFileInfo(copy).symLinkTarget(), device);
            EXPECT_TRUE(isSpecialFile(device, SpecialFile::zeroDevice));
            break;
        }
        QDir(copy).removeRecursively();
        QFile::remove(copy);
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        Preferences::shared().sync();
        EXPECT_TRUE(QFileInfo(path()).isFile());
        ASSERT_TRUE(Preferences::shared().takeTrouble());
    }
}

// What people write by hand, and what Qt writes itself, is read as it is and never set aside.
TEST_F(PreferenceFile, AHandEditedFileIsReadAsItIs)
{
    const struct Case {
        const char* name;
        QByteArray content;
        QString language;
    } cases[] = {
        {"comments of both kinds", "; mine\n# also mine\n[General]\nappLanguage=en\n", "en"},
        {"a stray line", "[General]\nappLanguage=en\nthis line is no setting\n", "en"},
        {"a byte order mark", "\xEF\xBB\xBF[General]\nappLanguage=en\n", "en"},
        {"Windows line ends", "[General]\r\nappLanguage=en\r\n", "en"},
        {"letters of any script", "[General]\nappLanguage=en\npreviewText=Съешь 😀\n", "en"},
        {"nothing but comments", "# nothing set yet\n", "ru"},
        {"an empty file", "", "ru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.content);
        EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("appLanguage")), c.language);
        EXPECT_FALSE(Preferences::shared().takeTrouble().has_value());
        EXPECT_TRUE(entriesStartingWith(folder(), "Vantyr.conf.corrupted-").isEmpty());
    }

    // Every kind of value the program stores, written by Qt and read again.
    startWith("");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += char(i);
    }
    Preferences& prefs = Preferences::shared();
    prefs.setValue(QStringLiteral("mainWindowFrame"), everyByte);
    prefs.setValue(QStringLiteral("previewText"), QString::fromUtf8("a\x01\tb\nc\x7f Съешь 😀"));
    prefs.setValue(QStringLiteral("temporaryActivations"),
                   QVariantMap{{"/usr/bin/app", QStringList{"/a b.ttf", "/c=d.otf"}}});
    prefs.sync();
    prefs.resetForTesting();
    EXPECT_EQ(prefs.value(QStringLiteral("mainWindowFrame")).toByteArray(), everyByte);
    EXPECT_FALSE(prefs.takeTrouble().has_value());
}

// A value that is no text (a Latin-1 byte, a NUL) costs that value alone: every other value of
// the file is kept, the file as it was is set aside, and the user hears which keys went back to
// their defaults, in the language the kept values give the program.
TEST_F(PreferenceFile, AValueThatIsNoTextIsDroppedAndTheRestKept)
{
    const QByteArray nul = withNulInAValue();
    const struct Case {
        const char* name;
        QByteArray content;
        QStringList dropped;
        QString language;
    } cases[] = {
        {"a Latin-1 byte in one value",
         "[General]\nappLanguage=en\npreviewText=caf\xe9\nshowRecent=false\n",
         {"previewText"},
         "en"},
        {"a NUL in one value", nul, {"previewText"}, "en"},
        {"two values, one of them in a group",
         "[General]\nappTheme=Dark\nshowRecent=false\ncardSize=\x01Large\n[listColumnWidths]\n"
         "name=\xff\n",
         {"cardSize", "listColumnWidths/name"},
         "ru"},
        {"the language itself, in Windows line ends",
         "[General]\r\nappLanguage=\xe9n\r\nshowRecent=false\r\n",
         {"appLanguage"},
         "ru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        startWith(c.content);
        LogCapture log;

        EXPECT_FALSE(Preferences::shared().boolValue(QStringLiteral("showRecent")));
        EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("appLanguage")), c.language);
        for (const QString& key : c.dropped) {
            EXPECT_FALSE(Preferences::shared().contains(key)) << key.toStdString();
        }
        const QStringList copies = entriesStartingWith(folder(), "Vantyr.conf.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(folder() + "/" + copies.first()), c.content);
        EXPECT_EQ(log.count(kCategory, "Preference file Vantyr.conf has values that are no text"),
                  1);

        // The message comes in the language the program now shows.
        LocalizationManager::shared().resetForTesting();
        captureMessages();
        service().tellPreferencesTrouble();
        ASSERT_EQ(messages.size(), 1);
        const QString folderText = QDir::toNativeSeparators(QDir(folder()).absolutePath());
        if (c.language == "en") {
            EXPECT_EQ(messages.first(),
                      "Some settings in preference file Vantyr.conf could not be read and are "
                      "back to their defaults: " +
                          c.dropped.join(", ") +
                          ". All other settings were kept. The file as it "
                          "was is saved as " +
                          copies.first() + ", in " + folderText + ".");
        } else {
            EXPECT_EQ(messages.first(), "Часть настроек в файле Vantyr.conf не удалось прочитать, "
                                        "и им возвращены значения по умолчанию: " +
                                            c.dropped.join(", ") +
                                            ". Все остальные настройки сохранены. Файл в прежнем "
                                            "виде сохранён как " +
                                            copies.first() + ", в папке " + folderText + ".");
        }

        // What is kept is in the file now, and the next start reads it without trouble.
        Preferences::shared().resetForTesting();
        EXPECT_FALSE(Preferences::shared().boolValue(QStringLiteral("showRecent")));
        EXPECT_FALSE(Preferences::shared().takeTrouble().has_value());
    }
    // A language the user set back there stays in the program's language.
    Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    LocalizationManager::shared().resetForTesting();
}

// A file this user may not read, and a damaged one that cannot be moved, stay as they are: the
// program goes on with the defaults and what is set, and writes nothing over them.
TEST_F(PreferenceFile, AFileThatCannotBeReadOrMovedIsLeftAsItIs)
{
    const QByteArray readable = "[General]\nappLanguage=en\nshowRecent=false\n";
    const QByteArray damaged = randomBytes(4096);
    for (bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable);
        startWith(unreadable ? readable : damaged);
        if (unreadable) {
            ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0), 0);
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0555), 0);
        }
        const QString report = runInChild([&]() -> QString {
            CHILD_CHECK(vantyr::testing::dropFileAccessPrivileges(), "permissions apply");
            CHILD_CHECK(Preferences::shared().boolValue(QStringLiteral("showRecent")),
                        "the defaults hold");
            openAndReadInEnglish();
            CHILD_CHECK(Preferences::shared().stringValue(QStringLiteral("appLanguage")) == "en",
                        "what is set holds while the program runs");
            Preferences::shared().sync();
            CHILD_CHECK(messages.size() == 1, "the user is told once");
            // clang-format off
            const QString expected = unreadable
                ? QStringLiteral("Preference file Vantyr.conf could not be read: permission denied. The app goes on with its default settings and will not overwrite the file until it is restarted.")
                : QStringLiteral("Preference file Vantyr.conf was damaged and could not be set aside. The app goes on with its default settings and will not overwrite the file until it is restarted.");
            // clang-format on
            CHILD_CHECK(messages.first() == expected, "the message says why");
            return {};
        });
        EXPECT_EQ(report, QString());
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        ::chmod(QFile::encodeName(path()).constData(), 0644);
        EXPECT_EQ(readFile(path()), unreadable ? readable : damaged);
        EXPECT_TRUE(entriesStartingWith(folder(), "Vantyr.conf.corrupted-").isEmpty());
    }
}

// The one-time merge of the legacy collections stays done when the preferences are lost: a tag
// the user deleted since does not come back.
TEST_F(PreferenceFile, ADamagedFileDoesNotUndoTheMergeOfTheCollections)
{
    service().appFolderURL();
    Collection old;
    old.id = QUuid::createUuid();
    old.name = QStringLiteral("Old");
    old.fontURLs = {QUrl::fromLocalFile(QStringLiteral("/Fonts/Old.otf"))};
    service().saveCollections({old});
    service().migrateCollectionsToTags();
    ASSERT_EQ(service().loadTags().size(), 1);
    service().saveTags({});

    startWith(randomBytes(4096));
    EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("hasMigratedToTags")));
    service().migrateCollectionsToTags();
    EXPECT_TRUE(service().loadTags().isEmpty());
    EXPECT_EQ(service().loadCollections(), QList<Collection>{old});
}

// Users whose preferences alone say that the merge is done keep it done once the preferences are
// lost too: the first start that sees the flag leaves the mark.
TEST_F(PreferenceFile, AMergeRecordedOnlyInThePreferencesIsKept)
{
    service().appFolderURL();
    Collection old;
    old.id = QUuid::createUuid();
    old.name = QStringLiteral("Old");
    service().saveCollections({old});
    Preferences::shared().setValue(QStringLiteral("hasMigratedToTags"), true);
    service().migrateCollectionsToTags();
    EXPECT_TRUE(QFileInfo::exists(dataFile(service().tagsMigrationMark)));

    startWith("");
    service().migrateCollectionsToTags();
    EXPECT_TRUE(service().loadTags().isEmpty());
}

// Something that is no regular file put in the file's place while the program runs is set aside
// at the next write or sync, the link itself when it is one, never opened and never replaced: the
// values the store holds go to a new regular file and the user is told.
TEST_F(PreferenceFile, AFileReplacedWhileRunningIsSetAsideAndTheValuesWrittenAnew)
{
    using Kind = vantyr::testing::UnfitFiles::Kind;
    const vantyr::testing::UnfitFiles unfit(env().path(QStringLiteral("unfit")));
    const struct Case {
        const char* name;
        Kind kind;
        bool bySync; // found by a sync with nothing to write, not by a change
    } cases[] = {
        {"a FIFO, found by a change", Kind::fifo, false},
        {"a FIFO, found by a sync", Kind::fifo, true},
        {"a folder", Kind::folder, false},
        {"a link to a device", Kind::linkToDevice, false},
        {"a link to a FIFO, found by a sync", Kind::linkToFifo, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Kind::linkToDevice && !unfit.haveDevice()) {
            continue; // making a device is not permitted here
        }
        messages.clear();
        startWith("[General]\nappLanguage=en\nshowRecent=false\n");
        ASSERT_FALSE(Preferences::shared().boolValue(QStringLiteral("showRecent")));
        LocalizationManager::shared().resetForTesting();
        captureMessages();
        ASSERT_TRUE(QFile::remove(path()));
        ASSERT_TRUE(unfit.make(c.kind, path()));
        LogCapture log;
        if (c.bySync) {
            Preferences::shared().sync();
        } else {
            Preferences::shared().setValue(QStringLiteral("cardSize"), QStringLiteral("Large"));
        }
        ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));

        // A new regular file holds what the store held, and what was there lies beside it.
        const QFileInfo written(path());
        ASSERT_TRUE(written.isFile() && !written.isSymLink());
        const QSettings file(path(), QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("appLanguage")).toString(), "en");
        EXPECT_EQ(file.value(QStringLiteral("showRecent")).toString(), "false");
        EXPECT_EQ(file.value(QStringLiteral("cardSize")).toString(), c.bySync ? "" : "Large");
        const QStringList copies = entriesStartingWith(folder(), "Vantyr.conf.corrupted-");
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folder() + "/" + copies.first();
        EXPECT_TRUE(unfit.isMade(c.kind, copy));
        EXPECT_EQ(log.count(kCategory, "Preference file Vantyr.conf was replaced by one that is "
                                       "unfit: not a regular file but"),
                  1);

        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first(),
                  "Preference file Vantyr.conf was damaged. Saved as " + copies.first() +
                      ". What was there is kept as it was, in " +
                      QDir::toNativeSeparators(QDir(folder()).absolutePath()) +
                      ". The app goes on with the settings it had and saved them to a new file.");
        // Nothing more goes wrong: the next write goes to the new file.
        Preferences::shared().setValue(QStringLiteral("appTheme"), QStringLiteral("Dark"));
        Preferences::shared().sync();
        EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("appTheme").toString(), "Dark");
        EXPECT_EQ(entriesStartingWith(folder(), "Vantyr.conf.corrupted-").size(), 1);
        vantyr::testing::UnfitFiles::remove(copy);
    }
}

// A preference file kept elsewhere behind a link (a set of dotfiles) stays a link: writes go to
// what it leads to, and damaged contents are copied aside while the link stays where it is.
TEST_F(PreferenceFile, ALinkToARegularFileStaysALink)
{
    const QString dotfiles = env().path(QStringLiteral("dotfiles"));
    ASSERT_TRUE(QDir().mkpath(dotfiles));
    const QString target = dotfiles + "/Vantyr.conf";
    const QByteArray nul = withNulInAValue();
    const struct Case {
        const char* name;
        QByteArray content;
        bool setAside;
    } cases[] = {
        {"a sound file", "[General]\nappLanguage=en\nshowRecent=false\n", false},
        {"a damaged file", randomBytes(4096), true},
        {"a file with a value that is no text", nul, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("");
        ASSERT_TRUE(QFile::remove(path()));
        QFile::remove(target);
        ASSERT_TRUE(writeFile(target, c.content));
        ASSERT_TRUE(QFile::link(target, path()));

        Preferences::shared().setValue(QStringLiteral("cardSize"), QStringLiteral("Large"));
        Preferences::shared().sync();
        EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
        EXPECT_EQ(QSettings(target, QSettings::IniFormat).value("cardSize").toString(), "Large");
        const QStringList copies = entriesStartingWith(folder(), "Vantyr.conf.corrupted-");
        const std::optional<Preferences::Trouble> trouble = Preferences::shared().takeTrouble();
        if (!c.setAside) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_FALSE(trouble.has_value());
            EXPECT_FALSE(Preferences::shared().boolValue(QStringLiteral("showRecent")));
            continue;
        }
        // The copy is a regular file with the damaged contents, not a second link.
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folder() + "/" + copies.first();
        EXPECT_FALSE(QFileInfo(copy).isSymLink());
        EXPECT_EQ(readFile(copy), c.content);
        ASSERT_TRUE(trouble.has_value());
        EXPECT_EQ(trouble->copyPath, copy);
        // The next start finds nothing wrong.
        Preferences::shared().resetForTesting();
        EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("cardSize")), "Large");
        EXPECT_FALSE(Preferences::shared().takeTrouble().has_value());
    }
}

// What another program wrote to the file since the store read it is read again before a write,
// and what was changed here since goes on top, as Qt's own store did it.
TEST_F(PreferenceFile, AFileChangedOnDiskIsReadAgainBeforeAWrite)
{
    startWith("[General]\nappLanguage=en\nshowRecent=false\ncardSize=Small\n");
    Preferences& prefs = Preferences::shared();
    ASSERT_EQ(prefs.stringValue(QStringLiteral("cardSize")), "Small");
    ASSERT_TRUE(fileops::writeAtomically(
        path(), "[General]\nappLanguage=en\nshowRecent=true\ncardSize=Medium\nappTheme=Dark\n"));
    const quint64 before = prefs.generation();
    prefs.setValue(QStringLiteral("cardSize"), QStringLiteral("Large"));
    prefs.remove(QStringLiteral("showRecent"));
    prefs.sync();
    EXPECT_NE(prefs.generation(), before);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("appTheme")), "Dark");
    EXPECT_EQ(prefs.stringValue(QStringLiteral("cardSize")), "Large");
    EXPECT_FALSE(prefs.contains(QStringLiteral("showRecent")));
    const QSettings file(path(), QSettings::IniFormat);
    EXPECT_EQ(file.value("appTheme").toString(), "Dark");
    EXPECT_EQ(file.value("cardSize").toString(), "Large");
    EXPECT_FALSE(file.contains("showRecent"));
    EXPECT_FALSE(prefs.takeTrouble().has_value());
}

// What the start set aside where the single-instance socket belongs is told once, in the
// language the program shows.
TEST_F(PreferenceFile, ASetAsideInstanceSocketIsTold)
{
    const QString socket = SingleInstance::socketPath();
    const QString folderText = QDir::toNativeSeparators(QFileInfo(socket).absolutePath());
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        SCOPED_TRACE(language.toStdString());
        messages.clear();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), language);
        LocalizationManager::shared().resetForTesting();
        ASSERT_TRUE(QDir().mkpath(socket + QStringLiteral("/inner")));
        QString copy;
        {
            SingleInstance instance;
            ASSERT_TRUE(instance.listen());
            const QStringList copies = QDir(QFileInfo(socket).absolutePath())
                                           .entryList({QStringLiteral("instance.sock.corrupted-*")},
                                                      QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(copies.size(), 1);
            copy = copies.first();

            captureMessages();
            service().tellSetAsideFiles();
            ASSERT_EQ(messages.size(), 1);
            if (language == "en") {
                EXPECT_EQ(messages.first(),
                          "instance.sock in the runtime folder was not Vantyr's instance socket. "
                          "Saved as " +
                              copy + ". What was there is kept as it was, in " + folderText +
                              ". Vantyr goes on as usual.");
            } else {
                EXPECT_EQ(messages.first(),
                          "«instance.sock» в папке временных файлов программы не был сокетом "
                          "Vantyr для связи с другими запусками. Сохранено как " +
                              copy + ". То, что там было, сохранено без изменений, в папке " +
                              folderText + ". Vantyr работает как обычно.");
            }
            service().tellSetAsideFiles();
            EXPECT_EQ(messages.size(), 1) << "told once";
        }
        ASSERT_TRUE(
            QDir(QFileInfo(socket).absolutePath() + QLatin1Char('/') + copy).removeRecursively());
    }
}

// What the start set aside where the program's fontconfig fragment belongs is told once, in the
// language the program shows.
TEST_F(PreferenceFile, ASetAsideFontconfigFragmentIsTold)
{
    using vantyr::testing::makeSpecialFile;
    using vantyr::testing::SpecialFile;
    const QString fragment = FontRegistry::sessionConfigFile();
    const QString fragmentFolder = QFileInfo(fragment).absolutePath();
    const QString folderText = QDir::toNativeSeparators(fragmentFolder);
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        SCOPED_TRACE(language.toStdString());
        messages.clear();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), language);
        LocalizationManager::shared().resetForTesting();
        ASSERT_TRUE(QDir().mkpath(fragmentFolder));
        ASSERT_TRUE(makeSpecialFile(fragment, SpecialFile::fifo));
        const std::optional<SetAsideNotices::Notice> setAside = FontRegistry::checkSessionConfig();
        ASSERT_TRUE(setAside.has_value());
        const QString copy = QFileInfo(setAside->copyPath).fileName();

        captureMessages();
        service().tellSetAsideFiles();
        ASSERT_EQ(messages.size(), 1);
        if (language == "en") {
            EXPECT_EQ(messages.first(),
                      "Font settings file 60-vantyr.conf was damaged. Saved as " + copy +
                          ". What was there is kept as it was, in " + folderText +
                          ". The app wrote a new one in its place and goes on as usual.");
        } else {
            EXPECT_EQ(messages.first(),
                      "Файл настройки шрифтов 60-vantyr.conf был повреждён. Он сохранён как " +
                          copy + ". То, что там было, сохранено без изменений, в папке " +
                          folderText +
                          ". Программа записала на его место новый файл и работает как обычно.");
        }
        service().tellSetAsideFiles();
        EXPECT_EQ(messages.size(), 1) << "told once";
        QFile::remove(setAside->copyPath);
        QFile::remove(fragment);
    }
}

// Where the temporary folder cannot be written to, Qt's format is converted beside the file, and
// nothing of that is left there.
TEST_F(PreferenceFile, WithoutATemporaryFolderTheFileIsStillReadAndWritten)
{
    const QString notAFolder = env().path(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(writeFile(notAFolder, "x"));
    Environment::setForTesting("TMPDIR", QFile::encodeName(notAFolder));
    startWith("[General]\nappLanguage=en\nshowRecent=false\n");
    EXPECT_FALSE(Preferences::shared().boolValue(QStringLiteral("showRecent")));
    Preferences::shared().setValue(QStringLiteral("cardSize"), QStringLiteral("Large"));
    Preferences::shared().sync();
    Environment::resetForTesting("TMPDIR");
    EXPECT_FALSE(Preferences::shared().takeTrouble().has_value());
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("cardSize").toString(), "Large");
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Vantyr.conf")});
}

// Another program's edit in place that keeps the file's size and sets its modification time back
// is read before the next write, not written over: whether it lands after the store read the file
// or after the store wrote it.
TEST_F(PreferenceFile, AnEditInPlaceKeepingSizeAndTimeIsReadNotWrittenOver)
{
    for (const bool afterAWrite : {false, true}) {
        SCOPED_TRACE(afterAWrite ? "after a write" : "after the read");
        startWith("[General]\nappLanguage=en\ncardSize=Small\n");
        Preferences& prefs = Preferences::shared();
        ASSERT_EQ(prefs.stringValue(QStringLiteral("cardSize")), "Small");
        if (afterAWrite) {
            prefs.setValue(QStringLiteral("appTheme"), QStringLiteral("Dark"));
            prefs.sync();
        }
        QByteArray text = readFile(path());
        ASSERT_TRUE(text.contains("cardSize=Small")) << text.toStdString();
        text.replace("cardSize=Small", "cardSize=Large");
        ASSERT_TRUE(vantyr::testing::rewriteInPlaceKeepingTimes(path(), text));

        prefs.setValue(QStringLiteral("showRecent"), false);
        prefs.sync();
        EXPECT_EQ(prefs.stringValue(QStringLiteral("cardSize")), "Large");
        const QSettings file(path(), QSettings::IniFormat);
        EXPECT_EQ(file.value("cardSize").toString(), "Large");
        EXPECT_EQ(file.value("appLanguage").toString(), "en");
        EXPECT_EQ(file.value("showRecent").toString(), "false");
        EXPECT_EQ(file.value("appTheme").toString(), afterAWrite ? "Dark" : "");
    }
}

// A write that fails (here: a folder this user may not write) keeps every value in memory and
// tells the user once, with the reason; every later change tries again, and once the folder may
// be written the file gets every value. A new failure after that is told again.
TEST_F(PreferenceFile, AFailedWriteKeepsTheValuesTellsOnceAndTriesAgain)
{
    VANTYR_RUN_IN_FRESH_PROCESS(vantyr::testing::FreshProcess::withoutFileAccessPrivileges);
    const QByteArray stored = "[General]\nappLanguage=en\n";
    startWith(stored);
    Preferences& prefs = Preferences::shared();
    ASSERT_EQ(prefs.stringValue(QStringLiteral("appLanguage")), "en");
    captureMessages();
    const QByteArray folderName = QFile::encodeName(folder());
    ASSERT_EQ(::chmod(folderName.constData(), 0555), 0);
    LogCapture log;

    prefs.setValue(QStringLiteral("cardSize"), QStringLiteral("Large"));
    prefs.sync();
    service().tellPreferencesTrouble();
    ASSERT_EQ(messages.size(), 1);
    // clang-format off
    EXPECT_EQ(messages.first(), "Vantyr could not save its settings: permission denied. The changes stay in effect, and Vantyr tries again at the next change and when it quits.");
    // clang-format on

    prefs.setValue(QStringLiteral("showRecent"), false);
    prefs.remove(QStringLiteral("previewText"));
    prefs.sync();
    service().tellPreferencesTrouble();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(log.count(kCategory, "Cannot write Vantyr.conf"), 2);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("cardSize")), "Large");
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("showRecent")));
    EXPECT_EQ(readFile(path()), stored);

    ASSERT_EQ(::chmod(folderName.constData(), 0755), 0);
    prefs.setValue(QStringLiteral("appTheme"), QStringLiteral("Dark"));
    prefs.sync();
    {
        const QSettings file(path(), QSettings::IniFormat);
        EXPECT_EQ(file.value("appLanguage").toString(), "en");
        EXPECT_EQ(file.value("cardSize").toString(), "Large");
        EXPECT_EQ(file.value("showRecent").toString(), "false");
        EXPECT_EQ(file.value("appTheme").toString(), "Dark");
    }
    service().tellPreferencesTrouble();
    EXPECT_EQ(messages.size(), 1);

    ASSERT_EQ(::chmod(folderName.constData(), 0555), 0);
    prefs.setValue(QStringLiteral("cardSize"), QStringLiteral("Small"));
    prefs.sync();
    service().tellPreferencesTrouble();
    EXPECT_EQ(messages.size(), 2);
    ASSERT_EQ(::chmod(folderName.constData(), 0755), 0);
    prefs.sync();
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("cardSize").toString(), "Small");
}
