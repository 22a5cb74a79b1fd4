// Opening the Google Fonts catalogue area (the card grid in its Google mode) over the whole
// shipped catalogue of 1,908 families, in a 1200 x 800 window, with every file address moved to
// an HTTP server on 127.0.0.1 (its own thread) that hands out distinct real font files (the
// benchmarks' library of renamed Debian fonts, scripts/bench-library, read from disk; the
// first 500 addresses each get a file of their own, which covers every card on screen). Each run
// starts with an empty store and a fresh service, so every card on screen downloads its preview
// file. The timer covers the wall time from making the area until every card on screen shows
// its downloaded family with its preview.
//
// "shown_ms" is the wall time from making the area until its first frame (the cards on screen
// laid out, each with its placeholder or preview) has been painted; "ready_ms" until every card
// on screen shows its downloaded family. "main_stall_ms" is the longest time the main thread was
// busy without a break over the whole run (the longest gap between two ticks of a 1 ms timer),
// the area's construction included; on a busy machine that gap also holds the time the thread
// waited for a core. BM_OpenWithCatalogueLoad also reads and decodes the
// catalogue file, as the first visit of a run does when the sidebar has not loaded it yet.
#include "BenchLibrary.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/GoogleCatalogArea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace vantyr;
using vantyr::bench::StallProbe;

namespace {

// Every catalogue file address moved to the server, which serves each with a DejaVu file.
GoogleFontsCatalog localCatalogue(vantyr::testing::LocalHttpServer& server)
{
    QFile shipped(shippedGoogleFontsCatalogPath());
    shipped.open(QIODevice::ReadOnly);
    Result<GoogleFontsCatalog> catalog = GoogleFontsCatalog::fromJson(shipped.readAll());
    QList<QByteArray> bodies;
    if (const std::optional<bench::Library> library = bench::library()) {
        QStringList files;
        QDirIterator it(library->fontsFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        files.sort();
        for (const QString& path : files.mid(0, 500)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                bodies.append(file.readAll());
            }
        }
    }
    if (bodies.isEmpty()) {
        qFatal("no benchmark library to serve");
    }
    int served = 0;
    const auto move = [&](QList<QUrl>& urls) {
        for (QUrl& url : urls) {
            url.setScheme(QStringLiteral("http"));
            url.setHost(QStringLiteral("127.0.0.1"));
            url.setPort(server.port());
            server.serve(url.path(QUrl::FullyEncoded), bodies.at(served++ % bodies.size()));
        }
    };
    for (GoogleFont& font : catalog->families) {
        move(font.staticFiles);
        move(font.variableFiles);
    }
    return *catalog;
}

// Paints of a widget, counted by an event filter.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

bool everyCardReady(GoogleCatalogArea& area)
{
    const QList<NativeCardItem*> cards = area.grid()->visibleCards();
    return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
        return static_cast<GoogleCardItem*>(card)->displayState() ==
                   GoogleCardItem::DisplayState::ready &&
               card->preview()->isPreviewReady();
    });
}

// Runs the event loop, which waits between events, until `done` holds (checked every 1 ms).
void runUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start();
    if (!done()) {
        loop.exec();
    }
}

void waitForBackgroundWork()
{
    for (tasks::Priority priority :
         {tasks::Priority::userInitiated, tasks::Priority::utility, tasks::Priority::background}) {
        tasks::pool(priority).waitForDone();
    }
}

void openArea(benchmark::State& state, bool loadCatalogue)
{
    vantyr::testing::LocalHttpServer server;
    const GoogleFontsCatalog catalog = localCatalogue(server);
    {
        // The program's window has drawn a grid and its cards before anyone opens the catalogue:
        // the first widgets, fonts and icons of the process are made here, untimed.
        vantyr::testing::ScopedHome home;
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        FontLibraryViewModel model(environment);
        GoogleCatalogArea area(model);
        area.resize(1200, 800);
        area.show();
        runUntil([&] { return !area.grid()->visibleCards().isEmpty(); });
        GoogleFontsService::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
        waitForBackgroundWork();
    }
    double shownMs = 0;
    double readyMs = 0;
    qint64 longestStall = 0;
    qsizetype families = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vantyr::testing::ScopedHome home;
        GoogleFontsService::resetSharedForTesting();
        PersistenceService::resetSharedForTesting();
        GoogleFontsService& service = GoogleFontsService::shared();
        if (loadCatalogue) {
            QFile file(FileURL::path(PersistenceService::shared().appFolderURL()) +
                       QStringLiteral("/google_fonts_catalog.json"));
            file.open(QIODevice::WriteOnly);
            file.write(catalog.toJsonBytes());
        } else {
            service.apply(catalog);
        }
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        auto model = std::make_unique<FontLibraryViewModel>(environment);
        model->setSelection(SidebarSelection::googleFonts());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        StallProbe stalls;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<GoogleCatalogArea> area;
        PaintCounter painted;
        stalls.blocking([&] {
            area = std::make_unique<GoogleCatalogArea>(*model);
            area->resize(1200, 800);
            area->grid()->viewport()->installEventFilter(&painted);
            area->show();
        });
        runUntil([&] { return painted.paints > 0 && !area->grid()->visibleCards().isEmpty(); });
        shownMs += double(clock.nsecsElapsed()) / 1e6;
        runUntil([&] { return everyCardReady(*area); });
        readyMs += double(clock.nsecsElapsed()) / 1e6;
        longestStall = std::max(longestStall, stalls.longestMs());

        state.PauseTiming();
        families = area->grid()->googleFonts().size();
        if (families != 1908) {
            state.SkipWithError("the catalogue is not the whole shipped one");
        }
        area.reset();
        model.reset();
        GoogleFontsService::resetSharedForTesting();
        waitForBackgroundWork();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["shown_ms"] = shownMs / runs;
    state.counters["ready_ms"] = readyMs / runs;
    state.counters["main_stall_ms"] = double(longestStall);
    state.counters["families"] = double(families);
}

void BM_OpenCatalogueArea(benchmark::State& state)
{
    openArea(state, false);
}
BENCHMARK(BM_OpenCatalogueArea)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenWithCatalogueLoad(benchmark::State& state)
{
    openArea(state, true);
}
BENCHMARK(BM_OpenWithCatalogueLoad)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(argc, argv,
                                         "wall time from making the area until every card on "
                                         "screen shows its downloaded family with its preview");
}
