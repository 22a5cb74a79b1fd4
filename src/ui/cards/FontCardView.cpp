/*
 * Shows one font family as a card: a header with favourite, lock and activation controls, a sample
 * of the selected style, and a bottom strip that swaps the name row for a weight or style chooser
 * under the pointer. Static rules compute text, sizes and orderings from their arguments, and the
 * card's methods apply them to its state and the view model. State flows one way: a click or menu
 * action changes the model or the selected font, and refresh() then derives the widgets' state
 * again. A newly selected font first passes through loadPreview(), and until the activation
 * service answers, a placeholder label stands in for the rendered sample.
 */
#include "ui/cards/FontCardView.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "fonts/FontTransfer.h"
#include "system/FileManager.h"
#include "systemfonts/SystemFontFolders.h"
#include "ui/cards/CardControls.h"
#include "ui/cards/CardPalette.h"
#include "ui/cards/FontPreviews.h"
#include "ui/kit/Alert.h"
#include "ui/kit/BurstIconButton.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <cmath>

namespace vantyr {

// Emits only on a real change, because the card answers the signal with a full refresh(). Setting
// the same value twice therefore costs nothing.
void FontCardPreviewState::setReady(bool ready)
{
    if (ready != m_isReady) {
        m_isReady = ready;
        Q_EMIT isReadyChanged();
    }
}

namespace {

const QString kEnglishPangram =
    QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789");
const QString kRussianPangram =
    QStringLiteral("Съешь ещё этих мягких французских булок, да выпей чаю. 0123456789");

// Looks for one code point from U+0400 to U+04FF, the basic Cyrillic block. Text in the
// supplementary Cyrillic blocks alone does not count, and empty text gives false.
bool containsCyrillic(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x0400 && c <= 0x04FF) {
            return true;
        }
    }
    return false;
}

QColor previewColor(bool dark)
{
    return dark ? QColor(229, 229, 231) : QColor(39, 39, 39);
}

QFont sized(const QWidget* reference, double points, QFont::Weight weight = QFont::Normal)
{
    QFont f = reference->font();
    f.setPointSizeF(points);
    f.setWeight(weight);
    return f;
}

} // namespace

// ---- Rules

QString FontCardView::displayText(const FontLibraryViewModel& model, const Font& selected,
                                  const std::optional<QString>& localText, bool paragraph,
                                  AppLanguage language)
{
    // Paragraph mode ignores the text typed on the card, so localText plays no part here. The
    // window-wide sample wins, otherwise a pangram is shown.
    if (paragraph) {
        if (!model.previewText().isEmpty()) {
            return model.previewText();
        }
        // Both conditions are needed: a Russian interface with a font that lacks Cyrillic still
        // gets the English pangram, which avoids a sample the font cannot draw.
        if (language == AppLanguage::russian && selected.supportsCyrillic) {
            return kRussianPangram;
        }
        return kEnglishPangram;
    }
    // Tests whether a text is set, not whether it has characters: an emptied field holds an empty
    // string and shows as empty until previewFocusChanged() drops it.
    if (localText) {
        return *localText;
    }
    if (!model.previewText().isEmpty()) {
        return model.previewText();
    }
    // With no sample at all the font names itself, for instance "Sans Bold" for family "Sans" and
    // style "Bold".
    return selected.familyName + QLatin1Char(' ') + selected.styleName;
}

// A single line is just capped at 140 points. Paragraphs start at half the font size, at least 11,
// and shrink once the text passes 100 characters. At font size 40 the base is 20; with 200
// characters the cut is 100 * 0.0025 = 0.25, giving 15. The cut stops growing at one half, reached
// at 300 characters, and the result never falls below 10.
double FontCardView::previewFontSize(bool paragraph, double fontSize, const QString& text)
{
    if (!paragraph) {
        return std::min(fontSize, 140.0);
    }
    const double base = std::max(fontSize * 0.5, 11.0);
    const qsizetype n = text.size();
    if (n >= 101) {
        return std::max(10.0, base * (1 - std::min((n - 100) * 0.0025, 0.5)));
    }
    return base;
}

// Depends on the grid's metrics size rather than on the text, so cards in the same mode get equal
// heights. With a size of 28 a paragraph card is 308 high and a single-line card 28 * 1.15 + 200 =
// 232.2, which callers round up to 233.
double FontCardView::cardHeight(bool paragraph, double gridMetricsFontSize)
{
    return paragraph ? gridMetricsFontSize + 280 : gridMetricsFontSize * 1.15 + 200;
}

int FontCardView::paragraphLineLimit(bool paragraph, double lineHeight, double height)
{
    if (!paragraph) {
        return 1;
    }
    // A distance of zero means that the spacing is not known yet: fitParagraphLines() passes 0
    // while the preview has none. This also keeps the division below from dividing by zero.
    if (lineHeight <= 0) {
        return 1;
    }
    const int n = int(std::floor((height - 121 - 12) / lineHeight));
    return n >= 2 ? n : 1;
}

