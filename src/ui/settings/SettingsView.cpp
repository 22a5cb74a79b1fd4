/*
 * Builds a window with a section list on the left and the chosen section's page on the right. Rows
 * only report clicks and key steps; selectSection and stepSection turn these into m_selected, and
 * buildContent brings the row states, heading and page in line with it. A language change goes
 * through retranslate into the same buildContent. The enum value serves as an index into both the
 * section table and the row list, so enum, table and rows must keep one order. The factory for the
 * Auto-Activation page is shared state that outlives each window.
 */
#include "ui/settings/SettingsView.h"

#include "system/Localization.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/WindowChrome.h"
#include "ui/settings/AppearanceSettingsContent.h"
#include "ui/settings/BackupSettingsContent.h"
#include "ui/settings/FontsSettingsContent.h"
#include "ui/settings/GeneralSettingsContent.h"
#include "ui/settings/KeyboardSettingsContent.h"
#include "ui/settings/SettingsContainers.h"
#include "ui/settings/SidebarSettingsContent.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

namespace {

// `raw` does three jobs: it is the identity that fromRawValue matches, the lookup key for the
// localized title, and part of the row's object name. Changing its text changes all three.
struct SectionInfo {
    SettingsSection section;
    const char* raw;
    const char* icon;
};

// Must follow the order of the enum, since rawValue and iconName index it with int(section): fonts
// is 3 and has to be the fourth entry. The same order is the one shown in the list and walked by
// the arrow keys.
const SectionInfo kSections[] = {
    {SettingsSection::general, LT("General"), "gear"},
    {SettingsSection::sidebar, LT("Sidebar"), "sidebar.left"},
    {SettingsSection::appearance, LT("Appearance"), "paintbrush"},
    {SettingsSection::fonts, LT("Fonts"), "textformat"},
    {SettingsSection::autoActivation, LT("Auto-Activation"), "wand.and.stars"},
    {SettingsSection::keyboard, LT("Keyboard"), "keyboard"},
    {SettingsSection::backup, LT("Backup"), "clock.arrow.circlepath"},
};

// A function-local static is constructed at its first use, so a factory can be set before any
// window exists and whatever the order of static initialization.
SettingsView::ContentFactory& autoActivationFactory()
{
    static SettingsView::ContentFactory factory;
    return factory;
}

} // namespace

// ---- sections ----

const QList<SettingsSection>& SettingsSections::all()
{
    // Filled once from the table, so the reference handed out stays valid for later callers.
    static const QList<SettingsSection> list = [] {
        QList<SettingsSection> l;
        for (const SectionInfo& s : kSections) {
            l << s.section;
        }
        return l;
    }();
    return list;
}

QString SettingsSections::rawValue(SettingsSection section)
{
    return QString::fromLatin1(kSections[int(section)].raw);
}

// The match is exact and case-sensitive: "Fonts" gives fonts, while "fonts", a localized title or
// an empty string gives nullopt, which leaves the fallback to the caller.
std::optional<SettingsSection> SettingsSections::fromRawValue(const QString& raw)
{
    for (const SectionInfo& s : kSections) {
        if (raw == QLatin1String(s.raw)) {
            return s.section;
        }
    }
    return std::nullopt;
}

QString SettingsSections::title(SettingsSection section)
{
    return L(rawValue(section));
}

QString SettingsSections::iconName(SettingsSection section)
{
    return QString::fromLatin1(kSections[int(section)].icon);
}

// ---- SettingsSidebarRow ----

SettingsSidebarRow::SettingsSidebarRow(SettingsSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    // Uses the raw value rather than the title, so the name stays the same in every language, as
    // in settingsSection_General.
    setObjectName(QStringLiteral("settingsSection_") + SettingsSections::rawValue(section));
    // The list is one Tab stop, at the selected row (see setSelected); a click on any row takes
    // the focus there, so that the ring and the arrows go on from the row the user chose.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    retranslate();
}

