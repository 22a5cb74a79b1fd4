#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/sidebar/SidebarRows.h"

#include <QWidget>
#include <functional>

namespace vantyr {

// The Activated row: a library row that imports the font files dropped on it.
class ActivatedRow : public SidebarRow {
    Q_OBJECT
public:
    ActivatedRow(FontLibraryViewModel& model, QWidget* parent = nullptr);
    bool isDropTargeted() const { return m_targeted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    FontLibraryViewModel& m_model;
    bool m_targeted = false;
};

// The Favorites row: fonts dropped on it become favourites; a drop never removes one.
class FavoritesRowView : public SidebarRow {
    Q_OBJECT
public:
    FavoritesRowView(FontLibraryViewModel& model, QWidget* parent = nullptr);
    bool isDropTargeted() const { return m_targeted; }

protected:
    void paintPlate(QPainter& painter, const QRectF& rect) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    FontLibraryViewModel& m_model;
    bool m_targeted = false;
};

// The five library rows (All Fonts, System Fonts, Activated, Recent, Favorites), each hidden by
// its preference. Only the selected row shows a count; the counts over whole font lists are made
// in the background and a count that a newer one replaced is dropped.
class SidebarLibrarySection : public QWidget {
    Q_OBJECT
public:
    SidebarLibrarySection(FontLibraryViewModel& model, std::function<void()> onCommitEditing,
                          QWidget* parent = nullptr);

    // The five flags, in row order.
    void setShownRows(bool allFonts, bool systemFonts, bool activated, bool recent, bool favorites);
    void retranslate();

    SidebarRow* allFontsRow() const { return m_rows[0]; }
    SidebarRow* systemFontsRow() const { return m_rows[1]; }
    ActivatedRow* activatedRow() const { return m_activated; }
    SidebarRow* recentRow() const { return m_rows[3]; }
    FavoritesRowView* favoritesRow() const { return m_favorites; }

    // The distinct family names of `fonts` (exact strings).
    static qint64 distinctFamilies(const QList<Font>& fonts);

private:
    void updateSelection();
    void recount();
    SidebarSelection selectionFor(int index) const;

    FontLibraryViewModel& m_model;
    std::function<void()> m_onCommitEditing;
    SidebarRow* m_rows[5] = {};
    ActivatedRow* m_activated = nullptr;
    FavoritesRowView* m_favorites = nullptr;
    quint64 m_countGeneration = 0;
};

} // namespace vantyr
