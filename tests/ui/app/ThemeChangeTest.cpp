/*
 * Switches the theme by clicks in the settings window and checks that windows already open end up
 * like windows built anew in that theme. A test launches the shell, opens the theme picker,
 * chooses a theme and calls expectFollows, which samples backgrounds, looks for texts that do not
 * stand out and compares widget by widget with a fresh window. Preferences, the theme and the
 * settings window are shared by the whole process. A test that launches more than once therefore
 * deletes the settings window and resets the shell before the next launch.
 */
#include "../detail/DetailTestSupport.h"

#include "support/Screenshots.h"
#include "ui/app/ApplicationShell.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/kit/Style.h"
#include "ui/list/ListCells.h"
#include "ui/list/ListCoordinator.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Where a widget sits under its window: the class, name and place among like siblings of each
// widget on the way, so that the same widget of two windows built alike is found in both.
QString placeOf(const QWidget* widget, const QWidget* window)
{
    // The second unnamed QLabel in a QWidget named "pane" directly under the window gives
    // "QWidget#pane[0]/QLabel#[1]". `widget` must lie below `window`, because the walk reads the
    // children of every parent on the way; the window itself gives an empty string.
    QStringList steps;
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        int place = 0;
        for (const QObject* sibling : w->parentWidget()->children()) {
            if (sibling == w) {
                break;
            }
            // Siblings ahead of the widget count if both class and name match, so unrelated
            // widgets added beside it do not shift its number.
            place += sibling->metaObject() == w->metaObject() &&
                     sibling->objectName() == w->objectName();
        }
        steps.prepend(QStringLiteral("%1#%2[%3]")
                          .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                          .arg(place));
    }
    return steps.join(QLatin1Char('/'));
}

// Each shown widget of `shown` whose colours or picture differ from the same widget of `fresh`,
// a window built anew in the theme that `shown` was switched to.
QStringList coloursUnlike(const QWidget* shown, const QWidget* fresh)
{
    QHash<QString, const QWidget*> built;
    for (const QWidget* w : fresh->findChildren<QWidget*>()) {
        // Child windows are left out as they are not part of this window's picture. Hidden widgets
        // stay in the table, so a shown widget still finds a twin that happens to be hidden.
        if (!w->isWindow()) {
            built.insert(placeOf(w, fresh), w);
        }
    }
    built.insert(QString(), fresh);
    QList<const QWidget*> widgets{shown};
    for (const QWidget* w : shown->findChildren<QWidget*>()) {
        if (!w->isWindow() && w->isVisibleTo(shown)) {
            widgets << w;
        }
    }
    QStringList unlike;
    int compared = 0;
    for (const QWidget* w : widgets) {
        const QString place = w == shown ? QString() : placeOf(w, shown);
        const QWidget* twin = built.value(place);
        // A widget without a twin is passed over here, not reported; the count checked at the end
        // keeps such gaps few.
        if (!twin) {
            continue;
        }
        // Of 200 shown widgets at least 181 must get this far, since 200 * 9 / 10 is 180 and the
        // check asks for more. Without it, two windows with nothing in common would pass as alike.
        ++compared;
        // These are the resolved palettes, so a colour inherited from a parent that was not
        // updated shows up here as well.
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
              QPalette::Button, QPalette::ButtonText, QPalette::PlaceholderText}) {
            const QColor now = w->palette().color(role);
            const QColor made = twin->palette().color(role);
            if (now != made) {
                unlike << QStringLiteral("%1 role %2: %3, built so: %4")
                              .arg(place)
                              .arg(int(role))
                              .arg(now.name(QColor::HexArgb), made.name(QColor::HexArgb));
            }
        }
        const auto* label = qobject_cast<const QLabel*>(w);
        // The cast needs no check: the class name is part of the place, so the twin of a label is
        // a label. Labels without a picture compare two null images, which are equal.
        if (label &&
            label->pixmap().toImage() != static_cast<const QLabel*>(twin)->pixmap().toImage()) {
            unlike << place + QStringLiteral(": picture");
        }
        // An icon button draws a picture tinted for the scheme. (Hover shows only in the window
        // under the pointer.)
        constexpr int iconButtonSide = 48;
        // The sizes must agree first, because pictures of different sizes are never equal and
        // would report a difference of layout as one of colour. grab() is not const, hence the
        // casts.
        if (qobject_cast<const QAbstractButton*>(w) && w->width() <= iconButtonSide &&
            w->height() <= iconButtonSide && w->size() == twin->size() && !w->underMouse() &&
            !twin->underMouse() &&
            const_cast<QWidget*>(w)->grab().toImage() !=
                const_cast<QWidget*>(twin)->grab().toImage()) {
            unlike << place + QStringLiteral(": icon");
        }
    }
    // Nearly every widget has its twin; a handful differ only by what is loaded when.
    EXPECT_GT(compared, widgets.size() * 9 / 10);
    return unlike;
}

