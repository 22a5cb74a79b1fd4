/*
 * Sets up a FontGridView on the library model of GridTest, so that tests can drive the grid screen
 * without a main window. makeView() binds the screen's sidebar and width accessors to fields of
 * the fixture, which a test can read to see what the screen wrote or change to steer it. After a
 * change to the model, waitIdle() lets filtering finish and refreshes the view before a test looks
 * at it.
 */
#pragma once

#include "../cardgrid/GridTestSupport.h"

#include "ui/gridscreen/FontGridView.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

// How many pixels of `area` of `image` are within `tolerance` (the sum of the three channels'
// differences) of `colour`.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    int n = 0;
    // Clipping keeps pixelColor() on valid coordinates; an area wholly outside the image leaves an
    // empty rectangle and the count is 0.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bound is exclusive: differences of 10, 5 and 4 add up to 19, which counts with a
            // tolerance of 20 but not of 19.
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                             std::abs(c.blue() - colour.blue()) <
                         tolerance
                     ? 1
                     : 0;
        }
    }
    return n;
}

// The grid screen over a real library model, with the window's widths as plain variables.
class FontGridViewTest : public GridTest {
protected:
    void TearDown() override
    {
        // The view holds callbacks into this fixture and was built on the model, so it goes before
        // the base class tears down.
        view.reset();
        GridTest::TearDown();
    }

    vantyr::FontGridView& makeView()
    {
        vantyr::FontGridView::Bindings bindings;
        bindings.isSidebarVisible = [this] { return sidebarVisible; };
        bindings.setSidebarVisible = [this](bool v) { sidebarVisible = v; };
        bindings.detailPanelWidth = [this] { return detailWidth; };
        bindings.setDetailPanelWidth = [this](double w) { detailWidth = w; };
        bindings.lastExpandedDetailWidth = [this] { return lastDetailWidth; };
        bindings.setLastExpandedDetailWidth = [this](double w) { lastDetailWidth = w; };
        view = std::make_unique<vantyr::FontGridView>(*model, bindings);
        view->resize(1300, 800);
        view->show();
        QApplication::setActiveWindow(view.get());
        settle();
        view->refresh();
        return *view;
    }

    // Families of different sizes and kinds: "Family 000" has three styles.
    QList<vantyr::Font> variedFonts()
    {
        QList<vantyr::Font> fonts = makeFonts(6, 3);
        const vantyr::FontCategory categories[] = {vantyr::FontCategory::sansSerif,
                                                   vantyr::FontCategory::serif,
                                                   vantyr::FontCategory::monospace};
        for (int i = 0; i < fonts.size(); ++i) {
            fonts[i].category = categories[i % 3];
            fonts[i].supportedLanguages = {QStringLiteral("Latin")};
        }
        return fonts;
    }

    void waitIdle()
    {
        // A failed assertion here returns only from this helper, so the calling test goes on.
        ASSERT_TRUE(vantyr::testing::waitUntil([&] { return model->isFilteringIdle(); }));
        settle();
        view->refresh();
    }

    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    std::unique_ptr<vantyr::FontGridView> view;
    bool sidebarVisible = true;
    double detailWidth = 0;
    double lastDetailWidth = 350;
};
