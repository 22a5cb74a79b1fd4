/*
 * Draws a capsule of actions for the selected fonts and runs the dialogue that tags them. Button
 * clicks go to the callbacks in SelectionActions, while tagging talks to the model directly: the
 * tag button opens a popover that toggles a tag on the selection or leads on to a sheet that
 * creates one. What the bar shows comes from refresh(), which reads the model afresh, so it has to
 * run again after the selection or its state changes. The model, popover and sheet can go away
 * between events, so delayed steps hold guarded pointers and test them first.
 */
#include "ui/gridscreen/SelectionActionBar.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenAccessibility.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/AppTextField.h"
#include "ui/kit/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

using namespace GridScreenLook;

namespace {
// Side of a button's symbol square. The measuring and the painting lambdas both build on it, so
// text and symbol stay aligned only while the two use the same sum.
constexpr int kSymbol = 15;

// White at alpha 90 of 255, about a third opaque, so the line stays fainter on the accent fill
// than the solid white symbols and text.
QWidget* barDivider(QWidget* parent)
{
    return new ToolbarDivider(20, parent, QColor(255, 255, 255, 90));
}
} // namespace

// Builds the row once, in the order that is also the buttons' order in m_buttons; later changes
// only retitle, show or hide. The action callbacks are called without a check, so the caller has
// to fill them in.
SelectionActionBar::SelectionActionBar(FontLibraryViewModel& model, SelectionActions actions,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("selectionActionBar"));
    setAccessibleName(L("Selection actions"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(24, 12, 24, 12);
    m_row->setSpacing(16);
    // The bar takes exactly the size its layout asks for, so it narrows and widens as buttons hide
    // and show, and a resize from outside has no effect.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_count = makeLabel(
        QStringLiteral("selectionCount"), body(QFont::Medium),
        [](const QWidget*) { return QColor(Qt::white); }, this);
    m_row->addWidget(m_count);
    m_row->addWidget(barDivider(this));
    addActionButton(QStringLiteral("selectionActivate"), QStringLiteral("bolt.fill"),
                    QStringLiteral("bolt"), [this] { m_actions.setActivation(true); });
    addActionButton(QStringLiteral("selectionDeactivate"), QStringLiteral("bolt.slash.fill"),
                    QStringLiteral("bolt.slash"), [this] { m_actions.setActivation(false); });
    addActionButton(QStringLiteral("selectionFavorite"), QStringLiteral("heart.fill"),
                    QStringLiteral("heart"), [this] { m_actions.setFavorite(true); });
    addActionButton(QStringLiteral("selectionUnfavorite"), QStringLiteral("heart.slash.fill"),
                    QStringLiteral("heart.slash"), [this] { m_actions.setFavorite(false); });

    // Made by hand because it has a chevron after its title and no hover symbol. It therefore
    // repeats what addActionButton does for the others: row, m_buttons and keyboard.
    m_tagButton = new PaintedButton(QStringLiteral("selectionTag"), this);
    GridScreenAccessibility::markAnchor(m_tagButton);
    // Symbol, gap, title, gap, chevron: a title 30 pixels wide gives 15 + 8 + 30 + 8 + 10 = 71.
    // The painter puts the chevron at 15 + 8 + 30 + 8 = 61, so it ends exactly at the right edge.
    m_tagButton->setMeasure([](const PaintedButton& b) {
        return QSize(kSymbol + 8 + QFontMetrics(body()).horizontalAdvance(b.text()) + 8 + 10,
                     QFontMetrics(body()).height() + 4);
    });
    m_tagButton->setPainter([](QPainter& p, const PaintedButton& b) {
        const double mid = b.height() / 2.0;
        drawSymbol(p, QStringLiteral("number"), QRectF(0, mid - kSymbol / 2.0, kSymbol, kSymbol),
                   Qt::white);
        p.setFont(body());
        p.setPen(Qt::white);
        const int textWidth = QFontMetrics(body()).horizontalAdvance(b.text());
        p.drawText(QRectF(kSymbol + 8, 0, textWidth + 1, b.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, b.text());
        drawSymbol(p, QStringLiteral("chevron.down"),
                   QRectF(kSymbol + 8 + textWidth + 8, mid - 4, 10, 8), Qt::white);
    });
    m_tagButton->onClick([this] { openTagMenu(); });
    m_row->addWidget(m_tagButton);
    m_buttons.append(m_tagButton);
    takeKeyboard(m_tagButton);

    addActionButton(QStringLiteral("selectionExport"), QStringLiteral("square.and.arrow.up.fill"),
                    QStringLiteral("square.and.arrow.up"), [this] { m_actions.exportSelection(); });
    m_row->addWidget(barDivider(this));
    PaintedButton* clear =
        addActionButton(QStringLiteral("selectionClear"), QStringLiteral("xmark.circle.fill"),
                        QStringLiteral("xmark"), [this] { m_actions.clearSelection(); });
    Q_UNUSED(clear);
    // The buttons have no titles until this call, which also decides the first set that shows.
    refresh();
}

// The name becomes the object name, by which button() and refresh() find the widget again. The
// title is not passed here: refresh() sets it, and a button left without one is drawn and measured
// as a bare symbol.
PaintedButton* SelectionActionBar::addActionButton(const QString& name, const QString& icon,
                                                   const QString& iconOutline,
                                                   std::function<void()> action)
{
    auto* button = new PaintedButton(name, this);
    // The gap of 8 counts only with a title: 40 pixels of text give 15 + 8 + 40 = 63, no text
    // gives 15.
    button->setMeasure([](const PaintedButton& b) {
        const int text =
            b.text().isEmpty() ? 0 : 8 + QFontMetrics(body()).horizontalAdvance(b.text());
        return QSize(kSymbol + text, QFontMetrics(body()).height() + 4);
    });
    // The symbol names are captured by value, since the painter runs long after this call has
    // returned.
    button->setPainter([icon, iconOutline](QPainter& p, const PaintedButton& b) {
        const double mid = b.height() / 2.0;
        // The hover shows the filled symbol; colour and size stay.
        drawSymbol(p, b.isHovered() ? icon : iconOutline,
                   QRectF(0, mid - kSymbol / 2.0 - 1, kSymbol, kSymbol), Qt::white);
        if (!b.text().isEmpty()) {
            p.setFont(body());
            p.setPen(Qt::white);
            p.drawText(QRectF(kSymbol + 8, 0, b.width() - kSymbol - 8, b.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, b.text());
        }
    });
    button->onClick(std::move(action));
    m_row->addWidget(button);
    m_buttons.append(button);
    takeKeyboard(button);
    return button;
}

void SelectionActionBar::takeKeyboard(PaintedButton* button)
{
    // Tab stops after the font area, in the bar's order; the bar rings the one the keyboard is
    // on, beyond its edges (the buttons are as tall as their text).
    button->setKeyboardFocusable(-1);
    button->setRingDrawnByHolder();
    button->installEventFilter(this);
}

// The focus ring lies outside the button and is painted by the bar, so a focus change on a button
// has to repaint the bar. The event is only watched here and passes on to the base class.
bool SelectionActionBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

// Grows the button by 8 at the sides and 5 above and below: 63 x 21 becomes 79 x 31. The row's
// spacing of 16 leaves room for 8 from either neighbour, and its vertical margin of 12 holds the
// 5.
QRectF SelectionActionBar::ringRect(const QWidget* button)
{
    return QRectF(button->geometry()).adjusted(-8, -5, 8, 5);
}

// Searches by object name and returns null for an unknown one, so callers test the result.
PaintedButton* SelectionActionBar::button(const QString& name) const
{
    for (PaintedButton* b : m_buttons) {
        if (b->objectName() == name) {
            return b;
        }
    }
    return nullptr;
}

QStringList SelectionActionBar::shownButtons() const
{
    // isHidden() reads the button's own flag, not whether it is on screen, so buttons that
    // refresh() has turned on are listed even while the bar itself is hidden.
    QStringList names;
    for (PaintedButton* b : m_buttons) {
        if (!b->isHidden()) {
            names << b->objectName();
        }
    }
    return names;
}

QString SelectionActionBar::countText() const
{
    return m_count->text();
}

// Brings count, titles and visibility in line with the model; once the model is gone the bar keeps
// its last state.
void SelectionActionBar::refresh()
{
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;
    m_count->setText(Lf("%d selected", int(m.selectedFonts().size())));
    struct Shown {
        const char* name;
        QString title;
        bool shown;
    };
    // The names must match the object names given in the constructor. Opposite actions can show
    // together: with 2 of 3 selected fonts active, not all are active but some are, so both
    // Activate and Deactivate appear. With all 3 active only Deactivate stays.
    const Shown buttons[] = {
        {"selectionActivate", L("Activate"), !m.allSelectedActivated()},
        {"selectionDeactivate", L("Deactivate"), m.anySelectedActivated()},
        {"selectionFavorite", L("Favorite"), !m.allSelectedFavorite()},
        {"selectionUnfavorite", L("Unfavorite"), m.anySelectedFavorite()},
        {"selectionTag", L("Tag"), true},
        {"selectionExport", L("Export"), true},
    };
    // The buttons that come show before those that go hide: a button pressed from the keyboard
    // that gives way to its opposite ("Activate" to "Deactivate") hands the keyboard to it, the
    // next stop, instead of to the one after.
    for (bool shown : {true, false}) {
        for (const Shown& b : buttons) {
            if (b.shown != shown) {
                continue;
            }
            if (PaintedButton* widget = button(QString::fromLatin1(b.name))) {
                widget->setText(b.title);
                widget->setAccessibleName(b.title);
                widget->setVisible(b.shown);
                // The button's width follows from its title, so the layout has to ask for its size
                // again.
                widget->updateGeometry();
            }
        }
    }
    // Only the accessible name is set: a title would make this symbol-only button draw and measure
    // text.
    if (PaintedButton* clear = button(QStringLiteral("selectionClear"))) {
        clear->setAccessibleName(L("Clear selection"));
    }
    // Applies the new size now instead of at the next layout pass.
    adjustSize();
}

void SelectionActionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF r(rect());
    // A radius of half the height turns the ends into half circles.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, Palette::accent(this));
    for (const PaintedButton* b : std::as_const(m_buttons)) {
        if (b->isVisible() && AppStyle::showsFocusRing(b)) {
            const QRectF ring = ringRect(b);
            FocusRing::drawOnAccent(p, ring, ring.height() / 2);
        }
    }
}

// Builds a new popover at each opening, so its list follows the model's current tags. One still
// open is closed first.
void SelectionActionBar::openTagMenu()
{
    if (!m_model) {
        return;
    }
    if (m_tagPopover) {
        m_tagPopover->close();
    }
    auto* popover = new Popover(QStringLiteral("tagPopover"), m_tagButton);
    popover->setOpensAbove(true);
    auto* content = new QWidget(popover);
    content->setObjectName(QStringLiteral("tagPickerMenu"));
    content->setMinimumWidth(200);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto menuItem = [content](const QString& name, const QString& title) {
        auto* item = new PaintedButton(name, content);
        item->setText(title);
        item->setAccessibleName(title);
        // As in the other popovers: Tab and the arrows walk the items, Return and Space choose.
        item->setKeyboardFocusable(6);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        item->setMeasure([](const PaintedButton& b) {
            const QFontMetrics fm(body());
            return QSize(8 + fm.horizontalAdvance(b.text()) + 8, fm.height() + 8);
        });
        item->setPainter([](QPainter& p, const PaintedButton& b) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(b.rect()), 6, 6);
            if (b.isHovered()) {
                p.fillPath(shape, Palette::accent(&b));
            }
            p.setFont(body());
            p.setPen(b.isHovered() ? QColor(Qt::white) : Palette::label(&b));
            p.drawText(QRectF(8, 0, b.width() - 16, b.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       b.text());
        });
        return item;
    };
    QList<Tag> tags = m_model->tags();
    // Stable, so tags with equal sortOrder keep the order the model gave them.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    QPointer<Popover> guard(popover);
    for (const Tag& tag : tags) {
        PaintedButton* item =
            menuItem(QStringLiteral("tagMenuItem"), QStringLiteral("#") + tag.name);
        // The click comes after this function has returned and its tag list is gone, so the
        // handler keeps a copy of the id. It reads the selection at the click, not at the opening.
        const QUuid id = tag.id;
        item->onClick([this, id, guard] {
            if (m_model) {
                m_model->toggleTag(id, m_model->selectedFonts());
            }
            // Toggling the tag runs model code first, and the popover may no longer exist
            // afterwards.
            if (guard) {
                guard->close();
            }
        });
        column->addWidget(item);
    }
    // The rule separates the tags from the create item, so it is left out when there are none.
    if (!tags.isEmpty()) {
        auto* holder = new QVBoxLayout();
        holder->setContentsMargins(0, 2, 0, 2);
        holder->addWidget(makeRule(content));
        column->addLayout(holder);
    }
    PaintedButton* create = menuItem(QStringLiteral("createTagMenuItem"), L("+ Create new tag…"));
    create->onClick([this] { requestNewTagSheet(); });
    column->addWidget(create);
    popover->setContent(content);
    m_tagPopover = popover;
    popover->present();
}

