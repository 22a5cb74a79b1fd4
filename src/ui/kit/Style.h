#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <functional>

class QPainter;
class QPainterPath;
class QRectF;
class QWidget;
class QVariantAnimation;

namespace vantyr {

// The colour tokens every screen draws with. Tokens that follow the appearance take the widget
// they are drawn for (nullptr: the application); the appearance is the one the theme applied to
// the whole program, never read back from a widget's palette, which may hold a colour of its own.
namespace Palette {
bool isDark(const QWidget* widget = nullptr);

// A colour of the appearance for the widget it is given, as the tokens below are.
using Token = std::function<QColor(const QWidget*)>;
// Sets `roles` of `widget`'s own palette to `token`'s colour for it, now and after every change
// of its palette: a theme change reaches every widget so, and a colour set once would keep the
// other scheme's. A later pin of the same role replaces the earlier one.
void pin(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, Token token);

QColor label(const QWidget* w = nullptr);
QColor secondaryLabel(const QWidget* w = nullptr);
QColor tertiaryLabel(const QWidget* w = nullptr);
QColor quaternaryLabel(const QWidget* w = nullptr);
QColor windowBackground(const QWidget* w = nullptr);
QColor controlBackground(const QWidget* w = nullptr);
QColor textBackground(const QWidget* w = nullptr);
QColor separator(const QWidget* w = nullptr);
QColor selectedContentBackground(const QWidget* w = nullptr);
QColor controlFill(const QWidget* w = nullptr);
// The hairline around fields, boxes and secondary buttons: it gives a light fill on the light
// window its edge.
QColor controlHairline(const QWidget* w = nullptr);
QColor accent(const QWidget* w = nullptr);
QColor accentWash(const QWidget* w = nullptr);
QColor accentGreen();
QColor activeGreen();
QColor favoriteRed();
QColor destructiveRed();
QColor badgeFill(const QWidget* w = nullptr);
QColor badgeStroke(const QWidget* w = nullptr);
QColor borderGray(const QWidget* w = nullptr);
QColor trackGray(const QWidget* w = nullptr);
QColor tickGray(const QWidget* w = nullptr);
QColor contentBackgroundLight();
QColor contentBackgroundDark();
QColor contentBackground(const QWidget* w = nullptr);
QColor surfaceLight();
QColor surfaceDark();
QColor raisedFillLight();
QColor raisedFillDark();
QColor previewTextOnLight();
QColor previewTextOnDark();
QColor previewMuted(const QWidget* w = nullptr);
QColor previewPlaceholder(const QWidget* w = nullptr);
QColor sidebarMuted(const QWidget* w = nullptr);
QColor chooserMuted(const QWidget* w = nullptr);
QColor lockedIcon(const QWidget* w = nullptr);
} // namespace Palette

// Shapes every surface of the program is cut to.
namespace Shapes {
// A rounded rectangle whose corners bend with continuous curvature (no kink where the straight
// edge meets the curve): each corner is a superellipse that starts about 1.53 `radius` from the
// corner, as wide-looking as a circular corner of `radius`. A radius too large for the
// rectangle is made as large as fits, which gives a capsule.
QPainterPath continuousRect(const QRectF& rect, double radius);
} // namespace Shapes

// The ring around whatever the keyboard has reached: the accent colour at half strength, two
// pixels wide, just inside `rect` and cut to its continuous corners; a radius of half the
// rectangle's short side or more gives a capsule with round ends.
namespace FocusRing {
void draw(QPainter& painter, const QRectF& rect, double radius, const QWidget* w = nullptr);
// The ring of a control filled with the accent colour, on which the accent ring would not show:
// white, as the control's label is, two pixels inside its edge. A control filled with another
// strong colour passes its label's colour.
void drawOnAccent(QPainter& painter, const QRectF& rect, double radius,
                  const QColor& colour = QColor(255, 255, 255, 210));
} // namespace FocusRing

// Animations that the reduce-motion setting turns into jumps. Motion is reduced when the desktop
// asks for it (GNOME's "enable-animations" off) or the preference "reduceMotion" is set;
// VANTYR_REDUCE_MOTION=1 or 0 overrides both (tests).
namespace Motion {
bool reduceMotion();
QEasingCurve easeOut();
QEasingCurve easeIn();
QEasingCurve easeInOut();
// Runs `apply` from `from` to `to` over `ms` with `curve`, or applies `to` at once when motion
// is reduced. A newer animation under the same owner and name replaces a running one.
void animate(QObject* owner, const char* name, double from, double to, int ms,
             const QEasingCurve& curve, std::function<void(double)> apply);
} // namespace Motion

// The system's monospaced font, its family named as fontconfig matches it. The system names it by
// an alias of fontconfig's ("monospace"), which is not a family of Qt's list: to find the face,
// Qt sorts every installed font for the alias's fallbacks and takes the first, ~10 ms the first
// time a text is measured in it. The family fontconfig matches first is that same face, and
// named, it is found at once.
namespace SystemFonts {
QFont monospaced();
} // namespace SystemFonts

// The application theme from "appTheme" ("System", "Light", "Dark") applied to the whole program.
namespace Theme {
enum class AppTheme { system, light, dark };
AppTheme current();
QString rawValue(AppTheme theme);
void apply();
// Runs `restyle` now and after every change of `widget`'s palette (a theme change reaches every
// widget so): for what a widget keeps in a colour of the appearance, such as a tinted picture.
void follow(QWidget* widget, std::function<void()> restyle);
} // namespace Theme

enum class ButtonSize { small, medium, large };

// The four shared button looks. Hover and press are tracked per button; a press scales the
// button to 0.96. A disabled button is drawn at half strength and takes no hover; the keyboard's
// focus rings it.
class StyledButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, chip, subtleChip };

    StyledButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    void setButtonSize(ButtonSize size);
    ButtonSize buttonSize() const { return m_size; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    double pressScale() const { return m_scale; }

    // The fill opacity the style uses for the current hover and press state.
    double backgroundOpacity() const;
    QColor foregroundColor() const;
    QColor backgroundColor() const;
    QFont labelFont() const;

    QSize sizeHint() const override;

    static int heightFor(ButtonSize size);
    static int horizontalPaddingFor(ButtonSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setPressedLook(bool pressed);

    Kind m_kind;
    ButtonSize m_size = ButtonSize::medium;
    bool m_active = false;
    bool m_hovered = false;
    double m_scale = 1.0;
};

} // namespace vantyr
