#include "../detail/DetailTestSupport.h"

#include "basics/Environment.h"
#include "persistence/PersistenceService.h"
#include "support/DebianFonts.h"
#include "support/EnglishWords.h"
#include "support/Screenshots.h"
#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/app/QtTranslations.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/cardgrid/GalleryCardItem.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/CoverLightboxView.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/detail/FontCoversSection.h"
#include "ui/gridscreen/FontGridView.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PopoverFrame.h"
#include "ui/kit/Style.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

// Every screen in the program's one look: both schemes, both languages and a large and a small
// window, each picture kept under the build folder and all of them on one contact sheet
// ("contact-sheet.png") for a person to look through. Where the look was once wrong the
// pictures are checked: popovers carry their hairline border, scroll bars have no arrow
// buttons, alerts show the program's icon, the cover viewer darkens the window as a viewer, the
// list keeps its seven columns while it has room for them at their widths, and no English word
// is left in the accessible texts of the Russian screens but the values shown as stored. Runs on
// an X server (the "ui_app_screenshots" test).
class LookScreenshot : public DetailTest {
protected:
    struct Variant {
        const char* scheme;
        const char* language;
        QSize size;
        QString tag() const
        {
            return QStringLiteral("%1-%2-%3")
                .arg(QString::fromLatin1(scheme), QString::fromLatin1(language))
                .arg(size.width());
        }
    };

    static QList<Variant> variants()
    {
        QList<Variant> list;
        for (const char* scheme : {"light", "dark"}) {
            for (const char* language : {"en", "ru"}) {
                for (const QSize size : {QSize(1600, 1000), QSize(1100, 700)}) {
                    list.append({scheme, language, size});
                }
            }
        }
        return list;
    }

    static void useVariant(const Variant& v)
    {
        Preferences::shared().setValue("appLanguage", QString::fromLatin1(v.language));
        Preferences::shared().setValue("appTheme",
                                       QString::fromLatin1(v.scheme) == QLatin1String("dark")
                                           ? QStringLiteral("Dark")
                                           : QStringLiteral("Light"));
        LocalizationManager::shared().resetForTesting();
        QtTranslations::install();
        Theme::apply();
    }

    static void flush()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The hairline runs along the surface's top edge: its pixels differ from the surface
    // inside and from what lies outside.
    static void expectHairline(const QImage& popup, const QRect& surface, const QColor& fill)
    {
        const int x = surface.center().x();
        const QColor edge = popup.pixelColor(x, surface.top());
        const QColor inside = popup.pixelColor(x, surface.top() + 4);
        EXPECT_EQ(inside.rgb(), fill.rgb());
        EXPECT_GT(std::abs(qGray(edge.rgb()) - qGray(inside.rgb())), 4)
            << "edge " << qPrintable(edge.name()) << " inside " << qPrintable(inside.name());
        // The corner is cut away (rounded), not a square of the surface colour.
        const QColor corner = popup.pixelColor(surface.topLeft());
        EXPECT_TRUE(corner.alpha() < 128 || corner.rgb() != fill.rgb());
    }

