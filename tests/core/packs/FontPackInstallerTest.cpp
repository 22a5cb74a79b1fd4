#include "packs/FontPackInstaller.h"
#include "basics/FileURL.h"
#include "support/LogCapture.h"
#include "support/PackArchives.h"
#include "support/TestEnvironment.h"
#include "system/Localization.h"
#include "system/Preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class FontPackInstallerTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        LocalizationManager::shared().resetForTesting();
        QDir().mkpath(packsPath());
    }

    QString packsPath() { return env().path(QStringLiteral("data/Packs")); }
    QUrl packs() { return FileURL::fromFolderPath(packsPath()); }

    // An install folder of the test's own with a marker holding `marker` (none when nothing).
    QString installFolder(const QString& name, const std::optional<QByteArray>& marker)
    {
        const QString path = packsPath() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        if (marker) {
            EXPECT_TRUE(writeFile(path + QStringLiteral("/.vantyrpack"), *marker));
        }
        return path;
    }

    static FontPackEntry entry(const QString& slug)
    {
        FontPackEntry e;
        e.slug = slug;
        e.name = slug;
        return e;
    }

    QUrl writePack(const ZipWriter& writer, const QString& name = QStringLiteral("pack.vantyr"))
    {
        const QString path = env().path(QStringLiteral("Downloads/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writer.write(path));
        return FileURL::fromPath(path);
    }

    // Every file and folder below `root`, relative, sorted; links are listed, not followed.
    static QStringList tree(const QString& root)
    {
        QStringList items;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            items.append(QDir(root).relativeFilePath(it.next()));
        }
        items.sort();
        return items;
    }

    QStringList packsTree() { return tree(packsPath()); }
};

} // namespace

TEST_F(FontPackInstallerTest, SafeFolderNames)
{
    const QString longest(120, QLatin1Char('a'));
    for (const QString& name : {QStringLiteral("fonts1"), QStringLiteral("Inter_Display-2"),
                                QStringLiteral("-x"), longest}) {
        EXPECT_TRUE(isSafePackFolderName(name)) << qPrintable(name);
    }
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".hidden"),
          QStringLiteral("../x"), QStringLiteral("two words"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("Ünïcode"), QStringLiteral("v1.0"),
          longest + QLatin1Char('a')}) {
        EXPECT_FALSE(isSafePackFolderName(name)) << qPrintable(name);
    }
}

// The earlier install is the first folder by name whose marker holds the id; the marker is read
// only from a small regular file, so a FIFO, a link or a huge file under its name is passed over
// (and never blocks).
TEST_F(FontPackInstallerTest, FindsTheEarlierInstallByItsMarker)
{
    installFolder(QStringLiteral("b"), QByteArray("abc\n"));
    installFolder(QStringLiteral("c"), QByteArray("abc"));
    installFolder(QStringLiteral("a"), QByteArray("other"));
    EXPECT_EQ(findPackInstall(QStringLiteral("abc"), packs()),
              FileURL::fromFolderPath(packsPath() + QStringLiteral("/b")));
    EXPECT_FALSE(findPackInstall(QStringLiteral(" abc"), packs()));
    EXPECT_FALSE(findPackInstall(QString(), packs()));
    EXPECT_FALSE(findPackInstall(QStringLiteral("abc"),
                                 FileURL::fromFolderPath(env().path(QStringLiteral("none")))));

    // Folders that sort first but carry no usable marker.
    const QString fifo = installFolder(QStringLiteral("0-fifo"), std::nullopt);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo + QStringLiteral("/.vantyrpack")).constData(), 0600),
              0);
    const QString linked = installFolder(QStringLiteral("0-link"), std::nullopt);
    ASSERT_TRUE(QFile::link(packsPath() + QStringLiteral("/c/.vantyrpack"),
                            linked + QStringLiteral("/.vantyrpack")));
    installFolder(QStringLiteral("0-huge"), QByteArray("abc") + QByteArray(8192, ' '));
    installFolder(QStringLiteral("0-binary"), QByteArray("ab\xff"));
    ASSERT_TRUE(QFile::link(packsPath() + QStringLiteral("/c"), packsPath() + "/0-dirlink"));
    EXPECT_EQ(findPackInstall(QStringLiteral("abc"), packs()),
              FileURL::fromFolderPath(packsPath() + QStringLiteral("/b")));
}

