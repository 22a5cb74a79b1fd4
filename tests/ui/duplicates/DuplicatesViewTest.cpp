/*
 * Drives the duplicates sheet through its phases, from the search to the list, the move and the
 * result, and checks the helpers that word, size and draw its rows. Most sheet tests fill a
 * library, open the sheet and act through its buttons or keys, then compare the plan, the labels
 * and the files on disk. Tests of the helpers and of the result screen feed them hand-made groups
 * and results instead. Moves and name drawing finish in the background, so their outcome is waited
 * for, never assumed right after the call. The keyboard tests also need the sheet's window active,
 * as key events follow the real focus.
 */
#include "DuplicatesTestSupport.h"

#include "support/DebianFonts.h"
#include "support/HeardEvents.h"
#include "support/TestEnvironment.h"
#include "support/WindowClicks.h"
#include "system/Trash.h"
#include "ui/app/MainWindow.h"
#include "ui/duplicates/ByteCountFormat.h"
#include "ui/duplicates/DuplicateNameFont.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

using namespace vantyr;

namespace {

// Three copies of DejaVu Sans, two of DejaVu Serif, two of DejaVu Sans Mono.
class DuplicatesSheetTest : public DuplicatesTest {
protected:
    // The ages decide the expectations below: the youngest copy of each font stays, so B for Sans
    // (1 day), B for Serif (2 days) and D for Mono (3 days). The other four files are the plan.
    // Changing an age here changes which paths the tests must expect.
    void makeLibrary()
    {
        sansA = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
        sansB = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
        sansC = place("DejaVuSans.ttf", "Studio/C/DejaVuSans.ttf", 10);
        serifA = place("DejaVuSerif.ttf", "Studio/A/DejaVuSerif.ttf", 5);
        serifB = place("DejaVuSerif.ttf", "Studio/B/DejaVuSerif.ttf", 2);
        monoD = place("DejaVuSansMono.ttf", "Studio/D/DejaVuSansMono.ttf", 3);
        monoE = place("DejaVuSansMono.ttf", "Studio/E/DejaVuSansMono.ttf", 4);
        addSource("Studio");
    }

    static qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

    QString sansA, sansB, sansC, serifA, serifB, monoD, monoE;
};

// Keeps the order of the plan, so a comparison with these paths checks the order of the moves as
// well as the files.
QStringList texts(const QList<DuplicatePair>& plan)
{
    QStringList out;
    for (const DuplicatePair& pair : plan) {
        out.append(FileURL::path(pair.trash));
    }
    return out;
}

} // namespace

// One file is no group, so the search finds nothing. The empty result has no phase of its own: the
// sheet reports the list phase, and only the type of the current screen tells the two apart.
TEST_F(DuplicatesSheetTest, ALibraryWithoutCopiesEndsOnTheEmptyScreen)
{
    place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 1);
    addSource("Studio");
    DuplicatesView& sheet = openSheet();
    ASSERT_EQ(sheet.phase(), DuplicatesView::Phase::list);
    auto* empty = qobject_cast<DuplicatesEmptyView*>(sheet.currentScreen());
    ASSERT_NE(empty, nullptr);
    QStringList shown;
    // Labels come in the order they were added to the view, so this checks the order of the two
    // sentences too.
    for (QLabel* label : empty->findChildren<QLabel*>()) {
        shown.append(label->text());
    }
    EXPECT_EQ(shown, (QStringList{"No duplicates found.", "Every font is in one place."}));
    EXPECT_EQ(sheet.size(), QSize(620, 600));
    empty->doneButton()->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// Changes the selection step by step and checks that plan, button, freed size and row texts stay
