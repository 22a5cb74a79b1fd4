/*
 * Shows a font family from the online catalogue in a card: a cover with a placeholder and a
 * spinner lies over the card until the preview file arrives, or a failure notice with Retry takes
 * its place. Configuring a card cancels its earlier loads, then either shows the cached preview
 * family or starts a download whose callback reveals the card or the failure. Resting the pointer
 * on the card loads the whole family, and so does turning it on. Cards are reused, so the preview
 * and hover callbacks first check that the card still shows the family they were started for.
 */
#include "ui/cardgrid/GoogleCardItem.h"

#include "basics/FileURL.h"
#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>

namespace vantyr {

namespace {
constexpr int spinnerSide = 16;
constexpr int spinnerInset = 12;

QFont subheadlineFont(const QFont& base)
{
    // One point below the base with a floor of 8: a base of 13 gives 12, a base of 8.5 gives 8.
    // The floor also catches a font sized in pixels, for which Qt reports a point size of -1.
    QFont f = base;
    f.setPointSizeF(std::max(8.0, base.pointSizeF() - 1));
    return f;
}
} // namespace

// ---- GoogleCardOverlay

GoogleCardOverlay::GoogleCardOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("googleCardOverlay"));
    m_preview = new PreviewView(this);
    m_preview->setObjectName(QStringLiteral("googleOverlayPreview"));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("googleOverlayName"));
    m_name->setFont(NativeCardItem::cardNameFont(font()));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("googleOverlayCount"));
    m_count->setFont(NativeCardItem::cardCountFont());
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyColors();
}

// Keeps the full name apart from the label, because place() overwrites the label with an elided
// text. Eliding the label's own text again would lose letters for good once the card had been
// narrow. The name is fitted to its room at the next place(), not here.
void GoogleCardOverlay::setName(const QString& name)
{
    m_fullName = name;
    m_name->setText(name);
}

// The label and the button are made together, so a test of either pointer stands for both. The
// closing applyColors() is part of the work: it gives the new button its text and icon and lays
// out both widgets, which have no geometry of their own before that.
void GoogleCardOverlay::showFailure(const QString& text)
{
    // Made on the first failure only: most cards never need them, and a grid makes many cards
    // at once.
    if (!m_fail) {
        m_fail = new QLabel(this);
        m_fail->setObjectName(QStringLiteral("googleOverlayFailure"));
        m_fail->setFont(subheadlineFont(font()));
        m_fail->setAlignment(Qt::AlignCenter);
        m_retry = new QPushButton(this);
        m_retry->setObjectName(QStringLiteral("googleRetryButton"));
        m_retry->setFlat(true);
        m_retry->setCursor(Qt::PointingHandCursor);
        // The grid is one Tab stop: Return on the card is its Retry from the keyboard.
        m_retry->setFocusPolicy(Qt::NoFocus);
        QFont caption = font();
        caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1.5));
        m_retry->setFont(caption);
        connect(m_retry, &QPushButton::clicked, this, &GoogleCardOverlay::retryClicked);
    }
    m_fullFailure = text;
    m_fail->setText(text);
    m_fail->show();
    m_retry->show();
    applyColors();
}

void GoogleCardOverlay::hideFailure()
{
    if (m_fail) {
        m_fail->hide();
        m_retry->hide();
    }
}

bool GoogleCardOverlay::isFailureShown() const
{
    // isHidden() reads the button's own hidden flag, so the answer stays right while the card or
    // its window is not on screen; isVisible() would then be false.
    return m_retry && !m_retry->isHidden();
}

void GoogleCardOverlay::setDividerVisible(bool visible)
{
    if (visible != m_dividerVisible) {
        m_dividerVisible = visible;
        update();
    }
}

