// The gallery card: its views, binding, content, colours, border, layout, painting and reuse.
// Covers are loaded in GalleryCardItemCovers.cpp, clicks, the menu and drags are handled in
// GalleryCardItemActions.cpp, hover and cycling in GalleryCardItemHover.cpp.
#include "ui/cardgrid/GalleryCardItem.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "system/Localization.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/cardgrid/GalleryAccessibility.h"
#include "ui/cards/CardPalette.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cmath>

namespace vantyr {

namespace {
QFont nameFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

QFont countFont()
{
    QFont f = SystemFonts::monospaced();
    f.setPixelSize(10);
    return f;
}

// Sets a button's opacity at once, ending a hover fade that is running: the state the content
// shows wins over the fade's old target.
void settleOpacity(CardIconButton* button, double opacity)
{
    Motion::animate(button, "fade", opacity, opacity, 0, Motion::easeInOut(),
                    [button](double v) { button->setOpacity(v); });
}

// A transparent picture of `size` (in widget pixels, at `ratio`) with `draw` painted on it.
template <typename Draw> QPixmap drawnPixmap(const QSize& size, qreal ratio, Draw draw)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    return QPixmap::fromImage(std::move(image));
}

// A picture that every card of one size and colour draws alike: made by the first card that
// needs it and kept for all of them.
template <typename Draw>
QPixmap sharedPixmap(const QString& key, const QSize& size, qreal ratio, Draw draw)
{
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    pixmap = drawnPixmap(size, ratio, draw);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
} // namespace

// ---- GalleryImageArea

GalleryImageArea::GalleryImageArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("galleryImageArea"));
    // The card paints the covers and answers the pointer over them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

// ---- GalleryCardItem

GalleryCardItem::GalleryCardItem(QWidget* parent)
    : GalleryContainerView(parent)
{
    GalleryAccessibility::install();
    setObjectName(QStringLiteral("galleryCard"));
    setAttribute(Qt::WA_Hover);
    // Moves without a button pressed choose the cover under the pointer.
    setMouseTracking(true);
    buildViews();

    QPointer<GalleryCardItem> self(this);
    onClick = [self](Qt::KeyboardModifiers modifiers, QPoint position) {
        if (self) {
            self->handleClick(modifiers, position, self->clickCount());
        }
    };
    menuProvider = [self]() -> QMenu* { return self ? self->buildMenu() : nullptr; };
    onKeyboardActivate = [self] {
        if (self) {
            self->activateFromKeyboard();
        }
    };
    dragItemProvider = [self]() -> QMimeData* { return self ? self->dragItems() : nullptr; };
    dragImageProvider = [self] { return self ? self->cardSnapshot() : QPixmap(); };
    onImageDrop = [self](const QUrl& url) {
        if (self) {
            self->addDroppedImage(url);
        }
    };
    onDropTargeted = [self](bool targeted) {
        if (self) {
            self->m_isDropTargeted = targeted;
            self->updateBorder();
        }
    };
    onAppearanceChange = [self] {
        if (self) {
            self->refresh();
            self->update();
        }
    };
}

GalleryCardItem::~GalleryCardItem() = default;

