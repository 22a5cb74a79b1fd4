#pragma once

#include "ui/detail/CoverScaler.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace vantyr {

// The image area of the covers carousel: one cover at a time, filling the area (cropped, aspect
// kept), with page dots. Moving the pointer across it shows the cover under the pointer (the
// area is cut into one vertical strip per cover); a click opens the full-window viewer, and so do
// Space and Return on the carousel the keyboard reached (the viewer's arrows step the covers).
class CoverCarousel : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int maxPixelSize = 1024;
    static constexpr double aspect = 0.72;

    explicit CoverCarousel(QWidget* parent = nullptr);

    void setImageURLs(const QList<QUrl>& urls);
    const QList<QUrl>& imageURLs() const { return m_urls; }
    int currentIndex() const { return m_currentIndex; }
    const QImage& currentImage() const { return m_currentImage; }
    // How far the current cover has faded in over the one before it (1 when it is shown whole).
    double fade() const { return m_fade; }
    const CoverScaler& scaler() const { return m_scaler; }
    // The cover for a pointer at `x` over `width`, or -1 when nothing changes.
    static int indexForPointer(double x, double width, int count);
    void updateIndexForPointer(double x);
    void showImage(int index);

    std::function<void(const QList<QUrl>&, int)> onOpen;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setImage(const QImage& image, bool animate);
    void drawCover(QPainter& painter, const QImage& image);

    QList<QUrl> m_urls;
    int m_currentIndex = 0;
    QImage m_currentImage;
    QImage m_previousImage;
    double m_fade = 1.0;
    double m_dotsPosition = 0;
    quint64 m_loadGeneration = 0;
    CoverScaler m_scaler{this};
};

// The "Covers" section of the detail panel: its title above the carousel.
class FontCoversSection : public QWidget {
    Q_OBJECT
public:
    explicit FontCoversSection(QWidget* parent = nullptr);
    CoverCarousel* carousel() const { return m_carousel; }

private:
    CoverCarousel* m_carousel = nullptr;
};

} // namespace vantyr