// in agreement. Each block starts from the state the block before it left behind.
TEST_F(DuplicatesSheetTest, TheListFollowsTheGroupsLeftOutAndTheBusyState)
{
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    DuplicatesListView* list = sheet.listView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->subtitleLabel()->text(),
              "3 fonts in more than one place. Each stays in the library, the extra files move "
              "to the Trash.");
    QStringList titles;
    for (const DuplicateGroup& group : sheet.groups()) {
        titles.append(group.displayName);
    }
    EXPECT_EQ(titles,
              (QStringList{"DejaVu Sans Book", "DejaVu Sans Mono Book", "DejaVu Serif Book"}));
    // Seven files less three kept leaves four. The plan runs group by group in the order of the
    // titles, and within Sans the 10 day old copy comes before the 30 day old one.
    EXPECT_EQ(texts(sheet.plan()), (QStringList{sansC, sansA, monoE, serifA}));
    EXPECT_EQ(list->moveButton()->text(), "Move 4 files to the Trash");
    EXPECT_TRUE(list->moveButton()->isEnabled());
    // The expected size is read from the files themselves, so the test holds for whatever DejaVu
    // release is installed.
    const qint64 all = sizeOf(sansC) + sizeOf(sansA) + sizeOf(monoE) + sizeOf(serifA);
    EXPECT_EQ(list->freedBytes(), all);
    EXPECT_TRUE(list->freedLabel()->isVisible());
    EXPECT_TRUE(list->freedLabel()->text().contains("Frees up"));
    EXPECT_TRUE(list->freedLabel()->text().contains(fileByteCount(all).text()));
    const QList<DuplicateRow*> rows = list->groupList()->visibleRows();
    ASSERT_EQ(rows.size(), 3);
    // Sans loses copies from A and C, hence a count of folders; Mono and Serif lose one file each,
    // so the folder is named.
    EXPECT_EQ(rows[0]->toggleButton()->accessibleDescription(), "to the Trash from 2 folders");
    EXPECT_EQ(rows[1]->toggleButton()->accessibleDescription(), "to the Trash from “E”");
    EXPECT_EQ(rows[2]->toggleButton()->accessibleDescription(), "to the Trash from “A”");

    // Leaving the serif out: its row says so and its file leaves the plan, the size and the count.
    const QString serifID = sheet.groups()[2].id();
    // The row pointers fetched above are used again after this click and the later ones, so a
    // toggle has to update the rows in place and not build new ones.
    rows[2]->toggleButton()->click();
    EXPECT_EQ(sheet.skipped(), QSet<QString>{serifID});
    EXPECT_EQ(list->moveButton()->text(), "Move 3 files to the Trash");
    EXPECT_EQ(list->freedBytes(), all - sizeOf(serifA));
    EXPECT_EQ(rows[2]->toggleButton()->accessibleDescription(), "leave as is");
    EXPECT_FALSE(rows[2]->toggleButton()->isChecked());
    // A group left out has only a "Stays" line, with no line break after it. The copy in B is
    // named because it is the younger of the two.
    EXPECT_TRUE(rows[2]->toggleButton()->toolTip().startsWith("Stays: ~/Fonts/Studio/B/"));
    EXPECT_FALSE(rows[2]->toggleButton()->toolTip().contains('\n'));

    // Everything left out: nothing to move, the button dimmed and deaf to Return.
    rows[0]->toggleButton()->click();
    rows[1]->toggleButton()->click();
    EXPECT_TRUE(sheet.plan().isEmpty());
    EXPECT_EQ(list->moveButton()->text(), "Nothing to remove");
    EXPECT_FALSE(list->moveButton()->isEnabled());
    // The dimming is a graphics effect on the button. The cast is unchecked and relies on that
    // effect being an opacity effect.
    EXPECT_DOUBLE_EQ(
        static_cast<QGraphicsOpacityEffect*>(list->moveButton()->graphicsEffect())->opacity(), 0.4);
    EXPECT_FALSE(list->freedLabel()->isVisible());
    // The key goes to the sheet and not to the button, which is how a default button would be
    // pressed. Neither a confirmation nor a change of phase may follow.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.confirmation(), nullptr);
    EXPECT_EQ(sheet.phase(), DuplicatesView::Phase::list);

    // Back in, then another operation in progress: the count stays, the move waits.
    sheet.setSkipped({});
    EXPECT_EQ(texts(sheet.plan()), (QStringList{sansC, sansA, monoE, serifA}));
    // The progress is set on the model, not on the sheet, so the button can only follow if the
    // sheet listens to the model. The plan is untouched, which is why the count in the button
    // stays at 4.
    model().setOperationProgress(FontLibraryViewModel::OperationProgress{"Busy", 0, 1});
    EXPECT_EQ(list->moveButton()->text(), "Move 4 files to the Trash");
    EXPECT_FALSE(list->moveButton()->isEnabled());
    model().setOperationProgress(std::nullopt);
    EXPECT_TRUE(list->moveButton()->isEnabled());

    // Escape is the list's "Cancel".
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// Goes through the confirmation twice, first cancelled and then accepted, and follows the accepted
// move to the result screen and its buttons.
TEST_F(DuplicatesSheetTest, ConfirmingMovesThePlanAndTheResultSaysHowMuchWasFreed)
{
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    const QList<DuplicatePair> plan = sheet.plan();
    // The plan is copied and the sizes are added up before the move. Afterwards the files are gone
    // from these paths and QFileInfo would report 0 for each.
    qint64 expected = 0;
    for (const DuplicatePair& pair : plan) {
        expected += sizeOf(FileURL::path(pair.trash));
    }

    sheet.listView()->moveButton()->click();
    QMessageBox* box = sheet.confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Move 4 files to the Trash?");
    EXPECT_EQ(box->informativeText(), "Tags, favorites and activation move to the copies you keep. "
                                      "You can put the files back from the Trash.");
    box->findChild<QPushButton*>("duplicatesConfirmCancel")->click();
    // The confirmation goes away some time after the click, so its end is waited for. Cancelling
    // must leave both the phase and the plan as they were.
    ASSERT_TRUE(waitFor([&] { return sheet.confirmation() == nullptr; }));
    EXPECT_EQ(sheet.phase(), DuplicatesView::Phase::list);
    EXPECT_EQ(sheet.plan(), plan);

    // The spy starts after the cancelled attempt, so the two signals it counts belong to the
    // accepted move alone: first trashing, then done.
    QSignalSpy phases(&sheet, &DuplicatesView::phaseChanged);
    // Asks through the sheet's method this time, where the first attempt used the button. Both
    // ways have to end at the confirmation.
    sheet.requestTrash();
    ASSERT_NE(sheet.confirmation(), nullptr);
    sheet.confirmation()->findChild<QPushButton*>("duplicatesConfirmMove")->click();
    ASSERT_TRUE(waitFor([&] { return sheet.phase() == DuplicatesView::Phase::done; }));
    ASSERT_EQ(phases.count(), 2);
    EXPECT_EQ(phases[0][0].value<DuplicatesView::Phase>(), DuplicatesView::Phase::trashing);
    ASSERT_TRUE(sheet.trashResult());
    EXPECT_EQ(sheet.trashResult()->moved.size(), 4);
    EXPECT_EQ(sheet.freed(), expected);
    for (const DuplicatePair& pair : plan) {
        EXPECT_FALSE(QFile::exists(FileURL::path(pair.trash)));
    }

    auto* done = qobject_cast<DuplicatesDoneView*>(sheet.currentScreen());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->headline()->text(), "4 files in the Trash");
    // Number and unit sit in separate labels. Joined by a space they must give the same text as
    // the formatter, so "12.3" and "MB" would have to match "12.3 MB".
    EXPECT_EQ(done->freedCount()->text() + " " + done->freedUnit()->text(),
              fileByteCount(expected).text());
    EXPECT_EQ(done->problemsLabel(), nullptr);
    ASSERT_NE(done->openTrashButton(), nullptr);
    // The request reaches the recording opener instead of a file manager. It asks for the "files"
    // folder inside the home Trash, where the trashed files themselves lie, and it leaves the
    // sheet open.
    done->openTrashButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, "openTrash");
    EXPECT_EQ(opened[0].second,
              QList<QUrl>{QUrl::fromLocalFile(Trash::homeTrashPath() + "/files")});
    EXPECT_EQ(sheet.phase(), DuplicatesView::Phase::done);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Calls moveToTrash() directly, which skips the confirmation, to reach two states that are hard to