TEST_F(FontPackInstallerTest, InstallFolderBaseNames)
{
    const QString hundred(100, QLatin1Char('x'));
    const QString cyrillic = QString(100, QChar(0x0416)); // 2 bytes each in UTF-8
    // 80 family emoji: each one grapheme of 25 bytes.
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2"
                          "\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA7");
    QString families;
    for (int i = 0; i < 80; ++i) {
        families += family;
    }
    struct Case {
        QString name;
        QString base;
    };
    const QList<Case> cases = {
        {QStringLiteral("a/b:c"), QStringLiteral("a-b-c")},
        {QStringLiteral("  Grotesk  "), QStringLiteral("Grotesk")},
        {QStringLiteral("   "), QStringLiteral("Pack")},
        {QStringLiteral(".config"), QStringLiteral("Pack")},
        {QStringLiteral("Tab\tand\nnew\x01line\x7f"), QStringLiteral("Tabandnewline")},
        {QStringLiteral("\x1b\x1b"), QStringLiteral("Pack")},
        {hundred, hundred.left(80)},
        {cyrillic, cyrillic.left(80)},
        {families, QString(families).left(family.size() * 10)},
    };
    for (const Case& c : cases) {
        const QString base = packInstallBaseName(c.name);
        EXPECT_EQ(base, c.base) << qPrintable(c.name);
        EXPECT_LE((base + QStringLiteral(" 99")).toUtf8().size(), 255);
    }
}

// New installs take the first free name; an install with an id gets the marker and is found
// again; when every name is taken the install fails with a message and touches no folder.
TEST_F(FontPackInstallerTest, ChoosesInstallFoldersWithoutTakingAnother)
{
    installFolder(QStringLiteral("Ab"), std::nullopt);
    const PackResult<QUrl> second = packInstallFolder(std::nullopt, QStringLiteral("Ab"), packs());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), FileURL::fromFolderPath(packsPath() + QStringLiteral("/Ab 2")));
    EXPECT_FALSE(QFile::exists(packsPath() + QStringLiteral("/Ab 2/.vantyrpack")));
    const PackResult<QUrl> third =
        packInstallFolder(QStringLiteral("id-1"), QStringLiteral("Ab"), packs());
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(FileURL::lastPathComponent(third.value()), QStringLiteral("Ab 3"));
    EXPECT_EQ(readFile(packsPath() + QStringLiteral("/Ab 3/.vantyrpack")), QByteArray("id-1"));
    const PackResult<QUrl> again =
        packInstallFolder(QStringLiteral("id-1"), QStringLiteral("Renamed"), packs());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), third.value());

    for (int n = 2; n <= 99; ++n) {
        installFolder(QStringLiteral("Full %1").arg(n), QByteArray("someone-else"));
    }
    writeFile(packsPath() + QStringLiteral("/Full"), "a file takes the name too");
    const QStringList before = packsTree();
    const PackResult<QUrl> full =
        packInstallFolder(QStringLiteral("id-2"), QStringLiteral("Full"), packs());
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().kind, FontPackError::Kind::other);
    EXPECT_TRUE(full.error().message().contains(QStringLiteral("“Full” to “Full 99”")))
        << qPrintable(full.error().message());
    EXPECT_EQ(packsTree(), before);
}