void SettingsSidebarRow::retranslate()
{
    setText(SettingsSections::title(m_section));
    setAccessibleName(text());
    updateGeometry();
    update();
}

void SettingsSidebarRow::setSelected(bool selected)
{
    m_selected = selected;
    setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    // Read out with the row, since a push button has no selected state of its own.
    setAccessibleDescription(selected ? L("Selected") : QString());
    update();
}

// The width is the sidebar's less the list's margins of 8 on both sides: 200 - 16 = 184. The
// height grows with the font but not below 36: a font height of 17 gives 20 + 16 = 36, one of 24
// gives 40.
QSize SettingsSidebarRow::sizeHint() const
{
    return {SettingsView::sidebarWidth - 16, std::max(20, fontMetrics().height()) + 16};
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // Selection wins over hover, so a selected row keeps its 8 % fill under the pointer.
    if (m_selected || m_hovered) {
        QColor fill = Palette::isDark(this) ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(m_selected ? 0.08f : 0.04f);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, fill);
    }
    const int iconSide = 16;
    // The icon is centred in a column 20 wide that starts at 12, which puts its left edge at 12 +
    // (20 - 16) / 2 = 14.
    const QRect iconBox(12, 0, 20, height());
    const QPixmap icon =
        Icons::tinted(SettingsSections::iconName(m_section), Palette::secondaryLabel(this),
                      QSize(iconSide, iconSide), devicePixelRatioF());
    p.drawPixmap(iconBox.x() + (iconBox.width() - iconSide) / 2, (height() - iconSide) / 2, icon);
    p.setPen(Palette::label(this));
    QFont f = font();
    if (m_selected) {
        f.setWeight(QFont::Medium);
    }
    p.setFont(f);
    // QRect::right() is the last pixel inside, here 31, so the text starts at 31 + 9 = 40, 8 past
    // the icon column. In a row 184 wide it gets 184 - 31 - 9 - 12 = 132, which leaves 12 free at
    // the right.
    const QRect textBox(iconBox.right() + 9, 0, width() - iconBox.right() - 9 - 12, height());
    // Elided with the metrics of the font set above, as the selected row's heavier weight can need
    // more room than the widget's own font.
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (AppStyle::showsFocusRing(this)) {
        FocusRing::draw(p, r, 6, this);
    }
}

// Turns list keys into steps without knowing the neighbouring rows; SettingsView::stepSection does
// the move. Other keys go to the base class, so Space still clicks the row.
void SettingsSidebarRow::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Home:
        step = -2;
        break;
    case Qt::Key_End:
        step = 2;
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // Arrows from the numeric keypad carry KeypadModifier and count as plain ones. With Shift,
    // Ctrl or another modifier the key is not a step.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    Q_EMIT stepRequested(step);
}

// paintEvent decides whether to draw the ring, so gaining or losing focus has to cause a repaint.
void SettingsSidebarRow::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    update();
}

void SettingsSidebarRow::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void SettingsSidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void SettingsSidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- SettingsView ----