// time by hand: a model that is already busy, and a move still running.
TEST_F(DuplicatesSheetTest, AMoveRefusedOrUnderWayKeepsTheSheetHonest)
{
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    model().setOperationProgress(FontLibraryViewModel::OperationProgress{"Busy", 0, 1});
    sheet.moveToTrash();
    // No waiting here: a refused move arrives at the done phase within the call, with an empty
    // list of moved files and a problem text that gives the reason.
    ASSERT_EQ(sheet.phase(), DuplicatesView::Phase::done);
    EXPECT_TRUE(sheet.trashResult()->moved.isEmpty());
    EXPECT_EQ(sheet.freed(), 0);
    auto* done = qobject_cast<DuplicatesDoneView*>(sheet.currentScreen());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->headline()->text(), "Couldn't move the copies");
    EXPECT_EQ(done->problemsLabel()->text(),
              "Wait for the current operation to finish, then try again.");
    EXPECT_EQ(done->openTrashButton(), nullptr);
    model().setOperationProgress(std::nullopt);
    // The local reference to the sheet is dead from here on. The refused move changed no file, so
    // the same library still has its duplicates for the next sheet.
    closeSheet();

    // While files move, Escape does not close the sheet.
    DuplicatesView& again = openSheet();
    again.moveToTrash();
    // The call returns while the files are still being moved, which gives the test its chance to
    // press Escape in the trashing phase.
    ASSERT_EQ(again.phase(), DuplicatesView::Phase::trashing);
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_TRUE(again.isVisible());
    // Lets the move finish before the fixture takes down the sheet and the model.
    ASSERT_TRUE(waitFor([&] { return again.phase() == DuplicatesView::Phase::done; }));
}

