// Filtering a library of 50,000 faces: one search keystroke (filter, sort and both family
// groupings) and one pass of the filter panel's counts, plus the one-off preparation of a list.
// The keystroke is measured twice: the work alone, and through the pipeline the library model
// uses, from the rebuild starting to the new lists being back on the main thread.
#include "basics/FileURL.h"
#include "filtering/FilterPipeline.h"
#include "filtering/FontFilter.h"
#include "filtering/PreparedFonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace vantyr;
using namespace vantyr::FontFilter;

namespace {

constexpr int faceCount = 50'000;

// Family names are made of syllables, a tenth of them Cyrillic, with one to twelve styles each,
// so the library looks like a real one to the search: many names share prefixes and words. The
// records carry the texts a parsed font has, which every copy of a record has to share.
QList<Font> makeLibrary()
{
    QRandomGenerator random(20240601);
    const QStringList latin{"ro",  "bo",  "to", "san", "ser", "if",   "mo",  "no", "gra", "tes",
                            "que", "lin", "ka", "vel", "dis", "play", "neo", "hu", "ma",  "ist"};
    const QStringList cyrillic{"ро", "ма", "шри", "фт", "гро", "тес", "ка", "ли", "ё", "жи"};
    const QStringList words{"Sans", "Serif", "Mono", "Display", "Text", "Slab", "Grotesk", "Pro"};
    const QStringList styles{"Regular", "Italic",       "Bold",      "Bold Italic",
                             "Light",   "Light Italic", "Medium",    "Semibold",
                             "Black",   "Thin",         "ExtraBold", "Condensed"};
    const QList<FontWeight> styleWeights{
        FontWeight::regular, FontWeight::regular, FontWeight::bold,   FontWeight::bold,
        FontWeight::light,   FontWeight::light,   FontWeight::medium, FontWeight::semibold,
        FontWeight::black,   FontWeight::thin,    FontWeight::black,  FontWeight::regular};
    const QList<QStringList> scripts{{"Latin"},
                                     {"Latin", "Cyrillic"},
                                     {"Latin", "Greek", "Cyrillic"},
                                     {"Latin", "Greek"},
                                     {"Arabic"}};

    QList<Font> fonts;
    fonts.reserve(faceCount);
    int familyNumber = 0;
    while (fonts.size() < faceCount) {
        const bool isCyrillic = random.bounded(10) == 0;
        const QStringList& syllables = isCyrillic ? cyrillic : latin;
        QString family;
        for (int i = 0, n = 2 + random.bounded(3); i < n; ++i) {
            family += syllables[random.bounded(syllables.size())];
        }
        family[0] = family[0].toUpper();
        if (random.bounded(2) == 0) {
            family += u' ' + words[random.bounded(words.size())];
        }
        family += u' ' + QString::number(++familyNumber % 97);
        const int styleCount = 1 + random.bounded(12);
        const bool variable = random.bounded(15) == 0;
        const QStringList& languages = scripts[random.bounded(scripts.size())];
        const auto category = FontCategory(random.bounded(8));
        for (int s = 0; s < styleCount && fonts.size() < faceCount; ++s) {
            Font font;
            font.familyName = family;
            font.styleName = styles[s];
            font.postScriptName =
                QString(family).remove(u' ') + u'-' + QString(styles[s]).remove(u' ');
            font.fileURL = FileURL::fromPath(QStringLiteral("/Library/Fonts/") +
                                             font.postScriptName + QStringLiteral(".otf"));
            font.weight = styleWeights[s];
            font.isItalic = styles[s].contains(u"Italic");
            font.category = category;
            font.supportedLanguages = languages;
            font.fileModificationDate = Date{double(random.bounded(700'000'000))};
            // Read from each file, so every face holds its own copies of these texts.
            font.copyright =
                QStringLiteral("Copyright 2019 The ") + family + QStringLiteral(" Project Authors");
            font.manufacturer = QStringLiteral("Foundry ") + QString::number(familyNumber % 40);
            QString license = QStringLiteral("This Font Software is licensed under the SIL Open "
                                             "Font License, Version 1.1.");
            license.detach();
            font.license = license;
            if (variable) {
                font.variationAxes = QList<VariationAxis>{
                    {QStringLiteral("wght"), QStringLiteral("Weight"), 100, 900, 400}};
            }
            fonts.append(font);
        }
    }
    return fonts;
}

const QList<Font>& library()
{
    static const QList<Font> fonts = [] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return makeLibrary();
    }();
    return fonts;
}

// The state of a user who keeps a few hundred favourites and activations and some tags.
Criteria everydayCriteria(const QString& search)
{
    const QList<Font>& fonts = library();
    Criteria c;
    c.searchText = search;
    for (int i = 0; i < fonts.size(); i += 97) {
        c.favoriteURLs.insert(fonts[i].fileURL);
    }
    for (int i = 0; i < fonts.size(); i += 61) {
        c.activatedURLs.insert(fonts[i].fileURL);
    }
    for (int i = 0; i < 30; ++i) {
        c.recentURLs.append(fonts[i * 7].fileURL);
    }
    for (int i = 0; i < fonts.size(); i += 5) {
        c.taggedURLs.insert(fonts[i].fileURL);
    }
    return c;
}

