/*
 * Drives the font library view model through filtering, sorting, catalogue lists, text samples and
 * arrow keys, using real font files in a folder the test makes. A filter write does not show in
 * the lists straight away, so the usual path is to write a setting, wait until filtering is idle,
 * then read the cached lists or count signals and rebuilds. Preferences and saved samples outlive
 * a model, which is why some tests store values first and build the model afterwards. Rebuild
 * totals run on within a test, so a check often depends on the writes before it.
 */
#include "LibraryModelTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// A library of six DejaVu faces in three families, loaded and filtered.
class ModelFilteringTest : public LibraryModelTest {
protected:
    // Adds the folder, waits for the scan, then selects all fonts and waits again, because
    // filtering ends later than scanning. The waits use EXPECT, since ASSERT returns without a
    // value and cannot stand in a function that returns a reference.
    FontLibraryViewModel& loadLibrary()
    {
        // The default locale belongs to the whole process and is taken up by QLocale objects
        // default-constructed after this call, so it is set before the model exists. TearDown puts
        // the old one back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // In each pair the first name is the file in the folder and the second is the source font.
        // Two faces per family give six faces in three families, the numbers the tests count on.
        const QUrl folder = fontFolder("Fonts", {{"Sans.ttf", "DejaVuSans.ttf"},
                                                 {"SansBold.ttf", "DejaVuSans-Bold.ttf"},
                                                 {"Serif.ttf", "DejaVuSerif.ttf"},
                                                 {"SerifItalic.ttf", "DejaVuSerif-Italic.ttf"},
                                                 {"Mono.ttf", "DejaVuSansMono.ttf"},
                                                 {"MonoBold.ttf", "DejaVuSansMono-Bold.ttf"}});
        FontLibraryViewModel& model = makeModel();
        model.addFolder(folder);
        EXPECT_TRUE(waitForLibrary(model));
        model.setSelection(SidebarSelection::allFonts());
        EXPECT_TRUE(idle(model));
        return model;
    }

    // Call this after a filter write and before reading the cached lists; without the wait a test
    // would see the results from before the write.
    static bool idle(FontLibraryViewModel& model)
    {
        return waitUntil([&model] { return model.isFilteringIdle(); });
    }

    // Keeps the order of the cards, so comparing the result checks the sorting as well as the
    // content.
    static QStringList families(const QList<FontFamily>& cards)
    {
        QStringList names;
        for (const FontFamily& card : cards) {
            names.append(card.name);
        }
        return names;
    }

    // Runs after a failed ASSERT too, so a failing test does not leave its locale to the next one.
    void TearDown() override
    {
        QLocale::setDefault(m_savedLocale);
        LibraryModelTest::TearDown();
    }

private:
    // A default-constructed QLocale copies the current default. This happens when the fixture is
    // built, before loadLibrary can change it.
    QLocale m_savedLocale;
};

} // namespace

