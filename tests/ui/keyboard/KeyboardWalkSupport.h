#pragma once

#include "../app/ShellTestSupport.h"
#include "KeyboardWalker.h"

#include "autoactivation/AutoActivationAppFilter.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "fonts/CoverFiles.h"
#include "googlefonts/GoogleFontsCatalog.h"
#include "googlefonts/GoogleFontsService.h"
#include "persistence/PersistenceService.h"
#include "support/DebianFonts.h"
#include "support/LocalHttpServer.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "system/Preferences.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"
#include "ui/sidebar/SidebarView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

// Every worker of the pool of `priority` kept busy until this goes: work the program starts there
// meanwhile waits, as it does on a machine that is slow to give it.
class HeldPool {
public:
    explicit HeldPool(vantyr::tasks::Priority priority)
        : m_pool(vantyr::tasks::pool(priority))
    {
        const int workers = m_pool.maxThreadCount();
        for (int i = 0; i < workers; ++i) {
            m_pool.start([this] {
                m_started.release();
                m_release.acquire();
                m_left.release();
            });
        }
        m_started.acquire(workers);
        m_workers = workers;
    }
    ~HeldPool()
    {
        m_release.release(m_workers);
        m_left.acquire(m_workers);
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    QThreadPool& m_pool;
    QSemaphore m_started;
    QSemaphore m_release;
    QSemaphore m_left;
    int m_workers = 0;
};

// What the states of the keyboard walk start from: the program as it starts for a user whose
// library (fonts of a few families, one of them variable, one with cover images, one kept in two
// files, a tag and a sample of their own) was there before, on an X server of the test's own.
class KeyboardWalk : public ShellTest,
                     public ::testing::WithParamInterface<std::tuple<int, std::string>> {
public:
    struct Start {
        bool library = true;
        vantyr::ViewMode mode = vantyr::ViewMode::grid;
        QSize size = QSize(1600, 1000);
        bool detailPanel = false;
        // The font files of these Debian packages beside the library's own, in "More" (and a
        // second copy of each in "More copy", which makes each a duplicate): a library longer
        // than a screen. Only the files whose names match `moreFiles`.
        QStringList morePackages = {};
        QString moreFiles = QStringLiteral(".*");
        bool twice = false;
        // Half the catalogue's families fail to download (the local server answers 500).
        bool failingGoogle = false;
    };

    // Names the state and chooses the language before anything is made.
    void prepare(const QString& state, const std::string& language)
    {
        m_state = state;
        m_russian = language == "ru";
        m_stateLabel = QStringLiteral("%1 (%2)").arg(state, QString::fromStdString(language));
        vantyr::Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                               QString::fromStdString(language));
        vantyr::LocalizationManager::shared().resetForTesting();
        // The desktop's programs, which Settings' Auto-Activation lists: the test's own.
        env().installFixtureApplications();
    }

    // Starts the program as its user starts it, and waits until it is at rest.
    void launch(Start start)
    {
        using namespace vantyr;
        m_start = start;
        Preferences& preferences = Preferences::shared();
        preferences.setValue(QStringLiteral("defaultViewMode"), rawValue(start.mode));
        preferences.setValue(QStringLiteral("viewMode"), rawValue(start.mode));
        preferences.setValue(QStringLiteral("detailPanelWidth"), start.detailPanel ? 320.0 : 0.0);
        writeCatalogue(start.failingGoogle);
        if (start.library) {
            makeLibrary();
            addMore(start);
        }
        m_shell = std::make_unique<ApplicationShell>();
        m_shell->launch({});
        MainWindow& w = window();
        w.resize(start.size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(vantyr::testing::activateWindow(w.windowHandle()));
        waitIdle();
    }

    // The view mode `mode`, reached from the one shown with the window's Ctrl+\\, which steps
    // through them.
    void switchMode(vantyr::ViewMode mode)
    {
        for (int i = 0; i < 4 && model().viewMode() != mode; ++i) {
            walker().press(Qt::Key_Backslash, Qt::ControlModifier);
            waitIdle();
        }
        ASSERT_EQ(model().viewMode(), mode);
    }

    // A start in the grid with the library, a switch to `mode`, the first key, the walk of the
    // window and a rescan while the keyboard is in the font area.
    void walkLibrary(Start start)
    {
        const vantyr::ViewMode mode = start.mode;
        start.mode = vantyr::ViewMode::grid;
        launch(start);
        switchMode(mode);
        // The window opens with the keyboard in the sidebar's list, on its first row.
        firstKey(Qt::Key_Up);
        walker().walkAndCheck(&window());
        rescanFromTheFontArea();
    }

    // The first key of the walk, pressed where the keyboard is; chosen to leave the state as it
    // is. The ring shows from it on.
    void firstKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        walker().press(key, modifiers);
        waitIdle();
    }

