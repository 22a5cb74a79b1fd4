#pragma once

#include "library/FontLibraryViewModel.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;

namespace vantyr {

class PaintedButton;

// The short category titles of the chips ("Sans", "Slab", ...), in the interface language.
QString categoryShortTitle(FontCategory category);

// The filter popover: chips by script, category, weight (with variable fonts) and state, each
// with the number of families it would give and a tick while it is in force; a reset per section
// and one for all, and how many families are shown. It reads and writes only the model's filter
// state; the counts are the model's (the catalogue's in Google Fonts).
class FilterPopoverContent : public QWidget {
    Q_OBJECT
public:
    static const QStringList& languages();
    static const QList<FontCategory>& categories();
    static const QList<FontWeight>& weights();

    explicit FilterPopoverContent(FontLibraryViewModel& model, QWidget* parent = nullptr);

    // The chip of an option: "language:Latin", "category:serif", "weight:Bold", "variable",
    // "active", "favorite", "recent", "untagged".
    PaintedButton* chip(const QString& key) const { return m_chips.value(key); }
    PaintedButton* sectionReset(const QString& section) const { return m_resets.value(section); }
    PaintedButton* footerReset() const { return m_footerReset; }
    QString statusText() const;
    int chipCount(const QString& key) const;
    bool isChipSelected(const QString& key) const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct ChipState {
        QString title;
        int count = 0;
        bool selected = false;
    };
    ChipState chipState(const QString& key) const;
    void toggle(const QString& key);
    void resetSection(const QString& section);
    FontFilter::Counts counts() const;

    QPointer<FontLibraryViewModel> m_model;
    QHash<QString, PaintedButton*> m_chips;
    QHash<QString, PaintedButton*> m_resets;
    QHash<QString, QLabel*> m_sectionTitles;
    PaintedButton* m_footerReset = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// The sort popover: the keys offered for what the window shows, the one in use marked with its
// direction. A click on another key chooses it; on the key in use, reverses the direction.
class SortPopoverContent : public QWidget {
    Q_OBJECT
public:
    explicit SortPopoverContent(FontLibraryViewModel& model, QWidget* parent = nullptr);
    // The keys offered now, in order.
    QList<FontSortMode> offeredModes() const;
    PaintedButton* row(FontSortMode mode) const { return m_rows.value(int(mode)); }
    static QString title(FontSortMode mode);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FontLibraryViewModel> m_model;
    QHash<int, PaintedButton*> m_rows;
    QLabel* m_header = nullptr;
};

// The strip under the toolbar that restates every active filter as a chip that removes it,
// followed by "Reset"; empty and without height while no filter is set. The chips and Reset are
// Tab stops between the toolbar and the font area.
class SearchFilterPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit SearchFilterPanel(FontLibraryViewModel& model, QWidget* parent = nullptr);
    // The chips in order, with their titles.
    QList<PaintedButton*> chips() const { return m_chips; }
    PaintedButton* resetButton() const { return m_reset; }
    bool isShowing() const { return m_showing; }
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void addChip(const QString& title, std::function<void()> remove);
    void placeStops();
    // After the chips were made again with the keyboard on chip `focusedChip` (or on Reset,
    // below zero).
    void keepKeyboard(qsizetype focusedChip);

    QPointer<FontLibraryViewModel> m_model;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_row = nullptr;
    QLabel* m_label = nullptr;
    QList<PaintedButton*> m_chips;
    PaintedButton* m_reset = nullptr;
    bool m_showing = false;
    double m_shown = 0;
    QString m_signature;
};

} // namespace vantyr
