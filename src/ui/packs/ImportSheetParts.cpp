#include "ui/packs/ImportSheetParts.h"

#include "library/TagList.h"
#include "system/Localization.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Style.h"
#include "ui/kit/TabOrder.h"
#include "ui/packs/PackWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// Blanks and tabs go from both ends; line breaks stay, as the tag rules decide about them.
QString trimBlanks(const QString& text)
{
    const auto isBlank = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
               c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x85);
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

// ---- NewTagLineEdit ----

NewTagLineEdit::NewTagLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("newTagField"));
    setFrame(false);
    setPlaceholderText(L("New tag…"));
    setAccessibleName(L("New tag…"));
}

void NewTagLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- NewTagField ----

NewTagField::NewTagField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new NewTagLineEdit(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* hash = new QLabel(QStringLiteral("#"), this);
    hash->setTextFormat(Qt::PlainText);
    QFont mono = PackLook::monospaced();
    mono.setPixelSize(13);
    hash->setFont(mono);
    Palette::pin(hash, {QPalette::WindowText}, Palette::tertiaryLabel);
    QPalette editPalette = m_edit->palette();
    editPalette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(editPalette);
    row->addWidget(hash);
    row->addWidget(m_edit, 1);
    m_edit->installEventFilter(this);
}

bool NewTagField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void NewTagField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.fillPath(shape, Palette::textBackground(this));
    p.setPen(QPen(m_edit->hasFocus() ? Palette::accent(this) : Palette::borderGray(this), 1));
    p.drawPath(shape);
}

// ---- ImportContent ----

ImportContent::ImportContent(const QList<QUrl>& urls, FontLibraryViewModel& viewModel,
                             QWidget* parent)
    : QWidget(parent)
    , m_urls(urls)
    , m_viewModel(&viewModel)
{
    connect(&viewModel, &FontLibraryViewModel::tagsChanged, this, &ImportContent::rebuildChips);
}

void ImportContent::buildLayout(QWidget* top, int width)
{
    m_width = width;
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(top);

    auto* tags = new QVBoxLayout();
    tags->setSpacing(8);
    auto* label = new ElidedLabel(L("Tags (optional)").toUpper(), this);
    label->setObjectName(QStringLiteral("tagsLabel"));
    label->setFont(PackLook::caption(this, QFont::DemiBold));
    label->setTone(PackLook::Tone::secondary);
    tags->addWidget(label);
    m_chooser = new QWidget(this);
    m_chooser->setObjectName(QStringLiteral("tagChooser"));
    m_chooser->setAccessibleName(L("Tags (optional)"));
    m_chips = new FlowLayout(m_chooser, 4);
    tags->addWidget(m_chooser);
    m_field = new NewTagField(this);
    tags->addWidget(m_field);
    column->addLayout(tags);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    m_cancel = new StyledButton(StyledButton::Kind::secondary, L("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("importCancel"));
    m_cancel->setButtonSize(ButtonSize::small);
    m_import = new StyledButton(StyledButton::Kind::primary, L("Import"), this);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setButtonSize(ButtonSize::small);
    m_import->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    column->addLayout(buttons);

    // Return runs "Import" (the default button) wherever the keyboard is but in the new-tag
    // field, which makes a tag of its name, and on a button the keyboard reached, which the
    // style presses as Space does: a chip toggles, Cancel cancels. The sheet opens with the
    // keyboard on the sheet itself, not in the field, so that Return imports at once; Tab goes
    // on to the chips, the field and the buttons. A click on the sheet's blank parts leaves the
    // field in the same way. The content is no Tab stop; a screen reader hears it by the sheet's
    // title, which each kind of sheet gives it.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);

    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT finished(false); });
    connect(m_import, &QPushButton::clicked, this, &ImportContent::runImport);
    connect(m_field->edit(), &NewTagLineEdit::submitted, this, &ImportContent::addTagFromField);
    rebuildChips();
}

void ImportContent::rebuildChips()
{
    if (!m_chips || !m_viewModel) {
        return;
    }
    PackLook::clearLayout(m_chips);
    const QList<Tag> tags = m_viewModel->tags();
    for (const Tag& tag : tags) {
        // The chip paints its text itself: a tag name is never read as markup or a mnemonic.
        auto* chip =
            new StyledButton(StyledButton::Kind::chip, QStringLiteral("# ") + tag.name, m_chooser);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setProperty("tagID", tag.id);
        chip->setAccessibleName(tag.name);
        chip->setCheckable(true);
        chip->setChecked(m_selectedTagIds.contains(tag.id));
        chip->setActive(m_selectedTagIds.contains(tag.id));
        // A Tab stop, on which Return and Space toggle the chip.
        chip->setFocusPolicy(Qt::TabFocus);
        connect(chip, &QPushButton::clicked, this, [this, id = tag.id] { toggleTag(id); });
        m_chips->addWidget(chip);
        chip->show();
    }
    // Tab reaches the chips where they stand, above the field, not after the buttons made
    // before them.
    TabOrder::placeMadeLater(m_chooser);
    m_chooser->setVisible(!tags.isEmpty());
    Q_EMIT contentChanged();
}

void ImportContent::toggleTag(const QUuid& tagID)
{
    if (m_selectedTagIds.contains(tagID)) {
        m_selectedTagIds.remove(tagID);
    } else {
        m_selectedTagIds.insert(tagID);
    }
    updateChips();
}

void ImportContent::updateChips()
{
    for (auto* chip : m_chooser->findChildren<StyledButton*>(QStringLiteral("tagChip"))) {
        const bool on = m_selectedTagIds.contains(chip->property("tagID").toUuid());
        chip->setActive(on);
        chip->setChecked(on);
    }
}

void ImportContent::addTagFromField()
{
    if (!m_viewModel) {
        return;
    }
    // A name that normalises to nothing or to more than 30 characters changes nothing: the text
    // stays in the field for the user to mend, and no message is shown.
    const QString name = trimBlanks(m_field->edit()->text());
    if (!TagList::validName(name)) {
        return;
    }
    if (const std::optional<Tag> tag = m_viewModel->createTag(name)) {
        m_selectedTagIds.insert(tag->id);
        updateChips();
    }
    // Empty and still focused, for the next name.
    m_field->edit()->clear();
    m_field->edit()->setFocus();
}

void ImportContent::runImport()
{
    if (m_viewModel) {
        if (!trimBlanks(m_field->edit()->text()).isEmpty()) {
            addTagFromField();
        }
        const QList<QUuid> tagIDs(m_selectedTagIds.begin(), m_selectedTagIds.end());
        m_viewModel->runImport(m_urls, true, tagIDs, false);
    }
    Q_EMIT finished(true);
}

} // namespace vantyr