// Builds the result screen directly from made-up results, without a sheet or a move, to cover
// nothing moved, only problems, and a part moved.
TEST_F(DuplicatesTest, ResultScreensShowWhatHappened)
{
    // Collects every label that has text, whether it is shown or not, so a label that is hidden
    // but filled would also make the comparison fail.
    auto column = [](const DuplicatesDoneView& view) {
        QStringList out;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                out.append(label->text());
            }
        }
        return out;
    };
    // With no file moved and no problem reported, the headline is all the text there is: no size
    // and no way to the Trash.
    DuplicatesDoneView nothing(DuplicateTrashResult{}, 0, {});
    EXPECT_EQ(column(nothing), QStringList{"Couldn't move the copies"});
    EXPECT_EQ(nothing.openTrashButton(), nullptr);

    const QStringList problems{"Couldn't move 2 files to the Trash: a.otf, b.otf",
                               "Skipped 1 files: the copy to keep was missing or the file is kept "
                               "in another group."};
    DuplicatesDoneView failed(DuplicateTrashResult{{}, problems}, 0, {});
    EXPECT_EQ(failed.problemsLabel()->text(), problems.join('\n'));

    bool doneCalled = false;
    // One file moved but 0 bytes freed: the large number then reads "Zero", the number part of
    // "Zero KB", and the headline uses the singular. The problems can be present beside a moved
    // file.
    DuplicatesDoneView some(DuplicateTrashResult{{QUrl::fromLocalFile("/x/a.otf")}, problems}, 0,
                            [&] { doneCalled = true; });
    some.resize(620, 600);
    // The view has a size and is shown before the buttons are compared, since their positions only
    // mean something once the layout has run. Open Trash has to lie to the left of Done.
    some.show();
    EXPECT_EQ(column(some).first(), "Zero");
    EXPECT_EQ(some.headline()->text(), "1 file in the Trash");
    ASSERT_NE(some.openTrashButton(), nullptr);
    EXPECT_LT(some.openTrashButton()->mapTo(&some, QPoint()).x(),
              some.doneButton()->mapTo(&some, QPoint()).x());
    some.doneButton()->click();
    EXPECT_TRUE(doneCalled);
    // Without a Trash folder, "Open Trash" has nothing to open.
    QDir(Trash::homeTrashPath()).removeRecursively();
    some.openTrashButton()->click();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DuplicatesTest, WordsAndSizesFollowTheLanguage)
{
    struct Case {
        AppLanguage language;
        qint64 count;
        const char* word;
    };
    // English knows one and many. Russian goes by the last digits: 1, 21 and 101 take the
    // singular, 2 and 24 the form for two to four, the rest the third form. 11, 14 and 111 are the
    // traps: the last two digits 11 to 14 overrule the last one, so 111 isn't treated like 101.
    const Case cases[] = {
        {AppLanguage::english, 1, "file"},    {AppLanguage::english, 2, "files"},
        {AppLanguage::english, 21, "files"},  {AppLanguage::russian, 1, "файл"},
        {AppLanguage::russian, 21, "файл"},   {AppLanguage::russian, 101, "файл"},
        {AppLanguage::russian, 2, "файла"},   {AppLanguage::russian, 24, "файла"},
        {AppLanguage::russian, 5, "файлов"},  {AppLanguage::russian, 11, "файлов"},
        {AppLanguage::russian, 14, "файлов"}, {AppLanguage::russian, 111, "файлов"},
    };
    for (const Case& c : cases) {
        // The language is a shared setting of the process, so it has to be set before each word is
        // asked for.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(DuplicatesView::filesWord(c.count), QString::fromUtf8(c.word)) << c.count;
    }

    struct Size {
        AppLanguage language;
        qint64 bytes;
        const char* text;
    };
    // Units step by 1000. KB is whole, MB has at most one decimal and GB at most two, with
    // trailing zeros dropped: 3'000'000 is "3 MB". Rounding can lift a size into the next unit:
    // 999'600 bytes is 999.6 KB, which would round to 1000 KB and so reads "1 MB". Russian writes
    // a decimal comma and inflects the word for bytes.
    const Size sizes[] = {
        {AppLanguage::english, 0, "Zero KB"},
        {AppLanguage::english, 1, "1 byte"},
        {AppLanguage::english, 999, "999 bytes"},
        {AppLanguage::english, 1499, "1 KB"},
        {AppLanguage::english, 999'600, "1 MB"},
        {AppLanguage::english, 12'345'678, "12.3 MB"},
        {AppLanguage::english, 3'000'000, "3 MB"},
        {AppLanguage::english, 1'234'567'890, "1.23 GB"},
        {AppLanguage::russian, 12'345'678, "12,3 МБ"},
        {AppLanguage::russian, 2, "2 байта"},
    };
    for (const Size& s : sizes) {
        LocalizationManager::shared().setCurrentLanguage(s.language);
        EXPECT_EQ(fileByteCount(s.bytes).text(), QString::fromUtf8(s.text)) << s.bytes;
    }
}

// Checks the row texts on a hand-made group. The paths need not exist, since only their folder and
// file names are used.
TEST_F(DuplicatesTest, RowsSayWhatGoesWhere)
{
    const QString home = env().home();
    DuplicateGroup group;
    group.displayName = "Inter Regular";
    // The first copy is the one that stays. The second shares its folder, the others lie in three
    // different folders, one of them outside the home.
    group.copies = {copyAt(home + "/Fonts/Keep/Inter.otf"),
                    copyAt(home + "/Fonts/Keep/Inter 2.otf"),
                    copyAt(home + "/Fonts/Other/Inter.otf"), copyAt("/opt/Inter.otf"),
                    copyAt(home + "/Fonts/Third/Inter.otf")};
    const QList<DuplicateCopy>& c = group.copies;
    struct Case {
        QList<DuplicateCopy> removing;
        bool isOn;
        const char* summary;
    };
    // The summary names what tells the files apart. A copy beside the kept one is named by its
    // file, as the folder would say nothing; a single copy elsewhere is named by its folder;
    // several folders are counted. Being left out wins over any files given, and an empty list on
    // a ticked row is "nothing to remove".
    const Case cases[] = {
        {{c[1]}, false, "leave as is"},
        {{}, true, "nothing to remove"},
        {{c[1]}, true, "to the Trash: “Inter 2.otf”"},
        {{c[2]}, true, "to the Trash from “Other”"},
        {{c[2], c[4]}, true, "to the Trash from 2 folders"},
        {{c[2], c[3], c[4]}, true, "to the Trash from 3 folders"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DuplicateRow::summaryText(group, k.removing, k.isOn),
                  QString::fromUtf8(k.summary));
    }
    // Two files go from the very folder of the kept copy. One file name can't stand for both, so
    // the folder is named after all.
    DuplicateGroup twoHere = group;
    twoHere.copies = {c[0], c[1], copyAt(home + "/Fonts/Keep/Inter 3.otf")};
    EXPECT_EQ(DuplicateRow::summaryText(twoHere, {twoHere.copies[1], twoHere.copies[2]}, true),
              "to the Trash from “Keep”");
    // Paths below the home are shortened to "~", while /opt/Inter.otf is written in full. The kept
    // file comes first, then one line for each file that goes.
    EXPECT_EQ(DuplicateRow::copyLines(group, {c[2], c[3]}),
              "Stays: ~/Fonts/Keep/Inter.otf\nGoes to the Trash: ~/Fonts/Other/Inter.otf\n"
              "Goes to the Trash: /opt/Inter.otf");

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    // The Russian text puts the count after a colon, "3 папки", where the noun takes the form for
    // two to four.
    EXPECT_EQ(DuplicateRow::summaryText(group, {c[2], c[3], c[4]}, true),
              "в Корзину из разных мест: 3 папки");
    EXPECT_EQ(DuplicateRow::summaryText(group, {c[1]}, false), "оставить как есть");
}

TEST_F(DuplicatesTest, EachFileIsListedAndCountedUnderOneGroupOnly)
{
    // g1 keeps /k1 and lets /s and /y go; g2 keeps /k2 and would let /s and /k1 go, but /s is
    // listed under g1 already and /k1 stays as g1's copy.
    DuplicateGroup g1;
    // The sizes differ on purpose. /s/F.otf is 10 bytes here and 999 in the second group, so the
    // total further down shows whose record was used.
    g1.copies = {copyAt("/k1/F.otf", 1), copyAt("/s/F.otf", 10), copyAt("/y/F.otf", 100)};
    DuplicateGroup g2;
    g2.copies = {copyAt("/k2/F.otf", 1), copyAt("/s/F.otf", 999), copyAt("/k1/F.otf", 5)};
    // The order matters: a file found in both groups is listed under the earlier one.
    const QList<DuplicateGroup> groups{g1, g2};
    const QList<DuplicatePair> plan = DuplicateFinder::plan(groups, {});
    const auto removing = DuplicatesListView::removingByGroup(groups, {}, plan);
    auto paths = [](const QList<DuplicateCopy>& copies) {
        QStringList out;
        for (const DuplicateCopy& copy : copies) {
            out.append(FileURL::path(copy.url));
        }
        return out;
    };
    EXPECT_EQ(paths(removing.value(g1.id())), (QStringList{"/s/F.otf", "/y/F.otf"}));
    // /s/F.otf is listed under g1 already; /k1/F.otf is kept by g1.
    EXPECT_TRUE(removing.value(g2.id()).isEmpty());
    // The second group has an entry, though an empty one. That is how a group with nothing to
    // remove differs from one left out, which has no entry at all.
    EXPECT_TRUE(removing.contains(g2.id()));
    QList<QUrl> files;
    for (const DuplicatePair& pair : plan) {
        files.append(pair.trash);
    }
    // 10 for /s/F.otf and 100 for /y/F.otf make 110. Taking the size from the second group would
    // give 1099, and counting the file twice 1109.
    EXPECT_EQ(DuplicatesListView::recordedSize(groups, files), 110);
    // Leaving g1 out moves its files out of every row.
    const auto without = DuplicatesListView::removingByGroup(
        groups, {g1.id()}, DuplicateFinder::plan(groups, {g1.id()}));
    EXPECT_FALSE(without.contains(g1.id()));
    EXPECT_TRUE(without.value(g2.id()).isEmpty());
}

// The group's name is drawn in the kept font only if that font has every character of it;
// otherwise there is no name font. Real and broken files are tried one by one, then as a batch.
TEST_F(DuplicatesTest, NameFontsComeFromTheKeptFileWhenItCanDrawTheWholeName)
{
    const QUrl sans = QUrl::fromLocalFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The date becomes the stamp of the font, in seconds since the reference date: 5 in, 5 out.
    std::optional<PreviewFont> font = DuplicateNames::makeNameFont(
        sans, "DejaVuSans", "DejaVu Sans Book", Date::fromSecondsSinceReferenceDate(5));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->path, FileURL::path(sans));
    EXPECT_EQ(font->postScriptName, "DejaVuSans");
    EXPECT_EQ(font->fileStamp, 5);
    // A collection is judged by the face of the group's name, else by its first face: each of
    // Three.ttc's faces draws only "A".
    const QUrl three = QUrl::fromLocalFile(vantyr::testing::fixturePath("fonts/Three.ttc"));
    EXPECT_TRUE(DuplicateNames::makeNameFont(three, "FixtureSlanted-Regular", "AAA"));
    EXPECT_TRUE(DuplicateNames::makeNameFont(three, "NoSuchFace", "A"));
    // "AAA" passed above because it needs only the "A". The "B" is missing from the face, and one
    // missing character is enough to refuse the name.
    EXPECT_FALSE(DuplicateNames::makeNameFont(three, "FixtureSlanted-Regular", "AB"));
    const QUrl capitals =
        QUrl::fromLocalFile(vantyr::testing::fixturePath("fonts/LatinCaps-Regular.ttf"));
    // A font of Latin capitals can't draw a Cyrillic name. The next case is a file that isn't a
    // font: it gives no name font either, and no failure.
    EXPECT_FALSE(DuplicateNames::makeNameFont(capitals, "x", "Шрифт"));
    EXPECT_FALSE(DuplicateNames::makeNameFont(
        QUrl::fromLocalFile(vantyr::testing::fixturePath("fonts/not-a-font.ttf")), "x", "A"));

    const QList<DuplicateNameRequest> requests{{"a", sans, {}, "DejaVuSans", "DejaVu Sans"},
                                               {"b", capitals, {}, "x", "Шрифт"}};
    // An atomic flag passed by reference, so another thread can stop a batch that is still being
    // built.
    std::atomic<bool> cancelled{false};
    const QHash<QString, PreviewFont> fonts = DuplicateNames::buildNameFonts(requests, cancelled);
    // The request that can't be met is left out of the result. It gets no empty entry, so a lookup
    // by its ID finds nothing.
    EXPECT_EQ(fonts.keys(), QStringList{"a"});
    // A flag set before the start gives an empty result, even for the request that succeeded a
    // moment ago.
    cancelled = true;
    EXPECT_TRUE(DuplicateNames::buildNameFonts(requests, cancelled).isEmpty());
}

// Draws a name too long for its room into an image and looks at the pixels, to see that the cut
// keeps inside the room and ends in an ellipsis.
TEST_F(DuplicatesTest, ALongNameIsCutWithAnEllipsisInsideItsRoom)
{
    const std::optional<PreviewFont> font = DuplicateNames::makeNameFont(
        QUrl::fromLocalFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), "DejaVuSans", "A");
    ASSERT_TRUE(font);
    const QString name = "DejaVu Sans Book Condensed Oblique Extra";
    // Far wider than the 150 pixels of room, so ink that runs over the edge still lands in the
    // image and can be counted.
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    DuplicateNames::NameLines lines;
    auto draw = [&](const QRectF& room) {
        // Each drawing starts on white again, so the counts below belong to the last drawing
        // alone.
        image.fill(Qt::white);
        QPainter painter(&image);
        return DuplicateNames::drawName(painter, room, lines, 20, Qt::black);
    };
    // The lines are made on a worker first; the row is told when they arrive, and holds them.
    int arrived = 0;
    EXPECT_FALSE(lines.ensure(*font, name, qApp, [&] { ++arrived; }));
    EXPECT_EQ(draw(QRectF(0, 0, 150, 40)), DuplicateNames::NameDrawing::pending);
    ASSERT_TRUE(waitFor([&] { return arrived == 2; }));
    // Clearing the renderer's caches shows that the lines are held by this object: ensure() is
    // ready at once and the name can be drawn without asking for new ones.
    PreviewRenderer::shared().clearCachesForTesting();
    EXPECT_TRUE(lines.ensure(*font, name, qApp, [&] { ++arrived; }));
    ASSERT_TRUE(DuplicateNames::nameWidth(lines, 20));
    // Uncut, the name is more than twice as wide as the room, so it can't fit without being
    // shortened.
    EXPECT_GT(*DuplicateNames::nameWidth(lines, 20), 300);
    EXPECT_EQ(draw(QRectF(10, 0, 150, 40)), DuplicateNames::NameDrawing::drawn);
    // Counts the dark pixels, grey below 128, in the columns from the first up to but not
    // including the second. The room is moved to start at 10 and so ends at 160: there may be no
    // ink in columns 0 to 9, nor from 160 on.
    auto inkColumns = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_EQ(inkColumns(0, 10), 0);
    EXPECT_EQ(inkColumns(160, 400), 0);
    EXPECT_GT(inkColumns(10, 100), 100);
    // The ellipsis ends the room: dots near its right end.
    EXPECT_GT(inkColumns(135, 160), 4);
    // The callbacks refer to local variables, so background work has to end before the test does.
    // The count is still 2: asking for lines that are already there calls nobody back.
    vantyr::testing::settleBackgroundWork();
    EXPECT_EQ(arrived, 2);
}