    // Texts of the fonts themselves (their name records, their glyphs) are left out.
    static void collectTexts(QAccessibleInterface* node, QStringList& texts,
                             const QList<QWidget*>& fontContent, int depth = 0)
    {
        if (!node || !node->isValid() || depth > 40 || node->state().invisible) {
            return;
        }
        if (auto* widget = qobject_cast<QWidget*>(node->object())) {
            for (QWidget* content : fontContent) {
                if (content == widget || content->isAncestorOf(widget)) {
                    return;
                }
            }
        }
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString t = node->text(kind);
            if (!t.isEmpty()) {
                texts << t;
            }
        }
        const int count = std::min(node->childCount(), 400);
        for (int i = 0; i < count; ++i) {
            collectTexts(node->child(i), texts, fontContent, depth + 1);
        }
    }

    // The Latin words of `text`, in lower case, join `names`.
    static void addNames(QSet<QString>& names, const QString& text)
    {
        for (const QString& w :
             text.split(QRegularExpression(QStringLiteral("[^A-Za-z]+")), Qt::SkipEmptyParts)) {
            names.insert(w.toLower());
        }
    }

    // Values a screen shows as they are stored, in every language: the words of `verbatim`
    // join the names.
    static void expectRussianOnly(QWidget* root, QSet<QString> names, const QString& where,
                                  const QStringList& verbatim = {})
    {
        for (const QString& text : verbatim) {
            addNames(names, text);
        }
        QList<QWidget*> fontContent;
        for (DetailPanelView* panel : root->findChildren<DetailPanelView*>()) {
            fontContent << panel->infoSection()
                        << panel->findChild<QWidget*>(QStringLiteral("metadataSection"));
            for (NativeFontPreview* glyphs : panel->glyphPreviews()) {
                fontContent << glyphs;
            }
        }
        QStringList texts;
        collectTexts(QAccessible::queryAccessibleInterface(root), texts, fontContent);
        QStringList english;
        for (const QString& t : texts) {
            const QStringList words = englishWords(t, names);
            if (!words.isEmpty()) {
                english << QStringLiteral("%1 [%2]").arg(t, words.join(QLatin1Char(',')));
            }
        }
        english.removeDuplicates();
        EXPECT_TRUE(english.isEmpty()) << qPrintable(where) << ":\n"
                                       << qPrintable(english.join(QLatin1Char('\n')));
    }

    // The contact sheet: one row per screen, one column per variant.
    static void writeContactSheet(const QStringList& screens, const QList<Variant>& all)
    {
        const QSize cell(380, 250);
        const int labelWidth = 150;
        const int header = 40;
        QImage sheet(labelWidth + cell.width() * all.size(),
                     header + cell.height() * screens.size(), QImage::Format_RGB32);
        sheet.fill(QColor(120, 120, 124));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font = QApplication::font();
        font.setPixelSize(15);
        p.setFont(font);
        p.setPen(Qt::white);
        for (int c = 0; c < all.size(); ++c) {
            p.drawText(QRect(labelWidth + c * cell.width(), 0, cell.width(), header),
                       Qt::AlignCenter, all.at(c).tag());
        }
        for (int r = 0; r < screens.size(); ++r) {
            p.drawText(QRect(8, header + r * cell.height(), labelWidth - 8, cell.height()),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, screens.at(r));
            for (int c = 0; c < all.size(); ++c) {
                const QImage shot(
                    screenshotFolder() +
                    QStringLiteral("/look-%1-%2.png").arg(screens.at(r), all.at(c).tag()));
                if (shot.isNull()) {
                    continue;
                }
                const QImage small = shot.scaled(cell - QSize(10, 10), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
                const QPoint at(labelWidth + c * cell.width() + (cell.width() - small.width()) / 2,
                                header + r * cell.height() + (cell.height() - small.height()) / 2);
                p.drawImage(at, small);
            }
        }
        p.end();
        saveScreenshot(sheet, QStringLiteral("contact-sheet"));
    }
};

