// The cover gallery over 500 families with one to three covers each (photographs of 1600 x 1150
// pixels as JPEG, PNG and WebP) in a 1400 x 900 viewport, in the program's own style and colours
// and its default (Russian) interface. A frame is timed as the window makes it: from the scroll
// to the end of the event loop's turn in which the window repainted the viewport (the cache's
// answers for the cards bound by the scroll come in that turn too).
// - opening the gallery, as switching the window to it does: from making the view to its first
//   painted frame (with the cards made in its first turn) and to the first frame in which every
//   place on screen holds its card and every card shows its cover, with the
//   longest stall of the event loop meanwhile; with cold caches (a new model, nothing decoded)
//   and again with the covers decoded;
// - scrolling frames with warm caches over a stretch of the gallery the image cache holds;
// - scrolling through the whole gallery with cold caches, 60 pixels a frame at 60 frames a
//   second, while the covers are found and their thumbnails decoded on workers: each frame's
//   time, the longest stall of the event loop and the longest stretch of the main thread's own
//   CPU time;
// - memory afterwards: the image cache against its bounds (300 images, 200 MiB), the cards'
//   own scaled copies, and the growth of the process.
// A stall is measured two ways: the longest gap between the benchmark's turns of the event loop
// (a turn goes on handling events for up to 5 ms while they keep coming, so one gap can hold
// several short pieces of work), and the longest gap between two ticks of a 1 ms timer (how long
// the loop could not run a timer: the longest single piece of work or wait on the main thread),
// with the most CPU time the main thread spent within one such gap.
// Goals: frames under 8 ms, no stall over 16 ms, memory within the cache's bounds.
//
// Each family's covers are links to a few real pictures, under the family's own names: every
// cover is a path of its own, looked up and decoded for itself, while the disk holds a few files.

#include "BenchModel.h"
#include "StallProbe.h"
#include "WidgetBenchMain.h"

#include "fonts/CoverFiles.h"
#include "fonts/FontParser.h"
#include "library/FontImagesCache.h"
#include "library/FontLibraryViewModel.h"
#include "support/TestEnvironment.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vantyr;
using vantyr::bench::LoopClock;
using vantyr::bench::StallProbe;

namespace {

constexpr int kFamilies = 500;
const char* const kFormats[] = {"jpg", "png", "webp"};

const QStringList& fontSources()
{
    static const QStringList sources = {
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/freefont/FreeSerif.ttf"),
        QStringLiteral("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"),
        QStringLiteral("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/gentiumplus/GentiumBookPlus-Regular.ttf"),
    };
    return sources;
}

// A photograph-like picture: a gradient strewn with squares of many colours, so that it
// compresses like a photograph, not like a flat fill.
QImage photo(int seed)
{
    QImage image(1600, 1150, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1150);
    gradient.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 190, 210));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 60) % 360, 150, 110));
    painter.fillRect(image.rect(), gradient);
    for (int k = 0; k < 600; ++k) {
        painter.fillRect((k * 977 + seed * 131) % 1600, (k * 613 + seed * 71) % 1150, 40, 40,
                         QColor::fromHsv((k * 37 + seed * 11) % 360, 170, 230));
    }
    return image;
}

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

struct Library {
    vantyr::testing::ScopedHome home;
    QList<Font> fonts;

    Library()
    {
        const QString pictures = home.path(QStringLiteral("Pictures"));
        QDir().mkpath(pictures);
        QStringList originals;
        for (int i = 0; i < 9; ++i) {
            const QString path =
                pictures + QStringLiteral("/photo%1.%2").arg(i).arg(QLatin1String(kFormats[i % 3]));
            photo(i).save(path, nullptr, 88);
            originals.append(path);
        }
        QList<Font> faces;
        for (int k = 0; k < fontSources().size(); ++k) {
            const QString folder = home.path(QStringLiteral("Library/Set%1").arg(k));
            QDir().mkpath(folder);
            const QString target =
                folder + QLatin1Char('/') + QFileInfo(fontSources().at(k)).fileName();
            QFile::copy(fontSources().at(k), target);
            const QList<Font> parsed = FontParser::parseFile(QUrl::fromLocalFile(target));
            if (parsed.isEmpty()) {
                std::fprintf(stderr, "missing font %s: run VANTYR_SETUP_BENCH=1 scripts/setup\n",
                             qPrintable(fontSources().at(k)));
                std::exit(1);
            }
            faces.append(parsed.first());
        }
        // Each family in a folder of its own, its font a link to one of the copies: covers are
        // looked up and cached per font file, so no two families share one.
        for (int i = 0; i < kFamilies; ++i) {
            Font font = faces.at(i % faces.size());
            font.familyName = QStringLiteral("Gallery %1").arg(i, 3, 10, QLatin1Char('0'));
            font.postScriptName = font.postScriptName + QStringLiteral("-%1").arg(i);
            const QString folder = home.path(QStringLiteral("Library/") + font.familyName);
            QDir().mkpath(folder);
            const QString file = folder + QLatin1Char('/') + font.fileURL.fileName();
            QFile::link(font.fileURL.toLocalFile(), file);
            font.fileURL = QUrl::fromLocalFile(file);
            fonts.append(font);
            const QString safe = CoverFiles::safeFamilyName(font.familyName);
            for (int n = 1; n <= 1 + i % 3; ++n) {
                const int original = (i + n * 4) % originals.size();
                const QString suffix = QFileInfo(originals.at(original)).suffix();
                QFile::link(originals.at(original),
                            folder + QLatin1Char('/') + CoverFiles::coverFileName(safe, n, suffix));
            }
        }
    }
};

