#include "FontGridViewTestSupport.h"

#include "support/HeardEvents.h"
#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "ui/app/MainWindow.h"
#include "ui/gridscreen/EmptyStates.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/GridToolbar.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/Tooltips.h"
#include "ui/list/ListModeHost.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// The toolbar: its modes, the size slider, what screen readers hear, and its fields' room.

TEST_F(FontGridViewTest, TheSizeSliderCommitsOncePerEdit)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    SizeSliderView* slider = v.sizeSlider();
    EXPECT_EQ(slider->value(), 28.0);
    QSignalSpy committed(model.get(), &FontLibraryViewModel::fontSizeChanged);
    QSignalSpy live(model.get(), &FontLibraryViewModel::liveFontSize);
    QList<bool> dragging;
    bool wasDraggingWhenCommitted = true;
    QObject::connect(model.get(), &FontLibraryViewModel::fontSizeChanged, slider,
                     [&] { wasDraggingWhenCommitted = v.isSizeSliderDragging(); });

    PreviewSizeSlider* track = slider->slider();
    auto xFor = [&](double size) {
        constexpr double smallest = PreviewSettings::smallestFontSize;
        constexpr double largest = PreviewSettings::largestFontSize;
        return int(
            std::lround(7 + (size - smallest) / (largest - smallest) * (track->width() - 14)));
    };
    const int y = track->height() / 2;
    QTest::mousePress(track, Qt::LeftButton, {}, QPoint(xFor(28), y));
    EXPECT_TRUE(v.isSizeSliderDragging());
    for (double size : {32.0, 40.0, 36.0, 30.0}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(xFor(size), y),
                         track->mapToGlobal(QPointF(xFor(size), y)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(track, &move);
    }
    EXPECT_EQ(committed.size(), 0) << "no commit while dragging";
    EXPECT_EQ(model->fontSize(), 28.0);
    EXPECT_GE(live.size(), 4);
    EXPECT_EQ(model->liveFontSizeValue, std::optional<double>(30.0));
    QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(xFor(30), y));
    EXPECT_FALSE(v.isSizeSliderDragging());
    EXPECT_FALSE(wasDraggingWhenCommitted) << "the screen hears the end before the commit";
    ASSERT_EQ(committed.size(), 1);
    EXPECT_EQ(model->fontSize(), 30.0);
    EXPECT_EQ(model->gridMetricsFontSize(), 30.0);
    EXPECT_FALSE(model->liveFontSizeValue.has_value());

    // Rounding: positions that round to the shown size write nothing.
    live.clear();
    slider->writePosition(30.4);
    slider->writePosition(29.5);
    EXPECT_EQ(live.size(), 0);
    slider->writePosition(30.5);
    EXPECT_EQ(live.size(), 1);
    EXPECT_EQ(slider->value(), 31.0);

    // A size changed elsewhere moves the knob, without an edit.
    committed.clear();
    model->setFontSize(48);
    EXPECT_EQ(slider->value(), 48.0);
    EXPECT_EQ(committed.size(), 1);

    // One wheel notch is one edit and one commit.
    committed.clear();
    QWheelEvent wheel(QPointF(10, y), track->mapToGlobal(QPointF(10, y)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(track, &wheel);
    EXPECT_EQ(committed.size(), 1);
    EXPECT_EQ(model->fontSize(), 49.0);
}

// A screen reader hears what the user sees: the preview size in points (the slider counts in
// hundredths), no filter strip while no filter is set, and the picker's count as plain text.
TEST_F(FontGridViewTest, ScreenReadersHearTheToolbarAsItIsShown)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    QAccessibleInterface* size = QAccessible::queryAccessibleInterface(v.sizeSlider()->slider());
    ASSERT_TRUE(size && size->valueInterface());
    EXPECT_EQ(size->role(), QAccessible::Slider);
    EXPECT_EQ(size->valueInterface()->currentValue().toDouble(), 28.0);
    EXPECT_EQ(size->valueInterface()->minimumValue().toDouble(), PreviewSettings::smallestFontSize);
    EXPECT_EQ(size->valueInterface()->maximumValue().toDouble(), PreviewSettings::largestFontSize);
    EXPECT_EQ(size->text(QAccessible::Value), QStringLiteral("28"));
    // A size set by the screen reader is one edit, committed like a notch of the wheel.
    size->valueInterface()->setCurrentValue(36.0);
    EXPECT_EQ(model->fontSize(), 36.0);
    EXPECT_EQ(size->valueInterface()->currentValue().toDouble(), 36.0);

    SearchFilterPanel* strip = v.filterPanel();
    auto shown = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible && !accessible->state().invisible;
    };
    QWidget* label = strip->findChild<QWidget*>(QStringLiteral("activeFiltersLabel"));
    ASSERT_TRUE(label && strip->resetButton());
    EXPECT_FALSE(shown(label));
    EXPECT_FALSE(shown(strip->resetButton()));
    model->setCategoryFilters({FontCategory::serif});
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->height() > 0; }));
    EXPECT_TRUE(shown(label));
    EXPECT_TRUE(shown(strip->resetButton()));
    model->clearFilters();
    ASSERT_TRUE(waitUntil([&] { return !shown(label) && !shown(strip->resetButton()); }));

    v.toggleTextPicker();
    auto* picker = qobject_cast<TextPickerPopover*>(v.textPicker()->content());
    ASSERT_TRUE(picker);
    auto* count = picker->findChild<QWidget*>(QStringLiteral("presetCountLabel"));
    ASSERT_TRUE(count);
    QAccessibleInterface* countAccessible = QAccessible::queryAccessibleInterface(count);
    ASSERT_TRUE(countAccessible);
    EXPECT_EQ(countAccessible->role(), QAccessible::StaticText);
    EXPECT_EQ(countAccessible->text(QAccessible::Name), QStringLiteral("15 samples"));
    // The applied sample is the checked row.
    model->applyPreset(model->textPresets().first());
    const QList<PaintedButton*> rows = picker->rows();
    const auto checked =
        std::find_if(rows.begin(), rows.end(), [](PaintedButton* row) { return row->isChecked(); });
    ASSERT_NE(checked, rows.end());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(*checked)->state().checked);
    EXPECT_EQ((*checked)->text(), model->textPresets().first().text);
}

