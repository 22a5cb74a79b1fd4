/*
 * Renders the Google catalogue in a real window, in English and then in Russian, and checks the
 * grabbed image together with the widgets' states. The first test shows ready, loading and failed
 * cards side by side and then an empty search result; the second shows the message for a full
 * disk. Each pass waits for the states it needs, flushes posted events, grabs the window, saves
 * the picture and measures ink inside chosen rectangles. Those rectangles are mapped to window
 * coordinates first, because the grabbed image covers the whole window. Both tests are skipped on
 * platforms other than xcb.
 */
#include "../cardgrid/GoogleTestSupport.h"

#include "support/ChildProcess.h"
#include "support/Screenshots.h"
#include "ui/cardgrid/GoogleCardItem.h"
#include "ui/gridscreen/GoogleCatalogArea.h"
#include "ui/kit/Spinner.h"
#include "ui/sidebar/GoogleFontsRow.h"
#include "ui/sidebar/SidebarView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// The catalogue area beside the sidebar, over a small catalogue served from 127.0.0.1 with
// real Debian fonts: most cards show their family, one is being downloaded (its answer is held
// back) and one failed (404).
class GoogleScreenshot : public GoogleUiTest {
protected:
    struct Entry {
        const char* family;
        const char* file; // nothing: 404
        int styles;
        // Last and defaulted, so that a row of the table names it only when the answer is to be
        // held back.
        bool held = false;
    };

    QList<GoogleFont> serveCatalogue()
    {
        const Entry entries[] = {
            {"Inter", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", 18},
            {"Roboto Slab", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 9, true},
            {"Open Sans", "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf", 12},
            {"Cantarell", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", 5},
            {"Lobster", nullptr, 1},
            {"Gentium Plus", "/usr/share/fonts/truetype/gentiumplus/GentiumPlus-Regular.ttf", 4},
            {"Carlito", "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf", 4},
            {"Linux Libertine", "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", 6},
            {"Noto Serif", "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", 18},
            {"Liberation Mono", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
             4},
        };
        QList<GoogleFont> families;
        qint64 popularity = 1000;
        for (const Entry& entry : entries) {
            GoogleFont font = family(QString::fromUtf8(entry.family), 1, entry.styles, false);
            // Ten entries get 1000 down to 991: no two are equal, so sorting by falling popularity
            // gives the order of the table.
            font.popularity = popularity--;
            const QString at = path(font.family, 0);
            if (entry.file) {
                QFile file(QString::fromUtf8(entry.file));
                // An ASSERT cannot be used in a function that returns a value. A font that isn't
                // installed is reported here by its path, and the loop goes on.
                EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.file;
                LocalHttpServer::Response response{200, file.readAll()};
                // A held answer keeps its card in the loading state for as long as the test needs
                // it, whatever the machine's speed.
                response.held = entry.held;
                server->serve(at, response);
            } else {
                server->serve(at, LocalHttpServer::Response{404, "missing"});
            }
            families.append(font);
        }
        return families;
    }

    static QRect frameIn(QWidget* widget, QWidget* window)
    {
        return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
    }
};

} // namespace

TEST_F(GoogleScreenshot, CatalogueAreaWithACardBeingDownloaded)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    // Published once, outside the loop: both languages show the same catalogue, and only the
    // window is built again.
    publish(serveCatalogue());
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        // The wait for all ten cards below depends on there being no filter.
        model->setSearchText(QString());