// A good pack: each entry's fonts and previews merge into one folder; hidden files stay out; an
// update never replaces a file that is there; progress counts entries; unsafe slugs are skipped
// and logged.
TEST_F(FontPackInstallerTest, UnpacksEntriesAndUpdatesWithoutReplacing)
{
    ZipWriter pack;
    pack.manifest(packManifest(QStringLiteral("Set"), QStringLiteral("set"), {}))
        .copy(QStringLiteral("fonts/sans/DejaVuSans.ttf"), dejaVuPath("DejaVuSans.ttf"))
        .file(QStringLiteral("fonts/sans/.DS_Store"), "junk")
        .file(QStringLiteral("fonts/sans/OFL.txt"), "licence")
        .file(QStringLiteral("previews/sans/cover.png"), "png")
        .file(QStringLiteral("previews/sans/more/detail.png"), "png")
        .copy(QStringLiteral("fonts/serif/DejaVuSerif.ttf"), dejaVuPath("DejaVuSerif.ttf"))
        .file(QStringLiteral("previews/onlypreview/p.png"), "png")
        .file(QStringLiteral("fonts/notchosen/X.ttf"), "x")
        .file(QStringLiteral("other/readme.txt"), "never read");
    const QUrl url = writePack(pack);
    QList<FontPackEntry> entries = {entry(QStringLiteral("sans")), entry(QStringLiteral("serif")),
                                    entry(QStringLiteral("onlypreview")),
                                    entry(QStringLiteral("../x")), entry(QString())};
    QList<QPair<qint64, qint64>> progress;
    LogCapture log;
    const PackResult<QUrl> installed =
        unpackPackEntries(url, entries, QStringLiteral("Set"), QStringLiteral("set"), packs(),
                          [&](qint64 done, qint64 total) {
                              progress.append({done, total});
                          });
    ASSERT_TRUE(installed.ok()) << qPrintable(installed.error().message());
    EXPECT_EQ(installed.value(), FileURL::fromFolderPath(packsPath() + QStringLiteral("/Set")));
    EXPECT_EQ(packsTree(),
              (QStringList{"Set", "Set/.vantyrpack", "Set/onlypreview", "Set/onlypreview/p.png",
                           "Set/sans", "Set/sans/DejaVuSans.ttf", "Set/sans/OFL.txt",
                           "Set/sans/cover.png", "Set/sans/more", "Set/sans/more/detail.png",
                           "Set/serif", "Set/serif/DejaVuSerif.ttf"}));
    EXPECT_EQ(readFile(packsPath() + QStringLiteral("/Set/sans/DejaVuSans.ttf")),
              readFile(dejaVuPath("DejaVuSans.ttf")));
    EXPECT_EQ(progress, (QList<QPair<qint64, qint64>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.pack"),
                        QStringLiteral("pack: skipped 2 entries with unsafe folder names")),
              1);

    // The next version carries a changed licence text: the installed one stays.
    ZipWriter update;
    update.file(QStringLiteral("fonts/sans/OFL.txt"), "new licence")
        .file(QStringLiteral("fonts/sans/NEW.txt"), "new file");
    const PackResult<QUrl> updated = unpackPackEntries(
        writePack(update, QStringLiteral("v2.vantyr")), {entry(QStringLiteral("sans"))},
        QStringLiteral("Set v2"), QStringLiteral("set"), packs());
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated.value(), installed.value());
    EXPECT_EQ(readFile(packsPath() + QStringLiteral("/Set/sans/OFL.txt")), QByteArray("licence"));
    EXPECT_EQ(readFile(packsPath() + QStringLiteral("/Set/sans/NEW.txt")), QByteArray("new file"));
}

// Members that would leave their folder, links and special files are never created; the
// temporary folder is gone afterwards; the rest of the entry is installed.
TEST_F(FontPackInstallerTest, HostileMembersAreSkipped)
{
    const QString outside = env().path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ZipWriter pack;
    pack.file(QStringLiteral("fonts/a/good.ttf"), "good")
        .file(QStringLiteral("fonts/a/../../escaped.txt"), "climbs out of the pack")
        .file(QStringLiteral("fonts/a/../../../../outside/escaped.txt"), "climbs out of Packs")
        .file(outside + QStringLiteral("/absolute.txt"), "absolute")
        .file(QStringLiteral("/fonts/a/absolute.txt"), "absolute")
        .file(QStringLiteral("fonts/a/./dot.txt"), "dot")
        .file(QStringLiteral("fonts/a//empty.txt"), "empty part")
        .file(QStringLiteral("fonts/a/back\\slash.txt"), "backslash")
        .symbolicLink(QStringLiteral("fonts/a/link"), outside)
        .file(QStringLiteral("fonts/a/link/through-link.txt"), "through the link")
        .symbolicLink(QStringLiteral("previews/a/passwd"), QStringLiteral("/etc/passwd"))
        .special(QStringLiteral("fonts/a/pipe"), S_IFIFO | 0644)
        .special(QStringLiteral("fonts/a/device"), S_IFCHR | 0644);
    LogCapture log;
    const PackResult<QUrl> installed =
        unpackPackEntries(writePack(pack), {entry(QStringLiteral("a"))}, QStringLiteral("Bad"),
                          std::nullopt, packs());
    ASSERT_TRUE(installed.ok()) << qPrintable(installed.error().message());
    // "link/through-link.txt" is a plain member: it lands in a real folder named "link".
    EXPECT_EQ(packsTree(), (QStringList{"Bad", "Bad/a", "Bad/a/good.ttf", "Bad/a/link",
                                        "Bad/a/link/through-link.txt"}));
    EXPECT_FALSE(QFileInfo(packsPath() + QStringLiteral("/Bad/a/link")).isSymLink());
    EXPECT_TRUE(tree(outside).isEmpty());
    EXPECT_FALSE(QFile::exists(env().path(QStringLiteral("data/escaped.txt"))));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.pack"), QStringLiteral("pack: skipped 9 archive")),
              1);
}

