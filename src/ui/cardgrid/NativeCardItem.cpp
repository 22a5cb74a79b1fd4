/*
 * Fills and paints the card of one font family and carries its clicks, drags, toggles and typing
 * to the view model. configure() binds model, family and text store and clears the former family's
 * choices; refresh() then updates the preview, and redoes labels and buttons only when a signature
 * of the shown facts has changed. The chosen member and the axis values decide which face is
 * drawn. Plate, name and count are painted here, while preview, buttons, footer controls and
 * editor are child widgets. Cards are reused, so new per-family state must also be reset in
 * bindWithoutFamily() or prepareForReuse().
 */
#include "ui/cardgrid/NativeCardItem.h"

#include "ui/cardgrid/CardBurst.h"
#include "ui/cardgrid/FontCollectionGrid.h"

#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "fonts/FontTransfer.h"
#include "library/FontLibraryViewModel.h"
#include "system/Localization.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/cards/CardPalette.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace vantyr {

namespace {
const QString englishPangram =
    QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789");
const QString russianPangram =
    QStringLiteral("Съешь ещё этих мягких французских булок, да выпей чаю. 0123456789");

// Seconds of a steady clock, for the paragraph throttle while zooming.
qint64 nowMs()
{
    // The clock starts at the first call and counts milliseconds, so its values are good only for
    // measuring the time between calls.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// The applications holding a temporary activation of any of the fonts, in a fixed order.
QStringList temporaryAppNames(const QList<Font>& fonts)
{
    bool illustrator = false;
    bool inDesign = false;
    const auto& apps = TemporaryActivations::shared().list.apps;
    for (const Font& font : fonts) {
        // The list is keyed by file path, so fonts that share a file share its entry.
        const auto it = apps.constFind(FileURL::path(font.fileURL));
        if (it == apps.constEnd()) {
            continue;
        }
        for (const QString& id : it.value()) {
            // An id counts when it contains the word in upper or lower case, so several ids of one
            // application still give one name.
            illustrator =
                illustrator || id.contains(QLatin1String("illustrator"), Qt::CaseInsensitive);
            inDesign = inDesign || id.contains(QLatin1String("indesign"), Qt::CaseInsensitive);
        }
    }
    // The order does not depend on the fonts or the list, so the same applications give the same
    // tooltip and the same signature in applyContent().
    QStringList names;
    if (illustrator) {
        names << QStringLiteral("Adobe Illustrator");
    }
    if (inDesign) {
        names << QStringLiteral("Adobe InDesign");
    }
    return names;
}

QFont nameFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

QFont countFont()
{
    QFont f = SystemFonts::monospaced();
    f.setPixelSize(11);
    return f;
}
} // namespace

void NativeCardItem::loadLabelFonts(const QFont& base)
{
    // Measuring text makes Qt load the font, so the cost is paid here and not in the first
    // paintEvent(). The widths are thrown away, but the fonts must come from the same helpers that
    // the painting uses, or others would be loaded.
    QFontMetricsF(countFont()).horizontalAdvance(QStringLiteral("0123456789"));
    QFontMetricsF(nameFont(base)).horizontalAdvance(QStringLiteral("Aa"));
}

// ---- CardIconButton

CardIconButton::CardIconButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Shown only under the pointer: the keyboard reaches the same toggles through the card's
    // menu, and Tab passes over the grid's cards in one stop.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(28, 28);
}

void CardIconButton::setIconName(const QString& name)
{
    if (name != m_iconName) {
        m_iconName = name;
        update();
    }
}

void CardIconButton::setTint(const QColor& tint)
{
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void CardIconButton::setOpacity(double opacity)
{
    if (opacity != m_opacity) {
        m_opacity = opacity;
        update();
    }
}

void CardIconButton::showAt(double opacity)
{
    // A run of no duration under the key "fade" takes the place of one still going under that key,
    // which could otherwise overwrite the opacity set here.
    Motion::animate(this, "fade", opacity, opacity, 0, Motion::easeInOut(),
                    [this](double v) { setOpacity(v); });
}

void CardIconButton::setScale(double scale)
{
    if (scale != m_scale) {
        m_scale = scale;
        update();
    }
}

void CardIconButton::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0 || m_iconName.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.9));
    const QSize size(15, 15);
    const double scale = m_scale;
    // Every card draws the same few icons in the same few tints: each is read from its SVG once.
    static QHash<QString, QPixmap> pictures;
    // The picture is asked for at twice the screen's ratio, so it has pixels to spare when m_scale
    // is above 1.
    const qreal dpr = devicePixelRatioF() * 2;
    // The key holds all that changes the picture: icon, colour and ratio. The size is fixed, so it
    // is left out; a variable size would have to be added.
    const QString key = m_iconName + QLatin1Char('|') + QString::number(m_tint.rgba()) +
                        QLatin1Char('|') + QString::number(dpr);
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        if (pictures.size() > 64) {
            // The table is emptied as a whole and fills again with what is in use. This has to
            // come before the insert, since clearing afterwards would leave found pointing at
            // nothing.
            pictures.clear();
        }
        found = pictures.insert(key, Icons::tinted(m_iconName, m_tint, size, dpr));
    }
    const QPixmap& pixmap = found.value();
    const double side = 15 * scale;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source is measured in the pixmap's own pixels and the target in widget units, so the
    // whole picture lands in the scaled square at each ratio.
    painter.drawPixmap(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), pixmap,
                       QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