TEST_F(DuplicatesSheetTest, RowsDrawTheirNamesInTheirFacesAndShowEveryCopy)
{
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    // The fonts for the names are there as soon as the search is over, one for each of the three
    // groups.
    ASSERT_EQ(sheet.nameFonts().size(), 3);
    DuplicateGroupList* list = sheet.listView()->groupList();
    for (DuplicateRow* row : list->visibleRows()) {
        auto* toggle = static_cast<DuplicateRowToggle*>(row->toggleButton());
        // The text for a name is made in the background, so the first paintings may have to do
        // without it. The row is repainted on each round until a painting used the font's own
        // face.
        EXPECT_TRUE(waitFor([&] {
            toggle->repaint();
            return toggle->drewOwnFace();
        })) << qPrintable(row->group().displayName);
    }

    DuplicateRow* sansRow = list->visibleRows().first();
    auto* show = static_cast<DuplicateShowButton*>(sansRow->showButton());
    EXPECT_EQ(show->toolTip(), "Show in File Manager");
    // The pointer's coming and going is sent as events, so the test doesn't depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
    QCoreApplication::sendEvent(show, &enter);
    EXPECT_TRUE(show->isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(show, &leave);
    EXPECT_FALSE(show->isHovered());
    // Left out or not, the file manager gets every copy, the one that stays first.
    sansRow->toggleButton()->click();
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(16, 16));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, "showItems");
    // B stays and comes first, then C and A, the younger before the older. The click before left
    // the group out, which changes the plan but not this list.
    EXPECT_EQ(opened[0].second, (QList<QUrl>{QUrl::fromLocalFile(sansB), QUrl::fromLocalFile(sansC),
                                             QUrl::fromLocalFile(sansA)}));
    // The corners of the button's square are not the button.
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(opened.size(), 1);
}

