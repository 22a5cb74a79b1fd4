#include "FilterFixtures.h"

#include "filtering/FilterPipeline.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::FontSpec;
using vantyr::testing::namesOf;
using vantyr::testing::waitUntil;

namespace {

class FilterPipelineTest : public vantyr::testing::EnglishLocaleTest {
protected:
    FilterPipeline::Input input;
    int sourceReads = 0;

    std::unique_ptr<FilterPipeline> makePipeline()
    {
        return std::make_unique<FilterPipeline>([this] {
            ++sourceReads;
            return input;
        });
    }

    // More fonts than the pipeline filters on the main thread.
    static QList<Font> largeLibrary()
    {
        QList<Font> fonts;
        for (qsizetype i = 0; i <= FilterPipeline::backgroundThreshold; ++i) {
            const QByteArray family = "Family " + QByteArray::number(i / 4);
            const char* styles[] = {"Regular", "Bold", "Italic", "Light"};
            fonts.append(FontSpec(family.constData(), styles[i % 4]));
        }
        return fonts;
    }
};

} // namespace

TEST_F(FilterPipelineTest, ShortListsArePublishedAtOnceInOrder)
{
    input.fonts = {FontSpec("Inter", "Bold").weight(FontWeight::bold), FontSpec("Roboto"),
                   FontSpec("Inter", "Italic").italic()};
    input.criteria.sortMode = FontSortMode::dateAdded;
    auto pipeline = makePipeline();
    QStringList order;
    QObject::connect(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged,
                     [&] { order << "filtered"; });
    QObject::connect(pipeline.get(), &FilterPipeline::cachedGroupedFontsChanged,
                     [&] { order << "grouped"; });
    QObject::connect(pipeline.get(), &FilterPipeline::cachedFamilyCardsChanged,
                     [&] { order << "cards"; });

    pipeline->applyFilters();
    EXPECT_EQ(order, QStringList({"filtered", "grouped", "cards"}));
    EXPECT_EQ(namesOf(pipeline->cachedFilteredFonts()),
              QStringList({"Inter Bold", "Roboto Regular", "Inter Italic"}));
    ASSERT_EQ(pipeline->cachedGroupedFonts().size(), 2);
    EXPECT_EQ(namesOf(pipeline->cachedGroupedFonts()[0].fonts),
              QStringList({"Inter Bold", "Inter Italic"}));
    ASSERT_EQ(pipeline->cachedFamilyCards().size(), 2);
    EXPECT_EQ(namesOf(pipeline->cachedFamilyCards()[0].members),
              QStringList({"Inter Italic", "Inter Bold"}));

    // The same result is published again, not skipped.
    pipeline->applyFilters();
    EXPECT_EQ(order.size(), 6);
}

TEST_F(FilterPipelineTest, BurstsOfChangesLeadToOneRebuildAndOneCountsPass)
{
    input.fonts = {FontSpec("Roboto"), FontSpec("Arial")};
    auto pipeline = makePipeline();
    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);
    QSignalSpy counted(pipeline.get(), &FilterPipeline::filterCountsChanged);
    qsizetype countsAtRebuild = -1;
    QObject::connect(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged,
                     [&] { countsAtRebuild = counted.size(); });

    // The burst spans more than one delay. The event loop does not run during it, so no timer
    // can fire in between however slow the machine is; each request must restart the delay.
    QElapsedTimer clock;
    for (int i = 0; i < 3; ++i) {
        input.criteria.searchText = QString(i + 1, u'r');
        pipeline->scheduleFilterUpdate();
        QThread::msleep(FilterPipeline::rebuildDelayMs / 2);
    }
    input.criteria.searchText = QStringLiteral("ro");
    clock.start();
    pipeline->scheduleFilterUpdate();
    EXPECT_EQ(rebuilt.size(), 0);

    ASSERT_TRUE(waitUntil([&] { return rebuilt.size() == 1; }));
    EXPECT_GE(clock.elapsed(), FilterPipeline::rebuildDelayMs - 1);
    EXPECT_EQ(sourceReads, 1); // read when the rebuild ran, with the last text
    EXPECT_EQ(namesOf(pipeline->cachedFilteredFonts()), QStringList({"Roboto Regular"}));
    EXPECT_EQ(countsAtRebuild, 0);

    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(counted.size(), 1);
    EXPECT_GE(clock.elapsed(), FilterPipeline::rebuildDelayMs + FilterPipeline::countsDelayMs - 1);
    EXPECT_EQ(pipeline->filterCounts().total, 1);
}

