/*
 * Shows one font in detail, or a hint when none is given. The constructor makes both pages and the
 * fixed widgets; setInputs then picks the page and has showFont refill texts, previews and rows
 * when the font, its file or the preview text changed. File size and cover URLs arrive later, and
 * a generation counter for each drops an answer meant for an earlier request. The sample is a
 * button that trades places with a text field, and updateSample feeds both from the typed text,
 * the preview text and the axis values, so these must be set before it is called.
 */
#include "ui/detail/DetailPanelView.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "fonts/LicenseText.h"
#include "library/FontImagesCache.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/DetailStyle.h"
#include "ui/detail/FontAxesSection.h"
#include "ui/detail/FontCoversSection.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/FocusRingOverlay.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Tooltips.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantyr {

using DetailStyle::TextStyle;

// ---- SampleTextButton

SampleTextButton::SampleTextButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("sampleText"));
    setCursor(Qt::IBeamCursor);
    // Tab can bring the focus here but a click does not: the click opens the field, and that takes
    // the focus itself.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The sample wraps, so its height depends on the width. Without this flag the layout would not
    // ask heightForWidth and would settle for the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_preview = new NativeFontPreview(this);
    m_preview->setMaxLines(DetailPanelView::sampleMaxLines);
    // The height may change once the preview has its text ready, so the layout is told to ask
    // again.
    connect(m_preview, &PreviewView::previewReady, this, [this] { updateGeometry(); });
}

int SampleTextButton::heightForWidth(int width) const
{
    return m_preview->heightForWidth(width);
}

QSize SampleTextButton::sizeHint() const
{
    // A height can only be given for some width, so a button that has none yet is measured as if
    // it were 240 wide.
    const int w = width() > 0 ? width() : 240;
    return {w, heightForWidth(w)};
}

// The preview is a bare child with no layout around it, so its geometry has to follow the button
// by hand.
void SampleTextButton::resizeEvent(QResizeEvent*)
{
    m_preview->setGeometry(rect());
}

void SampleTextButton::paintEvent(QPaintEvent*)
{
    // Without a host the ring goes inside the button's edge.
    if (!m_ringHost && hasFocus()) {
        QPainter painter(this);
        FocusRing::draw(painter, QRectF(rect()), 6, this);
    }
}

// Moves the drawing of the focus ring to `host`, which must be an ancestor of the button because
// ringRect maps into it with mapTo. With null the ring goes back inside the button, where
// paintEvent draws it.
void SampleTextButton::setRingHost(QWidget* host)
{
    if (m_ringHost) {
        m_ringHost->removeEventFilter(this);
    }
    m_ringHost = host;
    if (host) {
        host->installEventFilter(this);
        // The widgets between move the button in the host without telling it.
        for (QWidget* w = parentWidget(); w && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
        }
    }
    updateRing();
}

// The ring's rectangle in the host's coordinates, or the button's own rectangle without a host. A
// 200 by 40 button at (20, 60) in the host, with an outset of 3, would give 206 by 46 at (17, 57).
QRect SampleTextButton::ringRect() const
{
    if (!m_ringHost) {
        return rect();
    }
    return QRect(mapTo(m_ringHost, QPoint(0, 0)), size())
        .adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
}

// Asks the host to repaint the old and the new place of the ring. m_ringShown is also what the
// event filter draws from: a null rectangle means no ring, so it has to be set here before the
// host paints.
void SampleTextButton::updateRing()
{
    if (!m_ringHost) {
        return;
    }
    // Where it was drawn and where it goes now; a pixel more for the antialiased edge.
    m_ringHost->update(m_ringShown.adjusted(-1, -1, 1, 1));
    // isVisible is also false when an ancestor is hidden, so no ring is left behind for a sample
    // that is not on screen.
    m_ringShown = hasFocus() && isVisible() ? ringRect() : QRect();
    m_ringHost->update(m_ringShown.adjusted(-1, -1, 1, 1));
}

bool SampleTextButton::event(QEvent* event)
{
    // The base class goes first, so that the ring is worked out after the button has dealt with
    // its change of focus, place or visibility.
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        updateRing();
        break;
    default:
        break;
    }
    return handled;
}

