#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLayoutItem;

// The small pieces the pack and import sheets are built from. Every text they show is plain text:
// names from packs and font files never go through rich-text interpretation.
namespace vantyr::PackLook {

// The type sizes of the sheets, relative to the interface font of `widget`.
QFont headline(const QWidget* widget);
QFont title3(const QWidget* widget);
QFont callout(const QWidget* widget);
QFont caption(const QWidget* widget, QFont::Weight weight = QFont::Normal);
// The 11-pixel monospaced face of file lines and style names.
QFont monospaced();

// A colour role for a label: its text colour follows the appearance.
enum class Tone { primary, secondary, tertiary, warning, accent };
QColor toneColor(Tone tone, const QWidget* widget);

// Removes every item of the layout and deletes the widgets they held.
void clearLayout(QLayout* layout);

// Gives a sheet of fixed `width` the height its layout needs at that width (wrapped labels
// included), so that it grows and shrinks with its content.
void fitSheet(QWidget* sheet, QLayout* layout, int width);

} // namespace vantyr::PackLook

namespace vantyr {

// A label of plain text, wrapped onto at most `maxLines` lines (0: as many as it needs) and cut
// with "…" where it has to stop; one line may be cut in the middle instead. Its accessible name
// is the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setText(const QString& text);
    void setMaxLines(int lines);
    void setElideMode(Qt::TextElideMode mode);
    void setTone(PackLook::Tone tone);
    PackLook::Tone tone() const { return m_tone; }
    void setAlignment(Qt::Alignment alignment);
    // The lines as drawn at the current width (for tests).
    QStringList visibleLines() const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layoutLines(int width, bool* elided = nullptr) const;

    int m_maxLines = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    PackLook::Tone m_tone = PackLook::Tone::primary;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// A rounded panel: the card background colour, a 1-pixel border inside its edge.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// A small capsule label: the face's category, languages, "Variable", maker.
class MetaPill : public QLabel {
    Q_OBJECT
public:
    MetaPill(const QString& text, bool highlighted, QWidget* parent = nullptr);
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted;
};

// A row of a small tinted icon and a caption text (the notes under the pack card).
class IconNote : public QWidget {
    Q_OBJECT
public:
    IconNote(const QString& icon, QWidget* parent = nullptr);
    void setText(const QString& text);
    ElidedLabel* label() const { return m_label; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();
    QLabel* m_icon;
    QString m_iconName;
    ElidedLabel* m_label;
};

} // namespace vantyr
