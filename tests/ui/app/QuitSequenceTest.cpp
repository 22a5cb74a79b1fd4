// The quit sequence as the running program wires it: real persistence and activation services in
// the test's own home, and the built program itself for the quit signals.
#include "RunningProgram.h"
#include "ShellTestSupport.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/BackupData.h"
#include "persistence/PersistenceService.h"
#include "support/LogCapture.h"
#include "system/NotificationCenter.h"
#include "system/SingleInstance.h"
#include "systemfonts/FontRegistry.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::LogCapture;
using vantyr::testing::waitUntil;

namespace {

const QString kAutoBackup = QStringLiteral("auto-backup.json");

QString backupsFolder()
{
    return FileURL::path(PersistenceService::shared().appFolderURL()) + QStringLiteral("/backups");
}

QStringList autoBackups()
{
    return QDir(backupsFolder())
        .entryList({QStringLiteral("auto-backup*.json")}, QDir::Files, QDir::Name);
}

// The favourites recorded in the automatic backup, or nothing when it cannot be read.
std::optional<QStringList> favoritesInAutoBackup()
{
    QFile file(backupsFolder() + QLatin1Char('/') + kAutoBackup);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const Result<BackupData> data = decodeBackup(file.readAll());
    if (!data) {
        return std::nullopt;
    }
    return data->favorites;
}

// The links through which the user's programs see the fonts turned on.
int userFontLinks()
{
    int count = 0;
    QDirIterator it(FontRegistry::userFolder(), QDir::Files | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        count += it.fileInfo().isSymLink() ? 1 : 0;
    }
    return count;
}

QList<QUrl> fileURLs(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << FileURL::fromPath(path);
    }
    return urls;
}

// Clicks the button titled `buttonText` of the operation question as soon as it is up.
void answerOperationQuestion(const QString& buttonText)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, buttonText] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || box->objectName() != QLatin1String("operationInProgressAlert") ||
                !box->isVisible()) {
                continue;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == buttonText) {
                    poll->deleteLater();
                    button->click();
                    return;
                }
            }
        }
    });
    poll->start();
}

} // namespace

class QuitSequenceTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Something worth backing up: one favourite that exists on disk.
        m_favorite = env().path(QStringLiteral("fonts/Favourite.ttf"));
        ASSERT_TRUE(vantyr::testing::writeFile(m_favorite, "not parsed here"));
        PersistenceService::shared().saveFavorites({FileURL::fromPath(m_favorite)});
    }
    void TearDown() override
    {
        m_shell.reset();
        ShellTest::TearDown();
    }

    ApplicationShell& launch()
    {
        m_shell = std::make_unique<ApplicationShell>();
        m_shell->launch({});
        m_shell->delegate()->setExitHandler([this] { ++m_exits; });
        return *m_shell;
    }

    static QString alphaFixture()
    {
        return vantyr::testing::fixturePath(
            QStringLiteral("activation/VantyrTestAlpha-Regular.ttf"));
    }

    // `count` copies of one small font in "incoming", as files to import; fewer when one could
    // not be written.
    QStringList alphaCopies(int count)
    {
        const QByteArray font = vantyr::testing::readFile(alphaFixture());
        QStringList sources;
        for (int i = 0; i < count; ++i) {
            const QString path = env().path(QStringLiteral("incoming/Alpha-%1.ttf").arg(i));
            if (!vantyr::testing::writeFile(path, font)) {
                break;
            }
            sources << path;
        }
        return sources;
    }

    // Closes the main window and answers "Quit anyway" the first time the model shows an
    // operation for which `when` holds.
    void quitAnywayOnce(FontLibraryViewModel& model,
                        std::function<bool(const FontLibraryViewModel::OperationProgress&)> when)
    {
        auto closing = std::make_shared<bool>(false);
        QObject::connect(&model, &FontLibraryViewModel::operationProgressChanged, &model,
                         [this, &model, closing, when] {
                             const auto& progress = model.operationProgress();
                             if (*closing || !progress || !when(*progress)) {
                                 return;
                             }
                             *closing = true;
                             QTimer::singleShot(0, m_shell->mainWindow(), [this] {
                                 answerOperationQuestion(QStringLiteral("Quit anyway"));
                                 m_shell->mainWindow()->close();
                             });
                         });
    }

    void quitAnywayDuringALargeRun(bool activate, bool deactivateOnQuit = false);
    void killDuringALargeDeactivation(const QString& how, bool toggle = false);
    void killDuringALargeImport(bool duringActivation);

    QString m_favorite;
    std::unique_ptr<ApplicationShell> m_shell;
    int m_exits = 0;
};