void GalleryCardItem::prepareFonts()
{
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    // Each font's engine and the glyphs of digits and letters, drawn where nobody sees them,
    // and the style counts in the interface's language: a script a font has not drawn yet
    // sends it through a sort of every installed font for its fallbacks.
    QImage scratch(160, 40, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    const LocalizationManager& words = LocalizationManager::shared();
    const QStringList samples = {QStringLiteral("Aa Bb 0123456789"), words.localizedStylesCount(1),
                                 words.localizedStylesCount(2), words.localizedStylesCount(5)};
    for (const QFont& font : {nameFont(QApplication::font()), countFont()}) {
        painter.setFont(font);
        for (const QString& sample : samples) {
            painter.drawText(QRectF(scratch.rect()), Qt::AlignLeft | Qt::AlignTop, sample);
        }
        QFontMetricsF(font).elidedText(samples.first(), Qt::ElideRight, 60);
    }
}

void GalleryCardItem::buildViews()
{
    m_imageArea = new GalleryImageArea(this);
    QPointer<GalleryCardItem> self(this);
    m_imageArea->onOpen = [self] {
        if (self) {
            self->openLightbox();
        }
    };
    m_placeholder = new PreviewView(m_imageArea);
    // Many cards show their placeholder at once when the gallery opens, before its covers are
    // known: the previews are drawn on workers.
    m_placeholder->setDrawsOnWorker(true);
    m_placeholder->setObjectName(QStringLiteral("galleryPlaceholder"));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->hide();
    m_favButton = new CardIconButton(this);
    m_favButton->setObjectName(QStringLiteral("favoriteButton"));
    m_actButton = new CardIconButton(this);
    m_actButton->setObjectName(QStringLiteral("activationButton"));
    m_favButton->setOpacity(0);
    m_actButton->setOpacity(0);
    connect(m_favButton, &QAbstractButton::clicked, this, &GalleryCardItem::toggleFav);
    connect(m_actButton, &QAbstractButton::clicked, this, &GalleryCardItem::toggleAct);
    placeViews();
}

QRect GalleryCardItem::imageRect() const
{
    return {0, 0, width(), int(std::floor(imageAspect * width()))};
}

void GalleryCardItem::placeViews()
{
    const QRect image = imageRect();
    m_imageArea->setGeometry(image);
    // The family's preview keeps some air at the sides: a long name fitted to the card's full
    // width would touch its edges.
    m_placeholder->setGeometry(
        QRect(QPoint(), image.size()).adjusted(placeholderInset, 0, -placeholderInset, 0));
    // The buttons sit in the strip under the divider, centred 22 below it, 12 from the right
    // edge and 4 apart.
    const int dividerBottom = image.bottom() + 2;
    const int centre = dividerBottom + 22;
    m_actButton->move(width() - 12 - 28, centre - 14);
    m_favButton->move(width() - 12 - 28 - 4 - 28, centre - 14);
    // The image area is rounded at the card's top corners and square at the divider.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width(), image.height() + cornerRadius * 2), cornerRadius,
                           cornerRadius);
    QPainterPath area;
    area.addRect(image);
    m_imageShape = rounded.intersected(area);
}

void GalleryCardItem::resizeEvent(QResizeEvent* event)
{
    GalleryContainerView::resizeEvent(event);
    placeViews();
    // A hover lift grows the item by as much as it lifts the card: the card itself, and so its
    // look, stays as it is.
    if (m_look.card != cardRect().size() || m_look.image != imageRect() ||
        m_look.nameRoom != nameRoom()) {
        m_lookStale = true;
    }
    // The placeholder's text size follows the shorter side of the image area.
    const QRect image = imageRect();
    const double side = std::min(image.width(), image.height());
    if (std::abs(side - m_lastPlaceholderSide) > 0.5) {
        m_lastPlaceholderSide = side;
        updatePlaceholderPreview();
    }
}

bool GalleryCardItem::isDarkAppearance() const
{
    return Palette::isDark(this);
}

bool GalleryCardItem::isSystemFamily(const FontFamily& family)
{
    return SystemFontFolders::contains(FileURL::path(family.representativeFont().fileURL));
}

bool GalleryCardItem::anyMemberFavorite(const FontFamily& family) const
{
    if (!m_viewModel) {
        return false;
    }
    const QSet<QUrl>& favorites = m_viewModel->favoriteFonts();
    return std::any_of(family.members.begin(), family.members.end(),
                       [&](const Font& member) { return favorites.contains(member.fileURL); });
}

bool GalleryCardItem::anyMemberActivated(const FontFamily& family) const
{
    if (!m_viewModel) {
        return false;
    }
    return std::any_of(family.members.begin(), family.members.end(),
                       [&](const Font& member) { return m_viewModel->isActivated(member); });
}

// ---- Binding

void GalleryCardItem::bind(FontLibraryViewModel* viewModel, const FontFamily& family,
                           bool showsImages)
{
    m_viewModel = viewModel;
    m_family = family;
    m_showsImages = showsImages;
    refresh();
}

void GalleryCardItem::rebind(const FontFamily& family, bool showsImages)
{
    m_family = family;
    m_showsImages = showsImages;
    refresh();
}

void GalleryCardItem::refresh()
{
    applyContent();
}

