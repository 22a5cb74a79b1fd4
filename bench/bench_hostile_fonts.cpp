// Reads font files made to cost as much as possible beside an ordinary font: a font declaring
// 16,000 variation axes, a collection whose header claims 100,000 faces of which three exist,
// and a valid collection of 20,000 faces. The goal: no hostile file costs more than ten ordinary
// ones. Each is generated from DejaVu Sans (fonts-dejavu-core) into a temporary folder.
#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "support/HostileFonts.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantyr;
namespace HostileFonts = vantyr::testing::HostileFonts;

namespace {

const QString kOrdinary = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

struct Files {
    QTemporaryDir folder;
    QUrl ordinary = FileURL::fromPath(kOrdinary);
    QUrl manyAxes;
    QUrl lyingCollection;
    QUrl largeCollection;
};

const Files* files()
{
    static Files* made = []() -> Files* {
        QFile source(kOrdinary);
        if (!source.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        const QByteArray base = source.readAll();
        auto* f = new Files;
        auto write = [&](const QString& name, const QByteArray& bytes) {
            const QString path = f->folder.filePath(name);
            HostileFonts::save(path, bytes);
            return FileURL::fromPath(path);
        };
        f->manyAxes =
            write(QStringLiteral("ManyAxes.ttf"), HostileFonts::withManyAxes(base, 16000));
        f->lyingCollection =
            write(QStringLiteral("Lying.ttc"), HostileFonts::collection(base, 3, 100000));
        f->largeCollection =
            write(QStringLiteral("Large.ttc"), HostileFonts::collection(base, 20000, 20000));
        return f;
    }();
    return made;
}

void parse(benchmark::State& state, QUrl Files::*which)
{
    const Files* f = files();
    if (!f) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    qint64 faces = 0;
    for (auto _ : state) {
        const QList<Font> fonts = FontParser::parseFile(f->*which);
        faces = fonts.size();
        benchmark::DoNotOptimize(fonts);
    }
    state.counters["faces"] = double(faces);
}

void BM_OrdinaryFont(benchmark::State& state)
{
    parse(state, &Files::ordinary);
}
void BM_SixteenThousandAxes(benchmark::State& state)
{
    parse(state, &Files::manyAxes);
}
void BM_HeaderClaiming100000Faces(benchmark::State& state)
{
    parse(state, &Files::lyingCollection);
}
void BM_ValidCollectionOf20000Faces(benchmark::State& state)
{
    parse(state, &Files::largeCollection);
}

} // namespace

BENCHMARK(BM_OrdinaryFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenThousandAxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderClaiming100000Faces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidCollectionOf20000Faces)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