// ---- NativeCardItem

NativeCardItem::NativeCardItem(QWidget* parent)
    : CardContainerView(parent)
{
    setObjectName(QStringLiteral("fontCard"));
    setAttribute(Qt::WA_Hover);
    buildViews();
    // The callbacks look at this pointer before they touch the card; it turns null once the card
    // is destroyed.
    QPointer<NativeCardItem> self(this);
    onClick = [self](Qt::KeyboardModifiers modifiers, QPoint position) {
        if (self) {
            self->handleClick(modifiers, position);
        }
    };
    dragItemProvider = [self]() -> QMimeData* { return self ? self->dragItems() : nullptr; };
    dragImageProvider = [self] { return self ? self->cardSnapshot() : QPixmap(); };
    menuProvider = [self]() -> QMenu* { return self ? self->makeContextMenu() : nullptr; };
    onKeyboardActivate = [self] {
        if (self) {
            self->activateFromKeyboard();
        }
    };
    onAppearanceChange = [self] {
        if (self) {
            // The signature knows the appearance only as dark or light, while the tints come from
            // the palette. Setting it to 0 makes refresh() apply them even when nothing else has
            // changed.
            self->m_lastContentSig = 0;
            self->refresh();
        }
    };
}

NativeCardItem::~NativeCardItem() = default;

void NativeCardItem::buildViews()
{
    m_preview = new PreviewView(this);
    m_preview->setDrawsOnWorker(true);
    m_editField = new CardInlineEditor(m_preview, this);
    // Made in reading order, which screen readers follow: the two buttons, then the footer's
    // controls.
    m_favButton = new CardIconButton(this);
    m_favButton->setObjectName(QStringLiteral("favoriteButton"));
    m_actButton = new CardIconButton(this);
    m_actButton->setObjectName(QStringLiteral("activationButton"));
    m_controls = new FontCardFooterControls(this);
    m_controls->hide();
    // The opacity starts at 0 to match the hidden state, because updateFooterVisibility() fades
    // from whatever value it finds.
    m_controls->setOpacity(0);
    connect(m_favButton, &QAbstractButton::clicked, this, &NativeCardItem::toggleFav);
    connect(m_actButton, &QAbstractButton::clicked, this, &NativeCardItem::toggleAct);
    placeViews();
}

void NativeCardItem::placeViews()
{
    const int w = width();
    const int h = height();
    // Both buttons are 28 square, centred 23 below the top edge and 16 in from their side.
    m_favButton->move(16, 23 - 14);
    m_actButton->move(w - 16 - 28, 23 - 14);
    // The preview fills the card between 22 from the top and 12 above the divider, 24 from
    // either side.
    const int previewBottom = h - footerHeight - 12;
    // The limits of 0 matter for a card that is still small, where the subtractions go below zero.
    m_preview->setGeometry(24, 22, std::max(0, w - 48), std::max(0, previewBottom - 22));
    m_controls->setGeometry(22, h - nameCentreFromBottom - 10, std::max(0, w - 44), 20);
    // The editor lies exactly over the preview, so it can be placed only after the preview has its
    // new geometry.
    m_editField->setGeometry(m_preview->geometry());
    if (m_burstLayer) {
        m_burstLayer->setGeometry(rect());
    }
}

void NativeCardItem::resizeEvent(QResizeEvent* event)
{
    CardContainerView::resizeEvent(event);
    placeViews();
}

void NativeCardItem::configure(FontLibraryViewModel* viewModel, const FontFamily& family,
                               const std::shared_ptr<CardTextStore>& textStore)
{
    // The former family's chosen member and axis values are cleared before the new family is set,
    // so the refresh cannot apply them to the wrong font.
    bindWithoutFamily(viewModel, textStore);
    m_family = family;
    refresh();
}

void NativeCardItem::prepareHidden(FontLibraryViewModel* viewModel, const FontFamily& family,
                                   const std::shared_ptr<CardTextStore>& textStore,
                                   const QRect& geometry)
{
    configure(viewModel, family, textStore);
    setRestGeometry(geometry);
    // A hidden widget hears of its new size only when shown: the preview's size is set now, so
    // that its picture is drawn at the size it will be shown at.
    placeViews();
    // This comes last because it needs both the inputs set by configure() and the size set by
    // placeViews().
    m_preview->prefetch();
}

void NativeCardItem::rebind(const FontFamily& family)
{
    // Unlike configure(), this keeps the axis values, an open editor and the content signature, so
    // labels and buttons are redone only if something they show has changed.
    m_family = family;
    // The chosen member is taken from the new records, so that a file replaced under the same
    // name is drawn from the new file.
    if (m_currentMember) {
        const QString id = m_currentMember->id();
        // Cleared before the search, so that a member missing from the new records falls back to
        // the representative font. The id was copied first because the reset destroys its source.
        m_currentMember.reset();
        for (const Font& member : family.members) {
            if (member.id() == id) {
                m_currentMember = member;
                break;
            }
        }
    }
    refresh();
}

void NativeCardItem::refresh()
{
    applyContent();
}