TEST_F(FontGridViewTest, ToolbarTogglesModesAndTooltips)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EXPECT_FALSE(v.sidebarToggle()->isVisibleTo(v.toolbarFrame()));
    sidebarVisible = false;
    v.refresh();
    ASSERT_TRUE(v.sidebarToggle()->isVisibleTo(v.toolbarFrame()));
    click(v.sidebarToggle());
    EXPECT_TRUE(sidebarVisible);

    // The inspector: 200 counts as open, 199 as closed.
    detailWidth = 200;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 0);
    EXPECT_EQ(lastDetailWidth, 200);
    detailWidth = 199;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 280);
    lastDetailWidth = 420;
    detailWidth = 0;
    click(v.inspectorToggle());
    EXPECT_EQ(detailWidth, 420);

    // Each mode shows its screen: the list in the list mode, cover cards in the gallery.
    ViewModeToggle* modes = v.viewModeToggle();
    click(modes->segment(ViewMode::list));
    EXPECT_EQ(model->viewMode(), ViewMode::list);
    v.refresh();
    EXPECT_EQ(v.currentContentWidget(), v.fontsContent());
    EXPECT_NE(v.fontsContent()->list(), nullptr);
    EXPECT_FALSE(v.grid()->isVisibleTo(v.fontsContent()));
    click(modes->segment(ViewMode::gallery));
    EXPECT_EQ(model->viewMode(), ViewMode::gallery);
    v.refresh();
    EXPECT_EQ(v.currentContentWidget(), v.fontsContent());
    EXPECT_EQ(v.grid()->mode(), GridDataMode::gallery);
    EXPECT_TRUE(v.grid()->isVisibleTo(v.fontsContent()));
    click(modes->segment(ViewMode::grid));
    EXPECT_EQ(model->viewMode(), ViewMode::grid);

    // Recent has no Sort; Google Fonts has no gallery segment.
    model->setSelection(SidebarSelection::recent());
    model->setFonts(variedFonts());
    v.refresh();
    EXPECT_FALSE(v.sortButton()->isVisibleTo(v.toolbarFrame()));
    model->setSelection(SidebarSelection::googleFonts());
    v.refresh();
    EXPECT_EQ(v.topBar(), FontGridView::TopBar::toolbar);
    EXPECT_TRUE(v.sortButton()->isVisibleTo(v.toolbarFrame()));
    EXPECT_FALSE(modes->segment(ViewMode::gallery)->isVisibleTo(modes));

    // Every toolbar control has a tooltip; the panel and mode toggles show their shortcuts.
    QStringList titles;
    for (Tooltip* tip : v.toolbarTooltips()) {
        titles << tip->property("title").toString();
    }
    ASSERT_EQ(v.toolbarTooltips().size(), 8);
    EXPECT_TRUE(v.toolbarTooltips().at(0)->shortcutText().has_value());
    EXPECT_TRUE(v.toolbarTooltips().at(2)->shortcutText().has_value());
    EXPECT_TRUE(v.toolbarTooltips().at(3)->shortcutText().has_value());
    EXPECT_EQ(v.sidebarToggle()->accessibleName(), QStringLiteral("Toggle Sidebar"));
    EXPECT_EQ(v.inspectorToggle()->accessibleName(), QStringLiteral("Toggle Inspector"));
    EXPECT_EQ(v.searchField()->field()->accessibleName(), QStringLiteral("Search"));
    EXPECT_EQ(v.previewControl()->field()->accessibleName(), QStringLiteral("Preview text"));
    EXPECT_EQ(v.sizeSlider()->slider()->accessibleName(), QStringLiteral("Preview size"));
}