        QWidget window;
        window.resize(1240, 760);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* sidebar = new SidebarView(*model, &window);
        sidebar->setFixedWidth(240);
        auto* row = new GoogleFontsRow(*model, {});
        sidebar->setGoogleFontsRow(row);
        layout->addWidget(sidebar);
        auto* area = new GoogleCatalogArea(*model, &window);
        layout->addWidget(area, 1);
        model->setSelection(SidebarSelection::googleFonts());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // All ten entries must have a card at this window size; the pointers taken next are used
        // for the rest of the pass.
        ASSERT_TRUE(waitUntil([&] { return area->grid()->visibleCards().size() == 10; }));
        GoogleCardItem* loading = card(*area->grid(), QStringLiteral("Roboto Slab"));
        GoogleCardItem* failed = card(*area->grid(), QStringLiteral("Lobster"));
        ASSERT_NE(loading, nullptr);
        ASSERT_NE(failed, nullptr);
        // Waits for drawn previews and not only for states, since a card may be ready before its
        // preview is. The two special cards are left out of the loop and have their own
        // conditions: Lobster must have failed, and Roboto Slab must show its placeholder. The
        // sidebar row must have its count as well.
        ASSERT_TRUE(waitUntil([&] {
            for (NativeCardItem* c : area->grid()->visibleCards()) {
                auto* google = static_cast<GoogleCardItem*>(c);
                if (google != loading && google != failed &&
                    (google->displayState() != GoogleCardItem::DisplayState::ready ||
                     !google->preview()->isPreviewReady())) {
                    return false;
                }
            }
            return failed->displayState() == GoogleCardItem::DisplayState::failed &&
                   loading->overlay()->preview()->isPreviewReady() && !row->countLabel().isEmpty();
        }));
        // The held answer must still be out after the wait, or the picture would show no download
        // in progress.
        ASSERT_EQ(loading->displayState(), GoogleCardItem::DisplayState::loading);
        // Delivers the events still queued, such as layout requests, so that the picture matches
        // the geometry read below.
        QCoreApplication::sendPostedEvents();
        const QImage image = window.grab().toImage();
        saveScreenshot(image, QStringLiteral("google-catalogue-%1").arg(language));

        const QRect viewport = frameIn(area->grid()->viewport(), &window);
        for (NativeCardItem* c : area->grid()->visibleCards()) {
            auto* google = static_cast<GoogleCardItem*>(c);
            SCOPED_TRACE(qPrintable(google->googleFont()->family));
            const QRect frame = frameIn(google, &window);
            EXPECT_TRUE(viewport.contains(frame));
            // These two show their overlay instead of a family preview, so they are checked
            // separately after the loop.
            if (google == loading || google == failed) {
                continue;
            }
            EXPECT_GT(inkIn(image, frameIn(google->preview(), &window)), 40);
            EXPECT_EQ(google->countText(), LocalizationManager::shared().localizedStylesCount(
                                               google->googleFont()->weights.size()));
        }
        // Being downloaded: the placeholder, the spinner and the whole name and count.
        EXPECT_GT(inkIn(image, frameIn(loading->overlay()->preview(), &window)), 40);
        EXPECT_GT(inkIn(image, frameIn(loading->spinner(), &window)), 4);
        EXPECT_GT(inkIn(image, frameIn(loading->overlay()->nameLabel(), &window)), 10);
        EXPECT_GT(inkIn(image, frameIn(loading->overlay()->countLabel(), &window)), 10);
        EXPECT_EQ(loading->overlay()->nameLabel()->text(), "Roboto Slab");
        EXPECT_EQ(loading->overlay()->countLabel()->text(),
                  LocalizationManager::shared().localizedStylesCount(9));
        // A label narrower than its size hint would cut the text, which the ink check alone
        // wouldn't notice.
        EXPECT_LE(loading->overlay()->countLabel()->sizeHint().width(),
                  loading->overlay()->countLabel()->width());
        // Failed: the message and Retry in the middle, both whole.
        QLabel* failure = failed->overlay()->failLabel();
        QPushButton* retry = failed->overlay()->retryButton();
        EXPECT_GT(inkIn(image, frameIn(failure, &window)), 10);
        EXPECT_GT(inkIn(image, frameIn(retry, &window)), 10);
        EXPECT_LE(failure->sizeHint().width(), failure->width());
        // Longer wording in one language must not push the message into the button.
        EXPECT_FALSE(frameIn(failure, &window).intersects(frameIn(retry, &window)));
        // The sidebar row is selected and carries its count.
        EXPECT_GT(inkIn(image, frameIn(row, &window)), 20);
        EXPECT_TRUE(row->isSelected());

