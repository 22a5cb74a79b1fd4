// Reading and writing the data files that grow with the library (category choices, activated
// fonts, tags and their fonts, favourites, recent fonts, a backup of them all) at 5,000 and
// 50,000 entries. Each file is written by the program's own save, once per size. The figure to
// watch is the time per entry (items_per_second): a reader or writer that looks every entry up
// among those before it loses a factor of ten from the small file to the large one.
#include "basics/FileURL.h"
#include "fonts/CategoryOverrides.h"
#include "persistence/BackupData.h"
#include "persistence/PersistenceService.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace vantyr;

namespace {

// With entries dealt out in turn, 20 tags hold 250 fonts each at 5,000 entries and 2,500 each at
// 50,000, so the number of tags stays fixed while their sets grow.
constexpr int kTags = 20;

// Puts i in the family folder and the file name, so every i has its own path and a set of these
// paths is as large as the list it came from. For i = 100 the path is "/home/user/Fonts/Library
// 3/Family 100/Family100-Regular.otf", since 100 % 97 is 3. No such font file needs to exist.
QString fontPath(int i)
{
    return QStringLiteral("/home/user/Fonts/Library %1/Family %2/Family%2-Regular.otf")
        .arg(i % 97)
        .arg(i);
}

QString familyName(int i)
{
    return QStringLiteral("Family Name %1").arg(i);
}

// The family names are the keys and differ for every i, so the map ends up with exactly `entries`
// keys; the check in readFile depends on that.
CategoryOverrideMap categoryOverrides(int entries)
{
    static const FontCategory categories[] = {FontCategory::sansSerif, FontCategory::serif,
                                              FontCategory::monospace, FontCategory::display};
    CategoryOverrideMap overrides;
    for (int i = 0; i < entries; ++i) {
        overrides.insert(familyName(i), categories[i % 4]);
    }
    return overrides;
}

QList<ActivatedFont> activatedFonts(int entries)
{
    QList<ActivatedFont> fonts;
    for (int i = 0; i < entries; ++i) {
        fonts.append({fontPath(i), QStringLiteral("Family%1-Regular").arg(i), familyName(i)});
    }
    return fonts;
}

// The entries spread over a few tags, as a library sorted into a handful of tags is.
QList<Tag> tags(int entries)
{
    QList<Tag> result;
    for (int t = 0; t < kTags; ++t) {
        Tag tag;
        tag.id = QUuid::createUuid();
        tag.name = QStringLiteral("tag-%1").arg(t);
        // One second apart, so no two tags share a creation time.
        tag.createdAt = Date::fromSecondsSinceReferenceDate(7e8 + t);
        tag.sortOrder = t;
        result.append(tag);
    }
    for (int i = 0; i < entries; ++i) {
        // Each path goes into exactly one tag (i = 45 into tag 5), so the sizes of the tags' sets
        // add up to `entries`.
        result[i % kTags].fontURLs.insert(FileURL::fromPath(fontPath(i)));
    }
    return result;
}

QStringList favorites(int entries)
{
    QStringList paths;
    for (int i = 0; i < entries; ++i) {
        paths.append(fontPath(i));
    }
    return paths;
}

QList<RecentFont> recentFonts(int entries)
{
    QList<RecentFont> fonts;
    for (int i = 0; i < entries; ++i) {
        fonts.append({fontPath(i), Date::fromSecondsSinceReferenceDate(7e8 + i)});
    }
    return fonts;
}

// Fills five lists with `entries` records each from the builders above; the text presets stay
// empty and add nothing to the size.
BackupData backup(int entries)
{
    BackupData data;
    data.createdAt = Date::fromSecondsSinceReferenceDate(7e8);
    data.tags = tags(entries);
    data.favorites = favorites(entries);
    data.activatedFonts = activatedFonts(entries);
    data.recentFonts = recentFonts(entries);
    data.textPresets = QList<TextPreset>();
    data.categoryOverrides = categoryOverridesToStrings(categoryOverrides(entries));
    return data;
}

// One home for the whole run; each file of each size is written once, by the program's save.
struct Files {
    vantyr::testing::ScopedHome home;
    std::map<std::pair<QString, int>, QUrl> written;

