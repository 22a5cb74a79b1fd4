/*
 * Carries every notification over one Qt signal: a post reaches all connected lambdas, and each
 * compares the name before calling its handler, so a post costs one comparison per observer.
 */
#include "system/NotificationCenter.h"

namespace vantyr {

NotificationCenter& NotificationCenter::shared()
{
    // Never deleted, so code running during static destruction can still use it.
    static NotificationCenter* instance = new NotificationCenter();
    return *instance;
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    Q_EMIT posted(name, object);
}

QMetaObject::Connection NotificationCenter::observe(const QString& name, const QObject* context,
                                                    std::function<void(const QVariant&)> handler)
{
    return connect(
        this, &NotificationCenter::posted, context,
        [name, handler = std::move(handler)](const QString& posted, const QVariant& object) {
            if (posted == name) {
                handler(object);
            }
        });
}

} // namespace vantyr
