/*
 * Gives card grid tests a library model, font files to fill it with and a grid drawn over it. A
 * test takes records from makeFonts, hands them to showFonts, which waits until filtering is idle,
 * and calls makeGrid before it looks up cards with cardFor. The model and the grid are shared
 * through the fixture, and the grid is built on a reference to the model, so it has to go first.
 */
#pragma once

#include "../app/ShellTestSupport.h"

#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/NativeCardItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

// A grid over a library model that holds `count` families, each a copy of a Debian font in the
// test's home, so that every card draws a real file.
class GridTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        model = std::make_unique<vantyr::FontLibraryViewModel>(environment());
    }

    void TearDown() override
    {
        // The grid was constructed over *model, so it is destroyed while the model still exists,
        // and both go before the base fixture is torn down.
        grid.reset();
        model.reset();
        ShellTest::TearDown();
    }

    static vantyr::FontLibraryViewModel::Environment environment()
    {
        vantyr::FontLibraryViewModel::Environment e;
        // With an empty list of system folders, the library does not depend on the fonts installed
        // on the machine.
        e.systemFontFolders = QStringList();
        return e;
    }

    // One face per family, alternating between a few Debian faces.
    QList<vantyr::Font> makeFonts(int families, int membersOfFirst = 1)
    {
        static const QStringList sources = {
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
        };
        const QString folder = env().path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        QList<vantyr::Font> fonts;
        for (int i = 0; i < families; ++i) {
            // Only family 0 can have several members; a `membersOfFirst` of 0 leaves "Family 000"
            // out altogether.
            const int members = i == 0 ? membersOfFirst : 1;
            for (int m = 0; m < members; ++m) {
                const QString name = QStringLiteral("Family %1").arg(i, 3, 10, QLatin1Char('0'));
                const QString path = folder + QStringLiteral("/F%1-%2.ttf").arg(i).arg(m);
                // QFile::copy does not overwrite, so a second call in the same test reuses the
                // files already there.
                if (!QFile::exists(path)) {
                    // Family 5 takes source 5 % 4 = 1, the serif face; a second member of family 0
                    // takes source 1 as well.
                    QFile::copy(sources.at((i + m) % sources.size()), path);
                }
                vantyr::Font font;
                font.fileURL = QUrl::fromLocalFile(path);
                font.familyName = name;
                font.styleName = m == 0 ? QStringLiteral("Regular") : QStringLiteral("Bold");
                font.weight = m == 0 ? vantyr::FontWeight::regular : vantyr::FontWeight::bold;
                font.postScriptName = QStringLiteral("Family%1-%2").arg(i).arg(m);
                font.category = vantyr::FontCategory::sansSerif;
                fonts.append(font);
            }
        }
        return fonts;
    }

    void showFonts(const QList<vantyr::Font>& fonts)
    {
        model->setFonts(fonts);
        model->applyFilters();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(vantyr::testing::waitUntil([&] { return model->isFilteringIdle(); }));
    }

    // A grid whose viewport is `width` wide (its scroll bar to the right of it).
    vantyr::FontCollectionGrid& makeGrid(int width = 1000, int height = 700,
                                         vantyr::GridDataMode mode = vantyr::GridDataMode::local)
    {
        grid = std::make_unique<vantyr::FontCollectionGrid>(*model, mode);
        grid->resize(width, height);
        grid->show();
        settle();
        // The scroll bar's share is known only after a first layout: if a grid of 1000 has a
        // viewport of 985, it is widened to 1015.
        const int bar = grid->width() - grid->viewport()->width();
        grid->resize(width + bar, height);
        settle();
        return *grid;
    }

    // The card showing the family, on the grid made by makeGrid.
    vantyr::NativeCardItem* cardFor(const QString& familyName)
    {
        // Only the cards visibleCards() returns are searched, so a family without one gives
        // nullptr.
        for (vantyr::NativeCardItem* card : grid->visibleCards()) {
            if (card->family() && card->family()->name == familyName) {
                return card;
            }
        }
        return nullptr;
    }

    void settle()
    {
        QCoreApplication::processEvents();
        // The second pass lets work queued during the first one run too.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<vantyr::FontLibraryViewModel> model;
    std::unique_ptr<vantyr::FontCollectionGrid> grid;
};
