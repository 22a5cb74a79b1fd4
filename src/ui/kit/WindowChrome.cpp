#include "ui/kit/WindowChrome.h"

#include "library/AppState.h"
#include "system/Preferences.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <optional>

namespace vantyr {

// ---- WindowConfigurator ----

namespace {

// What the preference keeps of the main window, in the form QWidget::saveGeometry writes (its
// versions 1 to 3): the window's own area as it was when last neither maximised nor full screen,
// and whether it was either.
struct KeptFrame {
    QRect geometry;
    Qt::WindowStates states;
};

std::optional<KeptFrame> readKeptFrame(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (magic != 0x1D9D0CB || major < 1 || major > 3) {
        return std::nullopt;
    }
    QRect frame;
    QRect normal;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect geometry;
    stream >> frame >> normal >> screenNumber >> maximized >> fullScreen;
    if (major > 1) {
        stream >> screenWidth;
    }
    if (major > 2) {
        stream >> geometry;
    }
    if (stream.status() != QDataStream::Ok) {
        return std::nullopt;
    }
    KeptFrame kept;
    if (maximized) {
        kept.states |= Qt::WindowMaximized;
    }
    if (fullScreen) {
        kept.states |= Qt::WindowFullScreen;
    }
    // The area of a maximised window is the screen's; the one it goes back to is the normal one.
    kept.geometry = kept.states || !geometry.isValid() ? normal : geometry;
    if (!kept.geometry.isValid()) {
        return std::nullopt;
    }
    return kept;
}

// The screen that holds most of `frame`; the primary screen when none holds any of it.
QScreen* screenHolding(const QRect& frame)
{
    QScreen* holding = nullptr;
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            holding = screen;
            most = area;
        }
    }
    return holding ? holding : QGuiApplication::primaryScreen();
}

QRect availableArea(const QScreen* screen)
{
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

WindowConfigurator::WindowConfigurator(QObject* parent)
    : QObject(parent)
{}

WindowConfigurator::~WindowConfigurator()
{
    teardown();
}

QString WindowConfigurator::frameKey()
{
    return QStringLiteral("windowFrames/") + QLatin1String(frameAutosaveName);
}

bool WindowConfigurator::isMainWindow(const QWidget* window)
{
    return window &&
           window->property("frameAutosaveName").toString() == QLatin1String(frameAutosaveName);
}

void WindowConfigurator::configure(QWidget* window)
{
    if (!window) {
        return;
    }
    if (m_window == window) {
        apply();
        return;
    }
    teardown();
    m_window = window;
    window->setProperty("frameAutosaveName", QString::fromLatin1(frameAutosaveName));
    place(window, Preferences::shared().value(frameKey()).toByteArray());
    window->installEventFilter(this);
    apply();
}

void WindowConfigurator::place(QWidget* window, const QByteArray& kept)
{
    // Placed here rather than by QWidget::restoreGeometry, which moves a window it finds at the
    // top of the screen down below a title bar it guesses (without a window manager the window
    // came back 20 px lower than it was left) and fits nothing to a screen smaller than it.
    const std::optional<KeptFrame> frame = readKeptFrame(kept);
    const QRect available =
        availableArea(frame ? screenHolding(frame->geometry) : window->screen());
    QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (!available.isEmpty() &&
        (minimum.width() > available.width() || minimum.height() > available.height())) {
        // A screen smaller than the window's least size (a small screen at a large scale): the
        // window gives way to the screen, and its contents keep their own least size inside it.
        minimum = minimum.boundedTo(available.size());
        window->setMinimumSize(minimum);
    }
    if (frame) {
        window->setGeometry(WindowPlacement::broughtOnto(frame->geometry, minimum, available));
        if (frame->states) {
            window->setWindowState(frame->states);
        }
        return;
    }
    // A first run opens at the window's own size where the screen has room for it, and leaves
    // where to the window manager.
    window->resize(WindowPlacement::openingSize(window->size(), minimum, available));
}

void WindowConfigurator::apply()
{
    if (!m_window) {
        return;
    }
    // Pinned to the token rather than set once: the background changes with the theme.
    Palette::pin(m_window, {QPalette::Window}, Palette::contentBackground);
    m_window->setAutoFillBackground(true);
    if (auto* main = qobject_cast<QMainWindow*>(m_window.data())) {
        for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
            main->removeToolBar(bar);
            bar->deleteLater();
        }
    }
}

void WindowConfigurator::teardown()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = nullptr;
}