TEST_F(QuitSequenceTest, MenuAndLastWindowQuitBackUpAndReleaseTheFolders)
{
    enum class Path { menu, trayMenu, closeWithoutTrayItem, closeWithoutSystemTray };
    for (Path path :
         {Path::menu, Path::trayMenu, Path::closeWithoutTrayItem, Path::closeWithoutSystemTray}) {
        SCOPED_TRACE(int(path));
        QDir(backupsFolder()).removeRecursively();
        m_exits = 0;
        Preferences::shared().setValue("showMenuBarIcon", path != Path::closeWithoutTrayItem);
        ApplicationShell& shell = launch();
        shell.delegate()->setTrayAvailability(
            [path] { return path != Path::closeWithoutSystemTray; });
        PersistenceService::shared().activeSecurityScopedURLs.insert(
            QUrl::fromLocalFile(env().path(QStringLiteral("fonts"))));
        LogCapture log;

        switch (path) {
        case Path::menu:
            shell.mainWindow()->namedAction(QStringLiteral("quitAction"))->trigger();
            break;
        case Path::trayMenu: {
            ASSERT_TRUE(waitUntil([&] { return shell.delegate()->statusItem() != nullptr; }));
            QMenu* menu = shell.delegate()->statusItem()->contextMenu();
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == QLatin1String("Quit Vantyr")) {
                    action->trigger();
                }
            }
            break;
        }
        case Path::closeWithoutTrayItem:
        case Path::closeWithoutSystemTray:
            EXPECT_TRUE(shell.mainWindow()->close());
            break;
        }

        EXPECT_EQ(m_exits, 1);
        EXPECT_EQ(autoBackups(), QStringList{kAutoBackup});
        EXPECT_EQ(favoritesInAutoBackup(), QStringList{m_favorite});
        EXPECT_TRUE(log.contains(QStringLiteral("Created auto-backup on quit")));
        EXPECT_TRUE(PersistenceService::shared().activeSecurityScopedURLs.isEmpty());
        m_shell.reset();
    }
}

TEST_F(QuitSequenceTest, ClosingTheWindowWhileTheTrayItemIsShownKeepsRunning)
{
    ApplicationShell& shell = launch();
    shell.delegate()->setTrayAvailability([] { return true; });
    ASSERT_TRUE(waitUntil([&] { return shell.delegate()->statusItem() != nullptr; }));
    EXPECT_TRUE(shell.mainWindow()->close());
    EXPECT_FALSE(shell.mainWindow()->isVisible());
    EXPECT_EQ(m_exits, 0);
    EXPECT_FALSE(shell.delegate()->isQuitting());
    EXPECT_TRUE(autoBackups().isEmpty());
    // The tray item brings it back.
    shell.delegate()->statusItemClicked();
    EXPECT_TRUE(shell.mainWindow()->isVisible());
}

// The tray item is made after the launch, once the window has shown its first frame: a window
// closed before then stays in the tray as it would after, and the item then brings it back.
TEST_F(QuitSequenceTest, TheTrayItemComesAfterTheLaunchAndAWindowClosedBeforeItKeepsRunning)
{
    Preferences::shared().setValue("showMenuBarIcon", true);
    ApplicationShell& shell = launch();
    shell.delegate()->setTrayAvailability([] { return true; });
    EXPECT_EQ(shell.delegate()->statusItem(), nullptr);
    EXPECT_TRUE(shell.mainWindow()->close());
    EXPECT_FALSE(shell.mainWindow()->isVisible());
    EXPECT_FALSE(shell.delegate()->isQuitting());
    ASSERT_TRUE(waitUntil([&] { return shell.delegate()->statusItem() != nullptr; }));
    EXPECT_EQ(m_exits, 0);
    EXPECT_TRUE(shell.delegate()->statusItem()->isVisible());
    shell.delegate()->statusItemClicked();
    EXPECT_TRUE(shell.mainWindow()->isVisible());
}

