// What the test programs that go through the window as a person does share: a step, with what
// the user does and when the window shows it; the keys; the grid a view mode shows; and the font
// files a source holds.
#pragma once

#include "ui/app/ContentView.h"
#include "ui/app/MainWindow.h"
#include "ui/cardgrid/FontCollectionGrid.h"
#include "ui/gridscreen/FontGridView.h"

#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

namespace vantyr::testing {

struct Step {
    const char* name;
    std::function<void()> act;
    std::function<bool()> shown;
};

inline bool visible(const QWidget* widget)
{
    return widget && widget->isVisible();
}

inline void pressKey(MainWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// The grid shown now: each view mode makes the grid it shows afresh.
inline FontCollectionGrid* shownGrid(ContentView* content)
{
    const FontGridView* view = content->findChild<FontGridView*>();
    return view ? view->grid() : nullptr;
}

// The fonts a library reads from `folder`, one a file.
inline qsizetype fontFileCount(const QString& folder)
{
    qsizetype count = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        count += name.endsWith(QLatin1String(".ttf")) || name.endsWith(QLatin1String(".otf"));
    }
    return count;
}

} // namespace vantyr::testing
