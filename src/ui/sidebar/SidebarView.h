#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/sidebar/SidebarDragDrop.h"

#include <QFrame>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLineEdit;
class QMenu;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace vantyr {

class SidebarLibrarySection;
class SidebarRow;
class SourceTreeNode;
class SourcesBlock;
class TagRowView;
class SidebarEmptyCard;
class SidebarIconButton;
class SidebarKeyboard;

// What the rows of one sidebar share: the expanded folders of the source tree and the row being
// dragged, so that a reorder is taken only from a drag that started in this window.
class SidebarSharedState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QUrl>& expandedSourceURLs() const { return m_expanded; }
    bool isExpanded(const QUrl& url) const { return m_expanded.contains(url); }
    void setExpanded(const QUrl& url, bool expanded);

    const std::optional<QUrl>& draggingSourceURL() const { return m_draggingSource; }
    void setDraggingSourceURL(const std::optional<QUrl>& url);
    const std::optional<QUuid>& draggingTagId() const { return m_draggingTag; }
    void setDraggingTagId(const std::optional<QUuid>& id);

Q_SIGNALS:
    void expandedChanged();
    void draggingSourceChanged();
    void draggingTagChanged();

private:
    QSet<QUrl> m_expanded;
    std::optional<QUrl> m_draggingSource;
    std::optional<QUuid> m_draggingTag;
};

// The left column of the main window: a header with the hide button, the scrolling list (the
// library rows, a place for the Google Fonts row, the source folders and the tags), the update
// notice and the add bar. It keeps no library data: it draws the window's library model and
// changes it only through the model's operations. Its own state (inline fields, drags, expanded
// folders, pending confirmations) lives as long as the window.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(FontLibraryViewModel& viewModel, QWidget* parent = nullptr);
    ~SidebarView() override;

    FontLibraryViewModel& viewModel() const { return m_model; }
    SidebarSharedState& shared() const { return *m_shared; }

    // The window's visibility binding: the hide button writes false through it.
    void setVisibilityBinding(std::function<void(bool)> setVisible);
    void setFullscreen(bool fullscreen);
    bool isFullscreen() const { return m_isFullscreen; }
    // The Google Fonts row and the update notice come from their own screens; until then their
    // places stay empty and take no room.
    void setGoogleFontsRow(QWidget* row);
    void setUpdateNotice(QWidget* notice);

    // Re-reads the seven "show..." preferences and shows or hides their parts.
    void reloadPreferences();

    // Saves a folder name that is still being typed.
    void commitPendingFolderRename();
    // Commits a pending rename, then selects `selection` (also when it is already selected, which
    // reloads the font list).
    void selectSidebarItem(const SidebarSelection& selection);

    // ---- add menu ----
    void showAddPopover();
    QWidget* addPopover() const { return m_addPopover.data(); }
    // The context menu of the list's content: "New Tag" and "Add Source".
    QMenu* makeAddMenu(QWidget* parent);
    void beginNewTag();
    void addSource();

    // ---- confirmations ----
    void requestRemoveFolder(const QUrl& url);
    void requestClearTag(const Tag& tag);
    void requestDeleteTag(const Tag& tag);
    QMessageBox* currentAlert() const { return m_alert.data(); }

    // ---- sources ----
    void beginRenamingFolder(const QUrl& url);
    void submitFolderRename();
    void cancelFolderRename();
    void handleSourcesDrop(const QList<QUrl>& urls);
    SourceTreeNode* sourceNode(const QUrl& folder) const { return m_sourceNodes.value(folder); }
    QLineEdit* folderRenameField() const { return m_folderRenameField; }

    // ---- tags ----
    bool isAddingTag() const { return m_isAddingTag; }
    QLineEdit* newTagField() const { return m_newTagField; }
    QLineEdit* tagRenameField() const { return m_tagRenameField; }
    std::optional<QUuid> renamingTagId() const { return m_renamingTagId; }
    void startNewTagFromCard();
    void commitNewTag();
    void cancelNewTag();
    void endNewTagEntry();
    void beginRenamingTag(const Tag& tag);
    void commitTagRename();
    void cancelTagRename();
    TagRowView* tagRow(const QUuid& id) const { return m_tagRows.value(id); }
    // The tags in the order the sidebar lists them: by sortOrder, equal values as stored.
    static QList<Tag> displayOrder(const QList<Tag>& tags);

    SidebarLibrarySection* librarySection() const { return m_library; }
    // The list of rows, one Tab stop that the arrow keys walk.
    QScrollArea* list() const { return m_scroll; }
    SidebarKeyboard* keyboard() const { return m_keyboard; }

Q_SIGNALS:
    // A delayed focus or selection step has run (tests wait for it).
    void delayedFocusApplied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void buildList(QVBoxLayout* layout);
    void buildAddBar(QVBoxLayout* layout);
    void retranslate();
    void rebuildSources();
    void rebuildTags();
    void refreshTagRows();
    void placeFolderRenameRow();
    void closeFolderRenameRow();
    void closeNewTagField();
    void closeTagRenameField();
    QLineEdit* makeTagField(const QString& placeholder);
    QWidget* makeDivider();
    void showAlert(const QString& title, const QString& message, const QString& confirm,
                   std::function<void()> confirmed, std::function<void()> forget);
    // Runs `step` 50 ms from now, only if `stillWanted` says the field it was meant for is still
    // there and still the one intended, and the user has not moved the keyboard meanwhile.
    void afterFieldDelay(QWidget* field, std::function<bool()> stillWanted,
                         std::function<void()> step);

    FontLibraryViewModel& m_model;
    SidebarSharedState* m_shared = nullptr;
    std::function<void(bool)> m_setVisible;
    bool m_isFullscreen = false;

    QWidget* m_header = nullptr;
    QWidget* m_hideButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    SidebarKeyboard* m_keyboard = nullptr;
    QWidget* m_listContent = nullptr;
    SidebarLibrarySection* m_library = nullptr;
    QWidget* m_googleSlot = nullptr;
    QWidget* m_sourcesDivider = nullptr;
    SourcesBlock* m_sourcesBlock = nullptr;
    QVBoxLayout* m_sourcesLayout = nullptr;
    SidebarEmptyCard* m_sourcesEmpty = nullptr;
    QWidget* m_tagsDivider = nullptr;
    QWidget* m_tagsBlock = nullptr;
    QVBoxLayout* m_tagsLayout = nullptr;
    SidebarEmptyCard* m_tagsEmpty = nullptr;
    QWidget* m_updateSlot = nullptr;
    SidebarIconButton* m_addButton = nullptr;
    QPointer<QWidget> m_addPopover;
    QPointer<QMessageBox> m_alert;

    QHash<QUrl, SourceTreeNode*> m_sourceNodes;
    QWidget* m_folderRenameRow = nullptr;
    QLineEdit* m_folderRenameField = nullptr;

    QHash<QUuid, TagRowView*> m_tagRows;
    bool m_isAddingTag = false;
    QWidget* m_newTagRow = nullptr;
    QLineEdit* m_newTagField = nullptr;
    std::optional<QUuid> m_renamingTagId;
    QWidget* m_tagRenameRow = nullptr;
    QLineEdit* m_tagRenameField = nullptr;
};

} // namespace vantyr