TEST_F(QuitSequenceTest, StateWaitingForADelayedSaveReachesItsFileAndTheBackup)
{
    ApplicationShell& shell = launch();
    FontLibraryViewModel* model = &shell.mainWindow()->content()->viewModel();
    // Both saves are still waiting for their delay when the quit comes.
    model->noteRecentFont(FileURL::fromPath(m_favorite));
    model->setPreviewText(QStringLiteral("Quit right after typing"));
    shell.mainWindow()->namedAction(QStringLiteral("quitAction"))->trigger();

    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(Preferences::shared().stringValue("previewText"), "Quit right after typing");
    EXPECT_EQ(PersistenceService::shared().loadRecentFonts(),
              QList<QUrl>{FileURL::fromPath(m_favorite)});
    QFile file(backupsFolder() + QLatin1Char('/') + kAutoBackup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<BackupData> backup = decodeBackup(file.readAll());
    ASSERT_TRUE(backup.ok());
    ASSERT_EQ(backup->recentFonts.size(), 1);
    EXPECT_EQ(backup->recentFonts.first().path, m_favorite);
}

TEST_F(QuitSequenceTest, WithAutomaticBackupsOffTheQuitWritesNone)
{
    Preferences::shared().setValue("autoBackupOnQuit", false);
    ApplicationShell& shell = launch();
    LogCapture log;
    shell.mainWindow()->namedAction(QStringLiteral("quitAction"))->trigger();
    EXPECT_EQ(m_exits, 1);
    EXPECT_TRUE(autoBackups().isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("auto-backup")));
}

TEST_F(QuitSequenceTest, DuringAnOperationTheQuitAsksFirst)
{
    ApplicationShell& shell = launch();
    // An operation of the window's library model.
    shell.mainWindow()->content()->viewModel().setOperationProgress(
        FontLibraryViewModel::OperationProgress{QStringLiteral("Exporting fonts..."), 1, 9});
    QAction* quit = shell.mainWindow()->namedAction(QStringLiteral("quitAction"));

    answerOperationQuestion(QStringLiteral("Wait"));
    quit->trigger();
    EXPECT_EQ(m_exits, 0);
    EXPECT_FALSE(shell.delegate()->isQuitting());
    EXPECT_TRUE(autoBackups().isEmpty());
    EXPECT_TRUE(shell.mainWindow()->isVisible());

    answerOperationQuestion(QStringLiteral("Quit anyway"));
    quit->trigger();
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(autoBackups(), QStringList{kAutoBackup});
}

TEST_F(QuitSequenceTest, DeactivationOnQuitEndsTheProgramOnlyAfterEveryFontIsOff)
{
    // More fonts than one round of deactivation takes, so the quit has to wait for the rest.
    QList<QUrl> fonts;
    for (int i = 0; i < 12; ++i) {
        const QString path = env().path(QStringLiteral("sources/Alpha-%1.ttf").arg(i));
        ASSERT_TRUE(vantyr::testing::writeFile(
            path, vantyr::testing::readFile(vantyr::testing::fixturePath(
                      QStringLiteral("activation/VantyrTestAlpha-Regular.ttf")))));
        fonts << FileURL::fromPath(path);
    }
    QList<Font> records;
    for (const QUrl& url : fonts) {
        ASSERT_TRUE(FontActivationService::shared().activate(url));
        Font font;
        font.fileURL = url;
        font.postScriptName = QStringLiteral("VantyrTestAlpha-Regular");
        records << font;
    }
    // Recorded as on, as the program records what it turns on.
    PersistenceService::shared().saveActivatedFonts(records, false, {});
    ASSERT_EQ(userFontLinks(), 12);

    Preferences::shared().setValue("deactivateOnQuit", true);
    ApplicationShell& shell = launch();
    shell.mainWindow()->namedAction(QStringLiteral("quitAction"))->trigger();
    // The backup comes first; the end waits for the deactivation.
    EXPECT_EQ(autoBackups(), QStringList{kAutoBackup});
    EXPECT_EQ(m_exits, 0);
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }));
    EXPECT_TRUE(FontActivationService::shared().activatedFonts().isEmpty());
    EXPECT_EQ(userFontLinks(), 0);
}

// SIGTERM and SIGINT sent to the real program end it through the same sequence.
TEST_F(QuitSequenceTest, QuitSignalsToTheRunningProgramWriteTheBackup)
{
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        QDir(backupsFolder()).removeRecursively();
        QProcess program;
        ASSERT_TRUE(vantyr::testing::startProgramUntilItAnswers(program));
        ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(autoBackups(), QStringList{kAutoBackup});
        EXPECT_EQ(favoritesInAutoBackup(), QStringList{m_favorite});
    }
}

