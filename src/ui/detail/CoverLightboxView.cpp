/*
 * A dimmed layer over the window shows one cover at a time, steered by buttons, wheel and keys.
 * The model holds which covers are open and at which index: stepping writes a new state to it, and
 * its change signal makes the view load the image, move the dots and update the buttons.
 * Dismissing starts a fade and a timer, and the model's state is cleared only when the timer
 * fires, so opening again in between can call it off. A separate application-wide key handler lets
 * Space open the selected font's covers or ask for the dismissal.
 */
#include "ui/detail/CoverLightboxView.h"

#include "basics/FileURL.h"
#include "library/FontImagesCache.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/FocusReturn.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>

namespace vantyr {

// ---- LightboxButton

LightboxButton::LightboxButton(const QString& iconName, int side, int iconSide, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_side(side)
    , m_iconSide(iconSide)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; the viewer keeps Tab among its own buttons while it is open.
    setFocusPolicy(Qt::TabFocus);
}

void LightboxButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The button paints itself, outside the viewer's own painting, so it has to take over the
    // layer's opacity to fade along with it.
    if (auto* viewer = qobject_cast<CoverLightboxView*>(parentWidget())) {
        painter.setOpacity(viewer->m_layerOpacity);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, m_hovered || isDown() ? 0.25f : 0.15f));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap icon =
        Icons::tinted(m_iconName, Qt::white, QSize(m_iconSide, m_iconSide), devicePixelRatioF());
    // The icon is drawn at the screen's pixel ratio but placed in logical pixels: a 20 pixel icon
    // in a 44 pixel button starts at 12.
    painter.drawPixmap((width() - m_iconSide) / 2, (height() - m_iconSide) / 2, icon);
    if (AppStyle::showsFocusRing(this)) {
        // Half the side as corner radius makes the ring follow the circle.
        FocusRing::draw(painter, QRectF(rect()), m_side / 2.0, this);
    }
}

void LightboxButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LightboxButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- CoverLightboxView

namespace {
constexpr int arrowSide = 44;
constexpr int closeSide = 32;
constexpr int inset = 24;
constexpr double dotSide = 8;
constexpr double dotGap = 8;
} // namespace

CoverLightboxView::CoverLightboxView(FontLibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("coverLightbox"));
    setAccessibleName(L("Covers"));
    // The backdrop is translucent and lets the window show through, so Qt must not fill the
    // background first.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // It takes the keyboard as it opens; closed, it gives it back to what had it (the card),
    // not to the next stop of the window's chain.
    FocusReturn::watch(this);
    m_previous = new LightboxButton(QStringLiteral("chevron.left"), arrowSide, 20, this);
    m_previous->setObjectName(QStringLiteral("lightboxPrevious"));
    m_previous->setAccessibleName(L("Previous cover"));
    m_next = new LightboxButton(QStringLiteral("chevron.right"), arrowSide, 20, this);
    m_next->setObjectName(QStringLiteral("lightboxNext"));
    m_next->setAccessibleName(L("Next cover"));
    m_close = new LightboxButton(QStringLiteral("xmark"), closeSide, 13, this);
    m_close->setObjectName(QStringLiteral("lightboxClose"));
    m_close->setAccessibleName(L("Close"));
    // Buttons, arrow keys and wheel all go through step, so they wrap round and update the model
    // alike.
    connect(m_previous, &QAbstractButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { step(1); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { dismiss(); });

    m_closeWork.setSingleShot(true);
    // Until this has run out the model still counts the viewer as open, which gives the fade time
    // to be seen.
    m_closeWork.setInterval(closeDelayMs);
    connect(&m_closeWork, &QTimer::timeout, this,
            [this] { m_model.setCoverLightbox(std::nullopt); });
    connect(&m_model, &FontLibraryViewModel::coverLightboxChanged, this,
            &CoverLightboxView::stateChanged);
    connect(&m_model, &FontLibraryViewModel::coverLightboxDismissRequestChanged, this,
            &CoverLightboxView::dismiss);
    connect(&m_model, &FontLibraryViewModel::coverLightboxOpenTokenChanged, this, [this] {
        if (m_isClosing) {
            // Opened again while closing: the close is called off and the layer comes back.
            m_closeWork.stop();
            m_isClosing = false;
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
            fadeLayer(true, 200);
        }
    });
    // Scroll stepping and the viewer's keys: every wheel event of the program is the viewer's
    // while it is open, and so are the arrows and Escape of its window.
    qApp->installEventFilter(this);
    // A state set before the connections above sent no signal to this view, so it is taken over by
    // hand once.
    m_lastState = m_model.coverLightbox();
    stateChanged();
}