SettingsView::SettingsView(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    AccessibleRoles::markAsWindow(this);
    setObjectName(QStringLiteral("settingsWindow"));
    setMinimumSize(smallestSize);
    // Where a section is longer than the window, its content scrolls under the fixed sidebar.
    resize(defaultSize);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* list = new QVBoxLayout(sidebar);
    list->setContentsMargins(8, 8, 8, 8);
    list->setSpacing(2);
    // Created empty, like m_title below; the retranslate call that ends the constructor fills in
    // both texts.
    m_header = new ToneLabel(QString(), ToneLabel::Tone::secondary, sidebar);
    m_header->setObjectName(QStringLiteral("settingsHeader"));
    QFont headerFont = SettingsStyle::bodyFont();
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    m_header->setContentsMargins(8, 16, 8, 8);
    list->addWidget(m_header);
    // Rows are appended in the order of all(), which is what lets sidebarRow find one by its enum
    // value.
    for (SettingsSection section : SettingsSections::all()) {
        auto* row = new SettingsSidebarRow(section, sidebar);
        connect(row, &QAbstractButton::clicked, this, [this, section] { selectSection(section); });
        connect(row, &SettingsSidebarRow::stepRequested, this, &SettingsView::stepSection);
        list->addWidget(row);
        m_rows << row;
    }
    list->addStretch(1);
    root->addWidget(sidebar);

    // The divider is painted by the window (paintEvent), one pixel wide.
    root->addSpacing(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsContentScroll"));
    // Tab goes from the section list to the section's controls, which scroll into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_page = new QWidget(m_scroll);
    m_page->setObjectName(QStringLiteral("settingsPage"));
    m_page->setAutoFillBackground(false);
    m_pageLayout = new QVBoxLayout(m_page);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    auto* heading = new QWidget(m_page);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(24, 22, 24, 18);
    m_title = new QLabel(heading);
    m_title->setObjectName(QStringLiteral("settingsSectionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SettingsStyle::title2Font());
    headingLayout->addWidget(m_title);
    m_pageLayout->addWidget(heading);
    // The layout holds heading, this space and the stretch. buildContent inserts the page at index
    // 1, so the space ends up below the page and the stretch keeps a short page at the top. Adding
    // an item before the space means changing that index.
    m_pageLayout->addSpacing(24);
    m_pageLayout->addStretch(1);
    m_scroll->setWidget(m_page);
    // The scroll area gives its widget the palette's window colour; the window paints its own.
    m_page->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);

    auto* closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        // After the handler that changed the language has returned: it may be a control of
        // the section that is about to be rebuilt.
        QTimer::singleShot(0, this, &SettingsView::retranslate);
    });
    // Also builds the first page, so the members it uses (header, rows, title, page layout, scroll
    // area) must be set before this call.
    retranslate();
}

SettingsView::~SettingsView() = default;

SettingsView* SettingsView::open()
{
    return static_cast<SettingsView*>(AuxWindows::openAuxWindow(QString::fromLatin1(windowID), [] {
        // The window has no parent, so WA_DeleteOnClose is what frees it. The static_cast around
        // the call relies on this function creating a SettingsView for windowID.
        auto* window = new SettingsView();
        // Closing ends this window; the next one starts afresh on General.
        window->setAttribute(Qt::WA_DeleteOnClose);
        AuxWindows::installRestorationGuard(window, QString::fromLatin1(windowID));
        // Centres within the area left free by panels and taskbars: with 1920 x 1040 available
        // from 0, 0, a 650 x 500 window lands at 635, 270. Without a screen the position is left
        // alone.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->geometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        return window;
    }));
}

SettingsView* SettingsView::existing()
{
    return qobject_cast<SettingsView*>(AuxWindows::existing(QString::fromLatin1(windowID)));
}

// Takes effect when a page is next built; a page already on show is not replaced. An empty
// function brings the placeholder back.
void SettingsView::setAutoActivationContentFactory(ContentFactory factory)
{
    autoActivationFactory() = std::move(factory);
}

bool SettingsView::hasAutoActivationContent()
{
    return bool(autoActivationFactory());
}

// value() gives null for an index outside the list, so callers check the result.
SettingsSidebarRow* SettingsView::sidebarRow(SettingsSection section) const
{
    return m_rows.value(int(section));
}

// Rebuilds even when the section is already selected, so clicking the selected row also starts its
// page afresh.
void SettingsView::selectSection(SettingsSection section)
{
    m_selected = section;
    buildContent();
}

