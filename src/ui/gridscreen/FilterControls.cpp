/*
 * Builds the controls that narrow and order the font list: a popover of filter chips, a popover of
 * sort rows, and a strip of removable chips for the filters in force. The view model holds the
 * truth for all three. A click calls a setter on the model, its change signals lead back to
 * refresh(), and refresh() writes the model's state into the widgets with their signals blocked,
 * so that showing a state is not taken for a click. The filter popover keeps its chips and updates
 * them, while the strip makes its chips again when the filters change and therefore has to carry
 * the keyboard focus over.
 */
#include "ui/gridscreen/FilterControls.h"

#include "system/Localization.h"
#include "ui/gridscreen/GridScreenWidgets.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Style.h"
#include "ui/kit/TabOrder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

using namespace GridScreenLook;

namespace {
// Both the fixed width of the popover and the width at which refresh() works out how the chips
// wrap, so the computed height fits what is laid out.
constexpr int kFilterWidth = 360;
constexpr int kSectionsMaxHeight = 520;
constexpr int kSortWidth = 280;
// The space a text button keeps on each side for its focus ring.
constexpr int kRingRoom = 4;

// These words are the filter values stored in the model and also the keys handed to L() for the
// titles. They stay in English here; a translated word would match no filter.
const char* const kLanguageKeys[] = {LT("Cyrillic"), LT("Latin"), LT("Greek")};

// Stable names of the categories in chip keys and object names.
const QList<std::pair<FontCategory, const char*>>& categoryCodes()
{
    // One table read in both directions by the two functions below, so a code written into a chip
    // key leads back to its category. It includes unknown, although the popover offers no chip for
    // it.
    static const QList<std::pair<FontCategory, const char*>> codes = {
        {FontCategory::sansSerif, "sansSerif"}, {FontCategory::serif, "serif"},
        {FontCategory::slabSerif, "slabSerif"}, {FontCategory::monospace, "monospace"},
        {FontCategory::script, "script"},       {FontCategory::display, "display"},
        {FontCategory::symbols, "symbols"},     {FontCategory::unknown, "unknown"}};
    return codes;
}

QString categoryCode(FontCategory category)
{
    for (const auto& [c, code] : categoryCodes()) {
        if (c == category) {
            return QString::fromLatin1(code);
        }
    }
    // A category left out of the table would share this code, and chips stored under the same key
    // would replace each other in m_chips. A new category therefore needs its own row above.
    return QStringLiteral("unknown");
}

std::optional<FontCategory> categoryFromCode(const QString& code)
{
    for (const auto& [c, name] : categoryCodes()) {
        if (code == QLatin1String(name)) {
            return c;
        }
    }
    // The callers treat this differently: toggle() ignores such a key, while chipState() shows it
    // as unknown.
    return std::nullopt;
}

// Tells which section a chip belongs to, so that refresh() knows whose reset to show. The ids
// returned must match those in the constructor's section list. The key "variable" has no prefix
// but sits among the weights, so it is named explicitly; whatever is left belongs to the state
// section.
QString sectionOf(const QString& key)
{
    if (key.startsWith(QLatin1String("language:"))) {
        return QStringLiteral("language");
    }
    if (key.startsWith(QLatin1String("category:"))) {
        return QStringLiteral("category");
    }
    if (key.startsWith(QLatin1String("weight:")) || key == QLatin1String("variable")) {
        return QStringLiteral("weight");
    }
    return QStringLiteral("state");
}

// A chip: an optional tick, the title and the count on a capsule; lime-tinted while chosen.
PaintedButton* makeFilterChip(const QString& key, std::function<void()> action, QWidget* parent)
{
    auto* chip = new PaintedButton(QStringLiteral("filterChip_") + key, parent);
    chip->setProperty("chipKey", key);
    chip->setCheckable(true);
    chip->setKeyboardFocusable(-1);
    // The count travels as a dynamic property that refresh() sets, and reads as 0 until then.
    // Measure and painter share this function, so the text measured is the text drawn.
    auto countText = [](const PaintedButton& b) {
        return QString::number(b.property("count").toInt());
    };
    // With a title 40 wide and a count 14 wide, a plain chip takes 12 + 40 + 5 + 14 + 12 = 83
    // pixels. Choosing it adds 9 + 5 for the tick and measures the title in a heavier font, so a
    // chip changes width when it is clicked and may wrap differently.
    chip->setMeasure([countText](const PaintedButton& b) {
        const bool selected = b.isChecked();
        const QFontMetrics title(callout(selected ? QFont::Medium : QFont::Normal));
        const QFontMetrics count(GridScreenLook::font(10, QFont::Normal, true));
        int width =
            12 + title.horizontalAdvance(b.text()) + 5 + count.horizontalAdvance(countText(b)) + 12;
        if (selected) {
            width += 9 + 5;
        }
        return QSize(width, title.height() + 8);
    });
    chip->setPainter([countText](QPainter& p, const PaintedButton& b) {
        const bool selected = b.isChecked();
        const QRectF r(0, 0, b.width(), b.height());
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, selected ? selectedFill(&b) : Palette::controlFill(&b));
        if (selected) {
            QPainterPath inner;
            // A pen one pixel wide straddles its path. Moving the path in by half a pixel keeps
            // the whole border inside the button, where it is not clipped.
            const QRectF in = r.adjusted(0.5, 0.5, -0.5, -0.5);
            inner.addRoundedRect(in, in.height() / 2, in.height() / 2);
            p.setPen(QPen(selectedBorder(), 1));
            p.drawPath(inner);
        }
        const QColor fg = selected ? tint(&b) : Palette::label(&b);
        // From here x walks through the same widths that the measure above adds up; a change to a
        // gap or to the tick's size belongs in both.
        double x = 12;
        if (selected) {
            drawSymbol(p, QStringLiteral("checkmark"), QRectF(x, r.center().y() - 4.5, 9, 9), fg);
            x += 9 + 5;
        }
        const QFont titleFont = callout(selected ? QFont::Medium : QFont::Normal);
        p.setFont(titleFont);
        p.setPen(fg);
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(b.text());
        p.drawText(QRectF(x, 0, titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   b.text());
        x += titleWidth + 5;
        const QFont countFont = GridScreenLook::font(10, QFont::Normal, true);
        p.setFont(countFont);
        p.setPen(faded(fg, selected ? 0.75 : 0.45));
        p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   countText(b));
    });
    // A click and a screen reader's toggle both flip the check; the model's state is shown
    // with signals blocked.
    QObject::connect(chip, &QAbstractButton::toggled, chip,
                     [action = std::move(action)](bool) { action(); });
    return chip;
}

