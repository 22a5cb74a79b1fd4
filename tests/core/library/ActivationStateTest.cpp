/*
 * Checks the record of which font files are on, which saved activations still wait to be restored,
 * and which restore run is the current one. Two tests drive an ActivationState object whose calls
 * move paths out of the waiting set or replace the current run. The last test uses its static
 * functions, which turn saved records into fonts and read two stored preferences.
 */
#include "library/ActivationState.h"

#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

Font face(const char* path, const char* postScriptName)
{
    // The two fields set here are enough to tell faces of one collection apart: same file,
    // different PostScript name.
    Font font;
    font.fileURL = QUrl::fromLocalFile(QString::fromUtf8(path));
    font.postScriptName = QString::fromUtf8(postScriptName);
    return font;
}

class ActivationStateTest : public IsolatedTest {};

} // namespace

TEST_F(ActivationStateTest, TurningAFileOnOrOffSettlesItsSavedActivation)
{
    ActivationState state;
    state.expectRestore("/f/a.ttc");
    state.expectRestore("/f/b.ttf");
    state.expectRestore("/f/c.ttf");

    // The activation of a file is one face of it.
    const Font regular = face("/f/a.ttc", "A-Regular");
    state.turnedOn(regular);
    EXPECT_TRUE(state.isActivated(regular));
    EXPECT_FALSE(state.isActivated(face("/f/a.ttc", "A-Bold")));
    EXPECT_TRUE(state.hasFile(regular.fileURL));
    EXPECT_EQ(state.unrestoredPaths(), (QSet<QString>{"/f/b.ttf", "/f/c.ttf"}));

    // b.ttf was never turned on here, yet turning it off settles it too, so the waiting set
    // shrinks from two paths to one.
    state.turnedOff(QUrl::fromLocalFile("/f/b.ttf"));
    EXPECT_EQ(state.unrestoredPaths(), QSet<QString>{"/f/c.ttf"});

    // Turning everything off settles all files only at its end.
    state.forget(regular.fileURL);
    EXPECT_FALSE(state.isActivated(regular));
    EXPECT_EQ(state.unrestoredPaths(), QSet<QString>{"/f/c.ttf"});
    state.settleAll();
    EXPECT_TRUE(state.unrestoredPaths().isEmpty());
}

TEST_F(ActivationStateTest, OnlyTheNewestRestoreGoesOn)
{
    ActivationState state;
    const qint64 first = state.startRestore();
    EXPECT_TRUE(state.isCurrentRestore(first));
    const qint64 second = state.startRestore();
    EXPECT_FALSE(state.isCurrentRestore(first));
    EXPECT_TRUE(state.isCurrentRestore(second));
    // Stopping makes even the newest number stale without handing out another.
    state.stopRestore();
    EXPECT_FALSE(state.isCurrentRestore(second));
}

TEST_F(ActivationStateTest, WhatTheRestoreTurnsOnOrOff)
{
    const QList<ActivatedFont> records{{"/f/a.ttc", "A-Regular", "A"},
                                       {"/f/a.ttc", "A-Bold", "A"},
                                       {"/f/gone.ttf", "Gone", "Gone"}};
    // The result follows the files asked for, not the records: bare.ttf has no record and still
    // gives a font, while gone.ttf has one but was not asked for and adds nothing.
    const QList<Font> fonts = ActivationState::savedFonts(
        {QUrl::fromLocalFile("/f/a.ttc"), QUrl::fromLocalFile("/f/bare.ttf")}, records);
    ASSERT_EQ(fonts.size(), 2);
    EXPECT_EQ(fonts[0].postScriptName, "A-Bold") << "the last record of a path counts";
    EXPECT_EQ(fonts[0].familyName, "A");
    EXPECT_EQ(fonts[1].fileURL, QUrl::fromLocalFile("/f/bare.ttf"));
    EXPECT_TRUE(fonts[1].postScriptName.isEmpty());

    // An invalid QVariant stands for a key that is not stored. Activations are kept off in just
    // one row, where the first value is true and the second is stored as false; a missing second
    // value does not count as false.
    const struct {
        QVariant deactivateOnQuit, reactivateOnLaunch;
        bool keepsOff;
    } cases[] = {
        {QVariant(), QVariant(), false},
        {true, QVariant(), false},
        {true, true, false},
        {true, false, true},
        {false, false, false},
    };
    Preferences& preferences = Preferences::shared();
    for (const auto& c : cases) {
        for (const auto& [key, value] :
             {std::pair{QStringLiteral("deactivateOnQuit"), c.deactivateOnQuit},
              std::pair{QStringLiteral("reactivateOnLaunch"), c.reactivateOnLaunch}}) {
            if (value.isValid()) {
                preferences.setValue(key, value);
            } else {
                // The preferences outlive a row, so an unset key has to be removed or an earlier
                // row's value could decide this one.
                preferences.remove(key);
            }
        }
        EXPECT_EQ(ActivationState::keepsSavedActivationsOff(), c.keepsOff)
            << c.deactivateOnQuit.toString().toStdString() << " "
            << c.reactivateOnLaunch.toString().toStdString();
    }
}
