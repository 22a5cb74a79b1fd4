// The program with a font file of its library written again in place while the window shows it,
// as a font editor's export, `cp` over the file, `rsync --inplace` or a sync client writes it:
//
//   vantyr-rewritten-font FOLDER FILE ROUNDS
//
// FOLDER becomes the library's only source, and FILE is one of its fonts. Once the library holds
// the folder's fonts and their cards are drawn the program prints "scanned: <fonts>" and goes
// through the views with the keys and the pointer: the grid, the list, the paragraphs, the gallery
// and the grid's detail panel with FILE's family selected. In each it prints "shown: <view>" and
// then, while a thread of its own cuts FILE short and writes its bytes back over and over, draws
// every preview again, round after round: a new preview text each round, and every other round
// with no opened font, measurement or line kept, so that the file is opened and read afresh. Once
// the file was written again at least ROUNDS times and ROUNDS rounds were drawn meanwhile, the
// file is left whole; when the library holds it again and its previews are drawn from it, the
// program prints "survived: <view>". Last it prints "ready". The test ends it with SIGTERM.
#include "LaunchedProgram.h"
#include "WindowSteps.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontLibraryViewModel.h"
#include "support/InPlaceWrites.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/VantyrApp.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/cards/PreviewRenderer.h"
#include "ui/cards/PreviewView.h"
#include "ui/cards/TextMetrics.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vantyr;
using vantyr::testing::pressKey;
using vantyr::testing::say;
using vantyr::testing::Step;
using vantyr::testing::visible;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: vantyr-rewritten-font FOLDER FILE ROUNDS\n", stderr);
        return 2;
    }
    Logger::installDefaultRules();
    VantyrApp app(argc, argv);
    if (!testing::launchAsTheOnlyInstance(app)) {
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const QString file = QFile::decodeName(argv[2]);
    const int rounds = std::max(1, std::atoi(argv[3]));
    QFile original(file);
    if (!original.open(QIODevice::ReadOnly)) {
        std::fputs("cannot read FILE\n", stderr);
        return 2;
    }
    testing::InPlaceRewriter rewriter(file, original.readAll());
    original.close();
    const qsizetype expected = testing::fontFileCount(folder);

    MainWindow* window = app.shell().mainWindow();
    ContentView* content = window->content();
    FontLibraryViewModel& model = content->viewModel();
    auto grid = [content] { return testing::shownGrid(content); };
    model.addFolder(FileURL::fromPath(folder));

    auto key = [window](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        pressKey(window, key, modifiers);
    };
    auto isFile = [file](const std::optional<Font>& font) {
        return font && FileURL::path(font->fileURL) == file;
    };
    auto fileCard = [grid, isFile]() -> NativeCardItem* {
        const QList<NativeCardItem*> cards =
            grid() ? grid()->visibleCards() : QList<NativeCardItem*>();
        const auto card = std::find_if(cards.begin(), cards.end(), [&](NativeCardItem* card) {
            return visible(card) && isFile(card->shownFont());
        });
        return card == cards.end() ? nullptr : *card;
    };
    auto cardsAre = [grid, fileCard](bool paragraph) {
        const QList<NativeCardItem*> cards =
            grid() ? grid()->visibleCards() : QList<NativeCardItem*>();
        return visible(grid()) && fileCard() &&
               std::all_of(cards.begin(), cards.end(), [&](NativeCardItem* card) {
                   return card->preview()->inputs().paragraph == paragraph;
               });
    };
    auto holdsFile = [&model, isFile] {
        const QList<Font>& fonts = model.allFontsCache();
        return std::any_of(fonts.begin(), fonts.end(),
                           [&](const Font& font) { return isFile(font); });
    };
    // Every preview of the file on screen is drawn, and drawn from the file.
    auto drawnFromFile = [window, file] {
        const QList<PreviewView*> previews = window->findChildren<PreviewView*>();
        return std::all_of(previews.begin(), previews.end(), [&](PreviewView* preview) {
            return !preview->isVisible() || preview->inputs().font.path != file ||
                   (preview->isPreviewReady() && !preview->usesFallbackFont());
        });
    };

    const QList<Step> steps{
        {"grid", [] {}, [=] { return cardsAre(false); }},
        {"list", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [content] { return visible(content->findChild<ListTableView*>()); }},
        {"paragraphs", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [=] { return cardsAre(true); }},
        {"gallery", [=] { key(Qt::Key_Backslash, Qt::ControlModifier); },
         [grid] { return visible(grid()) && !grid()->visibleGalleryCards().isEmpty(); }},
        {"detail panel",
         [=] {
             key(Qt::Key_Backslash, Qt::ControlModifier);
             // The file's family is selected once the grid is back, and its panel opened.
             auto pending = new QTimer(window);
             pending->setInterval(10);
             QObject::connect(pending, &QTimer::timeout, window, [=] {
                 NativeCardItem* card = cardsAre(false) ? fileCard() : nullptr;
                 if (!card) {
                     return;
                 }
                 pending->deleteLater();
                 pending->stop();
                 QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                   card->mapTo(window, QPoint(20, card->height() - 20)));
                 key(Qt::Key_I, Qt::ControlModifier);
             });
             pending->start();
         },
         [content, isFile] {
             auto* panel = content->detailPane()->findChild<DetailPanelView*>();
             return visible(content->detailPane()) && visible(panel) &&
                    isFile(panel->inputs().font);
         }},
    };

    enum class Phase { scanning, showing, drawing, settling };
    struct State {
        Phase phase = Phase::scanning;
        qsizetype step = 0;
        int round = 0;
        // Rounds drawn while the file was being written.
        int drawn = 0;
        int rewritesBefore = 0;
        bool painted = false;
    };
    auto state = std::make_shared<State>();
    // A round: a new preview text (and, every other round, nothing opened kept), a frame painted,
    // and every line that frame asked for made.
    auto beginRound = [&, state] {
        ++state->round;
        if (state->round % 2 == 0) {
            PreviewRenderer::shared().clearCachesForTesting();
            TextMetrics::clearForTesting();
        }
        model.setPreviewText(QStringLiteral("Rewritten %1").arg(state->round));
        state->painted = false;
    };
    auto linesMade = [window, state] {
        if (PreviewRenderer::shared().pendingLineCount() > 0) {
            state->painted = false;
            return false;
        }
        // What the window shows is painted and asks for what it lacks; once a paint asks for
        // nothing more, the round is drawn.
        static_cast<void>(window->grab());
        const bool done = state->painted && PreviewRenderer::shared().pendingLineCount() == 0;
        state->painted = true;
        return done;
    };

    auto poll = new QTimer(&app);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, &app, [&, poll, state] {
        switch (state->phase) {
        case Phase::scanning:
            if (model.isScanningLibrary() || model.allFontsCache().size() != expected ||
                PreviewRenderer::shared().pendingLineCount() > 0 || !fileCard() ||
                !fileCard()->preview()->isPreviewReady()) {
                return;
            }
            say("scanned: " + QByteArray::number(expected));
            window->activateWindow();
            state->phase = Phase::showing;
            steps.at(state->step).act();
            return;
        case Phase::showing:
            if (!steps.at(state->step).shown()) {
                return;
            }
            say(QByteArray("shown: ") + steps.at(state->step).name);
            state->drawn = 0;
            state->rewritesBefore = rewriter.count();
            rewriter.start();
            state->phase = Phase::drawing;
            beginRound();
            return;
        case Phase::drawing:
            if (rewriter.failed()) {
                poll->stop();
                app.exit(3);
                return;
            }
            if (!linesMade()) {
                return;
            }
            ++state->drawn;
            if (state->drawn < rounds || rewriter.count() - state->rewritesBefore < rounds) {
                beginRound();
                return;
            }
            rewriter.stop();
            model.setPreviewText(QStringLiteral("Whole again"));
            state->painted = false;
            state->phase = Phase::settling;
            return;
        case Phase::settling:
            if (model.isScanningLibrary() || !holdsFile() || !linesMade() || !drawnFromFile()) {
                return;
            }
            say(QByteArray("survived: ") + steps.at(state->step).name + " (" +
                QByteArray::number(rewriter.count() - state->rewritesBefore) + " rewrites, " +
                QByteArray::number(state->drawn) + " rounds)");
            ++state->step;
            if (state->step < steps.size()) {
                state->phase = Phase::showing;
                steps.at(state->step).act();
                return;
            }
            poll->stop();
            model.setPreviewText(QStringLiteral("Rewritten in place"));
            say("ready");
            return;
        }
    });
    poll->start();
    return app.windDown(app.exec());
}
