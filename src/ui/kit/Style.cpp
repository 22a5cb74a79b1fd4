/*
 * Turns the stored theme preference and the desktop's scheme into the colours, shapes, animations
 * and buttons the interface draws with. Theme::apply gives the application its palette; the colour
 * tokens then choose light or dark from the preference, or from that palette's window colour when
 * the preference is system. A widget that pins colours in its own palette or restyles with the
 * theme does so through one AppearanceBinding child, which sets them again after a palette change.
 * Theme::apply has to run before other code replaces the application's palette, because its first
 * run records the desktop's scheme.
 */
#include "ui/kit/Style.h"

#include "basics/Environment.h"
#include "system/DesktopSettings.h"
#include "system/Preferences.h"
#include "systemfonts/FontFallback.h"
#include "ui/kit/AppStyle.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vantyr {

namespace {

QColor rgb(int r, int g, int b, double a = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}

QPalette widgetPalette(const QWidget* w)
{
    // Without a widget the application's palette stands in, so a null pointer is a valid argument
    // here.
    return w ? w->palette() : QApplication::palette();
}

QColor pick(const QWidget* w, const QColor& light, const QColor& dark)
{
    return Palette::isDark(w) ? dark : light;
}

} // namespace

// ---- Palette ----

bool Palette::isDark(const QWidget*)
{
    // An explicit choice settles the matter without looking at a palette. Only the system setting
    // goes on to the lightness test, where the two schemes are far apart: the dark window rgb(40,
    // 40, 42) has lightness 41, the light one 246, and the limit is 128.
    switch (Theme::current()) {
    case Theme::AppTheme::dark:
        return true;
    case Theme::AppTheme::light:
        return false;
    case Theme::AppTheme::system:
        break;
    }
    // The scheme `Theme::apply` gave the program. A widget's own palette can hold a colour that
    // was pinned for the other scheme (the window's background among them), which would keep it
    // there.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

namespace {
// What a widget keeps in colours of the appearance: the palette roles pinned to tokens and the
// restyles that follow the theme, set again whenever its palette changes.
class AppearanceBinding : public QObject {
public:
    // Finds the widget's binding among its direct children or makes it, so that pins and restyles
    // from separate calls share one event filter. The class has no Q_OBJECT and qobject_cast can't
    // recognise it: the object name alone makes the static_cast valid, so no other child may carry
    // that name.
    static AppearanceBinding* of(QWidget* widget)
    {
        for (QObject* child : widget->children()) {
            if (child->objectName() == name()) {
                return static_cast<AppearanceBinding*>(child);
            }
        }
        return new AppearanceBinding(widget);
    }

    void pin(std::initializer_list<QPalette::ColorRole> roles, const Palette::Token& token)
    {
        for (QPalette::ColorRole role : roles) {
            auto same = [role](const auto& pinned) { return pinned.first == role; };
            // Pinning a role again replaces its token, so each role has one entry and the latest
            // pin counts.
            m_roles.erase(std::remove_if(m_roles.begin(), m_roles.end(), same), m_roles.end());
            m_roles.emplace_back(role, token);
        }
        applyRoles();
    }

    void follow(std::function<void()> restyle)
    {
        m_restyles.push_back(std::move(restyle));
        // The first run happens at once, so the caller needn't style the widget separately.
        // Nothing removes a restyle again: each call adds one that stays for the life of the
        // widget.
        m_restyles.back()();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Roles go first, so that a restyle reading the widget's palette finds the pinned colours
        // in it. A restyle that changes this widget's palette brings another palette change in
        // here before the loop goes on; it must therefore settle on the same colours when it runs
        // again.
        if (event->type() == QEvent::PaletteChange && !m_applying) {
            applyRoles();
            for (const std::function<void()>& restyle : m_restyles) {
                restyle();
            }
        }
        // The event is only observed; the widget still gets it.
        return false;
    }

private:
    explicit AppearanceBinding(QWidget* widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(name());
        widget->installEventFilter(this);
    }

    static QString name() { return QStringLiteral("vantyrAppearanceBinding"); }

    void applyRoles()
    {
        const QPalette current = m_widget->palette();
        QPalette pinned = current;
        for (const auto& [role, token] : m_roles) {
            // Without a colour group this sets the active, inactive and disabled colours alike, so
            // a pinned role looks the same in all three.
            pinned.setColor(role, token(m_widget));
        }
        // Comparing palettes compares colours only; the resolve mask tells which roles the widget
        // sets for itself. A role pinned to the very colour it inherits still has to get its mark,
        // or it would go on following the parent's palette.
        if (pinned == current && pinned.resolveMask() == current.resolveMask()) {
            return;
        }
        // Its own change comes back as a palette change, with nothing left to set.
        m_applying = true;
        // The palette change arrives during this call, which is why the flag is raised just around
        // it: the filter then skips both the roles and the restyles.
        m_widget->setPalette(pinned);
        m_applying = false;
    }

    QWidget* m_widget;
    std::vector<std::pair<QPalette::ColorRole, Palette::Token>> m_roles;
    std::vector<std::function<void()>> m_restyles;
    bool m_applying = false;
};
} // namespace

void Palette::pin(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, Token token)
{
    AppearanceBinding::of(widget)->pin(roles, token);
}

// The tokens as a table, one line each: those that follow the appearance give the light colour,
// then the dark one.
#define VANTYR_APPEARANCE_TOKEN(fn, light, dark)                                                   \
    QColor Palette::fn(const QWidget* w)                                                           \
    {                                                                                              \
        return pick(w, light, dark);                                                               \
    }
// These take no widget, since they are the same in both appearances.
#define VANTYR_FIXED_TOKEN(fn, colour)                                                             \
    QColor Palette::fn()                                                                           \
    {                                                                                              \
        return colour;                                                                             \
    }

// Labels and separators carry an alpha instead of a ready-mixed grey, so they take on the surface
// beneath: black at 0.85 over pure white comes out near grey 38, and lighter or darker surfaces
// shift it.
VANTYR_APPEARANCE_TOKEN(label, rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85))
VANTYR_APPEARANCE_TOKEN(secondaryLabel, rgb(0, 0, 0, 0.5), rgb(255, 255, 255, 0.55))
VANTYR_APPEARANCE_TOKEN(tertiaryLabel, rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.25))
VANTYR_APPEARANCE_TOKEN(quaternaryLabel, rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1))
VANTYR_APPEARANCE_TOKEN(windowBackground, rgb(236, 236, 236), rgb(50, 50, 50))
VANTYR_APPEARANCE_TOKEN(controlBackground, rgb(255, 255, 255), rgb(30, 30, 30))
VANTYR_APPEARANCE_TOKEN(textBackground, rgb(255, 255, 255), rgb(30, 30, 30))
VANTYR_APPEARANCE_TOKEN(separator, rgb(0, 0, 0, 0.1), rgb(255, 255, 255, 0.1))
VANTYR_APPEARANCE_TOKEN(selectedContentBackground, rgb(220, 220, 220), rgb(70, 70, 70))
VANTYR_APPEARANCE_TOKEN(controlFill, rgb(245, 245, 245), rgb(58, 58, 60))
VANTYR_APPEARANCE_TOKEN(controlHairline, QColor(0, 0, 0, 40), QColor(255, 255, 255, 36))
VANTYR_APPEARANCE_TOKEN(badgeFill, rgb(255, 255, 255), rgb(35, 35, 37))
VANTYR_APPEARANCE_TOKEN(badgeStroke, rgb(229, 224, 216), rgb(68, 68, 70))
VANTYR_APPEARANCE_TOKEN(borderGray, rgb(222, 222, 222), rgb(64, 64, 66))
VANTYR_APPEARANCE_TOKEN(trackGray, rgb(214, 214, 214), rgb(72, 72, 74))
VANTYR_APPEARANCE_TOKEN(tickGray, rgb(170, 170, 170), rgb(110, 110, 114))
VANTYR_APPEARANCE_TOKEN(contentBackground, contentBackgroundLight(), contentBackgroundDark())
VANTYR_APPEARANCE_TOKEN(previewMuted, grey(0.44), rgb(152, 152, 159))
VANTYR_APPEARANCE_TOKEN(previewPlaceholder, grey(0.65), rgb(108, 108, 112))
VANTYR_APPEARANCE_TOKEN(sidebarMuted, grey(0.35), rgb(152, 152, 159))
VANTYR_APPEARANCE_TOKEN(chooserMuted, rgb(110, 110, 110), rgb(152, 152, 159))
VANTYR_APPEARANCE_TOKEN(lockedIcon, grey(0.55), rgb(120, 120, 128))

