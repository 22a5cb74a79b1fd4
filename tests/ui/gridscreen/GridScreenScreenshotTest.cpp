#include "../cardgrid/GridTestSupport.h"

#include "fonts/FontParser.h"
#include "support/DebianFonts.h"
#include "support/Screenshots.h"
#include "support/TextAlerts.h"
#include "support/WindowClicks.h"
#include "system/Localization.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/NativeCardItem.h"
#include "ui/detail/FontFamilyView.h"
#include "ui/gridscreen/FamilyHeaderBar.h"
#include "ui/gridscreen/FilterControls.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/gridscreen/SelectionActionBar.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/gridscreen/TextPickerPopover.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Style.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Pictures of the grid screen in both languages: with a search typed, with the filter popover
// open over it, with a selection and its bar, and with a family opened. Each is checked: the
// toolbar's controls lie inside its panel and draw, the popover's chips lie inside it and show
// their counts, the bar is the accent capsule with white text, and no title is cut.
class GridScreenScreenshot : public GridTest {
protected:
    // A few Debian families of several styles each.
    static QList<Font> libraryFonts()
    {
        static const QList<Font> fonts = FontParser::parseAll(debianFamilyFiles());
        return fonts;
    }

    static int countPixels(const QImage& image, const QRect& area,
                           const std::function<bool(QRgb)>& test)
    {
        int n = 0;
        const QRect clipped = area.intersected(image.rect());
        for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
            for (int x = clipped.left(); x <= clipped.right(); ++x) {
                n += test(image.pixel(x, y)) ? 1 : 0;
            }
        }
        return n;
    }

    static int inkIn(const QImage& image, const QRect& area)
    {
        return countPixels(image, area, [](QRgb p) { return qGray(p) < 140; });
    }

    static QRect rectIn(const QWidget* widget, const QWidget* top)
    {
        return QRect(widget->mapTo(top, QPoint(0, 0)), widget->size());
    }

    // The window with a popup drawn over it where the screen shows it.
    static QImage withPopup(QWidget& window, QWidget* popup)
    {
        QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (!popup) {
            return image;
        }
        const QImage over = popup->grab().toImage();
        const QPoint at = window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(at, QSizeF(popup->size())), 20, 20);
        // The popover's own shadow, as the window system draws it.
        for (int i = 1; i <= 8; ++i) {
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(at, QSizeF(popup->size())).adjusted(-i, -i + 3, i, i + 3),
                                  20 + i, 20 + i);
            p.fillPath(shadow, QColor(0, 0, 0, 5));
        }
        p.setClipPath(shape);
        p.drawImage(at, over);
        return image;
    }

    // Every visible control of the toolbar lies inside its panel and draws something.
    static void checkToolbar(const QImage& image, FontGridView& view, QWidget& window)
    {
        const QRect frame = rectIn(view.toolbarFrame(), &window);
        ASSERT_TRUE(image.rect().contains(frame));
        for (QWidget* control :
             {static_cast<QWidget*>(view.sizeSlider()),
              static_cast<QWidget*>(view.viewModeToggle()),
              static_cast<QWidget*>(view.previewControl()),
              static_cast<QWidget*>(view.sortButton()), static_cast<QWidget*>(view.filterButton()),
              static_cast<QWidget*>(view.searchField()),
              static_cast<QWidget*>(view.inspectorToggle())}) {
            if (!control->isVisible()) {
                continue;
            }
            SCOPED_TRACE(control->objectName().toStdString());
            const QRect r = rectIn(control, &window);
            EXPECT_TRUE(frame.contains(r));
            EXPECT_GT(inkIn(image, r), 10);
        }
        // The Sort and Filters titles are whole.
        EXPECT_GE(view.sortButton()->width(), view.sortButton()->sizeHint().width());
        EXPECT_GE(view.filterButton()->width(), view.filterButton()->sizeHint().width());
    }

    // A source folder with copies of the families, read by the window's model as the
    // program would.
    void prepare(MainWindow& window)
    {
        const QString source = env().path(QStringLiteral("Fonts"));
        QDir().mkpath(source);
        for (const Font& font : libraryFonts()) {
            const QString from = font.fileURL.toLocalFile();
            QFile::copy(from, source + QLatin1Char('/') + QFileInfo(from).fileName());
        }
        window.resize(1400, 900);
        FontLibraryViewModel& model = window.content()->viewModel();
        model.setPreviewText(QString());
        model.setFolders({QUrl::fromLocalFile(source)});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !model.isScanningLibrary() && model.fonts().size() > 30 &&
                       model.isFilteringIdle();
            },
            60000));
    }

    static void waitForPreviews(FontGridView& view)
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<NativeCardItem*> cards = view.grid()->visibleCards();
                return !cards.isEmpty() &&
                       std::all_of(cards.begin(), cards.end(), [](NativeCardItem* card) {
                           return card->preview()->isPreviewReady();
                       });
            },
            20000));
        // What other parts of the window wait for (the sidebar's count of the Google Fonts
        // catalogue) is in too.
        settleBackgroundWork();
        flushBeforeGrab();
    }

    static void save(const QImage& image, const QString& name, const char* language)
    {
        saveScreenshot(image, QStringLiteral("%1-%2").arg(name, QString::fromLatin1(language)));
    }
};