TEST_F(FontGridViewTest, TheViewModeSwitchNamesTheModeAlsoWithoutASegmentForIt)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    // The view-mode command passes through the paragraph mode, which has no segment.
    const std::pair<ViewMode, const char*> modes[] = {{ViewMode::list, "List"},
                                                      {ViewMode::paragraph, "Paragraph"},
                                                      {ViewMode::gallery, "Gallery"},
                                                      {ViewMode::grid, "Grid"}};
    for (const auto& [mode, name] : modes) {
        model->setViewMode(mode);
        v.refresh();
        EXPECT_EQ(v.viewModeToggle()->accessibleDescription(), QString::fromLatin1(name));
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    model->setViewMode(ViewMode::paragraph);
    v.refresh();
    EXPECT_EQ(v.viewModeToggle()->accessibleDescription(), QStringLiteral("Абзац"));
}

// The placeholder the toolbar's sample or search field is given in the current language.
static QString fullPlaceholder(const QLineEdit* field)
{
    return field->objectName() == QLatin1String("searchField") ? L("Search fonts")
                                                               : L("Type sample text…");
}

// How wide the sample or search field must be to show its whole placeholder (the text, the
// field's text margins and the 2 pixels QLineEdit keeps inside them on either side), and whether
// it does, as the line edit elides it.
static int wholePlaceholderWidth(const QLineEdit* field)
{
    const QMargins margins = field->textMargins();
    return int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(fullPlaceholder(field)))) +
           margins.left() + margins.right() + 4;
}

static bool showsWholePlaceholder(const QLineEdit* field)
{
    const QMargins margins = field->textMargins();
    const QString placeholder = fullPlaceholder(field);
    return field->placeholderText() == placeholder &&
           QFontMetrics(field->font())
                   .elidedText(placeholder, Qt::ElideRight,
                               field->width() - margins.left() - margins.right() - 4) ==
               placeholder;
}

// Whether the placeholder's text is no wider than the room the line edit draws it in: its
// contents less its text margins and the 2 pixels it keeps inside them on either side.
static bool placeholderFitsTheField(const QLineEdit* field)
{
    const QMargins margins = field->textMargins();
    const qreal room = field->contentsRect().width() - margins.left() - margins.right() - 4;
    return QFontMetricsF(field->font()).horizontalAdvance(fullPlaceholder(field)) <= room;
}