VANTYR_FIXED_TOKEN(accentGreen, rgb(168, 214, 62))
VANTYR_FIXED_TOKEN(activeGreen, rgb(163, 217, 2))
VANTYR_FIXED_TOKEN(favoriteRed, rgb(255, 68, 88))
VANTYR_FIXED_TOKEN(destructiveRed, rgb(255, 59, 48))
VANTYR_FIXED_TOKEN(contentBackgroundLight, rgb(251, 251, 251))
VANTYR_FIXED_TOKEN(contentBackgroundDark, rgb(28, 28, 30))
VANTYR_FIXED_TOKEN(surfaceLight, rgb(255, 255, 255))
VANTYR_FIXED_TOKEN(surfaceDark, rgb(35, 35, 37))
VANTYR_FIXED_TOKEN(raisedFillLight, rgb(246, 246, 246))
VANTYR_FIXED_TOKEN(raisedFillDark, rgb(255, 255, 255, 0.12))
VANTYR_FIXED_TOKEN(previewTextOnLight, rgb(39, 39, 39))
VANTYR_FIXED_TOKEN(previewTextOnDark, rgb(229, 229, 231))

#undef VANTYR_APPEARANCE_TOKEN
#undef VANTYR_FIXED_TOKEN

QColor Palette::accent(const QWidget* w)
{
    // Read from the widget's own palette, so a Highlight set on one widget carries through to its
    // focus ring, its wash and its button fill.
    return widgetPalette(w).color(QPalette::Highlight);
}

