/*
 * Exercises the sheet that previews a font pack before it is installed, from the reading of the
 * archive to the fonts arriving in the library. A read result is compared with the fonts the
 * library holds and becomes a plan of new, present, skipped and stale items; the boxes choose
 * among these, and the confirm title, its enabled state and the notes follow from the choice.
 * Tests either write a real archive and open it, or apply a read result built in memory when just
 * the counts matter. Widgets are looked up by object name, so renaming one in the sheet breaks the
 * lookups here. Accepting closes the sheet at once while the model goes on installing, so tests of
 * the outcome wait on the model and not on the sheet.
 */
#include "PacksTestSupport.h"

#include "basics/BackgroundTasks.h"
#include "support/HeardEvents.h"
#include "support/LogCapture.h"
#include "support/WindowClicks.h"
#include "ui/packs/PackWidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Adds builders for read results made in memory, so a test can ask for any mix of counts without
// writing an archive.
class PackImportViewTest : public PacksTest {
protected:
    // The entry names no faces, so nothing in the library can match it and it is planned as new. A
    // caller that wants it planned as present gives it a face afterwards.
    static FontPackEntry entry(const QString& slug)
    {
        FontPackEntry e;
        e.slug = slug;
        e.name = slug.toUpper();
        return e;
    }

    // A plan of `fresh` new entries, `existing` present ones (their face is DejaVu Sans, which
    // the library must hold) and `stale` folders, applied as a finished read would.
    PackImportView* sheetWithCounts(int fresh, int existing, int stale)
    {
        PackReadResult read;
        read.manifest.format = 1;
        read.manifest.name = QStringLiteral("Counts");
        read.manifest.packId = QStringLiteral("counts");
        for (int i = 0; i < fresh; ++i) {
            read.manifest.fonts.append(entry(QStringLiteral("fresh%1").arg(i)));
        }
        // These entries all name the same face, so one DejaVu Sans in the library makes every one
        // of them present, and each still counts separately in the plan.
        for (int i = 0; i < existing; ++i) {
            FontPackEntry e = entry(QStringLiteral("existing%1").arg(i));
            e.faces = QList<FontPackFace>{{QStringLiteral("DejaVuSans"), {}, {}}};
            read.manifest.fonts.append(e);
        }
        for (int i = 0; i < stale; ++i) {
            // The number is padded to two digits: 3 gives old03 and 10 gives old10, so the names
            // stay distinct and sort in numeric order.
            read.staleCandidates.append(QStringLiteral("old%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        // No pack lies behind this sheet. Its URL is empty and the plan comes from the read result
        // applied below.
        auto* sheet = new PackImportView(QUrl(), model());
        // The fixture keeps the sheet in m_sheets, and callers use the returned pointer without
        // deleting it.
        m_sheets.emplace_back(sheet);
        sheet->applyReadResult(read);
        // The sheet is returned hidden. A caller that checks the visibility of its widgets must
        // show it first, because a child of a hidden window reports itself as not visible.
        return sheet;
    }
};

} // namespace

// A real pack against a real library: new and present entries, the header and the confirm
// button as the boxes change.
TEST_F(PackImportViewTest, PlansAPackAgainstTheLibrary)
{
    // The library must hold this font before the pack is opened; it is what makes the sans entry a
    // present one.
    addSource(
        fontFolder(env().path(QStringLiteral("Type")), {{"DejaVuSans.ttf", "DejaVuSans.ttf"}}));
    // The sans entry is planned as present although its face is spelled with a hyphen. The two new
    // ones are display, whose face the library lacks, and text, which names no faces at all.
    Json manifest = packManifest(QStringLiteral("Grotesk"), std::nullopt,
                                 {{"sans", "Sans", {"DejaVu-Sans"}},
                                  {"display", "Display", {"X-Display"}},
                                  {"text", "Text", {}, false}});
    manifest["created"] = "2024-03-07";
    // Capture starts before the pack is opened, since the line looked for below is written while
    // the plan is made.
    LogCapture log;
    PackImportView* sheet = openPack(writePack(ZipWriter()
                                                   .manifest(manifest)
                                                   .file("fonts/display/D.ttf", "x")
                                                   .file("fonts/sans/S.ttf", "x")
                                                   .file("previews/text/T.png", "x")));
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    EXPECT_EQ(sheet->findChild<ElidedLabel*>("packTitle")->text(), QStringLiteral("Grotesk"));
    EXPECT_TRUE(sheet->packSubtitle().startsWith(QStringLiteral("Updated March 7, 2024 · ")))
        << qPrintable(sheet->packSubtitle());
    // The number of bytes depends on the archive just written, so only the unit at the end is
    // checked.
    EXPECT_TRUE(sheet->packSubtitle().endsWith(QStringLiteral(" bytes")))
        << qPrintable(sheet->packSubtitle());
    EXPECT_EQ(sheet->findChild<QCheckBox*>("packFresh")->text(), QStringLiteral("2 new fonts"));
    EXPECT_EQ(sheet->findChild<QCheckBox*>("packExisting")->text(),
              QStringLiteral("1 already in your library"));
    EXPECT_FALSE(sheet->findChild<QCheckBox*>("packStale")->isVisible());
    EXPECT_EQ(log.count(QStringLiteral("vantyr.app"),
                        QStringLiteral("pack «Grotesk»: 2 new, 1 existing, 0 stale (0 renamed, "
                                       "kept), library has 1 fonts")),
              1);

    auto* confirm = sheet->findChild<QPushButton*>("packConfirm");
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 2"));
    // The present entries start out unticked, so the button began with the 2 new ones. Ticking
    // this box makes 2 + 1 = 3, and unticking the new ones next leaves 1.
    sheet->findChild<QCheckBox*>("packExisting")->click();
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 3"));
    sheet->findChild<QCheckBox*>("packFresh")->click();
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 1"));
    EXPECT_EQ(sheet->selectedEntries().first().slug, QStringLiteral("sans"));
    EXPECT_TRUE(sheet->findChild<QWidget*>("packSourceNote")->isVisible());
    // Now neither box is ticked. With nothing to add and no stale folders the title loses its
    // number, the button is disabled, and the note about the new source goes, as no source would
    // be made.
    sheet->findChild<QCheckBox*>("packExisting")->click();
    EXPECT_EQ(confirm->text(), QStringLiteral("Add"));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(sheet->findChild<QWidget*>("packSourceNote")->isVisible());

    // While another operation shows progress nothing can be confirmed; its end enables it.
    sheet->setAddFresh(true);
    EXPECT_TRUE(confirm->isEnabled());
    // The progress is set on the model and not on the sheet, so this checks that an open sheet
    // follows the model. The ticked boxes do not change, which is why clearing the progress is
    // enough to enable the button again.
    model().setOperationProgress(FontLibraryViewModel::OperationProgress{"Exporting...", 1, 9});
    EXPECT_FALSE(confirm->isEnabled());
    model().setOperationProgress(std::nullopt);
    EXPECT_TRUE(confirm->isEnabled());
}

// Entries the install cannot take (a folder name it refuses, no files in the archive) are listed
// with their reasons and never counted in what the sheet offers.
TEST_F(PackImportViewTest, EntriesTheInstallWouldSkipAreListedNotCounted)
{
    // One entry for each outcome: good can be installed, the second has a slug that climbs out of
    // its folder, and hollow is a folder without files.
    const Json manifest = packManifest(QStringLiteral("Mixed"), QStringLiteral("mixed"),
                                       {{"good", "Good", {"Good-Regular"}},
                                        {"../up", "Climber", {"Up-Regular"}},
                                        {"hollow", "Hollow", {"Hollow-Regular"}}});
    // The folder call puts hollow in the archive as a bare directory, so the entry is refused for
    // having no files even though its folder exists.
    PackImportView* sheet = openPack(writePack(
        ZipWriter().manifest(manifest).file("fonts/good/G.ttf", "x").folder("fonts/hollow/")));
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    EXPECT_EQ(sheet->findChild<QCheckBox*>("packFresh")->text(), QStringLiteral("1 new fonts"));
    EXPECT_EQ(sheet->findChild<QPushButton*>("packConfirm")->text(), QStringLiteral("Add 1"));
    auto* skipped = sheet->findChild<ElidedLabel*>("packSkipped");
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->isVisible());
    // Climber has no files in the archive either, yet it is listed for its folder name: an entry
    // is given one reason, and the name is the one told.
    EXPECT_EQ(skipped->text(), QStringLiteral("Will not be installed: Climber — its folder name is "
                                              "not allowed; Hollow — the pack holds no files for "
                                              "it"));
    ASSERT_EQ(sheet->plan()->skipped.size(), 2);
    EXPECT_EQ(sheet->selectedEntries().size(), 1);
}

// An entry with a file whose name is longer than a file name may be could not be written: the
// sheet lists it as one the install skips, with why, before the user confirms, and offers only
// the others. Confirmed with a click, those are installed whole; the install does not fail on
// the name it could not write.
TEST_F(PackImportViewTest, AFileNameTooLongToWriteIsToldBeforeTheUserConfirms)
{
    FontLibraryViewModel& m = model();
    // Any scan already running has to end first, so that the rebuild awaited further down is the
    // one the install brings about.
    ASSERT_TRUE(waitFor([&] { return !m.isScanningLibrary(); }));
    const Json manifest = packManifest(QStringLiteral("Long Names"), QStringLiteral("long"),
                                       {{"serif", "Serif", {"DejaVuSerif"}},
                                        {"mono", "Mono", {"DejaVuSansMono"}},
                                        {"bold", "Bold Serif", {"DejaVuSerif-Bold"}},
                                        {"long", "Long", {"DejaVuSans-Bold"}}});
    // The name comes to 304 characters with its extension, above the 255 that common file systems
    // allow. An archive can still hold such a name, so the trouble would otherwise appear only on
    // writing.
    const QString tooLong = QString(300, QLatin1Char('L')) + QStringLiteral(".ttf");
    const QUrl url =
        writePack(ZipWriter()
                      .manifest(manifest)
                      .copy("fonts/serif/DejaVuSerif.ttf", dejaVuPath("DejaVuSerif.ttf"))
                      .copy("fonts/mono/DejaVuSansMono.ttf", dejaVuPath("DejaVuSansMono.ttf"))
                      .copy("fonts/bold/DejaVuSerif-Bold.ttf", dejaVuPath("DejaVuSerif-Bold.ttf"))
                      .copy("fonts/long/" + tooLong, dejaVuPath("DejaVuSans-Bold.ttf")));

    // The language is switched before the sheet is opened, so its texts are made in Russian from
    // the start. It goes back to English before the second opening, whose texts are compared in
    // English.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    {
        PackImportView* sheet = openPack(url);
        ASSERT_EQ(sheet->state(), PackImportView::State::plan);
        EXPECT_EQ(sheet->findChild<ElidedLabel*>("packSkipped")->text(),
                  QStringLiteral("Не будут установлены: Long — имя одного из его файлов слишком "
                                 "длинное для файловой системы"));
        // Rejecting installs nothing, so the second sheet plans against the same library and still
        // finds its entries new.
        sheet->reject();
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    PackImportView* sheet = openPack(url);
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    auto* confirm = sheet->findChild<QPushButton*>("packConfirm");
    // Four entries less the skipped one leave three.
    EXPECT_EQ(confirm->text(), QStringLiteral("Add 3"));
    auto* skipped = sheet->findChild<ElidedLabel*>("packSkipped");
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->isVisible());
    EXPECT_EQ(skipped->text(), QStringLiteral("Will not be installed: Long — a file name in it is "
                                              "too long for the file system"));
    EXPECT_EQ(sheet->selectedEntries().size(), 3);

