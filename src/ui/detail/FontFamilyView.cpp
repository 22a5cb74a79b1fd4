/*
 * Lists the fonts of the expanded family, one row per style with a preview and buttons for
 * favourite and activation. The view listens to the model: a change of family or fonts makes
 * `rebuild` create new rows, while changes of state, preview text or size go through `refresh`,
 * which updates the existing ones. Rows do not touch the model themselves; they call the callbacks
 * that `rebuild` gives them. Each row also finds out whether its font file can be drawn yet and
 * shows a placeholder until it can.
 */
#include "ui/detail/FontFamilyView.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "system/Localization.h"
#include "ui/cards/FontCardView.h"
#include "ui/cards/PreviewView.h"
#include "ui/detail/DetailStyle.h"
#include "ui/kit/BurstIconButton.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vantyr {

// ---- Row

FontFamilyRowView::FontFamilyRowView(const Font& font, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(font)
{
    setObjectName(QStringLiteral("familyRow"));
    setAccessibleName(font.styleName);
    setFocusPolicy(Qt::TabFocus);
    // The callback is looked up at the click, not here, because `rebuild` assigns it after the row
    // is constructed.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onSelect) {
            onSelect();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    // A system font gets a lock in front of its name and no activation button, which is why
    // `setState` tests `m_activation` before using it.
    if (FontCardView::isSystemFont(font)) {
        m_lock = new QLabel(this);
        Icons::showTinted(m_lock, QStringLiteral("lock"), Palette::lockedIcon, QSize(9, 9));
        m_lock->setAccessibleName(L("System font, cannot be deactivated"));
        Tooltip::attach(m_lock, L("System font"));
        top->addWidget(m_lock);
    }
    m_style = new QLabel(font.styleName, this);
    // Style names come from font files; as plain text, one that contains markup is shown
    // literally.
    m_style->setTextFormat(Qt::PlainText);
    QFont caption = m_style->font();
    // One and a half points below the interface font but never under 7.5: 13 becomes 11.5, and 8
    // becomes 7.5. A font sized in pixels reports -1 points and also ends at 7.5.
    caption.setPointSizeF(std::max(7.5, caption.pointSizeF() - 1.5));
    m_style->setFont(caption);
    Palette::pin(m_style, {QPalette::WindowText}, Palette::secondaryLabel);
    top->addWidget(m_style);
    top->addStretch(1);
    m_favorite = new BurstIconButton(QStringLiteral("icon-favorites"),
                                     QStringLiteral("icon-favorites-fill"), this);
    connect(m_favorite, &BurstIconButton::toggled, this, [this] {
        if (onToggleFavorite) {
            onToggleFavorite();
        }
    });
    top->addWidget(m_favorite);
    if (!FontCardView::isSystemFont(font)) {
        m_activation = new BurstIconButton(QStringLiteral("icon-activated"),
                                           QStringLiteral("icon-activated-fill"), this);
        connect(m_activation, &BurstIconButton::toggled, this, [this] {
            if (onToggleActivation) {
                onToggleActivation();
            }
        });
        top->addWidget(m_activation);
    }
    column->addLayout(top);
    m_preview = new PreviewView(this);
    column->addWidget(m_preview);
}

// With no preview text the font shows its own name, family first and then style.
QString FontFamilyRowView::previewString(const QString& previewText, const Font& font)
{
    return previewText.isEmpty() ? font.familyName + QLatin1Char(' ') + font.styleName
                                 : previewText;
}

// Stores the text and size before `applyPreview` reads them. Readiness is kept apart, so this can
// run as often as needed without asking for the file again.
void FontFamilyRowView::setState(const QString& previewText, double fontSize, bool isActivated,
                                 bool isFavorite)
{
    m_previewText = previewText;
    m_fontSize = fontSize;
    m_favorite->setActive(isFavorite);
    m_favorite->setColors(Palette::favoriteRed(), Palette::secondaryLabel(this));
    m_favorite->setAccessibleName(isFavorite ? L("Remove from favorites") : L("Add to favorites"));
    if (m_activation) {
        m_activation->setActive(isActivated);
        m_activation->setColors(Palette::activeGreen(), Palette::secondaryLabel(this));
        m_activation->setAccessibleName(isActivated ? L("Deactivate font") : L("Activate font"));
    }
    // Leaves room for the line height and a little padding: size 24 gives 41.6, rounded up to 42.
    // `sizeHint` repeats this formula, so the two have to change together.
    m_preview->setFixedHeight(int(std::ceil(fontSize * 1.4 + 8)));
    applyPreview();
}

// Draws with the real font at once if the file is active or in one of the service's three sets;
// otherwise asks the service to activate it for preview and waits for the answer. If that fails,
// the row keeps its placeholder.
void FontFamilyRowView::checkReadiness(bool isActivated)
{
    FontActivationService& service = FontActivationService::shared();
    if (isActivated || service.previewActivatedFonts().contains(m_font.fileURL) ||
        service.activatedFonts().contains(m_font.fileURL) ||
        service.permanentDeactivationFailures().contains(m_font.fileURL)) {
        m_isPreviewReady = true;
        applyPreview();
        return;
    }
    // A rebuild can delete the row before the answer comes, so the callback holds a guarded
    // pointer instead of `this`.
    QPointer<FontFamilyRowView> self(this);
    service.activateForPreview(m_font.fileURL, [self](bool ok) {
        // Queued onto the application object, so the row is tested and changed on the interface
        // thread, whichever thread the service answers from.
        QMetaObject::invokeMethod(
            qApp,
            [self, ok] {
                if (self) {
                    self->m_isPreviewReady = ok;
                    self->applyPreview();
                }
            },
            Qt::QueuedConnection);
    });
}

// Runs after a change of state and after a change of readiness, and works from the stored members,
// so the two can arrive in either order.
void FontFamilyRowView::applyPreview()
{
    PreviewInputs inputs;
    inputs.text = previewString(m_previewText, m_font);
    // Until the file is ready the interface font stands in, in the placeholder colour.
    inputs.font = m_isPreviewReady ? PreviewFont::of(m_font) : PreviewFont::system();
    inputs.baseSize = m_fontSize;
    inputs.alignLeading = true;
    inputs.color = m_isPreviewReady ? Palette::label(this) : Palette::previewPlaceholder(this);
    inputs.fallbackColor = Palette::previewPlaceholder(this);
    m_preview->setInputs(inputs);
}

QSize FontFamilyRowView::sizeHint() const
{
    // Beyond the preview height, 24 is the column's top and bottom margins, 8 its spacing and 28
    // the line with the name and buttons. Size 24 gives 42 + 60 = 102.
    return {300, int(std::ceil(m_fontSize * 1.4 + 8)) + 28 + 24 + 8};
}

void FontFamilyRowView::paintEvent(QPaintEvent*)
{
    // Painted beneath the child widgets, so the highlight lies behind the text; at other times the
    // row leaves its background to the parent.
    if (hasFocus() || isDown()) {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::quaternaryLabel(this));
    }
}

