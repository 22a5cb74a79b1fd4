// The main window and its library model: one model per window, the menu commands on it, and the
// overlay and alert that follow it. Real models on real font files in the test's home.
#include "ShellTestSupport.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "support/Screenshots.h"
#include "system/SingleInstance.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

using namespace vantyr;
using vantyr::testing::waitUntil;

namespace {

void trigger(MainWindow& window, ShortcutAction action)
{
    QAction* a = window.actionFor(action);
    ASSERT_TRUE(a->isEnabled()) << ShortcutActions::title(action);
    a->trigger();
}

// Answers the next folder panel with `folder`, or cancels it for an empty path; records what it
// showed.
struct FolderPanelAnswer {
    QString title;
    QString acceptLabel;
    int shown = 0;
};
QTimer* answerFolderPanel(const QString& folder, FolderPanelAnswer* seen)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(w);
            if (!panel || panel->objectName() != QLatin1String("folderPanel") ||
                !panel->isVisible()) {
                continue;
            }
            poll->deleteLater();
            ++seen->shown;
            seen->title = panel->windowTitle();
            seen->acceptLabel = panel->labelText(QFileDialog::Accept);
            if (folder.isEmpty()) {
                panel->reject();
                return;
            }
            // Typed into the name field, as a user would. selectFile() would leave the field
            // alone once it has the focus, which the panel gets a moment after it shows, and
            // the panel would then answer with the folder it shows instead.
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "the folder panel has no name field";
                panel->reject();
                return;
            }
            name->setText(folder);
            QMetaObject::invokeMethod(panel, "accept");
            return;
        }
    });
    poll->start();
    return poll;
}

// Every thread of the pools that the library's rebuild runs on kept busy until release(): the
// rebuild, and whatever it reads of the data files, waits.
class HeldPools {
public:
    HeldPools()
    {
        for (tasks::Priority priority :
             {tasks::Priority::userInitiated, tasks::Priority::scanning}) {
            QThreadPool& pool = tasks::pool(priority);
            for (int i = 0; i < pool.maxThreadCount(); ++i) {
                pool.start([this] {
                    m_started.release();
                    m_gate.acquire();
                });
                ++m_held;
            }
        }
        m_started.acquire(m_held);
    }
    ~HeldPools() { release(); }
    void release() { m_gate.release(std::exchange(m_held, 0)); }

private:
    QSemaphore m_started;
    QSemaphore m_gate;
    int m_held = 0;
};

} // namespace

class ContentViewModelTest : public ShellTest {
protected:
    // A source folder with the three test faces, loaded into the window's library.
    QList<Font> loadLibrary(FontLibraryViewModel& model)
    {
        model.addFolder(FileURL::fromFolderPath(testFacesFolder()));
        EXPECT_TRUE(waitUntil([&] { return model.allFontsCache().size() == 3; }, 60000));
        QList<Font> fonts = model.allFontsCache();
        std::sort(fonts.begin(), fonts.end(),
                  [](const Font& a, const Font& b) { return a.postScriptName < b.postScriptName; });
        return fonts;
    }
};

