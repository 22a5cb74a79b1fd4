#include "DuplicatesTestSupport.h"

#include "support/Screenshots.h"
#include "support/WindowClicks.h"
#include "system/Localization.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusVisibility.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

using namespace vantyr;
using vantyr::testing::inkIn;

namespace {

void save(const QImage& image, const QString& name, const char* language)
{
    vantyr::testing::saveScreenshot(
        image, QStringLiteral("duplicates-%1-%2").arg(name, QString::fromLatin1(language)));
}

QRect inSheet(const QWidget* widget, const QWidget* sheet)
{
    return QRect(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
}

// Every shown label and button fits the room it was given and lies inside the sheet.
void expectNothingClipped(const QWidget* sheet)
{
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) {
            continue;
        }
        EXPECT_TRUE(sheet->rect().contains(inSheet(label, sheet))) << qPrintable(label->text());
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << qPrintable(label->text());
        } else {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << qPrintable(label->text());
        }
    }
    for (const QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) {
            continue;
        }
        EXPECT_TRUE(sheet->rect().contains(inSheet(button, sheet)))
            << qPrintable(button->objectName());
        if (qobject_cast<const QPushButton*>(button)) {
            EXPECT_LE(button->sizeHint().width(), button->width()) << qPrintable(button->text());
        }
    }
}

class DuplicatesScreenshot : public DuplicatesTest {
protected:
    // Six fonts in more than one place, in a source of their own for each language (the move
    // takes the extra copies away).
    void makeLibrary(const QString& source)
    {
        const QList<QPair<QString, QStringList>> copies = {
            {"truetype/dejavu/DejaVuSans.ttf", {"Clients/Acme", "Archive/2019", "Downloads"}},
            {"truetype/dejavu/DejaVuSerif-Bold.ttf", {"Clients/Acme", "Archive/2019"}},
            {"truetype/dejavu/DejaVuSansMono.ttf", {"Code", "Code/old"}},
            {"opentype/linux-libertine/LinLibertine_R.otf", {"Books", "Books/Backup"}},
            {"truetype/crosextra/Carlito-Italic.ttf", {"Office", "Office/Templates"}},
            {"truetype/liberation2/LiberationMono-Bold.ttf", {"Code", "Archive/2019"}},
        };
        int age = 1;
        for (const auto& [font, folders] : copies) {
            for (const QString& folder : folders) {
                const QString path =
                    fonts(source + "/" + folder + "/" + QFileInfo(font).fileName());
                QDir().mkpath(QFileInfo(path).absolutePath());
                ASSERT_TRUE(QFile::copy("/usr/share/fonts/" + font, path)) << qPrintable(path);
                fileops::setModificationDate(path, QDateTime::currentDateTime().addDays(-age++));
            }
        }
        addSource(source);
    }

    // Runs `check` on the sheet over a library of its own, shown and active in the program's
    // style, whose rings show where the keyboard is from when a sheet opens, in English and then
    // in Russian.
    void inEachLanguage(const QString& sourcePrefix,
                        const std::function<void(DuplicatesView&, const char* language)>& check)
    {
        Theme::apply();
        FocusVisibility::install();
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(language);
            useLanguage(language);
            m_sheet.reset();
            m_model.reset();
            const QString source = sourcePrefix + QString::fromLatin1(language);
            makeLibrary(source);
            DuplicatesView& sheet = openSheet();
            ASSERT_EQ(sheet.phase(), DuplicatesView::Phase::list);
            ASSERT_TRUE(vantyr::testing::activateWindow(sheet.windowHandle()));
            check(sheet, language);
            m_sheet.reset();
            model().removeSource(FileURL::fromFolderPath(fonts(source)));
        }
    }
};

} // namespace

