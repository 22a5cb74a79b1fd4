#pragma once

#include "persistence/Tag.h"
#include "ui/sidebar/SidebarDragDrop.h"

#include <QAbstractButton>
#include <QTimer>
#include <functional>

class QMenu;

namespace vantyr {

class FontLibraryViewModel;
class SidebarSharedState;

// The row of one tag: "#", its name and, when selected or under the pointer, the number of font
// families it holds. A click selects the tag, a double click renames it (and does not select);
// the row is the drag source of tag reorders and takes reorders, fonts and font files.
class TagRowView : public QAbstractButton {
    Q_OBJECT
public:
    TagRowView(const Tag& tag, FontLibraryViewModel& model, SidebarSharedState& shared,
               QWidget* parent = nullptr);

    std::function<void()> onTap;
    std::function<void()> onRename;
    std::function<void()> onClear;
    std::function<void()> onDelete;
    std::function<void()> onNewTag;

    const Tag& tag() const { return m_tag; }
    void setTag(const Tag& tag);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // The tag's entry of the model's family counts; 0 when it has none yet.
    qint64 familyCount() const;
    bool isCountShown() const;
    SidebarDropZone dropZone() const { return m_zone; }
    QMenu* makeMenu(QWidget* parent);
    // A single click waits for the double-click interval to end before it selects.
    bool isTapPending() const { return m_singleClick.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setZone(SidebarDropZone zone);
    SidebarDropZone zoneFor(const QDropEvent* event) const;
    void run(const std::function<void()>& action);

    Tag m_tag;
    FontLibraryViewModel& m_model;
    SidebarSharedState& m_shared;
    bool m_selected = false;
    bool m_hovered = false;
    double m_hoverLevel = 0;
    SidebarDropZone m_zone = SidebarDropZone::none;
    QPoint m_pressPos;
    bool m_pressed = false;
    // A single click waits out the double-click interval so that a double click renames only.
    QTimer m_singleClick;
};

} // namespace vantyr
