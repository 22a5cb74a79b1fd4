/*
 * Shows the fonts the model found similar to one source font, as a grid of single-font cards under
 * a header with a back button and a size slider. A stack holds three pages: a busy bar, an empty
 * message and the scrolled grid. Model signals drive it: changes to the loading state or the
 * result choose the page and rebuild the cards if needed, while changes to the font size or
 * preview text only lay the existing cards out again. User actions go to the model first and come
 * back through those signals.
 */
#include "ui/cards/SimilarFontsView.h"

#include "library/PreviewSettings.h"
#include "system/Localization.h"
#include "ui/cards/CardControls.h"
#include "ui/cards/FontCardView.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace vantyr {

// Finds how many equal columns fit between the paddings, and how wide each is. With 1000
// available, size 28, a text of 20 characters, spacing 16 and padding 20, the minimum is 330, so
// 976 / 346 gives 2 columns of (960 - 16) / 2 = 472.
SimilarFontsView::Columns SimilarFontsView::columns(double availableWidth, double fontSize,
                                                    const QString& previewText, double spacing,
                                                    double padding)
{
    // The largest of three needs wins: a fixed floor, a width growing with the font size, and a
    // rough text width of half the font size per character. At size 28 with 20 characters these
    // are 160, 254 and 330.
    const double minimum =
        std::max({160.0, 5.5 * fontSize + 100, 0.5 * fontSize * double(previewText.size()) + 50});
    // n columns have only n - 1 gaps, so one spacing is added to the room to let every column be
    // counted with a gap of its own.
    int count = int(std::floor((availableWidth - 2 * padding + spacing) / (minimum + spacing)));
    // Also catches a zero or negative count from a very narrow window; the division below and the
    // row and column arithmetic in layoutCards need at least 1. A single column may be narrower
    // than the minimum.
    if (count < 2) {
        count = 1;
    }
    // A window narrower than the padding leaves no room: the one column takes what is left,
    // never less than one pixel.
    const double width =
        std::max(1.0, (availableWidth - 2 * padding - (count - 1) * spacing) / count);
    return {count, width};
}

QString SimilarFontsView::displayName(const Font& font)
{
    return font.familyName + QLatin1Char(' ') + font.styleName;
}

