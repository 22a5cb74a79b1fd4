#include "ui/kit/Icons.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace vantyr::Icons {

namespace {
QString pathFor(const QString& name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QPixmap render(const QString& name, const QColor& tint, const QSize& size, qreal devicePixelRatio);
} // namespace

bool exists(const QString& name)
{
    return QFile::exists(pathFor(name));
}

QIcon icon(const QString& name)
{
    // One icon per image: a new one would parse its SVG again, and the pictures an icon renders
    // are kept under that icon only. Never freed: icons may be asked for while the program ends.
    static auto* icons = new QHash<QString, QIcon>();
    auto found = icons->constFind(name);
    if (found == icons->constEnd()) {
        found = icons->insert(name, QIcon(pathFor(name)));
    }
    return *found;
}

QPixmap tinted(const QString& name, const QColor& tint, const QSize& size, qreal devicePixelRatio)
{
    // Buttons draw their symbols on every paint: each is rendered from its SVG once.
    const QString key = QStringLiteral("vantyr-icon/%1/%2/%3x%4@%5")
                            .arg(name, tint.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QPixmap pixmap = render(name, tint, size, devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {
QPixmap render(const QString& name, const QColor& tint, const QSize& size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(pathFor(name));
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Keep the aspect ratio, centred, as a template image is drawn.
    QSizeF box = QSizeF(renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - box.width()) / 2, (size.height() - box.height()) / 2,
                        box.width(), box.height());
    renderer.render(&p, target);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), tint);
    return pixmap;
}
} // namespace

QIcon tintedIcon(const QString& name, const QColor& tint)
{
    QIcon result;
    for (int side : {16, 24, 32, 48}) {
        result.addPixmap(tinted(name, tint, QSize(side, side)));
    }
    return result;
}

void showTinted(QLabel* label, const QString& name, Palette::Token tint, const QSize& size)
{
    Theme::follow(label, [label, name, tint = std::move(tint), size] {
        label->setPixmap(tinted(name, tint(label), size, label->devicePixelRatioF()));
    });
}

void showTinted(QAbstractButton* button, const QString& name, Palette::Token tint)
{
    Theme::follow(button, [button, name, tint = std::move(tint)] {
        button->setIcon(tintedIcon(name, tint(button)));
    });
}

QIcon appIcon()
{
    return icon(QStringLiteral("vantyr"));
}

} // namespace vantyr::Icons
