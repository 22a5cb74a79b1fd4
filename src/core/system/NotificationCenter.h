#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace vantyr {

// Names of the notifications that cross subsystems.
namespace Notifications {
inline const QString deactivateAllFontsRequested = QStringLiteral("deactivateAllFontsRequested");
inline const QString showMenuBarIconChanged = QStringLiteral("showMenuBarIconChanged");
inline const QString googleFontsStoreIndexReady = QStringLiteral("GoogleFontsStoreIndexReady");
inline const QString googleFontsStoreIndexDidChange =
    QStringLiteral("GoogleFontsStoreIndexDidChange");
inline const QString autoActivationAppsDidChange = QStringLiteral("AutoActivationAppsDidChange");
inline const QString shortcutAction = QStringLiteral("ShortcutAction");
inline const QString activatedFontsChanged = QStringLiteral("activatedFontsChanged");
// Posted after a restored backup's list of activated fonts was written and the fonts it does not
// list were turned off for every program: windows let go of those too.
inline const QString restoredActivationsApplied = QStringLiteral("restoredActivationsApplied");
// A preference that open windows show was written; the object is its key.
inline const QString preferenceChanged = QStringLiteral("preferenceChanged");
// Posted by the quit sequence once the quit is decided, before the quit backup is written, so
// that state still waiting for a delayed save reaches its file (and the backup).
inline const QString applicationWillTerminate = QStringLiteral("applicationWillTerminate");
} // namespace Notifications

// The process-wide notification center: posts a name with an optional object to every observer
// of that name. Observers run on their context object's thread (queued when posted elsewhere).
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    void post(const QString& name, const QVariant& object = QVariant());

    // Calls `handler` for every post of `name` while `context` lives.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariant&)> handler);

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);

private:
    NotificationCenter() = default;
};

} // namespace vantyr