TEST_F(ModelFilteringTest, LoadingAListFiltersAtOnceAndCountsLater)
{
    FontLibraryViewModel& model = loadLibrary();
    EXPECT_EQ(families(model.cachedFamilyCards()),
              QStringList({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    // The filtered list holds single faces, six here, while the groups and the total count
    // families, three here.
    EXPECT_EQ(model.cachedFilteredFonts().size(), 6);
    EXPECT_EQ(model.cachedGroupedFonts().size(), 3);
    EXPECT_EQ(model.filterCounts().total, 3);

    // Selecting the catalogue empties the lists at once; the counts follow.
    QSignalSpy counted(&model, &FontLibraryViewModel::filterCountsChanged);
    // The spy was made after loading, so the one later signal belongs to this change. A count of 0
    // right after the call shows that the counts were not worked out within it.
    model.setSelection(SidebarSelection::googleFonts());
    EXPECT_TRUE(model.cachedFilteredFonts().isEmpty());
    EXPECT_TRUE(model.cachedGroupedFonts().isEmpty());
    EXPECT_TRUE(model.cachedFamilyCards().isEmpty());
    EXPECT_EQ(counted.count(), 0);
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(model.filterCounts().total, 0);
    // The language and weight counts keep their entries with nothing to count, so the lists have 3
    // and 5 entries beside a total of 0.
    EXPECT_EQ(model.filterCounts().language.size(), 3);
    EXPECT_EQ(model.filterCounts().weight.size(), 5);
}

// A start filters its first list once: an empty library at once, for its empty state, and a
// library with folders when its records have been read, not also the empty list before them.
TEST_F(ModelFilteringTest, AStartFiltersTheFirstListOnceAndEachChangeAgain)
{
    FontLibraryViewModel& empty = makeModel();
    ASSERT_TRUE(waitForLibrary(empty));
    // The background work is settled before the count is read; otherwise a late second pass could
    // slip past the exact check for 1.
    settleBackgroundWork();
    ASSERT_TRUE(idle(empty));
    EXPECT_EQ(empty.filterRebuildCount(), 1);
    EXPECT_TRUE(empty.cachedFamilyCards().isEmpty());

    loadLibrary();
    // The next model starts with the folder loadLibrary added, so its first list has to wait for a
    // scan, unlike that of the empty library above.
    restart();
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(model.isScanningLibrary()) << "the stored folder is read again";
    ASSERT_TRUE(waitForLibrary(model));
    settleBackgroundWork();
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.filterRebuildCount(), 1);
    EXPECT_EQ(families(model.cachedFamilyCards()),
              QStringList({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));

    // The search ignores case and matches the family name. It stays set below, so the Mono family
    // remains the first and only card when the new face arrives.
    model.setSearchText(QStringLiteral("mono"));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.filterRebuildCount(), 2);
    EXPECT_EQ(families(model.cachedFamilyCards()), QStringList({"DejaVu Sans Mono"}));

    // The watcher may rebuild the library once more for the copy: at least one more pass.
    ASSERT_TRUE(copyFont("DejaVuSansMono-Oblique.ttf", env().path("Fonts/MonoOblique.ttf")));
    model.rebuildFontCache();
    ASSERT_TRUE(waitForLibrary(model));
    // Idle alone is not enough, as it can hold before the new scan has reached the filter. The
    // wait also needs the third Mono face, and tests for an empty list first because first() must
    // not be called on one.
    ASSERT_TRUE(waitUntil([&] {
        return model.isFilteringIdle() && !model.cachedFamilyCards().isEmpty() &&
               model.cachedFamilyCards().first().members.size() == 3;
    }));
    EXPECT_GE(model.filterRebuildCount(), 3);
}

TEST_F(ModelFilteringTest, FilterWritesScheduleOneRebuildPerPause)
{
    FontLibraryViewModel& model = loadLibrary();
    QSignalSpy rebuilt(&model, &FontLibraryViewModel::cachedFilteredFontsChanged);
    // Three writes follow one another without a wait between them. The signal count is still 0
    // after the last and 1 once idle, and the list answers to the last text.
    model.setSearchText(QStringLiteral("m"));
    model.setSearchText(QStringLiteral("mo"));
    model.setSearchText(QStringLiteral("mono"));
    EXPECT_EQ(rebuilt.count(), 0);
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(families(model.cachedFamilyCards()), QStringList({"DejaVu Sans Mono"}));

    // The same value again still rebuilds.
    model.setSearchText(QStringLiteral("mono"));
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(rebuilt.count(), 2);

    // Clearing, with nothing or with several filters set, is one rebuild.
    model.clearFilters();
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(rebuilt.count(), 3);
    // Weight, favourites and language count as one filter each, making 3. The search text "mono"
    // is also set but is not counted.
    model.setWeightFilters({FontWeight::bold});
    model.setFavoritesOnly(true);
    model.setLanguageFilters({QStringLiteral("Cyrillic")});
    EXPECT_EQ(model.activeFilterCount(), 3);
    EXPECT_TRUE(model.hasActiveFilters());
    ASSERT_TRUE(idle(model));
    EXPECT_TRUE(model.cachedFilteredFonts().isEmpty()); // no favourites
    model.clearFilters();
    EXPECT_FALSE(model.hasActiveFilters());
    ASSERT_TRUE(idle(model));
    // The total was 3 before the filters were set: one rebuild for the three writes together and
    // one for clearing them make 5.
    EXPECT_EQ(rebuilt.count(), 5);
    EXPECT_EQ(families(model.cachedFamilyCards()), QStringList({"DejaVu Sans Mono"}));
    EXPECT_EQ(model.searchText(), "mono"); // the search stays
}

TEST_F(ModelFilteringTest, TagsAndFavouritesFeedTheFilters)
{
    FontLibraryViewModel& model = loadLibrary();
    // These are copies, so they stay usable when later rebuilds replace the cards. By name order,
    // card 0 is DejaVu Sans and card 2 is DejaVu Serif.
    const Font sans = model.cachedFamilyCards()[0].members[0];
    const Font serif = model.cachedFamilyCards()[2].members[0];
    const std::optional<Tag> first = model.createTag(QStringLiteral("first"));
    const std::optional<Tag> second = model.createTag(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    model.toggleTag(first->id, {sans});
    model.toggleTag(second->id, {sans, serif});
    // The Sans face carries both tags but appears once in the set, so two addresses are expected
    // from three taggings.
    EXPECT_EQ(model.taggedFontURLs(), QSet<QUrl>({sans.fileURL, serif.fileURL}));

    model.setUntaggedOnly(true);
    ASSERT_TRUE(idle(model));
    // Six faces less the two tagged ones leave four: one Sans, one Serif and two Mono.
    EXPECT_EQ(model.cachedFilteredFonts().size(), 4);
    EXPECT_EQ(model.filterCounts().untagged, 3); // Sans and Serif keep an untagged face

    // A favourite mark changes the list at the next rebuild, not before.
    model.setUntaggedOnly(false);
    model.setFavoritesOnly(true);
    ASSERT_TRUE(idle(model));
    EXPECT_TRUE(model.cachedFilteredFonts().isEmpty());
    model.setFavorite(true, {serif});
    ASSERT_TRUE(idle(model));
    EXPECT_TRUE(model.cachedFilteredFonts().isEmpty());
    // Writing the value it already has is what asks for the rebuild here. The list then picks up
    // the mark set above.
    model.setFavoritesOnly(true);
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.cachedFilteredFonts(), QList<Font>({serif}));
}

TEST_F(ModelFilteringTest, RecentFontsKeepTheirOrderUnlessSearched)
{
    FontLibraryViewModel& model = loadLibrary();
    const QList<Font> all = model.cachedFilteredFonts();
    // Faces 0, 5 and 2 are noted in that order and come back newest first, as 2, 5, 0. Sorting by
    // name would give 0, 2, 5, so the result shows that the sort mode is passed over.
    model.noteRecentFont(all[0].fileURL);
    model.noteRecentFont(all[5].fileURL);
    model.noteRecentFont(all[2].fileURL);
    model.setSortMode(FontSortMode::name);
    model.setSelection(SidebarSelection::recent());
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.cachedFilteredFonts(), QList<Font>({all[2], all[5], all[0]}));
    // Turning the direction round changes nothing either; a sorted or reversed list would differ
    // from 2, 5, 0.
    model.setSortAscending(false);
    ASSERT_TRUE(idle(model));
    EXPECT_EQ(model.cachedFilteredFonts(), QList<Font>({all[2], all[5], all[0]}));
}

TEST_F(ModelFilteringTest, SortSettingsAreStoredPerList)
{
    Preferences& preferences = Preferences::shared();
    // "popularity" is a mode of the catalogue, not of the library, and "sometimes" is no boolean.
    // The model falls back to name and ascending for such stored values.
    preferences.setValue(QStringLiteral("librarySortMode"), QStringLiteral("popularity"));
    preferences.setValue(QStringLiteral("librarySortAscending"), QStringLiteral("sometimes"));
    {
        // The inner block ends the use of this reference, so the name is free for the model made
        // after the restart.
        FontLibraryViewModel& model = makeModel();
        EXPECT_EQ(model.sortMode(), FontSortMode::name);
        EXPECT_TRUE(model.sortAscending());
    }
    preferences.setValue(QStringLiteral("librarySortMode"), QStringLiteral("category"));
    preferences.setValue(QStringLiteral("librarySortAscending"), false);
    // The stored values were changed behind the first model, so a new one is made to read them.
    restart();
    FontLibraryViewModel& model = makeModel();
    EXPECT_EQ(model.sortMode(), FontSortMode::category);
    EXPECT_FALSE(model.sortAscending());
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));

    QSignalSpy rebuilt(&model, &FontLibraryViewModel::cachedFilteredFontsChanged);
    model.setSelection(SidebarSelection::googleFonts());
    // Drops any signal sent by the selection change itself, so that the later count covers just
    // the sort writes.
    rebuilt.clear();
    // The active setters act on the list now selected. Date added does not take for the catalogue,
    // whose mode reads popularity afterwards, and the library keeps category.
    model.setActiveSortMode(FontSortMode::dateAdded);
    model.setActiveSortAscending(true);
    EXPECT_EQ(model.googleSortMode(), FontSortMode::popularity);
    EXPECT_EQ(model.activeSortMode(), FontSortMode::popularity);
    EXPECT_TRUE(model.googleSortAscending());
    EXPECT_EQ(model.sortMode(), FontSortMode::category);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("googleSortMode")), "popularity");
    EXPECT_TRUE(preferences.boolValue(QStringLiteral("googleSortAscending")));
    // A rebuild asked for would have run by the time the filtering is idle.
    ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
    EXPECT_EQ(rebuilt.count(), 0);

    model.setSelection(SidebarSelection::allFonts());
    rebuilt.clear();
    // With the library selected, the same two calls reach its own settings and preferences. Both
    // writes together are expected to end in a single rebuild.
    model.setActiveSortMode(FontSortMode::dateAdded);
    model.setActiveSortAscending(true);
    EXPECT_EQ(model.sortMode(), FontSortMode::dateAdded);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("librarySortMode")), "dateAdded");
    EXPECT_TRUE(preferences.boolValue(QStringLiteral("librarySortAscending")));
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 1; }));
}