    // The home member is constructed before this body runs, so the shared service is reset with
    // the scoped home already in place.
    Files() { PersistenceService::resetSharedForTesting(); }

    // Puts the size in front of the name, as in "5000-tags.json", so the small and the large file
    // lie side by side in the service's folder.
    QUrl url(const QString& name, int entries)
    {
        return FileURL::fromPath(PersistenceService::shared().appFolderURL().toLocalFile() +
                                 QStringLiteral("/%1-%2").arg(entries).arg(name));
    }

    // Calls save only the first time a name and size are asked for, then hands out the remembered
    // URL. The result of save is not looked at here: a file that is missing or short shows up in
    // the count that readFile makes.
    template <typename Save> QUrl file(const QString& name, int entries, Save save)
    {
        auto it = written.find({name, entries});
        if (it == written.end()) {
            const QUrl target = url(name, entries);
            save(target);
            it = written.emplace(std::pair(name, entries), target).first;
        }
        return it->second;
    }
};

std::unique_ptr<Files> g_files;

// Creates the home on first use. The benchmarks call this before service(), because the
// constructor of Files resets the shared service.
Files& files()
{
    if (!g_files) {
        g_files = std::make_unique<Files>();
    }
    return *g_files;
}

// Times load alone, as the file is made before this is called. The load function returns how many
// entries it read; a failed load becomes an empty container through value_or, so it counts 0 and
// ends the run with an error instead of reporting a very fast read.
template <typename Load> void readFile(benchmark::State& state, const QUrl& url, Load load)
{
    const int entries = int(state.range(0));
    for (auto _ : state) {
        const qsizetype read = load(url);
        if (read != entries) {
            state.SkipWithError("the file did not read back whole");
            break;
        }
    }
    state.counters["file_MiB"] = double(QFileInfo(url.toLocalFile()).size()) / (1024.0 * 1024.0);
    // Three iterations at 5,000 entries make 15,000 items, which the library divides by the
    // elapsed time to give items_per_second.
    state.SetItemsProcessed(state.iterations() * entries);
}

PersistenceService& service()
{
    return PersistenceService::shared();
}

void BM_ReadCategoryOverrides(benchmark::State& state)
{
    const int entries = int(state.range(0));
    // The lambda captures by reference, which holds because file() calls it before returning and
    // does not keep it.
    const QUrl url = files().file(QStringLiteral("category_overrides.json"), entries, [&](auto u) {
        service().saveJSONStringMap(categoryOverridesToStrings(categoryOverrides(entries)), u);
    });
    // The turning of strings into categories is timed along with the load, and the count is taken
    // from the converted map, so an entry lost in either step is noticed.
    readFile(state, url, [](const QUrl& u) {
        return categoryOverridesFromStrings(
                   service().loadJSONStringMap(u).value_or(QHash<QString, QString>()))
            .size();
    });
}

// The map is built and turned into strings before the loop, so the save alone is timed. Each
// iteration writes to the same path, whose "written_" name keeps it apart from the file that the
// reading benchmark uses.
void BM_WriteCategoryOverrides(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QHash<QString, QString> overrides =
        categoryOverridesToStrings(categoryOverrides(entries));
    const QUrl url = files().url(QStringLiteral("written_category_overrides.json"), entries);
    for (auto _ : state) {
        if (!service().saveJSONStringMap(overrides, url)) {
            state.SkipWithError("the file was not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

void BM_ReadActivatedFonts(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QUrl url = files().file(QStringLiteral("activated_fonts.json"), entries, [&](auto u) {
        service().saveJSONActivatedFonts(activatedFonts(entries), u);
    });
    readFile(state, url, [](const QUrl& u) {
        return service().loadJSONActivatedFonts(u).value_or(QList<ActivatedFont>()).size();
    });
}

void BM_ReadTagsWithTheirFonts(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QUrl url = files().file(QStringLiteral("tags.json"), entries,
                                  [&](auto u) { service().saveJSONTags(tags(entries), u); });
    // Counts fonts, not tags: 20 tags of 250 fonts give the 5,000 that readFile expects.
    readFile(state, url, [](const QUrl& u) {
        qsizetype fonts = 0;
        for (const Tag& tag : service().loadJSONTags(u).value_or(QList<Tag>())) {
            fonts += tag.fontURLs.size();
        }
        return fonts;
    });
}

void BM_ReadFavorites(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QUrl url = files().file(QStringLiteral("favorites.json"), entries, [&](auto u) {
        service().saveJSONStringList(favorites(entries), u);
    });
    readFile(state, url, [](const QUrl& u) {
        const QStringList paths = service().loadJSONStringList(u).value_or(QStringList());
        // Building the set is part of the timed work. It also makes the check stricter, as a path
        // read twice in place of another would leave the set short.
        return QSet<QString>(paths.begin(), paths.end()).size();
    });
}

void BM_ReadRecentFonts(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QUrl url = files().file(QStringLiteral("recent_fonts.json"), entries, [&](auto u) {
        service().saveJSONRecentFonts(recentFonts(entries), u);
    });
    readFile(state, url, [](const QUrl& u) {
        return service().loadJSONRecentFonts(u).value_or(QList<RecentFont>()).size();
    });
}

// A backup holding every list at the size: its entries are counted once per list.
void BM_ReadBackup(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const QUrl url = files().file(QStringLiteral("backup.json"), entries, [&](const QUrl& u) {
        // The stream is closed when the lambda ends, so the whole backup is on file before it is
        // opened for reading below.
        QFile out(u.toLocalFile());
        out.open(QIODevice::WriteOnly);
        out.write(encodeBackup(backup(entries)));
    });
    QFile in(url.toLocalFile());
    in.open(QIODevice::ReadOnly);
    // Read once ahead of the loop, so the figure is for decoding and leaves out the disk.
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        const Result<BackupData> read = decodeBackup(bytes);
        // The test of the result comes first, so a failed decode is never dereferenced.
        if (!read || read->categoryOverrides->size() != entries ||
            read->activatedFonts.size() != entries) {
            state.SkipWithError("the backup did not read back whole");
            break;
        }
    }
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    // A backup at 5,000 holds five lists of that length, 25,000 records, but counts as 5,000
    // items; compare its rate between the two sizes, not with that of a single-list file.
    state.SetItemsProcessed(state.iterations() * entries);
}

// Encodes in memory only; nothing is written to disk, and the data is built outside the loop.
void BM_WriteBackup(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const BackupData data = backup(entries);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeBackup(data));
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

// Real time makes the rates include waiting for the disk, which processor time would leave out.
// The fixed three iterations spare the library its trial runs to find a count.
void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_ReadCategoryOverrides)->Apply(sizes);
BENCHMARK(BM_WriteCategoryOverrides)->Apply(sizes);
BENCHMARK(BM_ReadActivatedFonts)->Apply(sizes);
BENCHMARK(BM_ReadTagsWithTheirFonts)->Apply(sizes);
BENCHMARK(BM_ReadFavorites)->Apply(sizes);
BENCHMARK(BM_ReadRecentFonts)->Apply(sizes);
BENCHMARK(BM_ReadBackup)->Apply(sizes);
BENCHMARK(BM_WriteBackup)->Apply(sizes);

} // namespace

// Written out in place of BENCHMARK_MAIN because the application object has to outlive the
// benchmarks and the shared state has to be taken down in order.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The service is reset while its home still exists, and the home is let go here, before the
    // application object, instead of during static destruction.
    PersistenceService::resetSharedForTesting();
    g_files.reset();
    return 0;
}