QColor Palette::accentWash(const QWidget* w)
{
    QColor c = accent(w);
    c.setAlphaF(0.15f);
    return c;
}

// ---- Shapes ----

QPainterPath Shapes::continuousRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    // How far along each edge a corner's curve reaches, as a multiple of the radius, and the
    // exponent of its superellipse; together they put the corner's middle where a circular
    // corner of the same radius has it.
    constexpr double reach = 1.528;
    // For radius 10 the curve reaches 15.28 along each edge. Its middle, at 45 degrees, stops
    // 15.28 * (1 - 0.805) = 2.98 short of each edge, against 2.93 for a circle. Changing one of
    // the two constants alone moves that middle.
    constexpr double exponent = 3.2;
    constexpr int steps = 12;
    // Half the shorter side is the most a corner may take, or neighbouring corners would overlap:
    // radius 10 in a rectangle 200 by 24 reaches 12 instead of 15.28.
    const double extent =
        std::clamp(radius * reach, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    // The rectangle isn't empty here, so this is the case of a zero or negative radius: plain
    // square corners.
    if (extent <= 0) {
        path.addRect(rect);
        return path;
    }
    // The corners clockwise from the top-left one: the centre of each superellipse and the
    // angle of its first point, in quarter turns.
    struct Corner {
        QPointF centre;
        double start;
    };
    const Corner corners[] = {
        {QPointF(rect.left() + extent, rect.top() + extent), 2},
        {QPointF(rect.right() - extent, rect.top() + extent), 3},
        {QPointF(rect.right() - extent, rect.bottom() - extent), 0},
        {QPointF(rect.left() + extent, rect.bottom() - extent), 1},
    };
    bool first = true;
    for (const Corner& c : corners) {
        // Both ends are included, thirteen points to a corner. The straight edges need no code of
        // their own: the line to the next corner's first point draws them.
        for (int i = 0; i <= steps; ++i) {
            // With y growing downwards, two quarter turns point left and three point up. The
            // top-left corner, which starts at 2, thus runs from the left edge round to the top
            // edge, and the next one goes on from there.
            const double t = (c.start + double(i) / steps) * M_PI / 2;
            const double cx = std::cos(t);
            const double sy = std::sin(t);
            // The power is taken of the absolute value and the sign put back afterwards, because a
            // negative base with a fractional exponent gives no number.
            const double x = std::copysign(std::pow(std::abs(cx), 2.0 / exponent), cx);
            const double y = std::copysign(std::pow(std::abs(sy), 2.0 / exponent), sy);
            const QPointF point(c.centre.x() + extent * x, c.centre.y() + extent * y);
            if (first) {
                path.moveTo(point);
                first = false;
            } else {
                path.lineTo(point);
            }
        }
    }
    path.closeSubpath();
    return path;
}