QString GalleryCardItem::loadKey() const
{
    if (!m_family) {
        return QString();
    }
    // The family's name too: the families of one collection share its font file.
    return FileURL::path(m_family->representativeFont().fileURL) + QLatin1Char('#') +
           m_family->name + QLatin1Char('|') +
           (m_showsImages ? QLatin1String("true") : QLatin1String("false")) + QLatin1Char('|') +
           QString::number(m_viewModel ? m_viewModel->coversVersion() : 0);
}

void GalleryCardItem::applyContent()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    const FontFamily& family = *m_family;
    applyColors();

    const QString name = family.name;
    const QString count =
        LocalizationManager::shared().localizedStylesCount(qlonglong(family.members.size()));
    if (name != m_nameText || count != m_countText) {
        m_nameText = name;
        m_countText = count;
        update(QRect(0, imageRect().bottom(), width(), height()));
    }
    // The palette may have changed with the appearance too.
    m_lookStale = true;

    const bool favorite = anyMemberFavorite(family);
    m_favButton->setIconName(favorite ? QStringLiteral("icon-favorites-fill")
                                      : QStringLiteral("icon-favorites"));
    m_favButton->setTint(favorite ? CardPalette::favorite() : Palette::secondaryLabel(this));
    settleOpacity(m_favButton, m_isHovering || favorite ? 1.0 : 0.0);
    const QString favText = favorite ? L("Remove from favorites") : L("Add to favorites");
    m_favButton->setAccessibleName(favText);
    m_favButton->setToolTip(favText);

    if (isSystemFamily(family)) {
        m_actButton->setIconName(QStringLiteral("lock"));
        m_actButton->setTint(m_isHovering ? Palette::secondaryLabel(this)
                                          : Palette::tertiaryLabel(this));
        m_actButton->setEnabled(false);
        settleOpacity(m_actButton, 1.0);
        m_actButton->setToolTip(L("System font"));
        m_actButton->setAccessibleName(L("System font, cannot be deactivated"));
    } else {
        const bool activated = anyMemberActivated(family);
        m_actButton->setIconName(activated ? QStringLiteral("icon-activated-fill")
                                           : QStringLiteral("icon-activated"));
        m_actButton->setTint(activated ? CardPalette::activated() : Palette::secondaryLabel(this));
        m_actButton->setEnabled(true);
        settleOpacity(m_actButton, m_isHovering || activated ? 1.0 : 0.0);
        const QString actText = activated ? L("Deactivate font") : L("Activate font");
        m_actButton->setToolTip(actText);
        m_actButton->setAccessibleName(actText);
    }

    updatePlaceholderPreview();

    const QString key = loadKey();
    if (key != m_lastTaskKey) {
        m_lastTaskKey = key;
        startCoverLoad();
    }
    updateAccessibility();
}

void GalleryCardItem::applyColors()
{
    // The colours follow the appearance at paint time; the border is worked out here.
    updateBorder();
}

void GalleryCardItem::updateBorder()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    const bool selected =
        m_viewModel->selectedFontIDs().contains(m_family->representativeFont().id());
    QColor color;
    double width = 1;
    if (m_isDropTargeted) {
        color = Palette::accent(this);
        width = 2;
    } else if (selected) {
        color = Palette::accent(this);
        color.setAlphaF(0.7f);
        width = 2;
    } else {
        color = CardPalette::border(isDarkAppearance());
    }
    if (color != m_borderColor || width != m_borderWidth || selected != m_drawnSelected) {
        m_lookStale = true;
        m_borderColor = color;
        m_borderWidth = width;
        m_drawnSelected = selected;
        update();
    }
}

void GalleryCardItem::updateAccessibility()
{
    setAccessibleName(m_nameText);
    setAccessibleDescription(m_countText);
    const int n = m_imageURLs ? int(m_imageURLs->size()) : 0;
    m_imageArea->setAccessibleName(n > 0 ? L("Covers") : L("No covers"));
    m_imageArea->setAccessibleDescription(n > 0 ? Lf("Cover %d of %d", m_currentImageIndex + 1, n)
                                                : QString());
}

void GalleryCardItem::prepareForReuse()
{
    if (m_loadTask) {
        // A load cut short: the next binding loads again, even for the same family.
        ++m_loadGeneration;
        ++m_coverRequest;
        m_loadTask.reset();
        m_lastTaskKey.clear();
    }
    m_isHovering = false;
    m_isDropTargeted = false;
    // A free card keeps no picture of the family it showed.
    keepPictures(0);
    updateBorder();
    applyHover(false, false);
    const bool wasOnFirst = m_currentImageIndex == 0;
    m_currentImageIndex = 0;
    if (!m_loadTask && !wasOnFirst) {
        showImage(0, false);
        rebuildIndicator();
    }
}

