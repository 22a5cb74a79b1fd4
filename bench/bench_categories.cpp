// Costs of the automatic category: the catalogue table and the forest model (built once per
// process), a catalogue lookup, the forest on one measured face, the feature vector, and the
// whole chain for faces its names decide and for faces they leave to the forest.
#include "fonts/CatalogCategoryTable.h"
#include "fonts/CategoryClassifier.h"
#include "fonts/CategoryForest.h"
#include "fonts/FaceCategoryEvidence.h"
#include "fonts/ForestFeatures.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace vantyr;

namespace {

QByteArray resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

std::unique_ptr<FontFace> face(const char* path, double size)
{
    return FontFace::open(QString::fromLatin1(path), 0, size);
}

const char* const kLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_CatalogTableBuild(benchmark::State& state)
{
    const QByteArray bytes = resource(":/google_fonts_catalog.json");
    for (auto _ : state) {
        benchmark::DoNotOptimize(CatalogCategoryTable::fromJson(bytes).size());
    }
}
BENCHMARK(BM_CatalogTableBuild)->Unit(benchmark::kMillisecond);

void BM_CatalogLookup(benchmark::State& state)
{
    const CatalogCategoryTable& table = CatalogCategoryTable::catalogCategoryTable();
    const QString name = QStringLiteral("Open Sans Condensed SemiBold Italic");
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.lookup(name));
    }
}
BENCHMARK(BM_CatalogLookup);

void BM_ForestLoad(benchmark::State& state)
{
    const QByteArray bytes = resource(":/category_forest.json");
    for (auto _ : state) {
        benchmark::DoNotOptimize(CategoryForest::loadModel(bytes));
    }
}
BENCHMARK(BM_ForestLoad)->Unit(benchmark::kMillisecond);

void BM_ForestFeatures(benchmark::State& state)
{
    const auto f = face(kLibertine, 100.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ForestFeatures::features(*f));
    }
}
BENCHMARK(BM_ForestFeatures)->Unit(benchmark::kMicrosecond);

void BM_ForestPredict(benchmark::State& state)
{
    const auto f = face(kLibertine, 100.0);
    const FeatureVector x = ForestFeatures::features(*f);
    const CategoryForest::Model& model = *CategoryForest::model();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CategoryForest::predict(model, x));
    }
}
BENCHMARK(BM_ForestPredict)->Unit(benchmark::kMicrosecond);

// A face its name decides ("sans"): no glyph is measured.
void BM_ChainByName(benchmark::State& state)
{
    const auto f = face(kDejaVuSans, 12.0);
    const auto family = f->familyName();
    const auto style = f->styleName();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CategoryClassifier::classifyCategory(FaceCategoryEvidence(*f), family, style));
    }
}
BENCHMARK(BM_ChainByName)->Unit(benchmark::kMicrosecond);

// A face left to the forest.
void BM_ChainByForest(benchmark::State& state)
{
    const auto f = face(kLibertine, 12.0);
    const auto family = f->familyName();
    const auto style = f->styleName();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            CategoryClassifier::classifyCategory(FaceCategoryEvidence(*f), family, style));
    }
}
BENCHMARK(BM_ChainByForest)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