// The list and the result of the duplicates sheet in both languages, kept under the build
// folder and checked for ink in every row, the footer and the result, with nothing cut off.
TEST_F(DuplicatesScreenshot, ListAndResultInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        m_sheet.reset();
        m_model.reset();
        makeLibrary(QStringLiteral("Studio-") + QString::fromLatin1(language));

        DuplicatesView& sheet = openSheet();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_EQ(sheet.phase(), DuplicatesView::Phase::list);
        ASSERT_EQ(sheet.groups().size(), 6);
        // The Carlito group stays as it is, to show a row left out.
        for (const DuplicateGroup& group : sheet.groups()) {
            if (group.familyName == QLatin1String("Carlito")) {
                sheet.toggleGroup(group.id());
            }
        }
        DuplicatesListView* list = sheet.listView();
        const QList<DuplicateRow*> rows = list->groupList()->visibleRows();
        ASSERT_EQ(rows.size(), 6);
        // Every name is drawn in its own face once its line is made. Each row is drawn into an
        // image of its own: a repaint on screen is dropped while the window is not exposed.
        const auto namesWithoutFace = [&] {
            QStringList missing;
            for (DuplicateRow* row : rows) {
                auto* toggle = static_cast<DuplicateRowToggle*>(row->toggleButton());
                toggle->grab();
                if (!toggle->drewOwnFace()) {
                    missing.append(row->group().displayName);
                }
            }
            return missing;
        };
        ASSERT_TRUE(waitFor([&] { return namesWithoutFace().isEmpty(); }, 60000))
            << "not drawn in their own face: " << qPrintable(namesWithoutFace().join(", "));
        // Laid out after the faces arrived.
        QCoreApplication::sendPostedEvents();
        const QImage image = sheet.grab().toImage();
        save(image, QStringLiteral("list"), language);

        expectNothingClipped(&sheet);
        for (DuplicateRow* row : rows) {
            const QRect r = inSheet(row, &sheet);
            SCOPED_TRACE(qPrintable(row->group().displayName));
            // The tick box, the name (the left half after the box) and the summary (the right).
            EXPECT_GT(inkIn(image, QRect(r.left() + 14, r.top() + 18, 21, 20)), 20);
            EXPECT_GT(inkIn(image, QRect(r.left() + 48, r.top() + 8, r.width() / 3, 40)), 80);
            EXPECT_GT(inkIn(image, QRect(r.right() - 260, r.top() + 8, 200, 40)), 30);
            // The row sits on the list's white plate, not the sheet's grey.
            EXPECT_EQ(image.pixelColor(r.center().x(), r.top() + 3),
                      Palette::controlBackground(&sheet));
        }
        EXPECT_GT(inkIn(image, inSheet(list->freedLabel(), &sheet)), 60);
        EXPECT_GT(inkIn(image, inSheet(list->moveButton(), &sheet).adjusted(6, 6, -6, -6)), 100);
        EXPECT_GT(inkIn(image, inSheet(list->cancelButton(), &sheet).adjusted(6, 6, -6, -6)), 60);
        EXPECT_GT(inkIn(image, inSheet(list->subtitleLabel(), &sheet)), 200);
        // The list's rounded corner shows the sheet's background.
        const QRect frame = inSheet(list->groupList(), &sheet);
        EXPECT_EQ(image.pixelColor(frame.topLeft()), Palette::windowBackground(&sheet));

        // The confirmation, then the result.
        sheet.requestTrash();
        ASSERT_TRUE(
            waitFor([&] { return sheet.confirmation() && sheet.confirmation()->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.confirmation()));
        QCoreApplication::sendPostedEvents();
        save(sheet.confirmation()->grab().toImage(), QStringLiteral("confirmation"), language);
        sheet.confirmation()->findChild<QPushButton*>("duplicatesConfirmMove")->click();
        // The result is up once the alert has gone and the sheet is in front again.
        ASSERT_TRUE(waitFor([&] {
            return sheet.phase() == DuplicatesView::Phase::done && !sheet.confirmation() &&
                   sheet.currentScreen()->isVisible();
        }));
        QCoreApplication::sendPostedEvents();
        const QImage result = sheet.grab().toImage();
        save(result, QStringLiteral("result"), language);
        auto* done = qobject_cast<DuplicatesDoneView*>(sheet.currentScreen());
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(sheet.trashResult()->moved.size(), 6);
        EXPECT_TRUE(sheet.trashResult()->problems.isEmpty());
        expectNothingClipped(&sheet);
        EXPECT_GT(inkIn(result, inSheet(done->freedCount(), &sheet)), 300);
        EXPECT_GT(inkIn(result, inSheet(done->freedUnit(), &sheet)), 150);
        EXPECT_GT(inkIn(result, inSheet(done->headline(), &sheet)), 150);
        EXPECT_GT(inkIn(result, inSheet(done->openTrashButton(), &sheet).adjusted(6, 6, -6, -6)),
                  60);
        EXPECT_GT(inkIn(result, inSheet(done->doneButton(), &sheet).adjusted(6, 6, -6, -6)), 60);
        // The size and the buttons stand in one centred column.
        const QRect count = inSheet(done->freedCount(), &sheet);
        const QRect unit = inSheet(done->freedUnit(), &sheet);
        EXPECT_NEAR((count.left() + unit.right()) / 2.0, sheet.width() / 2.0, 4);
        EXPECT_FALSE(inSheet(done->openTrashButton(), &sheet)
                         .intersects(inSheet(done->doneButton(), &sheet)));
        m_sheet.reset();
        // The next language starts from a library of its own.
        model().removeSource(FileURL::fromFolderPath(
            fonts(QStringLiteral("Studio-") + QString::fromLatin1(language))));
    }
}