// "xmark" and "Reset" in the secondary colour: a section's reset.
PaintedButton* makeSectionReset(const QString& section, std::function<void()> action,
                                QWidget* parent)
{
    auto* reset = new PaintedButton(QStringLiteral("sectionReset_") + section, parent);
    // Room around the mark and the word for the focus ring.
    reset->setKeyboardFocusable(4);
    // For a word 30 pixels wide this gives 4 + 8 + 3 + 30 + 2 + 4 = 51. The painter starts the
    // word at 15 and gives it 51 - 11 - 8 = 32, so it ends at 47 and leaves 4 for the ring.
    reset->setMeasure([](const PaintedButton& b) {
        return QSize(kRingRoom + 8 + 3 + QFontMetrics(caption()).horizontalAdvance(b.text()) + 2 +
                         kRingRoom,
                     QFontMetrics(caption()).height() + 4);
    });
    reset->setPainter([](QPainter& p, const PaintedButton& b) {
        const QColor c = b.isHovered() ? Palette::label(&b) : Palette::secondaryLabel(&b);
        drawSymbol(p, QStringLiteral("xmark"), QRectF(kRingRoom, b.height() / 2.0 - 4, 8, 8), c);
        p.setFont(caption());
        p.setPen(c);
        p.drawText(QRectF(kRingRoom + 11, 0, b.width() - 11 - 2 * kRingRoom, b.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, b.text());
    });
    reset->onClick(std::move(action));
    return reset;
}
} // namespace

QString categoryShortTitle(FontCategory category)
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // new category without a title. The return after the switch serves values outside the enum.
    switch (category) {
    case FontCategory::sansSerif:
        return L("Sans");
    case FontCategory::serif:
        return L("Serif");
    case FontCategory::slabSerif:
        return L("Slab");
    case FontCategory::monospace:
        return L("Mono");
    case FontCategory::script:
        return L("Script");
    case FontCategory::display:
        return L("Display");
    case FontCategory::symbols:
        return L("Symbols");
    case FontCategory::unknown:
        return L("Other");
    }
    return L("Other");
}

// ---- FilterPopoverContent ----

const QStringList& FilterPopoverContent::languages()
{
    // Filled once, on the first call, and shared from then on; the order is the order of the chips
    // on screen.
    static const QStringList list = [] {
        QStringList result;
        for (const char* key : kLanguageKeys) {
            result << QString::fromLatin1(key);
        }
        return result;
    }();
    return list;
}

const QList<FontCategory>& FilterPopoverContent::categories()
{
    // FontCategory::unknown is left out on purpose of the list's use: each entry here becomes a
    // chip, in this order.
    static const QList<FontCategory> list = {FontCategory::sansSerif, FontCategory::serif,
                                             FontCategory::slabSerif, FontCategory::monospace,
                                             FontCategory::script,    FontCategory::display,
                                             FontCategory::symbols};
    return list;
}

const QList<FontWeight>& FilterPopoverContent::weights()
{
    static const QList<FontWeight> list = {FontWeight::light, FontWeight::regular,
                                           FontWeight::medium, FontWeight::bold, FontWeight::black};
    return list;
}