const Library& library()
{
    static const Library* lib = [] {
        // The program's own style and colours, as the window is drawn with them (its scroll
        // bars are a thin handle, not Fusion's groove and arrows).
        Theme::apply();
        // The window around the gallery has drawn its own text before the gallery opens: the
        // interface font is loaded.
        QImage text(200, 40, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&text);
        painter.setFont(QApplication::font());
        painter.drawText(text.rect(), Qt::AlignLeft, QStringLiteral("Gallery 000 · 12"));
        // It has also asked whether the desktop wants animations, and loaded the gallery
        // cards' fonts, as the window does a second after its library's grid is made.
        Motion::reduceMotion();
        GalleryCardItem::prepareFonts();
        return new Library();
    }();
    return *lib;
}

struct Fixture {
    std::unique_ptr<FontLibraryViewModel> model;
    std::unique_ptr<FontCollectionGrid> grid;

    Fixture()
        : model(bench::filteredModel(library().fonts))
    {}

    // The gallery view as the window makes it when switched to the gallery: shown at once, its
    // viewport 1400 pixels wide.
    void openGrid()
    {
        grid = std::make_unique<FontCollectionGrid>(*model, GridDataMode::gallery);
        grid->resize(1400, 900);
        grid->show();
        grid->resize(1400 + grid->width() - grid->viewport()->width(), 900);
    }

    // A fresh gallery; returns once the cover scan has put the families with covers first.
    void makeGrid()
    {
        openGrid();
        LoopClock wait;
        while (model->galleryFamiliesWithImages().size() < kFamilies &&
               wait.clock.elapsed() < 60000) {
            wait.turn();
        }
    }

    // Turns of the event loop until the window has repainted the viewport.
    void untilPainted(int paintedBefore, LoopClock* loop = nullptr)
    {
        QElapsedTimer wait;
        wait.start();
        while (grid->paintedFrames() == paintedBefore && wait.elapsed() < 10000) {
            if (loop) {
                loop->turn();
            } else {
                QCoreApplication::processEvents();
            }
        }
    }

    // Every place on screen holds its card: the gallery makes its cards over a few turns.
    bool cardsOnScreen() const
    {
        const QRectF area(0, grid->verticalScrollBar()->value(), grid->viewport()->width(),
                          grid->viewport()->height());
        for (int index = 0; index < grid->families().size(); ++index) {
            if (grid->itemFrame(index).intersects(area) && !grid->galleryCardAt(index)) {
                return false;
            }
        }
        return true;
    }

    bool coversShown() const
    {
        if (!cardsOnScreen()) {
            return false;
        }
        const QList<GalleryCardItem*> cards = grid->visibleGalleryCards();
        return std::all_of(cards.begin(), cards.end(), [](GalleryCardItem* card) {
            return !card->isLoading() && !card->coverImage().isNull() &&
                   card->scaler().pendingCount() == 0;
        });
    }

    void settle()
    {
        LoopClock wait;
        while (!coversShown() && wait.clock.elapsed() < 20000) {
            wait.turn();
        }
        for (int i = 0; i < 20; ++i) {
            wait.turn();
        }
    }

    double scaledCopiesMiB() const
    {
        double bytes = 0;
        for (GalleryCardItem* card : grid->boundGalleryCards()) {
            bytes += double(card->scaler().copyCount()) * card->imageRect().width() *
                     card->imageRect().height() * 4;
        }
        return bytes / (1024.0 * 1024.0);
    }
};