// Draws the ring when the host is about to paint, and follows the widgets between button and host.
// The event is passed on in each case, so the host still does its own painting afterwards.
bool SampleTextButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ringHost && event->type() == QEvent::Paint) {
        if (!m_ringShown.isNull()) {
            // The painter ends with this block, before the host handles the event: a widget can
            // have only one active painter at a time.
            QPainter painter(m_ringHost);
            // The rectangle is ringOutset larger on each side than the one paintEvent uses, and
            // the 6 grows by the same amount to match.
            FocusRing::draw(painter, QRectF(m_ringShown), 6 + ringOutset, this);
        }
    } else if (watched != m_ringHost &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        updateRing();
    }
    return QAbstractButton::eventFilter(watched, event);
}

// ---- Rules

QString DetailPanelView::sampleText(const QString& localText, const QString& previewText,
                                    const Font& font, AppLanguage language)
{
    // The text typed in this panel wins over the preview text from the inputs, and a built-in
    // sentence comes last. An empty string counts as not set, so a field that was emptied falls
    // back to the next choice.
    if (!localText.isEmpty()) {
        return localText;
    }
    if (!previewText.isEmpty()) {
        return previewText;
    }
    // Both conditions are needed: with a Russian interface, a font without Cyrillic gets the
    // English sentence, since it could not draw the Russian one.
    if (language == AppLanguage::russian && font.supportsCyrillic) {
        return QStringLiteral("Съешь ещё этих мягких французских булок, да выпей чаю");
    }
    return QStringLiteral("The quick brown fox jumps over the lazy dog");
}

// One value for each axis the font has. With axes wght and wdth and a stored value of 700 for wght
// alone, the result holds wght 700 and wdth at its reference value. Stored tags that the font
// lacks are left out, and a font without axes gives nullopt instead of an empty set.
std::optional<AxisSettings> DetailPanelView::previewVariations(const Font& font,
                                                               const AxisSettings& axisValues)
{
    const QList<VariationAxis> axes = font.sortedVariationAxes();
    if (axes.isEmpty()) {
        return std::nullopt;
    }
    AxisSettings values;
    for (const VariationAxis& axis : axes) {
        const auto it = axisValues.constFind(axis.tag);
        values.insert(axis.tag, it != axisValues.constEnd()
                                    ? it.value()
                                    : FontAxesSection::referenceValue(axis));
    }
    return values;
}

// Tells whether rebuildMetadata will have at least one row to show. It looks at the same five
// texts and skips missing and empty ones just as addRow does; a text added in one place must be
// added in the other, or the section could appear with no rows or hide some.
bool DetailPanelView::hasMetadataTexts(const Font& font)
{
    for (const OptionalText* text :
         {&font.copyright, &font.designer, &font.manufacturer, &font.trademark, &font.license}) {
        if (*text && !(*text)->isEmpty()) {
            return true;
        }
    }
    return false;
}

// Goes by the file name alone, without opening the file. "Sample.OTF" gives "OpenType", an
// extension not listed comes back in capitals ("woff2" as "WOFF2"), and a name without one gives
// an empty string.
QString DetailPanelView::formatName(const QUrl& fileURL)
{
    const QString extension = QFileInfo(FileURL::path(fileURL)).suffix();
    const QString lower = extension.toLower();
    if (lower == QLatin1String("otf")) {
        return QStringLiteral("OpenType");
    }
    if (lower == QLatin1String("ttf")) {
        return QStringLiteral("TrueType");
    }
    if (lower == QLatin1String("ttc")) {
        return QStringLiteral("TrueType Collection");
    }
    return extension.toUpper();
}

// Reads the disk, which can block, so loadFileSize runs it on a worker. It must not touch widgets
// or the panel's fields. A missing file, or a path that is not a regular file, gives "Unknown".
QString DetailPanelView::fileSizeText(const QUrl& fileURL)
{
    const QFileInfo info(FileURL::path(fileURL));
    if (!info.exists() || !info.isFile()) {
        return QStringLiteral("Unknown");
    }
    const qint64 size = info.size();
    const QLocale locale = interfaceLocale();
    // As a file manager counts: decimal units, whole kilobytes, one decimal above.
    if (size < 1000) {
        return locale.formattedDataSize(size, 0, QLocale::DataSizeSIFormat);
    }
    // 45,300 bytes come out as 45 kB with no decimals, and 2,340,000 bytes as 2.3 MB with one; the
    // decimal sign follows the locale.
    return locale.formattedDataSize(size, size < 1000 * 1000 ? 0 : 1, QLocale::DataSizeSIFormat);
}