void BM_PrepareCold(benchmark::State& state)
{
    const QList<Font>& fonts = library();
    for (auto _ : state) {
        KeyCache cache;
        benchmark::DoNotOptimize(PreparedFonts::make(fonts, &cache));
    }
}
BENCHMARK(BM_PrepareCold)->Unit(benchmark::kMillisecond);

// A new list whose names the cache already knows: another sidebar selection, a rescan.
void BM_PrepareWarm(benchmark::State& state)
{
    const QList<Font>& fonts = library();
    KeyCache cache;
    PreparedFonts::make(fonts, &cache);
    for (auto _ : state) {
        QList<Font> copy = fonts;
        copy.detach();
        benchmark::DoNotOptimize(PreparedFonts::make(copy, &cache));
    }
}
BENCHMARK(BM_PrepareWarm)->Unit(benchmark::kMillisecond);

// One keystroke: filter, sort, search tiers and both family groupings, ready to publish. The
// list before the keystroke was shown with the search text `before`.
void BM_Keystroke(benchmark::State& state, const char* before, const char* after, FontSortMode mode)
{
    KeyCache cache;
    const auto prepared = PreparedFonts::make(library(), &cache);
    Criteria previousCriteria = everydayCriteria(QString::fromUtf8(before));
    previousCriteria.sortMode = mode;
    Criteria c = previousCriteria;
    c.searchText = QString::fromUtf8(after);
    Presenter presenter;
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Presentation previous =
            presenter.present(prepared, orderedRows(*prepared, previousCriteria));
        state.ResumeTiming();
        Presentation p = presenter.present(prepared, orderedRows(*prepared, c));
        shown = size_t(p.filtered.size());
        benchmark::DoNotOptimize(p);
        state.PauseTiming();
        p = {};
        previous = {};
        state.ResumeTiming();
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK_CAPTURE(BM_Keystroke, first_letter, "", "r", FontSortMode::name)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, second_letter, "r", "ro", FontSortMode::name)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, fourth_letter, "rob", "robo", FontSortMode::name)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, cyrillic_second_letter, "р", "ро", FontSortMode::name)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, second_letter_by_style_count, "r", "ro", FontSortMode::styleCount)
    ->Unit(benchmark::kMillisecond);
// Deleting the only letter: every face is shown, sorted and grouped again.
BENCHMARK_CAPTURE(BM_Keystroke, cleared_all_faces, "r", "", FontSortMode::name)
    ->Unit(benchmark::kMillisecond);

void BM_CountPass(benchmark::State& state, const char* search)
{
    KeyCache cache;
    const auto prepared = PreparedFonts::make(library(), &cache);
    Criteria c = everydayCriteria(QString::fromUtf8(search));
    c.languageFilters = {QStringLiteral("Cyrillic")};
    c.weightFilters = {FontWeight::bold};
    c.untaggedOnly = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(counts(*prepared, c));
    }
}
BENCHMARK_CAPTURE(BM_CountPass, no_search, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountPass, search_ro, "ro")->Unit(benchmark::kMillisecond);

// One keystroke through the pipeline, as the model runs it 50 ms after the last key: the list is
// long, so the work runs in the background and the result is published on the main thread.
// "main_ms" is how long the main thread itself was busy with the keystroke: starting the
// rebuild and publishing its lists.
void BM_PipelineKeystroke(benchmark::State& state, const char* before, const char* after)
{
    FilterPipeline::Input input{library(), everydayCriteria(QString())};
    FilterPipeline pipeline([&input] { return input; });
    QEventLoop loop;
    QElapsedTimer publishing;
    qint64 mainNs = 0;
    QObject::connect(&pipeline, &FilterPipeline::cachedFilteredFontsChanged, &loop,
                     [&] { publishing.start(); });
    QObject::connect(&pipeline, &FilterPipeline::cachedFamilyCardsChanged, &loop, [&] {
        mainNs += publishing.nsecsElapsed();
        loop.quit();
    });
    const auto rebuild = [&](const char* search) {
        input.criteria.searchText = QString::fromUtf8(search);
        QElapsedTimer call;
        call.start();
        pipeline.applyFilters();
        mainNs += call.nsecsElapsed();
        loop.exec();
    };
    rebuild(before); // the list is prepared once, when it is first shown, not per key
    qint64 measuredNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rebuild(before);
        mainNs = 0;
        state.ResumeTiming();
        rebuild(after);
        measuredNs += mainNs;
    }
    state.counters["main_ms"] = double(measuredNs) / 1e6 /
                                double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["shown"] = double(pipeline.cachedFilteredFonts().size());
}
BENCHMARK_CAPTURE(BM_PipelineKeystroke, first_letter, "", "r")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PipelineKeystroke, second_letter, "r", "ro")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