TEST_F(ContentViewModelTest, EachWindowKeepsOneModelForItsLife)
{
    auto first = std::make_unique<MainWindow>();
    MainWindow second;
    FontLibraryViewModel* model = &first->content()->viewModel();
    EXPECT_NE(model, &second.content()->viewModel());
    first->show();
    first->hide();
    first->show();
    first->content()->toggleSidebar();
    EXPECT_EQ(&first->content()->viewModel(), model);
    // Files that fail to save reach the window built last.
    ASSERT_TRUE(PersistenceService::shared().onSaveError);
    PersistenceService::shared().onSaveError(QStringLiteral("disk full"));
    EXPECT_EQ(second.content()->viewModel().errorMessage(), QStringLiteral("disk full"));
    EXPECT_FALSE(model->errorMessage());
    // The model goes with its window.
    QPointer<FontLibraryViewModel> watched(model);
    first.reset();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ContentViewModelTest, NavigationViewAndSizeCommandsActOnEachWindowsModel)
{
    MainWindow first;
    MainWindow second;
    FontLibraryViewModel& model = first.content()->viewModel();
    FontLibraryViewModel& other = second.content()->viewModel();

    struct SelectionCase {
        ShortcutAction action;
        SidebarSelection expected;
    };
    for (const SelectionCase& c :
         {SelectionCase{ShortcutAction::showFavorites, SidebarSelection::favorites()},
          SelectionCase{ShortcutAction::showActivated, SidebarSelection::activated()},
          SelectionCase{ShortcutAction::showAllFonts, SidebarSelection::allFonts()}}) {
        trigger(first, c.action);
        EXPECT_EQ(model.selection(), c.expected) << ShortcutActions::title(c.action);
        EXPECT_EQ(other.selection(), c.expected) << ShortcutActions::title(c.action);
    }

    // The view modes go round in four steps and the last one is kept for the next start.
    model.setViewMode(ViewMode::gallery);
    other.setViewMode(ViewMode::gallery);
    QList<ViewMode> modes;
    for (int i = 0; i < 4; ++i) {
        second.actionFor(ShortcutAction::toggleViewMode)->trigger();
        modes << model.viewMode();
    }
    EXPECT_EQ(modes, (QList<ViewMode>{ViewMode::grid, ViewMode::list, ViewMode::paragraph,
                                      ViewMode::gallery}));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("defaultViewMode")), "gallery");

    struct SizeCase {
        ShortcutAction action;
        double from, to;
    };
    // A step is 4 points; the steps stop at the ends of the preview size.
    constexpr double smallest = PreviewSettings::smallestFontSize;
    constexpr double largest = PreviewSettings::largestFontSize;
    for (const SizeCase& c :
         {SizeCase{ShortcutAction::increaseFontSize, 28, 32},
          SizeCase{ShortcutAction::increaseFontSize, largest - 2, largest},
          SizeCase{ShortcutAction::increaseFontSize, largest, largest},
          SizeCase{ShortcutAction::increaseFontSize, largest + 10, largest},
          SizeCase{ShortcutAction::decreaseFontSize, smallest + 2, smallest},
          SizeCase{ShortcutAction::decreaseFontSize, smallest, smallest},
          SizeCase{ShortcutAction::decreaseFontSize, smallest - 12, smallest}}) {
        model.setFontSize(c.from);
        trigger(first, c.action);
        EXPECT_EQ(model.fontSize(), c.to) << ShortcutActions::title(c.action) << " " << c.from;
        EXPECT_EQ(model.gridMetricsFontSize(), c.to);
    }
}