TEST_F(ModelFilteringTest, CatalogueListAndCounts)
{
    FontLibraryViewModel& model = makeModel();
    EXPECT_TRUE(model.filteredGoogleFonts().isEmpty()); // no catalogue installed

    QList<GoogleFont> catalogue;
    for (const char* name : {"Roboto", "Open Sans", "Rubik"}) {
        GoogleFont font;
        font.family = QString::fromUtf8(name);
        font.category = QStringLiteral("Sans Serif");
        font.subsets = {QStringLiteral("latin")};
        font.weights = {QStringLiteral("regular")};
        catalogue.append(font);
    }
    // The lambda holds its own copy of the catalogue, so it does not depend on the local list. The
    // model calls it to get the families.
    model.googleCatalogFamilies = [catalogue] { return catalogue; };
    model.googleStoreURLs = [](const GoogleFont&) { return QList<QUrl>(); };
    model.setGoogleSortMode(FontSortMode::name);
    model.setGoogleSortAscending(true);
    model.setSearchText(QStringLiteral("ro"));
    // Read before the list is asked for. The two reads below raise it by one in all, so the first
    // read does the filtering and the second reuses the result. No wait for idle is needed on this
    // path.
    const qint64 generation = model.googleFilterGeneration();
    // "ro" is found in Roboto, but not in Open Sans or Rubik.
    ASSERT_EQ(model.filteredGoogleFonts().size(), 1);
    EXPECT_EQ(model.filteredGoogleFonts().first().family, "Roboto");
    EXPECT_EQ(model.googleFilterGeneration(), generation + 1);
    EXPECT_EQ(model.googleFilterCounts().total, 1);
    // An empty search lets all three families through, and the changed text makes the next read
    // filter again.
    model.setSearchText(QString());
    EXPECT_EQ(model.filteredGoogleFonts().size(), 3);
    EXPECT_EQ(model.googleFilterGeneration(), generation + 2);
}