TEST_F(FilterPipelineTest, ANewRebuildReplacesPendingCounts)
{
    input.fonts = {FontSpec("Roboto"), FontSpec("Arial")};
    auto pipeline = makePipeline();
    QSignalSpy counted(pipeline.get(), &FilterPipeline::filterCountsChanged);
    // The first rebuild's counts are still waiting when the second rebuild comes: the event loop
    // has not run in between.
    pipeline->applyFilters();
    input.criteria.searchText = QStringLiteral("arial");
    pipeline->applyFilters();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(pipeline->filterCounts().total, 1);

    // A direct rebuild leaves a scheduled one in place.
    pipeline->scheduleFilterUpdate();
    pipeline->applyFilters();
    EXPECT_FALSE(pipeline->isIdle());
    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);
    ASSERT_TRUE(waitUntil([&] { return rebuilt.size() == 1; }));
}

TEST_F(FilterPipelineTest, AnEmptyListEmptiesEverything)
{
    input.fonts = {FontSpec("Roboto")};
    auto pipeline = makePipeline();
    pipeline->applyFilters();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(pipeline->filterCounts().total, 1);

    input.fonts.clear();
    pipeline->applyFilters();
    EXPECT_TRUE(pipeline->cachedFilteredFonts().isEmpty());
    EXPECT_TRUE(pipeline->cachedGroupedFonts().isEmpty());
    EXPECT_TRUE(pipeline->cachedFamilyCards().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    const FontFilter::Counts& counts = pipeline->filterCounts();
    EXPECT_EQ(counts.total, 0);
    EXPECT_EQ(counts.language.size(), 3);
    EXPECT_EQ(counts.weight.size(), 5);
    EXPECT_TRUE(counts.category.isEmpty());
}

TEST_F(FilterPipelineTest, LongListsAreFilteredInTheBackgroundAndOnlyTheNewestIsShown)
{
    input.fonts = largeLibrary();
    auto pipeline = makePipeline();
    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);
    QSignalSpy counted(pipeline.get(), &FilterPipeline::filterCountsChanged);

    input.criteria.searchText = QStringLiteral("family 1");
    pipeline->applyFilters();
    input.criteria.searchText = QStringLiteral("family 12");
    input.criteria.sortAscending = false;
    pipeline->applyFilters();
    EXPECT_EQ(rebuilt.size(), 0); // nothing yet: the work runs elsewhere

    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(counted.size(), 1);
    const QList<Font>& shown = pipeline->cachedFilteredFonts();
    // Every shown family begins with the query, so the descending name order holds throughout.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first().familyName.toStdString(), "Family 129");
    EXPECT_EQ(shown.last().familyName.toStdString(), "Family 12");
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                            [](const Font& f) { return f.familyName.startsWith(u"Family 12"); }));
    EXPECT_EQ(pipeline->cachedFamilyCards().size(), pipeline->filterCounts().total);

    // A short list asked for while a long one is being filtered wins.
    input.criteria.searchText.clear();
    pipeline->applyFilters();
    input.fonts = {FontSpec("Solo")};
    pipeline->applyFilters();
    EXPECT_EQ(namesOf(pipeline->cachedFilteredFonts()), QStringList({"Solo Regular"}));
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(namesOf(pipeline->cachedFilteredFonts()), QStringList({"Solo Regular"}));
    EXPECT_EQ(pipeline->filterCounts().total, 1);
}