TEST_F(GridScreenScreenshot, SearchFilterSelectionAndFamilyInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    ASSERT_GT(libraryFonts().size(), 30);
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        Preferences::shared().setValue("detailPanelWidth", 0.0);
        useLanguage(language);
        MainWindow window;
        prepare(window);
        auto* view = window.findChild<FontGridView*>();
        ASSERT_TRUE(view);
        FontLibraryViewModel& model = window.content()->viewModel();

        // 1. A search typed into the toolbar.
        QTest::keyClicks(view->searchField()->field(), QStringLiteral("Sans"));
        ASSERT_TRUE(waitUntil([&] {
            return model.isFilteringIdle() && !view->grid()->families().isEmpty() &&
                   view->grid()->families().size() < 20;
        }));
        waitForPreviews(*view);
        QImage image = withPopup(window, nullptr);
        save(image, QStringLiteral("gridscreen-search"), language);
        checkToolbar(image, *view, window);
        EXPECT_GT(inkIn(image, rectIn(view->searchField()->field(), &window)), 30)
            << "the search text is drawn";
        for (const FontFamily& family : view->grid()->families()) {
            EXPECT_TRUE(family.name.contains(QStringLiteral("Sans"), Qt::CaseInsensitive) ||
                        family.members.first().styleName.contains(QStringLiteral("Sans")) ||
                        family.members.first().postScriptName.contains(QStringLiteral("Sans")));
        }

        // 2. The filter popover open, with a script, a category and a weight chosen.
        view->clearSearchText();
        model.setLanguageFilters({QStringLiteral("Cyrillic")});
        model.setCategoryFilters({FontCategory::serif});
        model.setWeightFilters({FontWeight::bold});
        ASSERT_TRUE(
            waitUntil([&] { return model.isFilteringIdle() && model.filterCounts().total > 0; }));
        view->refresh();
        waitForPreviews(*view);
        // Other programs share the X server while the tests run: should one take the focus,
        // the popover closes as popups do, and is opened again for the picture.
        FilterPopoverContent* content = nullptr;
        QRect popover;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!view->showFilterPopover()) {
                view->toggleFilterPopover();
            }
            ASSERT_TRUE(view->showFilterPopover());
            content = qobject_cast<FilterPopoverContent*>(view->filterPopover()->content());
            ASSERT_TRUE(content);
            waitUntil([&] {
                return !view->filterPopover() || content->statusText().contains(QLatin1Char(' '));
            });
            QCoreApplication::processEvents();
            if (!view->filterPopover()) {
                continue;
            }
            image = withPopup(window, view->filterPopover());
            popover = QRect(window.mapFromGlobal(view->filterPopover()->mapToGlobal(QPoint(0, 0))),
                            view->filterPopover()->size());
            break;
        }
        ASSERT_TRUE(view->filterPopover());
        save(image, QStringLiteral("gridscreen-filters"), language);
        EXPECT_TRUE(image.rect().contains(popover));
        for (const QString& key : {QStringLiteral("language:Cyrillic"),
                                   QStringLiteral("category:serif"), QStringLiteral("weight:Bold"),
                                   QStringLiteral("active"), QStringLiteral("untagged")}) {
            SCOPED_TRACE(key.toStdString());
            PaintedButton* chip = content->chip(key);
            const QRect r(popover.topLeft() + chip->mapTo(view->filterPopover(), QPoint(0, 0)),
                          chip->size());
            EXPECT_TRUE(popover.adjusted(16, 0, -16, 0).contains(r));
            EXPECT_GE(chip->width(), chip->sizeHint().width());
        }
        // The chosen chips are tinted: lime fill and a dark green title.
        const QRect chosen(
            popover.topLeft() +
                content->chip("category:serif")->mapTo(view->filterPopover(), QPoint(0, 0)),
            content->chip("category:serif")->size());
        EXPECT_GT(countPixels(image, chosen,
                              [](QRgb p) { return qGreen(p) > qRed(p) + 10 && qGreen(p) > 180; }),
                  50);
        EXPECT_GT(countPixels(image, chosen,
                              [](QRgb p) {
                                  return qGreen(p) < 140 && qGreen(p) > qRed(p) + 20 &&
                                         qGreen(p) > qBlue(p) + 40;
                              }),
                  5);
        EXPECT_GT(inkIn(image, rectIn(view->filterPanel(), &window)), 30)
            << "the active filters are restated under the toolbar";
        if (view->filterPopover()) {
            view->filterPopover()->close();
        }
        model.clearFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));

        // 3. Several fonts selected: the bar floats over the cards.
        QList<Font> picked;
        for (const FontFamily& family : view->grid()->families()) {
            if (picked.size() < 4 && family.name != QStringLiteral("DejaVu Math TeX Gyre")) {
                picked << family.representativeFont();
            }
        }
        ASSERT_EQ(picked.size(), 4);
        model.setSelectedFonts(picked);
        model.setFavorite(true, {picked.at(1)});
        view->refresh();
        waitForPreviews(*view);
        SelectionActionBar* bar = view->selectionBar();
        ASSERT_TRUE(bar->isVisible());
        image = withPopup(window, nullptr);
        save(image, QStringLiteral("gridscreen-selection"), language);
        const QRect barRect = rectIn(bar, &window);
        EXPECT_TRUE(rectIn(view, &window).contains(barRect));
        const QColor accent = Palette::accent(bar);
        const int accentPixels = countPixels(image, barRect, [&](QRgb p) {
            return std::abs(qRed(p) - accent.red()) < 12 &&
                   std::abs(qGreen(p) - accent.green()) < 12 &&
                   std::abs(qBlue(p) - accent.blue()) < 12;
        });
        EXPECT_GT(accentPixels, barRect.width() * barRect.height() / 2);
        const int white = countPixels(image, barRect, [](QRgb p) { return qGray(p) > 235; });
        EXPECT_GT(white, 200) << "the count and titles in white";
        for (const QString& name : bar->shownButtons()) {
            SCOPED_TRACE(name.toStdString());
            const QRect r = rectIn(bar->button(name), &window);
            EXPECT_TRUE(barRect.contains(r));
            EXPECT_GE(bar->button(name)->width(), bar->button(name)->sizeHint().width());
        }
        model.setSelectedFonts({});

        // 4. A family opened: its header in place of the toolbar.
        model.setExpandedFamily(QStringLiteral("DejaVu Sans"));
        view->refresh();
        auto* family = qobject_cast<FontFamilyView*>(view->currentContentWidget());
        ASSERT_TRUE(family) << "the family view under the header";
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<FontFamilyRowView*> rows = family->rows();
                // Rows below the fold ask for their lines only when painted: ask for all.
                for (FontFamilyRowView* row : rows) {
                    row->preview()->prefetch();
                }
                // A row draws its name in the interface font and the placeholder colour until
                // its file is ready for the preview, and then the line in its own face.
                return rows.size() > 3 &&
                       std::all_of(rows.begin(), rows.end(), [](FontFamilyRowView* row) {
                           return row->visibleRegion().isEmpty() ||
                                  (row->isPreviewReady() && row->preview()->isPreviewReady());
                       });
            },
            20000));
        flushBeforeGrab();
        image = withPopup(window, nullptr);
        save(image, QStringLiteral("gridscreen-family"), language);
        FamilyHeaderBar* header = view->familyHeader();
        ASSERT_TRUE(header->isVisible());
        const QRect headerRect = rectIn(header, &window);
        EXPECT_GT(inkIn(image, rectIn(header->backButton(), &window)), 20);
        EXPECT_GT(inkIn(image, rectIn(header->nameLabel(), &window)), 20);
        EXPECT_GE(header->nameLabel()->width(), header->nameLabel()->sizeHint().width())
            << "the family name is whole";
        EXPECT_GE(header->backButton()->width(), header->backButton()->sizeHint().width());
        EXPECT_EQ(header->countLabel()->text(),
                  Lcount(model.expandedFamilyFonts().size(), "style"));
        EXPECT_GT(model.expandedFamilyFonts().size(), 3);
        for (QWidget* part : {static_cast<QWidget*>(header->backButton()),
                              static_cast<QWidget*>(header->countLabel()),
                              static_cast<QWidget*>(header->actionsButton())}) {
            EXPECT_TRUE(headerRect.contains(rectIn(part, &window)));
        }
        model.setExpandedFamily(std::nullopt);
    }
}