SimilarFontsView::SimilarFontsView(FontLibraryViewModel& viewModel, const Font& sourceFont,
                                   double gridSpacing, double gridPadding, QWidget* parent)
    : QWidget(parent)
    , m_model(&viewModel)
    , m_source(sourceFont)
    , m_spacing(gridSpacing)
    , m_padding(gridPadding)
{
    setObjectName(QStringLiteral("similarFontsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("similarHeader"));
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* back = new QPushButton(L("Back"), header);
    Icons::showTinted(back, QStringLiteral("chevron.left"), Palette::label);
    back->setObjectName(QStringLiteral("similarBack"));
    back->setFlat(true);
    // The click only tells the model; the view doesn't hide or close itself.
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_model) {
            m_model->clearSimilarFonts();
        }
    });
    row->addWidget(back);
    row->addStretch(1);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* caption = new QLabel(L("Similar to"), header);
    caption->setAlignment(Qt::AlignHCenter);
    Palette::pin(caption, {QPalette::WindowText}, Palette::secondaryLabel);
    titles->addWidget(caption);
    // Set once from the source font, like the empty message below; nothing here updates either
    // later.
    auto* name = new QLabel(displayName(sourceFont), header);
    name->setObjectName(QStringLiteral("similarSourceName"));
    // Otherwise QLabel guesses the format, and a font name that looks like markup would be
    // rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    name->setFont(headline);
    titles->addWidget(name);
    row->addLayout(titles);
    row->addStretch(1);
    auto* small = new QLabel(QStringLiteral("A"), header);
    QFont smallFont = small->font();
    smallFont.setPointSizeF(8);
    small->setFont(smallFont);
    Palette::pin(small, {QPalette::WindowText}, Palette::secondaryLabel);
    row->addWidget(small);
    m_slider = new CleanSlider(PreviewSettings::smallestFontSize, PreviewSettings::largestFontSize,
                               header);
    m_slider->setObjectName(QStringLiteral("similarSizeSlider"));
    m_slider->setAccessibleName(L("Preview size"));
    m_slider->setFixedWidth(100);
    m_slider->onChange = [this](double value) {
        if (m_model) {
            m_model->setFontSize(value);
        }
    };
    row->addWidget(m_slider);
    auto* large = new QLabel(QStringLiteral("A"), header);
    QFont largeFont = large->font();
    largeFont.setPointSizeF(12);
    large->setFont(largeFont);
    Palette::pin(large, {QPalette::WindowText}, Palette::secondaryLabel);
    row->addWidget(large);
    column->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_progress = new QWidget(m_stack);
    auto* progressLayout = new QVBoxLayout(m_progress);
    auto* bar = new QProgressBar(m_progress);
    // An equal minimum and maximum of 0 make Qt show a busy bar; the model is only asked whether
    // it is loading, not how far it is.
    bar->setRange(0, 0);
    bar->setFixedWidth(120);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("similarEmptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(12);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(m_empty);
    Icons::showTinted(icon, QStringLiteral("textformat"), Palette::tertiaryLabel, QSize(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(icon);
    auto* title = new QLabel(L("No Similar Fonts"), m_empty);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 4);
    title->setFont(titleFont);
    Palette::pin(title, {QPalette::WindowText}, Palette::secondaryLabel);
    title->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(title);
    m_emptyMessage =
        new QLabel(Lf("Could not find fonts similar to %@", displayName(sourceFont)), m_empty);
    m_emptyMessage->setObjectName(QStringLiteral("similarEmptyMessage"));
    m_emptyMessage->setAlignment(Qt::AlignHCenter);
    m_emptyMessage->setWordWrap(true);
    Palette::pin(m_emptyMessage, {QPalette::WindowText}, Palette::tertiaryLabel);
    emptyLayout->addWidget(m_emptyMessage);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("similarGrid"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Cards are sized to fit the viewport's width, so the grid only scrolls vertically.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridHost = new QWidget(m_scroll);
    m_gridLayout = new QGridLayout(m_gridHost);
    m_gridLayout->setContentsMargins(int(m_padding), int(m_padding), int(m_padding),
                                     int(m_padding));
    m_gridLayout->setHorizontalSpacing(int(m_spacing));
    m_gridLayout->setVerticalSpacing(int(m_spacing));
    m_gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(m_gridHost);
    m_stack->addWidget(m_scroll);
    column->addWidget(m_stack, 1);

    FontLibraryViewModel* model = &viewModel;
    connect(model, &FontLibraryViewModel::isLoadingSimilarChanged, this,
            &SimilarFontsView::refresh);
    connect(model, &FontLibraryViewModel::similarFontsChanged, this, &SimilarFontsView::refresh);
    connect(model, &FontLibraryViewModel::fontSizeChanged, this, &SimilarFontsView::layoutCards);
    connect(model, &FontLibraryViewModel::previewTextChanged, this, &SimilarFontsView::layoutCards);
    // The model may be loading or hold a result already, and no signal would come for that.
    refresh();
}

void SimilarFontsView::refresh()
{
    if (!m_model) {
        return;
    }
    m_slider->setValue(m_model->fontSize());
    // Checked before the result, so a list still held from earlier isn't shown during loading.
    if (m_model->isLoadingSimilar()) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    const QList<Font>& fonts = m_model->similarFonts();
    if (fonts.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // An unchanged list keeps its cards. The loading and empty branches leave m_cards and
    // m_shownFonts alone, so the same list coming back after them reuses the cards too.
    if (fonts != m_shownFonts) {
        qDeleteAll(m_cards);
        // qDeleteAll leaves the dead pointers in the list, and layoutCards would walk them. The
        // deleted cards drop out of the grid layout by themselves.
        m_cards.clear();
        for (const Font& font : fonts) {
            // Each card shows exactly one font.
            m_cards.append(
                new FontCardView(*m_model, FontFamily{font.familyName, {font}}, m_gridHost));
        }
        m_shownFonts = fonts;
    }
    m_stack->setCurrentWidget(m_scroll);
    // New cards are children of the grid host but have no cell until this call.
    layoutCards();
}

void SimilarFontsView::layoutCards()
{
    if (!m_model) {
        return;
    }
    // A size change reaches this method without passing through refresh, so the slider is brought
    // in line here as well.
    m_slider->setValue(m_model->fontSize());
    const double available = m_scroll->viewport()->width();
    m_columns =
        columns(available, m_model->fontSize(), m_model->previewText(), m_spacing, m_padding);
    // Takes the cards out of their old cells without deleting them, since another column count
    // moves them: card 4 sits at row 1, column 1 of three columns, but at row 2, column 0 of two.
    for (int i = 0; i < m_cards.size(); ++i) {
        m_gridLayout->removeWidget(m_cards[i]);
    }
    for (int i = 0; i < m_cards.size(); ++i) {
        // Rounded down so that the columns together never exceed the room: 309.33 becomes 309.
        m_cards[i]->setFixedWidth(int(std::floor(m_columns.width)));
        m_gridLayout->addWidget(m_cards[i], i / m_columns.count, i % m_columns.count);
    }
}

void SimilarFontsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCards();
}

} // namespace vantyr
