/*
 * Gives list tests a real list widget over a library model filled with generated fonts. A test
 * passes the result of makeFonts to showFonts and builds the widget with makeList; coordinator,
 * table, and rowNames reach through that widget, so they need makeList first. Fonts can be
 * replaced later with another showFonts, and the open list then follows the model.
 */
#pragma once

#include "../app/ShellTestSupport.h"

#include "library/FontLibraryViewModel.h"
#include "ui/list/FontListNative.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

// A list over a library model whose families are copies of Debian fonts in the test's home, so
// that every preview draws a real file.
class ListTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        vantyr::FontLibraryViewModel::Environment e;
        e.systemFontFolders = QStringList();
        model = std::make_unique<vantyr::FontLibraryViewModel>(e);
    }

    void TearDown() override
    {
        // The list is built on a reference to the model, so it goes first, and both go before the
        // base fixture takes down what it set up.
        list.reset();
        model.reset();
        ShellTest::TearDown();
    }

    // `families` families named "Family 000", ...; family i has `members(i)` fonts.
    QList<vantyr::Font> makeFonts(int families, const std::function<int(int)>& members = {})
    {
        static const QStringList sources = {
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
        };
        static const QStringList styles = {QStringLiteral("Regular"), QStringLiteral("Bold"),
                                           QStringLiteral("Italic"), QStringLiteral("Light")};
        const QString folder = env().path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        QList<vantyr::Font> fonts;
        for (int i = 0; i < families; ++i) {
            // Without a callback each family has one font; a count of 0 leaves the family out
            // altogether.
            const int count = members ? members(i) : 1;
            for (int m = 0; m < count; ++m) {
                const QString path = folder + QStringLiteral("/F%1-%2.ttf").arg(i).arg(m);
                // Later calls in the same test reuse the files, so a file the test has changed
                // stays changed.
                if (!QFile::exists(path)) {
                    // Adding i and m gives neighbours different faces: family 2, font 3 takes 5 %
                    // 4 = 1, the serif.
                    QFile::copy(sources.at((i + m) % sources.size()), path);
                }
                vantyr::Font font;
                font.fileURL = QUrl::fromLocalFile(path);
                // Padded to three digits, so text order matches number order: "Family 010" follows
                // "Family 009".
                font.familyName = QStringLiteral("Family %1").arg(i, 3, 10, QLatin1Char('0'));
                font.styleName = styles.at(m % styles.size());
                font.weight = m == 1 ? vantyr::FontWeight::bold : vantyr::FontWeight::regular;
                font.postScriptName = QStringLiteral("Family%1-%2").arg(i).arg(m);
                font.category = vantyr::FontCategory::sansSerif;
                font.supportsCyrillic = true;
                fonts.append(font);
            }
        }
        return fonts;
    }

    void showFonts(const QList<vantyr::Font>& fonts)
    {
        model->setFonts(fonts);
        model->applyFilters();
        // A timeout returns only from this helper. An open list may take up the rows later still,
        // so tests wait for its row count too.
        ASSERT_TRUE(vantyr::testing::waitUntil([&] { return model->isFilteringIdle(); }));
    }

    vantyr::FontListNative& makeList(int width = 1100, int height = 600)
    {
        // The new list is built before the old one is destroyed; call list.reset() first where the
        // old one must be gone.
        list = std::make_unique<vantyr::FontListNative>(*model);
        list->resize(width, height);
        list->show();
        settle();
        return *list;
    }

    vantyr::ListCoordinator& coordinator() { return list->coordinator(); }
    vantyr::ListTableView& table() { return list->table(); }

    void settle()
    {
        // Handling one event may queue another, hence several passes. Timers still running and
        // work on other threads are not waited for.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // The rows as "P:name", "C:name" (a font of an expanded family) or "G:name".
    QStringList rowNames()
    {
        QStringList names;
        vantyr::ListCoordinator& c = coordinator();
        // Counts the fonts of expanded families too: ten families with one of three fonts open
        // give 13 names.
        for (int row = 0; row < c.rowCountAll(); ++row) {
            const auto* e = c.entry(row);
            const char* kind = e->kind == vantyr::ListCoordinator::Entry::Kind::parent  ? "P:"
                               : e->kind == vantyr::ListCoordinator::Entry::Kind::child ? "C:"
                                                                                        : "G:";
            names << QString::fromLatin1(kind) +
                         c.cellText(row, vantyr::ListCoordinator::nameColumn);
        }
        return names;
    }

    std::unique_ptr<vantyr::FontLibraryViewModel> model;
    std::unique_ptr<vantyr::FontListNative> list;
};