FilterPopoverContent::FilterPopoverContent(FontLibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    // The widgets are created once, without texts or counts; refresh() at the end supplies those
    // and the final height. Later updates go through m_chips, m_resets and m_sectionTitles and
    // neither add nor remove chips.
    setObjectName(QStringLiteral("filterPopover"));
    setFixedWidth(kFilterWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("filterSections"));
    // Tab goes through the chips; the area scrolls to the one it reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the sections fill their background, so the colour painted by
    // paintEvent() shows through behind the chips.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* sections = new QWidget(m_scroll);
    sections->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    struct Section {
        const char* id;
        const char* title;
        QStringList keys;
    };
    QStringList languageKeys;
    for (const QString& s : languages()) {
        languageKeys << QStringLiteral("language:") + s;
    }
    QStringList categoryKeys;
    for (FontCategory c : categories()) {
        categoryKeys << QStringLiteral("category:") + categoryCode(c);
    }
    QStringList weightKeys;
    for (FontWeight w : weights()) {
        weightKeys << QStringLiteral("weight:") + rawValue(w);
    }
    // This chip stands with the weights but is a plain on/off filter. That is why sectionOf() and
    // resetSection() both name it specially.
    weightKeys << QStringLiteral("variable");
    const QList<Section> list = {{"language", LT("Language"), languageKeys},
                                 {"category", LT("Category"), categoryKeys},
                                 {"weight", LT("Weight"), weightKeys},
                                 {"state",
                                  LT("State"),
                                  {QStringLiteral("active"), QStringLiteral("favorite"),
                                   QStringLiteral("recent"), QStringLiteral("untagged")}}};
    bool first = true;
    for (const Section& section : list) {
        const QString id = QString::fromLatin1(section.id);
        // A rule goes before each section except the first, so four sections give three rules and
        // the column holds seven items. Rules are added as layouts and sections as widgets, a
        // difference the height loop in refresh() relies on.
        if (!first) {
            auto* ruleRow = new QHBoxLayout();
            ruleRow->setContentsMargins(16, 0, 16, 0);
            ruleRow->addWidget(makeRule(sections));
            column->addLayout(ruleRow);
        }
        first = false;
        auto* box = new QWidget(sections);
        box->setObjectName(QStringLiteral("filterSection_") + id);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(16, 12, 16, 12);
        boxLayout->setSpacing(8);
        auto* header = new QHBoxLayout();
        QLabel* title = makeLabel(QStringLiteral("sectionTitle_") + id, caption(QFont::DemiBold),
                                  Palette::secondaryLabel, box);
        // The untranslated title stays with the label, because refresh() needs it to look up the
        // word again in the current language.
        title->setProperty("englishText", QString::fromLatin1(section.title));
        m_sectionTitles.insert(id, title);
        header->addWidget(title);
        header->addStretch(1);
        // The id is captured by value: the click comes long after the loop variable is gone.
        PaintedButton* reset = makeSectionReset(
            id, [this, id] { resetSection(id); }, box);
        m_resets.insert(id, reset);
        header->addWidget(reset);
        // The row keeps its height while the reset comes and goes: the chips under it stay put.
        title->setMinimumHeight(reset->sizeHint().height());
        boxLayout->addLayout(header);
        auto* chips = new QWidget(box);
        auto* flow = new FlowLayout(chips, 6);
        for (const QString& key : section.keys) {
            PaintedButton* chip = makeFilterChip(
                key, [this, key] { toggle(key); }, chips);
            flow->addWidget(chip);
            m_chips.insert(key, chip);
        }
        // The height of the chips follows from the width they get, since a narrower row wraps into
        // more lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        chips->setSizePolicy(policy);
        boxLayout->addWidget(chips);
        column->addWidget(box);
    }
    // The layout has to be in place before the sections are handed over, as QScrollArea requires;
    // the area owns them from here on.
    m_scroll->setWidget(sections);
    root->addWidget(m_scroll);

    root->addWidget(makeRule(this));

    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    // The reset's ring room comes off the margins, so its word stays where it was.
    footerRow->setContentsMargins(16 - kRingRoom, 10, 16, 10);
    m_footerReset = new PaintedButton(QStringLiteral("filterResetAll"), footer);
    m_footerReset->setKeyboardFocusable(4);
    m_footerReset->setMeasure([](const PaintedButton& b) {
        const QFontMetrics fm(callout(QFont::Medium));
        return QSize(kRingRoom + fm.horizontalAdvance(b.text()) + 2 + kRingRoom, fm.height() + 4);
    });
    m_footerReset->setPainter([](QPainter& p, const PaintedButton& b) {
        // Drawn at 0.4 while nothing is filtered (the button paints disabled ones at 0.35).
        if (!b.isEnabled()) {
            p.setOpacity(0.4);
        }
        p.setFont(callout(QFont::Medium));
        p.setPen(b.isHovered() && b.isEnabled() ? Palette::label(&b) : Palette::secondaryLabel(&b));
        p.drawText(b.rect().adjusted(kRingRoom, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   b.text());
    });
    m_footerReset->onClick([this] {
        if (m_model) {
            m_model->clearFilters();
        }
    });
    footerRow->addWidget(m_footerReset);
    footerRow->addStretch(1);
    m_status =
        makeLabel(QStringLiteral("filterStatus"), callout(), Palette::secondaryLabel, footer);
    footerRow->addWidget(m_status);
    root->addWidget(footer);

    // The list is deduced as one pointer type, so a signal added here needs the same parameters as
    // the others. The selection is among them because it decides which set of counts is shown.
    for (auto signal :
         {&FontLibraryViewModel::filterCountsChanged, &FontLibraryViewModel::languageFiltersChanged,
          &FontLibraryViewModel::categoryFiltersChanged,
          &FontLibraryViewModel::weightFiltersChanged, &FontLibraryViewModel::variableOnlyChanged,
          &FontLibraryViewModel::activatedOnlyChanged, &FontLibraryViewModel::favoritesOnlyChanged,
          &FontLibraryViewModel::recentOnlyChanged, &FontLibraryViewModel::untaggedOnlyChanged,
          &FontLibraryViewModel::selectionChanged}) {
        connect(&model, signal, this, &FilterPopoverContent::refresh);
    }
    refresh();
}

// The counts belong to the list on screen: the Google Fonts selection has its own set, and the
// other selections share the library's.
FontFilter::Counts FilterPopoverContent::counts() const
{
    if (!m_model) {
        return {};
    }
    return m_model->selection().kind == SidebarSelection::Kind::googleFonts
               ? m_model->googleFilterCounts()
               : m_model->filterCounts();
}

// Works out the title, count and check of one chip from its key, straight from the model, so no
// copy can go stale between refreshes. A key that matches no branch gives back the default state.
FilterPopoverContent::ChipState FilterPopoverContent::chipState(const QString& key) const
{
    ChipState state;
    if (!m_model) {
        return state;
    }
    const FontFilter::Counts c = counts();
    FontLibraryViewModel& m = *m_model;
    // Takes what follows the first colon: "language:Latin" gives "Latin", and a key without a
    // colon, such as "variable", gives an empty string that its branch does not use.
    const QString value = key.section(QLatin1Char(':'), 1);
    if (key.startsWith(QLatin1String("language:"))) {
        state.title = L(value);
        state.count = c.language.value(value);
        state.selected = m.languageFilters().contains(value);
    } else if (key.startsWith(QLatin1String("category:"))) {
        const FontCategory category = categoryFromCode(value).value_or(FontCategory::unknown);
        state.title = categoryShortTitle(category);
        state.count = c.category.value(category);
        state.selected = m.categoryFilters().contains(category);
    } else if (key.startsWith(QLatin1String("weight:"))) {
        const FontWeight weight = fontWeightFromRawValue(value).value_or(FontWeight::regular);
        // Weight names are shown as their raw value and do not go through L(), unlike the titles
        // of the other chips.
        state.title = rawValue(weight);
        state.count = c.weight.value(weight);
        state.selected = m.weightFilters().contains(weight);
    } else if (key == QLatin1String("variable")) {
        // The braces fill title, count and selected in that order, here and in the branches below.
        state = {L("Variable fonts"), c.variable, m.variableOnly()};
    } else if (key == QLatin1String("active")) {
        state = {L("Active"), c.active, m.activatedOnly()};
    } else if (key == QLatin1String("favorite")) {
        state = {L("Favorites"), c.favorite, m.favoritesOnly()};
    } else if (key == QLatin1String("recent")) {
        state = {L("Recent"), c.recent, m.recentOnly()};
    } else if (key == QLatin1String("untagged")) {
        state = {L("Untagged"), c.untagged, m.untaggedOnly()};
    }
    return state;
}

int FilterPopoverContent::chipCount(const QString& key) const
{
    return chipState(key).count;
}

bool FilterPopoverContent::isChipSelected(const QString& key) const
{
    return chipState(key).selected;
}

QString FilterPopoverContent::statusText() const
{
    return m_status->text();
}

// Runs when a chip's check has flipped, but takes its direction from the model and not from the
// chip. The setter is given the opposite of what the model holds, and refresh() then brings the
// chips into line.
void FilterPopoverContent::toggle(const QString& key)
{
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;
    const QString value = key.section(QLatin1Char(':'), 1);
    // The set comes in by value, so a copy is changed and the model sees only the finished set
    // through its setter. With {Latin} in force, Greek gives {Latin, Greek}, and Greek once more
    // gives {Latin} again.
    auto flip = [](auto set, const auto& item) {
        if (set.contains(item)) {
            set.remove(item);
        } else {
            set.insert(item);
        }
        return set;
    };
    if (key.startsWith(QLatin1String("language:"))) {
        m.setLanguageFilters(flip(m.languageFilters(), value));
    } else if (key.startsWith(QLatin1String("category:"))) {
        // A code that cannot be read changes nothing. The fallback that chipState() uses for
        // display would here switch a filter that nobody clicked.
        if (const auto c = categoryFromCode(value)) {
            m.setCategoryFilters(flip(m.categoryFilters(), *c));
        }
    } else if (key.startsWith(QLatin1String("weight:"))) {
        if (const auto w = fontWeightFromRawValue(value)) {
            m.setWeightFilters(flip(m.weightFilters(), *w));
        }
    } else if (key == QLatin1String("variable")) {
        m.setVariableOnly(!m.variableOnly());
    } else if (key == QLatin1String("active")) {
        m.setActivatedOnly(!m.activatedOnly());
    } else if (key == QLatin1String("favorite")) {
        m.setFavoritesOnly(!m.favoritesOnly());
    } else if (key == QLatin1String("recent")) {
        m.setRecentOnly(!m.recentOnly());
    } else if (key == QLatin1String("untagged")) {
        m.setUntaggedOnly(!m.untaggedOnly());
    }
}

void FilterPopoverContent::resetSection(const QString& section)
{
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;
    if (section == QLatin1String("language")) {
        m.setLanguageFilters({});
    } else if (section == QLatin1String("category")) {
        m.setCategoryFilters({});
    } else if (section == QLatin1String("weight")) {
        m.setWeightFilters({});
        // The variable chip is part of this section, so its filter has to go too; otherwise the
        // chip would stay chosen and keep the section's Reset visible.
        m.setVariableOnly(false);
    } else {
        // Any id other than the three above lands here and clears the four state filters, each
        // through its own setter, so several rounds of refresh() may follow one click.
        m.setActivatedOnly(false);
        m.setFavoritesOnly(false);
        m.setRecentOnly(false);
        m.setUntaggedOnly(false);
    }
}

// Brings the whole popover in line with the model. The order matters: chips get their texts and
// checks first, the resets depend on which sections have a chosen chip, and the height at the end
// depends on the new chip sizes.
void FilterPopoverContent::refresh()
{
    if (!m_model) {
        return;
    }
    // Only sections with a chosen chip get an entry; for the others value() gives false and their
    // reset is hidden.
    QHash<QString, bool> sectionSelected;
    QSet<QWidget*> regrown;
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        const ChipState state = chipState(it.key());
        PaintedButton* chip = it.value();
        chip->setText(state.title);
        chip->setAccessibleName(state.title);
        chip->setAccessibleDescription(QString::number(state.count));
        chip->setProperty("count", state.count);
        {
            // Without the blocker, setChecked() would emit toggled and call toggle(), which flips
            // the filter in the model once more. If Latin were removed in the strip, unchecking
            // its chip here would put it straight back.
            const QSignalBlocker block(chip);
            chip->setChecked(state.selected);
        }
        // A chip that would give nothing cannot be chosen; a chosen one can always be undone.
        chip->setEnabled(state.count > 0 || state.selected);
        // Measured against the size it was laid out at: a click has checked the chip (and so
        // changed its measure) before the model's change comes here.
        if (chip->sizeHint() != chip->size()) {
            chip->updateGeometry();
            regrown.insert(chip->parentWidget());
        }
        // The count is a dynamic property, and Qt does not repaint a widget when one changes, so a
        // new number needs this call.
        chip->update();
        if (state.selected) {
            sectionSelected[sectionOf(it.key())] = true;
        }
    }
    for (auto it = m_resets.cbegin(); it != m_resets.cend(); ++it) {
        it.value()->setText(L("Reset"));
        it.value()->setAccessibleName(L("Reset"));
        it.value()->setVisible(sectionSelected.value(it.key()));
    }
    // as_const keeps the loop from detaching the container, which a range loop over a shared Qt
    // container may otherwise do.
    for (QLabel* title : std::as_const(m_sectionTitles)) {
        title->setText(L(title->property("englishText").toString()));
    }
    const bool active = m_model->hasActiveFilters();
    m_footerReset->setText(L("Reset"));
    m_footerReset->setAccessibleName(L("Reset all filters"));
    m_footerReset->setEnabled(active);
    // With 12 fonts and no filter the status reads "All 12"; with a filter that leaves three it
    // reads "Shown 3". At 0 the wording is the same with or without filters, and only the footer's
    // Reset tells them apart.
    const int total = counts().total;
    if (total == 0) {
        m_status->setText(L("Nothing found"));
        setLabelColor(m_status, Palette::secondaryLabel);
    } else {
        m_status->setText((active ? L("Shown") : L("All")) + QLatin1Char(' ') +
                          QString::number(total));
        setLabelColor(m_status, Palette::label);
    }
    // The sections scroll past 520 points; the footer stays in view. Their height is worked
    // out at the popover's width, where the chips wrap, from the chips' sizes now: a section's
    // layout would answer with the height its chips had before.
    for (QWidget* chips : std::as_const(regrown)) {
        chips->updateGeometry();
    }
    QWidget* sections = m_scroll->widget();
    // The cast relies on the constructor, which gave the sections a QVBoxLayout. Its spacing is 0,
    // so margins plus items make up the full height; any spacing set there would have to be added
    // here.
    auto* column = static_cast<QVBoxLayout*>(sections->layout());
    int height = column->contentsMargins().top() + column->contentsMargins().bottom();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        if (QWidget* box = item->widget()) {
            // The column has no side margins, so a section is as wide as the popover. Of the 360
            // passed in, the section's own margins take 16 on each side and leave 328 for the
            // chips to wrap in.
            height += box->layout()->totalHeightForWidth(kFilterWidth);
        } else {
            height += item->sizeHint().height();
        }
    }
    // A scroll bar only where the sections do not fit: one shown by a rounding error would
    // narrow the rows and wrap the chips.
    m_scroll->setVerticalScrollBarPolicy(height > kSectionsMaxHeight ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
    // Sections 300 high give an area of 302. At 519 the sum of 521 is cut to 520, which still fits
    // without a bar; at 600 the area stays at 520 and scrolls.
    m_scroll->setFixedHeight(std::min(kSectionsMaxHeight, height + 2));
}