// Does more than colours: it also sets Retry's text and icon and ends in place(). Callers
// therefore run it after changing a text, and the constructor only once the preview and both
// labels exist. The failure widgets are skipped until the first failure has made them.
void GoogleCardOverlay::applyColors()
{
    // Palettes, not style sheets: a style sheet is parsed and polished anew on every card.
    const bool dark = Palette::isDark(this);
    const auto tint = [](QWidget* widget, const QColor& color) {
        QPalette palette = widget->palette();
        // Setting a palette sends a change event and repaints the widget, so it is done only when
        // a role differs. Labels draw with WindowText and buttons with ButtonText; setting both
        // lets one helper serve either kind.
        if (palette.color(QPalette::WindowText) != color ||
            palette.color(QPalette::ButtonText) != color) {
            palette.setColor(QPalette::WindowText, color);
            palette.setColor(QPalette::ButtonText, color);
            widget->setPalette(palette);
        }
    };
    tint(m_name, NativeCardItem::cardText(dark));
    tint(m_count, NativeCardItem::cardText(dark));
    if (m_fail) {
        tint(m_fail, Palette::secondaryLabel(this));
        const QColor accent = Palette::accent(this);
        tint(m_retry, accent);
        // The icon is tinted anew only when the accent differs from the one it was last made with.
        if (m_retryTint != accent) {
            m_retryTint = accent;
            m_retry->setIcon(Icons::tintedIcon(QStringLiteral("arrow.clockwise"), accent));
        }
        // Compared on each pass, so a Retry button made earlier takes up the current language
        // here.
        if (m_retry->text() != L("Retry")) {
            m_retry->setText(L("Retry"));
            m_retry->setAccessibleName(L("Retry"));
        }
    }
    place();
    update();
}

void GoogleCardOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    painter.setPen(QPen(NativeCardItem::cardBorder(dark), 1.0));
    painter.setBrush(NativeCardItem::cardBackground(dark));
    // The half-pixel inset puts the middle of the 1-wide pen on pixel centres, so the border stays
    // inside the widget and is not smeared over two rows.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                            NativeCardItem::cornerRadius, NativeCardItem::cornerRadius);
    if (m_dividerVisible) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(NativeCardItem::cardBorder(dark));
        painter.drawRect(QRectF(0, height() - NativeCardItem::footerHeight, width(), 1));
    }
}

void GoogleCardOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Repeats the card's own layout: the preview band, the divider 56 above the bottom, name and
// count on the line 32 above it; the failure text just above the middle, Retry just below.
void GoogleCardOverlay::place()
{
    const int w = width();
    const int h = height();
    const int centreY = h / 2;
    // For a card 200 by 200 the band is 152 wide and 109 high; the zero floors keep a very small
    // card from giving negative sizes.
    m_preview->setGeometry(24, 22, std::max(0, w - 48), std::max(0, h - 69 - 22));

    const int lineCentre = h - NativeCardItem::nameCentreFromBottom;
    // The count takes the width it asks for first and the name gets the rest. At width 200 with a
    // count 40 wide, the count starts at 138 and the name has 200 - 22 - 40 - 8 - 22 = 108, which
    // leaves a gap of 8 between them.
    const int countWidth = std::min(m_count->sizeHint().width(), std::max(0, w - 44));
    m_count->setGeometry(w - 22 - countWidth, lineCentre - 10, countWidth, 20);
    const int nameRoom = std::max(0, w - 22 - countWidth - 8 - 22);
    m_name->setGeometry(22, lineCentre - 10, nameRoom, 20);
    const QFontMetrics nameMetrics(m_name->font());
    // Elided from the full name each time, so a card that grows wider shows more of it again.
    m_name->setText(nameMetrics.elidedText(m_fullName, Qt::ElideRight, nameRoom));

    if (!m_fail) {
        return;
    }
    // A long family name ends in "…" inside the card's 12 pt margins.
    const int failRoom = std::max(0, w - 24);
    // The elided text has to be set before the size hint is read, since the hint follows the
    // label's current text. The label ends 2 above the middle and Retry begins 2 below it.
    m_fail->setText(
        QFontMetrics(m_fail->font()).elidedText(m_fullFailure, Qt::ElideRight, failRoom));
    const QSize failSize = m_fail->sizeHint();
    const int failWidth = std::min(failSize.width(), failRoom);
    m_fail->setGeometry((w - failWidth) / 2, centreY - 2 - failSize.height(), failWidth,
                        failSize.height());
    const QSize retrySize = m_retry->sizeHint();
    m_retry->setGeometry((w - retrySize.width()) / 2, centreY + 2, retrySize.width(),
                         retrySize.height());
}

// ---- GoogleCardItem