    // Tab until the keyboard is in the font area, then a font file added to the watched source
    // folder, which the library reads again.
    void rescanFromTheFontArea()
    {
        using namespace vantyr;
        QWidget* area = gridView()->currentContentWidget();
        ASSERT_TRUE(area);
        // (The list's titles over its rows are a stop of their own.)
        const auto inArea = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == area || area->isAncestorOf(focus)) &&
                   !qobject_cast<QHeaderView*>(focus);
        };
        for (int i = 0; i < 60 && !inArea(); ++i) {
            walker().press(Qt::Key_Tab);
        }
        if (!inArea()) {
            walker().finding(QStringLiteral("the font area"), QStringLiteral("reached: Tab never "
                                                                             "comes to it"));
            return;
        }
        const QString added = libraryPath(QStringLiteral("Carlito-Regular.ttf"));
        walker().checkRebuild(
            QStringLiteral("a new file in the watched folder"),
            [&] {
                QFile::copy(
                    QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"),
                    added);
            },
            [&] {
                const QList<Font> all = model().allFontsCache();
                return std::any_of(
                           all.begin(), all.end(),
                           [&](const Font& f) { return FileURL::path(f.fileURL) == added; }) &&
                       !model().isScanningLibrary() && model().isFilteringIdle();
            });
    }

    // ---- what the user does ----

    // A click on the card `index` of the grid, on its title.
    void clickCard(int index, Qt::KeyboardModifiers modifiers = {})
    {
        vantyr::NativeCardItem* card = nullptr;
        ASSERT_TRUE(vantyr::testing::waitUntil([&] {
            card = gridView()->grid() ? gridView()->grid()->cardAt(index) : nullptr;
            return card && card->isVisible();
        }));
        vantyr::testing::clickThroughWindow(card, QPoint(10, 5), modifiers);
        vantyr::testing::walk::Walker::settle();
        waitIdle();
    }

    vantyr::ListTableView* list() const { return window().findChild<vantyr::ListTableView*>(); }

    // A click on the name of the list's row `row`.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        vantyr::ListTableView* table = nullptr;
        ASSERT_TRUE(vantyr::testing::waitUntil([&] {
            table = list();
            return table && table->isVisible() && table->rowRect(row).isValid();
        }));
        const QRect r = table->rowRect(row);
        const int x =
            table->header()->sectionViewportPosition(vantyr::ListCoordinator::nameColumn) + 12;
        vantyr::testing::clickThroughWindow(table->viewport(), QPoint(x, r.center().y()),
                                            modifiers);
        vantyr::testing::walk::Walker::settle();
        waitIdle();
    }

    // A click on a row of the sidebar.
    void clickSidebarRow(const QString& objectName)
    {
        QWidget* row = nullptr;
        ASSERT_TRUE(vantyr::testing::waitUntil([&] {
            row = sidebar()->findChild<QWidget*>(objectName);
            return row && row->isVisible();
        }));
        vantyr::testing::clickThroughWindow(row);
        vantyr::testing::walk::Walker::settle();
        waitIdle();
    }

    // The command `action` of the menu `menu` of the menu bar, chosen with F10, the arrows and
    // Return.
    void chooseFromMenuBar(const char* menu, const char* action)
    {
        QMenu* target = window().menuNamed(QString::fromLatin1(menu));
        QAction* item = window().namedAction(QString::fromLatin1(action));
        ASSERT_TRUE(target && item);
        walker().press(Qt::Key_F10);
        for (int i = 0; i < 10 && QApplication::activePopupWidget() != target; ++i) {
            ASSERT_TRUE(vantyr::testing::openMenu());
            walker().press(Qt::Key_Right);
        }
        ASSERT_EQ(vantyr::testing::openMenu(), target);
        for (int i = 0; i < 20 && target->activeAction() != item; ++i) {
            walker().press(Qt::Key_Down);
        }
        ASSERT_EQ(target->activeAction(), item);
        walker().press(Qt::Key_Return);
    }

    // Tab until `reached` holds; false (and a finding) when it never does.
    bool tabUntil(const QString& what, const std::function<bool(QWidget*)>& reached)
    {
        for (int i = 0; i < 80 && !reached(QApplication::focusWidget()); ++i) {
            if (!walker().press(Qt::Key_Tab)) {
                break;
            }
        }
        if (!reached(QApplication::focusWidget())) {
            walker().finding(what, QStringLiteral("reached: Tab never comes to it"));
            return false;
        }
        return true;
    }
    bool tabTo(const QWidget* target, const QString& what)
    {
        return target && tabUntil(what, [target](QWidget* w) { return w == target; });
    }

    vantyr::MainWindow& window() const { return *m_shell->mainWindow(); }
    vantyr::FontLibraryViewModel& model() const { return window().content()->viewModel(); }
    vantyr::FontGridView* gridView() const { return window().findChild<vantyr::FontGridView*>(); }
    vantyr::SidebarView* sidebar() const { return window().findChild<vantyr::SidebarView*>(); }

    vantyr::testing::walk::Walker& walker()
    {
        if (!m_walker) {
            QStringList samples;
            if (m_shell) {
                for (const vantyr::TextPreset& preset : model().textPresets()) {
                    samples << preset.text;
                }
                // The library's file names, which names of controls quote as they are.
                for (const vantyr::Font& font : model().allFontsCache()) {
                    samples << vantyr::FileURL::lastPathComponent(font.fileURL);
                }
                samples.removeDuplicates();
            }
            m_walker = std::make_unique<vantyr::testing::walk::Walker>(m_stateLabel, m_russian,
                                                                       keptNames(), samples);
            m_walker->setIdle([this] { waitIdle(); });
        }
        return *m_walker;
    }

    // The walk's report beside the screenshots, one file per state and language.
    void keepReport()
    {
        QFile file(vantyr::testing::screenshotFolder() +
                   QStringLiteral("/keyboard-walk-%1.txt")
                       .arg(QString(m_stateLabel).replace(QLatin1Char(' '), QLatin1Char('-'))));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(walker().report().toUtf8());
            file.write("\n");
        }
    }

    // Everything under way has ended: the library read, filtered and drawn.
    void waitIdle()
    {
        using namespace vantyr;
        if (!m_shell) {
            return;
        }
        ASSERT_TRUE(vantyr::testing::waitUntil(
            [&] {
                return !model().isScanningLibrary() && model().isFilteringIdle() &&
                       (!m_start.library || model().allFontsCache().size() >= kLibraryFaces);
            },
            60000));
        vantyr::testing::settleBackgroundWork();
        vantyr::testing::walk::Walker::settle();
    }

    // The cards of the Google Fonts catalogue on screen whose download failed, in the grid's
    // order; none while none has.
    QList<vantyr::GoogleCardItem*> failedGoogleCards() const
    {
        QList<vantyr::GoogleCardItem*> failed;
        auto* area = window().findChild<vantyr::GoogleCatalogArea*>();
        vantyr::FontCollectionGrid* grid = area ? area->grid() : nullptr;
        for (vantyr::NativeCardItem* card :
             grid ? grid->visibleCards() : QList<vantyr::NativeCardItem*>()) {
            auto* google = qobject_cast<vantyr::GoogleCardItem*>(card);
            if (google && google->displayState() == vantyr::GoogleCardItem::DisplayState::failed) {
                failed.append(google);
            }
        }
        return failed;
    }
    vantyr::GoogleCardItem* failedGoogleCard() const { return failedGoogleCards().value(0); }

    // The requests the catalogue's server had for the file of `family`.
    int googleFileRequests(const QString& family) const
    {
        return m_server->requestCount(QStringLiteral("/fonts/%1.ttf").arg(family));
    }

    // With the catalogue shown and a card failed: Tab to the catalogue, Home and the arrows to a
    // failed card, its file served from now on, and Enter; whether the card then shows its
    // family. Each step that fails is a finding.
    bool retryAFailedCardWithEnter()
    {
        auto* area = window().findChild<vantyr::GoogleCatalogArea*>();
        vantyr::FontCollectionGrid* grid = area ? area->grid() : nullptr;
        if (!grid || !tabTo(grid, QStringLiteral("the catalogue"))) {
            return false;
        }
        walker().press(Qt::Key_Home);
        QPointer<vantyr::GoogleCardItem> failed;
        for (int i = 0; i < 8 && !failed; ++i) {
            auto* current = qobject_cast<vantyr::GoogleCardItem*>(grid->currentCard());
            if (current &&
                current->displayState() == vantyr::GoogleCardItem::DisplayState::failed) {
                failed = current;
            } else {
                walker().press(Qt::Key_Right);
            }
        }
        if (!failed) {
            walker().finding(QStringLiteral("the catalogue"),
                             QStringLiteral("reached: the arrows never come to a failed card"));
            return false;
        }
        serveFailedFiles();
        walker().press(Qt::Key_Return);
        if (!vantyr::testing::waitUntil([&] {
                return failed &&
                       failed->displayState() == vantyr::GoogleCardItem::DisplayState::ready;
            })) {
            walker().finding(vantyr::testing::walk::stopOf(grid),
                             QStringLiteral("reached: Enter on the failed card does not retry"));
            return false;
        }
        return true;
    }

    // The catalogue's files that failed are served from now on.
    void serveFailedFiles()
    {
        for (auto it = m_failingFiles.constBegin(); it != m_failingFiles.constEnd(); ++it) {
            m_server->serve(it.key(), it.value());
        }
    }

    QString homePath(const QString& relative) { return env().path(relative); }
    QString libraryPath(const QString& relative)
    {
        return env().path(QStringLiteral("Library/") + relative);
    }