// Nobody may be there to answer when the system ends the program: a signal or the session's end
// during an operation quits without the question, through the whole sequence.
TEST_F(QuitSequenceTest, TheSystemEndsTheProgramDuringAnOperationWithoutAsking)
{
    enum class Cause { terminateSignal, interruptSignal, sessionEnd };
    for (Cause cause : {Cause::terminateSignal, Cause::interruptSignal, Cause::sessionEnd}) {
        SCOPED_TRACE(int(cause));
        QDir(backupsFolder()).removeRecursively();
        m_exits = 0;
        ApplicationShell& shell = launch();
        int questions = 0;
        shell.delegate()->setOperationQuestion([&questions] {
            ++questions;
            return false;
        });
        shell.mainWindow()->content()->viewModel().setOperationProgress(
            FontLibraryViewModel::OperationProgress{QStringLiteral("Importing fonts..."), 1, 9});

        switch (cause) {
        case Cause::terminateSignal:
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
            break;
        case Cause::interruptSignal:
            ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
            break;
        case Cause::sessionEnd: {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            break;
        }
        }
        ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }));
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(favoritesInAutoBackup(), QStringList{m_favorite});
        m_shell.reset();
    }
}

// A quit the user asked for is waiting on the question when the system ends the program: the
// question goes and the quit goes ahead, once.
TEST_F(QuitSequenceTest, ASignalWhileTheQuestionIsOpenQuits)
{
    ApplicationShell& shell = launch();
    shell.mainWindow()->content()->viewModel().setOperationProgress(
        FontLibraryViewModel::OperationProgress{QStringLiteral("Exporting fonts..."), 1, 9});
    bool signalled = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&signalled] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!signalled && w->objectName() == QLatin1String("operationInProgressAlert") &&
                w->isVisible()) {
                signalled = true;
                ::kill(::getpid(), SIGTERM);
            }
        }
    });
    poll.start();
    shell.mainWindow()->namedAction(QStringLiteral("quitAction"))->trigger();
    EXPECT_TRUE(signalled);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(autoBackups(), QStringList{kAutoBackup});
}

namespace {

// The busy program importing `sources`, with what it printed so far.
struct BusyProgram {
    QProcess process;
    QByteArray output;

