/*
 * Tests how the persistence service stores and reloads its JSON lists: activated fonts,
 * favourites, recent fonts and text presets. Most fixture tests plant a file through the raw JSON
 * writers, run the higher-level save or load on it, then compare the stored records and the log
 * lines. The raw readers matter because the higher-level loads filter what they return, so only a
 * raw read shows what a save really left. A log capture is opened before the calls whose lines it
 * counts. The two preset record tests work on values in memory and need no fixture.
 */
#include "PersistenceTestSupport.h"

namespace {

// The family name is derived from the PostScript name, so expected records can be written out by
// hand: "Set-One" gives "Family of Set-One".
Font fontAt(const QString& path, const QString& postScriptName = QStringLiteral("Face-Regular"))
{
    Font font = Font::imported(QUrl::fromLocalFile(path));
    font.postScriptName = postScriptName;
    font.familyName = QStringLiteral("Family of ") + postScriptName;
    return font;
}

} // namespace

class LibraryState : public PersistenceTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it resets the shared service, so the call after it
        // reaches the instance the test goes on to use.
        PersistenceTest::SetUp();
        service().appFolderURL();
    }
    // The content is just the word "font": these tests depend on whether a path exists, not on the
    // file being a usable font.
    QString fontFile(const QString& relative)
    {
        const QString path = env().path(relative);
        writeFile(path, "font");
        return path;
    }
    // Reads the records as they stand in the file, without the filtering of loadActivatedFonts().
    // A failed read gives an empty list too, which is why the test that expects no records also
    // compares the file's bytes.
    QList<ActivatedFont> storedActivations()
    {
        return service()
            .loadJSONActivatedFonts(dataFileURL("activated_fonts.json"))
            .value_or(QList<ActivatedFont>());
    }
    // Keeps the order of the file, so comparisons with it check order as well as content.
    QStringList storedActivationPaths()
    {
        QStringList paths;
        for (const ActivatedFont& a : storedActivations()) {
            paths.append(a.path);
        }
        return paths;
    }
};

TEST_F(LibraryState, ActivatedFontsSkipSystemFontsAndRepeatedFiles)
{
    const QString a = fontFile("Fonts/A.otf");
    const QString collection = fontFile("Fonts/Set.ttc");
    // Six fonts go in and two records come out: three paths are system fonts, and the second face
    // of Set.ttc repeats a path already taken.
    service().saveActivatedFonts({fontAt(a), fontAt("/Library/Fonts/Arial.ttf"),
                                  fontAt(collection, "Set-One"), fontAt(collection, "Set-Two"),
                                  fontAt("/usr/share/fonts/truetype/x.ttf"),
                                  fontAt("/System/Library/Fonts/Helvetica.ttc")},
                                 true, {});
    // For a collection the record is that of the first face given, here Set-One.
    const QList<ActivatedFont> expected = {{a, "Face-Regular", "Family of Face-Regular"},
                                           {collection, "Set-One", "Family of Set-One"}};
    EXPECT_EQ(storedActivations(), expected);
    const QByteArray text = readFile(dataFile("activated_fonts.json"));
    // Key order is checked in the raw text, because comparing parsed records would not notice a
    // change of it.
    EXPECT_LT(text.indexOf("\"path\""), text.indexOf("\"postScriptName\""));
    EXPECT_LT(text.indexOf("\"postScriptName\""), text.indexOf("\"familyName\""));

    // A hand-added system font is skipped by the load; so is a file that is gone.
    ASSERT_TRUE(service().saveJSONActivatedFonts({{"/Library/Fonts/Arial.ttf", "Arial", "Arial"},
                                                  {a, "A", "A"},
                                                  {env().path("Fonts/Gone.otf"), "G", "G"},
                                                  {a, "A", "A"}},
                                                 dataFileURL("activated_fonts.json")));
    LogCapture log;
    // Unlike the save, the load does not merge repeated records: A.otf is stored twice and comes
    // back twice.
    EXPECT_EQ(service().loadActivatedFonts(),
              (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(a)}));
    EXPECT_EQ(log.count(kCategory, "Skipping system font: /Library/Fonts/Arial.ttf"), 1);
    EXPECT_EQ(log.count(kCategory, "Font file not found: " + env().path("Fonts/Gone.otf")), 1);
    // Of four records, the system font and the missing file fall out, which leaves 2.
    EXPECT_EQ(log.count(kCategory, "Found 2 of 4 fonts to activate"), 1);
}

