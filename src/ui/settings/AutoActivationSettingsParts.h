#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vantyr {

// The titled, rounded box that groups the rows of one part of the auto-activation settings, and
// its rows. They look like the boxes of the settings window that hosts the sections.
class AutoActivationSectionBox : public QWidget {
    Q_OBJECT
public:
    AutoActivationSectionBox(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QWidget* frame() const { return m_frame; }
    // Rows stack without spacing.
    void addRow(QWidget* row);
    void clearRows();

private:
    QLabel* m_title;
    QWidget* m_frame;
    QVBoxLayout* m_rows;
};

class AutoActivationRow : public QWidget {
    Q_OBJECT
public:
    explicit AutoActivationRow(QWidget* parent = nullptr);

    // Items left to right, vertically centred.
    QHBoxLayout* content() const { return m_content; }
    void setShowDivider(bool show);
    bool showsDivider() const;

private:
    QHBoxLayout* m_content;
    QWidget* m_divider;
};

namespace SettingsText {
// Text styles of the settings: callout (box titles, notes) and caption (explanations).
QFont callout(const QWidget* widget);
QFont caption(const QWidget* widget);
// A label in the secondary colour.
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent);
} // namespace SettingsText

} // namespace vantyr
