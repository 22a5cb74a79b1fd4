#pragma once

#include "duplicates/DuplicateGroup.h"
#include "ui/duplicates/DuplicateNameFont.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace vantyr {

class DuplicateRowToggle;
class DuplicateShowButton;

// One group of the duplicates list: a tick box that says whether the group takes part, the
// group's name in its own face, what goes to the Trash, and a button that shows every copy in the
// file manager. The whole row but that button ticks and unticks the group; its tooltip lists
// the copy that stays and each copy that goes. Rows are reused while the list scrolls: every
// setContent replaces all that the row shows.
class DuplicateRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;

    explicit DuplicateRow(QWidget* parent = nullptr);

    void setContent(const DuplicateGroup& group, const std::optional<PreviewFont>& nameFont,
                    const QList<DuplicateCopy>& removing, bool isOn);
    const DuplicateGroup& group() const { return m_group; }
    bool isOn() const { return m_isOn; }
    const std::optional<PreviewFont>& nameFont() const { return m_nameFont; }

    // Ticks or unticks the group (the list decides what that means).
    std::function<void()> onToggle;

    QAbstractButton* toggleButton() const;
    QAbstractButton* showButton() const;
    // Opens the file manager with every copy selected, the one that stays first.
    void showInFileManager() const;

    // "leave as is", "nothing to remove", or where the copies that go lie.
    static QString summaryText(const DuplicateGroup& group, const QList<DuplicateCopy>& removing,
                               bool isOn);
    // "Stays: ~/…", then one "Goes to the Trash: ~/…" line per copy that goes.
    static QString copyLines(const DuplicateGroup& group, const QList<DuplicateCopy>& removing);
    // The path with the home folder written as "~".
    static QString abbreviatingWithTilde(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DuplicateGroup m_group;
    std::optional<PreviewFont> m_nameFont;
    bool m_isOn = true;
    DuplicateRowToggle* m_toggle = nullptr;
    DuplicateShowButton* m_show = nullptr;
};

// The tick box, name and summary of a row as one check box. The name is drawn by the preview
// renderer in the group's own face when it has one, else in the interface's semibold face.
class DuplicateRowToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit DuplicateRowToggle(QWidget* parent);
    void setContent(const QString& name, const std::optional<PreviewFont>& face,
                    const QString& summary, bool isOn);
    // Whether the last paint drew the name in the group's own face.
    bool drewOwnFace() const { return m_drewOwnFace; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::optional<PreviewFont> m_face;
    DuplicateNames::NameLines m_lines;
    QString m_summary;
    bool m_drewOwnFace = false;
};

// The round magnifying-glass button of a row.
class DuplicateShowButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 32;
    explicit DuplicateShowButton(QWidget* parent);
    bool isHovered() const { return m_hovered; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_hovered = false;
};

} // namespace vantyr