// Activations of many files that are not there (a drive that is not mounted, a backup of another
// machine restored): the load and every save name the first 20 in the log and count the rest in
// one line, whatever their number.
TEST_F(LibraryState, ManyFontsThatAreNotThereAreCountedInTheLogNotEachNamed)
{
    QList<ActivatedFont> far;
    for (int i = 0; i < 25; ++i) {
        far.append({QStringLiteral("/media/vantyr-test-absent-volume/F%1.otf").arg(i), "F", "F"});
    }
    ASSERT_TRUE(service().saveJSONActivatedFonts(far, dataFileURL("activated_fonts.json")));
    {
        // The inner block ends this capture before the save below, so lines of the load and of the
        // save are counted apart.
        LogCapture log;
        EXPECT_TRUE(service().loadActivatedFonts().isEmpty());
        // The closing summary is worded differently and does not add to this count, so 25 missing
        // files give 20 lines and one summary for the other 5.
        EXPECT_EQ(log.count(kCategory, "Font file not found"), 20);
        // Index 19 is the twentieth record, the last one still named.
        EXPECT_EQ(log.count(kCategory, "Font file not found: " + far[19].path), 1);
        EXPECT_EQ(log.count(kCategory, "5 more font files to activate not found"), 1);
    }
    LogCapture log;
    // No font is active in this call, yet all 25 stored records stay, in their old order, because
    // their volume is absent.
    service().saveActivatedFonts({}, true, {});
    EXPECT_EQ(storedActivations(), far);
    EXPECT_EQ(log.count(kCategory, "Preserving activation on unavailable volume"), 20);
    EXPECT_EQ(log.count(kCategory, "Preserving 5 more activations on unavailable volumes"), 1);
}

TEST_F(LibraryState, ActivationsOnUnavailableVolumesSurviveSaves)
{
    // Each stored record below stands for a different reason to be kept or dropped by the save.
    const QString here = fontFile("Fonts/Here.otf");
    const QString deactivated = fontFile("Fonts/Off.otf");
    const QString deleted = env().path("Fonts/Deleted.otf");
    const QString unrestored = env().path("Fonts/NotYet.otf");
    const QString offline = "/media/vantyr-test-absent-volume/Fonts/Far.otf";
    const QString bare = "Relative.otf";
    ASSERT_TRUE(service().saveJSONActivatedFonts({{here, "H", "H"},
                                                  {deactivated, "O", "O"},
                                                  {deleted, "D", "D"},
                                                  {unrestored, "N", "N"},
                                                  {offline, "F", "F"},
                                                  {bare, "R", "R"},
                                                  {"/Library/Fonts/X.ttf", "X", "X"}},
                                                 dataFileURL("activated_fonts.json")));

    LogCapture log;
    // Off.otf exists but is no longer active, and Deleted.otf is gone from a volume that is
    // present, so both are dropped, as are the bare name and the system font. NotYet.otf is
    // missing as well but stays, because the third argument lists it.
    service().saveActivatedFonts({fontAt(here, "H")}, true, {unrestored});
    // Active fonts come first, then the preserved records in the order they were stored.
    EXPECT_EQ(storedActivationPaths(), (QStringList{here, unrestored, offline}));
    EXPECT_EQ(log.count(kCategory, "Preserving activation on unavailable volume: " + offline), 1);
    // Only the offline record is logged as preserved; NotYet.otf is kept without such a line.
    EXPECT_EQ(log.count(kCategory, "Preserving"), 1);

    // Deactivating everything from the settings keeps nothing that was stored.
    service().saveActivatedFonts({}, false, {unrestored});
    EXPECT_TRUE(storedActivations().isEmpty());
    // The file is left holding an empty array; it is not removed.
    EXPECT_EQ(readFile(dataFile("activated_fonts.json")), "[]");
}