    explicit BusyProgram(const QStringList& sources)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VANTYR_BUSY_PROGRAM), sources);
    }
    bool printed(const QByteArray& text, int timeoutMs = 60000)
    {
        return waitUntil(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains(text);
            },
            timeoutMs);
    }
    // The titles of the operations it showed, each once, in the order shown.
    QStringList operationTitles()
    {
        output += process.readAllStandardOutput();
        QStringList titles;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("progress: ")) {
                const QString title = QString::fromUtf8(line.mid(10, line.lastIndexOf(' ') - 10));
                if (!titles.contains(title)) {
                    titles << title;
                }
            }
        }
        return titles;
    }
    // Ends it as the session's end does; true when it exited normally with 0 by itself.
    bool terminate()
    {
        if (::kill(pid_t(process.processId()), SIGTERM) != 0 || !process.waitForFinished(60000)) {
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

// The font files the saved activation list names, sorted.
QStringList recordedActivationPaths()
{
    const QUrl records =
        FileURL::fromPath(FileURL::path(PersistenceService::shared().appFolderURL()) +
                          QStringLiteral("/activated_fonts.json"));
    QStringList paths;
    for (const ActivatedFont& record :
         PersistenceService::shared().loadJSONActivatedFonts(records).value_or(
             QList<ActivatedFont>())) {
        paths << record.path;
    }
    paths.sort();
    return paths;
}

QStringList importedFiles()
{
    return QDir(FileURL::path(PersistenceService::shared().importedFontsFolderURL()))
        .entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The paths of the files in the import folder, sorted.
QStringList importedPaths()
{
    const QString folder = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    QStringList paths;
    for (const QString& name : importedFiles()) {
        paths << QDir::cleanPath(folder + QLatin1Char('/') + name);
    }
    paths.sort();
    return paths;
}

QStringList linkedPaths()
{
    QStringList paths = FontRegistry::shared().registeredPaths(FontScope::user);
    paths.sort();
    return paths;
}

} // namespace

// A named pipe called like a font, handed to the real program: nothing ever writes into it. The
// import counts it as failed without opening it for reading, imports the rest, and a later quit
// ends the program at once.
TEST_F(QuitSequenceTest, ANamedPipeAmongTheImportedFilesNeitherHangsTheImportNorTheQuit)
{
    const QByteArray font = vantyr::testing::readFile(alphaFixture());
    QDir().mkpath(env().path(QStringLiteral("incoming")));
    const QString pipe = env().path(QStringLiteral("incoming/x.ttf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString alpha = env().path(QStringLiteral("incoming/Alpha.ttf"));
    ASSERT_TRUE(vantyr::testing::writeFile(alpha, font));

    BusyProgram program({pipe, alpha});
    ASSERT_TRUE(program.process.waitForStarted(10000));
    ASSERT_TRUE(program.printed("busy"));
    ASSERT_TRUE(program.printed("idle: ")) << "the import waits on the pipe";
    const QByteArray message = program.output.mid(program.output.indexOf("idle: "));
    EXPECT_TRUE(message.contains("x.ttf")) << message.constData();
    EXPECT_FALSE(message.contains("Alpha.ttf")) << message.constData();
    EXPECT_TRUE(program.terminate());
    EXPECT_EQ(importedFiles(), QStringList{QStringLiteral("Alpha.ttf")});
}

// The real program gets SIGTERM, as at logout, while it imports many files: it asks nothing,
// saves its state, lets the import end and exits, leaving every imported file whole and no
// half-written copy under any name.
TEST_F(QuitSequenceTest, TerminatingTheProgramDuringAnImportEndsItWithWholeFiles)
{
    const QByteArray font = vantyr::testing::readFile(alphaFixture());
    const QStringList sources = alphaCopies(300);
    ASSERT_EQ(sources.size(), 300);
    BusyProgram program(sources);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    ASSERT_TRUE(program.printed("busy"));
    ASSERT_TRUE(waitUntil([] { return SingleInstance::forwardToRunningInstance({}, 500); }, 60000));
    EXPECT_TRUE(program.terminate());
    EXPECT_EQ(favoritesInAutoBackup(), QStringList{m_favorite});
    const QString imported = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    for (const QString& name : importedFiles()) {
        EXPECT_TRUE(name.startsWith(QLatin1String("Alpha-")) &&
                    name.endsWith(QLatin1String(".ttf")))
            << name.toStdString();
        EXPECT_EQ(vantyr::testing::readFile(imported + QLatin1Char('/') + name), font)
            << name.toStdString();
    }
}

// The real program gets SIGTERM, as at logout, once it has copied 100 of the 2,000 files it
// imports: it stops after the file it is on, and the next start shows every copy in the library,
// turned on as the finished import would have it.
TEST_F(QuitSequenceTest, TerminatingTheProgramDuringAnImportKeepsEveryCopyInTheLibrary)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    BusyProgram program(sources);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    ASSERT_TRUE(program.printed("busy"));
    ASSERT_TRUE(waitUntil([] { return importedFiles().size() >= 100; }, 600000));
    EXPECT_TRUE(program.terminate());
    ASSERT_EQ(program.operationTitles().size(), 1) << "the signal came after the import";

    const QStringList copied = importedPaths();
    ASSERT_FALSE(copied.isEmpty());
    // The links the import made as it copied are of fonts saved as on: the next start keeps them.
    const QStringList recordedAtEnd = recordedActivationPaths();
    for (const QString& path : linkedPaths()) {
        EXPECT_TRUE(recordedAtEnd.contains(path)) << qPrintable(path);
    }
    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    const auto inLibrary = [&] {
        for (const QString& path : copied) {
            if (!model.fontsByURL().contains(FileURL::fromPath(path))) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(inLibrary, 120000)) << "the copies are not in the library";
    EXPECT_TRUE(waitUntil([&] {
        return model.unrestoredActivationPaths.isEmpty() &&
               model.activatedFonts().size() == copied.size();
    })) << model.activatedFonts().size()
        << " of " << copied.size() << " copies are on";
    EXPECT_TRUE(linkedPaths() == copied);
    EXPECT_TRUE(recordedActivationPaths() == copied);
}

// The user closes the window while an import into a tag is under way and chooses "Quit anyway":
// the import stops after the file it is on, and what it copied is saved as the finished import
// would save it: in the import folder's source, in the tag and as turned on.
TEST_F(QuitSequenceTest, QuittingAnywayDuringAnImportRecordsWhatItCopied)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    const QList<QUrl> urls = fileURLs(sources);
    Preferences::shared().setValue("showMenuBarIcon", false);
    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    const std::optional<Tag> tag = model.createTag(QStringLiteral("incoming"));
    ASSERT_TRUE(tag);
    quitAnywayOnce(model, [](const FontLibraryViewModel::OperationProgress& progress) {
        return progress.current > 0;
    });
    // What the import folder holds and what is saved of it when the program would end.
    bool underWay = false;
    QStringList copied;
    QStringList sourcesSaved;
    QStringList tagged;
    QStringList recorded;
    shell.delegate()->setExitHandler([&] {
        ++m_exits;
        underWay = model.operationProgress().has_value();
        copied = importedPaths();
        PersistenceService& persistence = PersistenceService::shared();
        for (const SavedFolder& folder : persistence
                                             .loadJSONSavedFolders(FileURL::fromPath(
                                                 FileURL::path(persistence.appFolderURL()) +
                                                 QLatin1Char('/') + persistence.foldersFile))
                                             .value_or(QList<SavedFolder>())) {
            sourcesSaved << QDir::cleanPath(folder.path);
        }
        for (const Tag& saved : persistence.loadTags()) {
            for (const QUrl& url : saved.fontURLs) {
                tagged << FileURL::path(url);
            }
        }
        tagged.sort();
        recorded = recordedActivationPaths();
    });
    model.runImport(urls, true, {tag->id}, false);
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }, 600000));
    ASSERT_TRUE(underWay) << "the quit came after the import";
    ASSERT_FALSE(copied.isEmpty());
    EXPECT_LT(copied.size(), 2000);
    EXPECT_TRUE(sourcesSaved.contains(
        QDir::cleanPath(FileURL::path(PersistenceService::shared().importedFontsFolderURL()))));
    EXPECT_TRUE(tagged == copied) << tagged.size() << " of " << copied.size() << " are tagged";
    EXPECT_TRUE(recorded == copied) << recorded.size() << " of " << copied.size() << " are on";
    // Nothing is copied after the quit.
    vantyr::testing::settleBackgroundWork();
    EXPECT_TRUE(importedPaths() == copied);
}