GoogleCardItem::GoogleCardItem(QWidget* parent)
    : NativeCardItem(parent)
{
    setObjectName(QStringLiteral("googleCard"));
    // Built after the card's own views, so it covers them; the spinner lies above it.
    m_overlay = new GoogleCardOverlay(this);
    m_overlay->hide();
    m_spinner = new Spinner(spinnerSide, this);
    m_spinner->setObjectName(QStringLiteral("googleCardSpinner"));
    m_spinner->hide();
    connect(m_overlay, &GoogleCardOverlay::retryClicked, this, &GoogleCardItem::retry);
    QPointer<GoogleCardItem> self(this);
    // The handler is stored in a std::function, which Qt does not disconnect when the card goes,
    // so it holds a guarded pointer. Return retries a failed card; in the other states it takes
    // the card's usual keyboard path.
    onKeyboardActivate = [self] {
        if (!self) {
            return;
        }
        if (self->displayState() == DisplayState::failed) {
            self->retry();
        } else {
            self->activateFromKeyboard();
        }
    };

    m_hoverDelay.setSingleShot(true);
    m_hoverDelay.setInterval(hoverLoadDelayMs);
    connect(&m_hoverDelay, &QTimer::timeout, this, [this] {
        // The delay has run out: go on only if the pending task still belongs to the family on the
        // card.
        if (!m_fullFamilyTask || !m_googleFont ||
            m_fullFamilyTask->family != m_googleFont->family) {
            return;
        }
        QPointer<FontLibraryViewModel> model = viewModel();
        const QString name = m_googleFont->family;
        m_fullFamilyTask->request = GoogleFontsService::shared().loadFamily(
            *m_googleFont,
            [this, model, name](std::optional<FontFamily> family) {
                if (!stillShows(name)) {
                    return;
                }
                // Cleared whether or not the load brought a family, so after a failure the next
                // entry of the pointer may try again.
                m_fullFamilyTask.reset();
                const std::shared_ptr<CardTextStore> store = textStore();
                if (family && store && model) {
                    // The base class's configure on purpose: this class's own would cancel the
                    // loads and start over from the single preview file.
                    NativeCardItem::configure(model, *family, store);
                }
            },
            this);
    });
}

GoogleCardItem::~GoogleCardItem()
{
    m_loadTask.cancel();
    cancelFullFamilyLoad();
}

// The first match wins, from the lightest up: filters for bold and light give 300. With no filter,
// or none that is in the table, the result is 400.
int GoogleCardItem::placeholderWeight(const QSet<FontWeight>& weightFilters)
{
    static const std::pair<FontWeight, int> order[] = {{FontWeight::light, 300},
                                                       {FontWeight::regular, 400},
                                                       {FontWeight::medium, 500},
                                                       {FontWeight::bold, 700},
                                                       {FontWeight::black, 900}};
    for (const auto& [weight, systemWeight] : order) {
        if (weightFilters.contains(weight)) {
            return systemWeight;
        }
    }
    return 400;
}

// Compares the family name only, so a callback also counts as current when the same family was
// configured again meanwhile.
bool GoogleCardItem::stillShows(const QString& family) const
{
    return m_googleFont && m_googleFont->family == family;
}

// The state is not stored but read from the widgets: no cover means ready, a cover with Retry
// means failed, any other cover means loading. Showing or hiding the overlay or Retry therefore
// changes the state.
GoogleCardItem::DisplayState GoogleCardItem::displayState() const
{
    if (m_overlay->isHidden()) {
        return DisplayState::ready;
    }
    return m_overlay->isFailureShown() ? DisplayState::failed : DisplayState::loading;
}

void GoogleCardItem::configure(FontLibraryViewModel* viewModel, const GoogleFont& googleFont,
                               const std::shared_ptr<CardTextStore>& textStore)
{
    // Both loads of the previous family are cancelled before the new one is stored, as the card
    // may be in use for another family.
    m_loadTask.cancel();
    cancelFullFamilyLoad();
    m_googleFont = googleFont;
    catalogStyleCount = int(googleFont.weights.size());

    const QSet<FontWeight> weights = viewModel ? viewModel->weightFilters() : QSet<FontWeight>();
    // The weight filters take part in choosing the file, so the same family may preview a
    // different file under other filters.
    const std::optional<QUrl> file = googleFont.previewFile(weights);
    GoogleFontsService& service = GoogleFontsService::shared();
    // A cached family is shown at once, without the cover or spinner flashing up.
    if (const std::optional<FontFamily> cached = service.cachedPreviewFamily(googleFont, file)) {
        showReady(viewModel, *cached, textStore);
        return;
    }

    bindWithoutFamily(viewModel, textStore);
    const int weight = placeholderWeight(weights);
    showPlaceholderPreview(googleFont.family, weight);
    showLoading(googleFont.family, int(googleFont.weights.size()), weight);

    QPointer<FontLibraryViewModel> model = viewModel;
    const QString name = googleFont.family;
    m_loadTask = service.previewFamily(
        googleFont, file,
        [this, model, name, textStore](std::optional<FontFamily> family) {
            if (!stillShows(name)) {
                return;
            }
            // No family means the download gave nothing usable; the card then offers Retry.
            if (!family) {
                showFailed(name);
                return;
            }
            showReady(model, *family, textStore);
        },
        this);
}