// A member whose name, or the name of a folder on its way, is longer than a file name may be
// (255 bytes of UTF-8, so 128 Cyrillic letters are too many) could not be written: it is left
// out like any other member the install does not take, and the rest of the pack is installed.
// packSlugFiles tells which entries hold such a member, so that the sheet skips them before the
// user confirms.
TEST_F(FontPackInstallerTest, NamesLongerThanAFileNameAreLeftOutNotFatal)
{
    const QString fits = QString(251, QLatin1Char('f')) + QStringLiteral(".ttf");
    const QString tooLong = QString(252, QLatin1Char('l')) + QStringLiteral(".ttf");
    const QString cyrillic = QString(128, QChar(0x0436));
    ZipWriter pack;
    pack.file(QStringLiteral("fonts/a/good.ttf"), "good")
        .file(QStringLiteral("fonts/a/") + fits, "fits")
        .file(QStringLiteral("fonts/a/") + tooLong, "too long")
        .file(QStringLiteral("previews/a/") + cyrillic + QStringLiteral("/x.png"), "folder")
        .file(QStringLiteral("fonts/b/") + tooLong, "too long")
        .symbolicLink(QStringLiteral("fonts/c/") + tooLong, QStringLiteral("/etc/passwd"))
        .file(QStringLiteral("fonts/c/./") + tooLong, "refused for its dot already")
        .file(QStringLiteral("fonts/c/c.ttf"), "c");
    const QUrl url = writePack(pack);

    const std::optional<PackSlugFiles> slugFiles = packSlugFiles(url);
    ASSERT_TRUE(slugFiles);
    EXPECT_EQ(slugFiles->withFiles, (QSet<QString>{"a", "c"}));
    // A link, or a member refused for its path, is never taken whatever its name: it makes
    // nothing unwritable.
    EXPECT_EQ(slugFiles->withUnwritableNames, (QSet<QString>{"a", "b"}));

    LogCapture log;
    const PackResult<QUrl> installed =
        unpackPackEntries(url, {entry(QStringLiteral("a")), entry(QStringLiteral("b"))},
                          QStringLiteral("Long"), std::nullopt, packs());
    ASSERT_TRUE(installed.ok()) << qPrintable(installed.error().message());
    EXPECT_EQ(packsTree(), (QStringList{"Long", "Long/a", "Long/a/" + fits, "Long/a/good.ttf"}));
    EXPECT_EQ(log.count(QStringLiteral("vantyr.pack"), QStringLiteral("pack: skipped 3 archive")),
              1);
}