// The order matters: buildContent makes one preview per row in this order, and showFont finds each
// preview's text again by its index.
const QList<QPair<QString, QString>>& DetailPanelView::glyphRows()
{
    static const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("A-Z"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")},
        {QStringLiteral("a-z"), QStringLiteral("abcdefghijklmnopqrstuvwxyz")},
        {QStringLiteral("0-9"), QStringLiteral("0123456789")},
        {QStringLiteral("А-Я"), QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
        {QStringLiteral("а-я"), QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")},
    };
    return rows;
}

// ---- Building

DetailPanelView::DetailPanelView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailPanel"));
    setAccessibleName(L("Font details"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    buildEmptyState();
    buildContent();
    // Without a font there is nothing to fill the other page with, so the empty page stays up
    // until setInputs brings one.
    m_stack->setCurrentWidget(m_empty);
}

DetailPanelView::~DetailPanelView() = default;

void DetailPanelView::buildEmptyState()
{
    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("detailEmptyState"));
    auto* column = new QVBoxLayout(m_empty);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    // This stretch and the equal one at the end share the spare height, which keeps the icon and
    // texts in the middle.
    column->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setObjectName(QStringLiteral("emptyStateIcon"));
    Icons::showTinted(icon, QStringLiteral("textformat"), Palette::tertiaryLabel, QSize(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addSpacing(8);
    QLabel* title =
        DetailStyle::label(L("No Font Selected"), TextStyle::headline, Palette::label, m_empty);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel* hint = DetailStyle::label(L("Click on a font to see details"), TextStyle::subheadline,
                                      Palette::secondaryLabel, m_empty);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    m_stack->addWidget(m_empty);
}

namespace {
// Makes a named section with an empty column and hands the column back through `layout`, so that
// the caller can fill it. The section belongs to `parent`.
QWidget* sectionColumn(QWidget* parent, const char* name, int spacing, QVBoxLayout** layout)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    *layout = column;
    return section;
}
} // namespace

// Makes every section once, from top to bottom, with the texts that depend on the font left empty.
// Afterwards showFont and its helpers fill them, and sections that do not apply to a font are
// hidden together with their divider.
void DetailPanelView::buildContent()
{
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    // It takes the keyboard focus to scroll, so a screen reader names it when it gets there.
    // Tab brings it the focus, a click does not: a click on a link of the panel that takes no
    // focus ("Reset text") would otherwise pull the keyboard out of the sample's field to here.
    m_scroll->setAccessibleName(L("Font details"));
    m_scroll->setFocusPolicy(Qt::TabFocus);
    // The content takes the width of the viewport, which lets the labels and previews wrap to it;
    // that is why no horizontal scroll bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("detailContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 24, 20, 20);
    m_column->setSpacing(24);

    // 1. Covers
    m_covers = new FontCoversSection(m_content);
    // onOpenCovers is looked up when a cover is opened, not now, so the owner can set it after the
    // panel is built. While it is unset, opening a cover does nothing.
    m_covers->carousel()->onOpen = [this](const QList<QUrl>& urls, int index) {
        if (onOpenCovers) {
            onOpenCovers(urls, index);
        }
    };
    m_column->addWidget(m_covers);
    m_coversDivider = DetailStyle::divider(m_content);
    m_column->addWidget(m_coversDivider);

    // 2. Names and the sample
    QVBoxLayout* previewLayout = nullptr;
    QWidget* preview = sectionColumn(m_content, "previewArea", 12, &previewLayout);
    m_familyLabel = DetailStyle::label(QString(), TextStyle::title2, Palette::label, preview);
    m_familyLabel->setObjectName(QStringLiteral("familyName"));
    m_familyLabel->setWordWrap(true);
    previewLayout->addWidget(m_familyLabel);
    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_styleLabel =
        DetailStyle::label(QString(), TextStyle::subheadline, Palette::secondaryLabel, preview);
    m_styleLabel->setObjectName(QStringLiteral("styleName"));
    headerRow->addWidget(m_styleLabel);
    headerRow->addStretch(1);
    m_resetText = new DetailLinkButton(L("Reset text"), preview);
    m_resetText->setObjectName(QStringLiteral("resetTextButton"));
    connect(m_resetText, &QPushButton::clicked, this, [this] { resetSampleText(); });
    headerRow->addWidget(m_resetText);
    previewLayout->addLayout(headerRow);
    m_sample = new SampleTextButton(preview);
    m_sample->setAccessibleDescription(L("Click to edit the sample text"));
    Tooltip::attach(m_sample, L("Click to edit the sample text"));
    connect(m_sample, &QAbstractButton::clicked, this, [this] { beginSampleEditing(); });
    previewLayout->addWidget(m_sample);
    // The content's margins leave room for the ring around the sample.
    m_sample->setRingHost(m_content);
    m_editor = new EditableFontPreview(preview);
    m_editor->setAccessibleName(L("Sample text"));
    m_editor->setAlignment(Qt::AlignLeft);
    // The same paragraph as the sample, growing to its lines as the text does.
    m_editor->setMaxLines(sampleMaxLines);
    // The filter catches Escape before the field sees it; see eventFilter.
    m_editor->installEventFilter(this);
    m_editor->hide();
    // textEdited comes from the user's typing and not from setText, so filling the field in
    // beginSampleEditing does not run this. Emptying the field hides the reset link, as there is
    // no text of its own left to reset.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_localPreviewText = text;
        m_resetText->setVisible(!m_localPreviewText.isEmpty());
    });
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { endSampleEditing(); });
    connect(m_editor, &EditableFontPreview::focusChanged, this, [this](bool focused) {
        // closeSampleEditor clears m_isEditing before it moves the focus, so the loss of focus it
        // causes itself is not taken for another end of the editing.
        if (!focused && m_isEditing) {
            endSampleEditing();
        }
    });
    previewLayout->addWidget(m_editor);
    m_column->addWidget(preview);

    // 3. Axes
    m_axesDivider = DetailStyle::divider(m_content);
    m_column->addWidget(m_axesDivider);
    m_axes = new FontAxesSection(m_content);
    // The values are kept in the panel as well as in the section, because showFont hands them back
    // when the same file is shown again with changed fields or colours.
    m_axes->onChange = [this](const AxisSettings& values) {
        m_axisValues = values;
        updateSample();
    };
    m_column->addWidget(m_axes);
    m_column->addWidget(DetailStyle::divider(m_content));

    // 5. Languages
    QVBoxLayout* languagesLayout = nullptr;
    m_languages = sectionColumn(m_content, "languagesSection", 8, &languagesLayout);
    languagesLayout->addWidget(DetailStyle::header(L("Supported Languages"), m_languages));
    m_chips = new QWidget(m_languages);
    m_chips->setObjectName(QStringLiteral("languageChips"));
    // rebuildLanguages casts the layout of m_chips to FlowLayout without a check, so the type must
    // stay the same in both places.
    new FlowLayout(m_chips, 6);
    languagesLayout->addWidget(m_chips);
    m_column->addWidget(m_languages);
    m_column->addWidget(DetailStyle::divider(m_content));

    // 7. Glyphs
    QVBoxLayout* glyphsLayout = nullptr;
    m_glyphs = sectionColumn(m_content, "glyphsSection", 12, &glyphsLayout);
    glyphsLayout->addWidget(DetailStyle::header(L("Glyphs"), m_glyphs));
    for (const auto& [title, characters] : glyphRows()) {
        auto* row = new QWidget(m_glyphs);
        row->setObjectName(QStringLiteral("glyphRow"));
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        rowLayout->addWidget(
            DetailStyle::label(title, TextStyle::caption, Palette::tertiaryLabel, row));
        auto* glyphs = new NativeFontPreview(row);
        glyphs->setObjectName(QStringLiteral("glyphPreview"));
        glyphs->setMaxLines(64);
        rowLayout->addWidget(glyphs);
        // Kept in the order of glyphRows, as showFont pairs the two by index.
        m_glyphPreviews.append(glyphs);
        glyphsLayout->addWidget(row);
    }
    m_column->addWidget(m_glyphs);
    m_column->addWidget(DetailStyle::divider(m_content));

    // 9. Naming-table texts (rows made per font)
    QVBoxLayout* metadataLayout = nullptr;
    m_metadata = sectionColumn(m_content, "metadataSection", 12, &metadataLayout);
    m_column->addWidget(m_metadata);
    m_metadataDivider = DetailStyle::divider(m_content);
    m_column->addWidget(m_metadataDivider);

    // 10. Information
    QVBoxLayout* infoLayout = nullptr;
    m_info = sectionColumn(m_content, "infoSection", 16, &infoLayout);
    infoLayout->addWidget(DetailStyle::header(L("Information"), m_info));
    auto* rows = new QVBoxLayout();
    rows->setSpacing(6);
    // The order and number of these titles must match the values in rebuildInfo, which are
    // assigned by position.
    for (const char* title :
         {LT("Family"), LT("Style"), LT("PostScript"), LT("Format"), LT("Size")}) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        QLabel* titleLabel =
            DetailStyle::label(L(title), TextStyle::caption, Palette::tertiaryLabel, m_info);
        // One width for all the titles makes the values start at the same edge.
        titleLabel->setFixedWidth(70);
        titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(titleLabel, 0, Qt::AlignTop);
        QLabel* value =
            DetailStyle::label(QString(), TextStyle::caption, Palette::secondaryLabel, m_info);
        value->setWordWrap(true);
        value->setObjectName(QStringLiteral("infoValue"));
        row->addWidget(value, 1);
        m_infoValues.append(value);
        rows->addLayout(row);
    }
    infoLayout->addLayout(rows);
    m_reveal = new DetailLinkButton(L("Show in File Manager"), m_info);
    m_reveal->setObjectName(QStringLiteral("revealButton"));
    m_reveal->setIconName(QStringLiteral("folder"));
    m_reveal->setFocusPolicy(Qt::TabFocus);
    infoLayout->addWidget(m_reveal);
    // The font is read at the time of the click, so the one connection serves whichever font is
    // shown then.
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        if (m_inputs.font) {
            FileManager::revealFile(FileURL::path(m_inputs.font->fileURL));
        }
    });
    m_column->addWidget(m_info);
    // Takes up the height left over when the content is shorter than the panel, so the sections
    // stay together at the top.
    m_column->addStretch(1);

    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);
    // The ring around the scroll area, over its content, while Tab has brought the keyboard to
    // the scroll area itself to scroll the panel.
    auto* ring = new FocusRingOverlay(m_scroll, this);
    ring->setObjectName(QStringLiteral("detailScrollRing"));
    ring->followControl();
}