// Gives axis settings only for a family whose weight control is continuous. Without a value from
// the slider the axis default is used, so the preview and the chooser, which falls back the same
// way, agree.
std::optional<AxisSettings> FontCardView::weightVariations(const FontFamily& family,
                                                           std::optional<double> weightAxisValue)
{
    const FontFamily::WeightControl control = family.weightControl();
    if (const auto* continuous = control.asContinuous()) {
        // Always under "wght", whichever axis the control moves.
        return AxisSettings{
            {QStringLiteral("wght"), weightAxisValue.value_or(continuous->axis.defaultValue)}};
    }
    return std::nullopt;
}

// For a continuous weight control the variable member is drawn instead of the selected one, since
// the axis settings are meant for it. Loading and drawing must both go through this rule, or the
// card would wait for one file and draw another.
Font FontCardView::previewFontFor(const FontFamily& family, const Font& font)
{
    if (family.weightControl().asContinuous()) {
        if (std::optional<Font> variable = family.variableMember()) {
            return *variable;
        }
    }
    return font;
}

// Judged by where the file lies, not by any flag on the font. refresh() and the context menu use
// it to withhold activation.
bool FontCardView::isSystemFont(const Font& font)
{
    return SystemFontFolders::contains(FileURL::path(font.fileURL));
}

QList<FontWeight> FontCardView::sortedWeights(const QList<FontWeight>& weights)
{
    QList<FontWeight> sorted = weights;
    std::stable_sort(sorted.begin(), sorted.end(), [](FontWeight a, FontWeight b) {
        return int(a) < int(b); // case order is weight order
    });
    return sorted;
}

namespace {
// The file manager's order: runs of digits compare by their value ("Condensed 2" before
// "Condensed 10"), the rest by the locale's collation without regard to case.
int compareNaturally(const QString& a, const QString& b)
{
    // Built once on the first call and then shared, as sorting calls this function many times.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b.at(ej).isDigit()) {
                ++ej;
            }
            // Leading zeros are dropped so that length can stand for magnitude: of two such runs
            // the longer is the larger number, and equal lengths compare digit by digit. "2"
            // against "10" is settled by 1 < 2 digits, and "007" equals "7". As nothing is
            // converted to an integer, a long run of digits cannot overflow. A run of zeros
            // becomes empty and sorts before any other number.
            const QString da = a.mid(i, ei - i).remove(QRegularExpression(QStringLiteral("^0+")));
            const QString db = b.mid(j, ej - j).remove(QRegularExpression(QStringLiteral("^0+")));
            if (da.size() != db.size()) {
                return da.size() < db.size() ? -1 : 1;
            }
            if (const int c = da.compare(db); c != 0) {
                return c;
            }
            i = ei;
            j = ej;
            continue;
        }
        // At least one side stands on a non-digit here. If the other stands on a digit, its run is
        // empty and gets compared as an empty string. At least one index still moves forward, so
        // the loop ends.
        qsizetype ei = i;
        qsizetype ej = j;
        while (ei < a.size() && !a.at(ei).isDigit()) {
            ++ei;
        }
        while (ej < b.size() && !b.at(ej).isDigit()) {
            ++ej;
        }
        if (const int c = collator.compare(a.mid(i, ei - i), b.mid(j, ej - j)); c != 0) {
            return c;
        }
        i = ei;
        j = ej;
    }
    // One string has run out, and what came before compared equal. The one with characters left
    // sorts later: the result is 1, -1, or 0 when both are used up.
    return (a.size() - i > 0) - (b.size() - j > 0);
}
} // namespace

// Puts styles named exactly "Regular" first and the others in natural order. Equal names keep
// their order in the family because the sort is stable. The chooser's chips and slider positions
// follow this list.
QList<Font> FontCardView::sortedStyles(const QList<Font>& members)
{
    QList<Font> sorted = members;
    const QString regular = QStringLiteral("Regular");
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Font& a, const Font& b) {
        const bool aRegular = a.styleName == regular;
        const bool bRegular = b.styleName == regular;
        if (aRegular != bRegular) {
            return aRegular;
        }
        return compareNaturally(a.styleName, b.styleName) < 0;
    });
    return sorted;
}

// A menu action covers the whole selection only when at least two fonts are selected and this
// card's font is among them. With A and B selected, the menu on B acts on both, while the menu on
// C acts on C alone.
QList<Font> FontCardView::menuTargetFonts(const FontLibraryViewModel& model, const Font& selected)
{
    const QList<Font>& selection = model.selectedFonts();
    if (selection.size() >= 2) {
        const QString id = selected.id();
        for (const Font& font : selection) {
            if (font.id() == id) {
                return selection;
            }
        }
    }
    return {selected};
}

// ---- The card

FontCardView::FontCardView(FontLibraryViewModel& viewModel, const FontFamily& family,
                           QWidget* parent)
    : QWidget(parent)
    , m_model(&viewModel)
    , m_family(family)
    , m_selectedFont(family.representativeFont())
{
    setObjectName(QStringLiteral("fontCard"));
    setAccessibleName(family.name);
    setMouseTracking(true);
    // The widgets must exist before the connections and loadPreview() below, because refresh()
    // uses them without checking for null.
    build();
    // Connected before loadPreview(), which can report readiness at once when the font is already
    // active.
    connect(&m_previewState, &FontCardPreviewState::isReadyChanged, this, &FontCardView::refresh);
    FontLibraryViewModel* model = &viewModel;
    for (auto signal :
         {&FontLibraryViewModel::favoriteFontsChanged, &FontLibraryViewModel::activatedFontsChanged,
          &FontLibraryViewModel::selectedFontsChanged, &FontLibraryViewModel::fontSizeChanged,
          &FontLibraryViewModel::gridMetricsFontSizeChanged,
          &FontLibraryViewModel::viewModeChanged}) {
        connect(model, signal, this, &FontCardView::refresh);
    }
    // Kept apart from the signals above because the typed text has to go before refresh() works
    // out what to display.
    connect(model, &FontLibraryViewModel::previewTextChanged, this, [this] {
        // A new window-wide sample replaces what was typed on this card.
        m_localText.reset();
        refresh();
    });
    loadPreview(previewFontFor(m_family, m_selectedFont));
    refresh();
}