// Caps on what an archive may unpack to stop archives built to fill the disk, also when their
// headers understate the sizes; nothing is left behind: no unpack folder, and no install folder
// with its marker that would look installed.
TEST_F(FontPackInstallerTest, ZipBombsStopAtTheCaps)
{
    const PackUnpackLimits limits{1 << 20, 50};

    ZipWriter honest;
    honest.file(QStringLiteral("fonts/a/ok.ttf"), "ok")
        .zeros(QStringLiteral("fonts/a/zeros.bin"), 8 << 20);
    const QUrl honestURL = writePack(honest, QStringLiteral("honest.vantyr"));
    EXPECT_LT(QFileInfo(FileURL::path(honestURL)).size(), 64 << 10);

    // The same archive with its headers claiming 100 bytes: only the bytes that really come
    // out are counted.
    QByteArray bytes = readFile(FileURL::path(honestURL));
    int patched = 0;
    for (qsizetype at = bytes.indexOf("PK"); at >= 0; at = bytes.indexOf("PK", at + 2)) {
        const quint32 signature = qFromLittleEndian<quint32>(bytes.constData() + at);
        const qsizetype sizeField = signature == 0x04034b50   ? at + 22
                                    : signature == 0x02014b50 ? at + 24
                                                              : -1;
        if (sizeField > 0 &&
            qFromLittleEndian<quint32>(bytes.constData() + sizeField) == 8u << 20) {
            qToLittleEndian<quint32>(100, bytes.data() + sizeField);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
    const QString lyingPath = env().path(QStringLiteral("Downloads/lying.vantyr"));
    ASSERT_TRUE(writeFile(lyingPath, bytes));

    ZipWriter many;
    for (int i = 0; i < 60; ++i) {
        many.file(QStringLiteral("fonts/a/%1.ttf").arg(i), "x");
    }

    struct Case {
        const char* what;
        QUrl url;
        QString message;
    };
    const QList<Case> cases = {
        {"over the size cap", honestURL,
         QStringLiteral("Couldn't unpack: the pack would unpack to more than 1 MB")},
        {"understated sizes", FileURL::fromPath(lyingPath), QString()},
        {"over the member cap", writePack(many, QStringLiteral("many.vantyr")),
         QStringLiteral("Couldn't unpack: the pack holds more than 50 files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PackResult<QUrl> result =
            unpackPackEntries(c.url, {entry(QStringLiteral("a"))}, QStringLiteral("Bomb"),
                              QStringLiteral("bomb"), packs(), {}, limits);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, FontPackError::Kind::unpackFailed);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(result.error().message(), c.message);
        }
        EXPECT_EQ(packsTree(), QStringList());
        EXPECT_FALSE(findPackInstall(QStringLiteral("bomb"), packs()));
    }
}

// An unreadable pack, or one without the chosen entries' folders, fails with its message
// before any folder is made; with no safe entry there is nothing to install.
TEST_F(FontPackInstallerTest, PacksThatCannotBeInstalledLeaveNothing)
{
    const QString text = env().path(QStringLiteral("Downloads/text.vantyr"));
    ASSERT_TRUE(writeFile(text, "not a zip"));
    const PackResult<QUrl> notZip =
        unpackPackEntries(FileURL::fromPath(text), {entry(QStringLiteral("a"))},
                          QStringLiteral("T"), QStringLiteral("t"), packs());
    ASSERT_FALSE(notZip.ok());
    EXPECT_EQ(notZip.error().kind, FontPackError::Kind::unpackFailed);

    ZipWriter other;
    other.file(QStringLiteral("fonts/b/B.ttf"), "b").file(QStringLiteral("a/A.ttf"), "a");
    const PackResult<QUrl> empty = unpackPackEntries(writePack(other), {entry(QStringLiteral("a"))},
                                                     QStringLiteral("T"), std::nullopt, packs());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message(),
              QStringLiteral("Couldn't unpack: archive has no files for the listed fonts"));

    const PackResult<QUrl> nothing =
        unpackPackEntries(writePack(other), {entry(QStringLiteral(".."))}, QStringLiteral("T"),
                          std::nullopt, packs());
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error(), FontPackError::nothingToInstall());
    EXPECT_TRUE(packsTree().isEmpty());
}

// A kill during an install leaves its unpack folder: the next install clears it (and any other),
// as does the program's start. A failed update keeps the earlier install as it was.
TEST_F(FontPackInstallerTest, UnpackFoldersOfKilledInstallsAreClearedAndAFailedUpdateKeepsTheOld)
{
    ZipWriter pack;
    pack.copy(QStringLiteral("fonts/a/A.ttf"), dejaVuPath("DejaVuSans.ttf"));
    const PackResult<QUrl> first =
        unpackPackEntries(writePack(pack), {entry(QStringLiteral("a"))}, QStringLiteral("Set"),
                          QStringLiteral("set"), packs());
    ASSERT_TRUE(first.ok());
    for (const QString& left : {QStringLiteral(".unpack-1111"), QStringLiteral(".unpack-2222")}) {
        ASSERT_TRUE(writeFile(packsPath() + "/" + left + "/fonts/a/Half.ttf", "half"));
    }
    ASSERT_TRUE(writeFile(packsPath() + "/.unpack-file", "a file of that name is no folder"));

    // An update whose member is damaged inside the archive: the unpack fails halfway.
    ZipWriter broken;
    broken.file(QStringLiteral("fonts/b/B.ttf"), "b").zeros(QStringLiteral("fonts/b/big"), 4 << 20);
    const QUrl brokenURL = writePack(broken, QStringLiteral("broken.vantyr"));
    QByteArray bytes = readFile(FileURL::path(brokenURL));
    const qsizetype data = bytes.indexOf("fonts/b/big") + 200;
    for (qsizetype i = data; i < data + 64; ++i) {
        bytes[i] = char(~bytes[i]);
    }
    ASSERT_TRUE(writeFile(FileURL::path(brokenURL), bytes));
    const PackResult<QUrl> update =
        unpackPackEntries(brokenURL, {entry(QStringLiteral("b"))}, QStringLiteral("Set"),
                          QStringLiteral("set"), packs());
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(packsTree(),
              (QStringList{".unpack-file", "Set", "Set/.vantyrpack", "Set/a", "Set/a/A.ttf"}));

    ASSERT_TRUE(writeFile(packsPath() + "/.unpack-3333/fonts/a/Half.ttf", "half"));
    EXPECT_EQ(removeUnpackLeftovers(packs()), 1);
    EXPECT_FALSE(QFileInfo::exists(packsPath() + "/.unpack-3333"));
}