// ---- Inputs

void DetailPanelView::setInputs(const DetailPanelInputs& inputs)
{
    const DetailPanelInputs previous = m_inputs;
    m_inputs = inputs;
    if (!inputs.font) {
        m_stack->setCurrentWidget(m_empty);
        // The tasks hang on the shown font: none runs in the empty state, and the next font
        // starts them afresh.
        ++m_fileSizeGeneration;
        ++m_coversGeneration;
        // Clearing the key and the shown file makes the next font count as first shown, even when
        // it is the same one, so its size and covers are asked for again.
        m_coversTaskKey.clear();
        m_shownFileURL.reset();
        return;
    }
    const Font& font = *inputs.font;
    // firstShown holds for the very first font and for the first after the empty state;
    // fileChanged holds when one file directly replaces another. They are never true together, and
    // both false means the same file with perhaps other fields.
    const bool firstShown = !m_shownFileURL;
    const bool fileChanged = m_shownFileURL && *m_shownFileURL != font.fileURL;
    // Axis values are settings for one file and go with it. The text the user typed is not cleared
    // here, so it carries over to the next font.
    if (fileChanged) {
        m_axisValues.clear();
        if (m_isEditing) {
            // Only the field is closed, without updateSample: showFont below refreshes the sample
            // for the new file anyway.
            closeSampleEditor();
        }
    }
    m_shownFileURL = font.fileURL;
    m_stack->setCurrentWidget(m_scroll);
    // When just the covers or their visibility changed, this skips shaping the previews again and
    // rebuilding the chips and rows.
    const bool sameFont = !firstShown && !fileChanged && previous.font &&
                          previous.font->hasSameFields(font) &&
                          previous.previewText == inputs.previewText;
    if (!sameFont) {
        showFont(font, firstShown || fileChanged);
    }
    // The size hangs on the file alone, so a change of names or preview text does not read the
    // disk again.
    if (firstShown || fileChanged) {
        loadFileSize(font.fileURL);
    }
    if (coversKey() != m_coversTaskKey) {
        loadCoverURLs();
    }
    // Needed even when nothing was loaded, because hidesCoversSection may have changed by itself.
    updateCoversVisibility();
}