void NativeCardItem::prepareForReuse()
{
    // Nothing of a running burst, lift or fade is carried into the next family.
    if (m_burstLayer) {
        m_burstLayer->clear();
    }
    for (CardIconButton* button : {m_favButton, m_actButton}) {
        // A pulse from 1 to 1 in no time replaces one that is still running and leaves the button
        // at its natural size.
        Motion::animate(button, "burstPulse", 1.0, 1.0, 0, Motion::easeOut(),
                        [button](double v) { button->setScale(v); });
        // This ends a fade but keeps the present opacity; applyContent() gives the button its
        // proper one for the next family.
        button->showAt(button->opacity());
    }
    m_isHovering = false;
    for (const char* key :
         {"hover_shadowOpacity", "hover_shadowRadius", "hover_shadowOffset", "hover_transform"}) {
        // These callbacks do nothing: the runs are there to take over the four keys, and
        // setHoverLift() below then puts the lift back to rest in one step.
        Motion::animate(this, key, 0, 0, 0, Motion::easeInOut(), [](double) {});
    }
    setHoverLift({});
    // The key "opacity" belongs to the crossfade in updateFooterVisibility(). It is taken over
    // before the end values are set by hand below, so that a late step of the fade cannot undo
    // them.
    Motion::animate(this, "opacity", 1, 1, 0, Motion::easeInOut(), [](double) {});
    m_controls->hide();
    m_controls->setOpacity(0);
    setLabelsOpacity(1);
    if (m_preactivationTicket) {
        // The flag is shared, so setting it reaches whoever still holds the ticket after the card
        // has dropped its own pointer.
        m_preactivationTicket->store(true);
        m_preactivationTicket.reset();
    }
    m_lastContentSig = 0;
    m_paragraphSizeTick.reset();
}

bool NativeCardItem::isDarkAppearance() const
{
    return Palette::isDark(this);
}

Font NativeCardItem::shownFont() const
{
    // The member picked in the footer goes before the representative. Without a family a
    // placeholder comes back, so callers always get a font.
    if (m_currentMember) {
        return *m_currentMember;
    }
    return m_family ? m_family->representativeFont() : Font::placeholder(QString());
}

void NativeCardItem::setCurrentMember(const std::optional<Font>& member)
{
    m_currentMember = member;
    // A full refresh is needed because the selection is looked up by the id of the shown face. The
    // axis setters below keep that id, so they update the preview alone.
    refresh();
}

void NativeCardItem::setWeightAxisValue(std::optional<double> value)
{
    m_weightAxisValue = value;
    updatePreview();
}

void NativeCardItem::setExtraAxisValue(const QString& tag, double value)
{
    m_extraAxisValues.insert(tag, value);
    updatePreview();
}

// ---- Preview

NativeCardItem::RenderFont NativeCardItem::renderFont() const
{
    if (!m_family) {
        return {QString(), std::nullopt, QUrl::fromLocalFile(QStringLiteral("/dev/null")), {}};
    }
    const FontFamily::WeightControl control = m_family->weightControl();
    const std::optional<Font> variable = m_family->variableMember();
    // Axis settings apply only when the family has both a continuous weight control and a variable
    // member. Otherwise the shown face is drawn from its own file without any.
    if (const auto* continuous = control.asContinuous(); continuous && variable) {
        AxisSettings axes;
        auto fallback = [](const VariationAxis& axis) {
            // The weight starts at 400 and not at the file's default, then is held within the
            // axis: one from 500 to 900 starts at 500. Other axes start at their default.
            const double value = axis.tag == QLatin1String("wght") ? 400.0 : axis.defaultValue;
            return std::min(axis.maxValue, std::max(axis.minValue, value));
        };
        // Each axis gets an explicit value: the weight that was set, a value set for another axis,
        // or else the fallback. Only the fallback is held within the range here; set values go in
        // as they are.
        for (const VariationAxis& axis : variable->sortedVariationAxes()) {
            if (axis.tag == continuous->axis.tag) {
                axes.insert(axis.tag,
                            m_weightAxisValue ? *m_weightAxisValue : fallback(continuous->axis));
            } else if (const auto it = m_extraAxisValues.constFind(axis.tag);
                       it != m_extraAxisValues.constEnd()) {
                axes.insert(axis.tag, it.value());
            } else {
                axes.insert(axis.tag, fallback(axis));
            }
        }
        return {variable->postScriptName, axes, variable->fileURL, *variable};
    }
    const Font font = shownFont();
    return {font.postScriptName, std::nullopt, font.fileURL, font};
}

QString NativeCardItem::previewText(const FontLibraryViewModel& model, const FontFamily& family,
                                    bool paragraph) const
{
    // The first source that has text wins. A paragraph takes the model's text, then a pangram, and
    // never what was typed on the card. A single line takes the typed text, the model's text, the
    // family's name if its weight is continuous, and last the name of the shown face.
    const Font representative = family.representativeFont();
    if (paragraph) {
        if (!model.previewText().isEmpty()) {
            return model.previewText();
        }
        if (LocalizationManager::shared().currentLanguage() != AppLanguage::russian) {
            return englishPangram;
        }
        // The Russian pangram needs both a Russian interface and a font with Cyrillic letters.
        return representative.supportsCyrillic ? russianPangram : englishPangram;
    }
    // The store is held weakly, so once its owner has let it go the card carries on without typed
    // texts.
    if (const auto store = m_textStore.lock()) {
        const QString typed = store->localText.value(representative.id());
        if (!typed.isEmpty()) {
            return typed;
        }
    }
    if (!model.previewText().isEmpty()) {
        return model.previewText();
    }
    if (family.weightControl().asContinuous()) {
        return family.name;
    }
    // The face drawn names itself: the style chosen in the footer, else the representative.
    const Font shown = m_currentMember && m_family && family.name == m_family->name
                           ? *m_currentMember
                           : representative;
    return faceName(shown);
}