// Steps from m_selected and stops at the ends without wrapping: from backup (6), a step of 1 gives
// 7, clamped to 6.
void SettingsView::stepSection(int step)
{
    const QList<SettingsSection>& all = SettingsSections::all();
    qsizetype index = all.indexOf(m_selected);
    if (step == -2 || step == 2) {
        index = step < 0 ? 0 : all.size() - 1;
    } else {
        index = std::clamp<qsizetype>(index + step, 0, all.size() - 1);
    }
    // At an end nothing changes, and skipping the rebuild keeps the page's state and scroll
    // position.
    if (all.at(index) != m_selected) {
        selectSection(all.at(index));
    }
    // Comes after selectSection, which has made this row the Tab stop. The Tab reason marks the
    // focus as reached by keyboard.
    if (SettingsSidebarRow* row = sidebarRow(m_selected)) {
        row->setFocus(Qt::TabFocusReason);
    }
}

void SettingsView::retranslate()
{
    setWindowTitle(L("Settings"));
    m_header->setText(L("Settings"));
    for (SettingsSidebarRow* row : m_rows) {
        row->retranslate();
    }
    // The page is not translated in place but built anew. This also renews the rows' "Selected"
    // description and the heading in the new language.
    buildContent();
}

// The one place where a page is made and replaced. Each section needs a case that leaves `content`
// non-null, as it is dereferenced after the switch.
void SettingsView::buildContent()
{
    for (SettingsSidebarRow* row : m_rows) {
        row->setSelected(row->section() == m_selected);
    }
    m_title->setText(SettingsSections::title(m_selected));
    // Null on the first build; being a QPointer, it also turns null if the page was deleted
    // elsewhere.
    if (m_sectionContent) {
        // Later, as the old content may be the sender of the change that got us here.
        m_sectionContent->hide();
        m_pageLayout->removeWidget(m_sectionContent);
        m_sectionContent->deleteLater();
    }
    QWidget* content = nullptr;
    switch (m_selected) {
    case SettingsSection::general:
        content = new GeneralSettingsContent(m_page);
        break;
    case SettingsSection::sidebar:
        content = new SidebarSettingsContent(m_page);
        break;
    case SettingsSection::appearance:
        content = new AppearanceSettingsContent(m_page);
        break;
    case SettingsSection::fonts:
        content = new FontsSettingsContent(m_page);
        break;
    case SettingsSection::autoActivation:
        // The factory may be unset or may return null; both lead to the placeholder.
        content = autoActivationFactory() ? autoActivationFactory()(m_page) : nullptr;
        if (!content) {
            // The hosted section plugs in here; until then the section stands empty.
            content = new QWidget(m_page);
            content->setObjectName(QStringLiteral("autoActivationPlaceholder"));
        }
        break;
    case SettingsSection::keyboard:
        content = new KeyboardSettingsContent(m_page);
        break;
    case SettingsSection::backup:
        content = new BackupSettingsContent(m_page);
        break;
    }
    // Matters for a factory that did not use the parent it was given; for the other pages it
    // changes nothing.
    content->setParent(m_page);
    m_sectionContent = content;
    m_pageLayout->insertWidget(1, content);
    // A child added to a window that is already visible stays hidden until it is shown.
    content->show();
    // The scroll area is shared by all sections and would otherwise keep the offset of the page
    // before.
    m_scroll->verticalScrollBar()->setValue(0);
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are picked in paintEvent, so a repaint is enough to follow a new theme.
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    // Reached only when no control of the window kept the key (an open list or a recording
    // shortcut keeps its Escape).
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keyboard starts on the first control, the section list.
    if (!focusWidget()) {
        if (SettingsSidebarRow* row = sidebarRow(m_selected)) {
            row->setFocus(Qt::TabFocusReason);
        }
    }
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background goes first because the sidebar colour is nearly transparent (alpha 6 or 8 of
    // 255) and only tints what lies under it. The divider fills the pixel column at x = 200 that
    // the layout leaves free.
    p.fillRect(rect(), SettingsStyle::windowBackground(this));
    QColor sidebar = Palette::isDark(this) ? QColor(255, 255, 255, 6) : QColor(0, 0, 0, 8);
    p.fillRect(QRect(0, 0, sidebarWidth, height()), sidebar);
    p.fillRect(QRect(sidebarWidth, 0, 1, height()), Palette::separator(this));
}

} // namespace vantyr