// The screens around the list, in both languages: the search running, nothing found, the move
// running, a move the Trash refused entirely and one that went only in part. Each is drawn on a
// sheet-sized plate and checked for ink in its parts, with nothing cut off.
TEST_F(DuplicatesScreenshot, StatusScreensInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server (run through xvfb-run)";
    }
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        useLanguage(language);

        // Problems in the interface language, as the move writes them.
        const QStringList problems = {
            Lf("Couldn't move %d files to the Trash: %@", 7,
               QStringLiteral("Sans.ttf, Serif.ttf, Mono.ttf, Book.otf, Display.otf")),
            Lf("Couldn't turn on the kept copy: %@. Turn it on by hand.",
               QStringLiteral("Sans.ttf")),
        };
        const QUrl moved = FileURL::fromPath(QStringLiteral("/home/u/Fonts/Old/Sans.ttf"));
        struct Screen {
            QString name;
            std::function<QWidget*(QWidget*)> make;
        };
        const QList<Screen> screens = {
            {"searching", [](QWidget* p) { return new DuplicatesSearchingView({}, p); }},
            {"empty", [](QWidget* p) { return new DuplicatesEmptyView({}, p); }},
            {"trashing", [](QWidget* p) { return new DuplicatesTrashingView(p); }},
            {"failed",
             [&](QWidget* p) {
                 return new DuplicatesDoneView(DuplicateTrashResult{{}, problems}, 0, {}, p);
             }},
            {"partial",
             [&](QWidget* p) {
                 return new DuplicatesDoneView(DuplicateTrashResult{{moved}, problems.mid(1)},
                                               741'400, {}, p);
             }},
        };
        for (const Screen& screen : screens) {
            SCOPED_TRACE(qPrintable(screen.name));
            QWidget plate;
            plate.setFixedSize(DuplicatesView::sheetWidth, DuplicatesView::sheetHeight);
            QPalette palette = plate.palette();
            palette.setColor(QPalette::Window, Palette::windowBackground(&plate));
            plate.setPalette(palette);
            plate.setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(&plate);
            layout->setContentsMargins(0, 0, 0, 0);
            QWidget* content = screen.make(&plate);
            layout->addWidget(content);
            plate.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&plate));
            const QImage image = plate.grab().toImage();
            save(image, screen.name, language);
            expectNothingClipped(&plate);

            // Every text and button carries ink and stands in the sheet's centred column.
            const QList<QWidget*> parts = [&] {
                QList<QWidget*> shown;
                for (QLabel* label : plate.findChildren<QLabel*>()) {
                    if (label->isVisible() && !label->text().isEmpty()) {
                        shown.append(label);
                    }
                }
                for (QAbstractButton* button : plate.findChildren<QAbstractButton*>()) {
                    if (button->isVisible()) {
                        shown.append(button);
                    }
                }
                return shown;
            }();
            ASSERT_FALSE(parts.isEmpty());
            for (QWidget* part : parts) {
                const QRect r = inSheet(part, &plate);
                EXPECT_GT(inkIn(image, r.adjusted(2, 2, -2, -2)), 40)
                    << qPrintable(part->objectName());
            }
            // Nothing is drawn in the outer margins, and the column sits in the middle: as much
            // empty room above its first part as below its last.
            QRect column;
            for (QWidget* part : parts) {
                column |= inSheet(part, &plate);
            }
            EXPECT_EQ(inkIn(image, QRect(0, 0, 30, plate.height())), 0);
            EXPECT_EQ(inkIn(image, QRect(plate.width() - 30, 0, 30, plate.height())), 0);
            EXPECT_NEAR(column.top(), plate.height() - column.bottom(), 120);
            if (auto* done = qobject_cast<DuplicatesDoneView*>(content)) {
                ASSERT_NE(done->problemsLabel(), nullptr);
                const QRect red = inSheet(done->problemsLabel(), &plate);
                // The problems are in red, each on a line of its own.
                int redInk = 0;
                for (int y = red.top(); y <= red.bottom(); ++y) {
                    for (int x = red.left(); x <= red.right(); ++x) {
                        const QColor c = image.pixelColor(x, y);
                        redInk += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
                    }
                }
                EXPECT_GT(redInk, 100);
                EXPECT_GE(done->problemsLabel()->height(),
                          done->problemsLabel()->fontMetrics().lineSpacing() *
                              done->problemsLabel()->text().count(QLatin1Char('\n')));
            }
        }
    }
}