// Opening the gallery, as switching the window to it does: the view is made and shown, the
// covers of the families are looked for (which puts the families with covers first), and the
// cards on screen find and decode theirs. Cold: a new model and an empty image cache. Warm: the
// view made again over the same model with the covers still cached.
void BM_GalleryOpen(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    std::unique_ptr<Fixture> f;
    double firstFrame = 0;
    double coversShown = 0;
    double stall = 0;
    double cpu = 0;
    double timerGap = 0;
    double timerGapCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (f) {
            f->grid.reset();
        }
        if (!warm || !f) {
            f = std::make_unique<Fixture>();
            FontImagesCache::shared().invalidate();
        }
        if (warm && f->model->galleryFamiliesWithImages().isEmpty()) {
            f->makeGrid();
            f->settle();
            f->grid.reset();
        }
        state.ResumeTiming();
        StallProbe timer;
        LoopClock loop;
        f->openGrid();
        double first = -1;
        while (loop.clock.elapsed() < 60000) {
            loop.turn();
            if (first < 0 && f->grid->paintedFrames() > 0) {
                first = double(loop.clock.nsecsElapsed()) / 1e6;
            }
            if (first >= 0 && f->model->galleryFamiliesWithImages().size() == kFamilies &&
                f->coversShown()) {
                break;
            }
        }
        firstFrame = std::max(firstFrame, first);
        coversShown = std::max(coversShown, double(loop.clock.nsecsElapsed()) / 1e6);
        stall = std::max(stall, loop.longestMs());
        cpu = std::max(cpu, loop.longestCpu);
        timerGap = std::max(timerGap, timer.longestGapMs());
        timerGapCpu = std::max(timerGapCpu, timer.longestBusyMs());
    }
    state.counters["longest_timer_gap_ms"] = timerGap;
    state.counters["longest_timer_gap_cpu_ms"] = timerGapCpu;
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["covers_shown_ms"] = coversShown;
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_main_cpu_ms"] = cpu;
}
BENCHMARK(BM_GalleryOpen)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Frames over the first 2,000 pixels of the gallery, back and forth, once their covers are
// decoded: cards that scroll in are bound again and take their covers from the cache.
void BM_GalleryScrollFrameWarm(benchmark::State& state)
{
    Fixture f;
    f.makeGrid();
    QScrollBar* bar = f.grid->verticalScrollBar();
    for (int y = 0; y <= 2000; y += 200) {
        const int painted = f.grid->paintedFrames();
        bar->setValue(y);
        f.untilPainted(painted);
        f.settle();
    }
    bench::BackAndForth<int> y(0, 40, 0, 2000);
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer frame;
        frame.start();
        const int painted = f.grid->paintedFrames();
        bar->setValue(y.next());
        f.untilPainted(painted);
        longest = std::max(longest, double(frame.nsecsElapsed()) / 1e6);
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["visible_cards"] = double(f.grid->visibleGalleryCards().size());
    state.counters["columns"] = double(f.grid->columnCount());
}
BENCHMARK(BM_GalleryScrollFrameWarm)->Unit(benchmark::kMillisecond);

// The whole gallery scrolled through with cold caches: 60 pixels a frame from the top, each
// frame followed by the event loop until the next frame is due, as a window at 60 frames a
// second would.
void BM_GalleryScrollWhileDecoding(benchmark::State& state)
{
    Fixture f;
    double meanFrame = 0;
    double longestFrame = 0;
    double stall = 0;
    double cpu = 0;
    double frames = 0;
    double cacheMiB = 0;
    double cacheImages = 0;
    double copiesMiB = 0;
    double rssGrowth = 0;
    double timerGap = 0;
    double timerGapCpu = 0;
    const double rssBefore = rssMiB();
    for (auto _ : state) {
        state.PauseTiming();
        f.grid.reset();
        FontImagesCache::shared().invalidate();
        f.makeGrid();
        state.ResumeTiming();
        QScrollBar* bar = f.grid->verticalScrollBar();
        StallProbe timer;
        LoopClock loop;
        qint64 frameNs = 0;
        int count = 0;
        for (int y = 60; y - 60 < bar->maximum(); y += 60) {
            QElapsedTimer frame;
            frame.start();
            const qint64 due = loop.clock.nsecsElapsed() + 16'666'667;
            const int painted = f.grid->paintedFrames();
            vantyr::bench::TurnLog::note("scroll");
            bar->setValue(std::min(y, bar->maximum()));
            vantyr::bench::TurnLog::note("scrolled");
            f.untilPainted(painted, &loop);
            const qint64 ns = frame.nsecsElapsed();
            frameNs += ns;
            longestFrame = std::max(longestFrame, double(ns) / 1e6);
            ++count;
            while (loop.clock.nsecsElapsed() < due) {
                loop.turn();
            }
        }
        stall = std::max(stall, loop.longestMs());
        cpu = std::max(cpu, loop.longestCpu);
        timerGap = std::max(timerGap, timer.longestGapMs());
        timerGapCpu = std::max(timerGapCpu, timer.longestBusyMs());
        meanFrame = double(frameNs) / count / 1e6;
        frames = count;
        state.PauseTiming();
        cacheMiB = double(FontImagesCache::shared().cachedImageCost()) / (1024.0 * 1024.0);
        cacheImages = double(FontImagesCache::shared().cachedImageCount());
        copiesMiB = f.scaledCopiesMiB();
        rssGrowth = std::max(rssGrowth, rssMiB() - rssBefore);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["mean_frame_ms"] = meanFrame;
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_main_cpu_ms"] = cpu;
    state.counters["image_cache_MiB"] = cacheMiB;
    state.counters["image_cache_images"] = cacheImages;
    state.counters["card_copies_MiB"] = copiesMiB;
    state.counters["rss_growth_MiB"] = rssGrowth;
    state.counters["longest_timer_gap_ms"] = timerGap;
    state.counters["longest_timer_gap_cpu_ms"] = timerGapCpu;
}
BENCHMARK(BM_GalleryScrollWhileDecoding)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(
        argc, argv,
        "wall clock; a frame from the scroll to the end of the event loop's turn that repainted "
        "the window's viewport; opening from making the gallery view to its first frame and to "
        "every card on screen showing its cover; stalls are the event loop's longest gap");
}
