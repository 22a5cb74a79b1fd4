/*
 * Checks what the preview settings keep between runs, how samples are matched to a text, and when
 * a delayed action runs. The storage test writes raw values into the shared Preferences, as an
 * earlier run might have left them, and reads them back through PreviewSettings. The samples test
 * works on a settings object in memory, and the debouncer test waits for conditions instead of
 * sleeping.
 */
#include "library/PreviewSettings.h"
#include "library/Debouncer.h"

#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class PreviewSettingsTest : public IsolatedTest {};

// Each sample gets a new id, so two with the same text can still be told apart.
TextPreset sample(const QString& text, PresetCategory category, bool isCustom)
{
    TextPreset preset;
    preset.id = QUuid::createUuid();
    preset.text = text;
    preset.category = category;
    preset.isCustom = isCustom;
    return preset;
}

} // namespace

TEST_F(PreviewSettingsTest, WhatIsStoredBetweenRuns)
{
    Preferences& preferences = Preferences::shared();
    EXPECT_EQ(PreviewSettings::storedViewMode(), ViewMode::grid);
    preferences.setValue("defaultViewMode", "sideways");
    // An unknown word reads like a missing value: both give the grid.
    EXPECT_EQ(PreviewSettings::storedViewMode(), ViewMode::grid);
    PreviewSettings::storeViewMode(ViewMode::gallery);
    EXPECT_EQ(preferences.stringValue("defaultViewMode"), "gallery");
    EXPECT_EQ(PreviewSettings::storedViewMode(), ViewMode::gallery);

    // Nothing stored gives no value, whereas a stored empty text, further down, gives an empty
    // string. Callers can tell the two apart.
    EXPECT_FALSE(PreviewSettings::restoredPreviewText());
    PreviewSettings::storePreviewText(QString(1500, QLatin1Char('a')));
    // Of the 1500 characters, the first 1024 come back.
    EXPECT_EQ(PreviewSettings::restoredPreviewText(), QString(1024, QLatin1Char('a')));
    PreviewSettings::storePreviewText("");
    EXPECT_EQ(PreviewSettings::restoredPreviewText(), QString());
    // The sample text of earlier versions is no text of the user's: read as empty, and forgotten.
    preferences.setValue("previewText", "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(PreviewSettings::restoredPreviewText(), QString());
    EXPECT_FALSE(preferences.contains("previewText"));
}

TEST_F(PreviewSettingsTest, TheSamplesAndTheText)
{
    PreviewSettings settings;
    // The accented letter is one character here and a plain e with a combining accent in the
    // lookup below, so the strings differ in length, 5 against 6.
    const TextPreset pangram = sample(QString::fromUtf8("Cr\xC3\xA8me"), PresetCategory::pangram,
                                      false); // precomposed
    const TextPreset custom = sample("Mine", PresetCategory::custom, true);
    const TextPreset again = sample("Mine", PresetCategory::custom, true);
    settings.textPresets = {pangram, custom, again};

    // Found in whatever Unicode form the text came back; the first of equal samples wins.
    EXPECT_EQ(settings.presetWithText(QString::fromUtf8("Cre\xCC\x80me")), pangram.id);
    EXPECT_EQ(settings.presetWithText("Mine"), custom.id);
    EXPECT_FALSE(settings.presetWithText("Other"));

    // Looked up by id, so the second "Mine" is found at 2, although a search by text stops at 1.
    EXPECT_EQ(settings.customPresetIndex(again.id), 2);
    EXPECT_FALSE(settings.customPresetIndex(pangram.id)) << "built-in samples stay";
    EXPECT_FALSE(settings.customPresetIndex(QUuid::createUuid()));

    settings.activePresetID = pangram.id;
    settings.previewText = pangram.text;
    EXPECT_EQ(settings.activePresetAfterEdit(), pangram.id);
    EXPECT_TRUE(settings.usesParagraphPreview()) << "an applied pangram";
    settings.previewText = "Cr";
    // The text no longer equals the pangram, so no sample counts as active.
    EXPECT_FALSE(settings.activePresetAfterEdit());

    settings.activePresetID.reset();
    EXPECT_FALSE(settings.usesParagraphPreview());
    settings.viewMode = ViewMode::paragraph;
    EXPECT_TRUE(settings.usesParagraphPreview());
    // The view mode alone turns the paragraph preview on; the text itself still does not count as
    // a paragraph sample.
    EXPECT_FALSE(settings.isParagraphPreviewText());
}

TEST(Debouncer, ABurstRunsOnceAfterItSettles)
{
    int runs = 0;
    Debouncer debouncer(20, [&runs] { ++runs; });
    debouncer.schedule();
    debouncer.schedule();
    EXPECT_TRUE(debouncer.isPending());
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    EXPECT_FALSE(debouncer.isPending());

    // A flush runs a pending action at once, and nothing without one.
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    debouncer.schedule();
    debouncer.flush();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(debouncer.isPending());

    // A cancelled action does not run: a later one of the same delay runs after its time.
    int later = 0;
    Debouncer witness(20, [&later] { ++later; });
    debouncer.schedule();
    debouncer.cancel();
    // Scheduled after the cancelled action, so once it has run, that action's time has passed too.
    witness.schedule();
    ASSERT_TRUE(waitUntil([&] { return later == 1; }));
    EXPECT_EQ(runs, 2);
}