QString NativeCardItem::faceName(const Font& font)
{
    return font.familyName + QLatin1Char(' ') + font.styleName;
}

double NativeCardItem::paragraphBaseSize(const QString& text, const FontLibraryViewModel& model)
{
    const double live = model.liveFontSizeValue.value_or(model.fontSize());
    // Half the grid's size but at least 11: a size of 28 gives 14.
    double size = std::max(11.0, 0.5 * live);
    const qsizetype n = text.size();
    if (n > 100) {
        // Each character past 100 takes off a quarter of a percent, down to half the size at 300
        // characters, but not below 10. A size of 14 with 200 characters becomes 10.5.
        size = std::max(10.0, size * (1 - std::min(0.5, double(n - 100) * 0.0025)));
    }
    // Equal values mean that no zoom is under way: the exact size is used, and the throttle is
    // cleared so that the next zoom starts at once.
    if (live == model.fontSize()) {
        m_paragraphSizeTick.reset();
        return size;
    }
    // While zooming, paragraphs change size at most every 80 ms: each change re-wraps the text
    // of every visible card.
    const qint64 now = nowMs();
    if (m_paragraphSizeTick && now - m_paragraphSizeTick->second < 80) {
        // The size of the last accepted change is returned. With calls at 0, 50 and 90 ms, the
        // second keeps the first size and the third takes a new one.
        return m_paragraphSizeTick->first;
    }
    m_paragraphSizeTick = std::make_pair(size, now);
    return size;
}

bool NativeCardItem::containsCyrillic(const QString& text)
{
    for (const QChar c : text) {
        // Only the basic Cyrillic block is tested; letters from the supplement blocks do not
        // count.
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            return true;
        }
    }
    return false;
}

QColor NativeCardItem::previewTextColor(const QString& text, const FontFamily& family) const
{
    // The text can be drawn only with letters borrowed from another font, and the muted colour
    // shows that this is not the family's own look.
    if (containsCyrillic(text) && !family.representativeFont().supportsCyrillic) {
        return Palette::previewMuted(this);
    }
    return isDarkAppearance() ? Palette::previewTextOnDark() : Palette::previewTextOnLight();
}

void NativeCardItem::updatePreview()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    const FontLibraryViewModel& model = *m_viewModel;
    const bool paragraph = model.usesParagraphPreview();
    const RenderFont r = renderFont();
    const double grid = model.liveFontSizeValue.value_or(model.fontSize());

    PreviewInputs inputs;
    inputs.lineFit = PreviewDrawing::gridFit;
    inputs.paragraph = paragraph;
    // An open editor decides the drawing only for single lines; a paragraph keeps its usual text.
    if (!m_editField->isHidden() && !paragraph) {
        // While the user types, the preview draws the live text (a blank keeps the line's
        // place when the field is empty).
        m_editRenderName = r.postScriptName;
        // These are renewed on each pass because inlineEditTextChanged() reuses the variations and
        // the size at each keystroke without asking renderFont() again.
        m_editVariations = r.variations;
        m_editBaseSize = std::min(sizeCap, grid);
        inputs.text = m_editField->text().isEmpty() ? QStringLiteral(" ") : m_editField->text();
        inputs.baseSize = m_editBaseSize;
    } else {
        inputs.text = previewText(model, *m_family, paragraph);
        inputs.baseSize =
            paragraph ? paragraphBaseSize(inputs.text, model) : std::min(sizeCap, grid);
    }
    inputs.font = PreviewFont::of(r.font);
    inputs.variations = r.variations;
    // A Russian paragraph in a font without Cyrillic reads better in the interface font than
    // as a row of borrowed letters.
    if (paragraph && !m_family->representativeFont().supportsCyrillic &&
        containsCyrillic(inputs.text)) {
        inputs.font = PreviewFont::system();
        // The axis settings belong to the family's own file, so they must not go along to the
        // interface font.
        inputs.variations.reset();
    }
    inputs.color = previewTextColor(inputs.text, *m_family);
    inputs.fallbackColor = Palette::previewPlaceholder(this);
    if (paragraph) {
        // The spacing font stays the family's own even when the letters have just been switched to
        // the interface font.
        inputs.spacingFont = PreviewFont::of(r.font);
    }
    m_preview->setInputs(inputs);
}

void NativeCardItem::showPlaceholderPreview(const QString& text, std::optional<int> systemWeight)
{
    // This needs no family, so it works after bindWithoutFamily(). Without a view model the size
    // is 28, and without a given weight it is 400.
    PreviewInputs inputs;
    inputs.lineFit = PreviewDrawing::gridFit;
    inputs.text = text;
    inputs.font = PreviewFont::system(systemWeight.value_or(400));
    inputs.baseSize =
        m_viewModel
            ? std::min(sizeCap, m_viewModel->liveFontSizeValue.value_or(m_viewModel->fontSize()))
            : 28.0;
    inputs.color = Palette::previewPlaceholder(this);
    inputs.fallbackColor = inputs.color;
    m_preview->setInputs(inputs);
}

// ---- Content

