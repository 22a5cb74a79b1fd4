/*
 * Lists the model's text samples by category as checkable rows, and opens a sheet for adding a
 * custom one. rebuild() makes the whole list, at construction and whenever the samples change.
 * Toggling a row applies its sample through the model and then calls the close callback. The model
 * owns the choice of active sample; the rows mirror it with signals blocked, so that mirroring is
 * not taken for a click. The sheet reports its result through a callback at most once, and the
 * picker's callback applies a created sample.
 */
#include "ui/gridscreen/TextPickerPopover.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenAccessibility.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppTextField.h"
#include "ui/kit/Style.h"

#include <QAccessible>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantyr {

using namespace GridScreenLook;

namespace {
constexpr int kPickerWidth = 480;
// A taller list scrolls instead of making the popover grow.
constexpr int kListMaxHeight = 480;

// A small text button ("+ add", "+ Add custom") without a look of its own.
PaintedButton* makeTextButton(const QString& objectName, const QString& text, const QFont& f,
                              std::function<QColor(const QWidget*)> color, QWidget* parent)
{
    auto* button = new PaintedButton(objectName, parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // Room on each side for the focus ring (the text stays centred).
    button->setMeasure([f](const PaintedButton& b) {
        const QFontMetrics fm(f);
        return QSize(fm.horizontalAdvance(b.text()) + 2 + 8, fm.height() + 2 + 4);
    });
    // The font and the colour function are captured by value because the painter runs long after
    // this call. The colour is asked for again on each paint, so it can follow the widget's
    // current appearance.
    button->setPainter([f, color](QPainter& p, const PaintedButton& b) {
        p.setFont(f);
        QColor c = color(&b);
        if (b.isHovered()) {
            c = Palette::label(&b);
        }
        p.setPen(c);
        p.drawText(b.rect(), Qt::AlignCenter, b.text());
    });
    return button;
}

// A sample may hold line breaks (the sheet keeps those inside the text); its row shows the
// first line, with an ellipsis where the text goes on, and cuts it with one where the row ends.
QString firstLine(const QString& text)
{
    // Static, so the pattern is compiled once for all rows. It matches line feed, carriage return
    // and the Unicode line and paragraph separators.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    const qsizetype end = text.indexOf(lineBreak);
    // "Hello", a line break and "world" show as "Hello…". A text that begins with a break shows
    // the ellipsis alone.
    return end < 0 ? text : text.left(end) + QChar(0x2026);
}
} // namespace

// ---- TextPickerPopover ----

TextPickerPopover::TextPickerPopover(FontLibraryViewModel& model, std::function<void()> close,
                                     QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("textPickerPopover"));
    setFixedWidth(kPickerWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    QLabel* title = makeLabel(QStringLiteral("textPickerTitle"), callout(QFont::DemiBold),
                              Palette::secondaryLabel, header);
    title->setText(L("Text samples"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    QLabel* hint =
        makeLabel(QStringLiteral("textPickerHint"), GridScreenLook::font(10, QFont::Normal, true),
                  Palette::tertiaryLabel, header);
    hint->setText(L("esc to close"));
    headerRow->addWidget(hint);
    root->addWidget(header);
    root->addWidget(makeRule(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("textPickerList"));
    // Tab goes through the samples; the list scrolls to the one it reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list widget takes the viewport's width, which lets the rows reach from edge to edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* listWidget = new QWidget(scroll);
    listWidget->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(0, 0, 0, 8);
    m_list->setSpacing(0);
    scroll->setWidget(listWidget);
    root->addWidget(scroll);
    root->addWidget(makeRule(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 8, 16, 8);
    m_footerAdd = makeTextButton(
        QStringLiteral("addCustomPresetButton"), L("+ Add custom"), caption(QFont::Medium),
        [](const QWidget* w) { return Palette::secondaryLabel(w); }, footer);
    m_footerAdd->setKeyboardFocusable(4);
    m_footerAdd->onClick([this] { openAddPresetSheet(); });
    footerRow->addWidget(m_footerAdd);
    footerRow->addStretch(1);
    m_countLabel =
        makeLabel(QStringLiteral("presetCountLabel"), caption(), Palette::tertiaryLabel, footer);
    footerRow->addWidget(m_countLabel);
    root->addWidget(footer);

    connect(&model, &FontLibraryViewModel::textPresetsChanged, this, &TextPickerPopover::rebuild);
    connect(&model, &FontLibraryViewModel::activePresetIDChanged, this, [this] {
        for (PaintedButton* row : m_rows) {
            // Without the block, setChecked() would emit toggled, and the row's handler would
            // apply the sample and close the popover.
            const QSignalBlocker block(row);
            row->setChecked(m_model &&
                            m_model->activePresetID() == row->property("presetID").toUuid());
            row->update();
        }
    });
    // Comes last because it fills m_list, ends the Tab order at m_footerAdd and writes
    // m_countLabel, which must all exist by now.
    rebuild();
}

QString TextPickerPopover::countText() const
{
    return m_countLabel->text();
}

// Discards the old list and builds it anew from the model's groups, then sets the Tab order, the
// count and the list's height. With the model gone the old list stays as it is.
void TextPickerPopover::rebuild()
{
    if (!m_model) {
        return;
    }
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The stretch at the end has no widget. deleteLater() lets a handler of an old row that led
    // here finish before the row is destroyed.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    // These pointers refer to widgets now waiting for deletion, so they are dropped before the new
    // ones are made.
    m_rows.clear();
    m_addButton = nullptr;
    QWidget* listWidget = m_list->parentWidget();
    for (const PresetGroup& group : m_model->presetGroups()) {
        auto* header = new QWidget(listWidget);
        header->setObjectName(QStringLiteral("presetGroup_") + rawValue(group.category));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(16, 6, 12, 2);
        QLabel* title = makeLabel(QStringLiteral("presetGroupTitle"), caption(QFont::DemiBold),
                                  Palette::secondaryLabel, header);
        title->setText(presetCategoryTitle(group.category));
        row->addWidget(title);
        row->addStretch(1);
        // The add button sits in the custom group's header. If the model gives no such group,
        // m_addButton stays null and the footer's button is the way to the sheet.
        if (group.category == PresetCategory::custom) {
            m_addButton = makeTextButton(
                QStringLiteral("addPresetButton"), L("+ add"),
                GridScreenLook::font(10, QFont::Medium),
                [](const QWidget* w) { return Palette::tertiaryLabel(w); }, header);
            m_addButton->setKeyboardFocusable(4);
            m_addButton->onClick([this] { openAddPresetSheet(); });
            row->addWidget(m_addButton);
        }
        m_list->addWidget(header);
        for (const TextPreset& preset : group.presets) {
            auto* button = new PaintedButton(QStringLiteral("presetRow"), listWidget);
            // The rows run from edge to edge; their ring stands off the popover's sides.
            button->setKeyboardFocusable(6, 10);
            button->setText(preset.text);
            button->setAccessibleName(preset.text);
            button->setAccessibleDescription(preset.languageCode);
            // Lets code that holds only the row, such as eventFilter() and activeRow(), find out
            // which sample it stands for.
            button->setProperty("presetID", preset.id);
            // The applied sample is the checked row, for screen readers as for the eye.
            button->setCheckable(true);
            // Set before toggled is connected, so building the list applies nothing.
            button->setChecked(m_model->activePresetID() == preset.id);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setMeasure([](const PaintedButton&) {
                return QSize(kPickerWidth, QFontMetrics(body()).height() + 12);
            });
            // The painter gets copies, since the loop's references no longer hold when the row is
            // painted. The shortened first line is worked out once here and not on every paint.
            const QUuid id = preset.id;
            const QString code = preset.languageCode;
            const QString shown = firstLine(preset.text);
            button->setPainter([this, id, code, shown](QPainter& p, const PaintedButton& b) {
                const bool active = m_model && m_model->activePresetID() == id;
                const QRectF r(0, 0, b.width(), b.height());
                // The active row keeps its stronger fill under the pointer; hovering tints only
                // the others.
                double opacity = active ? 0.7 : (b.isHovered() ? 0.35 : 0.0);
                if (opacity > 0) {
                    p.fillRect(r, faded(Palette::selectedContentBackground(&b), opacity));
                }
                double x = 16;
                if (active) {
                    drawSymbol(p, QStringLiteral("checkmark"),
                               QRectF(x + 1, r.center().y() - 5, 10, 10), Palette::label(&b));
                }
                // The checkmark's 12 and a gap of 12 are added whether or not the mark is drawn,
                // so the text starts at 40 in every row and doesn't shift when the choice changes.
                x += 12 + 12;
                const QFont codeFont = GridScreenLook::font(10, QFont::Normal, true);
                const double codeWidth =
                    std::max(28, QFontMetrics(codeFont).horizontalAdvance(code));
                const double right = r.width() - 16;
                const QFont textFont = body(active ? QFont::Medium : QFont::Normal);
                // In a row 480 wide with a code column of 28, the right edge is 464 and the text
                // gets 464 - 28 - 12 - 40 = 384. The minimum of 28 lines up the texts' right
                // limits for short codes.
                const double textWidth = right - codeWidth - 12 - x;
                p.setFont(textFont);
                p.setPen(Palette::label(&b));
                p.drawText(
                    QRectF(x, 0, textWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(textFont).elidedText(shown, Qt::ElideRight, int(textWidth)));
                p.setFont(codeFont);
                p.setPen(Palette::tertiaryLabel(&b));
                p.drawText(QRectF(right - codeWidth, 0, codeWidth, r.height()),
                           Qt::AlignVCenter | Qt::AlignRight, code);
            });
            // A click, Space and a screen reader's toggle all flip the check: each applies the
            // sample. The model's state is shown with signals blocked.
            connect(button, &QAbstractButton::toggled, this, [this, button, preset] {
                // The check has already flipped when this runs, so clicking the applied row
                // arrives here unchecked and is set back from the model below.
                if (m_model) {
                    m_model->applyPreset(preset);
                    // A click on the applied row leaves it checked.
                    const QSignalBlocker block(button);
                    button->setChecked(m_model->activePresetID() == preset.id);
                }
                // Runs for any toggle, also when the applied row was clicked again or the model is
                // gone.
                if (m_close) {
                    m_close();
                }
            });
            // Only custom samples can be deleted here, so other rows get neither the menu nor the
            // event filter.
            if (preset.isCustom) {
                button->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(button, &QWidget::customContextMenuRequested, button,
                        [this, button, id](const QPoint& at) {
                            // The signal gives the point in the row's coordinates, while the menu
                            // is placed in global ones.
                            showPresetMenu(button, id, button->mapToGlobal(at), false);
                        });
                // Shift+F10 and the menu key open it too, under the row's text.
                button->installEventFilter(this);
            }
            m_rows.append(button);
            m_list->addWidget(button);
        }
    }
    // Takes up any spare height, so the rows stay packed at the top.
    m_list->addStretch(1);
    // Tab follows the list as it reads, the footer last: the rows are made after the footer.
    QList<QWidget*> order;
    for (int i = 0; i < m_list->count(); ++i) {
        QWidget* w = m_list->itemAt(i)->widget();
        if (!w) {
            continue;
        }
        // A row takes Tab itself. A group header doesn't, but the one holding the add button puts
        // that button in its place, ahead of the samples of its group.
        if (w->focusPolicy() & Qt::TabFocus) {
            order << w;
        } else if (m_addButton && w->isAncestorOf(m_addButton)) {
            order << m_addButton;
        }
    }
    order << m_footerAdd;
    // Links each widget to the next: for rows A and B and the footer button, A to B, then B to the
    // footer. A single entry needs no link.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
    m_countLabel->setText(Lf("%d samples", int(m_model->textPresets().size())));
    // QScrollArea places its widget inside a viewport, so the scroll area is the list's
    // grandparent.
    auto* scroll = qobject_cast<QScrollArea*>(listWidget->parentWidget()->parentWidget());
    if (scroll) {
        listWidget->adjustSize();
        // Adds up the size hints and the bottom margin of 8; the spacing is 0 and the stretch has
        // no widget. Hints of 300 give a list 308 high, while 600 is held at 480 and scrolls.
        int height = m_list->contentsMargins().bottom();
        for (int i = 0; i < m_list->count(); ++i) {
            if (QWidget* w = m_list->itemAt(i)->widget()) {
                height += w->sizeHint().height();
            }
        }
        scroll->setFixedHeight(std::min(kListMaxHeight, height));
    }
}

void TextPickerPopover::showPresetMenu(PaintedButton* row, const QUuid& id, const QPoint& at,
                                       bool fromKeyboard)
{
    GridContextMenu menu(row);
    menu.setObjectName(QStringLiteral("presetMenu"));
    menu.setAccessibleName(L("Sample actions"));
    QAction* remove = menu.addDestructiveAction(QStringLiteral("trash"), L("Delete preset"));
    remove->setObjectName(QStringLiteral("deletePresetAction"));
    if (fromKeyboard) {
        // Opened from the keyboard it starts on its first item, for Return or the arrows.
        menu.setActiveAction(remove);
    }
    // exec() runs an event loop of its own, so the model and the row are reached through guarded
    // pointers afterwards and tested before use.
    QPointer<FontLibraryViewModel> model = m_model;
    QPointer<PaintedButton> from = row;
    if (menu.exec(at) == remove && model) {
        model->deletePreset(id);
        // Leaves at once, since the deleted sample's row needs no focus announcement.
        return;
    }
    // The menu closed with nothing chosen: the keyboard is back on the row, which Qt gives the
    // focus again without a word to screen readers (it never lost it to them as a widget).
    if (from && from->hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focus(from.data(), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Watches the custom rows for the keys that ask for a menu. The event type is tested first because
// the cast to QKeyEvent is unchecked.
bool TextPickerPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        KeyboardCurrentItem::asksForMenu(static_cast<QKeyEvent*>(event))) {
        auto* row = qobject_cast<PaintedButton*>(watched);
        // A row dropped by rebuild() may still exist until its deferred deletion; it is no longer
        // in m_rows and is passed over.
        if (row && m_rows.contains(row)) {
            showPresetMenu(row, row->property("presetID").toUuid(),
                           row->mapToGlobal(QPoint(24, row->height())), true);
            // Consumes the key, so the row doesn't handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Falls back to the first row when the active sample isn't listed or the model is gone, and to
// null when there are no rows.
PaintedButton* TextPickerPopover::activeRow() const
{
    for (PaintedButton* row : m_rows) {
        if (m_model && row->property("presetID").toUuid() == m_model->activePresetID()) {
            return row;
        }
    }
    return m_rows.isEmpty() ? nullptr : m_rows.first();
}

// Returns without waiting for the sheet, whose outcome arrives through the callback. Returns null
// if the model is gone.
QDialog* TextPickerPopover::openAddPresetSheet()
{
    if (!m_model) {
        return nullptr;
    }
    QPointer<FontLibraryViewModel> model = m_model;
    // Looks two parents up, past the widget that contains the picker, and uses that one's window
    // as the sheet's parent. If either parent is missing, the picker's own window serves.
    QWidget* host = parentWidget() && parentWidget()->parentWidget()
                        ? parentWidget()->parentWidget()->window()
                        : window();
    // The callback holds the guarded model and not the picker, so a sample created after the
    // picker has gone can still be applied. An empty result, as after Cancel, applies nothing.
    auto* sheet = new AddCustomPresetSheet(
        *m_model,
        [model](const std::optional<TextPreset>& preset) {
            if (preset && model) {
                model->applyPreset(*preset);
            }
        },
        host);
    // The popover is told of the sheet before it opens, so the exception is in place when the
    // sheet appears. Outside a popover there is nothing to tell.
    if (auto* popover = qobject_cast<Popover*>(window())) {
        popover->stayOpenUnder(sheet);
    }
    sheet->open();
    return sheet;
}

void TextPickerPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), popoverBackground(this));
}

// ---- AddCustomPresetSheet ----

const QStringList& AddCustomPresetSheet::languageCodes()
{
    // The order here is the order in the language menu, and the first entry is the one selected
    // when the sheet opens.
    static const QStringList codes = {"EN", "RU", "LA", "DE", "FR",   "EL",
                                      "JA", "ZH", "AR", "HE", "OTHER"};
    return codes;
}

// The Create button is enabled by this test, and the keyboard shortcuts go by the button's state,
// so both follow the same rule.
bool AddCustomPresetSheet::canCreate(const QString& text)
{
    return !trimmedSpacesAndTabs(text).isEmpty();
}

AddCustomPresetSheet::AddCustomPresetSheet(
    FontLibraryViewModel& model, std::function<void(const std::optional<TextPreset>&)> onCreated,
    QWidget* parent)
    : GridSheet(QStringLiteral("addCustomPresetSheet"), L("New text preset"), 380, parent)
    , m_model(&model)
    , m_onCreated(std::move(onCreated))
{
    auto* textBlock = new QVBoxLayout();
    textBlock->setSpacing(4);
    QLabel* textLabel =
        makeLabel(QStringLiteral("sampleTextLabel"), caption(), Palette::secondaryLabel, this);
    textLabel->setText(L("Sample text"));
    textBlock->addWidget(textLabel);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("presetTextField"));
    m_text->setPlaceholderText(L("Type your sample…"));
    m_text->setAccessibleName(L("Sample text"));
    GridScreenAccessibility::install();
    // Otherwise Tab would insert a tab character and the keyboard couldn't leave the box for the
    // language menu.
    m_text->setTabChangesFocus(true);
    m_text->setFont(body());
    const int lineHeight = QFontMetrics(body()).lineSpacing();
    // Room for three lines, the document's margin above and below, and 6 more. With a line spacing
    // of 17 and a margin of 4 that is 51 + 8 + 6 = 65.
    m_text->setFixedHeight(3 * lineHeight + 2 * int(m_text->document()->documentMargin()) + 6);
    // The look of the sheets' fields, with the accent border while the keyboard is in the box.
    AppTextField::apply(m_text);
    textBlock->addWidget(m_text);
    fields()->addLayout(textBlock);

    auto* languageBlock = new QVBoxLayout();
    languageBlock->setSpacing(4);
    QLabel* languageLabel =
        makeLabel(QStringLiteral("languageLabel"), caption(), Palette::secondaryLabel, this);
    languageLabel->setText(L("Language"));
    languageBlock->addWidget(languageLabel);
    AccessibleRoles::nameComboBoxesByTheirLabels();
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("presetLanguageMenu"));
    m_language->addItems(languageCodes());
    m_language->setAccessibleName(L("Language"));
    languageBlock->addWidget(m_language);
    fields()->addLayout(languageBlock);

    connect(cancelButton(), &QPushButton::clicked, this, &AddCustomPresetSheet::cancel);
    connect(createButton(), &QPushButton::clicked, this, &AddCustomPresetSheet::create);
    auto* cancelKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, &AddCustomPresetSheet::cancel);
    // Plain Return adds a line break in the text box, so creating takes Ctrl with it. Qt has
    // separate codes for Return and the keypad's Enter, hence two shortcuts.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* createKey = new QShortcut(key, this);
        connect(createKey, &QShortcut::activated, this, [this] {
            // The shortcuts belong to the sheet and not to the button, so a disabled button
            // doesn't stop them without this test.
            if (createButton()->isEnabled()) {
                create();
            }
        });
    }
    auto updateCreate = [this] { createButton()->setEnabled(canCreate(m_text->toPlainText())); };
    connect(m_text, &QPlainTextEdit::textChanged, this, updateCreate);
    // Called once by hand, because textChanged hasn't fired yet and the button must match the box
    // as it opens.
    updateCreate();
    m_text->setFocus();
}

// Passes on the first result and ignores later ones. The flag is set before the callback runs, so
// a call back into the sheet from there can't report twice.
void AddCustomPresetSheet::report(const std::optional<TextPreset>& preset)
{
    if (m_reported) {
        return;
    }
    m_reported = true;
    if (m_onCreated) {
        m_onCreated(preset);
    }
}

// Adds the sample to the model and reports it, then closes the sheet. If the model is gone or adds
// nothing, the report is empty, but the sheet still closes as accepted.
void AddCustomPresetSheet::create()
{
    std::optional<TextPreset> added;
    if (m_model) {
        added = m_model->addCustomPreset(m_text->toPlainText(), m_language->currentText());
    }
    report(added);
    accept();
}

void AddCustomPresetSheet::cancel()
{
    // The receiver hears of a cancel as an empty result, before the dialog closes.
    report(std::nullopt);
    reject();
}

} // namespace vantyr