// ---- View

FontFamilyView::FontFamilyView(FontLibraryViewModel& viewModel, double liveFontSize,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(&viewModel)
    , m_liveFontSize(liveFontSize)
{
    setObjectName(QStringLiteral("familyView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // Lets the list follow the width of the viewport, so the rows stretch with the panel.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(m_scroll);
    m_layout = new QVBoxLayout(m_list);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll->setWidget(m_list);
    outer->addWidget(m_scroll);

    FontLibraryViewModel* model = &viewModel;
    connect(model, &FontLibraryViewModel::expandedFamilyChanged, this, &FontFamilyView::rebuild);
    connect(model, &FontLibraryViewModel::fontsChanged, this, &FontFamilyView::rebuild);
    for (auto signal :
         {&FontLibraryViewModel::favoriteFontsChanged, &FontLibraryViewModel::activatedFontsChanged,
          &FontLibraryViewModel::previewTextChanged}) {
        connect(model, signal, this, &FontFamilyView::refresh);
    }
    connect(model, &FontLibraryViewModel::liveFontSize, this,
            [this](double size) { takeLiveSize(size, false); });
    connect(model, &FontLibraryViewModel::fontSizeChanged, this,
            [this] { takeLiveSize(m_model->fontSize(), true); });
    rebuild();
}

void FontFamilyView::takeLiveSize(double size, bool always)
{
    // Slider moves of less than a quarter point do not redraw every row.
    if (size == m_liveFontSize || (!always && std::abs(size - m_liveFontSize) < 0.25)) {
        return;
    }
    m_liveFontSize = size;
    refresh();
}

void FontFamilyView::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list holds plain pointers to the rows just deleted, so it is emptied before `refresh`
    // can walk it.
    m_rows.clear();
    if (!m_model) {
        return;
    }
    for (const Font& font : m_model->expandedFamilyFonts()) {
        auto* row = new FontFamilyRowView(font, m_list);
        // The callbacks hold a guarded model pointer and their own copy of the font, so they do
        // nothing once the model is gone.
        QPointer<FontLibraryViewModel> model = m_model;
        row->onToggleActivation = [model, font] {
            if (model) {
                // Decided by the model's state at the click, not by what the row last showed.
                model->isActivated(font) ? model->deactivateFont(font) : model->activateFont(font);
            }
        };
        row->onToggleFavorite = [model, font] {
            if (model) {
                model->toggleFavorite(font.fileURL);
            }
        };
        row->onSelect = [model, font] {
            if (model) {
                model->setSelectedFonts({font});
            }
        };
        m_layout->addWidget(row);
        // The detail panel's thin divider, inset 16 on the leading side like the rows' text
        // (a styled frame line drew black and, inset twice, started 16 past the style names).
        auto* inset = new QHBoxLayout();
        inset->setContentsMargins(16, 0, 0, 0);
        inset->addWidget(DetailStyle::divider(m_list));
        m_layout->addLayout(inset);
        m_rows.append(row);
        // May draw the preview before the row has its text and size; the `refresh` after the loop
        // supplies them.
        row->checkReadiness(m_model->isActivated(font));
    }
    // Takes up the spare height, so a short family stays at the top instead of spreading out.
    m_layout->addStretch(1);
    refresh();
}

// Keeps the row widgets, and with them the keyboard focus and each row's readiness.
void FontFamilyView::refresh()
{
    if (!m_model) {
        return;
    }
    for (FontFamilyRowView* row : m_rows) {
        row->setState(m_model->previewText(), m_liveFontSize, m_model->isActivated(row->font()),
                      m_model->favoriteFonts().contains(row->font().fileURL));
    }
}

} // namespace vantyr