FontCardView::~FontCardView() = default;

// Runs once, from the constructor. It sets up what stays fixed; colours, texts and visibility that
// depend on state are left to refresh().
void FontCardView::build()
{
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_favorite = new BurstIconButton(QStringLiteral("icon-favorites"),
                                     QStringLiteral("icon-favorites-fill"), m_header);
    m_favorite->setObjectName(QStringLiteral("cardFavoriteButton"));
    // The new state comes from the model rather than from the button. Since isFavorite() is true
    // when one member is a favourite, a click on a partly favoured family removes all its members.
    connect(m_favorite, &BurstIconButton::toggled, this, [this] {
        if (m_model) {
            m_model->setFavorite(!isFavorite(), m_family.members);
        }
    });
    header->addWidget(m_favorite);
    header->addStretch(1);
    m_lock = new QLabel(m_header);
    m_lock->setObjectName(QStringLiteral("cardLock"));
    m_lock->setAccessibleName(L("System font, cannot be deactivated"));
    Tooltip::attach(m_lock, L("System font"));
    header->addWidget(m_lock);
    m_activation = new BurstIconButton(QStringLiteral("icon-activated"),
                                       QStringLiteral("icon-activated-fill"), m_header);
    m_activation->setObjectName(QStringLiteral("cardActivationButton"));
    connect(m_activation, &BurstIconButton::toggled, this, [this] { toggleFamilyActivation(); });
    header->addWidget(m_activation);
    // These two buttons are hidden while the pointer is away, unless they show an active state.
    // Keeping their space stops the header from shifting when they appear.
    for (QWidget* button :
         {static_cast<QWidget*>(m_favorite), static_cast<QWidget*>(m_activation)}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }

    m_previewStack = new QStackedWidget(this);
    m_editable = new EditableFontPreview(m_previewStack);
    m_editable->setAlignment(Qt::AlignHCenter);
    m_editable->setAccessibleName(L("Sample text"));
    // QLineEdit emits textEdited for the user's typing but not for setText(), so the text that
    // refresh() puts in is not stored as if it had been typed on this card.
    connect(m_editable, &QLineEdit::textEdited, this,
            [this](const QString& text) { storeEditedText(text); });
    connect(m_editable, &EditableFontPreview::focusChanged, this,
            [this](bool focused) { previewFocusChanged(focused); });
    m_previewStack->addWidget(m_editable);
    m_paragraph = new NativeFontPreview(m_previewStack);
    m_paragraph->setMaxLines(1);
    // The lines that fit follow the font's own spacing, which comes with the preview.
    connect(m_paragraph, &PreviewView::previewReady, this, [this] { fitParagraphLines(); });
    m_previewStack->addWidget(m_paragraph);
    m_placeholder = new QLabel(m_previewStack);
    m_placeholder->setObjectName(QStringLiteral("cardPlaceholder"));
    // Plain text keeps a sample that happens to contain markup from being rendered as rich text.
    m_placeholder->setTextFormat(Qt::PlainText);
    // The label does not take the mouse, so presses on the placeholder can reach the card and
    // start a click or a drag.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previewStack->addWidget(m_placeholder);

    m_strip = new QWidget(this);
    auto* strip = new QStackedWidget(m_strip);
    strip->setObjectName(QStringLiteral("cardStrip"));
    auto* stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(strip);
    m_info = new QWidget(strip);
    m_info->setObjectName(QStringLiteral("cardInfoRow"));
    auto* info = new QHBoxLayout(m_info);
    info->setContentsMargins(0, 0, 0, 0);
    m_familyName = new QLabel(m_family.name, m_info);
    m_familyName->setTextFormat(Qt::PlainText);
    info->addWidget(m_familyName, 1);
    m_countText = new QLabel(m_info);
    m_countText->setTextFormat(Qt::PlainText);
    QFont mono = SystemFonts::monospaced();
    mono.setPointSizeF(9);
    m_countText->setFont(mono);
    info->addWidget(m_countText);
    strip->addWidget(m_info);
    m_chooser = new QWidget(strip);
    m_chooser->setObjectName(QStringLiteral("cardChooserRow"));
    // The layout installs itself on m_chooser. rebuildChooser() relies on it being there and on
    // its being a QHBoxLayout.
    new QHBoxLayout(m_chooser);
    strip->addWidget(m_chooser);
    rebuildChooser();
}