// Tab brings the keyboard to a row's "Show in File Manager", which wears the ring there: the
// grey circle alone is what the pointer's hover shows.
TEST_F(DuplicatesSheetTest, TheShowButtonIsRingedWhereTheKeyboardIs)
{
    Theme::apply();
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    // Without an active window no widget has the keyboard focus, and no ring would be drawn.
    ASSERT_TRUE(vantyr::testing::activateWindow(sheet.windowHandle()));
    QWidget* show = sheet.listView()->groupList()->visibleRows().first()->showButton();
    const auto picture = [&] {
        // Handles pending events first, so that a change of focus has reached the button before
        // its picture is taken.
        QCoreApplication::processEvents();
        return show->grab().toImage();
    };
    const QImage plain = picture();
    ASSERT_TRUE(vantyr::testing::tabTo(&sheet, show));
    const QImage ringed = picture();
    // The accent ring: clearly blue pixels along the edge, which the plain button has none of.
    const auto accentPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts if it is fairly opaque and its blue exceeds its red by more than
                // 60. Any pure grey has equal channels, a difference of 0, so the hover circle
                // can't be mistaken for the ring.
                n += c.alpha() > 100 && c.blue() - c.red() > 60 ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_EQ(accentPixels(plain), 0);
    EXPECT_GT(accentPixels(ringed), 20);
}

TEST_F(DuplicatesSheetTest, ManyGroupsScrollWithAFewReusedRows)
{
    // Odd numbers place Sans and even ones Serif, each in a folder of its own: 40 files, but only
    // two groups of 20 copies.
    for (int i = 0; i < 40; ++i) {
        const QString family = i % 2 ? "DejaVuSans.ttf" : "DejaVuSerif.ttf";
        place(family, QStringLiteral("Studio/%1/%2").arg(i).arg(family), i);
    }
    addSource("Studio");
    DuplicatesView& sheet = openSheet();
    ASSERT_EQ(sheet.groups().size(), 2);
    // Two groups only fill little; the row pool is what the view needs, not what the list has.
    DuplicateGroupList* list = sheet.listView()->groupList();
    EXPECT_EQ(list->visibleRows().size(), 2);
    // Two rows of 56 pixels with a line of 1 pixel between them, 113 in all.
    EXPECT_EQ(list->contentHeight(), 2 * 56 + 1);
    // One file of each group stays, so 40 less 2 go.
    EXPECT_EQ(sheet.listView()->moveButton()->text(), "Move 38 files to the Trash");
}

TEST_F(DuplicatesSheetTest, EveryControlHasANameAndARole)
{
    makeLibrary();
    DuplicatesView& sheet = openSheet();
    // Checks what a screen reader gets from one screen. A failed ASSERT leaves only the lambda, so
    // the test still goes on to the next screen.
    auto check = [](QWidget* screen) {
        for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
            // Only controls that show when their screen does are checked; hidden ones need no
            // name.
            if (!button->isVisibleTo(screen)) {
                continue;
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << qPrintable(button->objectName());
            const QAccessible::Role role = a->role();
            // The tick boxes of the rows are buttons too, but must be announced as check boxes
            // with their current state; all other buttons keep the plain button role.
            if (qobject_cast<DuplicateRowToggle*>(button)) {
                EXPECT_EQ(role, QAccessible::CheckBox);
                EXPECT_EQ(a->state().checked, button->isChecked());
            } else {
                EXPECT_EQ(role, QAccessible::Button) << qPrintable(button->objectName());
            }
        }
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            if (label->isVisibleTo(screen) && !label->text().isEmpty()) {
                EXPECT_FALSE(QAccessible::queryAccessibleInterface(label)
                                 ->text(QAccessible::Name)
                                 .isEmpty());
            }
        }
    };
    check(sheet.currentScreen());
    // A screen reader toggles a group through the check box's own action.
    DuplicateRow* first = sheet.listView()->groupList()->visibleRows().first();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(first->toggleButton());
    ASSERT_NE(box->actionInterface(), nullptr);
    // The action has to have the effect of a click: the group is left out of the plan and the row
    // says so. The screen is then checked again, as the state of one box has changed.
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(sheet.skipped(), QSet<QString>{sheet.groups().first().id()});
    EXPECT_EQ(first->toggleButton()->accessibleDescription(), "leave as is");
    check(sheet.currentScreen());
    sheet.moveToTrash();
    ASSERT_TRUE(waitFor([&] { return sheet.phase() == DuplicatesView::Phase::done; }));
    check(sheet.currentScreen());
}