TEST_F(ContentViewModelTest, FontCommandsActOnTheSelectedFonts)
{
    MainWindow window;
    window.show();
    FontLibraryViewModel& model = window.content()->viewModel();
    const QList<Font> fonts = loadLibrary(model);
    ASSERT_EQ(fonts.size(), 3);

    // Nothing selected: the font commands do nothing and open no panel. A panel would be open
    // while the command runs, so a look right after it is enough.
    FolderPanelAnswer panel;
    model.setSelectedFonts({});
    trigger(window, ShortcutAction::activateFont);
    trigger(window, ShortcutAction::toggleFavorite);
    QTimer* unanswered = answerFolderPanel(QString(), &panel);
    trigger(window, ShortcutAction::exportFont);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(panel.shown, 0);
    EXPECT_FALSE(window.findChild<QFileDialog*>(QStringLiteral("folderPanel")));
    delete unanswered;
    EXPECT_TRUE(model.activatedFonts().isEmpty());
    EXPECT_TRUE(model.favoriteFonts().isEmpty());

    // One of three on: all go on; all on: all go off.
    model.activateFont(fonts[1]);
    ASSERT_TRUE(model.isActivated(fonts[1]));
    model.setSelectedFonts(fonts);
    trigger(window, ShortcutAction::activateFont);
    for (const Font& font : fonts) {
        EXPECT_TRUE(model.isActivated(font)) << font.postScriptName.toStdString();
    }
    trigger(window, ShortcutAction::activateFont);
    for (const Font& font : fonts) {
        EXPECT_FALSE(model.isActivated(font)) << font.postScriptName.toStdString();
    }

    // The same for favourites.
    model.setFavorite(true, {fonts[0]});
    trigger(window, ShortcutAction::toggleFavorite);
    EXPECT_EQ(model.favoriteFonts().size(), 3);
    trigger(window, ShortcutAction::toggleFavorite);
    EXPECT_TRUE(model.favoriteFonts().isEmpty());

    // Export asks for a folder in the window's panel with the model's texts, and copies there.
    const QString out = env().path(QStringLiteral("Exported"));
    QDir().mkpath(out);
    answerFolderPanel(out, &panel);
    trigger(window, ShortcutAction::exportFont);
    ASSERT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.title, "Choose destination folder for export");
    EXPECT_EQ(panel.acceptLabel, "Export");
    ASSERT_TRUE(waitUntil([&] { return QDir(out).entryList(QDir::Files).size() == 3; }));
    // Cancelling the panel exports nothing.
    QDir(out).removeRecursively();
    answerFolderPanel(QString(), &panel);
    trigger(window, ShortcutAction::exportFont);
    EXPECT_EQ(panel.shown, 2);
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ContentViewModelTest, OverlayFollowsTheModelsOperationInTheInterfaceLanguage)
{
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    ContentView* content = window.content();
    FontLibraryViewModel& model = content->viewModel();
    EXPECT_FALSE(content->progressOverlay());

    model.setOperationProgress(
        FontLibraryViewModel::OperationProgress{L("Exporting fonts..."), 2, 8});
    ASSERT_TRUE(content->progressOverlay());
    EXPECT_EQ(content->progressOverlay()->titleText(), "Exporting fonts...");
    EXPECT_EQ(content->progressOverlay()->countText(), "2 of 8");
    EXPECT_TRUE(AppState::shared().operationInProgress());
    model.setOperationProgress(std::nullopt);
    EXPECT_FALSE(content->progressOverlay());
    EXPECT_FALSE(AppState::shared().operationInProgress());

    // An import started in Russian shows its title in Russian until it ends.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    const QString file = env().path(QStringLiteral("Downloads/VantyrTestAlpha-Regular.ttf"));
    ASSERT_TRUE(vantyr::testing::writeFile(
        file, vantyr::testing::readFile(vantyr::testing::fixturePath(
                  QStringLiteral("activation/VantyrTestAlpha-Regular.ttf")))));
    model.importFonts({FileURL::fromPath(file)}, std::nullopt);
    ASSERT_TRUE(content->progressOverlay());
    EXPECT_EQ(content->progressOverlay()->titleText(), QStringLiteral("Импорт шрифтов..."));
    EXPECT_EQ(content->progressOverlay()->countText(), QStringLiteral("0 из 1"));
    ASSERT_TRUE(waitUntil([&] { return !content->progressOverlay(); }, 60000));
    EXPECT_FALSE(AppState::shared().operationInProgress());
}

