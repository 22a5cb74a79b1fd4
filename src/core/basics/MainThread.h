#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <type_traits>
#include <utility>

namespace vantyr {

// Hands the result of background work back to `owner`'s thread. `apply` runs there once the work
// is done, and never when `owner` is gone by then, so a result can never reach a destroyed
// object. Whether the result is still wanted (a newer request may have replaced it) is for
// `apply` to check.
template <typename T, typename Apply>
void whenFinished(QObject* owner, const QFuture<T>& future, Apply apply)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, apply = std::move(apply)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<T>) {
                             apply();
                         } else {
                             apply(watcher->result());
                         }
                     });
    watcher->setFuture(future);
}

} // namespace vantyr