void NativeCardItem::applyContent()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // The preview is updated before the signature is compared, because its text, size and axis
    // values are not part of the signature and would otherwise be missed.
    updatePreview();

    const FontLibraryViewModel& model = *m_viewModel;
    const QList<Font>& members = m_family->members;
    bool favorite = false;
    // One favourite member is enough to mark the whole family. Activation below follows the same
    // rule.
    for (const Font& member : members) {
        if (model.favoriteFonts().contains(member.fileURL)) {
            favorite = true;
            break;
        }
    }
    const bool systemFont =
        SystemFontFolders::contains(FileURL::path(m_family->representativeFont().fileURL));
    bool activated = false;
    // A system font is not looked up and counts as not activated, since its button turns into a
    // lock.
    if (!systemFont) {
        for (const Font& member : members) {
            if (model.isActivated(member)) {
                activated = true;
                break;
            }
        }
    }
    const QStringList tempApps = temporaryAppNames(members);
    // The selection is tested for the shown face, so choosing another style in the footer can
    // change the card's frame.
    const bool selected = model.selectedFontIDs().contains(shownFont().id());
    const AppLanguage language = LocalizationManager::shared().currentLanguage();

    // Whatever the labels and buttons below depend on has to enter this signature. A fact left out
    // would leave the card out of date until some other fact changed.
    size_t sig =
        qHashMulti(0, m_family->name, members.size(), favorite, activated, tempApps.size());
    for (const QString& app : tempApps) {
        sig = qHashMulti(sig, app);
    }
    // The language is included because the tooltips and the style count are translated. Of the
    // catalogue count both presence and value go in, so that no count and a count of 0 differ.
    sig = qHashMulti(sig, selected, systemFont, m_isHovering, int(language),
                     catalogStyleCount.has_value(), catalogStyleCount.value_or(0),
                     isDarkAppearance());
    // 0 is the value that forces the next redraw.
    sig = sig == 0 ? 1 : sig;
    if (sig == m_lastContentSig) {
        return;
    }
    m_lastContentSig = sig;
    ++m_contentApplyCount;

    m_nameText = m_family->name;
    // A catalogue count, when set, goes before the number of members in the records.
    m_countText = m_family->weightControl().asContinuous()
                      ? L("Variable")
                      : LocalizationManager::shared().localizedStylesCount(
                            catalogStyleCount.value_or(int(members.size())));
    m_drawnSelected = selected;
    // Run without animation, this puts labels and controls at their final opacity at once, and
    // also hands the current family to the footer if it is shown.
    updateFooterVisibility(false);

    m_favButton->setIconName(favorite ? QStringLiteral("icon-favorites-fill")
                                      : QStringLiteral("icon-favorites"));
    m_favButton->setTint(favorite ? CardPalette::favorite() : Palette::secondaryLabel(this));
    // A favourite keeps its button in sight; otherwise the button shows only under the pointer.
    m_favButton->showAt(m_isHovering || favorite ? 1.0 : 0.0);
    const QString favText = favorite ? L("Remove from favorites") : L("Add to favorites");
    m_favButton->setToolTip(favText);
    m_favButton->setAccessibleName(favText);

    if (systemFont) {
        applySystemFontLock();
        m_actButton->setAccessibleName(L("System font, cannot be deactivated"));
    } else {
        m_actButton->setIconName(activated ? QStringLiteral("icon-activated-fill")
                                           : QStringLiteral("icon-activated"));
        m_actButton->setTint(activated ? CardPalette::activated() : Palette::secondaryLabel(this));
        // This undoes the lock that a system font shown earlier on the same card may have left.
        m_actButton->setEnabled(true);
        QString tip = activated ? L("Deactivate font") : L("Activate font");
        if (!tempApps.isEmpty()) {
            // A temporary activation overrides the tint and tip chosen just above, whatever
            // activated says.
            m_actButton->setTint(CardPalette::activated());
            tip = Lf("Temporarily on for %@. Click to keep it on.",
                     tempApps.join(QStringLiteral(", ")));
        }
        m_actButton->setToolTip(tip);
        m_actButton->setAccessibleName(tip);
        m_actButton->showAt(activated || m_isHovering || !tempApps.isEmpty() ? 1.0 : 0.0);
    }

    setAccessibleName(m_nameText);
    setAccessibleDescription(m_countText);
    update();
}

void NativeCardItem::applySystemFontLock()
{
    // The lock stays visible without the pointer, unlike the usual icon; hovering changes only its
    // tint.
    m_actButton->setIconName(QStringLiteral("lock"));
    m_actButton->setTint(m_isHovering ? Palette::secondaryLabel(this)
                                      : Palette::tertiaryLabel(this));
    // A disabled button sends no clicked signal, so toggleAct() is not reached.
    m_actButton->setEnabled(false);
    m_actButton->setToolTip(L("System font"));
    m_actButton->showAt(1.0);
}

