// How the desktop reaches the program: a later start hands its files to the running one, and
// the desktop entry that file managers use to start it.
#include "ShellTestSupport.h"

#include "basics/FileURL.h"
#include "persistence/PersistenceService.h"
#include "support/PackArchives.h"
#include "system/SingleInstance.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/packs/ImportFontView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::waitUntil;

namespace {

// The later start runs on a worker thread so that the running program's event loop can answer.
bool startAgainWith(const QStringList& paths)
{
    bool ok = false;
    QThread* thread =
        QThread::create([&] { ok = SingleInstance::forwardToRunningInstance(paths, 30000); });
    thread->start();
    waitUntil([&] { return thread->isFinished(); });
    thread->wait();
    delete thread;
    return ok;
}

} // namespace

class DesktopIntegrationTest : public ShellTest {
protected:
    // The running program: a first start that listens for later ones, with its window.
    static MainWindow* launchFirstStart(ApplicationShell& shell)
    {
        EXPECT_TRUE(shell.becomePrimaryInstance());
        shell.launch({}, AppDelegate::Services{});
        return shell.mainWindow();
    }
};

TEST_F(DesktopIntegrationTest, LaterStartBringsTheWindowForwardWithItsFiles)
{
    ApplicationShell shell;
    MainWindow* window = launchFirstStart(shell);
    ASSERT_NE(window, nullptr);
    AppState& state = AppState::shared();

    // A font file: the window comes back and, after the short delay, the import is requested.
    window->hide();
    const QString font = env().path(QStringLiteral("Downloads/Font One.ttf"));
    ASSERT_TRUE(startAgainWith({font}));
    ASSERT_TRUE(waitUntil([&] { return state.showImportSheet(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(state.importFontURLs(), QList<QUrl>{FileURL::fromPath(font)});

    // A pack asks for the pack sheet.
    const QString pack = env().path(QStringLiteral("Downloads/Set.vantyr"));
    ASSERT_TRUE(startAgainWith({pack}));
    ASSERT_TRUE(waitUntil([&] { return state.showPackSheet(); }));
    EXPECT_EQ(state.packURL(), FileURL::fromPath(pack));

    // A start without files only brings the window forward.
    state.resetForTesting();
    window->hide();
    ASSERT_TRUE(startAgainWith({}));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(state.showImportSheet());
    EXPECT_FALSE(state.showPackSheet());
}

// A later start with a font whose name is not UTF-8, or holds a NUL, hands it over whole: the
// running program's import sheet lists it beside the others as it is, and the import's result
// says why it was left out, as at a first start. Cut short at the NUL, the name would be that of
// another font, which stays out of the library.
TEST_F(DesktopIntegrationTest, NamesThatNoFileCanBeOpenedByAreHandedOverAndToldOf)
{
    ApplicationShell shell;
    MainWindow* window = launchFirstStart(shell);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString folder = env().path(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plain = folder + QStringLiteral("/plain.ttf");
    ASSERT_TRUE(QFile::copy(vantyr::testing::dejaVuPath("DejaVuSans.ttf"), plain));
    ASSERT_TRUE(QFile::copy(vantyr::testing::dejaVuPath("DejaVuSerif.ttf"), folder + "/a"));
    const QByteArray latin1 = QFile::encodeName(folder) + "/latin1-\xe9.ttf";
    const QByteArray bytes = vantyr::testing::readFile(plain);
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    const QUrl latin1URL = FileURL::fromPathBytes(latin1);
    const QUrl nulURL = QUrl::fromEncoded(FileURL::fromPath(folder).toEncoded() + "/a%00b.ttf");
    ASSERT_TRUE(FileURL::hasNulInPath(nulURL));

    ASSERT_TRUE(startAgainWith(
        {SingleInstance::forwardedName(latin1URL), SingleInstance::forwardedName(nulURL), plain}));
    ContentView* content = window->content();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ImportFontView*>(content->currentSheet()); }));
    auto* sheet = qobject_cast<ImportFontView*>(content->currentSheet());
    EXPECT_EQ(sheet->content()->urls(), (QList<QUrl>{latin1URL, nulURL, FileURL::fromPath(plain)}));
    auto* names = sheet->findChild<QLabel*>(QStringLiteral("importNames"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->text(), QStringLiteral("latin1-\\xE9.ttf, a\\x00b.ttf, plain.ttf"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return content->errorAlert() != nullptr; }, 60000));
    EXPECT_EQ(content->errorAlert()->informativeText(),
              QStringLiteral("Imported 1 of 3 fonts. Failed: 2 (latin1-\\xE9.ttf: its name is not "
                             "valid UTF-8, a\\x00b.ttf: its name holds a NUL character)"));
    const QString imported = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    const QByteArray serif = vantyr::testing::readFile(folder + "/a");
    for (const QString& name : QDir(imported).entryList(QDir::Files)) {
        EXPECT_NE(vantyr::testing::readFile(imported + "/" + name), serif) << name.toStdString();
    }
}

// The run command installs the desktop entry, the pack type and the icon for the user.
TEST_F(DesktopIntegrationTest, InstalledDesktopEntryNamesTheProgramAndItsFileTypes)
{
    // A program path with every character the entry format must escape.
    const QString program = env().path(QStringLiteral("odd \"dir\" $HOME `x` 100% a&b\\c/vantyr"));
    ASSERT_TRUE(vantyr::testing::writeFile(program, "#!/bin/sh\n"));
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(QStringLiteral(VANTYR_SOURCE_DIR "/scripts/install-desktop"), {program});
    ASSERT_TRUE(install.waitForFinished(30000));
    ASSERT_EQ(install.exitCode(), 0);

    const QString data = env().dataHome();
    const QString entry =
        QString::fromUtf8(vantyr::testing::readFile(data + "/applications/vantyr.desktop"));
    QStringList lines = entry.split(QLatin1Char('\n'));
    auto line = [&](const QString& key) {
        for (const QString& l : lines) {
            if (l.startsWith(key + QLatin1Char('='))) {
                return l.mid(key.size() + 1);
            }
        }
        return QString();
    };
    // Inside quotes '"', '`', '$' and '\' take a backslash, which the string escaping doubles;
    // a percent sign is doubled.
    ASSERT_FALSE(env().root().contains(QRegularExpression(QStringLiteral("[\"`$\\\\%]"))));
    const QString expected = QStringLiteral("\"") + env().root() +
                             QStringLiteral("/odd \\\\\"dir\\\\\" \\\\$HOME \\\\`x\\\\` 100%% "
                                            "a&b\\\\\\\\c/vantyr\" %F");
    EXPECT_EQ(line("Exec"), expected);
    const QStringList types = line("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type :
         {"font/ttf", "font/otf", "font/collection", "application/x-vantyr-pack"}) {
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    }
    EXPECT_EQ(line("Icon"), "vantyr");

    const QString mime =
        QString::fromUtf8(vantyr::testing::readFile(data + "/mime/packages/vantyr.xml"));
    EXPECT_TRUE(mime.contains("type=\"application/x-vantyr-pack\""));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.vantyr\"/>"));
    EXPECT_TRUE(QFile::exists(data + "/icons/hicolor/scalable/apps/vantyr.svg"));
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        EXPECT_TRUE(vantyr::testing::readFile(data + "/mime/globs2")
                        .contains("application/x-vantyr-pack:*.vantyr"));
    }
}