// The real program is killed while it imports 2,000 fonts to turn on: while it copies them (the
// import links each file as soon as it has copied it), or while it turns them on afterwards. Links
// are made, none is recorded yet. The next start turns those fonts off again, so that no font is
// on for every program while the library shows it off.
void QuitSequenceTest::killDuringALargeImport(bool duringActivation)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    BusyProgram program(sources);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    if (duringActivation) {
        ASSERT_TRUE(program.printed("progress: Activating fonts...", 600000));
    } else {
        ASSERT_TRUE(waitUntil([] { return userFontLinks() > 0; }, 600000));
    }
    ::kill(pid_t(program.process.processId()), SIGKILL);
    ASSERT_TRUE(program.process.waitForFinished(60000));
    program.output += program.process.readAllStandardOutput();
    if (!duringActivation) {
        ASSERT_FALSE(program.output.contains("progress: Activating fonts..."))
            << "the kill came after the import";
    }

    const QUrl records =
        FileURL::fromPath(FileURL::path(PersistenceService::shared().appFolderURL()) +
                          QStringLiteral("/activated_fonts.json"));
    const qsizetype recorded = PersistenceService::shared()
                                   .loadJSONActivatedFonts(records)
                                   .value_or(QList<ActivatedFont>())
                                   .size();
    const int linked = userFontLinks();
    ASSERT_GT(linked, 0);
    ASSERT_LT(recorded, linked) << "the kill came after the activation was recorded";

    launch();
    EXPECT_EQ(userFontLinks(), recorded);
    EXPECT_EQ(FontRegistry::shared().registeredPaths(FontScope::user).size(), recorded);
}

TEST_F(QuitSequenceTest, AKillDuringALargeImportLeavesNoFontOnThatTheLibraryShowsOff)
{
    killDuringALargeImport(false);
}

TEST_F(QuitSequenceTest, AKillDuringALargeActivationLeavesNoFontOnThatTheLibraryShowsOff)
{
    killDuringALargeImport(true);
}

// The real program gets SIGTERM, as at logout, while it turns on 2,000 fonts it imported: it ends
// with the saved list naming exactly the fonts it linked for every program, and the next start
// keeps all of them on.
TEST_F(QuitSequenceTest, TerminatingTheProgramDuringALargeActivationKeepsWhatItTurnedOn)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    BusyProgram program(sources);
    ASSERT_TRUE(program.process.waitForStarted(10000));
    ASSERT_TRUE(program.printed("progress: Activating fonts...", 600000));
    EXPECT_TRUE(program.terminate());
    program.output += program.process.readAllStandardOutput();
    ASSERT_FALSE(program.output.contains("idle: ")) << "the signal came after the activation";

    const QStringList recorded = recordedActivationPaths();
    EXPECT_FALSE(recorded.isEmpty());
    const QStringList linked = FontRegistry::shared().registeredPaths(FontScope::user);
    EXPECT_EQ(linked.size(), recorded.size());
    EXPECT_TRUE(linked == recorded);

    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    ASSERT_TRUE(waitUntil([&] {
        return model.unrestoredActivationPaths.isEmpty() &&
               model.activatedFonts().size() == recorded.size();
    }));
    EXPECT_TRUE(FontRegistry::shared().registeredPaths(FontScope::user) == recorded);
    EXPECT_TRUE(recordedActivationPaths() == recorded);
}