CoverLightboxView::~CoverLightboxView()
{
    // The filter sits on the application, which outlives this widget.
    qApp->removeEventFilter(this);
}

// Once the model's state is cleared, the last one seen stands in, so the covers and dots do not
// vanish while the layer is still on screen. It is empty only if no state has ever been seen.
std::optional<CoverLightboxState> CoverLightboxView::displayedState() const
{
    return m_model.coverLightbox() ? m_model.coverLightbox() : m_lastState;
}

void CoverLightboxView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown again without being reopened, for example when its window is restored.
    // The fade and the grab of the keyboard happen only if the layer is not already up or on its
    // way out.
    if (!m_layerVisible && !m_isClosing) {
        fadeLayer(true, 200);
        setFocus(Qt::OtherFocusReason);
    }
}

void CoverLightboxView::fadeLayer(bool visible, int ms)
{
    m_layerVisible = visible;
    // Starts from the opacity of the moment, so a fade turned round halfway goes on from there
    // without a jump.
    const double from = m_layerOpacity;
    Motion::animate(this, "layer", from, visible ? 1.0 : 0.0, ms, Motion::easeOut(),
                    [this](double v) {
                        m_layerOpacity = v;
                        update();
                        // Each button reads the layer's opacity in its own paintEvent, so it is
                        // repainted at every step of the fade.
                        m_previous->update();
                        m_next->update();
                        m_close->update();
                    });
}

void CoverLightboxView::stateChanged()
{
    if (m_model.coverLightbox()) {
        // Kept only while there is a state; when the model clears it, the last one must survive
        // for displayedState.
        m_lastState = m_model.coverLightbox();
    }
    const std::optional<CoverLightboxState> state = displayedState();
    // With a single cover there is nothing to step to, and the arrow keys also rely on these
    // buttons being hidden.
    const bool several = state && state->urls.size() >= 2;
    m_previous->setVisible(several);
    m_next->setVisible(several);
    if (state) {
        // Starting from the current position lets quick steps run on smoothly. Wrapping from the
        // last cover to the first slides the highlight back across the dots between them.
        const double from = m_dotsPosition;
        Motion::animate(this, "dots", from, double(state->index), 150, Motion::easeOut(),
                        [this](double v) {
                            m_dotsPosition = v;
                            update();
                        });
        // The viewer and the buttons that step it say which cover shows: the keyboard is on a
        // button as it steps, and a screen reader hears the change of the control it is on.
        const QString position =
            Lf("Cover %d of %d", int(state->index) + 1, int(state->urls.size()));
        for (QWidget* teller : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_previous),
                                static_cast<QWidget*>(m_next)}) {
            // Set only when it differs, so a state signal that leaves the position alone does not
            // announce it again.
            if (teller->accessibleDescription() != position) {
                teller->setAccessibleDescription(position);
            }
        }
    }
    placeButtons();
    // The signal also comes when the model clears its state. The displayed covers are then the
    // same, the key matches and nothing is loaded twice.
    if (imageTaskKey() != m_loadKey) {
        loadCurrentImage();
    }
    update();
}

// Names the whole set and the place in it: paths a and b at index 1 give "a|b#1". A change of
// index or of list therefore asks for a new load.
QString CoverLightboxView::imageTaskKey() const
{
    const std::optional<CoverLightboxState> state = displayedState();
    if (!state) {
        return QString();
    }
    QStringList paths;
    for (const QUrl& url : state->urls) {
        paths.append(FileURL::path(url));
    }
    return paths.join(QLatin1Char('|')) + QLatin1Char('#') + QString::number(state->index);
}

