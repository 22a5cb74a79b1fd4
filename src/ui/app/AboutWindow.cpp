#include "ui/app/AboutWindow.h"

#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowChrome.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// The version line, which the keyboard stands on as the window opens: a screen reader hears
// it, and it can be selected and copied (for a report) with the keys as with the pointer. It is
// ringed while the keyboard is in use.
class VersionLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (AppStyle::showsFocusRing(this)) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            FocusRing::draw(p, QRectF(rect()), 6, this);
        }
    }
};

} // namespace

AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    AccessibleRoles::markAsWindow(this);
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(L("About Vantyr"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 24);
    layout->setSpacing(0);

    const QIcon icon = Icons::appIcon();
    if (!icon.isNull()) {
        layout->addSpacing(32);
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("aboutIcon"));
        image->setPixmap(icon.pixmap(QSize(100, 100), devicePixelRatioF()));
        image->setFixedSize(100, 100);
        layout->addWidget(image, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(16);
    // The name is never translated.
    auto* name = new QLabel(QStringLiteral("Vantyr"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    name->setFont(title);
    layout->addWidget(name, 0, Qt::AlignHCenter);

    // 4 pixels above the text, less the room kept for its ring.
    layout->addSpacing(1);
    m_version = new VersionLabel(versionLine(), this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_version->setFocusPolicy(Qt::StrongFocus);
    // Room for the ring around the text.
    m_version->setContentsMargins(6, 3, 6, 3);
    QFont caption = m_version->font();
    caption.setPointSizeF(caption.pointSizeF() - 1);
    m_version->setFont(caption);
    Palette::pin(m_version, {QPalette::WindowText}, Palette::secondaryLabel);
    layout->addWidget(m_version, 0, Qt::AlignHCenter);

    layout->addSpacing(9);
    auto* about = new QLabel(L("A font manager for Linux."), this);
    about->setObjectName(QStringLiteral("aboutDescription"));
    about->setWordWrap(true);
    about->setAlignment(Qt::AlignHCenter);
    about->setFixedWidth(320);
    layout->addWidget(about, 0, Qt::AlignHCenter);

    setFixedSize(360, sizeHint().height());
    m_version->setFocus(Qt::OtherFocusReason);
    // Closed from the keyboard as a desktop's own About dialog is: Escape or Ctrl+W.
    // (Every binding the desktop gives Close, not only its first one.)
    for (auto* shortcut :
         {new QShortcut(QKeySequence::Close, this), new QShortcut(Qt::Key_Escape, this)}) {
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    AuxWindows::installRestorationGuard(this, QString::fromLatin1(windowID));
}

QString AboutWindow::versionLine()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        version = QStringLiteral("1.0");
    }
    QString build = QCoreApplication::instance()
                        ? QCoreApplication::instance()->property("buildVersion").toString()
                        : QString();
    if (build.isEmpty()) {
        build = QStringLiteral("1");
    }
    return Lf("Version %@ (%@)", version, build);
}

AboutWindow* AboutWindow::open()
{
    return static_cast<AboutWindow*>(AuxWindows::openAuxWindow(QString::fromLatin1(windowID), [] {
        auto* window = new AboutWindow();
        // First placed in the middle of the screen; the desktop may place it afterwards.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        return window;
    }));
}

} // namespace vantyr