// A font file whose name is not UTF-8 (here "Пример.ttf" as an old archiver writes it, in the
// Windows Cyrillic code page) stays out of the library: the window tells, in its language, how
// many files of which folder and why.
TEST_F(ContentViewModelTest, FontFilesWithNamesThatAreNotUtf8AreToldOfInTheWindow)
{
    QFile font(vantyr::testing::fixturePath("activation/VantyrTestAlpha-Regular.ttf"));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QByteArray bytes = font.readAll();
    for (const auto& [language, start] :
         {std::pair{AppLanguage::english, "Font files left out of the library in the folder “"},
          std::pair{AppLanguage::russian, "Файлов шрифтов из папки «"}}) {
        const QString code = appLanguageRawValue(language);
        SCOPED_TRACE(code.toStdString());
        LocalizationManager::shared().setCurrentLanguage(language);
        const QString folder = env().path("Old Archive " + code);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray name = QFile::encodeName(folder) + "/\xcf\xf0\xe8\xec\xe5\xf0.ttf";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);

        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.content()->viewModel().addFolder(FileURL::fromFolderPath(folder));
        // The folder of the run before is still a source: its new window tells of it too, on a
        // line of its own.
        const QString told = QString::fromUtf8(start) + folder;
        auto toldLine = [&]() -> QString {
            QMessageBox* alert = window.content()->errorAlert();
            for (const QString& line :
                 alert ? alert->informativeText().split('\n') : QStringList()) {
                if (line.startsWith(told)) {
                    return line;
                }
            }
            return QString();
        };
        ASSERT_TRUE(waitUntil([&] { return !toldLine().isEmpty(); }, 60000));
        // Which file, with the bytes that are no UTF-8 written out.
        EXPECT_TRUE(toldLine().contains(": 1 (\\xCF\\xF0\\xE8\\xEC\\xE5\\xF0.ttf). "))
            << toldLine().toStdString();
        QMessageBox* alert = window.content()->errorAlert();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        vantyr::testing::saveScreenshot(alert->grab().toImage(), "undecodable-names-alert-" + code);
        QTest::keyClick(alert, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return window.content()->errorAlert() == nullptr; }));
        EXPECT_FALSE(window.content()->viewModel().errorMessage());
    }
}

// Everything the start set aside is told in the alert the window opens with as it shows: damaged
// data files, one of them a file that only the library's rebuild reads, on a worker, which on a
// large library comes seconds later (it is held here until the alert is up), the fontconfig
// fragment and the instance socket, found before the window was made, each once.
TEST_F(ContentViewModelTest, WhatTheStartSetAsideIsToldInOneAlertAsTheWindowShows)
{
    const QString data = FileURL::path(PersistenceService::shared().appFolderURL());
    const QString faces = testFacesFolder();
    ASSERT_TRUE(vantyr::testing::writeFile(
        data + "/folders.json",
        QStringLiteral("[{\"path\": \"%1\", \"isPaused\": false}]").arg(faces).toUtf8()));
    ASSERT_TRUE(vantyr::testing::writeFile(data + "/tags.json", "{broken"));
    ASSERT_TRUE(vantyr::testing::writeFile(data + "/category_overrides.json", "{broken"));
    // What the start finds before the window is made, as the program's start looks.
    ASSERT_TRUE(QDir().mkpath(FontRegistry::sessionConfigFile()));
    ASSERT_TRUE(FontRegistry::checkSessionConfig());
    ASSERT_TRUE(QDir().mkpath(SingleInstance::socketPath()));
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());

    HeldPools held;
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ASSERT_TRUE(
        waitUntil([&] { return content->errorAlert() && content->errorAlert()->isVisible(); }));
    const QStringList told = content->errorAlert()->informativeText().split('\n');
    const QStringList starts{
        "Font settings file 60-vantyr.conf was damaged. Saved as 60-vantyr.conf.corrupted-",
        "instance.sock in the runtime folder was not Vantyr's instance socket. Saved as "
        "instance.sock.corrupted-",
        "Data file tags.json was corrupted. Saved as tags.json.corrupted-",
        "Data file category_overrides.json was corrupted. Saved as "
        "category_overrides.json.corrupted-"};
    EXPECT_EQ(told.size(), starts.size()) << told.join('\n').toStdString();
    for (const QString& start : starts) {
        EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                [&](const QString& line) { return line.startsWith(start); }),
                  1)
            << start.toStdString();
    }

    // The rebuild reads the user's categories afresh and finds nothing more to tell.
    held.release();
    ASSERT_TRUE(waitUntil([&] { return content->viewModel().allFontsCache().size() == 3; }, 60000));
    vantyr::testing::settleBackgroundWork();
    ASSERT_TRUE(content->errorAlert());
    EXPECT_EQ(content->errorAlert()->informativeText().split('\n'), told);
}