// Fills the whole content page for `font`. `fontFileChanged` makes the axes section start over
// with setAxes; without it, equal axes just receive the current values. A palette change comes
// through here too, with false.
void DetailPanelView::showFont(const Font& font, bool fontFileChanged)
{
    m_familyLabel->setText(font.familyName);
    m_familyLabel->setAccessibleName(font.familyName);
    m_styleLabel->setText(font.styleName);
    m_styleLabel->setAccessibleName(font.styleName);

    const QList<VariationAxis> axes = font.sortedVariationAxes();
    m_axesDivider->setVisible(!axes.isEmpty());
    m_axes->setVisible(!axes.isEmpty());
    if (axes != m_axes->axes() || fontFileChanged) {
        m_axes->setAxes(axes, m_axisValues);
    } else {
        m_axes->setValues(m_axisValues);
    }
    updateSample();

    rebuildLanguages(font);
    const PreviewFont previewFont = PreviewFont::of(font);
    for (int i = 0; i < m_glyphPreviews.size(); ++i) {
        PreviewInputs glyphInputs;
        // The color and fallbackColor set with this text are plain values taken from the palette
        // now, so they have to be set again when the palette changes; changeEvent sees to it.
        glyphInputs.text = glyphRows().at(i).second;
        glyphInputs.font = previewFont;
        glyphInputs.baseSize = glyphSize;
        glyphInputs.color = Palette::label(this);
        glyphInputs.fallbackColor = Palette::secondaryLabel(this);
        glyphInputs.paragraph = true;
        glyphInputs.spacingFont = previewFont;
        m_glyphPreviews[i]->setInputs(glyphInputs);
        // Shaped now on a worker, so that the rows below the fold are ready (and have their
        // height) when the user scrolls to them.
        m_glyphPreviews[i]->prefetch();
        m_glyphPreviews[i]->updateGeometry();
    }
    rebuildMetadata(font);
    rebuildInfo(font);
}