    // The spy is connected before the click, or a rebuild that came early would go unheard.
    QSignalSpy rebuilt(&m, &FontLibraryViewModel::libraryRebuilt);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // The sheet is accepted before the install is done, and no single condition marks its end:
    // there may be no progress before the library has taken up the new fonts. The wait therefore
    // asks for a finished operation, a rebuild heard, no scan running and all three fonts present.
    ASSERT_TRUE(waitFor([&] {
        return !m.operationProgress() && rebuilt.count() > 0 && !m.isScanningLibrary() &&
               m.allFontsCache().size() == 3;
    }));
    EXPECT_FALSE(m.errorMessage()) << qPrintable(m.errorMessage().value_or(QString()));
    QStringList names;
    for (const Font& font : m.allFontsCache()) {
        names.append(font.postScriptName);
    }
    // Sorted because the order of the cache is not what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{"DejaVuSansMono", "DejaVuSerif", "DejaVuSerif-Bold"}));
}

// The footer and the stale section by the plan's counts (new / present / stale).
TEST_F(PackImportViewTest, SectionsAndConfirmByCounts)
{
    // The present entries made by sheetWithCounts name this font, so without it they would be
    // planned as new and the counts below would be off.
    addSource(
        fontFolder(env().path(QStringLiteral("Type")), {{"DejaVuSans.ttf", "DejaVuSans.ttf"}}));
    // The first three numbers go into the plan and the rest is what a fresh sheet should show: the
    // confirm title and state, whether the box for removing stale folders starts ticked, and
    // whether its warning is visible.
    struct Case {
        int fresh, existing, stale;
        QString title;
        bool enabled;
        bool removeStale;
        bool warning;
    };
    // New fonts are offered by default and present ones are not, so 0/2/0 has nothing to confirm.
    // Stale folders alone can be confirmed, and the title is then Update, as in 0/0/4. The limit
    // lies between 10 and 11 stale folders: at 10 the box starts ticked with no warning, at 11 it
    // starts unticked with one.
    const QList<Case> cases = {
        {3, 2, 0, "Add 3", true, true, false},  {3, 0, 0, "Add 3", true, true, false},
        {0, 2, 0, "Add", false, true, false},   {0, 0, 4, "Update", true, true, false},
        {2, 0, 10, "Add 2", true, true, false}, {2, 0, 11, "Add 2", true, false, true},
        {0, 0, 0, "Add", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1/%2/%3").arg(c.fresh).arg(c.existing).arg(c.stale).toStdString());
        PackImportView* sheet = sheetWithCounts(c.fresh, c.existing, c.stale);
        // The visibility checks below need the window shown; on a hidden sheet they would all read
        // false.
        sheet->show();
        ASSERT_EQ(sheet->plan()->existing.size(), c.existing);
        EXPECT_EQ(sheet->confirmTitle(), c.title);
        EXPECT_EQ(sheet->isConfirmEnabled(), c.enabled);
        EXPECT_EQ(sheet->removeStale(), c.removeStale);
        EXPECT_EQ(sheet->findChild<QWidget*>("packStaleWarning")->isVisible(), c.warning);
        // This depends on the new entries alone, so it also shows for 0/0/4 and 0/0/0, where
        // nothing is present either.
        EXPECT_EQ(sheet->findChild<QWidget*>("packAllPresent")->isVisible(), c.fresh == 0);
        // Both halves are needed, because the box counts as ticked even when there are no stale
        // folders, as in 3/2/0.
        EXPECT_EQ(sheet->findChild<QWidget*>("packTrashNote")->isVisible(),
                  c.stale > 0 && c.removeStale);
        // With nothing new, the box for present entries changes its wording, and ticking it is
        // what makes the sheet confirmable: 0/2/0 goes from Add to Add 2.
        if (c.fresh == 0 && c.existing > 0) {
            EXPECT_EQ(sheet->findChild<QCheckBox*>("packExisting")->text(),
                      QStringLiteral("Add them anyway"));
            sheet->setAddExisting(true);
            EXPECT_EQ(sheet->confirmTitle(), QStringLiteral("Add %1").arg(c.existing));
        }
        if (c.warning) {
            // The warning follows the count only; ticking the box brings the Trash note.
            sheet->setAddFresh(false);
            // In 2/0/11 the stale box starts unticked, so with the new fonts off too nothing is
            // left to do. Ticking the stale box then gives Update, the same title as for a plan of
            // stale folders alone.
            EXPECT_EQ(sheet->confirmTitle(), QStringLiteral("Add"));
            EXPECT_FALSE(sheet->isConfirmEnabled());
            sheet->setRemoveStale(true);
            EXPECT_EQ(sheet->confirmTitle(), QStringLiteral("Update"));
            EXPECT_TRUE(sheet->findChild<QWidget*>("packStaleWarning")->isVisible());
            EXPECT_TRUE(sheet->findChild<QWidget*>("packTrashNote")->isVisible());
            EXPECT_EQ(sheet->staleFoldersToRemove().size(), 11);
            sheet->setRemoveStale(false);
            // The 11 candidates are still in the plan; unticking the box empties just the list of
            // folders to remove.
            EXPECT_TRUE(sheet->staleFoldersToRemove().isEmpty());
        }
        sheet->close();
    }
}

// Lists open and close independently with their height bound; Show and Hide swap.
TEST_F(PackImportViewTest, NameListsOpenAndClose)
{
    // One name takes 20 and each further one 16, up to eight: 20 + 7 × 16 = 132. Nine names get
    // the same 132, and the two of the stale list below get 36.
    EXPECT_EQ(PackNameList::heightBound(1), 20);
    EXPECT_EQ(PackNameList::heightBound(8), 132);
    EXPECT_EQ(PackNameList::heightBound(9), 132);
    // Nine new names are one more than the height bound allows for, so the open list is shown at
    // its limit.
    PackImportView* sheet = sheetWithCounts(9, 0, 2);
    sheet->show();
    auto* freshList = sheet->findChild<PackNameList*>("packFreshList");
    auto* staleList = sheet->findChild<PackNameList*>("packStaleList");
    auto* freshToggle = sheet->findChild<QPushButton*>("packFreshToggle");
    EXPECT_FALSE(freshList->isVisible());
    // Measured while both lists are closed, as the base for the growth checked below.
    const int closedHeight = sheet->height();
    freshToggle->click();
    EXPECT_EQ(freshToggle->text(), QStringLiteral("Hide"));
    EXPECT_TRUE(freshList->isVisible());
    EXPECT_EQ(freshList->height(), 132);
    EXPECT_FALSE(staleList->isVisible());
    // The sheet itself grows with the list, by the list's 132 and 8 more.
    EXPECT_EQ(sheet->height(), closedHeight + 132 + 8);
    // The bound limits the height alone; all nine names stay in the list.
    EXPECT_EQ(freshList->names().size(), 9);
    sheet->toggleStaleList();
    EXPECT_EQ(staleList->height(), 36);
    // The stale list was opened in between, so closing this one shows that neither toggle touches
    // the other's list.
    freshToggle->click();
    EXPECT_EQ(freshToggle->text(), QStringLiteral("Show"));
    EXPECT_FALSE(freshList->isVisible());
    EXPECT_TRUE(staleList->isVisible());
}

// The keyboard reaches Show and Hide: Tab stops at the link, Space swaps it. A screen reader
// that listens hears the link as one that opens the list below it: expanded while the list is
// open, told as it opens and closes, and named anew.
TEST_F(PackImportViewTest, TabReachesTheListsShowLink)
{
    PackImportView* sheet = openPackOfTwo();
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    ASSERT_TRUE(vantyr::testing::activateWindow(sheet->windowHandle()));
    auto* toggle = sheet->findChild<QPushButton*>("packFreshToggle");
    auto* list = sheet->findChild<PackNameList*>("packFreshList");
    ASSERT_TRUE(toggle->isVisible());
    // The listener must exist before the link is used, so that it hears the events of the first
    // opening.
    vantyr::testing::HeardEvents heard;
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->state().expandable);
    EXPECT_FALSE(link->state().expanded);
    EXPECT_TRUE(link->actionInterface() && link->actionInterface()->actionNames().contains(
                                               QAccessibleActionInterface::pressAction()));
    // The result of tabTo is not read; the focus assertion after it ends the test if Tab did not
    // get to the link.
    tabTo(sheet, toggle, 12);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    // The key is sent to the window and not to the link, so it arrives only if the link really has
    // the focus.
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide"));
    EXPECT_TRUE(list->isVisible());
    // The focus has to stay on the link while its text changes, or the second Space would go
    // elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), toggle);
    EXPECT_TRUE(link->state().expanded);
    const auto told = heard.last(QAccessible::StateChanged, toggle);
    ASSERT_TRUE(told) << qPrintable(heard.describe());
    // In this event, changed tells which state flipped and state holds its new value. On opening
    // both read true for expanded; on closing, the state read further down is false.
    EXPECT_TRUE(told->changed.expanded);
    EXPECT_TRUE(told->state.expanded);
    EXPECT_EQ(heard.heardName(toggle), QStringLiteral("Hide"));
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show"));
    EXPECT_FALSE(heard.last(QAccessible::StateChanged, toggle)->state.expanded);
    EXPECT_EQ(heard.heardName(toggle), QStringLiteral("Show"));
    // Space must work the link alone and not reach the sheet's own buttons: the sheet still shows
    // its plan.
    EXPECT_EQ(sheet->state(), PackImportView::State::plan);
}