// How far the text of `label` stands out from what it is drawn on, in the window's picture:
// the largest grey difference from the commonest grey of its rectangle.
int textContrast(const QImage& window, const QWidget* label)
{
    // The part of the label outside the window is cut off so that no pixel is read beyond the
    // picture. Widget coordinates are used as pixel positions, which holds at a device pixel ratio
    // of 1.
    const QRect r = QRect(label->mapTo(label->window(), QPoint(0, 0)), label->size())
                        .intersected(window.rect());
    QHash<int, int> greys;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            ++greys[qGray(window.pixel(x, y))];
        }
    }
    // Starting from grey 0 is harmless when no pixel is black: its count is then 0 and the first
    // grey found replaces it.
    int background = 0;
    for (auto it = greys.begin(); it != greys.end(); ++it) {
        if (it.value() > greys.value(background)) {
            background = it.key();
        }
    }
    // With a background of 30 and letters reaching 220 the result is 190; the softer greys at the
    // letters' edges do not lower it. An empty rectangle gives 0.
    int contrast = 0;
    for (auto it = greys.begin(); it != greys.end(); ++it) {
        contrast = std::max(contrast, std::abs(it.key() - background));
    }
    return contrast;
}

// Every label of `window` with a text in full view shows it, and the menu bar its titles.
QStringList unreadableTexts(QWidget* window)
{
    const QImage picture = window->grab().toImage();
    QStringList unreadable;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Labels partly covered or scrolled out of view are skipped, since what lies over them
        // would be measured as their text. Below 40 of 255 grey levels a text counts as
        // unreadable.
        if (label->isVisibleTo(window) && !label->text().trimmed().isEmpty() &&
            label->visibleRegion() == QRegion(label->rect()) && textContrast(picture, label) < 40) {
            unreadable << QStringLiteral("\"%1\" (%2)").arg(label->text(), placeOf(label, window));
        }
    }
    // Menu titles are drawn by the bar itself and are not labels, so the loop above misses them.
    // The bar gets its own picture because actionGeometry() answers in the bar's coordinates.
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QMenuBar* bar = main->menuBar();
        const QImage titles = bar->grab().toImage();
        for (QAction* menu : bar->actions()) {
            const QRect r = bar->actionGeometry(menu);
            // The extremes start the wrong way round so that the first pixel sets both. A title
            // with an empty rectangle leaves them at 255 and 0, a difference of -255, and is
            // reported too.
            int darkest = 255;
            int lightest = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    darkest = std::min(darkest, qGray(titles.pixel(x, y)));
                    lightest = std::max(lightest, qGray(titles.pixel(x, y)));
                }
            }
            if (lightest - darkest < 40) {
                unreadable << QStringLiteral("menu \"%1\"").arg(menu->text());
            }
        }
    }
    return unreadable;
}

} // namespace