// ---- FocusRing ----

void FocusRing::draw(QPainter& painter, const QRectF& rect, double radius, const QWidget* w)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Palette::accent(w);
    colour.setAlphaF(colour.alphaF() * 0.55f);
    painter.setPen(QPen(colour, 2.0));
    painter.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its path, so moving the path in by 1 puts the ring's outer edge
    // on the rectangle's edge, where the widget doesn't clip it.
    const QRectF ring = rect.adjusted(1, 1, -1, -1);
    const double half = std::min(ring.width(), ring.height()) / 2.0;
    if (radius >= std::min(rect.width(), rect.height()) / 2.0) {
        // Around a capsule (a chip, a round button) the ring is a capsule too, with round ends
        // as the control's own shape has them.
        painter.drawRoundedRect(ring, half, half);
    } else {
        painter.drawPath(Shapes::continuousRect(ring, radius));
    }
    painter.restore();
}

void FocusRing::drawOnAccent(QPainter& painter, const QRectF& rect, double radius,
                             const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The 1.5 wide line covers the band from 2 to 3.5 pixels inside the edge, which leaves 2
    // pixels of the control's fill showing outside it.
    const QRectF ring = rect.adjusted(2.75, 2.75, -2.75, -2.75);
    // The radius shrinks with the inset to keep the ring parallel to the control's outline: radius
    // 8 becomes 5.25. A radius below the inset ends at zero.
    const double inner = std::max(0.0, radius - 2.75);
    if (radius >= std::min(rect.width(), rect.height()) / 2.0) {
        const double half = std::min(ring.width(), ring.height()) / 2.0;
        painter.drawRoundedRect(ring, half, half);
    } else {
        painter.drawPath(Shapes::continuousRect(ring, inner));
    }
    painter.restore();
}

// ---- Motion ----

namespace {
// A preference worked out by `read`, read again only after the store changed. Each call site
// passes its own lambda, and so keeps its own value.
template <typename Read> auto keptPreference(Read read)
{
    using Value = decltype(read(Preferences::shared()));
    struct Kept {
        quint64 generation = 0;
        Value value{};
        // Tells an unfilled cache from one filled while the store's generation was 0.
        bool read = false;
    };
    // One value per lambda type and per thread, so no lock is needed for it. Captured values
    // aren't part of the key: a `read` whose result depends on a capture would get the answer kept
    // for an earlier one.
    static thread_local Kept kept;
    const Preferences& preferences = Preferences::shared();
    // Taken before the value is read. Should the store change in between, the older number is kept
    // and the next call reads again.
    const quint64 generation = preferences.generation();
    if (!kept.read || kept.generation != generation) {
        kept.value = read(preferences);
        kept.generation = generation;
        kept.read = true;
    }
    return kept.value;
}

// The preference "reduceMotion".
bool preferenceReducesMotion()
{
    return keptPreference([](const Preferences& preferences) {
        return preferences.boolValue(QStringLiteral("reduceMotion"));
    });
}
} // namespace

