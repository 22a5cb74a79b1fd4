// The detail panel: opening it on a Noto CJK face (tens of thousands of glyphs, a 20 MB
// collection) and on a variable face, with cold preview caches, and scrubbing the covers
// carousel of a family with five large covers while they decode. The figures are main-thread
// times: the open itself (building the sections and painting the first frame), and the longest
// stretch the event loop was kept from running while the texts and covers arrive from workers.
// Goals: an open under 50 ms, no stall over 16 ms.

#include "StallProbe.h"
#include "WidgetBenchMain.h"

#include "fonts/FontParser.h"
#include "library/FontImagesCache.h"
#include "support/TestEnvironment.h"
#include "ui/cards/FontPreviews.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/FontCoversSection.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vantyr;
using vantyr::bench::LoopClock;

namespace {

const char* const kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* const kVariable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
const char* const kPlain = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Font firstFace(const char* path)
{
    const QList<Font> faces = FontParser::parseFile(QUrl::fromLocalFile(QString::fromLatin1(path)));
    if (faces.isEmpty()) {
        std::fprintf(stderr, "missing font %s: run VANTYR_SETUP_BENCH=1 scripts/setup\n", path);
        std::exit(1);
    }
    return faces.first();
}

struct PanelFixture {
    vantyr::testing::ScopedHome home;
    DetailPanelView panel;
    QImage frame{340, 1000, QImage::Format_ARGB32_Premultiplied};

    PanelFixture()
    {
        panel.resize(340, 1000);
        panel.show();
        QCoreApplication::processEvents();
    }
    void show(const Font& font)
    {
        DetailPanelInputs inputs;
        inputs.font = font;
        panel.setInputs(inputs);
    }
    void paint()
    {
        QPainter painter(&frame);
        panel.render(&painter);
    }
    bool textsReady() const
    {
        if (!panel.sampleButton()->preview()->isPreviewReady()) {
            return false;
        }
        const QList<NativeFontPreview*> rows = panel.glyphPreviews();
        return std::all_of(rows.begin(), rows.end(),
                           [](NativeFontPreview* row) { return row->isPreviewReady(); });
    }
};

void panelOpen(benchmark::State& state, const char* path)
{
    PanelFixture f;
    const Font target = firstFace(path);
    const Font other = firstFace(kPlain);
    double stall = 0;
    double cpu = 0;
    double ready = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.show(other);
        QCoreApplication::processEvents();
        PreviewRenderer::shared().clearCachesForTesting();
        while (PreviewRenderer::shared().pendingLineCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.ResumeTiming();
        // The open: new inputs, the layout they cause and the first frame, drawn with what is
        // ready (nothing of the new font yet).
        f.show(target);
        QCoreApplication::processEvents();
        f.paint();
        state.PauseTiming();
        LoopClock loop;
        while (!f.textsReady() && loop.clock.elapsed() < 20000) {
            loop.turn();
        }
        f.paint();
        stall = std::max(stall, loop.longestMs());
        cpu = std::max(cpu, loop.longestCpu);
        ready = std::max(ready, double(loop.clock.elapsed()));
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_main_cpu_ms"] = cpu;
    state.counters["texts_ready_ms"] = ready;
}

void BM_PanelOpenNotoCJK(benchmark::State& state)
{
    panelOpen(state, kCjk);
}
BENCHMARK(BM_PanelOpenNotoCJK)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PanelOpenVariable(benchmark::State& state)
{
    panelOpen(state, kVariable);
}
BENCHMARK(BM_PanelOpenVariable)->Unit(benchmark::kMillisecond)->Iterations(10);

// Five photographs of 6000 x 4000 pixels beside a family's font, decoded on workers while the
// pointer sweeps across the carousel, back and forth, one strip per step.
void BM_CarouselScrubLargeCovers(benchmark::State& state)
{
    PanelFixture f;
    const QString folder = f.home.path(QStringLiteral("Library/Scrub"));
    QDir().mkpath(folder);
    QFile::copy(QString::fromLatin1(kPlain), folder + QStringLiteral("/Scrub.ttf"));
    Font font = firstFace(kPlain);
    font.fileURL = QUrl::fromLocalFile(folder + QStringLiteral("/Scrub.ttf"));
    font.familyName = QStringLiteral("Scrub");
    for (int i = 1; i <= 5; ++i) {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor::fromHsv(i * 60, 200, 200));
        gradient.setColorAt(1, QColor::fromHsv(i * 60 + 30, 160, 120));
        painter.fillRect(photo.rect(), gradient);
        for (int k = 0; k < 400; ++k) {
            painter.fillRect((k * 977) % 6000, (k * 613) % 4000, 80, 80,
                             QColor::fromHsv((k * 37) % 360, 180, 220));
        }
        painter.end();
        photo.save(folder + QStringLiteral("/Scrub cover-0%1.jpg").arg(i), "jpg", 90);
    }
    double stall = 0;
    double cpu = 0;
    double steps = 0;
    qint64 stepNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FontImagesCache::shared().invalidate();
        f.show(font);
        LoopClock settle;
        while (f.panel.coverURLs().size() != 5 && settle.clock.elapsed() < 20000) {
            settle.turn();
        }
        CoverCarousel* carousel = f.panel.carousel();
        carousel->resize(300, 216);
        // The panel's own first frames belong to opening it, measured above.
        for (int i = 0; i < 20; ++i) {
            settle.turn();
        }
        state.ResumeTiming();
        // Sweeps until every cover has been decoded and shown once; each step is one pointer
        // move handled and painted on the main thread.
        LoopClock loop;
        int x = 0;
        int direction = 1;
        QSet<int> shown;
        while (shown.size() < 5 && loop.clock.elapsed() < 30000) {
            QElapsedTimer step;
            step.start();
            const QPointF at(x * 60 + 30, 100);
            QMouseEvent move(QEvent::MouseMove, at, carousel->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(carousel, &move);
            // The window repaints what changed: the carousel.
            QPainter painter(&f.frame);
            carousel->render(&painter);
            painter.end();
            stepNs += step.nsecsElapsed();
            steps += 1;
            if (!carousel->currentImage().isNull()) {
                shown.insert(carousel->currentIndex());
            }
            loop.turn();
            x += direction;
            if (x == 4 || x == 0) {
                direction = -direction;
            }
        }
        stall = std::max(stall, loop.longestMs());
        cpu = std::max(cpu, loop.longestCpu);
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["longest_main_cpu_ms"] = cpu;
    state.counters["step_ms"] = steps > 0 ? double(stepNs) / steps / 1e6 : 0;
}
BENCHMARK(BM_CarouselScrubLargeCovers)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return vantyr::bench::runWithWidgets(argc, argv);
}