// The user closes the window while many fonts go on (`activate`) or off and chooses "Quit
// anyway" once the run has handled its first fonts: the saved list and the links tell the same when
// the program ends. With "deactivateOnQuit" every link goes at the quit, and the list keeps what
// was on when the quit began, for the next start.
void QuitSequenceTest::quitAnywayDuringALargeRun(bool activate, bool deactivateOnQuit)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    const QList<QUrl> urls = fileURLs(sources);
    Preferences::shared().setValue("showMenuBarIcon", false);
    Preferences::shared().setValue("deactivateOnQuit", deactivateOnQuit);
    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    if (!activate) {
        // Everything imported is on; the run turns it off again.
        model.importFonts(urls, std::nullopt);
        ASSERT_TRUE(waitUntil(
            [&] { return !model.operationProgress() && model.activatedFonts().size() == 2000; },
            600000));
    }
    const QString title =
        activate ? QStringLiteral("Activating fonts...") : QStringLiteral("Deactivating fonts...");
    quitAnywayOnce(model, [title](const FontLibraryViewModel::OperationProgress& progress) {
        return progress.title == title && progress.current > 0;
    });
    bool underWay = false;
    QStringList recordedAtExit;
    QStringList linkedAtExit;
    shell.delegate()->setExitHandler([&] {
        ++m_exits;
        underWay = model.operationProgress().has_value();
        recordedAtExit = recordedActivationPaths();
        linkedAtExit = FontRegistry::shared().registeredPaths(FontScope::user);
    });
    if (activate) {
        model.importFonts(urls, std::nullopt);
    } else {
        model.setActivation(false, model.activatedFonts().values());
    }
    ASSERT_TRUE(waitUntil([&] { return m_exits == 1; }, 600000));
    ASSERT_TRUE(underWay) << "the quit came after the run";
    if (deactivateOnQuit) {
        // Every font was linked when the quit came in the run's second half.
        EXPECT_TRUE(linkedAtExit.isEmpty());
        EXPECT_EQ(recordedAtExit.size(), 2000);
        EXPECT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
        return;
    }
    EXPECT_EQ(linkedAtExit.size(), recordedAtExit.size());
    EXPECT_TRUE(linkedAtExit == recordedAtExit);
    EXPECT_NE(recordedAtExit.size(), activate ? 0 : 2000);
}

// The real program is killed while it turns off 2,000 fonts (with `how`, as the settings'
// "Deactivate All Fonts" or a batch action does), half of their links or more gone (the link
// folders it took out whole may still wait for their links to be removed): the saved list names
// no font whose link is gone, and the next start keeps those off, with the list and the links
// telling the same, and removes what the run left. With `toggle`, one more font is turned on on its
// own once the run has removed its first links, which saves the list again, and the kill comes
// after the run's next step: that font stays on, and still no font turned off is saved as on.
void QuitSequenceTest::killDuringALargeDeactivation(const QString& how, bool toggle)
{
    const QStringList sources = alphaCopies(2001);
    ASSERT_EQ(sources.size(), 2001);
    const QString toggled = sources.last();
    QStringList arguments{how};
    if (toggle) {
        arguments << QStringLiteral("--toggle") << toggled;
    }
    BusyProgram program(arguments + sources.mid(0, 2000));
    ASSERT_TRUE(program.process.waitForStarted(10000));
    ASSERT_TRUE(program.printed("deactivating", 600000));
    ASSERT_EQ(linkedPaths().size(), 2000);
    if (toggle) {
        ASSERT_TRUE(program.printed("toggled", 600000));
    }
    ASSERT_TRUE(program.printed("paused", 600000));
    ::kill(pid_t(program.process.processId()), SIGKILL);
    ASSERT_TRUE(program.process.waitForFinished(60000));
    program.output += program.process.readAllStandardOutput();
    ASSERT_TRUE(program.output.contains("paused under way")) << "the kill came after the run";

    const QStringList linked = linkedPaths();
    const QStringList recorded = recordedActivationPaths();
    QSet<QString> namedWithoutLink(recorded.begin(), recorded.end());
    namedWithoutLink.subtract(QSet<QString>(linked.begin(), linked.end()));
    EXPECT_TRUE(namedWithoutLink.isEmpty())
        << namedWithoutLink.size() << " fonts turned off are saved as on";
    if (toggle) {
        // The imported copies live in the import folder; the toggled file where it was made.
        EXPECT_TRUE(recorded.contains(QDir::cleanPath(toggled))) << "the font turned on is off";
    }

    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    ASSERT_TRUE(waitUntil([&] {
        return model.unrestoredActivationPaths.isEmpty() &&
               model.activatedFonts().size() == recorded.size() &&
               linkedPaths().size() == recorded.size();
    })) << linkedPaths().size()
        << " links, " << recorded.size() << " saved";
    EXPECT_TRUE(linkedPaths() == recorded);
    EXPECT_TRUE(recordedActivationPaths() == recorded);
    const QDir links(FontRegistry::userFolder());
    EXPECT_TRUE(waitUntil([&links] {
        return links.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QStringLiteral(".vantyr-off-"))
            .isEmpty();
    })) << "link folders taken out by the run are left";
}