// In the main window at its default size with the detail panel open, at smaller and larger sizes,
// with and without the panel, the sample and search fields keep room to type in, every control of
// the toolbar lies whole inside it, and the fields show their whole placeholders in either
// language: the buttons' titles or the size slider give way first. Where the row has no room for
// both, the search field gives way whole and shows its magnifier alone (never a cut placeholder),
// then the view-mode switch leaves, and only then does the sample field narrow; a placeholder
// that does not fit is the whole text, which the line edit elides.
TEST_F(FontGridViewTest, TheFieldsKeepRoomToTypeInAtTheWindowsSizes)
{
    const struct {
        AppLanguage language;
        QSize size;
        // The detail panel's width; 0 for none.
        double panel;
        // Whether the row has room for the whole sample placeholder once the rest has given
        // way, and whether it has room for the search field's as well.
        bool placeholderFits;
        bool searchFits;
    } cases[] = {
        {AppLanguage::english, {1200, 800}, 350, true, false},
        {AppLanguage::russian, {1200, 800}, 350, true, false},
        {AppLanguage::english, {1100, 700}, 350, true, false},
        {AppLanguage::russian, {1100, 700}, 350, true, false},
        // The keyboard walk's window at 1100 with the panel at its first width.
        {AppLanguage::english, {1100, 760}, 320, true, true},
        {AppLanguage::russian, {1100, 760}, 320, true, false},
        {AppLanguage::english, {1100, 700}, 0, true, true},
        {AppLanguage::russian, {1100, 700}, 0, true, true},
        {AppLanguage::english, {1600, 1000}, 350, true, true},
        {AppLanguage::russian, {1600, 1000}, 350, true, true},
    };
    for (const auto& c : cases) {
        const QString name =
            QStringLiteral("toolbar-%1-%2%3")
                .arg(c.language == AppLanguage::russian ? "ru" : "en")
                .arg(c.size.width())
                .arg(c.panel > 0 ? QStringLiteral("-panel%1").arg(c.panel) : QString());
        SCOPED_TRACE(qPrintable(name));
        LocalizationManager::shared().setCurrentLanguage(c.language);
        Preferences::shared().setValue(QStringLiteral("detailPanelWidth"), c.panel);
        MainWindow window;
        window.resize(c.size);
        FontLibraryViewModel& shown = window.content()->viewModel();
        shown.setFonts(variedFonts());
        shown.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return shown.isFilteringIdle(); }));
        window.show();
        auto* grid = window.findChild<FontGridView*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitUntil([&] { return grid->toolbarFrame()->isVisible(); }));
        settle();
        const QLineEdit* sample = grid->previewControl()->field();
        const QLineEdit* search = grid->searchField()->field();
        // Everything that gives way before the sample field's placeholder has: the search field
        // down to its magnifier, the size slider and the view-mode switch.
        auto nothingElseGives = [&] {
            return !grid->sizeSlider()->isVisible() && !grid->viewModeToggle()->isVisible() &&
                   grid->searchField()->width() == SearchField::collapsedWidth &&
                   grid->sortButton()->width() == grid->sortButton()->iconOnlyWidth() &&
                   grid->filterButton()->width() == grid->filterButton()->iconOnlyWidth();
        };
        auto whole = [&] { return showsWholePlaceholder(sample); };
        // Below its placeholder only once nothing else can give way.
        ASSERT_TRUE(waitUntil([&] {
            return window.width() == c.size.width() && grid->toolbarFrame()->isVisible() &&
                   (whole() || nothingElseGives());
        })) << "the sample field is "
            << sample->width() << " wide, its placeholder needs " << wholePlaceholderWidth(sample);
        EXPECT_TRUE(c.placeholderFits ? whole() : nothingElseGives())
            << "the sample field is " << sample->width() << " wide, its placeholder needs "
            << wholePlaceholderWidth(sample) << "; the search field is "
            << grid->searchField()->width() << ", the row " << grid->toolbarFrame()->width()
            << ", the slider " << (grid->sizeSlider()->isVisible() ? "shown" : "gone") << ", sort "
            << grid->sortButton()->width() << " of " << grid->sortButton()->sizeHint().width()
            << ", filters " << grid->filterButton()->width() << " of "
            << grid->filterButton()->sizeHint().width();
        EXPECT_EQ(sample->placeholderText(), L("Type sample text…"));
        // Measured against the room the line edits draw in: each placeholder fits where the row
        // has room for it.
        EXPECT_EQ(placeholderFitsTheField(sample), c.placeholderFits)
            << "the sample field is " << sample->width() << " wide, its placeholder needs "
            << wholePlaceholderWidth(sample);
        EXPECT_EQ(placeholderFitsTheField(search), c.searchFits)
            << "the search field is " << search->width() << " wide, its placeholder needs "
            << wholePlaceholderWidth(search);
        if (!c.searchFits) {
            // Its magnifier alone, without a placeholder cut to its first letters or an ellipsis.
            EXPECT_EQ(grid->searchField()->width(), SearchField::collapsedWidth);
            EXPECT_EQ(search->placeholderText(), QString());
        } else {
            EXPECT_EQ(search->placeholderText(), L("Search fonts"));
            EXPECT_GE(grid->searchField()->width(), textFieldMinimum);
        }
        const QRect panel = grid->toolbarFrame()->rect();
        EXPECT_GE(grid->previewControl()->width(), textFieldMinimum);
        // The sample field's own text area: a few letters of the placeholder at least.
        EXPECT_GE(sample->width(),
                  QFontMetrics(sample->font()).horizontalAdvance(QStringLiteral("Search fonts")) /
                      2);
        QList<QRect> shownControls;
        for (QWidget* control :
             grid->toolbarFrame()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->isVisible()) {
                EXPECT_TRUE(panel.contains(control->geometry()))
                    << qPrintable(control->objectName());
                EXPECT_GE(control->width(), control->minimumSizeHint().width())
                    << qPrintable(control->objectName());
                for (const QRect& other : std::as_const(shownControls)) {
                    EXPECT_FALSE(other.intersects(control->geometry()))
                        << qPrintable(control->objectName());
                }
                shownControls.append(control->geometry());
            }
        }
        saveScreenshot(grid->toolbarFrame()->grab().toImage(), name);
    }
}