// Pictures of a sample of two lines chosen in the text sample picker, of the cards drawing it on
// one line, of the picker showing it, and of the filter popover after clicks chose some of its
// chips, in both languages and both schemes. Checked: the cards draw the sample in their own
// fonts on one line, the picker's row keeps its text inside the row, and each chosen chip makes
// room for its tick, title and count.
TEST_F(GridScreenScreenshot, ASampleOfTwoLinesAndChipsChosenByClicksInBothLanguagesAndSchemes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const QString text = QStringLiteral("Grumpy wizards\nmake toxic brew");
    for (const char* scheme : {"light", "dark"}) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(scheme) + " " + language);
            const QString tag =
                QString::fromLatin1(scheme) + QLatin1Char('-') + QString::fromLatin1(language);
            Preferences::shared().setValue("detailPanelWidth", 0.0);
            useScheme(QLatin1String(scheme) == QLatin1String("dark"));
            useLanguage(language);
            MainWindow window;
            prepare(window);
            auto* view = window.findChild<FontGridView*>();
            ASSERT_TRUE(view);
            FontLibraryViewModel& model = window.content()->viewModel();
            // Made once: the samples are kept from one window to the next.
            model.addCustomPreset(text, QStringLiteral("EN"));
            ASSERT_EQ(model.presetGroups().first().presets.first().text, text);
            ASSERT_TRUE(activateWindow(window.windowHandle()));

            // The sample chosen in the picker: the cards draw it on one line.
            clickThroughWindow(view->previewControl()->sampleButton());
            ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
            auto* picker = qobject_cast<TextPickerPopover*>(view->textPicker()->content());
            ASSERT_TRUE(picker);
            ASSERT_EQ(picker->rows().first()->text(), text);
            clickThroughWindow(picker->rows().first());
            ASSERT_TRUE(waitUntil([&] { return !view->showTextPicker(); }));
            ASSERT_EQ(model.previewText(), text);
            view->refresh();
            waitForPreviews(*view);
            QImage image = withPopup(window, nullptr);
            saveScreenshot(image, QStringLiteral("gridscreen-two-line-sample-") + tag);
            for (NativeCardItem* card : view->grid()->visibleCards()) {
                EXPECT_EQ(card->preview()->inputs().text, text);
                EXPECT_FALSE(card->preview()->usesFallbackFont());
            }

            // The picker again, the sample checked on its one line.
            clickThroughWindow(view->previewControl()->sampleButton());
            ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
            Popover* popover = view->textPicker();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
            flushBeforeGrab();
            image = withPopup(window, popover);
            saveScreenshot(image, QStringLiteral("gridscreen-picker-two-lines-") + tag);
            picker = qobject_cast<TextPickerPopover*>(popover->content());
            PaintedButton* row = picker->rows().first();
            EXPECT_TRUE(row->isChecked());
            const QImage rowShot = row->grab().toImage();
            // The row's text stands on one line in the middle: nothing drawn along its edges.
            const QColor fill = rowShot.pixelColor(rowShot.width() / 2, 1);
            for (const int y : {0, rowShot.height() - 1}) {
                int differing = 0;
                for (int x = 0; x < rowShot.width(); ++x) {
                    const QColor c = rowShot.pixelColor(x, y);
                    differing += std::abs(c.lightness() - fill.lightness()) > 24 ? 1 : 0;
                }
                EXPECT_EQ(differing, 0) << "ink at the row's edge, y " << y;
            }
            QTest::keyClick(popover->windowHandle(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !view->showTextPicker(); }));

            // Chips chosen by clicks, one in each of three sections.
            clickThroughWindow(view->filterButton());
            ASSERT_TRUE(waitUntil([&] { return view->showFilterPopover(); }));
            popover = view->filterPopover();
            auto* content = qobject_cast<FilterPopoverContent*>(popover->content());
            ASSERT_TRUE(content);
            const QStringList keys = {QStringLiteral("language:Latin"),
                                      QStringLiteral("category:sansSerif"),
                                      QStringLiteral("weight:Bold")};
            for (const QString& key : keys) {
                ASSERT_TRUE(content->chip(key)->isEnabled()) << key.toStdString();
                clickThroughWindow(content->chip(key));
                ASSERT_TRUE(content->isChipSelected(key)) << key.toStdString();
            }
            ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
            flushBeforeGrab();
            image = withPopup(window, popover);
            saveScreenshot(image, QStringLiteral("gridscreen-filters-clicked-") + tag);
            for (const QString& key : keys) {
                SCOPED_TRACE(key.toStdString());
                PaintedButton* chip = content->chip(key);
                EXPECT_EQ(chip->size(), chip->sizeHint());
            }
            // Laid out as the same choice is when the popover opens with it: no room left over
            // from the chips' widths before the clicks.
            auto sectionFrames = [](const QWidget* filters) {
                QList<QRect> frames;
                for (const char* id : {"language", "category", "weight", "state"}) {
                    const auto* box = filters->findChild<QWidget*>(
                        QStringLiteral("filterSection_") + QString::fromLatin1(id));
                    frames << (box ? box->geometry() : QRect());
                }
                return frames;
            };
            const QList<QRect> clicked = sectionFrames(content);
            popover->close();
            ASSERT_TRUE(waitUntil([&] { return !view->showFilterPopover(); }));
            view->toggleFilterPopover();
            ASSERT_TRUE(waitUntil([&] { return view->showFilterPopover(); }));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view->filterPopover()));
            EXPECT_EQ(sectionFrames(view->filterPopover()->content()), clicked);
            view->filterPopover()->close();
            model.clearFilters();
        }
    }
}