// The one place where the sample's inputs are put together. Button and field get the same set, so
// the text looks alike when one replaces the other. Call it after a change of the typed text, the
// axis values or the font; without a font it does nothing.
void DetailPanelView::updateSample()
{
    if (!m_inputs.font) {
        return;
    }
    const Font& font = *m_inputs.font;
    PreviewInputs inputs;
    inputs.text = sampleText(m_localPreviewText, m_inputs.previewText, font,
                             LocalizationManager::shared().currentLanguage());
    inputs.font = PreviewFont::of(font);
    inputs.baseSize = sampleSize;
    inputs.color = Palette::label(this);
    inputs.fallbackColor = Palette::secondaryLabel(this);
    inputs.paragraph = true;
    inputs.spacingFont = inputs.font;
    inputs.variations = previewVariations(font, m_axisValues);
    m_sample->preview()->setInputs(inputs);
    // The text is drawn by the preview and is not the button's own, so a screen reader has to be
    // given it as a name.
    m_sample->setAccessibleName(inputs.text);
    m_sample->updateGeometry();
    m_editor->setPreviewInputs(inputs);
    m_resetText->setVisible(!m_localPreviewText.isEmpty());
}

void DetailPanelView::rebuildLanguages(const Font& font)
{
    auto* flow = static_cast<FlowLayout*>(m_chips->layout());
    // takeAt hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (font.supportedLanguages.isEmpty()) {
        QLabel* unknown =
            DetailStyle::label(L("Unknown"), TextStyle::caption, Palette::secondaryLabel, m_chips);
        flow->addWidget(unknown);
        return;
    }
    // The colour is written into each chip's style sheet as fixed numbers, so the chips are made
    // anew when the palette changes.
    QColor fill = Palette::accentWash(this);
    // The script names as the parser gives them ("Latin", "Cyrillic"), in every language.
    for (const QString& language : font.supportedLanguages) {
        QLabel* chip = DetailStyle::label(language, TextStyle::caption, Palette::label, m_chips);
        chip->setObjectName(QStringLiteral("languageChip"));
        chip->setAccessibleName(language);
        chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); "
                                           "border-radius: 6px; padding: 4px 8px; }")
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alphaF()));
        flow->addWidget(chip);
    }
}