TEST_F(LookScreenshot, EveryScreenInBothSchemesLanguagesAndSizes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    // Popovers and menus as a compositing desktop shows them: rounded, with their shadow.
    vantyr::Environment::setForTesting("VANTYR_COMPOSITING", "1");
    const QList<Font> covered = installFont(plainSource, QStringLiteral("Library/DejaVu"));
    ASSERT_FALSE(covered.isEmpty());
    const QStringList covers =
        writeCovers(QStringLiteral("Library/DejaVu"), covered.first().familyName, 3);
    QList<Font> fonts = FontParser::parseAll(debianFontFiles()) + covered;
    // Names that stay as they are in Russian: the program's, the catalogue's, the formats'.
    QSet<QString> names = {QStringLiteral("vantyr"),   QStringLiteral("google"),
                           QStringLiteral("fonts"),    QStringLiteral("postscript"),
                           QStringLiteral("truetype"), QStringLiteral("opentype")};
    for (const Font& f : fonts) {
        for (const QString& text :
             {f.familyName, f.styleName, f.postScriptName, FileURL::lastPathComponent(f.fileURL)}) {
            addNames(names, text);
        }
    }
    // Values shown as they are stored: the selected font's script names (the detail panel's
    // chips), the weights (the filter chips) and the categories (the list's column).
    const QStringList scripts = covered.first().supportedLanguages;
    QStringList weights;
    for (FontWeight w : allFontWeights()) {
        weights << rawValue(w);
    }
    QStringList categories;
    for (FontCategory c : allFontCategories()) {
        categories << rawValue(c);
    }
    QList<QUrl> coverURLs;
    for (const QString& path : covers) {
        coverURLs << QUrl::fromLocalFile(path);
    }

    QStringList screens;
    auto keep = [&screens](const QImage& image, const QString& screen, const Variant& v) {
        if (!screens.contains(screen)) {
            screens << screen;
        }
        saveScreenshot(image, QStringLiteral("look-%1-%2").arg(screen, v.tag()));
    };

    for (const Variant& v : variants()) {
        SCOPED_TRACE(qPrintable(v.tag()));
        useVariant(v);
        const bool russian = QLatin1String(v.language) == QLatin1String("ru");
        const bool dark = QLatin1String(v.scheme) == QLatin1String("dark");
        Preferences::shared().setValue("detailPanelWidth", 320.0);
        Preferences::shared().setValue("viewMode", QStringLiteral("grid"));
        MainWindow window;
        window.resize(v.size);
        FontLibraryViewModel& model = window.content()->viewModel();
        model.setFonts(fonts);
        model.applyFilters();
        ASSERT_TRUE(waitUntil([&] { return model.isFilteringIdle(); }));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(qobject_cast<AppStyle*>(window.style()));
        EXPECT_EQ(Palette::isDark(&window), dark);
        auto* grid = window.findChild<FontGridView*>();
        auto* sidebar = window.findChild<SidebarView*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(sidebar, nullptr);
        model.setSelectedFonts({covered.first()});
        settle();
        // The panel's first cover is decoded on a worker: the picture waits for it, shown whole.
        ASSERT_TRUE(waitUntil([&] {
            auto* carousel = window.findChild<CoverCarousel*>();
            return carousel && !carousel->currentImage().isNull() && carousel->fade() >= 1.0;
        }));
        flush();

        // 1. The grid with the detail panel.
        const QImage gridShot = window.grab().toImage();
        keep(gridShot, QStringLiteral("grid"), v);
        if (russian) {
            expectRussianOnly(&window, names, QStringLiteral("grid"), scripts);
        }
        // Scroll bars: no arrow buttons, and the end of the bar is empty.
        int bars = 0;
        for (QScrollBar* bar : window.findChildren<QScrollBar*>()) {
            if (!bar->isVisible() || bar->maximum() <= bar->minimum()) {
                continue;
            }
            ++bars;
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.pageStep = bar->pageStep();
            option.sliderPosition = bar->minimum();
            for (QStyle::SubControl arrow :
                 {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
                EXPECT_TRUE(bar->style()
                                ->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar)
                                .isEmpty());
            }
            bar->setValue(bar->minimum());
            flush();
            const QImage barShot = bar->grab().toImage();
            const QRect end = bar->orientation() == Qt::Vertical
                                  ? QRect(0, bar->height() - 14, bar->width(), 14)
                                  : QRect(bar->width() - 14, 0, 14, bar->height());
            EXPECT_EQ(inkIn(barShot, end), 0) << "an arrow button at the end of the bar";
            // Thin, and laid over the content rather than beside it.
            EXPECT_LE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(),
                      AppStyle::scrollBarExtent);
        }
        EXPECT_GE(bars, 1);

        // 2. The sort popover and 3. the filter popover.
        for (const bool filters : {false, true}) {
            filters ? grid->toggleFilterPopover() : grid->toggleSortPopover();
            Popover* popover = filters ? grid->filterPopover() : grid->sortPopover();
            ASSERT_NE(popover, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
            flush();
            const QImage own = popover->grab().toImage();
            expectHairline(own, popover->surfaceRect(), PopoverFrame::surfaceColor(popover));
            EXPECT_FALSE(popover->shadowMargins().isNull());
            // The shadow falls below the surface.
            const QPoint below(popover->surfaceRect().center().x(),
                               popover->surfaceRect().bottom() + 8);
            EXPECT_GT(own.pixelColor(below).alpha(), 10);
            keep(withWindowOver(window, popover),
                 filters ? QStringLiteral("filters") : QStringLiteral("sort"), v);
            if (russian) {
                expectRussianOnly(popover, names,
                                  filters ? QStringLiteral("filter popover")
                                          : QStringLiteral("sort popover"),
                                  filters ? weights : QStringList());
            }
            popover->close();
            flush();
        }

        // 4. The sidebar's "+" popover.
        sidebar->showAddPopover();
        auto* add = qobject_cast<PopoverFrame*>(sidebar->addPopover());
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(add));
        flush();
        expectHairline(add->grab().toImage(), add->surfaceRect(), PopoverFrame::surfaceColor(add));
        // At the foot of the sidebar it opens above the button, inside the window.
        const QRect surface(add->mapToGlobal(add->surfaceRect().topLeft()),
                            add->surfaceRect().size());
        EXPECT_TRUE(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(surface));
        keep(withWindowOver(window, add), QStringLiteral("add-popover"), v);
        add->close();
        flush();

        // 5. A menu of the menu bar, rounded and in the scheme's colours.
        QMenu* menu = window.menuBar()->actions().first()->menu();
        ASSERT_NE(menu, nullptr);
        menu->popup(window.mapToGlobal(
            window.menuBar()->actionGeometry(window.menuBar()->actions().first()).bottomLeft()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        flush();
        const QImage menuShot = menu->grab().toImage();
        // Rounded: the very corner is left transparent; the middle is the menu's colour.
        EXPECT_LT(menuShot.pixelColor(0, 0).alpha(), 128);
        EXPECT_EQ(qGray(menuShot.pixel(menuShot.width() / 2, 3)) < 128, dark);
        keep(withWindowOver(window, menu), QStringLiteral("menu"), v);
        menu->hide();
        flush();

        // 6. The list, its seven columns while it is 860 wide or more.
        model.setViewMode(ViewMode::list);
        auto* list = window.findChild<ListTableView*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->viewport()->width() > 0; }));
        settle();
        flush();
        keep(window.grab().toImage(), QStringLiteral("list"), v);
        // The preview takes what the others leave, down to its minimum; only then does the
        // date give way.
        QHeaderView* header = list->header();
        EXPECT_EQ(header->isSectionHidden(ListCoordinator::dateColumn),
                  list->viewport()->width() < 860)
            << list->viewport()->width();
        EXPECT_GE(header->sectionSize(ListCoordinator::previewColumn), 120);
        if (russian) {
            expectRussianOnly(list, names, QStringLiteral("list"), categories);
        }

        // 7. The gallery.
        model.setViewMode(ViewMode::gallery);
        // As it settles: every card on screen shows its cover, or its preview when it has none.
        ASSERT_TRUE(waitUntil(
            [&] {
                FontCollectionGrid* gallery = nullptr;
                for (FontCollectionGrid* candidate : window.findChildren<FontCollectionGrid*>()) {
                    if (candidate->mode() == GridDataMode::gallery && candidate->isVisible()) {
                        gallery = candidate;
                    }
                }
                const QList<GalleryCardItem*> cards =
                    gallery ? gallery->visibleGalleryCards() : QList<GalleryCardItem*>();
                return !cards.isEmpty() &&
                       std::all_of(cards.begin(), cards.end(), [](GalleryCardItem* card) {
                           const bool hasCovers =
                               card->imageURLs() && !card->imageURLs()->isEmpty();
                           return !card->isLoading() && card->imageURLs() &&
                                  card->scaler().pendingCount() == 0 &&
                                  card->fadeProgress() >= 1.0 &&
                                  (hasCovers ? !card->coverImage().isNull()
                                             : card->placeholder()->isPreviewReady());
                       });
            },
            20000));
        settle();
        flush();
        keep(window.grab().toImage(), QStringLiteral("gallery"), v);
        model.setViewMode(ViewMode::grid);
        settle();

        // 8. The cover viewer, faded in as the user sees it.
        vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "0");
        const QImage before = window.grab().toImage();
        model.openCoverLightbox(coverURLs, 0);
        CoverLightboxView* lightbox = window.content()->coverLightbox();
        ASSERT_NE(lightbox, nullptr);
        // Faded in, the large image shown and every animation of the viewer over.
        ASSERT_TRUE(waitUntil([&] {
            const QList<QVariantAnimation*> running = lightbox->findChildren<QVariantAnimation*>();
            return lightbox->layerOpacity() >= 1.0 && lightbox->currentImage().width() > 1024 &&
                   std::none_of(running.begin(), running.end(), [](QVariantAnimation* a) {
                       return a->state() == QAbstractAnimation::Running;
                   });
        }));
        vantyr::Environment::setForTesting("VANTYR_REDUCE_MOTION", "1");
        flush();
        const QImage viewer = window.grab().toImage();
        keep(viewer, QStringLiteral("lightbox"), v);
        // Black at 75 % over the window: a quarter of the light is left.
        const QPoint spot(8, window.height() - 8);
        EXPECT_LE(qGray(viewer.pixel(spot)), qGray(before.pixel(spot)) * 0.3 + 3)
            << qGray(before.pixel(spot)) << " → " << qGray(viewer.pixel(spot));
        // The cover is drawn whole: nothing of the window shows through it.
        const QRect image =
            lightbox->imageRect().toRect().translated(lightbox->mapTo(&window, QPoint(0, 0)));
        const QRect corner(image.topLeft() + QPoint(10, 10), QSize(image.width() / 4, 40));
        EXPECT_EQ(inkIn(viewer, corner), 0);
        // Its buttons read on the dark backdrop in both schemes.
        const QRect close(lightbox->closeButton()->mapTo(&window, QPoint(0, 0)),
                          lightbox->closeButton()->size());
        EXPECT_GT(inkIn(viewer, close), 20);
        lightbox->dismiss();
        ASSERT_TRUE(waitUntil([&] { return !model.coverLightbox().has_value(); }));

        // 9. An alert: a damaged data file found while the window is open, with the program's
        // icon and what the user can do about it.
        const QUrl favorites =
            QUrl::fromLocalFile(FileURL::path(PersistenceService::shared().appFolderURL()) +
                                QStringLiteral("/favorites-look.json"));
        {
            QFile damaged(FileURL::path(favorites));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("{ not json");
        }
        EXPECT_FALSE(PersistenceService::shared().loadJSONTags(favorites).has_value());
        ASSERT_TRUE(waitUntil([&] { return window.content()->errorAlert() != nullptr; }));
        QMessageBox* alert = window.content()->errorAlert();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        flush();
        const QImage alertShot = alert->grab().toImage();
        keep(alertShot, QStringLiteral("alert"), v);
        const QSize iconSize = alert->iconPixmap().deviceIndependentSize().toSize();
        EXPECT_EQ(alert->iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  Icons::appIcon()
                      .pixmap(iconSize, alert->devicePixelRatioF())
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32));
        if (russian) {
            expectRussianOnly(alert, names, QStringLiteral("alert"));
        }
        alert->close();
        flush();

        // 10. Settings: its check boxes, pop-up buttons and push buttons.
        SettingsView* settings = SettingsView::open();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        for (const auto& [section, name] :
             {std::pair{SettingsSection::general, "settings-general"},
              std::pair{SettingsSection::backup, "settings-backup"}}) {
            settings->selectSection(section);
            settle();
            flush();
            keep(settings->grab().toImage(), QString::fromLatin1(name), v);
            if (russian) {
                expectRussianOnly(settings, names, QString::fromLatin1(name));
            }
        }
        settings->close();
        flush();
    }
    writeContactSheet(screens, variants());
}
