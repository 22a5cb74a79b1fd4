#pragma once

#include "settings/KeyboardShortcuts.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace vantyr {

// What one bubble shows: a title, an optional shortcut text and the control's frame in the host.
struct TooltipData {
    QString title;
    std::optional<QString> shortcut;
    QRectF anchor;

    bool operator==(const TooltipData&) const = default;
};

class TooltipBubble;

// The one tooltip bubble of a window, drawn over all of the window's content so that no
// container clips it. The main window content creates one; controls find it through their window.
class TooltipHost : public QObject {
    Q_OBJECT
public:
    explicit TooltipHost(QWidget* content);

    static TooltipHost* forWidget(const QWidget* widget);

    // Placement in a W x H content for a bubble of the last measured size.
    static double bubbleCenterX(double containerWidth, double bubbleWidth, const QRectF& anchor);
    static bool showsBelow(double containerHeight, double bubbleHeight, const QRectF& anchor);

    void publish(const QObject* source, const TooltipData& data);
    void withdraw(const QObject* source);

    std::optional<TooltipData> current() const { return m_current; }
    QSizeF bubbleSize() const { return m_bubbleSize; }
    TooltipBubble* bubble() const { return m_bubble; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    double fadeProgress() const;

    QPointer<QWidget> m_content;
    TooltipBubble* m_bubble = nullptr;
    const QObject* m_source = nullptr;
    std::optional<TooltipData> m_current;
    QSizeF m_bubbleSize;
};

// The painted bubble: title in white, the shortcut at 55 % after it, an arrow at the control.
class TooltipBubble : public QWidget {
    Q_OBJECT
public:
    enum class ArrowEdge { top, bottom };

    explicit TooltipBubble(QWidget* parent);
    void setContent(const QString& title, const std::optional<QString>& shortcut);
    void setArrow(ArrowEdge edge, double offset);
    QSize bodySize() const;
    QString title() const { return m_title; }
    std::optional<QString> shortcut() const { return m_shortcut; }
    ArrowEdge arrowEdge() const { return m_edge; }
    double arrowOffset() const { return m_arrowOffset; }

    static QColor fill();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    std::optional<QString> m_shortcut;
    ArrowEdge m_edge = ArrowEdge::top;
    double m_arrowOffset = 0;
};

// Gives a control a delayed tooltip: after the pointer rests on it for 2 s the host shows the
// title and, for a command, its current shortcut. A press hides it until the pointer leaves.
class Tooltip : public QObject {
    Q_OBJECT
public:
    static Tooltip* attach(QWidget* control, const QString& title,
                           std::optional<ShortcutAction> action = std::nullopt,
                           std::optional<QString> literalShortcut = std::nullopt);

    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }
    std::optional<QString> shortcutText() const;
    bool isVisible() const { return m_visible; }
    bool isSuppressed() const { return m_suppressedUntilExit; }
    // The pointer rests on the control and the bubble will show when the delay ends.
    bool isShowPending() const { return m_showTimer.isActive(); }
    static constexpr int delayMs = 2000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tooltip(QWidget* control, const QString& title, std::optional<ShortcutAction> action,
            std::optional<QString> literalShortcut);
    void entered();
    void left();
    void pressed();
    void disappeared();
    void showNow();
    void setVisible(bool visible);

    QWidget* m_control;
    QString m_title;
    std::optional<ShortcutAction> m_action;
    std::optional<QString> m_literalShortcut;
    bool m_hovered = false;
    bool m_visible = false;
    bool m_suppressedUntilExit = false;
    QTimer m_showTimer;
};

} // namespace vantyr