// Failures show their message whole and stay, even when a plan is there too; Close closes.
TEST_F(PackImportViewTest, FailuresAndPlainTextNames)
{
    const QString text = env().path(QStringLiteral("notes.vantyr"));
    // The contents are plain text and no archive, so the reading fails whatever the file is
    // called.
    ASSERT_TRUE(writeFile(text, "hello"));
    PackImportView* failed = openPack(FileURL::fromPath(text));
    EXPECT_EQ(failed->state(), PackImportView::State::failure);
    EXPECT_EQ(failed->findChild<ElidedLabel*>("packFailureText")->text(),
              QStringLiteral("This file isn't a Vantyr pack."));
    PackReadResult plan;
    plan.manifest.name = QStringLiteral("Late");
    failed->applyReadResult(plan);
    EXPECT_EQ(failed->state(), PackImportView::State::failure);
    failed->findChild<QPushButton*>("packClose")->click();
    EXPECT_FALSE(failed->isVisible());
    // Closing after a failure counts as a rejection, so it cannot be taken for a confirmed import.
    EXPECT_EQ(failed->result(), QDialog::Rejected);

    // A name full of markup is shown as the characters it is.
    const QString hostile = QStringLiteral("<b>Bold</b> <img src=\"x\"> &amp; <a href=\"y\">z</a>");
    const QUrl url =
        writePack(ZipWriter()
                      .manifest(packManifest(hostile, std::nullopt, {{"a", hostile, {}, false}}))
                      .file("fonts/a/A.ttf", "x"));
    PackImportView* sheet = openPack(url);
    ASSERT_EQ(sheet->state(), PackImportView::State::plan);
    auto* title = sheet->findChild<ElidedLabel*>("packTitle");
    EXPECT_EQ(title->text(), hostile);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // The list is opened first, so that labels it may make on opening are among those checked
    // next.
    sheet->toggleFreshList();
    // The search goes through the whole tree and includes hidden labels, so a label added to the
    // sheet later is held to plain text too.
    for (ElidedLabel* label : sheet->findChildren<ElidedLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->text());
    }
    EXPECT_EQ(sheet->findChild<PackNameList*>("packFreshList")->names(), QStringList{hostile});
    EXPECT_TRUE(sheet->findChild<QWidget*>("packSourceNote")
                    ->findChild<ElidedLabel*>()
                    ->text()
                    .contains(hostile));
}

