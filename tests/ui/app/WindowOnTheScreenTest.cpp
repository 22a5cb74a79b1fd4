// Where the real program's window opens: on X servers of the screen sizes users have, without a
// window manager (nothing else moves or fits the window), at the interface scale the user set.
// Each start is the built program in the test's home; the window's place is read from the X
// server itself, in its pixels.
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// An X server of its own with one screen of the given size, for as long as it lives.
class XServer {
public:
    explicit XServer(QSize size)
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd: the server picks a free display number itself and writes it out.
        m_server.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(10000)) {
            return;
        }
        waitUntil([&] {
            m_server.waitForReadyRead(100);
            m_output += m_server.readAllStandardOutput();
            return m_output.contains('\n') || m_server.state() == QProcess::NotRunning;
        });
        bool number = false;
        const int display = m_output.trimmed().toInt(&number);
        if (!number) {
            return;
        }
        m_display = QStringLiteral(":%1").arg(display);
        m_connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~XServer()
    {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    bool answers() const { return m_connection != nullptr; }
    const QString& display() const { return m_display; }

    // The largest window on the screen, in the server's pixels: the program's main window.
    std::optional<QRect> mainWindow() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr);
        if (!tree) {
            return std::nullopt;
        }
        std::optional<QRect> largest;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            if (viewable && geometry) {
                const QRect rect(geometry->x, geometry->y, geometry->width, geometry->height);
                if (!largest || qint64(rect.width()) * rect.height() >
                                    qint64(largest->width()) * largest->height()) {
                    largest = rect;
                }
            }
            free(geometry);
        }
        free(tree);
        return largest && largest->width() > 200 ? largest : std::nullopt;
    }

    // The whole screen as the server shows it.
    QImage picture() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
            nullptr);
        if (!reply) {
            return {};
        }
        // A 24-bit screen comes as 32 bits a pixel, blue first: Qt's RGB32 in memory.
        const QImage image = QImage(xcb_get_image_data(reply), screen->width_in_pixels,
                                    screen->height_in_pixels, QImage::Format_RGB32)
                                 .copy();
        free(reply);
        return image;
    }

    // Moves and sizes the main window as a user (or another screen) may have left it.
    void place(const QRect& where) const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr);
        const std::optional<QRect> main = mainWindow();
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; tree && main && i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            if (geometry &&
                QRect(geometry->x, geometry->y, geometry->width, geometry->height) == *main) {
                const quint32 values[] = {quint32(where.x()), quint32(where.y()),
                                          quint32(where.width()), quint32(where.height())};
                xcb_configure_window(m_connection, children[i],
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
                xcb_flush(m_connection);
            }
            free(geometry);
        }
        free(tree);
    }

private:
    QProcess m_server;
    QByteArray m_output;
    QString m_display;
    xcb_connection_t* m_connection = nullptr;
};

class WindowOnTheScreen : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            GTEST_SKIP() << "needs Xvfb (run scripts/setup)";
        }
    }

    // The program's preference file in the test's home (this process never writes it).
    static QString preferenceFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vantyr/Vantyr.conf");
    }

    // Starts the program on `server` (at the interface scale `scale`) and waits for its window.
    ::testing::AssertionResult start(QProcess& program, const XServer& server, int scale = 1)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (scale != 1) {
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VANTYR_PROGRAM), {});
        if (!program.waitForStarted(10000)) {
            return ::testing::AssertionFailure() << "the program did not start";
        }
        // Its window is there once it has kept one size and place a while.
        std::optional<QRect> seen;
        int steady = 0;
        if (!waitUntil(
                [&] {
                    const std::optional<QRect> now = server.mainWindow();
                    steady = now && now == seen ? steady + 1 : 0;
                    seen = now;
                    program.waitForFinished(50);
                    return steady >= 10 || program.state() == QProcess::NotRunning;
                },
                90000) ||
            program.state() == QProcess::NotRunning) {
            return ::testing::AssertionFailure() << "the program showed no window";
        }
        return ::testing::AssertionSuccess();
    }

    // Quits the program as the desktop does at logout, which keeps the window's frame.
    static ::testing::AssertionResult quit(QProcess& program)
    {
        program.terminate();
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished();
            return ::testing::AssertionFailure() << "the program did not quit";
        }
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            return ::testing::AssertionFailure() << "the program ended with " << program.exitCode();
        }
        return ::testing::AssertionSuccess();
    }

    // One run on `server`: the window's frame in the server's pixels.
    // One run on `server`: the window's frame in the server's pixels. With a `picture` name, the
    // screen is kept as that screenshot once the window has drawn and keeps what it drew.
    std::optional<QRect> run(const XServer& server, int scale = 1,
                             const std::optional<QRect>& moveTo = std::nullopt,
                             const QString& picture = QString())
    {
        QProcess program;
        if (!start(program, server, scale)) {
            ADD_FAILURE() << "no window";
            quit(program);
            return std::nullopt;
        }
        const std::optional<QRect> frame = server.mainWindow();
        if (!picture.isEmpty()) {
            QImage shown;
            int same = 0;
            EXPECT_TRUE(waitUntil([&] {
                const QImage now = server.picture();
                same = !now.isNull() && now == shown ? same + 1 : 0;
                shown = now;
                program.waitForFinished(200);
                return same >= 5;
            }));
            saveScreenshot(shown, picture);
        }
        if (moveTo) {
            server.place(*moveTo);
            waitUntil([&] { return server.mainWindow() == moveTo; });
        }
        EXPECT_TRUE(quit(program));
        return frame;
    }
};

} // namespace

