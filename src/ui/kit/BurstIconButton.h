#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <array>

namespace vantyr {

// The favourite / activation toggle of font cards and family rows: a 28 x 28 button with a
// 15 x 15 template icon. Every press pulses the icon to 1.3 and back and sends six dots flying
// out of its centre, then calls the toggle. The caller owns the state and flips it itself.
class BurstIconButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Particle {
        double angle;    // degrees, 0 = right, 90 = down
        double distance; // points
        double delay;    // seconds
    };
    static const std::array<Particle, 6>& particles();

    BurstIconButton(const QString& iconBase, const QString& iconActive, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setColors(const QColor& activeColor, const QColor& inactiveColor);

    int burstID() const { return m_burstID; }
    double iconScale() const { return m_iconScale; }
    QString currentIconName() const { return m_active ? m_iconActive : m_iconBase; }
    QColor currentTint() const { return m_active ? m_activeColor : m_inactiveColor; }
    // Offset and opacity of particle i at this moment of the running burst.
    QPointF particleOffset(int i) const;
    double particleOpacity(int i) const;

    QSize sizeHint() const override { return {28, 28}; }

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onPress();
    double particleProgress(int i) const;

    QString m_iconBase;
    QString m_iconActive;
    QColor m_activeColor;
    QColor m_inactiveColor;
    bool m_active = false;
    int m_burstID = 0;
    double m_iconScale = 1.0;
    QTimer m_pulseTimer;
    QTimer m_frameTimer;
    QElapsedTimer m_burstClock;
};

// The chip that follows the pointer while a font card is dragged: a type symbol and a name.
namespace FontDragPreview {
QPixmap render(const QString& name, const QWidget* styleSource = nullptr,
               qreal devicePixelRatio = 1.0);
}

} // namespace vantyr