TEST_F(ContentViewModelTest, ErrorAlertShowsTheModelsMessageUntilItIsDismissed)
{
    MainWindow window;
    ContentView* content = window.content();
    FontLibraryViewModel& model = content->viewModel();

    // A message from before the window is on screen waits for it.
    model.setErrorMessage(QStringLiteral("tags.json was damaged"));
    EXPECT_FALSE(content->errorAlert());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return content->errorAlert() != nullptr; }));
    EXPECT_EQ(content->errorAlert()->text(), "Error");
    EXPECT_EQ(content->errorAlert()->informativeText(), "tags.json was damaged");
    EXPECT_EQ(content->errorAlert()->windowTitle(), "Error");

    // A second message joins the shown alert instead of opening another.
    model.setErrorMessage(QStringLiteral("tags.json was damaged\nfolders.json was damaged"));
    EXPECT_EQ(content->errorAlert()->informativeText(),
              "tags.json was damaged\nfolders.json was damaged");
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);

    // OK clears the message; so does closing the alert any other way.
    content->errorAlert()->buttons().first()->click();
    EXPECT_FALSE(model.errorMessage());
    ASSERT_TRUE(waitUntil([&] { return content->errorAlert() == nullptr; }));
    model.setErrorMessage(QStringLiteral("Exported 3 fonts. Failed: 1"));
    ASSERT_TRUE(content->errorAlert());
    content->errorAlert()->reject();
    EXPECT_FALSE(model.errorMessage());

    // A message the model withdraws takes its alert with it.
    model.setErrorMessage(QStringLiteral("Wait for the current operation to finish"));
    ASSERT_TRUE(content->errorAlert());
    QPointer<QMessageBox> alert = content->errorAlert();
    model.setErrorMessage(std::nullopt);
    EXPECT_TRUE(!alert || !alert->isVisible());
}

TEST_F(ContentViewModelTest, ArrowKeysWalkTheModelsCardsAndSidebar)
{
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    ContentView* content = window.content();
    FontLibraryViewModel& model = content->viewModel();
    ASSERT_EQ(loadLibrary(model).size(), 3);
    model.setSelection(SidebarSelection::allFonts());
    ASSERT_TRUE(waitUntil([&] { return model.cachedFamilyCards().size() == 3; }));
    const QList<FontFamily> cards = model.cachedFamilyCards();
    EXPECT_EQ(model.keyboardSidebarWidth(), 220);
    content->setSidebarWidth(240);
    EXPECT_EQ(model.keyboardSidebarWidth(), 240);

    QWidget* grid = content->gridPane();
    auto clickAtWindowX = [&](int x) {
        QWidget* target = window.childAt(x, 300);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, QPoint(x, 300)));
    };
    auto selectedFamily = [&] {
        return model.selectedFonts().size() == 1 ? model.selectedFonts().first().familyName
                                                 : QString();
    };

    // In the font area the arrows step through the cards, starting at the first.
    clickAtWindowX(600);
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::grid);
    model.setSelectedFonts({});
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(selectedFamily(), cards[0].name);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(selectedFamily(), cards[1].name);
    EXPECT_EQ(model.scrollToFontID(), model.selectedFonts().first().id());
    // In the list the table keeps its arrows.
    model.setViewMode(ViewMode::list);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(selectedFamily(), cards[1].name);
    model.setViewMode(ViewMode::grid);

    // A click in the sidebar sends up and down through its rows, left and right nowhere: the
    // window's arrows, while the keyboard is in no control that walks its own (the sidebar's list,
    // which the click gave it, does).
    clickAtWindowX(100);
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::sidebar);
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    const QList<SidebarSelection> rows = model.navigableSidebarItems();
    ASSERT_GE(rows.size(), 2);
    ASSERT_EQ(rows[0], SidebarSelection::allFonts());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(model.selection(), rows[1]);
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(model.selection(), rows[0]);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(model.selection(), rows[0]);
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::sidebar);
}
