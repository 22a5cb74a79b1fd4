#pragma once

#include <QProxyStyle>
#include <QRectF>

namespace vantyr {

// The program's one look for Qt's standard controls, over Fusion: push buttons in the primary
// (default button) and secondary styles of the program's own buttons, check boxes, radio buttons
// and combo boxes drawn from the colour tokens, overlay scroll bars without arrow buttons,
// rounded menus, and the program's icon in alerts instead of the platform's warning symbols.
// Everything else is Fusion drawn with the palette `Theme::apply` sets. Installed once by
// `Theme::apply`, for the light and the dark scheme alike.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    // Scroll bars are this wide to the pointer; their handle is drawn thinner.
    static constexpr int scrollBarExtent = 12;

    // Whether `widget` has the focus in a window where the keyboard is in use: no ring shows
    // before the first key (in a sheet or an alert, before it opens: `FocusVisibility`), and
    // from then on the ring follows the focus, also where a click moves it (Qt keeps the
    // window's flag). The ring itself is `FocusRing::draw`, for controls that paint themselves
    // as for the standard ones.
    static bool showsFocusRing(const QWidget* widget);
    // Whether Return presses `widget` while it has the focus, as Space does: every button but
    // check boxes and radio buttons.
    static bool pressesOnReturn(const QWidget* widget);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vantyr