// Uses the same height rule as refresh(). Once the model is gone, 28 stands in for the grid's
// metrics size.
QSize FontCardView::sizeHint() const
{
    const bool paragraph = isParagraphMode();
    return {260,
            int(std::ceil(cardHeight(paragraph, m_model ? m_model->gridMetricsFontSize() : 28.0)))};
}

// Either the kind of preview text or the view mode is enough to switch to paragraphs. Without a
// model the card counts as single-line.
bool FontCardView::isParagraphMode() const
{
    return m_model &&
           (m_model->isParagraphPreviewText() || m_model->viewMode() == ViewMode::paragraph);
}

// One favourite member makes the whole family count as favourite. Members are matched by file URL.
bool FontCardView::isFavorite() const
{
    if (!m_model) {
        return false;
    }
    const QSet<QUrl>& favorites = m_model->favoriteFonts();
    return std::any_of(m_family.members.begin(), m_family.members.end(),
                       [&](const Font& f) { return favorites.contains(f.fileURL); });
}

// As with favourites, one active member is enough, so the button shows a partly activated family
// as active.
bool FontCardView::anyMemberActivated() const
{
    return m_model && std::any_of(m_family.members.begin(), m_family.members.end(),
                                  [&](const Font& f) { return m_model->isActivated(f); });
}

QString FontCardView::currentDisplayText() const
{
    if (!m_model) {
        return QString();
    }
    return displayText(*m_model, m_selectedFont, m_localText, isParagraphMode(),
                       LocalizationManager::shared().currentLanguage());
}

// Runs both from refresh() and when the preview is ready, because the line distance may not be
// known at the first call. Until then the limit is one line. It does nothing unless the paragraph
// view was given paragraph inputs.
void FontCardView::fitParagraphLines()
{
    if (!m_model || !m_paragraph->inputs().paragraph) {
        return;
    }
    const int lines = paragraphLineLimit(true, m_paragraph->paragraphLineDistance().value_or(0),
                                         cardHeight(true, m_model->gridMetricsFontSize()));
    if (lines != m_paragraph->maxLines()) {
        m_paragraph->setMaxLines(lines);
    }
}

void FontCardView::setSelectedFont(const Font& font)
{
    if (font.hasSameFields(m_selectedFont)) {
        return;
    }
    // Readiness is cleared before loadPreview(), which may set it to true straight away; the other
    // way round, a font that is already active would be left on the placeholder. The axis value is
    // cleared before rebuildChooser(), which reads it for the slider's position.
    m_selectedFont = font;
    m_previewState.setReady(false);
    m_weightAxisValue.reset();
    loadPreview(previewFontFor(m_family, font));
    rebuildChooser();
    refresh();
}

// Updates the rendered sample but does not rebuild the chooser, so an existing slider keeps its
// position.
void FontCardView::setWeightAxisValue(std::optional<double> value)
{
    m_weightAxisValue = value;
    refresh();
}

// Makes the font available for drawing and marks the preview ready, at once if possible, otherwise
// when the service answers. The expected URL is recorded first so that late answers can be checked
// against it.
void FontCardView::loadPreview(const Font& font)
{
    m_previewState.expectedURL = font.fileURL;
    if (m_model && m_model->isActivated(font)) {
        m_previewState.setReady(true);
        return;
    }
    FontActivationService& service = FontActivationService::shared();
    // Fonts the service lists in one of these sets need no new activation. A font whose permanent
    // deactivation failed is also taken as usable.
    if (service.previewActivatedFonts().contains(font.fileURL) ||
        service.activatedFonts().contains(font.fileURL) ||
        service.permanentDeactivationFailures().contains(font.fileURL)) {
        m_previewState.setReady(true);
        return;
    }
    // The service may answer after the card is destroyed, so the callback holds a guarded pointer
    // that turns null instead of pointing at a dead state object.
    QPointer<FontCardPreviewState> state(&m_previewState);
    const QUrl url = font.fileURL;
    service.activateForPreview(url, [state, url](bool ok) {
        // Applied on a later turn, never in the middle of the update that asked.
        QMetaObject::invokeMethod(
            qApp,
            [state, url, ok] {
                // Drops an answer that has been overtaken: if the user picks A and then B, the
                // answer for A finds B expected and must not mark the card ready. A failed
                // activation of the expected font leaves the placeholder in place.
                if (state && state->expectedURL && *state->expectedURL == url) {
                    state->setReady(ok);
                }
            },
            Qt::QueuedConnection);
    });
}