// ---- Painting

GalleryCardItem::IndicatorGeometry GalleryCardItem::indicatorGeometry(int count,
                                                                      const QRectF& imageArea)
{
    IndicatorGeometry geometry;
    if (count < 2) {
        return geometry;
    }
    // Dots of 6 with 5 between them and 6 to either end of a 14-high pill, 8 above the
    // image's bottom edge.
    const double barWidth = 11.0 * count + 7;
    const double barHeight = 14;
    geometry.bar = QRectF(imageArea.center().x() - barWidth / 2, imageArea.bottom() - 8 - barHeight,
                          barWidth, barHeight);
    for (int i = 0; i < count; ++i) {
        geometry.dots.append(
            QRectF(geometry.bar.left() + 6 + 11.0 * i, geometry.bar.top() + 4, 6, 6));
    }
    return geometry;
}

double GalleryCardItem::nameRoom() const
{
    // From the text's left edge to 8 px before the favourite button.
    return std::max(0.0, m_favButton->geometry().left() - 8 - 16.0);
}

const GalleryCardItem::Look& GalleryCardItem::look(bool dark)
{
    if (!m_lookStale && m_look.dark == dark && m_look.ratio == devicePixelRatioF()) {
        return m_look;
    }
    m_lookStale = false;
    Look& look = m_look;
    look.dark = dark;
    look.card = cardRect().size();
    look.image = imageRect();
    look.ratio = devicePixelRatioF();
    look.imageShape = m_imageShape;
    look.loading = CardPalette::border(dark);
    look.loading.setAlphaF(look.loading.alphaF() * 0.3f);
    look.divider = CardPalette::border(dark);
    look.nameColor = CardPalette::text(dark);
    look.countColor = Palette::tertiaryLabel(this);
    const QFont name = nameFont(font());
    look.nameRoom = nameRoom();
    look.elidedName = elidedName(name, look.nameRoom);
    look.countText = m_countText;
    look.body = cardBody(QRectF(QPointF(), look.card), dark).toImage();
    look.border = cardBorder(QRectF(QPointF(), look.card), dark).toImage();
    look.blank = cardBlank(look).toImage();
    drawText(look, name, countFont());
    look.key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8|%9")
                   .arg(look.card.width())
                   .arg(look.card.height())
                   .arg(look.ratio)
                   .arg(look.body.cacheKey())
                   .arg(look.border.cacheKey())
                   .arg(look.loading.rgba())
                   .arg(look.divider.rgba())
                   .arg(look.nameColor.rgba())
                   .arg(look.countColor.rgba()) +
               QStringLiteral("|%1x%2|%3|%4|")
                   .arg(look.image.width())
                   .arg(look.image.height())
                   .arg(look.nameRoom)
                   .arg(m_elisions) +
               look.elidedName + QLatin1Char('|') + look.countText;
    return look;
}

void GalleryCardItem::changeEvent(QEvent* event)
{
    GalleryContainerView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        m_lookStale = true;
        update();
    }
}

QImage GalleryCardItem::drawCard(const Look& look, const QImage& cover)
{
    QImage picture = (cover.isNull() ? look.blank : look.body).copy();
    picture.setDevicePixelRatio(look.ratio);
    {
        // Painted through a second image over the same pixels: an image keeps the paint engine
        // it was painted with until it is freed, and the picture is freed on the main thread.
        QImage canvas(picture.bits(), picture.width(), picture.height(), picture.bytesPerLine(),
                      picture.format());
        canvas.setDevicePixelRatio(look.ratio);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!cover.isNull()) {
            paintImageArea(painter, look, cover);
            paintDivider(painter, look);
        }
        painter.drawImage(look.textAt, look.text);
        if (!cover.isNull()) {
            // The border last, over the cover's edge.
            painter.drawImage(QPointF(), look.border);
        }
    }
    return picture;
}

