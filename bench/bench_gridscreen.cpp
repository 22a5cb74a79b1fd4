// The grid screen over a library of 50,000 faces in a 1400 x 900 column, through its real
// widgets: from a keystroke in the search field to the repainted grid, and opening the filter
// popover with its counts.
//
// Times are the main thread's own CPU time (the filtering itself runs on workers and the wait
// for it is idle), so they say how long the window cannot answer. Each run also reports the
// wall time and the longest stall of the event loop while the keystroke was handled.
//
// The library: the faces of a few Debian font sets, parsed for real, repeated under new family
// names up to 50,000 faces, so that the search has 50,000 names to look through.

#include "StallProbe.h"
#include "WidgetBenchMain.h"
#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"
#include "support/DebianFonts.h"
#include "support/TestEnvironment.h"
#include "ui/grid/FilterControls.h"
#include "ui/grid/FontCollectionGrid.h"
#include "ui/grid/FontGridView.h"
#include "ui/grid/GridScreenWidgets.h"
#include "ui/grid/NativeCardItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

using namespace vantyr;

namespace {
constexpr int kFaces = 50000;

const QList<Font>& library()
{
    static const QList<Font> fonts = [] {
        const QList<Font> real = FontParser::parseAll(vantyr::testing::debianFamilyFiles());
        QList<Font> result;
        for (int i = 0; result.size() < kFaces && !real.isEmpty(); ++i) {
            Font font = real.at(i % real.size());
            font.familyName = QStringLiteral("%1 %2").arg(font.familyName).arg(i / real.size());
            font.postScriptName = QStringLiteral("%1-%2").arg(font.postScriptName).arg(i);
            result.append(font);
        }
        std::fprintf(stderr, "library: %lld faces from %lld parsed faces\n",
                     static_cast<long long>(result.size()), static_cast<long long>(real.size()));
        return result;
    }();
    return fonts;
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The screen with the library shown and its first frame's previews drawn.
struct Fixture {
    vantyr::testing::ScopedHome home;
    std::unique_ptr<FontLibraryViewModel> model;
    std::unique_ptr<FontGridView> view;
    QImage frame{1400, 900, QImage::Format_ARGB32_Premultiplied};
    bool sidebar = true;
    double detail = 0;

    Fixture()
    {
        FontLibraryViewModel::Environment environment;
        environment.systemFontFolders = QStringList();
        model = std::make_unique<FontLibraryViewModel>(environment);
        model->setFonts(library());
        model->applyFilters();
        waitUntil([&] { return model->isFilteringIdle(); }, 60000);
        FontGridView::Bindings bindings;
        bindings.isSidebarVisible = [this] { return sidebar; };
        bindings.setSidebarVisible = [this](bool v) { sidebar = v; };
        bindings.detailPanelWidth = [this] { return detail; };
        bindings.setDetailPanelWidth = [this](double w) { detail = w; };
        bindings.lastExpandedDetailWidth = [] { return 350.0; };
        bindings.setLastExpandedDetailWidth = [](double) {};
        view = std::make_unique<FontGridView>(*model, bindings);
        view->resize(1400, 900);
        view->show();
        QApplication::setActiveWindow(view.get());
        waitUntil([&] { return !view->grid()->visibleCards().isEmpty(); }, 10000);
        waitForPreviews();
    }

    static void waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    void waitForPreviews()
    {
        waitUntil(
            [&] {
                for (NativeCardItem* card : view->grid()->visibleCards()) {
                    if (!card->preview()->isPreviewReady()) {
                        return false;
                    }
                }
                return true;
            },
            10000);
        paintFrame();
    }

    // One frame of the column as the window would paint it.
    void paintFrame()
    {
        QPainter painter(&frame);
        view->render(&painter);
    }

    // Types one key into the search field and returns the main thread's CPU time until the
    // grid shows the new list and a frame is painted; the wait for the workers sleeps.
    double keystroke(Qt::Key key, const QString& text, qsizetype expectedFamilies, double* wallMs,
                     qint64* stallMs)
    {
        QLineEdit* field = view->searchField()->field();
        QEventLoop loop;
        bool laidOut = false;
        const auto connection =
            QObject::connect(view->grid(), &FontCollectionGrid::cardsLaidOut, &loop, [&] {
                if (expectedFamilies < 0 || view->grid()->families().size() == expectedFamilies) {
                    laidOut = true;
                    loop.quit();
                }
            });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        PaintCounter painter;
        view->grid()->viewport()->installEventFilter(&painter);
        // The stall probe's own timer would count as main-thread work: only asked runs have it.
        std::optional<bench::StallProbe> probe;
        if (stallMs) {
            probe.emplace();
        }
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadCpuMs();
        QTest::keyClick(field, key, Qt::NoModifier);
        Q_UNUSED(text);
        guard.start(10000);
        while (!laidOut && guard.isActive()) {
            loop.exec();
        }
        // The window's own repaint of what changed, as the screen would get it; should the
        // update not have been asked for, the grid is painted now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (painter.paints == 0) {
            view->grid()->viewport()->repaint();
        }
        const double cpu = bench::threadCpuMs() - start;
        *wallMs = double(wall.nsecsElapsed()) / 1e6;
        if (stallMs) {
            *stallMs = probe->longestMs();
        }
        QObject::disconnect(connection);
        view->grid()->viewport()->removeEventFilter(&painter);
        return cpu;
    }
};

qsizetype familiesMatching(const QString& needle)
{
    QSet<QString> families;
    for (const Font& font : library()) {
        if (font.familyName.contains(needle, Qt::CaseInsensitive) ||
            font.styleName.contains(needle, Qt::CaseInsensitive) ||
            font.postScriptName.contains(needle, Qt::CaseInsensitive)) {
            families.insert(font.familyName);
        }
    }
    return families.size();
}

// One letter typed ("r", narrowing 50,000 faces) and taken back (the whole library again).
void BM_SearchKeystrokeToRepaint(benchmark::State& state)
{
    Fixture f;
    const qsizetype all = f.view->grid()->families().size();
    const qsizetype narrowed = familiesMatching(QStringLiteral("r"));
    double worstCpu = 0;
    double worstWall = 0;
    qint64 worstStall = 0;
    bool typed = false;
    for (auto _ : state) {
        double wall = 0;
        qint64 stall = 0;
        const double cpu =
            typed ? f.keystroke(Qt::Key_Backspace, QString(), all, &wall, &stall)
                  : f.keystroke(Qt::Key_R, QStringLiteral("r"), narrowed, &wall, &stall);
        typed = !typed;
        state.SetIterationTime(cpu / 1e3);
        worstCpu = std::max(worstCpu, cpu);
        worstWall = std::max(worstWall, wall);
        state.PauseTiming();
        // The counts of this keystroke follow 250 ms later; the next keystroke starts after.
        f.waitUntil([&] { return f.model->isFilteringIdle(); }, 10000);
        f.waitForPreviews();
        state.ResumeTiming();
    }
    // The longest stall of the event loop, on untimed keystrokes with the probe running.
    for (int i = 0; i < 4; ++i) {
        double wall = 0;
        qint64 stall = 0;
        if (typed) {
            f.keystroke(Qt::Key_Backspace, QString(), all, &wall, &stall);
        } else {
            f.keystroke(Qt::Key_R, QStringLiteral("r"), narrowed, &wall, &stall);
        }
        typed = !typed;
        worstStall = std::max(worstStall, stall);
        f.waitForPreviews();
    }
    state.counters["faces"] = double(library().size());
    state.counters["families_all"] = double(all);
    state.counters["families_r"] = double(narrowed);
    state.counters["worst_main_cpu_ms"] = worstCpu;
    state.counters["worst_wall_ms"] = worstWall;
    state.counters["longest_stall_ms"] = double(worstStall);
}
BENCHMARK(BM_SearchKeystrokeToRepaint)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// A click on Filters until the popover with every count is on screen and painted.
void BM_FilterPopoverOpen(benchmark::State& state)
{
    Fixture f;
    f.waitUntil([&] { return f.model->filterCounts().total > 0; }, 10000);
    QImage popoverFrame(400, 700, QImage::Format_ARGB32_Premultiplied);
    double worstCpu = 0;
    double worstWall = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double start = bench::threadCpuMs();
        QTest::mouseClick(f.view->filterButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        Popover* popover = f.view->filterPopover();
        if (!popover || !popover->isVisible()) {
            state.SkipWithError("the filter popover did not open");
            break;
        }
        QPainter painter(&popoverFrame);
        popover->render(&painter);
        painter.end();
        const double cpu = bench::threadCpuMs() - start;
        state.SetIterationTime(cpu / 1e3);
        worstCpu = std::max(worstCpu, cpu);
        worstWall = std::max(worstWall, double(wall.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        auto* content = qobject_cast<FilterPopoverContent*>(popover->content());
        if (!content || content->statusText().isEmpty()) {
            state.SkipWithError("the popover shows no counts");
        }
        popover->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["worst_main_cpu_ms"] = worstCpu;
    state.counters["worst_wall_ms"] = worstWall;
}
BENCHMARK(BM_FilterPopoverOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(argc, argv);
}