TEST_F(FilterPipelineTest, ALongListsScheduledRebuildShowsOnlyTheLastSettingsAfterTheDelay)
{
    input.fonts = largeLibrary();
    auto pipeline = makePipeline();
    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);

    // A rebuild already on its way when a key is typed: its result, for the old text, never
    // shows, however soon it arrives.
    input.criteria.searchText = QStringLiteral("family 1");
    pipeline->applyFilters();
    input.criteria.searchText = QStringLiteral("family 12");
    QElapsedTimer clock;
    clock.start();
    pipeline->scheduleFilterUpdate();
    // Typed on before the delay ends: the text of the last key counts.
    input.criteria.searchText = QStringLiteral("family 123");
    pipeline->scheduleFilterUpdate();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_GE(clock.elapsed(), FilterPipeline::rebuildDelayMs - 1);
    ASSERT_EQ(rebuilt.size(), 1);
    // Family 123 and Family 1230 to 1239, four fonts each.
    const QList<Font>& shown = pipeline->cachedFilteredFonts();
    EXPECT_EQ(shown.size(), 44);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                            [](const Font& f) { return f.familyName.startsWith(u"Family 123"); }));

    // Settings changed again behind the scheduled rebuild's back (no new schedule) are the ones
    // the delay's end publishes.
    input.criteria.searchText = QStringLiteral("family 4");
    pipeline->scheduleFilterUpdate();
    input.criteria.searchText = QStringLiteral("family 45");
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_TRUE(std::all_of(pipeline->cachedFilteredFonts().begin(),
                            pipeline->cachedFilteredFonts().end(),
                            [](const Font& f) { return f.familyName.startsWith(u"Family 45"); }));
    EXPECT_EQ(pipeline->rebuildCount(), 3);
}

TEST_F(FilterPipelineTest, APipelineGoneBeforeItsBackgroundWorkEndsIsLeftAlone)
{
    input.fonts = largeLibrary();
    auto pipeline = makePipeline();
    pipeline->applyFilters();
    pipeline.reset();
    // The job ends and finds nothing to report to; the sanitizer build catches any use of the
    // pipeline after it was deleted.
    vantyr::testing::settleBackgroundWork();
    EXPECT_EQ(sourceReads, 1);
}

TEST_F(FilterPipelineTest, AListPreparedAheadIsNotPreparedAgain)
{
    input.fonts = largeLibrary();
    auto pipeline = makePipeline();
    const FilterPipeline::Preparer prepare = pipeline->backgroundPreparer();
    // Handed over from another thread, as the library's rebuild does.
    QThread* worker = QThread::create([&] { prepare(input.fonts); });
    worker->start();
    ASSERT_TRUE(worker->wait(60'000));
    delete worker;
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 1);

    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);
    input.criteria.searchText = QStringLiteral("family 12");
    pipeline->applyFilters();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(pipeline->cachedFilteredFonts().first().familyName.toStdString(), "Family 12");
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 1); // the counts found it too

    // Another list is prepared when it is filtered; a short one is never prepared ahead.
    input.fonts = largeLibrary();
    input.fonts.removeLast();
    input.fonts.append(FontSpec("Other"));
    pipeline->applyFilters();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 2);
    prepare({FontSpec("Solo")});
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 2);
}