// Derives the card's appearance from the model and local state without changing either, so it may
// be called as often as needed. Code that changes card state calls it afterwards.
void FontCardView::refresh()
{
    if (!m_model) {
        return;
    }
    const bool dark = Palette::isDark(this);
    const bool favorite = isFavorite();
    const bool activated = anyMemberActivated();
    m_favorite->setActive(favorite);
    m_favorite->setColors(CardPalette::favorite(), Palette::secondaryLabel(this));
    m_favorite->setAccessibleName(favorite ? L("Remove from favorites") : L("Add to favorites"));
    m_favorite->setVisible(m_isHovered || favorite);
    const bool system = isSystemFont(m_selectedFont);
    m_lock->setVisible(system);
    m_lock->setPixmap(
        Icons::tinted(QStringLiteral("lock"),
                      m_isHovered ? Palette::secondaryLabel(this) : Palette::lockedIcon(this),
                      QSize(12, 12), devicePixelRatioF()));
    m_activation->setActive(activated);
    m_activation->setColors(CardPalette::activated(), Palette::secondaryLabel(this));
    m_activation->setAccessibleName(activated ? L("Deactivate font") : L("Activate font"));
    // A system font shows the lock and has no activation button, not even under the pointer or
    // when a member is active.
    m_activation->setVisible(!system && (m_isHovered || activated));
    if (system) {
        m_activation->hide();
    }

    const bool paragraph = isParagraphMode();
    const QString text = currentDisplayText();
    const double height = cardHeight(paragraph, m_model->gridMetricsFontSize());
    // Follows the grid's metrics size and the mode, so a change of either resizes the card here.
    setFixedHeight(int(std::ceil(height)));
    const double size = previewFontSize(paragraph, m_model->fontSize(), text);
    const bool ready = m_previewState.isReady();
    // The selected font's own coverage decides, even when the variable member is the one being
    // drawn.
    const bool mismatch = containsCyrillic(text) && !m_selectedFont.supportsCyrillic;
    const Font renderFont = previewFontFor(m_family, m_selectedFont);
    const std::optional<AxisSettings> variations = weightVariations(m_family, m_weightAxisValue);
    PreviewInputs inputs;
    inputs.text = text;
    inputs.font = PreviewFont::of(renderFont);
    inputs.color = previewColor(dark);
    inputs.fallbackColor = Palette::previewMuted(this);
    inputs.variations = variations;
    // Three outcomes: a ready paragraph whose script is covered is rendered; a ready single line
    // is rendered and stays editable, in a muted colour if Cyrillic is not covered; the rest falls
    // to the placeholder. A paragraph in an uncovered script therefore uses the placeholder even
    // when the font is ready.
    if (paragraph && ready && !mismatch) {
        inputs.baseSize = size;
        inputs.paragraph = true;
        inputs.spacingFont = inputs.font;
        m_paragraph->setInputs(inputs);
        fitParagraphLines();
        m_previewStack->setCurrentWidget(m_paragraph);
    } else if (!paragraph && ready) {
        // The editable line takes the grid's metrics size, not the size computed above, which
        // serves the paragraph and the placeholder. The cap of 140 is the same.
        inputs.baseSize = std::min(m_model->gridMetricsFontSize(), 140.0);
        if (mismatch) {
            inputs.color = Palette::previewMuted(this);
        }
        // While the user is typing, the field is left alone, since setText() would move the cursor
        // to the end.
        if (m_editable->text() != text && !m_editable->hasFocus()) {
            m_editable->setText(text);
        }
        m_editable->setPreviewInputs(inputs);
        // What is left of the card for the line itself, at least 40. A single-line card of 232.2
        // leaves 103.2.
        m_editable->setAvailableBoxHeight(std::max(height - 129, 40.0));
        m_previewStack->setCurrentWidget(m_editable);
    } else {
        m_placeholder->setText(text);
        m_placeholder->setFont(sized(this, size, QFont::Light));
        m_placeholder->setWordWrap(paragraph);
        m_placeholder->setAlignment(paragraph ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
        QPalette p = m_placeholder->palette();
        // The colour tells two cases apart: a loaded font that does not cover the text, and a font
        // that is still not ready.
        p.setColor(QPalette::WindowText,
                   ready ? Palette::previewMuted(this) : Palette::previewPlaceholder(this));
        m_placeholder->setPalette(p);
        m_previewStack->setCurrentWidget(m_placeholder);
    }
    m_placeholder->setAccessibleName(text);

    const QColor muted = CardPalette::text(dark);
    for (QLabel* label : {m_familyName, m_countText}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, muted);
        label->setPalette(p);
    }
    m_countText->setText(m_family.weightControl().asContinuous()
                             ? L("Variable")
                             : Lcount(m_family.members.size(), "style"));
    // A family with no weight control and a single member has nothing to choose, so its name row
    // stays even under the pointer.
    const bool hasChooser = !m_family.weightControl().isNone() || m_family.members.size() >= 2;
    // QStackedWidget becomes the parent of its pages, so the parent of m_info is the strip's
    // stack. The cast breaks if m_info is ever placed elsewhere.
    auto* strip = static_cast<QStackedWidget*>(m_info->parentWidget());
    strip->setCurrentWidget(m_isHovered && hasChooser ? m_chooser : m_info);
    placeContent();
    // The outline and the hover effect are painted by the card itself, so it needs a repaint even
    // when no child widget changed.
    update();
}