void NativeCardItem::updateFooterVisibility(bool animated)
{
    // The controls take the place of the labels only when there is something to choose. A family
    // of one member without a weight control keeps its name and count even under the pointer.
    const bool shown = m_isHovering && m_family &&
                       (!m_family->weightControl().isNone() || m_family->members.size() > 1);
    if (shown) {
        // The controls are filled before they are shown, so those of an earlier family do not
        // appear.
        configureFooter();
        m_controls->show();
    } else {
        // The controls vanish at once even when animated, so on the way out only the labels are
        // seen to fade.
        m_controls->hide();
    }
    const double labels = shown ? 0.0 : 1.0;
    const double controls = shown ? 1.0 : 0.0;
    const int ms = animated ? 180 : 0;
    // One run from 0 to 1 drives both fades, each from its present opacity. If the pointer leaves
    // while the labels stand at 0.4, they rise from 0.4 and do not jump.
    Motion::animate(this, "opacity", 0, 1, ms, Motion::easeInOut(),
                    [this, fromLabels = m_labelsOpacity, labels,
                     fromControls = m_controls->opacity(), controls](double t) {
                        setLabelsOpacity(fromLabels + (labels - fromLabels) * t);
                        m_controls->setOpacity(fromControls + (controls - fromControls) * t);
                    });
}

void NativeCardItem::configureFooter()
{
    if (!m_family) {
        return;
    }
    const Font member = shownFont();
    QPointer<NativeCardItem> self(this);
    // The card keeps the value itself, because the footer is given it back by configure() at each
    // hover and renderFont() reads it for the drawing.
    m_controls->onWeight = [self](double value) {
        if (self) {
            self->m_weightAxisValue = value;
            self->updatePreview();
        }
    };
    m_controls->onSecondAxis = [self](const QString& tag, double value) {
        if (self) {
            self->m_extraAxisValues.insert(tag, value);
            self->updatePreview();
        }
    };
    m_controls->onSelectMember = [self](const Font& font) {
        if (self) {
            self->m_currentMember = font;
            self->refresh();
        }
    };
    m_controls->axisValues = m_extraAxisValues;
    // The key is the family's name and member count, so going from 4 to 5 members rebuilds the
    // controls. While it stays the same, a hover only sets the existing controls anew.
    const QString key =
        m_family->name + QLatin1Char('#') + QString::number(m_family->members.size());
    if (m_controls->builtFamilyId != key) {
        m_controls->builtFamilyId = key;
        m_controls->rebuild(*m_family);
    }
    m_controls->configure(*m_family, member, m_weightAxisValue);
}

void NativeCardItem::setLabelsOpacity(double opacity)
{
    if (opacity != m_labelsOpacity) {
        m_labelsOpacity = opacity;
        // The labels lie wholly in the footer band, so a step of the fade repaints that band and
        // not the preview.
        update(0, height() - footerHeight, width(), footerHeight);
    }
}

namespace {
// Holds what a stored picture of the plate depends on, apart from the pixel ratio. paintFrame()
// compares these fields to find one, so a new detail in drawFrame() that can vary needs a field
// here, or cards would copy the wrong plate.
struct FrameLook {
    QSize size;
    bool selected = false;
    QColor border, background, divider;
    bool operator==(const FrameLook&) const = default;
};

// The card's plate: the rounded, bordered background and the divider above the footer band.
void drawFrame(QPainter& painter, const FrameLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = look.selected ? 2.0 : 1.0;
    // The pen runs along the middle of the outline, so the box is drawn in by half its width. A
    // border of 2 then covers 0 to 2 and is not cut off at the widget's edge.
    const QRectF box =
        QRectF(QPointF(0, 0), QSizeF(look.size))
            .adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    painter.setPen(QPen(look.border, borderWidth));
    painter.setBrush(look.background);
    painter.drawRoundedRect(box, NativeCardItem::cornerRadius, NativeCardItem::cornerRadius);
    // The divider above the footer band, between the sides of the border (it would cut a
    // selected card's accent border otherwise).
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.divider);
    painter.drawRect(QRectF(borderWidth, look.size.height() - NativeCardItem::footerHeight,
                            look.size.width() - 2 * borderWidth, 1));
    painter.restore();
}

// Every card of a grid has the same size, so the antialiased outline is drawn once and each card
// copies it; a few pictures are kept (card sizes, selected or not, light or dark). At a pixel
// ratio that is not whole a picture would not land on whole pixels: those cards draw it.
void paintFrame(QPainter& painter, const FrameLook& look, qreal dpr)
{
    if (dpr != std::floor(dpr)) {
        drawFrame(painter, look);
        return;
    }
    struct Picture {
        FrameLook look;
        qreal dpr = 0;
        QPixmap pixmap;
    };
    // The cards share these pictures without a lock, which holds because Qt paints widgets in the
    // GUI thread only.
    static std::vector<Picture> pictures;
    for (const Picture& picture : pictures) {
        if (picture.dpr == dpr && picture.look == look) {
            painter.drawPixmap(0, 0, picture.pixmap);
            return;
        }
    }
    if (pictures.size() >= 8) {
        // The picture stored first goes, however often it is still used; if needed, it is drawn
        // again.
        pictures.erase(pictures.begin());
    }
    // The pixmap is measured in device pixels: a card of 250 by 200 at ratio 2 gets 500 by 400.
    // With the ratio set on it, drawFrame() can go on working in card units.
    QPixmap pixmap(look.size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, and the corners outside the rounded plate must let the
    // grid show through.
    pixmap.fill(Qt::transparent);
    QPainter onPixmap(&pixmap);
    drawFrame(onPixmap, look);
    // The painter has to let go of the pixmap before it is drawn and moved into the list.
    onPixmap.end();
    painter.drawPixmap(0, 0, pixmap);
    pictures.push_back({look, dpr, std::move(pixmap)});
}
} // namespace

