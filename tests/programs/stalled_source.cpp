// The program with its library on a mount that stops answering, used as a person uses it. It
// runs inside vantyr-stalled-mount with that mount's folder as its only source:
//
//   vantyr-stalled-mount FONTS MOUNT -- vantyr-stalled-source MOUNT
//
// Once the library holds the mount's fonts and their cards are drawn it prints "scanned: <fonts>",
// stalls the mount (from then on every file there waits for good) and lets go of every font and
// measurement it made (as a large library's are let go long before), so that whatever is drawn
// next needs the files again. It then goes through the window with the pointer and the keys: a
// card selected, the detail panel, typing on a card, the list, the paragraphs, the gallery and
// back to the grid, each step printed as "answered: <step>" once the window has shown it and
// drawn a frame of it. Last it sets the sample text and prints "ready". The quit test ends it
// with SIGTERM; a step that never comes is a window that stopped answering.
#include "LaunchedProgram.h"
#include "WindowSteps.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontImagesCache.h"
#include "library/FontLibraryViewModel.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"
#include "ui/cardgrid/CardInlineEditor.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/cards/TextMetrics.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::pressKey;
using vantyr::testing::say;
using vantyr::testing::Step;
using vantyr::testing::visible;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: vantyr-stalled-source MOUNT\n", stderr);
        return 2;
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }
    const QString mount = QFile::decodeName(argv[1]);
    const qsizetype expected = testing::fontFileCount(mount);

    MainWindow* window = app.shell().mainWindow();
    ContentView* content = window->content();
    FontLibraryViewModel& model = content->viewModel();
    auto grid = [content] { return testing::shownGrid(content); };
    model.addFolder(FileURL::fromPath(mount));

    auto key = [window](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        pressKey(window, key, modifiers);
    };
    auto click = [window](QWidget* widget, QPoint at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          widget->mapTo(window, at));
    };
    auto firstCard = [grid]() -> NativeCardItem* {
        const QList<NativeCardItem*> cards =
            grid() ? grid()->visibleCards() : QList<NativeCardItem*>();
        return cards.isEmpty() ? nullptr : cards.first();
    };
    auto cardsAre = [grid](bool paragraph) {
        const QList<NativeCardItem*> cards =
            grid() ? grid()->visibleCards() : QList<NativeCardItem*>();
        return visible(grid()) && !cards.isEmpty() &&
               std::all_of(cards.begin(), cards.end(), [&](NativeCardItem* card) {
                   return card->preview()->inputs().paragraph == paragraph;
               });
    };

    const QList<Step> steps{
        {"card selected",
         [=] {
             NativeCardItem* card = firstCard();
             click(card, QPoint(20, card->height() - 20));
         },
         [&model] { return model.selectedFonts().size() == 1; }},
        {"detail panel", [=] { key(Qt::Key_I, Qt::ControlModifier); },
         [content, &model] {
             auto* panel = content->detailPane()->findChild<DetailPanelView*>();
             return visible(content->detailPane()) && visible(panel) &&
                    panel->inputs().font == model.selectedFont();
         }},
        {"typing on a card",
         [=] {
             NativeCardItem* card = firstCard();
             click(card, card->preview()->geometry().center());
             QTest::keyClicks(card->editField(), QStringLiteral("Typed"));
         },
         [=] {
             NativeCardItem* card = firstCard();
             return card && visible(card->editField()) &&
                    card->editField()->text().endsWith(QLatin1String("Typed"));
         }},
        {"list",
         [=] {
             key(Qt::Key_Escape);
             key(Qt::Key_Backslash, Qt::ControlModifier);
         },
         [content] { return visible(content->findChild<ListTableView*>()); }},
        {"paragraphs", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [=] { return cardsAre(true); }},
        {"gallery", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [grid] { return visible(grid()) && !grid()->visibleGalleryCards().isEmpty(); }},
        {"grid", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [=] { return cardsAre(false); }},
    };

    auto next = std::make_shared<qsizetype>(-1);
    auto poll = new QTimer(&app);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll, next] {
        if (*next < 0) {
            // The library is read and the cards are drawn: the mount stops answering.
            if (model.isScanningLibrary() || model.allFontsCache().size() != expected ||
                PreviewRenderer::shared().pendingLineCount() > 0 || !firstCard() ||
                !firstCard()->preview()->isPreviewReady()) {
                return;
            }
            say("scanned: " + QByteArray::number(expected));
            static_cast<void>(::access(QFile::encodeName(mount + "/.stall").constData(), F_OK));
            PreviewRenderer::shared().clearCachesForTesting();
            TextMetrics::clearForTesting();
            FontImagesCache::shared().invalidate();
            say("stalled");
            window->activateWindow();
            *next = 0;
            steps.at(0).act();
            return;
        }
        if (*next >= steps.size() || !steps.at(*next).shown()) {
            return;
        }
        // A frame of what the step shows, painted as the screen would paint it.
        static_cast<void>(window->grab());
        say(QByteArray("answered: ") + steps.at(*next).name);
        ++*next;
        if (*next < steps.size()) {
            steps.at(*next).act();
            return;
        }
        poll->stop();
        model.setPreviewText(QStringLiteral("Stalled source"));
        say("ready");
    });
    poll->start();
    return app.windDown(app.exec());
}