void WindowConfigurator::saveFrame()
{
    if (m_window) {
        Preferences::shared().setValue(frameKey(), m_window->saveGeometry());
    }
}

bool WindowConfigurator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A tool bar added by anyone goes again on the next turn of the event loop.
        if (qobject_cast<QToolBar*>(static_cast<QChildEvent*>(event)->child())) {
            QTimer::singleShot(0, this, &WindowConfigurator::apply);
        }
        break;
    case QEvent::Close:
    case QEvent::Hide:
        saveFrame();
        break;
    default:
        break;
    }
    return false;
}

// ---- TitlebarClickZone ----

TitlebarClickZone::TitlebarClickZone(QWidget* content)
    : QWidget(content)
    , m_content(content)
{
    setObjectName(QStringLiteral("titlebarClickZone"));
    // Single clicks and hovering belong to whatever lies beneath; only double clicks are ours,
    // caught on their way to a widget that does nothing with them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(height);
    qApp->installEventFilter(this);
}

void TitlebarClickZone::performDoubleClickAction(QWidget* window)
{
    if (!window) {
        return;
    }
    const QString action =
        Preferences::shared().stringValue(QStringLiteral("AppleActionOnDoubleClick"));
    if (action == QLatin1String("None")) {
        return;
    }
    if (action == QLatin1String("Minimize")) {
        window->showMinimized();
        return;
    }
    if (window->isMaximized()) {
        window->showNormal();
    } else {
        window->showMaximized();
    }
}

bool TitlebarClickZone::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick || !isVisible()) {
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != m_content->window() ||
        (target != m_content && !m_content->isAncestorOf(target))) {
        return false;
    }
    // Controls keep their own double clicks.
    if (target->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(target)) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint inZone = mapFromGlobal(mouse->globalPosition().toPoint());
    if (!rect().contains(inZone)) {
        return false;
    }
    performDoubleClickAction(window());
    return true;
}

// ---- AuxWindows ----

namespace {
QHash<QString, QPointer<QWidget>>& auxWindows()
{
    static QHash<QString, QPointer<QWidget>> windows;
    return windows;
}

class RestorationGuard : public QObject {
public:
    RestorationGuard(QWidget* window, const QString& id)
        : QObject(window)
        , m_id(id)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || m_evaluated) {
            return false;
        }
        m_evaluated = true;
        auto* window = static_cast<QWidget*>(watched);
        if (!AppState::shared().requestedAuxWindows().remove(m_id)) {
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }

private:
    QString m_id;
    bool m_evaluated = false;
};

// Hands the keyboard back to the window an auxiliary window was opened from when it closes (by
// Escape, Ctrl+W or its close button). Window managers mostly do this themselves; where none
// does, the keys would otherwise go nowhere.
class OpenerActivator : public QObject {
public:
    OpenerActivator(QWidget* window, QWidget* opener)
        : QObject(window)
        , m_opener(opener)
    {
        setObjectName(QStringLiteral("openerActivator"));
        window->installEventFilter(this);
    }

    void setOpener(QWidget* opener) { m_opener = opener; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_opener && m_opener != watched) {
            QPointer<QWidget> opener = m_opener;
            QPointer<QWidget> closed = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, opener, [opener, closed] {
                // Only when no other window has taken the keyboard in the meantime.
                QWidget* active = QApplication::activeWindow();
                if (opener && opener->isVisible() && (!active || active == closed)) {
                    opener->activateWindow();
                }
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_opener;
};
} // namespace

QWidget* AuxWindows::existing(const QString& id)
{
    return auxWindows().value(id).data();
}

QWidget* AuxWindows::openAuxWindow(const QString& id, const std::function<QWidget*()>& factory)
{
    AppState::shared().requestedAuxWindows().insert(id);
    QWidget* opener = QApplication::activeWindow();
    QWidget* window = existing(id);
    if (!window) {
        window = factory();
        if (!window) {
            return nullptr;
        }
        auxWindows().insert(id, window);
    }
    if (opener != window) {
        if (auto* activator = dynamic_cast<OpenerActivator*>(window->findChild<QObject*>(
                QStringLiteral("openerActivator"), Qt::FindDirectChildrenOnly))) {
            activator->setOpener(opener);
        } else {
            new OpenerActivator(window, opener);
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void AuxWindows::installRestorationGuard(QWidget* window, const QString& id)
{
    new RestorationGuard(window, id);
}

} // namespace vantyr