// Goes the way of a user, from the menu action of a real main window. The window brings its own
// sheet, so the fixture's openSheet() isn't used.
TEST_F(DuplicatesTest, FindDuplicatesInTheMenuOpensTheSheet)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAction* action = window.namedAction("findDuplicatesAction");
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(waitFor([&] { return window.content()->currentSheet() != nullptr; }));
    auto* sheet = qobject_cast<DuplicatesView*>(window.content()->currentSheet());
    ASSERT_NE(sheet, nullptr);
    // Lets the search end before the sheet is closed again.
    ASSERT_TRUE(waitFor([&] { return sheet->phase() == DuplicatesView::Phase::list; }));
    sheet->reject();
    // Closing the sheet must also reset the shared flag that had it shown.
    ASSERT_TRUE(waitFor([&] { return !AppState::shared().showDuplicatesSheet(); }));
}

namespace {

// Two copies of every DejaVu face, in folders "One" and "Two": more groups than the list shows.
class ManyDuplicatesTest : public DuplicatesTest {
protected:
    // Every file lies in both folders under the same name, which makes one group of two copies for
    // each face. The ages are left alone, so tests on this library must not count on which copy
    // stays.
    void makeLibrary()
    {
        for (const QUrl& url :
             vantyr::testing::debianFontFiles({"fonts-dejavu-core", "fonts-dejavu-extra"})) {
            const QString file = FileURL::lastPathComponent(url);
            for (const char* folder : {"One", "Two"}) {
                const QString path = fonts(QStringLiteral("Studio/%1/%2").arg(folder, file));
                QDir().mkpath(QFileInfo(path).absolutePath());
                ASSERT_TRUE(QFile::copy(FileURL::path(url), path));
            }
        }
        addSource("Studio");
    }

    DuplicatesView& openActiveSheet()
    {
        DuplicatesView& sheet = openSheet();
        // The key presses of these tests go to the window and from there to the focused widget,
        // which needs the window to be active.
        EXPECT_TRUE(vantyr::testing::activateWindow(sheet.windowHandle()));
        return sheet;
    }

    // The group and the control the keyboard is on, read from the rows: -1 when it is on none.
    static std::pair<qsizetype, DuplicateGroupList::Part> placeOf(DuplicatesView& sheet)
    {
        DuplicateGroupList* list = sheet.listView()->groupList();
        QWidget* focus = QApplication::focusWidget();
        for (DuplicateRow* row : list->findChildren<DuplicateRow*>()) {
            // Rows are reused while scrolling, so a row's place among the widgets says nothing.
            // Its group is looked up in the sheet's list to get the index.
            const qsizetype index = sheet.groups().indexOf(row->group());
            if (focus == row->toggleButton()) {
                return {index, DuplicateGroupList::Part::toggle};
            }
            if (focus == row->showButton()) {
                return {index, DuplicateGroupList::Part::show};
            }
        }
        return {-1, DuplicateGroupList::Part::toggle};
    }

    // Whether the control the keyboard is on lies wholly in the part of the list that shows.
    static bool wholeInView(DuplicatesView& sheet)
    {
        QWidget* focus = QApplication::focusWidget();
        QWidget* viewport = sheet.listView()->groupList()->viewport();
        // Both rectangles are taken in screen coordinates, as the control sits several parents
        // below the viewport. With no focused widget the answer is false.
        const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        return focus && shown.contains(QRect(focus->mapToGlobal(QPoint(0, 0)), focus->size()));
    }
};

} // namespace

// Tab walks every group, scrolled into view, each group's tick box then its "Show in File
// Manager", and leaves the list after the last; Shift+Tab walks back the same way. On a row the
// arrows and the page keys go from group to group.
TEST_F(ManyDuplicatesTest, TheKeyboardReachesEveryGroupWhereItCanBeSeen)
{
    makeLibrary();
    DuplicatesView& sheet = openActiveSheet();
    ASSERT_EQ(sheet.phase(), DuplicatesView::Phase::list);
    const qsizetype groups = sheet.groups().size();
    ASSERT_GE(groups, 20);
    DuplicateGroupList* list = sheet.listView()->groupList();
    // If every group fitted into the view, the walk below would never scroll and would prove
    // little.
    ASSERT_LT(list->visibleRows().size(), groups) << "the test needs groups out of view";
    using Part = DuplicateGroupList::Part;

    // The list itself is a stop before its first row, so the first Tab in the loop lands on the
    // tick box of group 0.
    ASSERT_TRUE(vantyr::testing::tabTo(&sheet, list));
    for (qsizetype index = 0; index < groups; ++index) {
        for (Part part : {Part::toggle, Part::show}) {
            QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
            // ASSERT, because after one wrong stop all later ones would be off as well.
            ASSERT_EQ(placeOf(sheet), std::pair(index, part)) << "Tab " << index;
            EXPECT_TRUE(wholeInView(sheet)) << "group " << index;
        }
    }
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet.listView()->cancelButton());
    // Back from Cancel to the last group, which a screen reader that listens hears last, and on
    // back to the list itself.
    {
        vantyr::testing::HeardEvents heard;
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return placeOf(sheet) == std::pair(groups - 1, Part::show); }));
        EXPECT_TRUE(wholeInView(sheet));
        ASSERT_TRUE(heard.lastFocus());
        EXPECT_EQ(heard.lastFocus()->object, QApplication::focusWidget())
            << qPrintable(heard.describe());
    }
    // There are two stops to a group. From the last one, number 2 * groups - 1 counted from 0, it
    // takes just as many steps back to the first: 39 for 20 groups.
    for (qsizetype i = 0; i < 2 * groups - 1; ++i) {
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    }
    EXPECT_EQ(placeOf(sheet), std::pair(qsizetype(0), Part::toggle));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);

    // The arrows on a row.
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
    // Each step starts where the one before it ended. Up, Down, Home, End and the page keys change
    // the group and keep the control; Left and Right change the control and keep the group. Down
    // on the last group stays there. A page is as many whole rows as fit the viewport, each 56
    // pixels and a line of 1: a viewport 400 pixels high would give 400 / 57 = 7.
    const struct {
        Qt::Key key;
        std::pair<qsizetype, Part> place;
    } steps[] = {
        {Qt::Key_Down, {1, Part::toggle}},
        {Qt::Key_Right, {1, Part::show}},
        {Qt::Key_Down, {2, Part::show}},
        {Qt::Key_End, {groups - 1, Part::show}},
        {Qt::Key_Down, {groups - 1, Part::show}},
        {Qt::Key_Left, {groups - 1, Part::toggle}},
        {Qt::Key_Up, {groups - 2, Part::toggle}},
        {Qt::Key_Home, {0, Part::toggle}},
        {Qt::Key_PageDown, {qsizetype(list->viewport()->height() / 57), Part::toggle}},
        {Qt::Key_PageUp, {0, Part::toggle}},
    };
    for (const auto& step : steps) {
        QTest::keyClick(sheet.windowHandle(), step.key);
        EXPECT_EQ(placeOf(sheet), step.place) << QKeySequence(step.key).toString().toStdString();
        EXPECT_TRUE(wholeInView(sheet));
    }
    // The list scrolled by its own keys keeps the keyboard on its group.
    const std::pair<qsizetype, Part> before = placeOf(sheet);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_EQ(placeOf(sheet), before);
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Down);
    EXPECT_EQ(placeOf(sheet), std::pair(before.first + 1, before.second));
    EXPECT_TRUE(wholeInView(sheet));
}