TEST_F(LibraryState, FavouritesKeepFilesOfUnavailableVolumes)
{
    const QString a = fontFile("Fonts/A.otf");
    const QString b = fontFile("Fonts/B.otf");
    const QString offline = "/media/vantyr-test-absent-volume/F.otf";
    ASSERT_TRUE(service().saveJSONStringList(
        {offline, env().path("Fonts/Deleted.otf"), "Bare.otf", a}, dataFileURL("favorites.json")));
    LogCapture log;
    // Only A.otf can be offered now, although the offline and bare entries remain in the file.
    EXPECT_EQ(service().loadFavorites(), QSet<QUrl>{QUrl::fromLocalFile(a)});
    EXPECT_EQ(log.count(kCategory, "Loaded 1 of 4 favorites"), 1);

    // A.otf exists but is not in the new set, so it goes, and so does Deleted.otf. The offline
    // path stays, and so does the bare name, which a save of activations would drop. With B.otf
    // that makes the 3 in the log.
    service().saveFavorites({QUrl::fromLocalFile(b)});
    const QStringList stored = service().loadJSONStringList(dataFileURL("favorites.json")).value();
    // Compared as sets because the favourites come from a QSet, whose order is not defined.
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), (QSet<QString>{b, offline, "Bare.otf"}));
    EXPECT_EQ(log.count(kCategory, "Saved 3 favorites"), 1);
}

TEST_F(LibraryState, RecentFontsKeepTheirFirstDateAndStopAtThirty)
{
    LogCapture log;
    // Nothing has been stored yet; a missing file counts as an empty list.
    EXPECT_TRUE(service().loadRecentFonts().isEmpty());
    EXPECT_EQ(log.count(kCategory, "Loaded 0 recent fonts"), 1);

    QList<QUrl> urls;
    // Creates 31 files, one more than the list may hold.
    for (int i = 0; i < 31; ++i) {
        urls.append(QUrl::fromLocalFile(fontFile(QStringLiteral("Fonts/R%1.otf").arg(i))));
    }
    // The half second shows that fractions of a second survive the round trip; .5 is exact in
    // binary.
    const Date old = Date::fromSecondsSinceReferenceDate(600000000.5);
    // Two records for one path with different dates: the save below has to take the date of the
    // first.
    ASSERT_TRUE(service().saveJSONRecentFonts(
        {{urls[5].toLocalFile(), old}, {urls[5].toLocalFile(), Date()}},
        dataFileURL("recent_fonts.json")));
    const Date before = Date::now();
    // The argument has 32 entries: urls[5], then urls[0] to urls[30]. Cutting at 30 keeps urls[5]
    // and urls[0] to urls[28], so urls[5] is stored twice.
    service().saveRecentFonts(QList<QUrl>{urls[5]} + urls);

    const QList<RecentFont> stored =
        service().loadJSONRecentFonts(dataFileURL("recent_fonts.json")).value();
    ASSERT_EQ(stored.size(), 30);
    EXPECT_EQ(stored[0], (RecentFont{urls[5].toLocalFile(), old}));
    // The second entry is urls[0], which had no stored record and therefore gets the time of the
    // save.
    EXPECT_GE(stored[1].lastUsedDate, before);
    EXPECT_EQ(log.count(kCategory, "Batch-saved 30 recent fonts"), 1);

    QFile::remove(urls[0].toLocalFile());
    const QList<QUrl> loaded = service().loadRecentFonts();
    EXPECT_EQ(loaded.size(), 29); // urls[5] twice, urls[0] gone
    EXPECT_EQ(loaded.first(), urls[5]);
}