void DetailPanelView::rebuildMetadata(const Font& font)
{
    QLayout* layout = m_metadata->layout();
    // The old rows go before the check below, so a hidden section does not hold on to the texts of
    // the font before.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool shown = hasMetadataTexts(font);
    m_metadata->setVisible(shown);
    m_metadataDivider->setVisible(shown);
    if (!shown) {
        return;
    }
    auto addRow = [&](const QString& title, const OptionalText& raw,
                      const std::function<QString(const QString&)>& shown) {
        if (!raw || raw->isEmpty()) {
            return;
        }
        auto* row = new QWidget(m_metadata);
        row->setObjectName(QStringLiteral("metadataRow"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel* heading =
            DetailStyle::label(title, TextStyle::caption, Palette::tertiaryLabel, row);
        column->addWidget(heading);
        QLabel* value =
            DetailStyle::label(shown(*raw), TextStyle::caption, Palette::secondaryLabel, row, true);
        value->setObjectName(QStringLiteral("metadataValue"));
        value->setWordWrap(true);
        // Heard as the title and then the text: the text is labelled by its title.
        value->setAccessibleName(value->text());
        heading->setBuddy(value);
        column->addWidget(value);
        layout->addWidget(row);
    };
    const auto same = [](const QString& text) { return text; };
    addRow(L("Copyright"), font.copyright, cleanCopyrightText);
    addRow(L("Designer"), font.designer, same);
    addRow(L("Manufacturer"), font.manufacturer, same);
    addRow(L("Trademark"), font.trademark, same);
    addRow(L("License"), font.license, shortLicenseName);
    // Its texts take the keyboard to be read and copied: in the Tab order where they show.
    TabOrder::placeMadeLater(m_metadata);
}

void DetailPanelView::rebuildInfo(const Font& font)
{
    // Five values for the five titles made in buildContent, in the same order. The loop runs over
    // the labels, so a shorter list here would be read past its end.
    const QStringList values = {font.familyName, font.styleName, font.postScriptName,
                                formatName(font.fileURL), fileSizeLabel(font.fileURL)};
    for (int i = 0; i < m_infoValues.size(); ++i) {
        m_infoValues[i]->setText(values.at(i));
        m_infoValues[i]->setAccessibleName(values.at(i));
    }
}

// The loaded size is stored with its URL and given out for that URL alone. After a switch from one
// file to another the row shows "…" until the new size is in, not the size of the first file.
QString DetailPanelView::fileSizeLabel(const QUrl& fileURL) const
{
    if (m_fileSize && m_fileSize->first == fileURL) {
        return m_fileSize->second;
    }
    return QStringLiteral("…");
}

bool DetailPanelView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

bool DetailPanelView::isCoversSectionShown() const
{
    // isHidden looks at the section's own flag, whereas isVisible would also be false whenever the
    // panel itself is not on screen.
    return !m_covers->isHidden();
}

CoverCarousel* DetailPanelView::carousel() const
{
    return m_covers->carousel();
}

// ---- Tasks

void DetailPanelView::loadFileSize(const QUrl& url)
{
    // Each request takes the next number, and its answer counts only while that number is the
    // latest. If file A gets 1 and file B then gets 2, A's late answer finds 2 and is dropped,
    // whichever finishes first.
    const quint64 generation = ++m_fileSizeGeneration;
    QPointer<DetailPanelView> self(this);
    auto* watcher = new QFutureWatcher<QString>(this);
    // Connected before the future is set, so that a quick task cannot finish unheard. The watcher
    // is a child of the panel and the panel is the receiver, so no answer reaches a panel that is
    // gone.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, url, generation] {
        watcher->deleteLater();
        if (generation != m_fileSizeGeneration) {
            return;
        }
        m_fileSize = std::make_pair(url, watcher->result());
        if (m_inputs.font) {
            rebuildInfo(*m_inputs.font);
        }
        Q_EMIT fileSizeLoaded();
    });
    // Only a look at the file, on the pool a quit does not wait for long: a file on a mount that
    // stopped answering holds up no quit.
    watcher->setFuture(tasks::run(tasks::Priority::drawing, [url] { return fileSizeText(url); }));
    if (m_inputs.font) {
        rebuildInfo(*m_inputs.font);
    }
}

// Names what the covers were loaded for: the path and the version, as in "/fonts/a.ttf|3". A
// raised coversVersion changes the key to "/fonts/a.ttf|4", which makes setInputs load them again
// for the same font. A given lookup decides the path before the font's own file does.
QString DetailPanelView::coversKey() const
{
    if (!m_inputs.font) {
        return QString();
    }
    const QUrl url = m_inputs.coverLookup ? m_inputs.coverLookup->fontURL : m_inputs.font->fileURL;
    return FileURL::path(url) + QLatin1Char('|') + QString::number(m_inputs.coversVersion);
}