// Each row's "Show in File Manager" is told apart by the file it shows, and says where the copies
// lie.
TEST_F(ManyDuplicatesTest, EachShowButtonIsNamedByItsFile)
{
    makeLibrary();
    DuplicatesView& sheet = openActiveSheet();
    QSet<QString> names;
    for (DuplicateRow* row : sheet.listView()->groupList()->visibleRows()) {
        QAccessibleInterface* show = QAccessible::queryAccessibleInterface(row->showButton());
        // Both copies of a group have the same file name here, so the first one's name does
        // whichever copy stays.
        const QString file = FileURL::lastPathComponent(row->group().copies.first().url);
        EXPECT_EQ(show->text(QAccessible::Name),
                  QStringLiteral("Show “%1” in File Manager").arg(file));
        EXPECT_TRUE(show->text(QAccessible::Description).contains(QStringLiteral("/One/") + file));
        EXPECT_TRUE(show->text(QAccessible::Description).contains(QStringLiteral("/Two/") + file));
        names.insert(show->text(QAccessible::Name));
    }
    // The set drops repeated names, so equal sizes mean that no two visible buttons are called the
    // same.
    EXPECT_EQ(names.size(), sheet.listView()->groupList()->visibleRows().size());
}

// The move from the keyboard: the keyboard comes to "Done", the sheet's default, and a screen
// reader that listens hears it there with the outcome, after no unnamed place on the way.
TEST_F(ManyDuplicatesTest, AfterTheMoveTheKeyboardIsOnDoneWhichTellsTheOutcome)
{
    makeLibrary();
    DuplicatesView& sheet = openActiveSheet();
    vantyr::testing::HeardEvents heard;
    ASSERT_TRUE(vantyr::testing::tabTo(&sheet, sheet.listView()->moveButton(), 200));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
    QMessageBox* confirm = vantyr::testing::shownAlert(QStringLiteral("duplicatesConfirmation"));
    ASSERT_TRUE(confirm);
    // The alert is a window of its own and has to be active before its buttons can be reached by
    // Tab.
    ASSERT_TRUE(vantyr::testing::activateWindow(confirm->windowHandle()));
    QAbstractButton* move =
        confirm->findChild<QPushButton*>(QStringLiteral("duplicatesConfirmMove"));
    ASSERT_TRUE(vantyr::testing::tabTo(confirm, move));
    QTest::keyClick(confirm->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return sheet.phase() != DuplicatesView::Phase::list; }, 60000));
    // Forgets what was heard on the list and in the alert. Only the focus changes from the start
    // of the move on are judged below.
    heard.clear();
    ASSERT_TRUE(waitFor([&] { return sheet.phase() == DuplicatesView::Phase::done; }, 60000));
    auto* done = qobject_cast<DuplicatesDoneView*>(sheet.currentScreen());
    ASSERT_TRUE(done);
    // The sheet in front again once the alert has gone, as the window system brings it.
    ASSERT_TRUE(vantyr::testing::activateWindow(sheet.windowHandle()));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == done->doneButton(); }));
    const auto last = heard.lastFocus();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->object, done->doneButton());
    // The count comes from the result, since the number of faces depends on the installed font
    // packages.
    const qsizetype moved = sheet.trashResult()->moved.size();
    EXPECT_TRUE(last->description.startsWith(QStringLiteral("%1 files in the Trash").arg(moved)))
        << qPrintable(last->description);
    EXPECT_TRUE(last->description.contains(QStringLiteral("freed")));
    // While the screens change, the focus may pass through other widgets. Each stop a screen
    // reader would announce must have a name.
    for (const auto& event : heard.events()) {
        if (event.type == QAccessible::Focus) {
            EXPECT_FALSE(event.name.isEmpty()) << qPrintable(heard.describe());
        }
    }
    EXPECT_EQ(done->doneButton(), QApplication::focusWidget());
    // Being the default button, Done also answers to Return.
    EXPECT_TRUE(done->doneButton()->isDefault());
}