QRect NativeCardItem::opaqueArea() const
{
    // A background that is not fully opaque lets what lies beneath show through, so no area is
    // claimed.
    if (CardPalette::background(isDarkAppearance()).alpha() != 255) {
        return {};
    }
    // Inside the plate's rim: the widest border is 2 pixels, the rounded ends span the corner
    // radius; the divider is drawn over the opaque background.
    return rect().adjusted(2, cornerRadius, -2, -cornerRadius);
}

void NativeCardItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = isDarkAppearance();
    QColor borderColor = CardPalette::border(dark);
    // This flag is set in applyContent(), so a changed selection shows only after a refresh().
    if (m_drawnSelected) {
        borderColor = Palette::accent(this);
        borderColor.setAlphaF(0.7f);
    }
    paintFrame(painter,
               {size(), m_drawnSelected, borderColor, CardPalette::background(dark),
                CardPalette::border(dark)},
               devicePixelRatioF());
    painter.setRenderHint(QPainter::Antialiasing);

    // With the labels fully faded, measuring and drawing the text is skipped.
    if (m_labelsOpacity <= 0) {
        return;
    }
    painter.setOpacity(m_labelsOpacity);
    const double centre = height() - nameCentreFromBottom;
    const QFont count = countFont();
    const QFontMetricsF countMetrics(count);
    // The count is measured first because it is always drawn whole; the name gets what is left.
    const double countWidth = countMetrics.horizontalAdvance(m_countText);
    const double right = width() - 22;
    painter.setPen(CardPalette::text(dark));
    painter.setFont(count);
    painter.drawText(QRectF(right - countWidth, centre - 10, countWidth + 1, 20),
                     Qt::AlignRight | Qt::AlignVCenter, m_countText);

    const QFont name = nameFont(font());
    const QFontMetricsF nameMetrics(name);
    // On a card 300 wide with a count of 60, right is 278 and the name gets 278 - 60 - 8 - 22 =
    // 188. A longer name ends in an ellipsis.
    const double nameRoom = std::max(0.0, right - countWidth - 8 - 22);
    painter.setFont(name);
    painter.setPen(CardPalette::text(dark));
    painter.drawText(QRectF(22, centre - 10, nameRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_nameText, Qt::ElideRight, nameRoom));
}

// ---- Toggles, click and drag

void NativeCardItem::toggleFav()
{
    toggleFavorite();
    playBurst(m_favButton, CardPalette::favorite());
    // The icon is set from what the model now says, not from what the click was meant to do.
    refresh();
}

void NativeCardItem::toggleAct()
{
    // This is a virtual call: GoogleCardItem has its own version, so the button works for both
    // kinds of card.
    toggleActivation();
    playBurst(m_actButton, CardPalette::activated());
    refresh();
}

bool NativeCardItem::anyMemberFavorite() const
{
    if (!m_viewModel || !m_family) {
        return false;
    }
    return std::any_of(m_family->members.begin(), m_family->members.end(),
                       [this](const Font& member) {
                           return m_viewModel->favoriteFonts().contains(member.fileURL);
                       });
}

bool NativeCardItem::anyMemberActivated() const
{
    if (!m_viewModel || !m_family) {
        return false;
    }
    return std::any_of(m_family->members.begin(), m_family->members.end(),
                       [this](const Font& member) { return m_viewModel->isActivated(member); });
}

void NativeCardItem::toggleFavorite()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // One favourite counts as on, so a partly marked family is cleared first: with 1 of 4 marked,
    // the first click clears all 4 and the next marks all 4.
    m_viewModel->setFavorite(!anyMemberFavorite(), m_family->members);
}

void NativeCardItem::toggleActivation()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // As with favourites, a single active member makes the click turn the whole family off.
    m_viewModel->setActivation(!anyMemberActivated(), m_family->members, true);
}

void NativeCardItem::handleClick(Qt::KeyboardModifiers modifiers, QPoint position)
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // A click on the single-line preview types on it; the selection stays as it is.
    if (!m_viewModel->usesParagraphPreview() && m_preview->geometry().contains(position)) {
        // The modifiers are not looked at here, so a click with Ctrl on the preview starts typing
        // too.
        beginInlineEdit();
        return;
    }
    m_viewModel->commitFolderRename();
    dropFocusOfOthers();
    const Font font = shownFont();
    if (modifiers & Qt::ControlModifier) {
        // With Ctrl the shown face is added to or taken from the selection; without it, it becomes
        // the whole selection.
        m_viewModel->toggleFontSelection(font);
    } else {
        m_viewModel->setSelectedFonts({font});
    }
    // Only this card's frame is brought up to date here; other cards keep theirs until their own
    // refresh().
    refresh();
}

void NativeCardItem::activateFromKeyboard()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // A double click on a single-line preview types on it; on a paragraph, or on the footer,
    // it selects the card.
    const QPoint at = m_viewModel->usesParagraphPreview()
                          ? QPoint(width() / 2, height() - footerHeight / 2)
                          : m_preview->geometry().center();
    // The point alone picks the branch in handleClick(), so the choice between typing and
    // selecting is made in one place for pointer and keyboard.
    handleClick(Qt::NoModifier, at);
}