void FilterPopoverContent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), popoverBackground(this));
}

// ---- SortPopoverContent ----

QString SortPopoverContent::title(FontSortMode mode)
{
    switch (mode) {
    case FontSortMode::name:
        return L("By name");
    case FontSortMode::dateAdded:
        return L("By date added");
    case FontSortMode::popularity:
        return L("By popularity");
    case FontSortMode::styleCount:
        return L("By style count");
    // Sorting by category has no row in this popover, so it shares the fallback title.
    case FontSortMode::category:
        break;
    }
    return L("By name");
}

SortPopoverContent::SortPopoverContent(FontLibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("sortPopover"));
    setFixedWidth(kSortWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(2);
    m_header = makeLabel(QStringLiteral("sortTitle"), caption(QFont::DemiBold),
                         Palette::secondaryLabel, this);
    m_header->setContentsMargins(16, 16, 16, 4);
    root->addWidget(m_header);
    // All four rows are made up front, although only three are shown at a time. refresh() hides
    // the one that does not suit the selection, so nothing has to be rebuilt when it changes.
    for (FontSortMode mode : {FontSortMode::name, FontSortMode::dateAdded, FontSortMode::popularity,
                              FontSortMode::styleCount}) {
        auto* row = new PaintedButton(QStringLiteral("sortRow_") + rawValue(mode), this);
        row->setKeyboardFocusable(6);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The width is the popover's 280 less the 8 pixels the holder leaves on each side, so 264.
        row->setMeasure([](const PaintedButton&) {
            return QSize(kSortWidth - 16, QFontMetrics(callout()).height() + 16);
        });
        row->setPainter([this, mode](QPainter& p, const PaintedButton& b) {
            // Read from the model at paint time and not from the row's check, so the highlight
            // shows the order in force. A change of direction alone leaves the check as it was,
            // and the arrow turns only because refresh() asks for a repaint.
            const bool current = m_model && m_model->activeSortMode() == mode;
            const QRectF r(0, 0, b.width(), b.height());
            if (current) {
                QPainterPath shape;
                shape.addRoundedRect(r, 6, 6);
                p.fillPath(shape, selectedFill(&b));
            } else if (b.isHovered()) {
                QPainterPath shape;
                shape.addRoundedRect(r, 6, 6);
                p.fillPath(shape, faded(Palette::label(&b), 0.04));
            }
            const QColor accent = tint(&b);
            double x = 12;
            if (current) {
                drawSymbol(p, QStringLiteral("checkmark"), QRectF(x, r.center().y() - 5, 10, 10),
                           accent);
            }
            // Advances whether or not the tick was drawn, so the titles of all rows start at 30
            // and do not jump when the order changes.
            x += 10 + 8;
            const QFont f = callout(current ? QFont::Medium : QFont::Normal);
            p.setFont(f);
            p.setPen(current ? accent : Palette::label(&b));
            // The title ends 30 pixels before the right edge and the arrow begins 23 before it,
            // which leaves a gap of 7.
            p.drawText(QRectF(x, 0, r.width() - x - 30, r.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, b.text());
            if (current) {
                // The model needs no check here: current is true only when there is one.
                const bool up = m_model->activeSortAscending();
                drawSymbol(p, up ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"),
                           QRectF(r.width() - 12 - 11, r.center().y() - 5.5, 11, 11), accent);
            }
        });
        // The order in use is the checked row, for screen readers as for the eye. A click, Space
        // and a screen reader's toggle all flip the check, and each chooses the order.
        row->setCheckable(true);
        connect(row, &QAbstractButton::toggled, this, [this, mode] {
            if (!m_model) {
                return;
            }
            // Compared with the model and not with the row's check, which has already flipped by
            // the time this runs.
            if (m_model->activeSortMode() == mode) {
                m_model->setActiveSortAscending(!m_model->activeSortAscending());
            } else {
                m_model->setActiveSortMode(mode);
            }
            // A click on the row in use turns its direction and leaves it checked.
            refresh();
        });
        auto* holder = new QHBoxLayout();
        holder->setContentsMargins(8, 0, 8, 2);
        holder->addWidget(row);
        root->addLayout(holder);
        m_rows.insert(int(mode), row);
    }
    // The library and the Google list each have their own pair of sort signals, and a change of
    // selection can replace one of the offered rows, so all five lead to a refresh.
    for (auto signal :
         {&FontLibraryViewModel::sortModeChanged, &FontLibraryViewModel::sortAscendingChanged,
          &FontLibraryViewModel::googleSortModeChanged,
          &FontLibraryViewModel::googleSortAscendingChanged,
          &FontLibraryViewModel::selectionChanged}) {
        connect(&model, signal, this, &SortPopoverContent::refresh);
    }
    refresh();
}

QList<FontSortMode> SortPopoverContent::offeredModes() const
{
    // Without a model the library's choice of rows is given. Only the middle row differs:
    // popularity for Google Fonts, date added elsewhere.
    const bool google = m_model && m_model->selection().kind == SidebarSelection::Kind::googleFonts;
    return {FontSortMode::name, google ? FontSortMode::popularity : FontSortMode::dateAdded,
            FontSortMode::styleCount};
}

void SortPopoverContent::refresh()
{
    m_header->setText(L("Sort"));
    const QList<FontSortMode> offered = offeredModes();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const auto mode = FontSortMode(it.key());
        PaintedButton* row = it.value();
        row->setText(title(mode));
        // Unlike the filter popover, this goes on without a model: the titles are still written
        // and no row counts as current.
        const bool current = m_model && m_model->activeSortMode() == mode;
        {
            // An unblocked change of the check would run the row's toggled handler, which would
            // choose an order or turn the direction around while the rows are merely being
            // updated.
            const QSignalBlocker quiet(row);
            row->setChecked(current);
        }
        row->setAccessibleName(title(mode));
        row->setAccessibleDescription(
            current ? (m_model->activeSortAscending() ? L("Ascending") : L("Descending"))
                    : QString());
        row->setVisible(offered.contains(mode));
        row->update();
    }
}

