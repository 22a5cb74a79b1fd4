// Work begun on threads of its own ahead of the window: the main thread finds it done, or waits
// for what is left of it, and uses it as if it had done it itself.
#include "systemfonts/StartAhead.h"

#include "systemfonts/FontFallback.h"

#include "support/SessionBusDaemon.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

class StartAheadTest : public IsolatedTest {};

// The session bus connected on another thread: the main thread's bus is that connection, its
// calls are answered and the bus's news reaches a watcher of the main thread.
TEST_F(StartAheadTest, ASessionBusConnectedAheadServesTheMainThread)
{
    const SessionBusDaemon daemon;
    const QString address = daemon.address();
    if (address.isEmpty()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    {
        StartAhead ahead;
        ahead.connectSessionBus();
        ahead.wait();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    QDBusConnectionInterface* interface = bus.interface();
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));

    bool registered = false;
    QDBusServiceWatcher watcher(QStringLiteral("org.vantyr.StartAheadTest"), bus,
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered,
                     [&registered] { registered = true; });
    QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other"));
    ASSERT_TRUE(other.registerService(QStringLiteral("org.vantyr.StartAheadTest")));
    EXPECT_TRUE(waitUntil([&registered] { return registered; }, 10000));
    EXPECT_TRUE(interface->isServiceRegistered(QStringLiteral("org.vantyr.StartAheadTest")));

    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

// A bus that refuses (the address these tests run with) ends the thread's attempt; the main
// thread finds the bus unconnected and goes on.
TEST_F(StartAheadTest, ASessionBusThatRefusesLeavesTheMainThreadWithoutOne)
{
    StartAhead ahead;
    ahead.connectSessionBus();
    ahead.wait();
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}

// fontconfig's configuration loading on another thread while the main thread makes its first
// font lookup: whichever finishes first, Qt lists the system's fonts and finds a family by name.
TEST_F(StartAheadTest, FontconfigLoadedAheadGivesQtTheSystemsFonts)
{
    StartAhead ahead;
    ahead.loadFontconfig();
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family(),
              QStringLiteral("DejaVu Sans"));
    ahead.wait();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans")));
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans Mono")));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans Mono"))).family(),
              QStringLiteral("DejaVu Sans Mono"));
}

// The family "monospace" stands for, matched on the thread that loads fontconfig: asked for under
// any case, the main thread gets what its own match gives; other names are not answered ahead.
TEST_F(StartAheadTest, TheMonospacedFamilyMatchedAheadIsTheOneMatchedHere)
{
    StartAhead ahead;
    ahead.loadFontconfig();
    const std::optional<std::optional<QString>> matched =
        FontFallback::expectedMatchedFamily(QStringLiteral("Monospace"));
    ASSERT_TRUE(matched.has_value());
    ASSERT_TRUE(matched->has_value());
    EXPECT_EQ(*matched, FontFallback::matchedFamily(QStringLiteral("monospace")));
    EXPECT_FALSE(FontFallback::expectedMatchedFamily(QStringLiteral("sans-serif")).has_value());
}