// A first install killed halfway (here by SIGKILL once its first entry is unpacked) leaves only
// its unpack folder: the next start clears it, and no folder is left under the pack's name, so
// that the pack installs under that name when it is opened again.
TEST_F(FontPackInstallerTest, AKilledFirstInstallLeavesNoFolderAfterTheNextStart)
{
    ZipWriter writer;
    writer.copy(QStringLiteral("fonts/a/A.ttf"), dejaVuPath("DejaVuSans.ttf"))
        .copy(QStringLiteral("fonts/b/B.ttf"), dejaVuPath("DejaVuSerif.ttf"));
    const QUrl pack = writePack(writer);
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(QStringLiteral(VANTYR_PACK_INSTALL_PROGRAM),
                  {FileURL::path(pack), packsPath(), QStringLiteral("Set"), QStringLiteral("set"),
                   QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(install.waitForStarted(20000));
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += install.readAllStandardOutput();
            return said.contains("unpacked 1\n") || install.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_EQ(said, "unpacked 1\n");
    ::kill(pid_t(install.processId()), SIGKILL);
    ASSERT_TRUE(install.waitForFinished(20000));
    EXPECT_EQ(install.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(packsTree().isEmpty());
    for (const QString& item : packsTree()) {
        EXPECT_TRUE(item.startsWith(QLatin1String(".unpack-"))) << qPrintable(item);
    }

    // What the start does.
    EXPECT_EQ(removeUnpackLeftovers(packs()), 1);
    EXPECT_EQ(packsTree(), QStringList());

    const PackResult<QUrl> again =
        unpackPackEntries(pack, {entry(QStringLiteral("a")), entry(QStringLiteral("b"))},
                          QStringLiteral("Set"), QStringLiteral("set"), packs());
    ASSERT_TRUE(again.ok()) << qPrintable(again.error().message());
    EXPECT_EQ(FileURL::path(again.value()), packsPath() + QStringLiteral("/Set"));
    EXPECT_EQ(packsTree(), (QStringList{"Set", "Set/.vantyrpack", "Set/a", "Set/a/A.ttf", "Set/b",
                                        "Set/b/B.ttf"}));
}

TEST_F(FontPackInstallerTest, StaleFoldersGoToTheTrash)
{
    const QStringList names = {QStringLiteral("old"), QStringLiteral("gone"),
                               QStringLiteral("../Other")};
    // No earlier install: nothing is touched.
    EXPECT_EQ(trashStalePackFolders(names, QStringLiteral("p"), packs()),
              (StaleTrashResult{0, names}));

    const QString install = installFolder(QStringLiteral("P"), QByteArray("p"));
    installFolder(QStringLiteral("Other"), QByteArray("other"));
    ASSERT_TRUE(writeFile(install + QStringLiteral("/old/Old.ttf"), "old"));
    const StaleTrashResult result = trashStalePackFolders(names, QStringLiteral("p"), packs());
    EXPECT_EQ(result, (StaleTrashResult{1, {QStringLiteral("gone")}}));
    EXPECT_FALSE(QFile::exists(install + QStringLiteral("/old")));
    EXPECT_TRUE(QFile::exists(packsPath() + QStringLiteral("/Other/.vantyrpack")));
    EXPECT_TRUE(QFile::exists(env().dataHome() + QStringLiteral("/Trash/files/old/Old.ttf")));
    EXPECT_EQ(trashStalePackFolders(names, std::nullopt, packs()), (StaleTrashResult{0, names}));
}