// The window opens at its 1200 x 800 where the screen has room, fitted to a screen that has not,
// also at twice the scale (each of its points two pixels), and never comes back anywhere else
// than where it was: restarts without a window manager left it 20 pixels lower each time.
TEST_F(WindowOnTheScreen, OpensWhereTheScreenHasRoomAndComesBackWhereItWas)
{
    struct Case {
        const char* what;
        QSize screen;
        int scale;
        QSize expected; // the window's size in the server's pixels
        const char* picture;
    };
    const Case cases[] = {
        {"a screen with room", {1600, 1000}, 1, {1200, 800}, "1600x1000"},
        {"a small screen", {1024, 700}, 1, {1024, 700}, "1024x700"},
        {"twice the scale", {1600, 1000}, 2, {1600, 1000}, "1600x1000-scale-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new user each time.
        QFile::remove(preferenceFile());
        XServer server(c.screen);
        ASSERT_TRUE(server.answers()) << "Xvfb did not start";
        const QRect screen(QPoint(0, 0), c.screen);
        const std::optional<QRect> first =
            run(server, c.scale, std::nullopt, QStringLiteral("window-%1").arg(c.picture));
        ASSERT_TRUE(first);
        EXPECT_TRUE(screen.contains(*first)) << "opened at " << first->x() << "," << first->y()
                                             << " " << first->width() << "x" << first->height();
        EXPECT_EQ(first->size(), c.expected);
        for (int again = 0; again < 2; ++again) {
            const std::optional<QRect> next = run(server, c.scale);
            ASSERT_TRUE(next);
            EXPECT_EQ(*next, *first)
                << "run " << again + 2 << " opened at " << next->x() << "," << next->y();
        }
    }
}

// A frame kept from a larger screen, or left partly off this one, is brought onto the screen the
// window opens on; one that lies on it stays.
TEST_F(WindowOnTheScreen, AKeptFrameIsBroughtOntoTheScreenItOpensOn)
{
    {
        XServer large({1600, 1000});
        ASSERT_TRUE(large.answers());
        // Moved near the far corner of the large screen before the quit.
        ASSERT_TRUE(run(large, 1, QRect(600, 400, 900, 560)));
        const std::optional<QRect> kept = run(large);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, QRect(600, 400, 900, 560)) << "a frame on the screen stays";
    }
    XServer small({1024, 700});
    ASSERT_TRUE(small.answers());
    const std::optional<QRect> brought = run(small);
    ASSERT_TRUE(brought);
    EXPECT_TRUE(QRect(0, 0, 1024, 700).contains(*brought))
        << "opened at " << brought->x() << "," << brought->y() << " " << brought->width() << "x"
        << brought->height();
    EXPECT_EQ(brought->size(), QSize(900, 560)) << "it fits: only its place changes";
    // Moved as little as needed: its right and bottom edges at the screen's.
    EXPECT_EQ(brought->bottomRight(), QPoint(1023, 699));
}