void GoogleCardItem::showReady(FontLibraryViewModel* viewModel, const FontFamily& family,
                               const std::shared_ptr<CardTextStore>& textStore)
{
    setSpinnerRunning(false);
    setOverlayShown(false);
    NativeCardItem::configure(viewModel, family, textStore);
}

void GoogleCardItem::setOverlayShown(bool shown)
{
    m_overlay->setVisible(shown);
    // Under the cover the buttons cannot be reached, by pointer, keyboard or screen reader.
    favoriteButton()->setVisible(!shown);
    activationButton()->setVisible(!shown);
    if (shown) {
        m_overlay->raise();
        // Raised after the overlay, which would otherwise cover it.
        m_spinner->raise();
    }
}

void GoogleCardItem::setSpinnerRunning(bool running)
{
    m_spinner->setVisible(running);
}

void GoogleCardItem::showLoading(const QString& name, int styleCount, int systemWeight)
{
    setOverlayShown(true);
    m_overlay->applyColors();
    PreviewView* preview = m_overlay->preview();
    // An earlier failure on this card may have hidden the preview.
    preview->show();
    // The same placeholder as the card's own preview beneath.
    PreviewInputs inputs;
    inputs.lineFit = PreviewDrawing::gridFit;
    inputs.text = name;
    inputs.font = PreviewFont::system(systemWeight);
    FontLibraryViewModel* model = viewModel();
    // A live size, where the model has one, goes before the stored font size, and sizeCap limits
    // either. Without a model the size is 28.
    inputs.baseSize =
        model ? std::min(sizeCap, model->liveFontSizeValue.value_or(model->fontSize())) : 28.0;
    inputs.color = Palette::previewPlaceholder(this);
    inputs.fallbackColor = inputs.color;
    preview->setInputs(inputs);

    m_overlay->setDividerVisible(true);
    m_overlay->setName(name);
    m_overlay->countLabel()->setText(
        LocalizationManager::shared().localizedStylesCount(styleCount));
    m_overlay->nameLabel()->show();
    m_overlay->countLabel()->show();
    m_overlay->hideFailure();
    // Run again now that the name and count are set: this is what elides the name and sizes the
    // count for their new texts.
    m_overlay->applyColors();
    setSpinnerRunning(true);

    setAccessibleName(name);
    setAccessibleDescription(L("Downloading…"));
}

void GoogleCardItem::showFailed(const QString& name)
{
    setOverlayShown(true);
    m_overlay->preview()->hide();
    setSpinnerRunning(false);
    // The family's name above "Retry"; a screen reader is told why it is there, and the key
    // that retries from the grid (its one Tab stop holds no Retry of its own).
    m_overlay->showFailure(name);
    setAccessibleName(name);
    setAccessibleDescription(L("Download failed. Press Enter to retry."));
}

// Starts over through configure(), which cancels what is left of the old load and asks for the
// preview again. Does nothing when the model, the font or the text store is missing.
void GoogleCardItem::retry()
{
    FontLibraryViewModel* model = viewModel();
    const std::shared_ptr<CardTextStore> store = textStore();
    if (model && m_googleFont && store) {
        configure(model, *m_googleFont, store);
    }
}

void GoogleCardItem::refresh()
{
    NativeCardItem::refresh();
    // A hidden overlay can keep old colours, since showLoading() and showFailure() both apply them
    // anew.
    if (!m_overlay->isHidden()) {
        m_overlay->applyColors();
    }
}

void GoogleCardItem::resizeEvent(QResizeEvent* event)
{
    NativeCardItem::resizeEvent(event);
    // The overlay's own resize event then lays out its contents. The spinner sits in the top right
    // corner: at width 200 its left edge is at 200 - 12 - 16 = 172.
    m_overlay->setGeometry(rect());
    m_spinner->move(width() - spinnerInset - spinnerSide, spinnerInset);
}