void CoverLightboxView::loadCurrentImage()
{
    // Noted before the load, so a cover that gives no image is not asked for again at each signal.
    m_loadKey = imageTaskKey();
    // Raised even when nothing is loaded below, which makes answers for earlier covers stale.
    const quint64 generation = ++m_loadGeneration;
    const std::optional<CoverLightboxState> state = displayedState();
    if (!state || state->index < 0 || state->index >= state->urls.size()) {
        return;
    }
    const QUrl url = state->urls.at(state->index);
    FontImagesCache& cache = FontImagesCache::shared();
    const QImage large =
        cache.cachedImage(FontImagesCache::imageKey(url, FontImagesCache::largeKeySuffix()));
    if (!large.isNull()) {
        showImage(large);
        return;
    }
    // The carousel's smaller image stands in while the large one is decoded.
    const QImage small = cache.cachedImage(FontImagesCache::imageKey(url, QString()));
    if (!small.isNull()) {
        showImage(small);
    }
    cache.image(url, FontImagesCache::largePixelSize, FontImagesCache::largeKeySuffix(), this,
                [this, generation](const QImage& image) {
                    // Stepping on before the image is ready raises the counter, so a late answer
                    // for the earlier cover is dropped instead of replacing the newer one.
                    if (generation == m_loadGeneration) {
                        showImage(image);
                    }
                });
}

void CoverLightboxView::showImage(const QImage& image)
{
    // The entrance belongs to the first real image. An empty one leaves m_hasAppeared false, so
    // the next image still gets the entrance.
    const bool first = m_currentImage.isNull() && !m_hasAppeared;
    m_previousImage = m_currentImage;
    m_currentImage = image;
    // Forces the next paint to scale the new image instead of using the old pixmap.
    m_scaledKey = 0;
    if (first) {
        m_hasAppeared = !image.isNull();
        Motion::animate(this, "entrance", 0.0, 1.0, 350, Motion::easeOut(), [this](double v) {
            m_entrance = v;
            update();
        });
    } else {
        Motion::animate(this, "image", 0.0, 1.0, 180, Motion::easeOut(), [this](double v) {
            m_imageFade = v;
            update();
        });
    }
    update();
    Q_EMIT imageShown();
}

void CoverLightboxView::step(int delta)
{
    const std::optional<CoverLightboxState>& current = m_model.coverLightbox();
    if (!current) {
        return;
    }
    const qint64 n = current->urls.size();
    // Also guards the remainder below against a division by zero.
    if (n == 0) {
        return;
    }
    // Adding n first keeps the sum from going negative, as the remainder in C++ takes the sign of
    // its left side. With 5 covers, -1 from index 0 gives 4 % 5 = 4, and +1 from index 4 gives 10
    // % 5 = 0.
    m_model.setCoverLightbox(CoverLightboxState{current->urls, (current->index + delta + n) % n});
}

void CoverLightboxView::dismiss()
{
    // A second request while closing would start the timer again and put off the end.
    if (m_isClosing) {
        return;
    }
    m_isClosing = true;
    // From now on clicks reach the window below.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    fadeLayer(false, 220);
    m_closeWork.start();
}

void CoverLightboxView::handleScroll(double dx, double dy)
{
    const std::optional<CoverLightboxState> state = displayedState();
    if (!state || state->urls.size() < 2) {
        return;
    }
    // The axis with the larger movement decides, the vertical one on a tie: dx 12 with dy -3
    // counts as 12.
    const double d = std::abs(dy) < std::abs(dx) ? dx : dy;
    // Small touchpad movements add up across events, and movement the other way cancels them.
    m_scrollAccumulator += d;
    if (m_scrollAccumulator <= -scrollThreshold) {
        step(1);
        // The excess is dropped, so one event steps by at most one cover however large its delta.
        m_scrollAccumulator = 0;
    } else if (m_scrollAccumulator >= scrollThreshold) {
        step(-1);
        m_scrollAccumulator = 0;
    }
}