void GalleryCardItem::paintImageArea(QPainter& painter, const Look& look, const QImage& cover)
{
    // The loading tint and the cover, cut to the image area's rounded shape.
    painter.save();
    painter.setClipPath(look.imageShape);
    painter.fillRect(look.image, look.loading);
    if (!cover.isNull()) {
        painter.drawImage(look.image.topLeft(), cover);
    }
    painter.restore();
}

void GalleryCardItem::paintDivider(QPainter& painter, const Look& look)
{
    // Along the image area's bottom edge.
    painter.fillRect(QRectF(0, QRectF(look.image).bottom(), look.card.width(), 1), look.divider);
}

void GalleryCardItem::drawText(Look& look, const QFont& name, const QFont& count)
{
    // The name and the count under the divider, each in its own line's box.
    const double textTop = QRectF(look.image).bottom() + 1 + 7;
    const double nameHeight = QFontMetricsF(name).height();
    const QRectF nameBox(16, textTop, look.nameRoom, nameHeight);
    const QRectF countBox(16, textTop + nameHeight + 1, look.nameRoom,
                          QFontMetricsF(count).height());
    // The piece of the body under both, in whole pixels, so that the text lands on the same
    // pixels as if drawn on the card.
    const QRectF both = nameBox.united(countBox);
    const QRect pixels = QRectF(both.topLeft() * look.ratio, both.size() * look.ratio)
                             .toAlignedRect()
                             .intersected(look.body.rect());
    look.text = look.body.copy(pixels);
    look.text.setDevicePixelRatio(look.ratio);
    look.textAt = QPointF(pixels.topLeft()) / look.ratio;
    if (look.text.isNull()) {
        return;
    }
    // Through a second image over the same pixels, so that the piece carries no paint engine
    // to the workers that draw with it.
    QImage canvas(look.text.bits(), look.text.width(), look.text.height(), look.text.bytesPerLine(),
                  look.text.format());
    canvas.setDevicePixelRatio(look.ratio);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-look.textAt);
    painter.setFont(name);
    painter.setPen(look.nameColor);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop, look.elidedName);
    painter.setFont(count);
    painter.setPen(look.countColor);
    painter.drawText(countBox, Qt::AlignLeft | Qt::AlignTop, look.countText);
}

QImage GalleryCardItem::cardPicture(const QImage& cover, bool dark)
{
    const Look& current = look(dark);
    const QString key = current.key + QLatin1Char('#') + QString::number(cover.cacheKey());
    for (qsizetype i = 0; i < m_cardPictures.size(); ++i) {
        if (m_cardPictures.at(i).key == key) {
            m_cardPictures.move(i, 0);
            return m_cardPictures.first().image;
        }
    }
    // A card without a cover, or one whose size or look changed since its picture was made on
    // a worker: drawn here, from the copy of the cover the scaler has. A quick copy stands in
    // for a frame or two; its picture is not kept.
    const QPixmap scaled = m_scaler.pixmap(cover, current.image.size());
    const QImage picture = drawCard(current, scaled.toImage());
    if (cover.isNull() || m_scaler.pendingCount() == 0) {
        keepPicture(key, picture);
    }
    return picture;
}

bool GalleryCardItem::paintInPlace(QPainter& painter, bool dark)
{
    // A card without a cover is drawn in place, as its picture would be drawn: a gallery
    // scrolling paints the strip of each card that comes into view, a few times over while it
    // comes in, and making a picture of the whole card for that costs more than drawing the
    // strip twice. A picture made for a fade is shown while it is kept.
    if (!m_coverImage.isNull()) {
        return false;
    }
    const Look& current = look(dark);
    const QString key = current.key + QLatin1Char('#') + QString::number(m_coverImage.cacheKey());
    if (std::any_of(m_cardPictures.begin(), m_cardPictures.end(),
                    [&](const Picture& picture) { return picture.key == key; })) {
        return false;
    }
    painter.drawImage(QPointF(), current.blank);
    painter.drawImage(current.textAt, current.text);
    return true;
}

void GalleryCardItem::keepPicture(const QString& key, QImage picture)
{
    m_cardPictures.prepend({key, std::move(picture)});
    keepPictures(2);
}

void GalleryCardItem::keepPictures(qsizetype count)
{
    if (m_cardPictures.size() <= count) {
        return;
    }
    tasks::releaseOnWorker(m_cardPictures.mid(count));
    m_cardPictures.resize(count);
}