// ---- Hover: the whole family

void GoogleCardItem::enterEvent(QEnterEvent* event)
{
    NativeCardItem::enterEvent(event);
    startFullFamilyLoad();
}

void GoogleCardItem::leaveEvent(QEvent* event)
{
    NativeCardItem::leaveEvent(event);
    cancelFullFamilyLoad();
}

void GoogleCardItem::startFullFamilyLoad()
{
    // Loads only where there is more to get: the preview family must be there with fewer than two
    // members, and the catalogue must list at least two static files for a font that is not
    // variable. A task that is already set, waiting or running, is left alone.
    if (!viewModel() || !m_googleFont || !family() || family()->members.size() >= 2 ||
        m_googleFont->isVariable || m_googleFont->staticFiles.size() < 2 || m_fullFamilyTask) {
        return;
    }
    // The task is set before the timer starts because the timer's handler looks for it. Its
    // request stays empty until the delay is over, so a pointer that only passes across the card
    // downloads nothing.
    m_fullFamilyTask = FullFamilyTask{m_googleFont->family, {}};
    m_hoverDelay.start();
}

// Covers both stages: stopping the timer ends a wait, cancelling the request ends a load under
// way. Calling it with nothing pending does no harm.
void GoogleCardItem::cancelFullFamilyLoad()
{
    m_hoverDelay.stop();
    if (m_fullFamilyTask) {
        m_fullFamilyTask->request.cancel();
        m_fullFamilyTask.reset();
    }
}

// ---- Activation

void GoogleCardItem::toggleActivation()
{
    FontLibraryViewModel* model = viewModel();
    if (!model || !m_googleFont || !family()) {
        NativeCardItem::toggleActivation();
        return;
    }
    const FontFamily shown = *family();
    // One activated style is enough to make this a switch-off: with Regular on and Bold off, the
    // toggle turns the family off rather than completing it.
    const bool anyOn = std::any_of(shown.members.begin(), shown.members.end(),
                                   [&](const Font& member) { return model->isActivated(member); });
    GoogleFontsService& service = GoogleFontsService::shared();
    if (anyOn) {
        // Every activated font that came from one of the family's catalogue files goes off,
        // also the styles this card does not show.
        QSet<QString> paths;
        for (const QUrl& url : service.localFileURLs(*m_googleFont)) {
            // Both sides are cleaned to the same form, so paths that differ only in things like
            // doubled slashes still match.
            paths.insert(QDir::cleanPath(FileURL::path(url)));
        }
        QList<Font> fonts;
        QSet<QUrl> storedURLs;
        for (auto it = model->activatedFonts().constBegin();
             it != model->activatedFonts().constEnd(); ++it) {
            if (paths.contains(QDir::cleanPath(FileURL::path(it.key())))) {
                fonts.append(it.value());
                storedURLs.insert(it.value().fileURL);
            }
        }
        // Adds activated members that the catalogue paths did not find. If Regular was already
        // collected above, its file URL is in storedURLs and it is not listed twice.
        for (const Font& member : shown.members) {
            if (model->isActivated(member) && !storedURLs.contains(member.fileURL)) {
                fonts.append(member);
            }
        }
        model->setActivation(false, fonts, true);
        return;
    }

    // Turned on as a whole: the family is downloaded first. The activation happens even when
    // the card has been reused meanwhile; only the redraw needs the same family on the card.
    QPointer<GoogleCardItem> self(this);
    QPointer<FontLibraryViewModel> guardedModel(model);
    // Held weakly, so a long download does not keep the text store alive; when it is gone, only
    // the redraw is skipped.
    std::weak_ptr<CardTextStore> weakStore = textStore();
    const GoogleFont font = *m_googleFont;
    // The request is not kept, so neither a leaving pointer nor a new configure() cancels this
    // load.
    service.loadFamily(
        font, [self, guardedModel, weakStore, font, shown](std::optional<FontFamily> loaded) {
            // If the download fails, the members the card showed at the time of the toggle are
            // activated instead.
            const FontFamily target = loaded.value_or(shown);
            if (!guardedModel) {
                return;
            }
            guardedModel->setActivation(true, target.members, true);
            const std::shared_ptr<CardTextStore> store = weakStore.lock();
            if (self && self->stillShows(font.family) && store) {
                self->NativeCardItem::configure(guardedModel, target, store);
                self->refresh();
            }
        });
}

} // namespace vantyr