TEST_F(QuitSequenceTest, AKillDuringDeactivateAllKeepsOffWhatWasTurnedOff)
{
    killDuringALargeDeactivation(QStringLiteral("--then-deactivate-all"));
}

TEST_F(QuitSequenceTest, AKillDuringALargeDeactivationKeepsOffWhatWasTurnedOff)
{
    killDuringALargeDeactivation(QStringLiteral("--then-deactivate"));
}

// While "Deactivate All Fonts" turns 2,000 fonts off, once its first links are gone the session
// asks the program to save and keeps it running (the save a quit makes, which names the fonts as
// their links stand): the run goes on, and once it has removed more links the saved list still
// names none whose link is gone.
TEST_F(QuitSequenceTest, ASaveForTheSessionDuringDeactivateAllLeavesNoFontTurnedOffSavedAsOn)
{
    const QStringList sources = alphaCopies(2000);
    ASSERT_EQ(sources.size(), 2000);
    Preferences::shared().setValue("showMenuBarIcon", false);
    ApplicationShell& shell = launch();
    FontLibraryViewModel& model = shell.mainWindow()->content()->viewModel();
    model.importFonts(fileURLs(sources), std::nullopt);
    ASSERT_TRUE(waitUntil(
        [&] { return !model.operationProgress() && model.activatedFonts().size() == 2000; },
        600000));

    // Looked at between the steps, on every turn of the event loop.
    bool saved = false;
    bool checked = false;
    qsizetype linkedAtSave = -1;
    QSet<QString> namedWithoutLink;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, &model, [&] {
        const QStringList linked = linkedPaths();
        if (!saved && linked.size() < 2000) {
            NotificationCenter::shared().post(Notifications::applicationWillTerminate);
            saved = true;
            linkedAtSave = linkedPaths().size();
        } else if (saved && (linked.size() < linkedAtSave || !model.operationProgress())) {
            const QStringList recorded = recordedActivationPaths();
            namedWithoutLink = QSet<QString>(recorded.begin(), recorded.end());
            namedWithoutLink.subtract(QSet<QString>(linked.begin(), linked.end()));
            checked = true;
            watch.stop();
        }
    });
    watch.start();
    NotificationCenter::shared().post(Notifications::deactivateAllFontsRequested);
    ASSERT_TRUE(waitUntil([&] { return checked; }, 600000));
    EXPECT_TRUE(namedWithoutLink.isEmpty())
        << namedWithoutLink.size() << " fonts turned off are saved as on";
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }, 600000));
    EXPECT_TRUE(linkedPaths().isEmpty());
    EXPECT_TRUE(recordedActivationPaths().isEmpty());
}

TEST_F(QuitSequenceTest, AFontTurnedOnDuringDeactivateAllSavesNoFontTurnedOffAsOn)
{
    killDuringALargeDeactivation(QStringLiteral("--then-deactivate-all"), true);
}

TEST_F(QuitSequenceTest, QuittingAnywayDuringALargeActivationKeepsTheListAndTheLinksAgreeing)
{
    quitAnywayDuringALargeRun(true);
}

TEST_F(QuitSequenceTest, QuittingAnywayDuringALargeDeactivationKeepsTheListAndTheLinksAgreeing)
{
    quitAnywayDuringALargeRun(false);
}

TEST_F(QuitSequenceTest, QuittingDuringALargeActivationWithDeactivationOnQuitKeepsTheList)
{
    quitAnywayDuringALargeRun(true, true);
}