// The group list is a Tab stop of its own, where the arrows scroll the groups: a screen reader
// hears what it holds, and the focus ring runs along its rounded edge while the keyboard is
// there, and only then. Checked by pixel wherever it runs; on an X server also kept as pictures.
TEST_F(DuplicatesScreenshot, TheGroupListTakesTheKeyboardWithANameAndARing)
{
    inEachLanguage(QStringLiteral("Keys-"), [&](DuplicatesView& sheet, const char* language) {
        DuplicateGroupList* list = sheet.listView()->groupList();
        // The left edge of the list, halfway down: the hairline border, or the ring over it.
        const QPoint edge = list->mapTo(&sheet, QPoint(1, list->height() / 2));
        const auto ringShown = [&] {
            vantyr::testing::flushBeforeGrab();
            const QColor c = sheet.grab().toImage().pixelColor(edge);
            return c.blue() - c.red() > 40;
        };
        // The sheet opens with the keyboard in the list, ringed from the start.
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_TRUE(ringShown());
        vantyr::testing::press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), list);
        EXPECT_FALSE(ringShown());

        // Round the sheet and back into the list.
        ASSERT_TRUE(vantyr::testing::tabTo(&sheet, list));
        EXPECT_TRUE(ringShown());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name),
                  QString::fromUtf8(std::string(language) == "en" ? "Fonts in more than one place"
                                                                  : "Шрифты в нескольких местах"));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            save(sheet.grab().toImage(), QStringLiteral("list-keyboard"), language);
        }

        vantyr::testing::press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), list);
        EXPECT_FALSE(ringShown());
    });
}