QList<LightboxButton*> CoverLightboxView::tabStops() const
{
    QList<LightboxButton*> stops;
    // This order is the Tab order. With a single cover the arrows are hidden and only the close
    // button is left.
    for (LightboxButton* button : {m_close, m_previous, m_next}) {
        if (button->isVisibleTo(this) && button->isEnabled()) {
            stops.append(button);
        }
    }
    return stops;
}

void CoverLightboxView::tabAmongButtons(bool forward)
{
    const QList<LightboxButton*> stops = tabStops();
    if (stops.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // From the viewer itself (where the keyboard is as it opens) or from outside, Tab comes to
    // the first button and Shift+Tab to the last.
    const qsizetype at = stops.indexOf(qobject_cast<LightboxButton*>(QApplication::focusWidget()));
    const qsizetype n = stops.size();
    // Adding n - 1 goes one back without a negative number: of three buttons, back from 0 is (0 +
    // 2) % 3 = 2.
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    // Moved by Tab: the ring shows, as it does after Qt's own Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    stops.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool CoverLightboxView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A touchpad reports pixels; a wheel reports notches (120 per notch, one notch = 1 line).
        const bool precise = !wheel->pixelDelta().isNull();
        // A full notch away from the user is 120 / 120 * 10 = 10, which puts wheels on a scale
        // comparable with touchpad pixels.
        const QPointF delta =
            precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0 * 10.0;
        // Negative is towards the user, as the scrolling deltas of other platforms count.
        handleScroll(delta.x(), delta.y());
        // Swallowed even when there is only one cover, so nothing behind the viewer scrolls.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Keys for other windows, and events addressed to objects that are not widgets, pass
        // untouched.
        if (!widget || widget->window() != window()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // The keyboard stays in the viewer until it has gone, also while it fades out: the
        // window behind it is dimmed and out of reach, so Tab and Shift+Tab go round the
        // viewer's own buttons.
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        // Shift is left out of this mask because Shift+Tab belongs to the cycle; Ctrl+Tab and the
        // like go on to the window.
        if ((key->key() == Qt::Key_Tab || backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            tabAmongButtons(!backtab);
            return true;
        }
    }
    // Unlike Tab, the arrows and Escape are no longer taken once the viewer is closing.
    if (event->type() == QEvent::KeyPress && !m_isClosing) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window()) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The keypad modifier is not in the mask, so arrows from the keypad still step.
            if (key->modifiers() &
                (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
                return false;
            }
            switch (key->key()) {
            case Qt::Key_Left:
                if (m_previous->isVisible()) {
                    step(-1);
                }
                // Taken even when no step is made; otherwise the arrow would reach the focused
                // widget.
                return true;
            case Qt::Key_Right:
                if (m_next->isVisible()) {
                    step(1);
                }
                return true;
            case Qt::Key_Escape:
                dismiss();
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

// Fits the image into three quarters of the viewer and centres it, enlarging small images too. In
// a viewer of 1000 x 800 the box is 750 x 600, and an image of 1600 x 800 becomes 750 x 375 at
// (125, 212.5). Without an image the rectangle is empty, which paintEvent tests.
QRectF CoverLightboxView::imageRect() const
{
    if (m_currentImage.isNull()) {
        return {};
    }
    const QSizeF box(width() * 0.75, height() * 0.75);
    const QSizeF fitted = QSizeF(m_currentImage.size()).scaled(box, Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

QList<QRectF> CoverLightboxView::dotRects() const
{
    QList<QRectF> rects;
    const std::optional<CoverLightboxState> state = displayedState();
    if (!state || state->urls.size() < 2) {
        return rects;
    }
    const int n = int(state->urls.size());
    // There is one gap fewer than there are dots: three dots take 3 * 8 + 2 * 8 = 40, so in a
    // width of 1000 they start at 480, 496 and 512.
    const double rowWidth = n * dotSide + (n - 1) * dotGap;
    const double left = (width() - rowWidth) / 2;
    // The extra 6 is the padding paintEvent puts below the dots, which leaves the row's background
    // ending 48 above the bottom edge.
    const double top = height() - inset - inset - 6 - dotSide;
    for (int i = 0; i < n; ++i) {
        rects.append(QRectF(left + i * (dotSide + dotGap), top, dotSide, dotSide));
    }
    return rects;
}

void CoverLightboxView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_layerOpacity);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.75f));

    const QRectF target = imageRect();
    if (!target.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // The pixmap is made in device pixels: a target of 300 x 200 at ratio 2 needs 600 x 400.
        const QSize pixels = (target.size() * ratio).toSize();
        const qint64 key =
            m_currentImage.cacheKey() ^ (qint64(pixels.width()) << 32) ^ pixels.height();
        // Smooth scaling is costly and the animations repaint often, so the result is reused until
        // the image or its pixel size changes.
        if (m_scaledKey != key) {
            m_scaled = QPixmap::fromImage(
                m_currentImage.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // Tells the painter that the pixmap is dense; without it, it would be drawn at twice
            // the size on a screen of ratio 2.
            m_scaled.setDevicePixelRatio(ratio);
            m_scaledKey = key;
        }
        // The image grows into place: halfway through the entrance the scale is 0.96.
        const double scale = (m_isClosing ? 0.92 : 0.92 + 0.08 * m_entrance);
        painter.save();
        // Moving the origin to the middle and back makes the scale work about the image's centre
        // rather than the viewer's corner.
        painter.translate(target.center());
        painter.scale(scale, scale);
        painter.translate(-target.center());
        // setOpacity replaces the earlier value, so the layer's opacity has to be multiplied in
        // again.
        painter.setOpacity(m_layerOpacity * m_entrance * m_imageFade);
        QPainterPath corners;
        corners.addRoundedRect(target, 8, 8);
        painter.setClipPath(corners);
        painter.drawPixmap(target.topLeft(), m_scaled);
        // Drops the clip, the scale and the image's opacity, none of which may affect the dots.
        painter.restore();
    }

    const QList<QRectF> dots = dotRects();
    if (!dots.isEmpty()) {
        const QRectF row = dots.first().united(dots.last()).adjusted(-12, -6, 12, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        painter.drawRoundedRect(row, row.height() / 2, row.height() / 2);
        for (int i = 0; i < dots.size(); ++i) {
            // The highlight is shared between neighbours as it moves: at position 1.25, dot 1 has
            // nearness 0.75 and opacity 0.85, dot 2 has 0.25 and 0.55, and the others stay at 0.4.
            const double nearness = std::max(0.0, 1.0 - std::abs(m_dotsPosition - i));
            painter.setBrush(QColor::fromRgbF(1, 1, 1, float(0.4 + 0.6 * nearness)));
            painter.drawEllipse(dots.at(i));
        }
    }
}

// The buttons have no layout, so this must run whenever the viewer's size changes. At 1000 x 800
// the arrows sit at (24, 378) and (932, 378) and the close button at (944, 24).
void CoverLightboxView::placeButtons()
{
    m_previous->move(inset, (height() - arrowSide) / 2);
    m_next->move(width() - inset - arrowSide, (height() - arrowSide) / 2);
    m_close->move(width() - inset - closeSide, inset);
}

void CoverLightboxView::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void CoverLightboxView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press stops it from going on to the parent and makes this widget receive the
    // matching release.
    event->accept();
}

void CoverLightboxView::mouseReleaseEvent(QMouseEvent* event)
{
    // The backdrop and the image close alike.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        dismiss();
    }
}

// ---- CoverQuickLookSpaceHandler

CoverQuickLookSpaceHandler::CoverQuickLookSpaceHandler(FontLibraryViewModel& model, QWidget* window)
    : QObject(window)
    , m_model(model)
    , m_window(window)
{
    installMonitor();
}

CoverQuickLookSpaceHandler::~CoverQuickLookSpaceHandler()
{
    removeMonitor();
}

void CoverQuickLookSpaceHandler::installMonitor()
{
    // The flag keeps installing and removing in step, so either may be called repeatedly.
    if (m_installed) {
        return;
    }
    qApp->installEventFilter(this);
    m_installed = true;
}

void CoverQuickLookSpaceHandler::removeMonitor()
{
    if (!m_installed) {
        return;
    }
    qApp->removeEventFilter(this);
    m_installed = false;
}

bool CoverQuickLookSpaceHandler::acceptsSpaceKey(const QWidget* window)
{
    // Without a window there is nothing to judge, and dialogs keep Space for themselves.
    if (!window || qobject_cast<const QDialog*>(window)) {
        return false;
    }
    const QString name = window->objectName();
    // The comparison is case-sensitive and matches anywhere in the object name.
    return !name.contains(QLatin1String("Settings")) &&
           !name.contains(QLatin1String("Preferences"));
}

namespace {
// Widgets that use Space themselves: text being edited, and controls a keyboard user presses
// or moves with it.
bool focusUsesSpace(const QWidget* focus)
{
    // A list of fonts that holds the keyboard leaves Space to the covers.
    if (focus && focus->property("leavesSpaceToCovers").toBool()) {
        return false;
    }
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) ||
           qobject_cast<const QAbstractSpinBox*>(focus) || qobject_cast<const QComboBox*>(focus) ||
           qobject_cast<const QAbstractButton*>(focus) ||
           qobject_cast<const QAbstractSlider*>(focus) ||
           qobject_cast<const QAbstractItemView*>(focus);
}
} // namespace

// Returns true when Space was used, which keeps it from the focused widget. An open viewer is
// dealt with before the focus is examined, so Space can close it even if a control behind it holds
// the keyboard.
bool CoverQuickLookSpaceHandler::handleKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Space || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier |
                                              Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    QWidget* active = QApplication::activeWindow();
    if (!active || !acceptsSpaceKey(active) || (m_window && active != m_window->window())) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (m_model.coverLightbox()) {
        // A button of the viewer that the keyboard is on takes Space, as every button does;
        // anywhere else in the viewer Space closes it.
        if (qobject_cast<const LightboxButton*>(focus)) {
            return false;
        }
        // Asks instead of clearing the state, so that the viewer can fade out first.
        m_model.requestCoverLightboxDismiss();
        return true;
    }
    if (focusUsesSpace(focus)) {
        return false;
    }
    const std::optional<Font> font = m_model.selectedFont();
    if (!font) {
        return false;
    }
    const QSet<QString>& withImages = m_model.galleryFamiliesWithImages();
    // An empty set rules nothing out; once it has entries, a family missing from it leaves Space
    // alone.
    if (!withImages.isEmpty() && !withImages.contains(font->familyName)) {
        return false;
    }
    openCovers(*font);
    // The covers are looked up asynchronously, so Space counts as used even if none turn up.
    return true;
}

void CoverQuickLookSpaceHandler::openCovers(const Font& font)
{
    // The answer may arrive after the model is gone, so the callback holds a guarded pointer and
    // checks it. An empty list opens nothing.
    QPointer<FontLibraryViewModel> model(&m_model);
    FontImagesCache::shared().coverURLs(m_model.coverLookup(font), &m_model,
                                        [model](const QList<QUrl>& urls) {
                                            if (model && !urls.isEmpty()) {
                                                model->openCoverLightbox(urls, 0);
                                            }
                                        });
}

bool CoverQuickLookSpaceHandler::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends a key press to the native window object before the widget. Counting both would
    // handle one press twice and could close what it had just opened.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // A held Space does not toggle the viewer over and over: repeats are swallowed while it is
    // open, except on one of its buttons, and otherwise pass on unhandled.
    if (key->isAutoRepeat()) {
        return key->key() == Qt::Key_Space && m_model.coverLightbox().has_value() &&
               !qobject_cast<const LightboxButton*>(QApplication::focusWidget());
    }
    return handleKeyDown(key->key(), key->modifiers());
}

} // namespace vantyr