bool Motion::reduceMotion()
{
    // Asked by every animation and every card bound while scrolling: the environment is read
    // without building a string, and the preference again only when the store has changed.
    bool isNumber = false;
    // Exactly 1 or 0 overrides both settings, in either direction. Any other number, or text that
    // is no number, leaves the decision to them.
    const int forced = Environment::intValue("VANTYR_REDUCE_MOTION", &isNumber);
    if (isNumber && forced == 1) {
        return true;
    }
    if (isNumber && forced == 0) {
        return false;
    }
    // Either one is enough to reduce motion; the preference can't switch it back on against the
    // desktop.
    return preferenceReducesMotion() || DesktopSettings::reducesMotion();
}

namespace {
// A cubic Bézier from (0, 0) to (1, 1) through two control points.
QEasingCurve bezier(QPointF first, QPointF second)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(first, second, QPointF(1, 1));
    return c;
}
} // namespace

QEasingCurve Motion::easeOut()
{
    return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve Motion::easeIn()
{
    return bezier(QPointF(0.42, 0), QPointF(1, 1));
}

QEasingCurve Motion::easeInOut()
{
    return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

// Runs `apply` with values between `from` and `to`. An owner has at most one animation for each
// name, kept in a dynamic property: a new call replaces the running one. The caller passes the
// value now on show as `from`, because nothing is taken over from the animation replaced.
void Motion::animate(QObject* owner, const char* name, double from, double to, int ms,
                     const QEasingCurve& curve, std::function<void(double)> apply)
{
    const QByteArray property = QByteArray("_vantyrAnimation_") + name;
    // A running animation is a dynamic property of its owner; most calls find none (a card bound
    // again stops animations that are not there), and looking among the names is cheaper than
    // asking for the property by name.
    if (auto* running = owner->dynamicPropertyNames().contains(property)
                            ? owner->property(property.constData()).value<QVariantAnimation*>()
                            : nullptr) {
        // An animation stopped short of its end doesn't send finished, so the cleanup of that
        // handler is done here by hand. Deletion is deferred because this call may come from the
        // animation's own `apply`.
        running->stop();
        running->deleteLater();
        owner->setProperty(property.constData(), QVariant());
    }
    // Comes after the old animation was stopped; otherwise its next tick would overwrite the end
    // value set here. In this case `apply` runs once, before the function returns.
    if (reduceMotion() || ms <= 0) {
        apply(to);
        return;
    }
    // The owner is both parent and connection context, so destroying it ends the animation and
    // `apply` isn't called for a dead object.
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [apply](const QVariant& v) { apply(v.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, [owner, property, animation] {
        // The last `apply` may have started a new animation under the same name. The property then
        // points to that one and must stay.
        if (owner->property(property.constData()).value<QVariantAnimation*>() == animation) {
            owner->setProperty(property.constData(), QVariant());
        }
        animation->deleteLater();
    });
    owner->setProperty(property.constData(), QVariant::fromValue(animation));
    animation->start();
}

// ---- Theme ----

Theme::AppTheme Theme::current()
{
    // Asked by every colour a card draws with.
    return keptPreference([](const Preferences& preferences) {
        // The comparison is exact and case-sensitive; any other stored text counts as system.
        const QString raw = preferences.stringValue(QStringLiteral("appTheme"));
        return raw == QLatin1String("Light")  ? AppTheme::light
               : raw == QLatin1String("Dark") ? AppTheme::dark
                                              : AppTheme::system;
    });
}

// The counterpart of the parsing in current(), to be changed together with it. "System" has no
// branch there: it reads back correctly because it is neither of the other two.
QString Theme::rawValue(AppTheme theme)
{
    switch (theme) {
    case AppTheme::light:
        return QStringLiteral("Light");
    case AppTheme::dark:
        return QStringLiteral("Dark");
    case AppTheme::system:
        break;
    }
    return QStringLiteral("System");
}

namespace {
// The palette of the program's look, in the light or the dark scheme.
QPalette schemePalette(bool dark)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(role, c); };
    if (dark) {
        set(QPalette::Window, rgb(40, 40, 42));
        set(QPalette::WindowText, rgb(235, 235, 235));
        set(QPalette::Base, rgb(30, 30, 32));
        set(QPalette::AlternateBase, rgb(44, 44, 46));
        set(QPalette::Text, rgb(235, 235, 235));
        set(QPalette::Button, rgb(58, 58, 60));
        set(QPalette::ButtonText, rgb(235, 235, 235));
        set(QPalette::BrightText, rgb(255, 255, 255));
        set(QPalette::Light, rgb(80, 80, 84));
        set(QPalette::Midlight, rgb(64, 64, 68));
        set(QPalette::Mid, rgb(50, 50, 52));
        set(QPalette::Dark, rgb(24, 24, 26));
        set(QPalette::Shadow, rgb(0, 0, 0));
        set(QPalette::ToolTipBase, rgb(33, 33, 36));
        set(QPalette::ToolTipText, rgb(255, 255, 255));
        set(QPalette::PlaceholderText, rgb(140, 140, 145));
        set(QPalette::Highlight, rgb(10, 132, 255));
        set(QPalette::HighlightedText, rgb(255, 255, 255));
        set(QPalette::Link, rgb(64, 156, 255));
        set(QPalette::LinkVisited, rgb(64, 156, 255));
        // Has to follow the calls above, since they fill every colour group, the disabled one
        // included, and would overwrite these greys.
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            p.setColor(QPalette::Disabled, role, rgb(120, 120, 125));
        }
    } else {
        set(QPalette::Window, rgb(246, 246, 246));
        set(QPalette::WindowText, rgb(33, 33, 33));
        set(QPalette::Base, rgb(255, 255, 255));
        set(QPalette::AlternateBase, rgb(244, 245, 245));
        set(QPalette::Text, rgb(33, 33, 33));
        set(QPalette::Button, rgb(245, 245, 245));
        set(QPalette::ButtonText, rgb(33, 33, 33));
        set(QPalette::BrightText, rgb(255, 255, 255));
        set(QPalette::Light, rgb(255, 255, 255));
        set(QPalette::Midlight, rgb(236, 236, 236));
        set(QPalette::Mid, rgb(200, 200, 200));
        set(QPalette::Dark, rgb(160, 160, 160));
        set(QPalette::Shadow, rgb(110, 110, 110));
        set(QPalette::ToolTipBase, rgb(50, 50, 52));
        set(QPalette::ToolTipText, rgb(255, 255, 255));
        set(QPalette::PlaceholderText, rgb(150, 150, 150));
        set(QPalette::Highlight, rgb(0, 122, 255));
        set(QPalette::HighlightedText, rgb(255, 255, 255));
        set(QPalette::Link, rgb(0, 122, 255));
        set(QPalette::LinkVisited, rgb(0, 122, 255));
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            p.setColor(QPalette::Disabled, role, rgb(170, 170, 170));
        }
    }
    return p;
}
} // namespace