QPixmap GalleryCardItem::cardBody(const QRectF& card, bool dark) const
{
    const QColor color = CardPalette::background(dark);
    const qreal ratio = devicePixelRatioF();
    return sharedPixmap(QStringLiteral("galleryCardBody|%1x%2@%3|%4")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(ratio)
                            .arg(color.rgba()),
                        card.size().toSize(), ratio, [&](QPainter& painter) {
                            painter.setPen(Qt::NoPen);
                            painter.setBrush(color);
                            painter.drawRoundedRect(QRectF(QPointF(), card.size()), cornerRadius,
                                                    cornerRadius);
                        });
}

QPixmap GalleryCardItem::cardBlank(const Look& look) const
{
    return sharedPixmap(QStringLiteral("galleryCardBlank|%1|%2|%3|%4|%5x%6")
                            .arg(look.body.cacheKey())
                            .arg(look.border.cacheKey())
                            .arg(look.loading.rgba())
                            .arg(look.divider.rgba())
                            .arg(look.image.width())
                            .arg(look.image.height()),
                        look.card.toSize(), look.ratio, [&](QPainter& painter) {
                            painter.drawImage(QPointF(), look.body);
                            paintImageArea(painter, look, QImage());
                            paintDivider(painter, look);
                            painter.drawImage(QPointF(), look.border);
                        });
}

QPixmap GalleryCardItem::cardBorder(const QRectF& card, bool dark) const
{
    const double w = m_borderWidth;
    const QColor color = m_borderColor.isValid() ? m_borderColor : CardPalette::border(dark);
    const qreal ratio = devicePixelRatioF();
    return sharedPixmap(
        QStringLiteral("galleryCardBorder|%1x%2@%3|%4|%5")
            .arg(card.width())
            .arg(card.height())
            .arg(ratio)
            .arg(color.rgba())
            .arg(w),
        card.size().toSize(), ratio, [&](QPainter& painter) {
            painter.setPen(QPen(color, w));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(
                QRectF(QPointF(), card.size()).adjusted(w / 2, w / 2, -w / 2, -w / 2),
                cornerRadius - w / 2, cornerRadius - w / 2);
        });
}

const QString& GalleryCardItem::elidedName(const QFont& font, double room)
{
    // Eliding shapes the whole name: once per name, font and room, not in every frame.
    if (m_nameText != m_elidedSource || font != m_elidedFont || room != m_elidedRoom) {
        m_elidedSource = m_nameText;
        m_elidedFont = font;
        m_elidedRoom = room;
        m_elidedName = QFontMetricsF(font).elidedText(m_nameText, Qt::ElideRight, room);
        ++m_elisions;
    }
    return m_elidedName;
}

void GalleryCardItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkAppearance();
    const QRectF image = imageRect();

    if (m_fade >= 1.0 && paintInPlace(painter, dark)) {
        // Drawn.
    } else if (m_fade >= 1.0) {
        painter.drawImage(QPointF(), cardPicture(m_coverImage, dark));
        // At rest the card keeps only the picture it shows.
        keepPictures(1);
    } else {
        // The new cover fades in over the card with the old one; a cover that cannot be shown
        // lets the old one fade out over the card without a cover (and the family's preview).
        const bool toCover = !m_coverImage.isNull();
        const QImage under = cardPicture(toCover ? m_previousImage : QImage(), dark);
        const QImage over = cardPicture(toCover ? m_coverImage : m_previousImage, dark);
        painter.drawImage(QPointF(), under);
        painter.setClipRect(image);
        painter.setOpacity(toCover ? m_fade : 1.0 - m_fade);
        painter.drawImage(QPointF(), over);
        painter.setOpacity(1.0);
        painter.setClipping(false);
    }

    const int n = m_imageURLs ? int(m_imageURLs->size()) : 0;
    if (n >= 2 && m_indicatorOpacity > 0) {
        const IndicatorGeometry geometry = indicatorGeometry(n, image);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(m_indicatorOpacity);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
        painter.drawRoundedRect(geometry.bar, 7, 7);
        for (int i = 0; i < n; ++i) {
            painter.setBrush(QColor::fromRgbF(1, 1, 1, i == m_currentImageIndex ? 1.0f : 0.45f));
            painter.drawEllipse(geometry.dots.at(i));
        }
        painter.setOpacity(1.0);
    }
}

} // namespace vantyr
