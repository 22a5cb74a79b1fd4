#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace vantyr::ApplicationFilter {

// Makes one `Filter` (a QObject made with its parent) the application object's, hearing every
// event of the program, and keeps it in `filter` until the application object takes it down
// with itself. With one there already, or no application object yet, nothing changes.
template <class Filter> void installOnce(QPointer<Filter>& filter)
{
    if (filter || !qApp) {
        return;
    }
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace vantyr::ApplicationFilter