// As the centre column narrows, things give way in one order, each only once those before it
// have given all they can: the search field narrows down to its whole placeholder (the sample
// field keeps room for its own), then the Sort and Filters buttons drop their whole titles, the
// longest first (the longer Russian ones here, the filters with their badge), and show their
// icons alone, then the size slider leaves (and what it frees beyond the lack brings titles
// back), then the search field gives way whole and shows its magnifier alone, then the view-mode
// switch leaves, and only then does the sample field narrow below its placeholder, never below a
// width to type in. The row always fits, and grows back as the column widens.
TEST_F(FontGridViewTest, TheFieldsShrinkBeforeTheButtonTitlesAreCut)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    showFonts(variedFonts());
    FontGridView& v = makeView();
    model->setCategoryFilters({FontCategory::serif, FontCategory::monospace});
    ASSERT_TRUE(waitUntil([&] { return v.filterButton()->badge() == 2; }));
    // Without its title the Filters button still shows its badge beside the icon.
    EXPECT_GT(v.filterButton()->iconOnlyWidth(), v.sortButton()->iconOnlyWidth());
    const QLineEdit* sample = v.previewControl()->field();
    const QWidget* search = v.searchField();
    const QLineEdit* searchText = v.searchField()->field();
    QWidget* buttons[] = {v.sortButton(), v.filterButton()};
    auto rowFits = [&] {
        const QRect panel = v.toolbarFrame()->rect();
        for (const QWidget* control :
             {static_cast<QWidget*>(v.sizeSlider()), static_cast<QWidget*>(v.viewModeToggle()),
              static_cast<QWidget*>(v.previewControl()), static_cast<QWidget*>(v.sortButton()),
              static_cast<QWidget*>(v.filterButton()), static_cast<QWidget*>(v.searchField()),
              static_cast<QWidget*>(v.inspectorToggle())}) {
            if (control->isVisible() && (!panel.contains(control->geometry()) ||
                                         control->width() < control->minimumSizeHint().width())) {
                return false;
            }
        }
        return true;
    };
    auto titlesWhole = [&] {
        return std::all_of(std::begin(buttons), std::end(buttons),
                           [](const QWidget* b) { return b->width() >= b->sizeHint().width(); });
    };
    auto iconOnly = [](const QWidget* b) {
        return b->width() == static_cast<const ToolbarActionButton*>(b)->iconOnlyWidth();
    };
    // Never a title cut in part: whole, or the icon alone.
    auto wholeOrIcon = [&] {
        return std::all_of(std::begin(buttons), std::end(buttons), [&](const QWidget* b) {
            return b->width() >= b->sizeHint().width() || iconOnly(b);
        });
    };
    auto placeholderWhole = [&] { return showsWholePlaceholder(sample); };
    auto searchWhole = [&] { return showsWholePlaceholder(searchText); };

    // What has given way, in the order it does.
    enum Stage {
        natural,
        searchGivesWay,
        titlesCut,
        sliderGone,
        searchCollapsed,
        modesGone,
        sampleGivesWay
    };
    auto collapsed = [&] { return search->width() == SearchField::collapsedWidth; };
    auto stage = [&] {
        if (!placeholderWhole()) {
            return sampleGivesWay;
        }
        if (!v.viewModeToggle()->isVisible()) {
            return modesGone;
        }
        if (collapsed()) {
            return searchCollapsed;
        }
        if (!v.sizeSlider()->isVisible()) {
            return sliderGone;
        }
        if (!titlesWhole()) {
            return titlesCut;
        }
        return search->width() < 200 ? searchGivesWay : natural;
    };
    // What each stage means of everything that gives way before it.
    auto ordered = [&] {
        if (!rowFits() || !wholeOrIcon() || v.previewControl()->width() < textFieldMinimum) {
            return false;
        }
        // The search field shows its whole placeholder or its magnifier alone.
        if (!searchWhole() && !collapsed()) {
            return false;
        }
        const Stage now = stage();
        if (now >= searchCollapsed && (v.sizeSlider()->isVisible() || !collapsed())) {
            return false;
        }
        if (now >= modesGone && v.viewModeToggle()->isVisible()) {
            return false;
        }
        // A control leaves, and the search field gives way, only when the row cannot hold it
        // once everything before it has given way: the fields to their placeholders, every
        // title.
        const int row = v.toolbarFrame()->layout()->spacing();
        int free = std::max(0, sample->width() - wholePlaceholderWidth(sample));
        if (!collapsed()) {
            free += std::max(0, searchText->width() - wholePlaceholderWidth(searchText));
        }
        for (const QWidget* b : buttons) {
            free += b->width() - static_cast<const ToolbarActionButton*>(b)->iconOnlyWidth();
        }
        if (!v.sizeSlider()->isVisible() && !collapsed() &&
            free >= v.sizeSlider()->minimumSizeHint().width() + row) {
            return false;
        }
        if (collapsed() && v.viewModeToggle()->isVisible() &&
            free >= v.searchField()->placeholderRoom() - SearchField::collapsedWidth) {
            return false;
        }
        return (placeholderWhole() && searchWhole()) || now >= searchCollapsed;
    };

    // Narrowed by steps, then widened by the same steps.
    QList<int> widths;
    for (int width = 1300; width >= 500; width -= 20) {
        widths.append(width);
    }
    const qsizetype narrowest = widths.size() - 1;
    for (qsizetype i = narrowest - 1; i >= 0; --i) {
        widths.append(widths.at(i));
    }
    QMap<int, Stage> onTheWayDown;
    Stage before = natural;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const int width = widths.at(i);
        SCOPED_TRACE(width);
        v.resize(width, 800);
        ASSERT_TRUE(waitUntil([&] { return v.toolbarFrame()->width() == width - 32 && ordered(); }))
            << "stage " << stage() << ": search " << search->width() << ", sample field "
            << sample->width() << " of " << wholePlaceholderWidth(sample) << ", sort "
            << buttons[0]->width() << ", filters " << buttons[1]->width();
        settle();
        ASSERT_TRUE(ordered());
        const Stage now = stage();
        if (i <= narrowest) {
            EXPECT_GE(now, before) << "a narrower row takes back nothing it gave way";
            before = now;
            onTheWayDown.insert(width, now);
        } else {
            EXPECT_EQ(now, onTheWayDown.value(width)) << "a wider row gives back what it took";
        }
        // A field shows its whole placeholder, or none where not even its first letters fit.
        const QString placeholder = searchText->placeholderText();
        if (now == natural) {
            EXPECT_EQ(placeholder, QStringLiteral("Поиск шрифтов"));
        } else if (!placeholder.isEmpty()) {
            EXPECT_GE(searchText->width(),
                      QFontMetrics(searchText->font()).horizontalAdvance(QStringLiteral("Пои…")));
        }
        EXPECT_FALSE(sample->placeholderText().isEmpty()) << "at least its first letters";
    }
    const QList<Stage> seen = onTheWayDown.values();
    for (const Stage each : {natural, searchGivesWay, titlesCut, sliderGone, searchCollapsed,
                             modesGone, sampleGivesWay}) {
        EXPECT_TRUE(seen.contains(each)) << "stage " << each << " never came";
    }
}