QFont SystemFonts::monospaced()
{
    // Worked out at the first call and kept for the whole run. The font database needs the
    // application object, so that call can't come before it exists.
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The two levels answer different questions. An empty outer value means nothing is known
        // ahead, and matchedFamily is asked; a filled outer value with an empty inner one is
        // already an answer, and the font keeps its family.
        std::optional<std::optional<QString>> ahead =
            FontFallback::expectedMatchedFamily(f.family());
        const std::optional<QString> family =
            ahead ? *ahead : FontFallback::matchedFamily(f.family());
        if (family) {
            f.setFamily(*family);
        }
        return f;
    }();
    return font;
}

void Theme::apply()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there is neither a style nor a palette to set.
    if (!app) {
        return;
    }
    // The desktop's own scheme, as its palette gave it before the program set its own.
    static const bool systemIsDark =
        QApplication::palette().color(QPalette::Window).lightness() < 128;
    // Later calls, made when the theme changes, keep the style already installed; the application
    // owns it.
    if (!qobject_cast<AppStyle*>(QApplication::style())) {
        QApplication::setStyle(new AppStyle);
    }
    const AppTheme theme = current();
    // The system setting goes by the recorded scheme, because after the first run the
    // application's palette is the program's own and says nothing about the desktop.
    const bool dark = theme == AppTheme::dark || (theme == AppTheme::system && systemIsDark);
    // A changed palette reaches the widgets as a palette change, which is what sets the bindings'
    // pins and restyles going.
    QApplication::setPalette(schemePalette(dark));
}

