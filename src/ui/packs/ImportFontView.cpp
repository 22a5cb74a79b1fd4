/*
 * Builds the dialog that imports loose font files and the two kinds of content it can hold. The
 * dialog picks the content by the number of URLs, fits itself again when the content reports a
 * changed height, and closes when the content says it is finished. For one file the name appears
 * at once, while size and face are read on a background pool and come back through setParsedFont,
 * which refills the facts row and the preview. Tags, buttons and the import call belong to the
 * shared base class, whose buildLayout each content's constructor calls with its own top block.
 */
#include "ui/packs/ImportFontView.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "library/MainThread.h"
#include "system/Localization.h"
#include "ui/cardgrid/GridAccessibility.h"
#include "ui/cards/PreviewView.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Style.h"
#include "ui/packs/PackImportView.h"
#include "ui/packs/PackWidgets.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantyr {

// ---- SingleImportView ----

SingleImportView::SingleImportView(const QUrl& url, FontLibraryViewModel& viewModel,
                                   QWidget* parent)
    : ImportContent({url}, viewModel, parent)
    , m_url(url)
{
    setObjectName(QStringLiteral("singleImportView"));
    auto* top = new QWidget(this);
    auto* blocks = new QVBoxLayout(top);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(16);

    auto* header = new QVBoxLayout();
    header->setSpacing(2);
    auto* title = new ElidedLabel(L("Import Font"), top);
    setAccessibleName(title->text());
    title->setFont(PackLook::headline(this));
    m_fileLine = new ElidedLabel(QString(), top);
    m_fileLine->setObjectName(QStringLiteral("importFileLine"));
    m_fileLine->setFont(PackLook::monospaced());
    m_fileLine->setTone(PackLook::Tone::secondary);
    m_fileLine->setElideMode(Qt::ElideMiddle);
    header->addWidget(title);
    header->addWidget(m_fileLine);
    blocks->addLayout(header);

    // The card: the preview, a divider and the face's facts.
    auto* card = new RoundedPanel(10, top);
    card->setObjectName(QStringLiteral("importPreviewCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->setSpacing(12);
    // Screen readers read the preview as the text it draws.
    GridAccessibility::install();
    m_preview = new PreviewView(card);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setFixedHeight(64);
    cardColumn->addWidget(m_preview);
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    Palette::pin(divider, {QPalette::WindowText}, Palette::separator);
    cardColumn->addWidget(divider);
    m_meta = new QWidget(card);
    m_meta->setObjectName(QStringLiteral("importMeta"));
    auto* metaRow = new QHBoxLayout(m_meta);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(4);
    auto* pills = new QWidget(m_meta);
    // setParsedFont empties and refills this row for each face it is given, so the pills are not
    // made here.
    m_pills = new FlowLayout(pills, 4);
    m_style = new ElidedLabel(QString(), m_meta);
    m_style->setObjectName(QStringLiteral("importStyle"));
    m_style->setFont(PackLook::monospaced());
    m_style->setTone(PackLook::Tone::secondary);
    m_style->setAlignment(Qt::AlignRight);
    metaRow->addWidget(pills, 1);
    metaRow->addSpacing(8);
    metaRow->addWidget(m_style, 0, Qt::AlignVCenter);
    // Without a face there are no facts: the row stays hidden, and takes no height, until
    // setParsedFont gets one.
    m_meta->hide();
    cardColumn->addWidget(m_meta);
    blocks->addWidget(card);
    // sheetWidth is this class's constant (480), which hides the base method of the same name;
    // buildLayout stores it, and the dialog reads it back through that method.
    buildLayout(top, sheetWidth);

    // Appearing: the name at once, the size and the face in the background. The preview draws
    // from the file itself, so nothing is registered with the system for it. The look only
    // reads the file, on the pool a quit does not wait for long: a file on a mount that stopped
    // answering holds up neither the sheet nor the quit.
    m_fileLine->setText(fileLine());
    // No face is set yet, so this draws the dimmed file name.
    updatePreview();
    struct Read {
        qint64 size = 0;
        std::optional<Font> font;
    };
    // The pool's function holds its own copy of the URL and touches no member; members and widgets
    // change only in the last function, once the read is done.
    whenFinished(this,
                 tasks::run(tasks::Priority::drawing,
                            [url] {
                                Read read;
                                const QFileInfo info(FileURL::path(url));
                                // A path with a NUL, a missing file and a folder all leave the
                                // size at 0, which fileLine takes as unknown.
                                if (!FileURL::hasNulInPath(url) && info.exists() && info.isFile()) {
                                    read.size = info.size();
                                }
                                // A file with several faces is shown by its first one; an empty
                                // list leaves the face unset, and the sheet goes on showing the
                                // file name.
                                const QList<Font> faces = FontParser::parseFile(url);
                                if (!faces.isEmpty()) {
                                    read.font = faces.first();
                                }
                                return read;
                            }),
                 [this](const Read& read) {
                     // The size is stored first because fileLine reads it from the member.
                     m_fileSize = read.size;
                     m_fileLine->setText(fileLine());
                     setParsedFont(read.font);
                 });
}

QString SingleImportView::fileLine() const
{
    const QString name = FileURL::readableName(m_url);
    if (m_fileSize <= 0) {
        return name;
    }
    // SI units count in thousands with one decimal: in an English locale 123456 bytes read "123.5
    // kB".
    return name + QStringLiteral(" · ") +
           interfaceLocale().formattedDataSize(m_fileSize, 1, QLocale::DataSizeSIFormat);
}

// The member is set first, as pillTexts and updatePreview both read it. With no face the old pills
// still go, the facts row hides and the preview falls back to the file name.
void SingleImportView::setParsedFont(const std::optional<Font>& font)
{
    m_parsedFont = font;
    PackLook::clearLayout(m_pills);
    if (font) {
        for (const QString& text : pillTexts()) {
            // Pills are told apart by their text alone, so the languages must be joined here with
            // the same separator as in pillTexts, or their pill loses its highlight.
            const bool highlighted = text == L("Variable") ||
                                     text == font->supportedLanguages.join(QStringLiteral(" · "));
            auto* pill = new MetaPill(text, highlighted, m_pills->parentWidget());
            m_pills->addWidget(pill);
            // A child made after its parent came on screen stays hidden until it is shown.
            pill->show();
        }
        m_style->setText(font->styleName);
    }
    // The row's visibility is settled before contentChanged goes out, since the dialog measures
    // its height on that signal.
    m_meta->setVisible(font.has_value());
    updatePreview();
    Q_EMIT contentChanged();
    Q_EMIT fontRead();
}

// Category first, then one pill for all languages together, then the variable mark, then the
// maker. Only the category is there for each face; the others drop out when empty.
QStringList SingleImportView::pillTexts() const
{
    if (!m_parsedFont) {
        return {};
    }
    const Font& font = *m_parsedFont;
    QStringList pills{rawValue(font.category)};
    if (!font.supportedLanguages.isEmpty()) {
        pills.append(font.supportedLanguages.join(QStringLiteral(" · ")));
    }
    if (font.variationAxes && !font.variationAxes->isEmpty()) {
        pills.append(L("Variable"));
    }
    // A maker's name of nothing but blanks counts as none, so no empty pill appears.
    const QString maker = font.manufacturer.value_or(QString()).trimmed();
    if (!maker.isEmpty()) {
        pills.append(maker);
    }
    return pills;
}

// Draws the family name in the face itself once there is one, else the file name without its
// extension in a system font, smaller and in a paler colour.
void SingleImportView::updatePreview()
{
    PreviewInputs inputs;
    if (m_parsedFont) {
        inputs.text = m_parsedFont->familyName;
        inputs.font = PreviewFont::of(*m_parsedFont);
        inputs.baseSize = 36;
        inputs.color = Palette::label(this);
        inputs.fallbackColor = Palette::tertiaryLabel(this);
    } else {
        inputs.text = FileURL::deletingPathExtension(FileURL::readableName(m_url));
        inputs.font = PreviewFont::system(300);
        inputs.baseSize = 32;
        inputs.color = Palette::tertiaryLabel(this);
        inputs.fallbackColor = inputs.color;
    }
    // One line that shrinks down to half its size to fit the card, then ends in "…".
    inputs.lineFit = PreviewDrawing::LineFit::shareOfSize(0.5);
    // Half the size means 18 for a read face (from 36) and 16 for the file name (from 32).
    m_preview->setInputs(inputs);
}

// ---- MultiImportView ----

MultiImportView::MultiImportView(const QList<QUrl>& urls, FontLibraryViewModel& viewModel,
                                 QWidget* parent)
    : ImportContent(urls, viewModel, parent)
{
    setObjectName(QStringLiteral("multiImportView"));
    auto* top = new QWidget(this);
    auto* header = new QVBoxLayout(top);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    auto* title = new ElidedLabel(L("Import Fonts"), top);
    title->setFont(PackLook::headline(this));
    QStringList names;
    // Only names are shown for several files: nothing is read from them here.
    for (const QUrl& url : urls) {
        names.append(FileURL::readableName(url));
    }
    m_names = new ElidedLabel(names.join(QStringLiteral(", ")), top);
    m_names->setObjectName(QStringLiteral("importNames"));
    m_names->setFont(PackLook::caption(this));
    m_names->setTone(PackLook::Tone::secondary);
    m_names->setMaxLines(3);
    header->addWidget(title);
    header->addWidget(m_names);
    buildLayout(top, sheetWidth);
    setAccessibleName(title->text());
}

// ---- ImportFontView ----

ImportFontView::ImportFontView(const QList<QUrl>& urls, FontLibraryViewModel& viewModel,
                               QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("importFontView"));
    if (urls.size() == 1) {
        m_content = new SingleImportView(urls.first(), viewModel, this);
        setWindowTitle(L("Import Font"));
    } else {
        // An empty list lands here too and gives an empty line of names.
        m_content = new MultiImportView(urls, viewModel, this);
        setWindowTitle(L("Import Fonts"));
    }
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    const auto fit = [this, layout] { PackLook::fitSheet(this, layout, m_content->sheetWidth()); };
    connect(m_content, &ImportContent::contentChanged, this, fit);
    // The content sent its first contentChanged while it was being built, before the connection
    // above existed, so the first fit is made by hand.
    fit();
    connect(m_content, &ImportContent::finished, this,
            [this](bool imported) { imported ? accept() : reject(); });
}

} // namespace vantyr