// The switch shows the view in use as its chosen segment where it has one, also in Google
// Fonts, whose catalogue stands as the grid in the gallery mode; in the paragraph mode, which has
// no segment, the segment Tab comes to says what is shown, and a screen reader that listens
// hears each change.
TEST_F(FontGridViewTest, TheViewModeSwitchShowsTheViewInUseOrSaysWhichItIs)
{
    showFonts(variedFonts());
    model->setViewMode(ViewMode::paragraph);
    FontGridView& v = makeView();
    ViewModeToggle* modes = v.viewModeToggle();
    auto* field = v.searchField()->field();
    HeardEvents heard;
    const auto heardOn = [&](ViewMode mode) {
        const auto focus = heard.lastFocus();
        return focus && focus->object == modes->segment(mode);
    };

    // Paragraph: no segment chosen; the first one says what is shown.
    EXPECT_EQ(modes->shownSegment(), std::nullopt);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(view.get(), modes->segment(ViewMode::grid)));
    ASSERT_TRUE(heardOn(ViewMode::grid)) << qPrintable(heard.describe());
    EXPECT_FALSE(heard.lastFocus()->state.checked);
    EXPECT_EQ(heard.heardDescription(modes->segment(ViewMode::grid)),
              QStringLiteral("The paragraph view is shown"));

    // Right chooses the list, which is then the chosen segment and says nothing more.
    QTest::keyClick(view->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(model->viewMode(), ViewMode::list);
    v.refresh();
    ASSERT_TRUE(heardOn(ViewMode::list));
    EXPECT_TRUE(modes->segment(ViewMode::list)->isChecked());
    EXPECT_EQ(heard.heardDescription(modes->segment(ViewMode::list)), QString());

    // Google Fonts in the gallery mode shows its catalogue as the grid: Grid is chosen, and
    // choosing nothing else leaves the mode as it is.
    model->setViewMode(ViewMode::gallery);
    model->setSelection(SidebarSelection::googleFonts());
    v.refresh();
    EXPECT_EQ(modes->shownSegment(), ViewMode::grid);
    EXPECT_TRUE(modes->segment(ViewMode::grid)->isChecked());
    EXPECT_EQ(model->viewMode(), ViewMode::gallery);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(view.get(), modes->segment(ViewMode::grid)));
    ASSERT_TRUE(heardOn(ViewMode::grid));
    EXPECT_TRUE(heard.lastFocus()->state.checked);
    EXPECT_EQ(heard.heardDescription(modes->segment(ViewMode::grid)), QString());
    QTest::keyClick(view->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(model->viewMode(), ViewMode::list);
}