        // Nothing left by the filters: the globe and the message in the middle.
        model->setSearchText(QStringLiteral("zzzz"));
        ASSERT_TRUE(
            waitUntil([&] { return area->status() == GoogleCatalogArea::Status::nothingMatches; }));
        QCoreApplication::sendPostedEvents();
        const QImage empty = window.grab().toImage();
        saveScreenshot(empty, QStringLiteral("google-catalogue-nothing-%1").arg(language));
        const QRect middle = frameIn(area, &window);
        // A box of 300 by 80 around the middle of the area. With the window at 1240 by 760 and the
        // sidebar at 240, the area's centre is (739, 379), so the box starts at (589, 339).
        const QRect centre(middle.center().x() - 150, middle.center().y() - 40, 300, 80);
        EXPECT_GT(inkIn(empty, centre), 100);
        // The message is drawn whole: its last letter is there.
        const QRect message = area->statusView()->messageRect().translated(
            area->statusView()->mapTo(&window, QPoint(0, 0)));
        // The rectangle must be wider than the text's advance in the current font, which leaves
        // room for every letter in either language.
        EXPECT_GT(message.width(), area->statusView()->fontMetrics().horizontalAdvance(
                                       area->statusView()->message()));
        // Looks only at a strip 12 pixels wide at the right end, where a text that was cut short
        // would leave no ink.
        EXPECT_GT(inkIn(empty, QRect(message.right() - 12, message.top(), 12, message.height())),
                  3);
        model->setSearchText(QString());
    }
    // Released only after both passes: an earlier release would let the download finish, and the
    // second pass needs this card loading again.
    server->release(path(QStringLiteral("Roboto Slab"), 0));
}

// A bulk download onto a disk with no room: the line at the foot of the catalogue says that the
// disk is full, whole, in both languages (here a file-size limit stands for the full disk).
TEST_F(GoogleScreenshot, CatalogueAreaTellsThatTheDiskIsFull)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        QList<GoogleFont> families;
        for (int i = 0; i < 8; ++i) {
            // The language is part of the name, "Full en 0" and then "Full ru 0", because the
            // shared service outlives a pass and keeps a state for each family. The second pass
            // thus starts with families that haven't failed yet.
            GoogleFont font =
                family(QStringLiteral("Full %1 %2").arg(language).arg(i), 1, 1, false);
            server->serve(path(font.family, 0), debianFontBytes());
            families.append(font);
        }
        publish(families);

        // From here until lift(), a file may not grow past 65536 bytes, so the fonts served above
        // must be larger than that for their writes to fail.
        ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        QWidget window;
        window.resize(1240, 760);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* area = new GoogleCatalogArea(*model, &window);
        layout->addWidget(area, 1);
        model->setSelection(SidebarSelection::googleFonts());
        window.show();
        // Results are kept in variables while the limit is in force and asserted only afterwards,
        // so lift() is reached whether or not the waits succeed.
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        // The cards' previews find no room (told once, in the first language), and then the
        // whole library does not either.
        const bool previewsFailed =
            exposed && waitUntil([&] {
                return GoogleFontsService::shared().familyState(families.first().family) ==
                       GoogleFamilyState::failed;
            });
        GoogleFontsService::shared().downloadEntireLibrary();
        // Has a longer time limit of its own, as the whole library is tried. If the previews never
        // failed, the wait is skipped and the result is false.
        const bool ended =
            previewsFailed &&
            waitUntil([] { return !GoogleFontsService::shared().isBulkDownloadActive(); }, 60000);
        // The screenshot below is written to a file too, so the limit must be gone by then.
        limit.lift();
        ASSERT_TRUE(ended);
        // Comparing with lastError() makes sure that the line shows the service's latest failure
        // and not the text of an earlier one.
        ASSERT_TRUE(waitUntil([&] {
            return area->failureLine()->isVisible() &&
                   area->failureLine()->text() == GoogleFontsService::shared().lastError();
        }));
        // Only the start is compared, so the message may go on with further details.
        EXPECT_TRUE(area->failureLine()->text().startsWith(
            QString::fromUtf8(qstrcmp(language, "en") == 0 ? "Not enough disk space"
                                                           : "Недостаточно места на диске")));
        QCoreApplication::sendPostedEvents();
        const QImage image = window.grab().toImage();
        saveScreenshot(image, QStringLiteral("google-catalogue-disk-full-%1").arg(language));
        // Whole, not cut with an ellipsis.
        QLabel* line = area->failureLine();
        // The text needs 24 pixels beyond its own width: one that is 400 wide requires a line of
        // at least 424.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()) + 24, line->width());
        EXPECT_GT(inkIn(image, frameIn(line, &window)), 100);
    }
}