TEST_F(ModelFilteringTest, TextSamples)
{
    FontLibraryViewModel& model = makeModel();
    const QList<TextPreset> builtIn = model.textPresets();
    ASSERT_EQ(builtIn.size(), 15);
    // Refers into the local list, which is not changed, so it stays valid while the model's own
    // samples grow to 16 and shrink again.
    const TextPreset& digits = builtIn[10];
    ASSERT_EQ(digits.category, PresetCategory::numbersSymbols);

    // One list takes both signals, so the check sees their order: the text changes first, then the
    // active sample.
    QStringList changes;
    QObject::connect(&model, &FontLibraryViewModel::previewTextChanged, [&] { changes << "text"; });
    QObject::connect(&model, &FontLibraryViewModel::activePresetIDChanged,
                     [&] { changes << "sample"; });
    model.applyPreset(digits);
    EXPECT_EQ(changes, QStringList({"text", "sample"}));
    EXPECT_EQ(model.previewText(), digits.text);
    EXPECT_FALSE(model.isParagraphPreviewText());
    model.setViewMode(ViewMode::paragraph);
    // The view mode alone is enough for a paragraph preview, although the digits do not count as
    // paragraph text.
    EXPECT_TRUE(model.usesParagraphPreview());
    model.setViewMode(ViewMode::grid);

    // Typing keeps the sample while the text stays its text.
    model.syncActivePreset();
    EXPECT_EQ(model.activePresetID(), digits.id);
    model.setPreviewText(digits.text + QStringLiteral("0"));
    model.syncActivePreset();
    EXPECT_EQ(model.activePresetID(), std::nullopt);
    // Syncing can drop the active sample but does not look for a matching one. Typing the exact
    // text back therefore leaves it unset.
    model.setPreviewText(digits.text);
    model.syncActivePreset();
    EXPECT_EQ(model.activePresetID(), std::nullopt);

    const std::optional<TextPreset> mine =
        model.addCustomPreset(QStringLiteral("  Sphinx of black quartz\n"), QStringLiteral("EN"));
    ASSERT_TRUE(mine);
    // Blanks and line breaks around the text do not make a sample new, so this one is refused as a
    // duplicate of the one just added.
    EXPECT_FALSE(model.addCustomPreset(QStringLiteral("Sphinx of black quartz"), "EN"));
    EXPECT_EQ(model.presetGroups().first().category, PresetCategory::custom);
    const QByteArray saved = readFile(dataFile("text_presets.json"));
    EXPECT_TRUE(saved.contains("Sphinx of black quartz"));
    // The file holds the whole list, the 15 built-in samples and the added one, not just the
    // user's own.
    EXPECT_EQ(QJsonDocument::fromJson(saved).array().size(), 16);

    model.deletePreset(digits.id); // built in: stays
    EXPECT_EQ(model.textPresets().size(), 16);
    // Made active first, so that deleting it also has to clear the active sample and the preview
    // text.
    model.applyPreset(*mine);
    model.deletePreset(mine->id);
    EXPECT_EQ(model.textPresets().size(), 15);
    EXPECT_EQ(model.activePresetID(), std::nullopt);
    EXPECT_TRUE(model.previewText().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(dataFile("text_presets.json"))).array().size(), 15);
}