class ThemeChangeTest : public DetailTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test before its own clean-up, so the settings window may still
        // be open here; deleting null is harmless otherwise. Both go before the base class takes
        // down its environment.
        delete SettingsView::existing();
        m_shell.reset();
        DetailTest::TearDown();
    }

    // The program as it starts with the detail panel open; `library` puts a folder with a
    // variable font and a plain one in it, with a tag, and selects the variable font.
    MainWindow& launch(ViewMode mode = ViewMode::grid, bool library = true)
    {
        // Written before the shell is built, so that the windows start with these values instead
        // of being changed to them.
        Preferences::shared().setValue("detailPanelWidth", 320.0);
        Preferences::shared().setValue("defaultViewMode", rawValue(mode));
        if (library) {
            installFont(variableSource, QStringLiteral("Library/Inter"));
            installFont(plainSource, QStringLiteral("Library/DejaVu"));
        }
        m_library = library;
        // The new shell is built before the assignment destroys an old one. A test that launches
        // again must reset m_shell first, or two shells live at once for a moment.
        m_shell = std::make_unique<ApplicationShell>();
        m_shell->launch({});
        MainWindow& window = *m_shell->mainWindow();
        window.resize(1300, 860);
        showLibrary(window);
        return window;
    }

    // Brings a window to a known state: scanned, filtered, one font selected, panel filled. It
    // serves the launched window and the fresh ones alike, because differing contents would leave
    // widgets without twins.
    void showLibrary(MainWindow& window)
    {
        FontLibraryViewModel& model = window.content()->viewModel();
        if (!m_library) {
            ASSERT_TRUE(waitUntil([&] {
                settle();
                return !model.isScanningLibrary() && model.isFilteringIdle();
            }));
            return;
        }
        const QUrl folder = QUrl::fromLocalFile(env().path(QStringLiteral("Library")));
        // A window that comes up with the folder already in its model must not add it again; the
        // same goes for the tag below.
        if (model.folders().isEmpty()) {
            model.addFolder(folder);
        }
        ASSERT_TRUE(waitUntil([&] {
            settle();
            // Being idle is not enough, as it may also be the moment before a scan begins; two
            // fonts counted show that the scan has delivered.
            return model.fontCount(model.folders().value(0)) >= 2 && !model.isScanningLibrary() &&
                   model.isFilteringIdle();
        }));
        if (model.tags().isEmpty()) {
            model.createTag(QStringLiteral("display"));
        }
        const QList<Font> all = model.allFontsCache();
        // The variable font is recognised by its axes, which may be absent or empty for a plain
        // one.
        const auto inter = std::find_if(all.begin(), all.end(), [](const Font& f) {
            return f.variationAxes && !f.variationAxes->isEmpty();
        });
        ASSERT_NE(inter, all.end());
        model.setSelectedFonts({*inter});
        // The panel fills after the selection, so its widgets are awaited before any comparison.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            auto* panel = window.findChild<DetailPanelView*>();
            return panel && panel->isVisible() && !panel->glyphPreviews().isEmpty();
        }));
        settle();
    }

    // Ctrl+, opens the settings window; a click on "Appearance" shows the theme picker.
    SegmentedPicker* openAppearance(MainWindow& window)
    {
        // The shortcut needs an active window to fire. The checks here are EXPECTs because ASSERT
        // cannot be used in a function that returns a value; callers test the result for null.
        EXPECT_TRUE(activateWindow(window.windowHandle()));
        QTest::keyClick(window.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
        SettingsView* settings = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            settings = SettingsView::existing();
            return settings && settings->isVisible();
        }));
        if (!settings) {
            return nullptr;
        }
        QTest::mouseClick(settings->sidebarRow(SettingsSection::appearance), Qt::LeftButton);
        settle();
        return settings->findChild<SegmentedPicker*>(QStringLiteral("themePicker"));
    }

    // A click on the picker's segment for `theme`: "System", "Light" or "Dark".
    static void choose(SegmentedPicker* picker, Theme::AppTheme theme)
    {
        // The enumerator's value is used as the segment's index, so the order of AppTheme and that
        // of the segments must stay the same.
        QTest::mouseClick(picker->segment(int(theme)), Qt::LeftButton);
        settle();
    }

    // Both windows in the theme's colours, as they would be built in it, and every text shown.
    void expectFollows(MainWindow& window, bool dark, const char* step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(Palette::isDark(&window), dark);
        // The window's own background beside the content, and the menu bar's.
        const QImage picture = window.grab().toImage();
        auto* grid = window.content()->findChild<QWidget*>(QStringLiteral("gridPane"));
        ASSERT_NE(grid, nullptr);
        // The point lies 20 pixels in from the pane's right and bottom edges and is mapped because
        // the picture is the whole window's. Lightness runs from 0 to 255, so 128 parts dark from
        // light.
        const QPoint empty = grid->mapTo(&window, QPoint(grid->width() - 20, grid->height() - 20));
        EXPECT_EQ(picture.pixelColor(empty).lightness() < 128, dark);
        EXPECT_EQ(window.menuBar()->palette().color(QPalette::Window).lightness() < 128, dark);
        // Findings are joined and compared with an empty string so that a failure prints all of
        // them, not just their number.
        EXPECT_EQ(unreadableTexts(&window).join(QLatin1Char('\n')).toStdString(), "");

        // Built after the switch, this window has known no other theme, which makes it the measure
        // for the old one. It takes the same size, as the icon comparison requires, and goes when
        // the function returns.
        MainWindow fresh;
        fresh.resize(window.size());
        fresh.show();
        showLibrary(fresh);
        EXPECT_EQ(coloursUnlike(&window, &fresh).join(QLatin1Char('\n')).toStdString(), "");

        // Before a test opens the settings there is nothing more to compare.
        SettingsView* settings = SettingsView::existing();
        if (!settings) {
            return;
        }
        EXPECT_EQ(unreadableTexts(settings).join(QLatin1Char('\n')).toStdString(), "");
        // The open settings window was fetched before this second one is built, and the comparison
        // keeps to that pointer. Both show the appearance section, so that the same page is
        // compared.
        SettingsView freshSettings;
        freshSettings.resize(settings->size());
        freshSettings.selectSection(SettingsSection::appearance);
        freshSettings.show();
        settle();
        EXPECT_EQ(coloursUnlike(settings, &freshSettings).join(QLatin1Char('\n')).toStdString(),
                  "");
    }

    // The main window and the settings window as the theme left them.
    static void keepPictures(MainWindow& window, const QString& name)
    {
        // The name "dark-en" gives theme-dark-en-main and, with the settings open,
        // theme-dark-en-settings.
        saveScreenshot(window.grab().toImage(), QStringLiteral("theme-%1-main").arg(name));
        if (SettingsView* settings = SettingsView::existing()) {
            saveScreenshot(settings->grab().toImage(),
                           QStringLiteral("theme-%1-settings").arg(name));
        }
    }

    // The window that launch() returns by reference belongs to the shell and must not be used
    // after a reset.
    std::unique_ptr<ApplicationShell> m_shell;
    // What the last launch asked for; showLibrary reads it again for the fresh windows that
    // expectFollows builds.
    bool m_library = true;
};

