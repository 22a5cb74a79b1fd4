/*
 * Draws a set of cover images one at a time, cross-fading between them, and picks the cover from
 * the pointer's horizontal position. A pointer move updates the index, starts the dots moving and
 * asks for the image, which comes from the cache at once or from a load that finishes later. Both
 * ways end in `setImage`, which keeps the outgoing cover for the fade and repaints. The index
 * therefore changes before the picture does, and a click opens the cover at the index even if its
 * image is still loading.
 */
#include "ui/detail/FontCoversSection.h"

#include "library/FontImagesCache.h"
#include "system/Localization.h"
#include "ui/detail/DetailStyle.h"
#include "ui/kit/Style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace vantyr {

CoverCarousel::CoverCarousel(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("coverCarousel"));
    // Without tracking, move events arrive only while a mouse button is held, and hovering would
    // not change the cover.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab but not by clicking, so a click on a cover does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(L("Covers"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_urls.isEmpty() && onOpen) {
            onOpen(m_urls, m_currentIndex);
        }
    });
}

int CoverCarousel::heightForWidth(int width) const
{
    return int(std::lround(width * aspect));
}

QSize CoverCarousel::sizeHint() const
{
    // Before the first layout there is no width to go by; 280 then gives a height of 202.
    const int w = width() > 0 ? width() : 280;
    return {w, heightForWidth(w)};
}

void CoverCarousel::setImageURLs(const QList<QUrl>& urls)
{
    // Setting the same list again keeps the cover the user is on instead of going back to the
    // first.
    if (urls == m_urls) {
        return;
    }
    m_urls = urls;
    m_currentIndex = 0;
    m_dotsPosition = 0;
    m_currentImage = QImage();
    m_previousImage = QImage();
    m_scaler.clear();
    // Raised even for an empty list, so that a first cover still loading for the earlier list is
    // dropped when it arrives.
    const quint64 generation = ++m_loadGeneration;
    setAccessibleDescription(urls.isEmpty() ? QString()
                                            : Lf("Cover %d of %d", 1, int(urls.size())));
    update();
    if (urls.isEmpty()) {
        return;
    }
    FontImagesCache::shared().image(urls.first(), maxPixelSize, QString(), this,
                                    [this, generation](const QImage& image) {
                                        if (generation != m_loadGeneration) {
                                            return;
                                        }
                                        setImage(image, true);
                                    });
}

// The clamp catches a pointer on or past either edge: with 3 covers over a width of 300, x = 250
// gives 2, and x = 300 would give 3 but is held at 2.
int CoverCarousel::indexForPointer(double x, double width, int count)
{
    if (count <= 0 || width <= 0) {
        return -1;
    }
    const double strip = width / count;
    return std::clamp(int(std::trunc(x / strip)), 0, count - 1);
}

void CoverCarousel::updateIndexForPointer(double x)
{
    if (m_urls.size() < 2) {
        return;
    }
    const int index = indexForPointer(x, width(), int(m_urls.size()));
    if (index < 0 || index == m_currentIndex) {
        return;
    }
    // Starts from where the dots stand now, possibly between two covers, so a quick change of
    // direction does not make them jump.
    const double from = m_dotsPosition;
    m_currentIndex = index;
    setAccessibleDescription(Lf("Cover %d of %d", index + 1, int(m_urls.size())));
    Motion::animate(this, "dots", from, index, 150, Motion::easeOut(), [this](double v) {
        m_dotsPosition = v;
        update();
    });
    showImage(index);
}

// Leaves `m_currentIndex` alone, so the caller sets it first: a cover that has to be loaded is
// shown only if its index is still the current one when it arrives.
void CoverCarousel::showImage(int index)
{
    if (index < 0 || index >= m_urls.size()) {
        return;
    }
    const QUrl url = m_urls.at(index);
    const QImage cached =
        FontImagesCache::shared().cachedImage(FontImagesCache::imageKey(url, QString()));
    if (!cached.isNull()) {
        setImage(cached, true);
        return;
    }
    FontImagesCache::shared().image(url, maxPixelSize, QString(), this,
                                    [this, index](const QImage& image) {
                                        if (m_currentIndex == index) {
                                            setImage(image, true);
                                        }
                                    });
}

// The first cover has no predecessor and fades in over the empty area's fill. `imageShown` is
// emitted as the fade starts, not when it ends.
void CoverCarousel::setImage(const QImage& image, bool animate)
{
    m_previousImage = m_currentImage;
    m_currentImage = image;
    m_scaler.setShownImages({m_currentImage, m_previousImage});
    const bool fade = animate && !Motion::reduceMotion();
    // The fade starts from the cover shown so far: the frame painted before the animation's
    // first step must not show the new cover whole and then go back to the old one.
    m_fade = fade ? 0.0 : 1.0;
    Motion::animate(this, "image", m_fade, 1.0, fade ? 180 : 0, Motion::easeOut(),
                    [this](double v) {
                        m_fade = v;
                        update();
                    });
    update();
    Q_EMIT imageShown();
}

void CoverCarousel::drawCover(QPainter& painter, const QImage& image)
{
    const QPixmap pixmap = m_scaler.pixmap(image, size());
    if (!pixmap.isNull()) {
        painter.drawPixmap(rect(), pixmap);
    }
}

void CoverCarousel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.setClipPath(shape);
    painter.fillRect(rect(), DetailStyle::coverAreaFill(this));
    // Halfway through the fade both covers are drawn at 0.5, the new one over the old, so a
    // quarter of the fill colour shows through.
    if (!m_previousImage.isNull() && m_fade < 1.0) {
        painter.setOpacity(1.0 - m_fade);
        drawCover(painter, m_previousImage);
    }
    if (!m_currentImage.isNull()) {
        painter.setOpacity(m_fade);
        drawCover(painter, m_currentImage);
    }
    // Back to full opacity, or the page dots would fade along with the cover.
    painter.setOpacity(1.0);
    const int n = int(m_urls.size());
    if (n >= 2) {
        constexpr double dot = 6;
        constexpr double gap = 6;
        // Three dots take 3 * 6 + 2 * 6 = 30, and 8 of padding at each end makes the bar 46 wide.
        const double barWidth = n * dot + (n - 1) * gap + 16;
        const double barHeight = dot + 8;
        const QRectF bar((width() - barWidth) / 2, height() - 12 - barHeight, barWidth, barHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 64));
        painter.drawRoundedRect(bar, barHeight / 2, barHeight / 2);
        for (int i = 0; i < n; ++i) {
            const QRectF circle(bar.left() + 8 + i * (dot + gap), bar.top() + 4, dot, dot);
            // Brightness passes from dot to dot as the position moves: at 0.25 the first dot has
            // an opacity of about 0.86 and the second about 0.59, while the others stay at 0.45.
            const double nearness = std::max(0.0, 1.0 - std::abs(m_dotsPosition - i));
            painter.setBrush(QColor(0, 0, 0, 89));
            painter.drawEllipse(circle.translated(0, 1));
            painter.setBrush(QColor::fromRgbF(1, 1, 1, float(0.45 + 0.55 * nearness)));
            painter.drawEllipse(circle);
        }
    }
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accent(this), 2));
        // Inset by half the pen's width, so the whole stroke lies inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
}

void CoverCarousel::mouseMoveEvent(QMouseEvent* event)
{
    updateIndexForPointer(event->position().x());
    QAbstractButton::mouseMoveEvent(event);
}

FontCoversSection::FontCoversSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("coversSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(DetailStyle::header(L("Covers"), this));
    m_carousel = new CoverCarousel(this);
    layout->addWidget(m_carousel);
}

} // namespace vantyr
