/*
 * Builds the appearance settings and ties each control to a stored preference. The constructor
 * reads the stored values, sets the controls and connects the handlers that write later choices
 * back. Pickers deal in positions: a list of values in the same order as the segment titles turns
 * a stored value into an index and a chosen index into a value. The view mode also travels the
 * other way, through a notification, since it can change while the settings are open.
 */
#include "ui/settings/AppearanceSettingsContent.h"

#include "library/PreviewSettings.h"
#include "library/ViewMode.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"
#include "ui/kit/Style.h"
#include "ui/settings/SettingsContainers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vantyr {

// The strings kept in the preferences. They are fixed English words, separate from the translated
// titles of the picker, so a change of language leaves a stored choice readable.
QString CardSizes::rawValue(CardSize size)
{
    switch (size) {
    case CardSize::small:
        return QStringLiteral("Small");
    case CardSize::large:
        return QStringLiteral("Large");
    case CardSize::medium:
        // Medium leaves the switch and shares the final return, which also answers for a value
        // outside the enumeration.
        break;
    }
    return QStringLiteral("Medium");
}

std::optional<CardSize> CardSizes::fromRawValue(const QString& raw)
{
    // Tries the words rawValue gives, so the two directions cannot drift apart. The match is
    // exact: "Large" is found, while "large" or an empty string gives no value and leaves the
    // fallback to the caller.
    for (CardSize size : {CardSize::small, CardSize::medium, CardSize::large}) {
        // A size added to the enumeration has to be added to the list above as well, or its stored
        // word is not recognised.
        if (rawValue(size) == raw) {
            return size;
        }
    }
    return std::nullopt;
}

namespace {

// One picker row: the label, a flexible space, the segments.
SegmentedPicker* addPickerRow(SettingsSectionBox* box, bool divider, const QString& label,
                              const QStringList& titles, const QString& objectName)
{
    SettingsRow* row = box->addRow(divider);
    row->content()->addWidget(new ToneLabel(label, ToneLabel::Tone::primary, row));
    row->content()->addStretch(1);
    // The row is the picker's parent and deletes it; callers keep a plain pointer.
    auto* picker = new SegmentedPicker(titles, row);
    picker->setObjectName(objectName);
    // The visible label is a separate widget, so the picker carries the same words for screen
    // readers.
    picker->setAccessibleName(label);
    row->content()->addWidget(picker);
    return picker;
}

} // namespace

QString AppearanceSettingsContent::previewSizeText(double size)
{
    // Infinity and NaN have no whole part to convert, so a dash stands in for the number.
    if (!std::isfinite(size)) {
        return QString(QChar(0x2014));
    }
    // The fraction is dropped, not rounded: 23.9 shows as 23. The cast matches the %lld of the
    // format.
    return Lf("%lld pt", static_cast<long long>(std::trunc(size)));
}