TEST_F(ThemeChangeTest, DarkThenSystemRecoloursEveryOpenWindowAtOnce)
{
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        // Set ahead of the launch so that the windows are built with their texts in this language.
        useLanguage(language);
        // "System" is light here: the offscreen platform's palette is.
        MainWindow& window = launch();
        expectFollows(window, false, "started with the system's light theme");
        SegmentedPicker* picker = openAppearance(window);
        ASSERT_NE(picker, nullptr);
        choose(picker, Theme::AppTheme::dark);
        expectFollows(window, true, "dark");
        keepPictures(window, QStringLiteral("dark-%1").arg(QLatin1String(language)));
        // Going back to the system's theme also leaves the next language to start from light, as
        // its first check expects.
        choose(picker, Theme::AppTheme::system);
        expectFollows(window, false, "back to the system's");
        keepPictures(window, QStringLiteral("system-%1").arg(QLatin1String(language)));
        // Left open, this window would be taken by the next round's openAppearance for a newly
        // opened one, still in the old language.
        delete SettingsView::existing();
        m_shell.reset();
    }
}

TEST_F(ThemeChangeTest, StartedDarkThenLightRecoloursTheNamesOfTheDetailPanel)
{
    // Starting dark tests the other direction: colours fixed while the panel was built would be
    // light ones, hard to see once the background turns light.
    Preferences::shared().setValue("appTheme", QStringLiteral("Dark"));
    MainWindow& window = launch();
    expectFollows(window, true, "started dark");
    SegmentedPicker* picker = openAppearance(window);
    ASSERT_NE(picker, nullptr);
    choose(picker, Theme::AppTheme::light);
    expectFollows(window, false, "light");
    keepPictures(window, QStringLiteral("light-after-dark"));
    auto* panel = window.findChild<DetailPanelView*>();
    ASSERT_NE(panel, nullptr);
    const QImage picture = window.grab().toImage();
    for (const char* name : {"familyName", "styleName"}) {
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        // The two names must reach twice the contrast asked of other texts, and are measured even
        // when partly covered, where unreadableTexts would skip them.
        EXPECT_GE(textContrast(picture, label), 80) << name;
    }
}

TEST_F(ThemeChangeTest, TheListTheGalleryAndTheWelcomeFollowToo)
{
    struct Case {
        const char* name;
        ViewMode mode;
        bool library;
    };
    // The welcome goes first, while no folder has been added; the later cases add one in the same
    // home and nothing here takes it out again.
    for (const Case& c :
         {Case{"welcome", ViewMode::grid, false}, Case{"list", ViewMode::list, true},
          Case{"gallery", ViewMode::gallery, true}}) {
        SCOPED_TRACE(c.name);
        if (c.library) {
            // A family of two styles, whose row in the list has its chevron.
            installFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                        QStringLiteral("Library/DejaVu"));
        }
        MainWindow& window = launch(c.mode, c.library);
        ASSERT_EQ(window.content()->viewModel().viewMode(), c.mode);
        if (c.mode == ViewMode::list) {
            const QList<ListIconButton*> chevrons =
                window.findChildren<ListIconButton*>(QStringLiteral("chevronButton"));
            // Makes sure a chevron is on show, as the icon comparison would otherwise pass without
            // having looked at one.
            ASSERT_TRUE(std::any_of(chevrons.begin(), chevrons.end(),
                                    [&](const QWidget* w) { return w->isVisibleTo(&window); }));
        }
        SegmentedPicker* picker = openAppearance(window);
        ASSERT_NE(picker, nullptr);
        choose(picker, Theme::AppTheme::dark);
        expectFollows(window, true, "dark");
        choose(picker, Theme::AppTheme::light);
        expectFollows(window, false, "light");
        delete SettingsView::existing();
        m_shell.reset();
        // The last click stored the light theme. Its key is removed and the theme applied again
        // with the windows gone, so that the next case starts from the system's theme like the
        // first.
        Preferences::shared().remove(QStringLiteral("appTheme"));
        Theme::apply();
    }
}