// Fills the chooser row afresh for the family and its selected font. A continuous weight gets a
// free slider; separate weights, or styles when there is no weight control, get chips for up to
// three and a stepped slider from four on. It runs once from build() and again when another font
// is selected.
void FontCardView::rebuildChooser()
{
    QLayout* layout = m_chooser->layout();
    // The layout does not own the widgets it arranges, so both the widget and its item are
    // deleted. A stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* row = static_cast<QHBoxLayout*>(layout);
    row->setContentsMargins(0, 0, 0, 0);
    auto addLabel = [&](const QString& text, int width) {
        auto* label = new QLabel(text, m_chooser);
        QFont f = font();
        f.setPointSizeF(std::max(7.0, f.pointSizeF() - 2));
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        Palette::pin(label, {QPalette::WindowText}, Palette::chooserMuted);
        label->setFixedWidth(width);
        row->addWidget(label);
    };
    auto addValue = [&](const QString& text) {
        auto* value = new QLabel(text, m_chooser);
        value->setObjectName(QStringLiteral("chooserValue"));
        // The fixed width keeps the slider from changing length as the value's digits change.
        value->setFixedWidth(50);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        return value;
    };
    auto addChip = [&](const QString& title, bool active, std::function<void()> action) {
        auto* chip = new StyledButton(StyledButton::Kind::subtleChip, title, m_chooser);
        chip->setButtonSize(ButtonSize::small);
        chip->setActive(active);
        chip->setFocusPolicy(Qt::NoFocus);
        connect(chip, &QPushButton::clicked, this, action);
        row->addWidget(chip);
    };
    const FontFamily::WeightControl control = m_family.weightControl();
    if (const auto* continuous = control.asContinuous()) {
        row->setSpacing(12);
        addLabel(L("Weight"), 50);
        auto* slider = new ContinuousSlider(double(continuous->min), double(continuous->max),
                                            double(continuous->step), m_chooser);
        slider->setAccessibleName(L("Weight"));
        const double value = m_weightAxisValue.value_or(continuous->axis.defaultValue);
        slider->setValue(value);
        row->addWidget(slider, 1);
        // The value is shown without its fraction, so 412.7 reads 412, while the axis keeps the
        // full value.
        QLabel* valueText = addValue(QString::number(qint64(std::trunc(value))));
        // Changes the label and the axis value in place. Rebuilding the chooser here would delete
        // the slider during its own callback.
        slider->onChange = [this, valueText](double v) {
            valueText->setText(QString::number(qint64(std::trunc(v))));
            m_weightAxisValue = v;
            refresh();
        };
    } else if (const auto* discrete = control.asDiscrete()) {
        const QList<FontWeight> weights = sortedWeights(discrete->weights);
        if (weights.size() <= 3) {
            row->setSpacing(8);
            addLabel(L("Weight"), 35);
            for (const FontWeight weight : weights) {
                addChip(rawValue(weight), m_selectedFont.weight == weight,
                        [this, weight] { selectWeight(weight); });
            }
            row->addStretch(1);
        } else {
            row->setSpacing(12);
            addLabel(L("Weight"), 50);
            auto* slider = new DiscreteWeightSlider(m_chooser);
            slider->setAccessibleName(L("Weight"));
            slider->setCount(int(weights.size()));
            // indexOf() gives -1 when the selected weight is not in the list; the slider then
            // stands at the first position.
            slider->setCurrentIndex(std::max<int>(0, int(weights.indexOf(m_selectedFont.weight))));
            slider->onSelect = [this, weights](int i) { selectWeight(weights.at(i)); };
            row->addWidget(slider, 1);
            addValue(rawValue(m_selectedFont.weight));
        }
    } else if (m_family.members.size() >= 2) {
        const QList<Font> styles = sortedStyles(m_family.members);
        if (styles.size() <= 3) {
            row->setSpacing(8);
            addLabel(L("Style"), 50);
            for (const Font& member : styles) {
                addChip(member.styleName, member.id() == m_selectedFont.id(),
                        [this, member] { selectStyle(member); });
            }
            row->addStretch(1);
        } else {
            row->setSpacing(12);
            addLabel(L("Style"), 50);
            auto* slider = new DiscreteWeightSlider(m_chooser);
            slider->setAccessibleName(L("Style"));
            slider->setCount(int(styles.size()));
            // Stays at the first style if no member has the selected font's id.
            int current = 0;
            for (int i = 0; i < styles.size(); ++i) {
                if (styles.at(i).id() == m_selectedFont.id()) {
                    current = i;
                }
            }
            slider->setCurrentIndex(current);
            // The callback keeps its own copy of the sorted list, so a slider position maps to the
            // same style it was built with.
            slider->onSelect = [this, styles](int i) { selectStyle(styles.at(i)); };
            row->addWidget(slider, 1);
            addValue(m_selectedFont.styleName);
        }
    }
}

// Lays out the three areas from the card's size. At a height of 233 the preview is 142 high and
// ends at 182, the divider lies at 188, and the strip runs from 196 to 222. paintEvent() repeats
// the divider's sum, so the two must be changed together.
void FontCardView::placeContent()
{
    const int w = width();
    const int h = height();
    m_header->setGeometry(16, 12, std::max(0, w - 32), 28);
    const int previewHeight = std::max(0, h - 91);
    m_previewStack->setGeometry(24, 40, std::max(0, w - 48), previewHeight);
    const int separator = 40 + previewHeight + 6;
    m_strip->setGeometry(16, separator + 8, std::max(0, w - 32), 26);
}

void FontCardView::resizeEvent(QResizeEvent*)
{
    placeContent();
}

void FontCardView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The preview, the names and the lock are drawn in the appearance's colours.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

// The accent at 70 percent marks a selected card; the id of the font now shown decides, not the
// family.
QColor FontCardView::outlineColor() const
{
    if (m_model && m_model->selectedFontIDs().contains(m_selectedFont.id())) {
        QColor accent = Palette::accent(this);
        accent.setAlphaF(0.7f);
        return accent;
    }
    return CardPalette::border(Palette::isDark(this));
}

void FontCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const bool selected = m_model && m_model->selectedFontIDs().contains(m_selectedFont.id());
    const double line = selected ? 2 : 1;
    // Moves the rectangle in by half the pen's width, so that a stroke centred on its edge, 1 or 2
    // wide, stays inside the widget.
    const QRectF card = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    if (m_isHovered) {
        // A soft lift under the pointer.
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            painter.setBrush(QColor(0, 0, 0, dark ? 30 : 5));
            painter.drawRoundedRect(card.adjusted(-i, i, i, i + 2), 20 + i, 20 + i);
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(card, 20, 20);
    painter.fillPath(shape, CardPalette::background(dark));
    // The same sum as in placeContent(), plus half a pixel to centre the 1-wide line on a pixel
    // row; with antialiasing it would otherwise blur over two.
    const double separator = 40 + std::max(0, height() - 91) + 6 + 0.5;
    painter.setPen(QPen(CardPalette::border(dark), 1));
    painter.drawLine(QPointF(card.left(), separator), QPointF(card.right(), separator));
    // The outline is drawn last so that it covers the ends of the divider.
    painter.setPen(QPen(outlineColor(), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void FontCardView::enterEvent(QEnterEvent*)
{
    handleHover(true);
}

void FontCardView::leaveEvent(QEvent*)
{
    handleHover(false);
}

void FontCardView::handleHover(bool hovered)
{
    m_isHovered = hovered;
    refresh();
    // Nothing to prepare when the pointer leaves, when one variable font serves all weights, or
    // when there is no second style.
    if (!hovered || m_family.weightControl().asContinuous() || m_family.members.size() < 2) {
        return;
    }
    // The other styles are registered ahead, so that picking one shows it at once.
    for (const Font& member : m_family.members) {
        if (member.fileURL != m_selectedFont.fileURL) {
            // The result is ignored here. When the style is picked, loadPreview() looks at the
            // service's sets and asks again if the font is not in them.
            FontActivationService::shared().activateForPreview(member.fileURL, [](bool) {});
        }
    }
}

void FontCardView::handleCardClick(Qt::KeyboardModifiers modifiers)
{
    if (!m_model) {
        return;
    }
    // Pending edits are finished before the selection changes: first a folder rename, then
    // whatever field has the focus, which may be this card's own sample line.
    m_model->commitFolderRename();
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    // With Control held, this font is added to or taken out of the selection; a plain click makes
    // it the sole selected font.
    if (modifiers & Qt::ControlModifier) {
        m_model->toggleFontSelection(m_selectedFont);
    } else {
        m_model->setSelectedFonts({m_selectedFont});
    }
}

// Text equal to what is already shown is not stored, so a card without its own text goes on
// following the window-wide sample or the font's name.
void FontCardView::storeEditedText(const QString& text)
{
    if (text == currentDisplayText()) {
        return;
    }
    m_localText = text;
}

// Leaving an emptied field gives the card back its default text. Doing this while the field has
// focus would refill it as soon as the user cleared it to type something new.
void FontCardView::previewFocusChanged(bool focused)
{
    if (!focused && m_localText && m_localText->isEmpty()) {
        m_localText.reset();
        refresh();
    }
}

// Acts on the whole family: if one member is active, all are asked to be deactivated; if none is,
// all are asked to be activated.
void FontCardView::toggleFamilyActivation()
{
    if (m_model) {
        m_model->setActivation(!anyMemberActivated(), m_family.members, true);
    }
}

// Prefers an upright member of the weight and takes an italic one only if there is no upright.
// Within each pass the first match in the family's order wins, and without a match the selection
// stays as it is.
void FontCardView::selectWeight(FontWeight weight)
{
    std::optional<Font> found;
    for (const Font& member : m_family.members) {
        if (member.weight == weight && !member.isItalic) {
            found = member;
            break;
        }
    }
    if (!found) {
        for (const Font& member : m_family.members) {
            if (member.weight == weight) {
                found = member;
                break;
            }
        }
    }
    if (found) {
        // setSelectedFont() clears the axis value, so it is saved here and put back after the
        // call.
        const std::optional<double> axis = m_weightAxisValue;
        setSelectedFont(*found);
        m_weightAxisValue = axis;
    }
}

void FontCardView::selectStyle(const Font& member)
{
    const std::optional<double> axis = m_weightAxisValue;
    setSelectedFont(member);
    m_weightAxisValue = axis;
}

void FontCardView::createTagFromInput(const QString& name)
{
    // Strips spaces and tabs at both ends and leaves those inside: "  My tag " becomes "My tag". A
    // name of blanks alone becomes empty and creates nothing.
    const QString trimmed = [&] {
        qsizetype begin = 0;
        qsizetype end = name.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (begin < end && blank(name.at(begin))) {
            ++begin;
        }
        while (end > begin && blank(name.at(end - 1))) {
            --end;
        }
        return name.mid(begin, end - begin);
    }();
    if (trimmed.isEmpty() || !m_model) {
        return;
    }
    if (const std::optional<Tag> tag = m_model->createTag(trimmed)) {
        // The fonts are worked out now, not when the dialog opened, so the tag goes to the
        // selection as it stands on confirming. If createTag() returns no tag, nothing is
        // assigned.
        m_model->addFonts(menuTargetFonts(*m_model, m_selectedFont), tag->id);
    }
}

void FontCardView::openNewTagAlert()
{
    const Alert::TextRequest request{L("New tag"), L("Tag will be applied to selected fonts"),
                                     L("Tag name…"), L("Tag name…"), L("Create")};
    // The card may be destroyed while the dialog is open; the guarded pointer then makes the
    // answer do nothing.
    QPointer<FontCardView> self(this);
    Alert::askForText(window(), QStringLiteral("newTagAlert"), request,
                      [self](const QString& name) {
                          if (self) {
                              self->createTagFromInput(name);
                          }
                      });
}

// Builds a new menu from the present state; the caller shows it and sees to its deletion. Without
// a model the menu is empty.
QMenu* FontCardView::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("fontCardMenu"));
    menu->setAccessibleName(L("Font actions"));
    if (!m_model) {
        return menu;
    }
    const QColor tint = Palette::label(parent);
    auto add = [&](QMenu* target, const char* icon, const QString& title, auto action) {
        const QString name = QString::fromLatin1(icon);
        QAction* a = Icons::exists(name) ? target->addAction(Icons::tintedIcon(name, tint), title)
                                         : target->addAction(title);
        // With the card as the connection's context, Qt drops the connection when the card is
        // destroyed, so no action runs on a dead card.
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    // Used for the label alone, as toggleFamilyActivation() checks the state again when triggered.
    // The favourite action below instead captures the state, so it does what its label said.
    const bool activated = anyMemberActivated();
    if (!isSystemFont(m_selectedFont)) {
        add(menu, "icon-activated", activated ? L("Deactivate") : L("Activate"),
            [this] { toggleFamilyActivation(); });
    }
    const bool favorite = isFavorite();
    add(menu, "icon-favorites", favorite ? L("Remove from Favorites") : L("Add to Favorites"),
        [this, favorite] {
            if (m_model) {
                m_model->setFavorite(!favorite, m_family.members);
            }
        });
    menu->addSeparator();
    QMenu* tags = menu->addMenu(Icons::tintedIcon(QStringLiteral("number"), tint), L("Tags"));
    tags->setObjectName(QStringLiteral("fontCardTagsMenu"));
    // A copy, since it is sorted here and the model's own order must not change.
    QList<Tag> ordered = m_model->tags();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    if (ordered.isEmpty()) {
        tags->addAction(L("No tags yet"))->setEnabled(false);
    }
    const QList<Font> targets = menuTargetFonts(*m_model, m_selectedFont);
    for (const Tag& tag : ordered) {
        const int state = m_model->tagState(targets, tag.id);
        // State 2 gets a tick, state 1 the partial mark, and other states blank padding in the
        // same place.
        const QString mark = state == 2   ? QStringLiteral("✓ ")
                             : state == 1 ? QStringLiteral("⊟ ")
                                          : QStringLiteral("  ");
        // The action outlives this loop, so it captures the id by value. The target fonts are
        // worked out again when it is triggered.
        const QUuid id = tag.id;
        QAction* a = tags->addAction(mark + QLatin1Char('#') + tag.name);
        connect(a, &QAction::triggered, this, [this, id] {
            if (m_model) {
                m_model->toggleTag(id, menuTargetFonts(*m_model, m_selectedFont));
            }
        });
    }
    tags->addSeparator();
    add(tags, "plus", L("Create new tag…"), [this] { openNewTagAlert(); });
    add(menu, "arrow.down", L("Export..."), [this] {
        if (m_model) {
            m_model->exportFonts({m_selectedFont});
        }
    });
    if (m_family.members.size() >= 2) {
        add(menu, "icon-all-fonts", L("Show all styles in this family"), [this] {
            if (m_model) {
                m_model->clearSimilarFonts();
                m_model->setExpandedFamily(m_family.name);
            }
        });
    }
    menu->addSeparator();
    add(menu, "doc.on.doc", L("Copy Font Name"),
        [this] { QApplication::clipboard()->setText(m_selectedFont.postScriptName); });
    add(menu, "folder", L("Show in File Manager"),
        [this] { FileManager::revealFile(FileURL::path(m_selectedFont.fileURL)); });
    return menu;
}

void FontCardView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once while the menu stays open, so the menu has to delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Only remembers the press. The selection waits for the release, so that starting a drag does not
// change it.
void FontCardView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
}

void FontCardView::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer must travel the platform's drag distance with the left button held, so a
    // slightly shaky click still counts as a click.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    // Cleared before exec(), which blocks until the drop, so that a release arriving afterwards is
    // not taken as a click.
    m_pressed = false;
    auto* data = new QMimeData();
    fonttransfer::write(*data, {m_selectedFont});
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt deletes the drag object itself once it is over,
    // so neither is deleted here.
    drag->setMimeData(data);
    drag->setPixmap(FontDragPreview::render(m_family.name, this, devicePixelRatioF()));
    drag->exec(Qt::CopyAction);
}

void FontCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is still set only if no drag began, which makes this release a click.
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        handleCardClick(event->modifiers());
    }
}

} // namespace vantyr
