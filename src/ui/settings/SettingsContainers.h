#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;

namespace vantyr {

// What every settings section is built from: titled rounded boxes of padded rows, labels in the
// settings' text styles, segmented pickers and alerts. Colours are read from the palette tokens
// at paint time, so a theme change shows at once.
namespace SettingsStyle {
// The window's background (251 or 28, 28, 30) and a box's fill (white or 35, 35, 37).
QColor windowBackground(const QWidget* w);
QColor boxBackground(const QWidget* w);
QFont bodyFont();
QFont calloutFont(); // box titles
QFont captionFont(); // notes under controls
QFont title2Font();  // the section's heading
} // namespace SettingsStyle

// Writes a preference the settings window edits and tells the program that it changed (the
// notification "preferenceChanged" with the key as object), so that open windows follow at once.
void writePreference(const QString& key, const QVariant& value);

// A label whose colour is a palette tone that follows the theme.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };
    ToneLabel(const QString& text, Tone tone, QWidget* parent = nullptr);
    void setTone(Tone tone);
    Tone tone() const { return m_tone; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();
    Tone m_tone;
    bool m_applying = false;
};

// A label that shows one line and cuts it in the middle when it is too long; its accessible name
// and tooltip keep the whole text.
class MiddleElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// One padded row of a box, its content side by side, with an optional divider below that starts
// 16 in from the leading edge.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(bool showDivider, QWidget* parent = nullptr);
    QHBoxLayout* content() const { return m_content; }
    bool showsDivider() const { return m_showDivider; }
    void setShowDivider(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_content;
    bool m_showDivider;
};

// A titled rounded box that holds rows one under the other; 24 of space below it.
class SettingsSectionBox : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionBox(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title->text(); }
    QWidget* box() const { return m_box; }
    // Appends a row; the caller decides its divider.
    SettingsRow* addRow(bool showDivider);
    void addWidget(QWidget* widget);

private:
    ToneLabel* m_title;
    QWidget* m_box;
    QVBoxLayout* m_rows;
};

// A segmented picker: one checkable segment per option, exactly one checked.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const { return m_segments.value(index); }
    int count() const { return int(m_segments.size()); }

Q_SIGNALS:
    // Only for a choice the user made.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QAbstractButton*> m_segments;
    int m_current = -1;
};

// A push button drawn as a text link in the accent colour, underlined under the pointer and
// ringed where the keyboard has reached it. Room for the ring stands around its text, which
// starts textInset() in from its left edge (for a layout that lines it up with other texts).
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int textInset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int ringRoom() const;
    bool m_hovered = false;
};

namespace SettingsWidgets {
// A section's body: its boxes one under the other, with no spacing of its own (each box keeps
// its space below).
QVBoxLayout* sectionLayout(QWidget* section, const QString& objectName);
// A checkbox bound to a Bool preference: shows the stored value (or its default) and writes
// each change through `writePreference`, then calls `changed`.
QCheckBox* preferenceCheckBox(const QString& label, const QString& key, QWidget* parent,
                              std::function<void(bool)> changed = {});
// A caption in the secondary tone, wrapping.
ToneLabel* caption(const QString& text, QWidget* parent);
// A vertical stack of a control and its caption, as rows with notes use.
QWidget* withCaption(QWidget* control, const QString& captionText, QWidget* parent,
                     int spacing = 4);
// An alert in the program's look: the heading in bold above the message. Window-modal when it
// has a parent; the caller adds the buttons and opens it.
QMessageBox* alert(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                   const QString& title, const QString& message);
} // namespace SettingsWidgets

} // namespace vantyr