// The sheet stays in its loading state while the library scans and plans against what the
// scan found: with its workers held, a first scan has published nothing yet.
TEST_F(PackImportViewTest, WaitsForTheLibraryScanBeforePlanning)
{
    FontLibraryViewModel& m = model();
    ASSERT_TRUE(waitFor([&] { return !m.isScanningLibrary(); }));
    const QUrl folder =
        fontFolder(env().path(QStringLiteral("Type")), {{"DejaVuSans.ttf", "DejaVuSans.ttf"}});
    const QUrl url =
        writePack(ZipWriter()
                      .manifest(packManifest(QStringLiteral("P"), std::nullopt,
                                             {{"sans", "Sans", {"DejaVuSans"}}}))
                      .copy("fonts/sans/DejaVuSans.ttf", dejaVuPath("DejaVuSans.ttf")));
    // The sheet can be seen waiting only if the scan cannot advance, so this must be the pool the
    // scan runs on.
    QThreadPool& pool = tasks::pool(tasks::Priority::userInitiated);
    // Each blocking task holds its own share of the semaphore, which therefore lives until the
    // last of them is done with it, even if the test function has already returned.
    const auto gate = std::make_shared<QSemaphore>();
    const int workers = pool.maxThreadCount();
    // One blocker for each thread the pool may have. With all of them waiting, the scan started by
    // addFolder stays in the queue.
    for (int i = 0; i < workers; ++i) {
        pool.start([gate] { gate->acquire(); });
    }
    m.addFolder(folder);
    // These two lines pin down the state under test: a scan is under way and the library still
    // looks empty.
    ASSERT_TRUE(m.isScanningLibrary());
    ASSERT_TRUE(m.allFontsCache().isEmpty());
    // Built by hand because openPack hands back a sheet that has finished loading, and here the
    // loading state itself is to be seen.
    auto* sheet = new PackImportView(url, m);
    m_sheets.emplace_back(sheet);
    // Connected before the sheet is shown, so the signal cannot come too early to be counted.
    QSignalSpy loaded(sheet, &PackImportView::loaded);
    sheet->show();
    EXPECT_EQ(sheet->state(), PackImportView::State::loading);
    EXPECT_TRUE(sheet->findChild<QWidget*>("packLoading")->isVisible());
    // One permit for each blocker, so every worker is freed and the scan can run.
    gate->release(workers);
    ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    // Planned against the empty library, this entry would be new. Finding it present shows that
    // the sheet waited for the scan.
    EXPECT_EQ(sheet->plan()->existing.size(), 1);
    EXPECT_TRUE(sheet->plan()->fresh.isEmpty());
}