void SortPopoverContent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), popoverBackground(this));
}

// ---- SearchFilterPanel ----

SearchFilterPanel::SearchFilterPanel(FontLibraryViewModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("searchFilterPanel"));
    // No Tab stop of its own: it holds no control, and no height while no filter is set.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the width its chips need, set by the fixed-size constraint on its row,
    // instead of being squeezed to the panel. What does not fit is cut off at the edge, as both
    // scroll bars are off.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip = new QWidget(this);
    m_strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(8);
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_strip);
    setFixedHeight(0);
    // Folded away, the strip is hidden too, so that screen readers do not find its label and
    // Reset among what is on screen.
    hide();
    // No count signal is needed here, since these chips show no numbers.
    for (auto signal :
         {&FontLibraryViewModel::languageFiltersChanged,
          &FontLibraryViewModel::categoryFiltersChanged,
          &FontLibraryViewModel::weightFiltersChanged, &FontLibraryViewModel::variableOnlyChanged,
          &FontLibraryViewModel::activatedOnlyChanged, &FontLibraryViewModel::favoritesOnlyChanged,
          &FontLibraryViewModel::recentOnlyChanged, &FontLibraryViewModel::untaggedOnlyChanged}) {
        connect(&model, signal, this, &SearchFilterPanel::refresh);
    }
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this, [this] {
        // The signature holds untranslated values, so a change of language alone would leave it
        // equal and the old words in place. Cleared, it differs from any signature refresh() can
        // build, because the flags always contribute a number, at least "0".
        m_signature.clear();
        refresh();
    });
    refresh();
}