// Needs a font in m_inputs, which setInputs has checked. The key and the generation are set before
// the request, so another setInputs with the same key does not ask twice while the answer is on
// its way.
void DetailPanelView::loadCoverURLs()
{
    m_coversTaskKey = coversKey();
    const quint64 generation = ++m_coversGeneration;
    // The earlier covers go at once, which hides the section until the new list arrives; otherwise
    // they would stand beside the new font's name.
    m_coverURLs.clear();
    updateCoversVisibility();
    const CoverLookup lookup =
        m_inputs.coverLookup ? *m_inputs.coverLookup
                             : CoverLookup{m_inputs.font->fileURL, m_inputs.font->familyName, {}};
    FontImagesCache::shared().coverURLs(lookup, this, [this, generation](const QList<QUrl>& urls) {
        if (generation != m_coversGeneration) {
            return;
        }
        m_coverURLs = urls;
        updateCoversVisibility();
        Q_EMIT coverURLsLoaded();
    });
}

// The section and its divider show together, and only with at least one cover. The carousel gets
// the list even while hidden, so it is up to date when hidesCoversSection is lifted.
void DetailPanelView::updateCoversVisibility()
{
    const bool shown = !m_inputs.hidesCoversSection && !m_coverURLs.isEmpty();
    m_covers->carousel()->setImageURLs(m_coverURLs);
    m_covers->setVisible(shown);
    m_coversDivider->setVisible(shown);
}

// ---- Editing

void DetailPanelView::beginSampleEditing()
{
    if (!m_inputs.font) {
        return;
    }
    // The field opens with the sentence on show. It is stored as the typed text, so from here on
    // it wins over the preview text, even if the user changes nothing, until it is reset or
    // emptied.
    if (m_localPreviewText.isEmpty()) {
        m_localPreviewText = sampleText(QString(), m_inputs.previewText, *m_inputs.font,
                                        LocalizationManager::shared().currentLanguage());
    }
    // Set before the field gets the focus, because the focusChanged handler ends the editing only
    // while this is true.
    m_isEditing = true;
    m_editor->setText(m_localPreviewText);
    updateSample();
    // The field takes the focus before the sample goes: a sample hidden with the focus (it keeps
    // it when an edit ends) would hand it to the next control down the panel, and the scroll area
    // would scroll there, away from the field.
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_sample->hide();
    // Puts the cursor behind the last character without selecting the text.
    m_editor->end(false);
}

// Return, Escape and the loss of focus all lead here, and one may follow from another; the check
// makes each call after the first do nothing.
void DetailPanelView::endSampleEditing()
{
    if (!m_isEditing) {
        return;
    }
    closeSampleEditor();
    updateSample();
}

// Goes back to the preview text or the built-in sentence. The link takes no focus when clicked, so
// the field may still be open and has to be closed here. The text is cleared first, since
// updateSample would otherwise pick it again.
void DetailPanelView::resetSampleText()
{
    m_localPreviewText.clear();
    if (m_isEditing) {
        closeSampleEditor();
    }
    updateSample();
}

// Puts the sample back in place of the field. It does not refresh the sample's text; callers do
// that afterwards.
void DetailPanelView::closeSampleEditor()
{
    // Comes first because moving the focus below makes the field report its loss, and the handler
    // would then end the editing a second time.
    m_isEditing = false;
    // The sample must be shown before it is given the focus, as a hidden widget cannot take it.
    m_sample->show();
    // A field hidden with the focus hands it to the next control down the panel, and the scroll
    // area scrolls to that one: the sample takes the focus back first, so the editing ends where
    // it began.
    if (m_editor->hasFocus()) {
        m_sample->setFocus(Qt::OtherFocusReason);
    }
    m_editor->hide();
}

// Escape closes the field and keeps what was typed, as Return does. Returning true uses the key
// up, so it does not travel on to a parent that also reacts to Escape.
bool DetailPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endSampleEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Preview colours and the chips' style sheets hold fixed colours, so a new palette calls for
// showing the font again. Passing false leaves equal axes in place and keeps their values.
void DetailPanelView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_inputs.font) {
        showFont(*m_inputs.font, false);
    }
}

} // namespace vantyr