// Confirming hands the choices to the library model, which installs the pack as a source;
// the sheet closes at once.
TEST_F(PackImportViewTest, ConfirmInstallsThroughTheLibrary)
{
    FontLibraryViewModel& m = model();
    ASSERT_TRUE(waitFor([&] { return !m.isScanningLibrary(); }));
    Json manifest = packManifest(QStringLiteral("Grotesk Family"), QStringLiteral("g"),
                                 {{"serif", "Serif", {"DejaVuSerif"}}});
    // The short name differs from the full name and carries spaces at both ends. The note and the
    // folder below both show it trimmed, and neither uses the full name.
    manifest["shortName"] = "  Grotesk  ";
    const QUrl url = writePack(ZipWriter().manifest(manifest).copy("fonts/serif/DejaVuSerif.ttf",
                                                                   dejaVuPath("DejaVuSerif.ttf")));
    PackImportView* sheet = openPack(url);
    EXPECT_EQ(sheet->findChild<IconNote*>("packSourceNote")->label()->text(),
              QStringLiteral("Will be added as a source named “Grotesk” in the sidebar"));
    QSignalSpy rebuilt(&m, &FontLibraryViewModel::libraryRebuilt);
    sheet->findChild<QPushButton*>("packConfirm")->click();
    // Checked before any waiting, as the sheet must be gone while the install is still to finish
    // in the model.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_TRUE(waitFor([&] {
        return !m.operationProgress() && rebuilt.count() > 0 && !m.isScanningLibrary() &&
               !m.allFontsCache().isEmpty();
    }));
    // The folder takes the trimmed short name, not the pack's id, and lies directly in the packs
    // folder.
    const QUrl folder = FileURL::fromFolderPath(packsPath() + QStringLiteral("/Grotesk"));
    EXPECT_EQ(m.folders(), QList<QUrl>{folder});
    // The selection moves to the new source without any action in the sidebar.
    EXPECT_EQ(m.selection(), SidebarSelection::folder(folder));
    EXPECT_EQ(m.allFontsCache().first().postScriptName, QStringLiteral("DejaVuSerif"));
}

// A full, valid date in year-month-day form is written out in the locale's long style; other input
// comes back unchanged.
TEST_F(PackImportViewTest, DisplayDates)
{
    // The locales are passed in, so the results do not depend on the language of the machine or of
    // the program.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(PackImportView::displayDate("2024-03-07", english), QStringLiteral("March 7, 2024"));
    // Only the start is compared, because the Russian long form goes on after the year with an
    // abbreviation of the word for year.
    EXPECT_TRUE(PackImportView::displayDate("2024-03-07", russian).startsWith("7 марта 2024"))
        << qPrintable(PackImportView::displayDate("2024-03-07", russian));
    // None of these is taken as a date: one has a time added, one is in words, one has a month 13,
    // one lacks the leading zeros and one is empty.
    for (const char* raw : {"2024-03-07T10:00", "March 2024", "2024-13-40", "2024-3-7", ""}) {
        EXPECT_EQ(PackImportView::displayDate(QString::fromLatin1(raw), english),
                  QString::fromLatin1(raw));
    }
}