// Calls `restyle` right away and again after palette changes of the widget. It is kept as long as
// the widget lives, so whatever it captures must last that long too.
void Theme::follow(QWidget* widget, std::function<void()> restyle)
{
    AppearanceBinding::of(widget)->follow(std::move(restyle));
}

// ---- StyledButton ----

namespace {
struct SizeMetrics {
    int padding;
    int height;
    QFont::Weight weight;
    double pointDelta;
};
// Only the primary and secondary kinds take their measures from here; the chips go by their font's
// height.
SizeMetrics metrics(ButtonSize size)
{
    switch (size) {
    case ButtonSize::small:
        return {12, 28, QFont::Normal, 0};
    case ButtonSize::medium:
        return {16, 36, QFont::Medium, 0};
    case ButtonSize::large:
        return {24, 44, QFont::DemiBold, 1};
    }
    return {16, 36, QFont::Medium, 0};
}
} // namespace

StyledButton::StyledButton(Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind)
{
    setAttribute(Qt::WA_Hover);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // These signals drive the shrinking only; the fill's opacity follows isDown(). Dragging the
    // pointer off a held button also sends released, so the button grows back before the mouse
    // button is let go.
    connect(this, &QPushButton::pressed, this, [this] { setPressedLook(true); });
    connect(this, &QPushButton::released, this, [this] { setPressedLook(false); });
}

int StyledButton::heightFor(ButtonSize size)
{
    return metrics(size).height;
}
int StyledButton::horizontalPaddingFor(ButtonSize size)
{
    return metrics(size).padding;
}