// Pictures of the screen with the custom sample sheet open over the sample picker, and with the
// "Create new tag…" alert opened from a card's menu, in both languages and both schemes, each
// reached with the pointer and the keys. Checked on the screen itself: the sheet and the alert
// stand over the middle of the window, which is dimmed under them, the picker under the sheet
// with it; the alert's name, typed in, makes the tag.
TEST_F(GridScreenScreenshot, TheCustomSampleSheetAndTheNewTagAlertOverTheDimmedWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    const struct {
        const char* language;
        QString create;
        QString createTag;
        QString tagName;
    } languages[] = {
        {"en", QStringLiteral("Create"), QStringLiteral("Create new tag…"),
         QStringLiteral("Display faces")},
        {"ru", QStringLiteral("Создать"), QStringLiteral("Создать новый тег…"),
         QStringLiteral("Заголовки")},
    };
    for (const char* scheme : {"light", "dark"}) {
        for (const auto& language : languages) {
            SCOPED_TRACE(std::string(scheme) + " " + language.language);
            const QString tag = QString::fromLatin1(scheme) + QLatin1Char('-') +
                                QString::fromLatin1(language.language);
            Preferences::shared().setValue("detailPanelWidth", 0.0);
            useScheme(QLatin1String(scheme) == QLatin1String("dark"));
            useLanguage(language.language);
            MainWindow window;
            prepare(window);
            auto* view = window.findChild<FontGridView*>();
            ASSERT_TRUE(view);
            FontLibraryViewModel& model = window.content()->viewModel();
            waitForPreviews(*view);
            ASSERT_TRUE(activateWindow(window.windowHandle()));
            auto screen = [&] {
                const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
                return window.screen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .toImage();
            };
            auto centred = [&](QWidget* over) {
                const QPoint middle = over->mapToGlobal(over->rect().center());
                const QPoint windowMiddle = window.mapToGlobal(window.rect().center());
                return (middle - windowMiddle).manhattanLength() <= 2;
            };
            const QPoint farOnWindow(12, window.height() - 12);

            // The custom sample sheet, from the picker's "+ Add custom".
            clickThroughWindow(view->previewControl()->sampleButton());
            ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
            Popover* popover = view->textPicker();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
            auto* picker = qobject_cast<TextPickerPopover*>(popover->content());
            ASSERT_TRUE(picker);
            // The middle of the picker's header, which the sheet leaves uncovered.
            const QPoint onPicker = window.mapFromGlobal(popover->mapToGlobal(
                popover->surfaceRect().topLeft() + QPoint(popover->surfaceRect().width() / 2, 8)));
            QImage before;
            ASSERT_TRUE(waitUntil([&] {
                before = screen();
                return before.pixelColor(onPicker) ==
                       popover->grab().toImage().pixelColor(
                           popover->mapFromGlobal(window.mapToGlobal(onPicker)));
            })) << "the picker on the screen";
            clickThroughWindow(picker->footerAddButton());
            AddCustomPresetSheet* sheet = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                sheet = window.findChild<AddCustomPresetSheet*>();
                return sheet && sheet->isVisible();
            }));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
            EXPECT_TRUE(centred(sheet));
            QImage shown;
            EXPECT_TRUE(waitUntil([&] {
                shown = screen();
                return shown.pixelColor(onPicker).lightness() + 8 <
                           before.pixelColor(onPicker).lightness() &&
                       shown.pixelColor(farOnWindow).lightness() + 8 <
                           before.pixelColor(farOnWindow).lightness();
            })) << "the window and the picker under the sheet dimmed on the screen";
            save(shown, QStringLiteral("gridscreen-preset-sheet-") + QString::fromLatin1(scheme),
                 language.language);
            QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !window.findChild<AddCustomPresetSheet*>(); }));
            ASSERT_TRUE(waitUntil([&] { return view->showTextPicker(); }));
            QTest::keyClick(view->textPicker()->windowHandle(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !view->showTextPicker(); }));

            // "Create new tag…" from a card's menu.
            NativeCardItem* card = view->grid()->visibleCards().first();
            const QList<Font> members = card->family()->members;
            before = screen();
            ASSERT_TRUE(chooseInContextMenu(card, QPoint(card->width() / 2, 30),
                                            {L("Tags"), language.createTag}));
            QMessageBox* alert = shownAlert(QStringLiteral("createTagAlert"));
            expectTextAlertForm(alert, &window, language.createTag, QString(), language.create,
                                L("Cancel"));
            QLineEdit* field = Alert::textField(alert);
            typeText(field, language.tagName);
            flushBeforeGrab();
            const QRect fieldPart(field->mapTo(alert, QPoint(0, 0)), field->size());
            ASSERT_TRUE(grabScreenShowing(
                alert, fieldPart, QRect(window.mapToGlobal(QPoint(0, 0)), window.size()), shown))
                << "the name typed in, on the screen";
            EXPECT_LT(shown.pixelColor(farOnWindow).lightness() + 8,
                      before.pixelColor(farOnWindow).lightness())
                << "the window dimmed under the alert on the screen";
            save(shown,
                 QStringLiteral("gridscreen-create-tag-alert-") + QString::fromLatin1(scheme),
                 language.language);
            const qsizetype tagCount = model.tags().size();
            QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return model.tags().size() == tagCount + 1; }));
            EXPECT_EQ(model.tagState(members, model.tags().last().id), 2);
        }
    }
}