// Opens the sheet from a timer bound to the window: if the window is destroyed within the 100 ms,
// nothing runs. The bar itself may go in that time; the sheet still opens, as it belongs to the
// window and reaches the model through its own guarded pointer.
void SelectionActionBar::requestNewTagSheet()
{
    if (m_tagPopover) {
        m_tagPopover->close();
    }
    QPointer<FontLibraryViewModel> model = m_model;
    QPointer<SelectionActionBar> self(this);
    QWidget* host = window();
    // The popover closes first; the sheet follows a moment later, when it has gone.
    QTimer::singleShot(100, host, [self, model, host] {
        if (!model) {
            return;
        }
        auto* sheet = new NewTagSheet(
            int(model->selectedFonts().size()),
            [model](const QString& name) {
                if (!model) {
                    return;
                }
                // Without a tag from the model, nothing is toggled on the selection.
                if (const std::optional<Tag> tag = model->createTag(name)) {
                    model->toggleTag(tag->id, model->selectedFonts());
                }
            },
            host);
        if (self) {
            self->m_sheet = sheet;
        }
        sheet->open();
        sheet->nameField()->setFocus();
    });
}

// ---- NewTagSheet ----

NewTagSheet::NewTagSheet(int selectedCount, std::function<void(const QString&)> onCreate,
                         QWidget* parent)
    : GridSheet(QStringLiteral("newTagSheet"), L("New tag"), 360, parent)
    , m_onCreate(std::move(onCreate))
{
    auto* block = new QVBoxLayout();
    block->setSpacing(4);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("tagNameField"));
    m_name->setPlaceholderText(L("Tag name…"));
    m_name->setAccessibleName(L("Tag name"));
    AppTextField::apply(m_name);
    block->addWidget(m_name);
    m_hint = new QLabel(Lf("Tag will be applied to %d selected fonts", selectedCount), this);
    m_hint->setObjectName(QStringLiteral("tagSheetHint"));
    m_hint->setFont(caption());
    setLabelColor(m_hint, Palette::secondaryLabel);
    block->addWidget(m_hint);
    fields()->addLayout(block);
    connect(cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(createButton(), &QPushButton::clicked, this, &NewTagSheet::create);
    // Return creates even while the button is disabled: a blank name then creates nothing.
    connect(m_name, &QLineEdit::returnPressed, this, &NewTagSheet::create);
    // Spaces and tabs alone count as no name, so " " leaves the button disabled and "a" enables
    // it. The direct call below sets the state for the empty field, before any text change has
    // fired.
    auto update = [this] {
        createButton()->setEnabled(!trimmedSpacesAndTabs(m_name->text()).isEmpty());
    };
    connect(m_name, &QLineEdit::textChanged, this, update);
    update();
    m_name->setFocus();
}

QString NewTagSheet::hintText() const
{
    return m_hint->text();
}

// Both Return in the field and the create button lead here. m_done lets only the first call
// through, so one sheet cannot create two tags. The callback gets the name as typed and runs
// before the sheet closes.
void NewTagSheet::create()
{
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_onCreate) {
        m_onCreate(m_name->text());
    }
    accept();
}

} // namespace vantyr