AppearanceSettingsContent::AppearanceSettingsContent(QWidget* parent)
    : QWidget(parent)
{
    Preferences& prefs = Preferences::shared();
    QVBoxLayout* layout =
        SettingsWidgets::sectionLayout(this, QStringLiteral("appearanceSettings"));

    auto* theme = new SettingsSectionBox(L("Theme"), this);
    // The order must match the titles given to the picker below: index 1 is the light theme in
    // both.
    const QList<Theme::AppTheme> themes = {Theme::AppTheme::system, Theme::AppTheme::light,
                                           Theme::AppTheme::dark};
    m_theme =
        addPickerRow(theme, false, L("Appearance"), {L("System"), L("Light Theme"), L("Dark")},
                     QStringLiteral("themePicker"));
    m_theme->setCurrentIndex(int(themes.indexOf(Theme::current())));
    // The list is captured by value, because the local one is gone when the constructor returns
    // and the handler runs later.
    connect(m_theme, &SegmentedPicker::activated, this, [themes](int i) {
        // Stored before the notification goes out, so that an observer reading the key finds the
        // new theme.
        writePreference(QStringLiteral("appTheme"), Theme::rawValue(themes[i]));
        NotificationCenter::shared().post(QStringLiteral("appThemeChanged"));
    });
    layout->addWidget(theme);

    auto* view = new SettingsSectionBox(L("View"), this);
    // Again in the order of the titles: index 2 is the paragraph mode.
    const QList<ViewMode> modes = {ViewMode::grid, ViewMode::list, ViewMode::paragraph,
                                   ViewMode::gallery};
    m_viewMode = addPickerRow(view, false, L("Default view mode"),
                              {L("Grid"), L("List"), L("Paragraph"), L("Gallery")},
                              QStringLiteral("viewModePicker"));
    // Brings the picker in line with the stored mode. It serves the first display and later
    // changes made elsewhere, so it holds its own copy of the list.
    auto showViewMode = [this, modes] {
        const int index = int(modes.indexOf(PreviewSettings::storedViewMode()));
        // With nothing to change, the picker and the keyboard focus are left untouched.
        if (index == m_viewMode->currentIndex()) {
            return;
        }
        // The keyboard stays on the picker, on its chosen segment.
        const QWidget* focused = QApplication::focusWidget();
        // Noted before the index changes. It is true when a widget inside the picker has the
        // focus; when the focus lies elsewhere, or no widget has it, the update does not pull it
        // here.
        const bool hadKeyboard = focused && m_viewMode->isAncestorOf(focused);
        m_viewMode->setCurrentIndex(index);
        if (hadKeyboard) {
            m_viewMode->segment(index)->setFocus(Qt::OtherFocusReason);
        }
    };
    showViewMode();
    connect(m_viewMode, &SegmentedPicker::activated, this, [modes](int i) {
        writePreference(PreviewSettings::viewModeKey(), rawValue(modes[i]));
    });
    // A main window writes its view mode there whenever it changes: the picker follows.
    NotificationCenter::shared().observe(Notifications::preferenceChanged, this,
                                         [showViewMode](const QVariant& key) {
                                             // The notification names the key that changed and
                                             // serves other preferences too, so the rest are
                                             // ignored.
                                             if (key.toString() == PreviewSettings::viewModeKey()) {
                                                 showViewMode();
                                             }
                                         });
    layout->addWidget(view);

    auto* preview = new SettingsSectionBox(L("Font Preview"), this);
    const QList<CardSize> sizes = {CardSize::small, CardSize::medium, CardSize::large};
    m_cardSize = addPickerRow(preview, true, L("Card size"), {L("Small"), L("Medium"), L("Large")},
                              QStringLiteral("cardSizePicker"));
    // The stored word becomes a size, then a position: "Large" gives index 2. A missing or unknown
    // word counts as medium, index 1, without being written.
    m_cardSize->setCurrentIndex(
        int(sizes.indexOf(CardSizes::fromRawValue(prefs.stringValue(QStringLiteral("cardSize")))
                              .value_or(CardSize::medium))));
    connect(m_cardSize, &SegmentedPicker::activated, this, [sizes](int i) {
        writePreference(QStringLiteral("cardSize"), CardSizes::rawValue(sizes[i]));
    });

    SettingsRow* row = preview->addRow(true);
    row->content()->addWidget(new ToneLabel(L("Preview size"), ToneLabel::Tone::primary, row));
    row->content()->addStretch(1);
    const double stored = prefs.doubleValue(QStringLiteral("previewFontSize"));
    m_sizeValue = new ToneLabel(previewSizeText(stored), ToneLabel::Tone::secondary, row);
    m_sizeValue->setObjectName(QStringLiteral("previewSizeValue"));
    m_sizeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the text of the largest size plus 4 pixels, so that the slider beside it does not
    // shift as the number changes.
    m_sizeValue->setMinimumWidth(
        m_sizeValue->fontMetrics().horizontalAdvance(previewSizeText(maximumPreviewSize)) + 4);
    row->content()->addWidget(m_sizeValue);
    m_size = new QSlider(Qt::Horizontal, row);
    m_size->setObjectName(QStringLiteral("previewSizeSlider"));
    m_size->setAccessibleName(L("Preview size"));
    // Set before the value, which the slider then holds within the range: a stored 100 puts the
    // handle at 72, while the preference keeps 100.
    m_size->setRange(minimumPreviewSize, maximumPreviewSize);
    m_size->setSingleStep(1);
    m_size->setPageStep(4);
    m_size->setFixedWidth(150);
    // Shown where it lies, but not written back until the user moves the slider.
    m_size->setValue(std::isfinite(stored) ? int(std::lround(stored)) : 24);
    // Connected after the initial setValue, whose signal would otherwise write the rounded and
    // limited value back.
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        // Written as a double, the type in which the constructor reads this key.
        writePreference(QStringLiteral("previewFontSize"), double(value));
        m_sizeValue->setText(previewSizeText(value));
    });
    row->content()->addWidget(m_size);

    // Label and field stand one above the other, so both go into one stacked widget that fills the
    // last row.
    row = preview->addRow(false);
    auto* stack = new QWidget(row);
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(8);
    auto* textLabel = new ToneLabel(L("Preview Text"), ToneLabel::Tone::primary, stack);
    stackLayout->addWidget(textLabel);
    m_text = new QLineEdit(stack);
    m_text->setObjectName(QStringLiteral("previewTextField"));
    m_text->setPlaceholderText(L("Preview Text"));
    m_text->setAccessibleName(L("Preview Text"));
    // Filled in before textChanged is connected, so loading the stored text does not write it
    // again.
    m_text->setText(prefs.stringValue(QStringLiteral("previewText")));
    m_text->setMinimumWidth(280);
    // Ties the label to the field, so that a shortcut letter in the label would move the focus
    // there.
    textLabel->setBuddy(m_text);
    // Saves at each edit, with no need to press Return or leave the field. An emptied field is
    // stored as an empty string.
    connect(m_text, &QLineEdit::textChanged, this,
            [](const QString& text) { writePreference(QStringLiteral("previewText"), text); });
    stackLayout->addWidget(m_text);
    row->content()->addWidget(stack, 1);
    layout->addWidget(preview);
}

} // namespace vantyr