// Narrowed to its magnifier, the search field widens to type in as it takes the keyboard (a
// click on the magnifier, or Tab) and keeps that room while it holds a text; empty and left, it
// gives the room back.
TEST_F(FontGridViewTest, TheSearchFieldNarrowedToItsMagnifierWidensToTypeIn)
{
    showFonts(variedFonts());
    FontGridView& v = makeView();
    ASSERT_TRUE(activateWindow(v.windowHandle()));
    SearchField* search = v.searchField();
    // Narrowed until the search field gives way.
    for (int width = 900; width >= 500 && search->width() != SearchField::collapsedWidth;
         width -= 20) {
        v.resize(width, 800);
        settle();
    }
    ASSERT_EQ(search->width(), SearchField::collapsedWidth);
    const int sampleBefore = v.previewControl()->width();

    clickThroughWindow(search, QPoint(SearchField::collapsedWidth / 2, search->height() / 2));
    ASSERT_TRUE(search->field()->hasFocus());
    EXPECT_TRUE(waitUntil([&] { return search->width() >= textFieldMinimum; })) << search->width();
    EXPECT_GE(v.previewControl()->width(), textFieldMinimum);
    QTest::keyClicks(search->field(), QStringLiteral("Dej"));
    v.previewControl()->field()->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_GE(search->width(), textFieldMinimum) << "it keeps room for its text";

    search->field()->clear();
    EXPECT_TRUE(waitUntil([&] { return search->width() == SearchField::collapsedWidth; }));
    EXPECT_TRUE(waitUntil([&] { return v.previewControl()->width() == sampleBefore; }));
    // Tab into it widens it as well.
    ASSERT_TRUE(tabTo(view.get(), search->field()));
    EXPECT_TRUE(waitUntil([&] { return search->width() >= textFieldMinimum; }));
}