TEST(TextPresetRecord, DefaultPresets)
{
    const QList<TextPreset>& presets = TextPreset::defaultPresets();
    ASSERT_EQ(presets.size(), 15);
    QHash<PresetCategory, int> perCategory;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // The sort order of a default preset equals its position in the list, so reordering the
        // list means renumbering it.
        EXPECT_EQ(presets[i].sortOrder, i);
        EXPECT_FALSE(presets[i].isCustom);
        perCategory[presets[i].category]++;
    }
    // The four counts add up to the 15 presets: 6 + 4 + 2 + 3.
    EXPECT_EQ(perCategory.value(PresetCategory::pangram), 6);
    EXPECT_EQ(perCategory.value(PresetCategory::alphabet), 4);
    EXPECT_EQ(perCategory.value(PresetCategory::numbersSymbols), 2);
    EXPECT_EQ(perCategory.value(PresetCategory::length), 3);
    // There are 17 signs with a space between neighbours: 17 + 16 = 33.
    EXPECT_EQ(presets[11].text.size(), 33);
    EXPECT_EQ(presets[11].text, QString::fromUtf8("¿ ? ¡ ! & @ ' ' \" \" « » % * ^ # $"));
    EXPECT_EQ(presets[13].text.size(), 157);
    EXPECT_EQ(presets[14].text.size(), 360);
    EXPECT_EQ(presets[8].text.size(), 33); // Ё is one character
    EXPECT_EQ(presets[1].languageCode, "RU");
    // Compares addresses: repeated calls have to return the same list object, not equal copies.
    EXPECT_EQ(&presets, &TextPreset::defaultPresets());
}

TEST(TextPresetRecord, LenientReader)
{
    // A missing or null optional field takes its default, whereas a value of the wrong type or an
    // unknown category fails the whole record. A missing text or a malformed id fails it too.
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    } cases[] = {
        {"only id and text", R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "text": "Hi"})",
         true},
        {"nulls",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "text": "Hi", "languageCode": null,
                      "category": null, "isCustom": null, "sortOrder": null, "createdAt": null})",
         true},
        {"display title as category",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "text": "Hi",
                                          "category": "Pangrams"})",
         false},
        {"sortOrder as text",
         R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "text": "Hi", "sortOrder": "2"})",
         false},
        {"no text", R"({"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11"})", false},
        {"bad id", R"({"id": "nope", "text": "Hi"})", false},
    };
    const Date before = Date::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<TextPreset> preset = textPresetFromJson(Json::parse(c.json));
        // Asserted before the preset is used, as there is none to look at when decoding failed.
        ASSERT_EQ(preset.ok(), c.decodes);
        if (preset.ok()) {
            EXPECT_EQ(preset->languageCode, "EN");
            EXPECT_EQ(preset->category, PresetCategory::custom);
            EXPECT_FALSE(preset->isCustom);
            EXPECT_EQ(preset->sortOrder, 0);
            // A record without a creation date gets the time of reading, so it cannot be earlier
            // than the moment taken before the loop.
            EXPECT_GE(preset->createdAt, before);
            // Written back complete.
            EXPECT_EQ(toJson(*preset).size(), 7u);
        }
    }
    // The raw value is what files hold, so every category has to survive the way there and back.
    for (PresetCategory category : allPresetCategories()) {
        EXPECT_EQ(presetCategoryFromRawValue(rawValue(category)), category);
    }
    // The raw value and the title key differ: the reader accepts the first as a category, while a
    // display title such as "Pangrams" is refused above.
    EXPECT_EQ(rawValue(PresetCategory::numbersSymbols), "numbersSymbols");
    EXPECT_EQ(presetCategoryTitleKey(PresetCategory::numbersSymbols), "Numbers & Symbols");
}