QSize SearchFilterPanel::sizeHint() const
{
    // Reports the height the reveal has reached, so the layout around follows each step. The width
    // of 0 keeps a long row of chips from asking for a wider window.
    return {0, height()};
}

QSize SearchFilterPanel::minimumSizeHint() const
{
    return {0, height()};
}

// Adds one removable chip in front of Reset. Its action changes only the model; the signal that
// follows leads to refresh(), which takes away all chips, including the one clicked, and makes the
// remaining ones anew.
void SearchFilterPanel::addChip(const QString& title, std::function<void()> remove)
{
    auto* chip = new PaintedButton(QStringLiteral("activeFilterChip"), m_strip);
    chip->setText(title);
    chip->setAccessibleName(Lf("Remove filter %@", title));
    chip->setCursor(Qt::PointingHandCursor);
    // A Tab stop, ringed in white on its accent.
    chip->setKeyboardFocusable(-1);
    chip->setRingOnFill();
    // A title 50 wide gives 12 + 50 + 4 + 9 + 12 = 87. The painter puts the mark at 66, so it ends
    // at 75 with the same 12 pixels after it as before the title.
    chip->setMeasure([](const PaintedButton& b) {
        const QFontMetrics fm(callout(QFont::Medium));
        return QSize(12 + fm.horizontalAdvance(b.text()) + 4 + 9 + 12, fm.height() + 8);
    });
    chip->setPainter([](QPainter& p, const PaintedButton& b) {
        const QRectF r(0, 0, b.width(), b.height());
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor fill = Palette::accent(&b);
        // Tested before hovering, because a button held down with the mouse is normally hovered as
        // well.
        if (b.isDown()) {
            fill = fill.lighter(115);
        } else if (b.isHovered()) {
            fill = fill.lighter(106);
        }
        p.fillPath(capsule, fill);
        p.setFont(callout(QFont::Medium));
        p.setPen(Qt::white);
        const int textWidth = QFontMetrics(callout(QFont::Medium)).horizontalAdvance(b.text());
        p.drawText(QRectF(12, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   b.text());
        drawSymbol(p, QStringLiteral("xmark"),
                   QRectF(12 + textWidth + 4, r.center().y() - 4.5, 9, 9),
                   QColor(255, 255, 255, 217));
    });
    chip->onClick(std::move(remove));
    // Reset is the last item of the row, so the index before it keeps the chips in the order they
    // are added. With label and Reset in place, the first chip goes to index 1 and the second to
    // 2. Both therefore have to exist before the first call.
    m_row->insertWidget(m_row->count() - 1, chip);
    // At once, not when the layout gets round to it: the keyboard may have to go to it now.
    chip->show();
    m_chips.append(chip);
}

void SearchFilterPanel::refresh()
{
    if (!m_model) {
        return;
    }
    FontLibraryViewModel& m = *m_model;
    // Chips are made again only when the filters changed.
    QStringList parts;
    // The sets are walked in QSet's own order, which is not sorted. The same filters met in
    // another order would merely cause one more rebuild.
    for (FontWeight w : m.weightFilters()) {
        parts << QStringLiteral("w:") + rawValue(w);
    }
    for (FontCategory c : m.categoryFilters()) {
        parts << QStringLiteral("c:") + rawValue(c);
    }
    for (const QString& l : m.languageFilters()) {
        parts << QStringLiteral("l:") + l;
    }
    // Packs the five switches into one number, one bit each: variable 1, favorites 2, active 4,
    // recent 8, untagged 16. Favorites together with recent give 2 + 8 = 10. A new switch needs a
    // bit of its own, or its chip would not appear when it changes.
    parts << QString::number(int(m.variableOnly()) | int(m.favoritesOnly()) << 1 |
                             int(m.activatedOnly()) << 2 | int(m.recentOnly()) << 3 |
                             int(m.untaggedOnly()) << 4);
    const QString signature = parts.join(QLatin1Char('|'));
    const bool show = m.hasActiveFilters();
    if (signature != m_signature || show != m_showing) {
        m_signature = signature;
        // The keyboard on a chip or on Reset stays in the strip where its button was.
        QWidget* focus = QApplication::focusWidget();
        const bool hadKeyboard = focus && m_strip->isAncestorOf(focus);
        // Has to be read before the list is cleared. It is -1 when the focus is not on a chip,
        // which keepKeyboard() takes to mean Reset.
        const qsizetype focusedChip = m_chips.indexOf(qobject_cast<PaintedButton*>(focus));
        for (PaintedButton* chip : std::as_const(m_chips)) {
            m_row->removeWidget(chip);
            // The rebuild may have been started by this very chip's click, so the chip must
            // outlive the current call; it is deleted once control is back in the event loop.
            chip->deleteLater();
        }
        m_chips.clear();
        // Made on the first pass and kept for all later ones. The constructor's own refresh() gets
        // here, as the still empty signature cannot match, so m_reset exists from then on.
        if (!m_label) {
            m_label = makeLabel(QStringLiteral("activeFiltersLabel"), caption(QFont::DemiBold),
                                Palette::secondaryLabel, m_strip);
            m_label->setContentsMargins(0, 0, 4, 0);
            m_row->addWidget(m_label);
            m_reset = new PaintedButton(QStringLiteral("activeFiltersReset"), m_strip);
            m_reset->setCursor(Qt::PointingHandCursor);
            m_reset->setKeyboardFocusable(4);
            m_reset->setMeasure([](const PaintedButton& b) {
                const QFontMetrics fm(callout());
                // Room at the right for the keyboard's ring, which would cross the last letter
                // (nothing stands after Reset).
                return QSize(4 + fm.horizontalAdvance(b.text()) + 5, fm.height() + 8);
            });
            m_reset->setPainter([](QPainter& p, const PaintedButton& b) {
                QFont f = callout();
                f.setUnderline(true);
                p.setFont(f);
                p.setPen(b.isHovered() ? Palette::label(&b) : Palette::secondaryLabel(&b));
                p.drawText(QRectF(4, 0, b.width() - 4, b.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, b.text());
            });
            m_reset->onClick([this] {
                if (m_model) {
                    m_model->clearFilters();
                }
            });
            m_row->addWidget(m_reset);
        }
        m_label->setText(L("Active"));
        m_reset->setText(L("Reset"));
        m_reset->setAccessibleName(L("Reset"));
        m_reset->updateGeometry();
        if (show) {
            for (FontWeight w : m.weightFilters()) {
                addChip(rawValue(w), [this, w] {
                    // The set is fetched at the time of the click and loses just this value, so
                    // the rest of the filters stay as they are then.
                    QSet<FontWeight> set = m_model->weightFilters();
                    set.remove(w);
                    m_model->setWeightFilters(set);
                });
            }
            if (m.variableOnly()) {
                addChip(L("Variable fonts"), [this] { m_model->setVariableOnly(false); });
            }
            for (FontCategory c : m.categoryFilters()) {
                addChip(categoryShortTitle(c), [this, c] {
                    QSet<FontCategory> set = m_model->categoryFilters();
                    set.remove(c);
                    m_model->setCategoryFilters(set);
                });
            }
            for (const QString& s : m.languageFilters()) {
                addChip(L(s), [this, s] {
                    QSet<QString> set = m_model->languageFilters();
                    set.remove(s);
                    m_model->setLanguageFilters(set);
                });
            }
            if (m.favoritesOnly()) {
                addChip(L("Favorites"), [this] { m_model->setFavoritesOnly(false); });
            }
            if (m.activatedOnly()) {
                addChip(L("Active"), [this] { m_model->setActivatedOnly(false); });
            }
            if (m.recentOnly()) {
                addChip(L("Recent"), [this] { m_model->setRecentOnly(false); });
            }
            if (m.untaggedOnly()) {
                addChip(L("Untagged"), [this] { m_model->setUntaggedOnly(false); });
            }
        }
        // The strip takes its new size first, the Tab order follows once the chips exist, and only
        // then is the keyboard handed to one of them.
        m_strip->adjustSize();
        placeStops();
        if (hadKeyboard) {
            keepKeyboard(focusedChip);
        }
    }
    if (show != m_showing) {
        m_showing = show;
        const double target = show ? m_strip->sizeHint().height() : 0;
        if (show) {
            // Named with its class because the local variable show hides the function. The panel
            // has to be visible before the reveal starts, as it was hidden when folded.
            QScrollArea::show();
        }
        // Starts from m_shown, the height last stored, and not from a fixed end. Each step keeps
        // the exact value and sets the rounded one as the panel's height.
        Motion::animate(this, "reveal", m_shown, target, 320, Motion::easeOut(), [this](double v) {
            m_shown = v;
            setFixedHeight(int(std::lround(v)));
            updateGeometry();
            // m_showing is read at each step, so the panel is hidden only if it is still meant to
            // be folded when the height reaches 0.
            if (!m_showing && m_shown <= 0) {
                hide();
            }
        });
    } else if (show) {
        // Already open, so the height follows the strip without a reveal; m_shown is kept in step
        // because the next fold starts from it.
        setFixedHeight(m_strip->sizeHint().height());
        m_shown = height();
    }
}

void SearchFilterPanel::placeStops()
{
    // The chips are made after the window: their stops go where the strip stands, between the
    // toolbar and the font area, and in the strip's order, the chips before Reset.
    TabOrder::placeMadeLater(m_strip);
    // setTabOrder() links two widgets at a time, so the pairs are set from left to right: with
    // chips A and B that is A to B, then B to Reset.
    QWidget* previous = nullptr;
    for (PaintedButton* chip : std::as_const(m_chips)) {
        if (previous) {
            QWidget::setTabOrder(previous, chip);
        }
        previous = chip;
    }
    if (previous && m_reset) {
        QWidget::setTabOrder(previous, m_reset);
    }
}

// Gives the keyboard a new place after a rebuild; focusedChip is the index the focused chip had
// before. With three chips and the last one removed, index 2 is cut to 1, the last of the two
// left. Removing the middle one keeps index 1, now the chip that followed it.
void SearchFilterPanel::keepKeyboard(qsizetype focusedChip)
{
    QWidget* target = nullptr;
    if (!m_chips.isEmpty()) {
        // The chip that took the removed one's place, else the last; Reset stays on Reset.
        target = focusedChip < 0 ? static_cast<QWidget*>(m_reset)
                                 : m_chips.at(std::min(focusedChip, m_chips.size() - 1));
    } else {
        // The strip folds away: the keyboard goes on to the next stop, as Tab would take it.
        for (QWidget* w = m_reset->nextInFocusChain(); w && w != m_reset;
             w = w->nextInFocusChain()) {
            // Chips waiting for deletion are still children of the strip and may still be in the
            // focus chain, so everything inside the strip is passed over. The walk stops when it
            // comes back to Reset, and if nothing suits, the focus is left alone.
            if (!m_strip->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
                w->isEnabled() && !w->isWindow()) {
                target = w;
                break;
            }
        }
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vantyr