void StyledButton::setButtonSize(ButtonSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

void StyledButton::setActive(bool active)
{
    m_active = active;
    update();
}

void StyledButton::setPressedLook(bool pressed)
{
    // Starts from the scale now on show, not from a fixed end. A button let go at 0.98, halfway
    // into its press, grows from 0.98 to 1.0 without a jump.
    Motion::animate(this, "press", m_scale, pressed ? 0.96 : 1.0, 120, Motion::easeOut(),
                    [this](double v) {
                        m_scale = v;
                        update();
                    });
}

void StyledButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

// Used for measuring in sizeHint() and for drawing in paintEvent(); both must take the font from
// here, or the text wouldn't fit its button.
QFont StyledButton::labelFont() const
{
    QFont f = font();
    switch (m_kind) {
    case Kind::primary:
    case Kind::secondary: {
        const SizeMetrics m = metrics(m_size);
        f.setWeight(m.weight);
        f.setPointSizeF(f.pointSizeF() + m.pointDelta);
        break;
    }
    case Kind::chip:
        f.setWeight(m_active ? QFont::Medium : QFont::Normal);
        break;
    case Kind::subtleChip:
        f.setPointSizeF(f.pointSizeF() - 1);
        f.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
        break;
    }
    return f;
}

// A factor for the fill's own alpha, not a final opacity: paintEvent() multiplies the two. Where
// both states hold, pressed wins over hovered.
double StyledButton::backgroundOpacity() const
{
    const bool pressed = isDown();
    // A button disabled under the pointer keeps the look of one at rest.
    const bool hovered = m_hovered && isEnabled();
    switch (m_kind) {
    case Kind::primary:
        return pressed ? 0.8 : (hovered ? 0.9 : 1.0);
    case Kind::secondary:
        return pressed ? 0.7 : 1.0;
    case Kind::chip:
        if (m_active) {
            return pressed ? 0.8 : (hovered ? 0.9 : 1.0);
        }
        return pressed ? 0.7 : 1.0;
    case Kind::subtleChip:
        if (m_active) {
            return pressed ? 1.0 : 0.85;
        }
        // At rest an inactive subtle chip has no fill at all and shows its text alone; hovering
        // brings the fill in at half strength.
        return pressed ? 0.6 : (hovered ? 0.5 : 0.0);
    }
    return 1.0;
}

QColor StyledButton::backgroundColor() const
{
    switch (m_kind) {
    case Kind::primary:
        return Palette::accent(this);
    case Kind::secondary:
        return Palette::controlFill(this);
    case Kind::chip:
        return m_active ? Palette::accent(this) : Palette::controlFill(this);
    case Kind::subtleChip:
        return m_active ? Palette::selectedContentBackground(this) : Palette::controlFill(this);
    }
    return {};
}

QColor StyledButton::foregroundColor() const
{
    if (m_kind == Kind::primary || (m_kind == Kind::chip && m_active)) {
        return Qt::white;
    }
    // For a disabled button the palette answers from its disabled group, so the text is greyed
    // here before paintEvent() fades the whole button.
    return palette().color(QPalette::ButtonText);
}

QSize StyledButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int textWidth = fm.horizontalAdvance(text());
    switch (m_kind) {
    case Kind::primary:
    case Kind::secondary: {
        const SizeMetrics m = metrics(m_size);
        // Padding counts on both sides: a text 60 wide on a medium button gives 60 + 2 * 16 = 92
        // by 36.
        return {textWidth + 2 * m.padding, m.height};
    }
    case Kind::chip:
        return {textWidth + 24, fm.height() + 8};
    case Kind::subtleChip:
        return {textWidth + 16, fm.height() + 6};
    }
    return QPushButton::sizeHint();
}

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Read from the last step back: the centre moves to the origin, the scale applies there, and
    // the centre returns. At 0.96 a button 100 wide thus draws 96 wide with 2 free on each side,
    // and its layout stays as it was.
    p.translate(r.center());
    p.scale(m_scale, m_scale);
    p.translate(-r.center());

    const bool capsule = m_kind == Kind::chip || m_kind == Kind::subtleChip;
    const double radius = capsule ? r.height() / 2 : 8;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // Disabled: the whole button at half strength, as the standard buttons' panels are.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    QColor fill = backgroundColor();
    // The painter's opacity comes on top of this: an active subtle chip that is disabled ends at
    // 0.85 * 0.5 = 0.425.
    fill.setAlphaF(float(fill.alphaF() * backgroundOpacity()));
    p.fillPath(shape, fill);
    // A faint label-coloured wash marks hover on the neutral styles.
    if (m_hovered && isEnabled() &&
        (m_kind == Kind::secondary || (m_kind == Kind::chip && !m_active))) {
        QColor wash = Palette::label(this);
        wash.setAlphaF(0.05f);
        p.fillPath(shape, wash);
    }
    // The secondary fill is all but the window's own colour: the hairline of the standard
    // buttons gives it its edge.
    if (m_kind == Kind::secondary) {
        QPainterPath edge;
        // Half a pixel in, the 0.75 wide line covers 0.125 to 0.875 from the edge and so stays
        // whole inside the button. The radius gives up the same half pixel.
        const QRectF inside = r.adjusted(0.5, 0.5, -0.5, -0.5);
        edge.addRoundedRect(inside, radius - 0.5, radius - 0.5);
        p.strokePath(edge, QPen(Palette::controlHairline(this), 0.75));
    }
    p.setFont(labelFont());
    p.setPen(foregroundColor());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    p.setOpacity(1.0);
    if (AppStyle::showsFocusRing(this)) {
        // The same condition that makes the text white in foregroundColor(), and the two must stay
        // in step. On an accent fill a ring in the accent colour would hardly show, so the inset
        // ring is drawn there.
        const bool onAccent = m_kind == Kind::primary || (m_kind == Kind::chip && m_active);
        onAccent ? FocusRing::drawOnAccent(p, r, radius) : FocusRing::draw(p, r, radius, this);
    }
}

} // namespace vantyr
