#pragma once

#include "fonts/CoverFiles.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace vantyr {

class FontLibraryViewModel;

// A round translucent button of the viewer: a white symbol on a white circle that brightens
// under the pointer.
class LightboxButton : public QAbstractButton {
    Q_OBJECT
public:
    LightboxButton(const QString& iconName, int side, int iconSide, QWidget* parent);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_iconName;
    int m_side;
    int m_iconSide;
    bool m_hovered = false;
};

// The full-window cover viewer: the covers of one family, one at a time, large, over a dimmed
// window, with arrows, position dots and a close button. It shows the library model's
// coverLightbox; stepping (arrows, Left and Right, the scroll wheel) replaces it, and closing
// (the close button, Escape, a click on the backdrop or the image, Space, or a dismiss request)
// fades the layer out and clears it 0.24 s later, which removes the viewer. While it shows, the
// keyboard stays in it: Tab and Shift+Tab go round its close, previous and next buttons.
class CoverLightboxView : public QWidget {
    Q_OBJECT
public:
    static constexpr int closeDelayMs = 240;
    static constexpr double scrollThreshold = 25;

    CoverLightboxView(FontLibraryViewModel& model, QWidget* parent);
    ~CoverLightboxView() override;

    // The model's state, or while it is being cleared the last one shown.
    std::optional<CoverLightboxState> displayedState() const;
    void step(int delta);
    void dismiss();
    // One wheel event's deltas (already multiplied by the factor for its device).
    void handleScroll(double dx, double dy);
    double scrollAccumulator() const { return m_scrollAccumulator; }

    bool isClosing() const { return m_isClosing; }
    // The close waits for the fade; an opening in the meantime calls it off.
    bool isClosePending() const { return m_closeWork.isActive(); }
    bool isLayerVisible() const { return m_layerVisible; }
    // How far the layer has faded in: 1 once it stands over the window.
    double layerOpacity() const { return m_layerOpacity; }
    const QImage& currentImage() const { return m_currentImage; }
    // Where the image is drawn, in the viewer's coordinates (empty without an image).
    QRectF imageRect() const;
    LightboxButton* previousButton() const { return m_previous; }
    LightboxButton* nextButton() const { return m_next; }
    LightboxButton* closeButton() const { return m_close; }
    // The rectangles of the position dots.
    QList<QRectF> dotRects() const;

Q_SIGNALS:
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stateChanged();
    void loadCurrentImage();
    void showImage(const QImage& image);
    void placeButtons();
    void fadeLayer(bool visible, int ms);
    QString imageTaskKey() const;
    // Close, previous and next, those that show, in the order Tab takes them.
    QList<LightboxButton*> tabStops() const;
    void tabAmongButtons(bool forward);

    FontLibraryViewModel& m_model;
    QImage m_currentImage;
    QPixmap m_scaled;
    qint64 m_scaledKey = 0;
    bool m_hasAppeared = false;
    double m_entrance = 0;
    double m_imageFade = 1;
    QImage m_previousImage;
    double m_scrollAccumulator = 0;
    std::optional<CoverLightboxState> m_lastState;
    bool m_layerVisible = false;
    double m_layerOpacity = 0;
    bool m_isClosing = false;
    QTimer m_closeWork;
    QString m_loadKey;
    quint64 m_loadGeneration = 0;
    double m_dotsPosition = 0;
    LightboxButton* m_previous = nullptr;
    LightboxButton* m_next = nullptr;
    LightboxButton* m_close = nullptr;

    friend class LightboxButton;
};

// Space as a quick look, for one main window: Space opens the covers of the selected font's
// family at the first cover, and Space again closes the viewer (on a button of the viewer that
// the keyboard reached, Space presses that button instead). It lets the key pass in text
// fields, dialogs and settings windows, with a modifier, or when no font is selected.
class CoverQuickLookSpaceHandler : public QObject {
    Q_OBJECT
public:
    CoverQuickLookSpaceHandler(FontLibraryViewModel& model, QWidget* window);
    ~CoverQuickLookSpaceHandler() override;

    void installMonitor();
    void removeMonitor();
    // True when the key was used.
    bool handleKeyDown(int key, Qt::KeyboardModifiers modifiers);
    static bool acceptsSpaceKey(const QWidget* window);
    void openCovers(const Font& font);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FontLibraryViewModel& m_model;
    QPointer<QWidget> m_window;
    bool m_installed = false;
};

} // namespace vantyr