// A row the keyboard is on is ringed inside its edge, clear of its name, its tick box and its
// summary, whose closing quote ends at the row's right. Checked by pixel; on an X server also
// kept as pictures.
TEST_F(DuplicatesScreenshot, ARowTheKeyboardIsOnIsRingedClearOfItsText)
{
    inEachLanguage(QStringLiteral("Rows-"), [&](DuplicatesView& sheet, const char* language) {
        const QList<DuplicateRow*> rows = sheet.listView()->groupList()->visibleRows();
        ASSERT_FALSE(rows.isEmpty());
        auto* toggle = static_cast<DuplicateRowToggle*>(rows.first()->toggleButton());
        ASSERT_TRUE(waitFor(
            [&] {
                toggle->grab();
                return toggle->drewOwnFace();
            },
            60000));
        vantyr::testing::flushBeforeGrab();
        const QImage plain = toggle->grab().toImage();

        ASSERT_TRUE(vantyr::testing::tabTo(&sheet, toggle));
        EXPECT_TRUE(AppStyle::showsFocusRing(toggle));
        vantyr::testing::flushBeforeGrab();
        const QImage ringed = toggle->grab().toImage();
        // Where the ring changed the row, nothing was drawn before: it crosses no text.
        const QColor base = plain.pixelColor(8, plain.height() / 2);
        int ring = 0;
        int crossing = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (vantyr::testing::colourDistance(plain.pixel(x, y), ringed.pixel(x, y)) > 40) {
                    ++ring;
                    crossing += vantyr::testing::isInk(plain.pixelColor(x, y), base) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(ring, plain.width() + plain.height()) << "no ring to be seen";
        EXPECT_EQ(crossing, 0) << "the ring crosses the row's text";
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            save(sheet.grab().toImage(), QStringLiteral("row-keyboard"), language);
        }
    });
}

// From the keyboard to the end: End on a row goes to the last group, ringed where it shows; the
// move from the keyboard ends on "Done", ringed, which tells the outcome. Kept as pictures in
// both languages.
TEST_F(DuplicatesScreenshot, TheLastGroupAndTheResultFromTheKeyboardInBothLanguages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "pictures of the window system's own drawing";
    }
    inEachLanguage(QStringLiteral("Keys-"), [&](DuplicatesView& sheet, const char* language) {
        DuplicateGroupList* list = sheet.listView()->groupList();
        const QList<DuplicateRow*> rows = list->visibleRows();
        ASSERT_FALSE(rows.isEmpty());
        ASSERT_TRUE(vantyr::testing::tabTo(&sheet, rows.first()->toggleButton()));
        QTest::keyClick(sheet.windowHandle(), Qt::Key_End);
        const std::optional<std::pair<qsizetype, DuplicateGroupList::Part>> place =
            list->keyboardPlace();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->first, sheet.groups().size() - 1);
        vantyr::testing::flushBeforeGrab();
        save(sheet.grab().toImage(), QStringLiteral("last-group-keyboard"), language);

        ASSERT_TRUE(vantyr::testing::tabTo(&sheet, sheet.listView()->moveButton()));
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
        QMessageBox* confirm =
            vantyr::testing::shownAlert(QStringLiteral("duplicatesConfirmation"));
        ASSERT_TRUE(confirm);
        ASSERT_TRUE(vantyr::testing::activateWindow(confirm->windowHandle()));
        auto* move = confirm->findChild<QPushButton*>(QStringLiteral("duplicatesConfirmMove"));
        ASSERT_TRUE(vantyr::testing::tabTo(confirm, move));
        QTest::keyClick(confirm->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return sheet.phase() == DuplicatesView::Phase::done; }, 60000));
        ASSERT_TRUE(vantyr::testing::activateWindow(sheet.windowHandle()));
        auto* done = qobject_cast<DuplicatesDoneView*>(sheet.currentScreen());
        ASSERT_TRUE(done);
        ASSERT_TRUE(waitFor([&] { return done->doneButton()->hasFocus(); }));
        EXPECT_TRUE(AppStyle::showsFocusRing(done->doneButton()));
        expectNothingClipped(&sheet);
        vantyr::testing::flushBeforeGrab();
        save(sheet.grab().toImage(), QStringLiteral("result-keyboard"), language);
    });
}