// The library's start prepares the faces it read while it arranges them into families, which
// may change their categories: the arranged list is then prepared from the faces' preparation.
TEST_F(FilterPipelineTest, AListArrangedAgainAfterItWasPreparedAheadIsFilteredByItsNewCategories)
{
    const QList<Font> faces = largeLibrary();
    auto pipeline = makePipeline();
    const FilterPipeline::Preparer prepare = pipeline->backgroundPreparer();
    const FilterPipeline::Recategorizer recategorize = pipeline->backgroundRecategorizer();
    QList<Font> arranged = faces;
    for (Font& font : arranged) {
        if (font.familyName == QStringLiteral("Family 12")) {
            font.category = FontCategory::script;
        }
    }
    ASSERT_FALSE(arranged.isSharedWith(faces));
    // Handed over from another thread, as the library's start does.
    QThread* worker = QThread::create([&] {
        prepare(faces);
        recategorize(faces, arranged);
        recategorize(arranged, arranged); // already prepared
    });
    worker->start();
    ASSERT_TRUE(worker->wait(60'000));
    delete worker;
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 2);

    input.fonts = arranged;
    input.criteria.categoryFilters = {FontCategory::script};
    pipeline->applyFilters();
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
    EXPECT_EQ(namesOf(pipeline->cachedFilteredFonts()),
              (QStringList{"Family 12 Bold", "Family 12 Italic", "Family 12 Light",
                           "Family 12 Regular"}));
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 2);

    // Without the faces' preparation at hand, the list is prepared afresh.
    QList<Font> other = arranged;
    other.first().category = FontCategory::serif;
    recategorize(faces, other);
    EXPECT_EQ(pipeline->backgroundPreparationCount(), 3);
}

// The library's start presents its list on a worker before the list is published: the
// rebuild of that very input publishes the presentation at once, and any other input is
// worked out as usual.
TEST_F(FilterPipelineTest, APresentationMadeElsewhereIsPublishedForItsOwnInputOnly)
{
    input.fonts = largeLibrary();
    input.criteria.searchText = QStringLiteral("family 12");
    auto pipeline = makePipeline();
    const FilterPipeline::Presenter present = pipeline->backgroundPresenter();
    std::optional<FontFilter::Presentation> made;
    QThread* worker = QThread::create([&] { made = present(input); });
    worker->start();
    ASSERT_TRUE(worker->wait(60'000));
    delete worker;
    ASSERT_TRUE(made);
    const qsizetype shownByWorker = made->filtered.size();
    ASSERT_GT(shownByWorker, 0);

    QSignalSpy rebuilt(pipeline.get(), &FilterPipeline::cachedFilteredFontsChanged);
    pipeline->adoptPresentation(input, *made);
    pipeline->applyFilters();
    // A long list, yet published without a trip to a worker.
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(pipeline->cachedFilteredFonts().size(), shownByWorker);
    EXPECT_EQ(pipeline->cachedFilteredFonts().first().familyName.toStdString(), "Family 12");
    ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));

    const struct {
        const char* what;
        std::function<void(FilterPipeline::Input&)> change;
    } others[] = {
        {"other criteria", [](FilterPipeline::Input& in) { in.criteria.searchText = "family 3"; }},
        // Equal fonts in a list of their own: not the list the presentation was made of.
        {"another list",
         [](FilterPipeline::Input& in) {
             in.fonts = QList<Font>(in.fonts.begin(), in.fonts.end());
         }},
    };
    for (const auto& other : others) {
        const FilterPipeline::Input adopted = input;
        pipeline->adoptPresentation(adopted, *made);
        other.change(input);
        rebuilt.clear();
        pipeline->applyFilters();
        EXPECT_EQ(rebuilt.size(), 0) << other.what; // worked out in the background
        ASSERT_TRUE(waitUntil([&] { return pipeline->isIdle(); }));
        EXPECT_EQ(rebuilt.size(), 1) << other.what;
        const QList<Font>& shown = pipeline->cachedFilteredFonts();
        ASSERT_FALSE(shown.isEmpty()) << other.what;
        const QString prefix =
            input.criteria.searchText == QStringLiteral("family 3") ? "Family 3" : "Family 12";
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](const Font& f) {
            return f.familyName.startsWith(prefix);
        })) << other.what;
        input = adopted;
    }
}