protected:
    // The faces the library starts with.
    static constexpr int kLibraryFaces = 5;

    void SetUp() override
    {
        ShellTest::SetUp();
        if (!vantyr::testing::RealPointer::available()) {
            GTEST_SKIP() << "needs an X server of its own (the ctest entries run on one)";
        }
        vantyr::GoogleFontsService::resetSharedForTesting();
        m_server = std::make_unique<vantyr::testing::LocalHttpServer>();
        m_pointer.emplace();
        // A screen reader listens from before the program starts.
        ASSERT_TRUE(vantyr::testing::walk::ear::listen())
            << "accessibility is off: no accessibility bus";
    }

    void TearDown() override
    {
        vantyr::testing::closeMenus();
        m_walker.reset();
        m_shell.reset();
        vantyr::testing::walk::ear::stop();
        vantyr::GoogleFontsService::resetSharedForTesting();
        m_server.reset();
        m_pointer.reset();
        ShellTest::TearDown();
    }

private:
    // A few Debian faces in folders of their own under "Library", stored as the user's source,
    // with a tag and a sample of the user's own.
    void makeLibrary()
    {
        using namespace vantyr;
        const struct {
            const char* source;
            const char* folder;
        } files[] = {
            {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu"},
            {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu"},
            {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "Serif"},
            {"/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", "Inter"},
            // One face in two files: the duplicates sheet has something to offer.
            {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Mono"},
            {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "Mono copy"},
        };
        for (const auto& file : files) {
            const QString folder = libraryPath(QString::fromLatin1(file.folder));
            QDir().mkpath(folder);
            const QString source = QString::fromLatin1(file.source);
            QFile::copy(source, folder + QLatin1Char('/') + QFileInfo(source).fileName());
        }
        writeCovers(libraryPath(QStringLiteral("DejaVu")), QStringLiteral("DejaVu Sans"), 3);
        PersistenceService& persistence = PersistenceService::shared();
        persistence.saveFolders({FileURL::fromFolderPath(env().path(QStringLiteral("Library")))},
                                {}, {}, {}, false);
        Tag tag;
        tag.id = QUuid::createUuid();
        tag.name = QStringLiteral("display");
        persistence.saveTags({tag});
        persistence.ensureDefaultTextPresets();
        QList<TextPreset> presets = persistence.loadTextPresets();
        TextPreset own;
        own.id = QUuid::createUuid();
        own.text = QStringLiteral("Sphinx of black quartz");
        own.isCustom = true;
        own.sortOrder = presets.size();
        presets.append(own);
        persistence.saveTextPresets(presets);
    }

    // The files of `start.morePackages` in the library's "More" folder (and "More copy").
    void addMore(const Start& start)
    {
        using namespace vantyr;
        if (start.morePackages.isEmpty()) {
            return;
        }
        const QRegularExpression wanted(start.moreFiles);
        for (const QUrl& url : vantyr::testing::debianFontFiles(start.morePackages)) {
            const QString name = FileURL::lastPathComponent(url);
            if (!wanted.match(name).hasMatch()) {
                continue;
            }
            for (const char* folder : {"More", "More copy"}) {
                if (!start.twice && QLatin1String(folder) != QLatin1String("More")) {
                    continue;
                }
                const QString target = libraryPath(QString::fromLatin1(folder));
                QDir().mkpath(target);
                QFile::copy(FileURL::path(url), target + QLatin1Char('/') + name);
            }
        }
    }

    // Covers beside a family: a gradient with a disc, "Family cover-NN.jpg".
    static void writeCovers(const QString& folder, const QString& family, int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage image(QSize(1200, 860), QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor::fromHsv(40 * i, 160, 180));
            gradient.setColorAt(1, QColor::fromHsv(40 * i + 120, 160, 120));
            painter.fillRect(image.rect(), gradient);
            painter.setBrush(Qt::white);
            painter.drawEllipse(image.rect().center(), 150, 150);
            painter.end();
            image.save(folder + QStringLiteral("/%1 cover-%2.jpg")
                                    .arg(vantyr::CoverFiles::safeFamilyName(family))
                                    .arg(i + 1, 2, 10, QLatin1Char('0')));
        }
    }

    // A catalogue of a few families whose files the local server hands out (or, `failing`, for
    // every second family refuses with a server error), where the service looks first: nothing
    // reaches the internet.
    void writeCatalogue(bool failing)
    {
        using namespace vantyr;
        GoogleFontsCatalog catalog;
        catalog.version = 1;
        const QStringList faces = {
            QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSerif.ttf"),
            QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")};
        const QStringList families = {QStringLiteral("Almendra"), QStringLiteral("Bitter"),
                                      QStringLiteral("Cousine"), QStringLiteral("Dosis")};
        for (int i = 0; i < families.size(); ++i) {
            GoogleFont font;
            font.family = families.at(i);
            font.category = i == 1 ? QStringLiteral("Serif") : QStringLiteral("Sans Serif");
            font.subsets = {QStringLiteral("latin")};
            font.license = QStringLiteral("SIL Open Font License, 1.1");
            font.weights = {QStringLiteral("regular")};
            const QString path = QStringLiteral("/fonts/%1.ttf").arg(families.at(i));
            QFile face(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + faces.at(i));
            face.open(QIODevice::ReadOnly);
            if (failing && i % 2 == 1) {
                m_failingFiles.insert(path, face.readAll());
                m_server->serve(path, vantyr::testing::LocalHttpServer::Response{
                                          500, QByteArrayLiteral("unavailable")});
            } else {
                m_server->serve(path, face.readAll());
            }
            font.staticFiles = {m_server->url(path)};
            catalog.families.append(font);
        }
        catalog.count = catalog.families.size();
        const QString target = FileURL::path(PersistenceService::shared().appFolderURL()) +
                               QStringLiteral("/google_fonts_catalog.json");
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(catalog.toJsonBytes());
    }

    // Words of the names that stay as they are in every language.
    QSet<QString> keptNames() const
    {
        QSet<QString> names;
        const auto add = [&](const QString& text) {
            for (const QString& w :
                 text.split(QRegularExpression(QStringLiteral("[^A-Za-z]+")), Qt::SkipEmptyParts)) {
                names.insert(w.toLower());
            }
        };
        if (m_shell) {
            for (const vantyr::Font& f : model().allFontsCache()) {
                add(f.familyName);
                add(f.styleName);
                add(f.postScriptName);
            }
            for (const vantyr::GoogleFont& f : vantyr::GoogleFontsService::shared().families()) {
                add(f.family);
            }
        }
        // The names the desktop's entries give the programs, in whatever language they have.
        for (const QString& language : {QString(), QStringLiteral("ru")}) {
            for (const auto& app : vantyr::AutoActivationApps::installed(language)) {
                add(app.name);
            }
        }
        for (const char* own :
             {"Sphinx of black quartz", "display", "DejaVu", "Inter", "Carlito"}) {
            add(QString::fromLatin1(own));
        }
        return names;
    }

    std::unique_ptr<vantyr::ApplicationShell> m_shell;
    std::unique_ptr<vantyr::testing::walk::Walker> m_walker;
    std::unique_ptr<vantyr::testing::LocalHttpServer> m_server;
    QHash<QString, QByteArray> m_failingFiles;
    std::optional<vantyr::testing::RealPointer> m_pointer;
    Start m_start;
    QString m_state;
    QString m_stateLabel;
    bool m_russian = false;
};
