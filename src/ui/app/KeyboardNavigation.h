#pragma once

#include "library/FontLibraryViewModel.h"
#include "library/KeyboardZone.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace vantyr {

// What the arrow-key monitors need of the window's library model.
class KeyboardNavigationTarget {
public:
    virtual ~KeyboardNavigationTarget() = default;
    virtual double keyboardSidebarWidth() const = 0;
    virtual void setKeyboardSidebarWidth(double width) = 0;
    virtual KeyboardZone keyboardZone() const = 0;
    virtual void setKeyboardZone(KeyboardZone zone) = 0;
    virtual bool isCoverLightboxOpen() const = 0;
    virtual bool hasExpandedFamily() const = 0;
    virtual bool isListViewMode() const = 0;
    virtual bool moveSidebarSelection(ArrowDirection direction) = 0;
    virtual bool moveGridSelection(ArrowDirection direction) = 0;
};

// The window's library model as the monitors see it. While the cover viewer is open it holds
// the keys.
class LibraryNavigationTarget : public KeyboardNavigationTarget {
public:
    explicit LibraryNavigationTarget(FontLibraryViewModel& model)
        : m_model(model)
    {}
    double keyboardSidebarWidth() const override { return m_model.keyboardSidebarWidth(); }
    void setKeyboardSidebarWidth(double width) override { m_model.setKeyboardSidebarWidth(width); }
    KeyboardZone keyboardZone() const override { return m_model.keyboardZone(); }
    void setKeyboardZone(KeyboardZone zone) override { m_model.setKeyboardZone(zone); }
    bool isCoverLightboxOpen() const override { return m_model.coverLightbox().has_value(); }
    bool hasExpandedFamily() const override { return m_model.expandedFamily().has_value(); }
    bool isListViewMode() const override { return m_model.viewMode() == ViewMode::list; }
    bool moveSidebarSelection(ArrowDirection direction) override
    {
        return m_model.moveSidebarSelection(direction);
    }
    bool moveGridSelection(ArrowDirection direction) override
    {
        return m_model.moveGridSelection(direction);
    }

private:
    FontLibraryViewModel& m_model;
};

// Lets the arrow keys walk the sidebar or the font cards with no control focused. While
// installed it sees every mouse press and key press of the program: a click records which area
// was clicked last (left of the sidebar's width: the sidebar), and a bare arrow key becomes a
// move of the model, swallowed only when the model handled it.
class KeyboardNavigationMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr double sidebarZoneMinimumWidth = 110;

    explicit KeyboardNavigationMonitor(QObject* parent = nullptr);
    ~KeyboardNavigationMonitor() override;

    void setTarget(KeyboardNavigationTarget* target);
    KeyboardNavigationTarget* target() const { return m_target; }
    // Keeps the model's copy of the sidebar width current.
    void setSidebarWidth(double width);

    // Installing twice adds nothing.
    void installMonitors();
    void removeMonitors();
    bool isInstalled() const { return m_installed; }

    // Panels and dialogs, the About window and settings windows keep their keys and clicks.
    static bool isNavigableWindow(const QWidget* window);

    // The two handlers; true means the event was consumed.
    void handleMousePress(const QMouseEvent* event, QWidget* receiver);
    bool handleKeyPress(const QKeyEvent* event, const QWidget* receiver);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardNavigationTarget* m_target = nullptr;
    double m_sidebarWidth = 0;
    bool m_installed = false;
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    QPointer<QWidget> m_lastReceiver;
};

} // namespace vantyr