TEST_F(ModelFilteringTest, ARestoredPreviewTextNamesItsSample)
{
    // The Russian pangram with its "ё" stored as "е" and a combining diaeresis.
    const TextPreset& pangram = TextPreset::defaultPresets()[1];
    QString decomposed = pangram.text;
    decomposed.replace(QStringLiteral("ё"), QStringLiteral("е\u0308"));
    // QString compares code units, so the two spellings differ though they look alike. If the
    // replacement had found nothing, the test would pass without trying the matching of decomposed
    // text.
    ASSERT_NE(decomposed, pangram.text);
    // Samples and text are stored before the model is made, because the match is sought when it
    // starts.
    PersistenceService::shared().saveTextPresets(TextPreset::defaultPresets());
    Preferences::shared().setValue(QStringLiteral("previewText"), decomposed);

    FontLibraryViewModel& model = makeModel();
    EXPECT_EQ(model.activePresetID(), pangram.id);
    EXPECT_TRUE(model.isParagraphPreviewText());
}

TEST_F(ModelFilteringTest, ArrowKeys)
{
    FontLibraryViewModel& model = loadLibrary();
    // Two columns put cards 0 and 1 in the first row and card 2 alone in the second.
    model.setGridColumnCount(2);
    model.setKeyboardZone(KeyboardZone::sidebar);

    // With nothing selected, even an upward move picks the first card. It also takes the keyboard
    // from the sidebar to the grid.
    EXPECT_TRUE(model.moveGridSelection(ArrowDirection::up));
    const QList<FontFamily> cards = model.cachedFamilyCards();
    ASSERT_EQ(model.selectedFonts(), QList<Font>({cards[0].representativeFont()}));
    EXPECT_EQ(model.scrollToFontID(), cards[0].representativeFont().id());
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::grid);

    // Down adds the column count: 0 + 2 = 2. A second step would leave the list, so the selection
    // stays, yet the call still returns true.
    EXPECT_TRUE(model.moveGridSelection(ArrowDirection::down));
    EXPECT_EQ(model.selectedFont()->familyName, cards[2].name);
    EXPECT_TRUE(model.moveGridSelection(ArrowDirection::down)); // nothing below
    EXPECT_EQ(model.selectedFont()->familyName, cards[2].name);

    // A multiple selection becomes the next family's representative font.
    model.setSelectedFonts(cards[0].members);
    EXPECT_TRUE(model.moveGridSelection(ArrowDirection::right));
    EXPECT_EQ(model.selectedFonts(), QList<Font>({cards[1].representativeFont()}));

    // The gallery walks the families with covers first.
    model.setGalleryFamiliesWithImages({cards[2].name});
    model.galleryDuplicateFamilies = {cards[1].name};
    EXPECT_EQ(families(model.galleryFamilies()), QStringList({cards[2].name, cards[0].name}));

    // Moves from all fonts to system fonts but leaves the keyboard zone on the grid. Left has no
    // meaning in the sidebar list and returns false.
    EXPECT_TRUE(model.moveSidebarSelection(ArrowDirection::down));
    EXPECT_TRUE(model.selection() == SidebarSelection::systemFonts());
    EXPECT_EQ(model.keyboardZone(), KeyboardZone::grid);
    EXPECT_FALSE(model.moveSidebarSelection(ArrowDirection::left));

    // Selecting the catalogue empties the cached cards at once, so the grid move has no card to go
    // to and returns false.
    model.setSelection(SidebarSelection::googleFonts());
    EXPECT_FALSE(model.moveGridSelection(ArrowDirection::right));
}