QMimeData* NativeCardItem::dragItems() const
{
    if (!m_family) {
        return nullptr;
    }
    QList<Font> fonts;
    const QString representative = m_family->representativeFont().id();
    // The whole selection is dragged only when this family's representative is part of it. With A
    // and B selected, dragging C carries C alone.
    if (m_viewModel && m_viewModel->selectedFonts().size() > 1) {
        for (const Font& selected : m_viewModel->selectedFonts()) {
            if (selected.id() == representative) {
                fonts = m_viewModel->selectedFonts();
                break;
            }
        }
    }
    if (fonts.isEmpty()) {
        fonts = {shownFont()};
    }
    auto* data = new QMimeData();
    // The object has no parent, so whoever receives it has to take ownership.
    fonttransfer::write(*data, fonts);
    return data;
}

QPixmap NativeCardItem::cardSnapshot()
{
    return grab();
}

// ---- Typing on the card

void NativeCardItem::beginInlineEdit()
{
    if (!m_viewModel || !m_family) {
        return;
    }
    const QString text = previewText(*m_viewModel, *m_family, false);
    const RenderFont r = renderFont();
    m_editRenderName = r.postScriptName;
    m_editVariations = r.variations;
    m_editBaseSize =
        std::min(sizeCap, m_viewModel->liveFontSizeValue.value_or(m_viewModel->fontSize()));
    QPointer<NativeCardItem> self(this);
    // The callbacks are set for each edit, because bindWithoutFamily() takes the ending one away
    // when it drops an edit.
    m_editField->onTextChanged = [self] {
        if (self) {
            self->inlineEditTextChanged();
        }
    };
    m_editField->onEditingEnded = [self] {
        if (self) {
            self->endInlineEdit();
        }
    };
    m_editField->begin(text);
    // This must follow begin(), because updatePreview() takes the editor's text only while the
    // editor is not hidden.
    updatePreview();
}

void NativeCardItem::inlineEditTextChanged()
{
    if (!m_family) {
        return;
    }
    const QString s = m_editField->text();
    // It starts from the inputs in use, so the font stays as it was set when the edit began, and
    // only what typing can change is replaced.
    PreviewInputs inputs = m_preview->inputs();
    inputs.text = s.isEmpty() ? QStringLiteral(" ") : s;
    inputs.baseSize = m_editBaseSize;
    inputs.paragraph = false;
    inputs.lineHeight = 0;
    inputs.variations = m_editVariations;
    // Cyrillic typed into a font without it turns muted at once.
    inputs.color = previewTextColor(s, *m_family);
    m_preview->setInputs(inputs);
}

void NativeCardItem::endInlineEdit()
{
    if (!m_family) {
        return;
    }
    const QString raw = m_editField->text();
    if (const auto store = m_textStore.lock()) {
        // The key is the representative's id, not that of the shown style, just as in
        // previewText(); the typed text thus stays when another style is chosen.
        const QString key = m_family->representativeFont().id();
        if (raw.trimmed().isEmpty()) {
            // Without an entry the card goes back to the next source in previewText().
            store->localText.remove(key);
        } else {
            // Kept as typed, spaces and all; only the blank test trims.
            store->localText.insert(key, raw);
        }
    }
    // If the editor has lost the focus already, another widget has it and must keep it.
    if (m_editField->hasFocus()) {
        // The keys go back to the grid the card stands in, onto this card, not on to the
        // window's next control.
        for (QWidget* above = parentWidget(); above && !above->isWindow();
             above = above->parentWidget()) {
            if (auto* grid = qobject_cast<FontCollectionGrid*>(above)) {
                grid->takeKeyboardFrom(this);
                break;
            }
            // Outside a grid, the nearest widget above that Tab can reach takes the keyboard.
            if (above->focusPolicy() & Qt::TabFocus) {
                above->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // The focus is moved before this, since Qt passes the focus of a hidden widget on by itself.
    // The refresh comes after it, or updatePreview() would still draw the editor's text.
    m_editField->hide();
    refresh();
}

void NativeCardItem::bindWithoutFamily(FontLibraryViewModel* viewModel,
                                       const std::shared_ptr<CardTextStore>& textStore)
{
    // Leaves the card bound but empty: applyContent(), the toggles and clicks return early until a
    // family is set, as configure() does right after this.
    m_viewModel = viewModel;
    m_family.reset();
    m_textStore = textStore;
    m_currentMember.reset();
    m_weightAxisValue.reset();
    m_extraAxisValues.clear();
    m_lastContentSig = 0;
    m_paragraphSizeTick.reset();
    // Another family: an edit in progress is dropped, not kept for the wrong font.
    if (!m_editField->isHidden()) {
        // Taken off before hiding, because hiding ends the focus and could call endInlineEdit()
        // for an edit that is to be dropped.
        m_editField->onEditingEnded = nullptr;
        m_editField->hide();
    }
}

QColor NativeCardItem::cardBackground(bool dark)
{
    // This and the next two give out the colours that paintEvent() uses, so that something laid
    // over the card can match it.
    return CardPalette::background(dark);
}

QColor NativeCardItem::cardBorder(bool dark)
{
    return CardPalette::border(dark);
}

QColor NativeCardItem::cardText(bool dark)
{
    return CardPalette::text(dark);
}

QFont NativeCardItem::cardNameFont(const QFont& base)
{
    // The label fonts are local to this file; these two functions let other code measure and draw
    // with the same ones.
    return nameFont(base);
}

QFont NativeCardItem::cardCountFont()
{
    return countFont();
}

} // namespace vantyr