TEST_F(LibraryState, DefaultPresetsReplaceAnEmptyOrDamagedFileOnly)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        bool replaced;
    } cases[] = {
        {"no file", nullptr, true},
        {"empty array", "[]", true},
        {"damaged", "[{\"id\": \"x\"}]", true},
        {"one preset", R"([{"id": "8D4C3C4B-1F0B-4C1E-9A59-1F2B6E0E2A11", "text": "Mine"}])",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, without which the "no file" case could start with
        // one.
        QFile::remove(dataFile("text_presets.json"));
        if (c.content) {
            ASSERT_TRUE(writeFile(dataFile("text_presets.json"), c.content));
        }
        LogCapture log;
        service().ensureDefaultTextPresets();
        const QList<TextPreset> presets = service().loadTextPresets();
        EXPECT_EQ(presets.size(), c.replaced ? 15 : 1);
        // The log line tells defaults that were really created from a file that was left alone.
        EXPECT_EQ(log.count(kCategory, "Created 15 default text presets"), c.replaced ? 1 : 0);
        if (!c.replaced) {
            // The user's file must be the same byte for byte, not merely hold an equal preset
            // after a rewrite.
            EXPECT_EQ(readFile(dataFile("text_presets.json")), c.content);
        }
    }
    // Dates survive exactly.
    const QList<TextPreset> defaults = TextPreset::defaultPresets();
    service().saveTextPresets(defaults);
    EXPECT_EQ(service().loadTextPresets(), defaults);
}

TEST_F(LibraryState, SavesInARowStillReadWhatAnotherWriterLeft)
{
    // A save keeps the stored records of fonts out of reach; the saves after it in one run keep
    // them too, and keep the ones another writer put in the file between them, whether it wrote
    // the file in place with the same size (setting its modification time back, even) or
    // replaced it.
    const QString here = fontFile("Fonts/Here.otf");
    // Both names have the same length, so swapping one for the other leaves the file's size
    // unchanged.
    const QString first = "/media/vantyr-test-absent-volume/Fonts/AAA.otf";
    const QString second = "/media/vantyr-test-absent-volume/Fonts/BBB.otf";
    const QString file = dataFile("activated_fonts.json");
    enum class Writer { inPlace, inPlaceTimesKept, replacing };
    for (const Writer writer : {Writer::inPlace, Writer::inPlaceTimesKept, Writer::replacing}) {
        SCOPED_TRACE(int(writer));
        // Each round starts again from a file that holds the first record alone.
        ASSERT_TRUE(service().saveJSONActivatedFonts({{first, "F", "F"}},
                                                     dataFileURL("activated_fonts.json")));
        service().saveActivatedFonts({fontAt(here, "H")}, true, {});
        ASSERT_EQ(storedActivationPaths(), (QStringList{here, first}));
        // The second save repeats the first with nothing changed in between; the record out of
        // reach must not get lost on the way.
        service().saveActivatedFonts({fontAt(here, "H")}, true, {});
        ASSERT_EQ(storedActivationPaths(), (QStringList{here, first}));

        QByteArray text = readFile(file);
        text.replace(first.toUtf8(), second.toUtf8());
        if (writer == Writer::inPlace) {
            // Another writer in the very tick of the file clock of the last save leaves nothing to
            // tell by; one that comes later does.
            const QString probe = file + ".probe";
            // The probe lies in the same folder and is rewritten until its time differs from that
            // of the saved file, so the edit below gets a later time.
            const QDateTime saved = QFileInfo(file).fileTime(QFileDevice::FileModificationTime);
            do {
                ASSERT_TRUE(writeFile(probe, "tick"));
            } while (QFileInfo(probe).fileTime(QFileDevice::FileModificationTime) == saved);
            QFile out(file);
            // ReadWrite does not truncate, so the bytes are overwritten within the same file; with
            // equal sizes no old tail is left. The file is closed at the end of this block, before
            // the next save reads it.
            ASSERT_TRUE(out.open(QIODevice::ReadWrite));
            ASSERT_EQ(out.write(text), text.size());
        } else if (writer == Writer::inPlaceTimesKept) {
            ASSERT_TRUE(vantyr::testing::rewriteInPlaceKeepingTimes(file, text));
        } else {
            writeFile(file + ".other", text);
            // QFile::rename does not overwrite an existing file, so the old one has to go first.
            // The path then leads to a different file.
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(file + ".other", file));
        }
        service().saveActivatedFonts({fontAt(here, "H")}, true, {});
        // The second path replaces the first, which shows that the save took the records from the
        // file as it is now and not from what earlier saves knew.
        EXPECT_EQ(storedActivationPaths(), (QStringList{here, second}));
    }
}
