// The sources block of the sidebar: one tree per source folder in the model's order, the card
// shown while there are none, the inline rename of a source and drops on the block.
#include "basics/FileURL.h"
#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SidebarWidgets.h"
#include "ui/sidebar/SourceTreeNode.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace vantyr {

// Brings the source trees in line with the model. Nodes of folders that are still listed are
// reused, and only the layout is emptied and filled again. It is connected to both the folder and
// the editing state signals, so it can run while the user types in the rename field.
void SidebarView::rebuildSources()
{
    const QList<QUrl>& folders = m_model.folders();
    for (auto it = m_sourceNodes.begin(); it != m_sourceNodes.end();) {
        if (folders.contains(it.key())) {
            ++it;
            continue;
        }
        // A removed source takes its expanded folders along: those inside it, by its path and
        // "/", never a neighbour whose name merely starts the same way.
        const QString root = FileURL::path(it.key());
        // A copy to walk over, because setExpanded takes entries out of the shared set inside the
        // loop.
        const QSet<QUrl> expanded = m_shared->expandedSourceURLs();
        for (const QUrl& url : expanded) {
            if (FileURL::isPath(FileURL::path(url), root)) {
                m_shared->setExpanded(url, false);
            }
        }
        // Hidden at once, since deleteLater only takes effect back in the event loop and the tree
        // would stay on screen until then.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_sourceNodes.erase(it);
    }

    const SidebarEditingState& editing = m_model.sidebarEditingState();
    std::optional<QUrl> renaming;
    // A rename counts only while its folder is still a source, so removing that folder also closes
    // the field.
    if (editing.kind == SidebarEditingState::Kind::renamingFolder &&
        folders.contains(editing.url)) {
        renaming = editing.url;
    }
    if (!renaming) {
        // The row is made anew only when the rename moves to another source. While the URL stays
        // the same the field is kept, and with it the text, the cursor and the focus.
        closeFolderRenameRow();
    } else if (!m_folderRenameRow || m_folderRenameRow->property("folder").toUrl() != *renaming) {
        closeFolderRenameRow();
        placeFolderRenameRow();
    }

    // Deleting a layout item leaves its widget alive, so the nodes can be added again below.
    while (QLayoutItem* item = m_sourcesLayout->takeAt(0)) {
        delete item;
    }
    m_sourcesLayout->addWidget(m_sourcesEmpty);
    m_sourcesEmpty->setVisible(folders.isEmpty());
    for (const QUrl& folder : folders) {
        SourceTreeNode* node = m_sourceNodes.value(folder);
        if (!node) {
            // The callbacks hold their own copy of the URL, because they run long after this loop
            // has ended.
            node = new SourceTreeNode(*this, folder, 0, true, false, m_sourcesBlock);
            node->onTap = [this, folder] { selectSidebarItem(SidebarSelection::folder(folder)); };
            node->onRename = [this, folder] { beginRenamingFolder(folder); };
            node->onRequestRemove = [this, folder] { requestRemoveFolder(folder); };
            m_sourceNodes.insert(folder, node);
        }
        // An empty `renaming` equals no folder. With sources A and B and B being renamed, the
        // layout holds the card, A, the field and then the hidden B.
        if (renaming == folder) {
            m_sourcesLayout->addWidget(m_folderRenameRow);
        }
        m_sourcesLayout->addWidget(node);
        // While a source is renamed, its row and whole subtree give way to the field.
        node->setVisible(renaming != folder);
    }
    stackInLayoutOrder(m_sourcesLayout);
}

// Builds the field from the model's editing state, but leaves putting it into the layout to
// rebuildSources.
void SidebarView::placeFolderRenameRow()
{
    const SidebarEditingState editing = m_model.sidebarEditingState();
    auto* icon = new QLabel();
    icon->setFixedWidth(SidebarLook::iconColumn);
    icon->setAlignment(Qt::AlignCenter);
    Icons::showTinted(icon, QStringLiteral("icon-folder"), Palette::secondaryLabel,
                      QSize(SidebarLook::iconSize, SidebarLook::iconSize));
    auto* field = new SidebarLineEdit();
    field->setObjectName(QStringLiteral("sidebarFolderRenameField"));
    field->setPlaceholderText(L("Folder name"));
    field->setAccessibleName(L("Folder name"));
    // Filled before textChanged is connected, so that the starting name is not written back to the
    // model.
    field->setText(editing.name);
    m_folderRenameRow = makeFieldRow(m_sourcesBlock, icon, field, 6);
    m_folderRenameRow->setObjectName(QStringLiteral("sidebarFolderRenameRow"));
    // rebuildSources compares this property to tell which source the open field belongs to.
    m_folderRenameRow->setProperty("folder", editing.url);
    m_folderRenameField = field;
    const QUrl url = editing.url;
    connect(field, &QLineEdit::textChanged, this, [this, url](const QString& text) {
        // Typing is stored only while the editing state still names this source, so a leftover
        // field cannot overwrite the name in a newer rename.
        if (m_model.sidebarEditingState().url == url) {
            m_model.setSidebarEditingState(SidebarEditingState::renamingFolder(url, text));
        }
    });
    connect(field, &QLineEdit::returnPressed, this, &SidebarView::submitFolderRename);
    connect(field, &SidebarLineEdit::escapePressed, this, &SidebarView::cancelFolderRename);
}

// Takes down the widgets only and leaves the editing state alone. The pointers are cleared at once
// because the old field lives on until the event loop deletes it.
void SidebarView::closeFolderRenameRow()
{
    if (!m_folderRenameRow) {
        return;
    }
    m_sourcesLayout->removeWidget(m_folderRenameRow);
    m_folderRenameRow->hide();
    m_folderRenameRow->deleteLater();
    m_folderRenameRow = nullptr;
    m_folderRenameField = nullptr;
}

void SidebarView::beginRenamingFolder(const QUrl& url)
{
    // A rename of another source in progress is replaced unsaved.
    m_model.setSidebarEditingState(
        SidebarEditingState::renamingFolder(url, m_model.displayName(url)));
    // The field was made by rebuildSources, which the state change above triggers. There is none
    // when `url` is not one of the sources.
    QLineEdit* field = m_folderRenameField;
    if (!field) {
        return;
    }
    field->setFocus(Qt::OtherFocusReason);
    // The focus is asked for at once, but the text is selected only after the delay, and only if
    // this field still has the focus and still renames the same source.
    afterFieldDelay(
        field,
        [this, field, url] {
            return m_folderRenameField == field &&
                   m_model.sidebarEditingState().kind ==
                       SidebarEditingState::Kind::renamingFolder &&
                   m_model.sidebarEditingState().url == url && field->hasFocus();
        },
        [field] { field->selectAll(); });
}

// The new name is read from the editing state, which textChanged has kept up to date, and not from
// the field.
void SidebarView::submitFolderRename()
{
    commitPendingFolderRename();
}

// Ending the state without renaming drops the typed name, and rebuildSources then closes the
// field.
void SidebarView::cancelFolderRename()
{
    m_model.setSidebarEditingState(SidebarEditingState::none());
}

// Each folder is added by itself, while everything else is gathered into one import: a folder and
// two files make one addFolder and one importFonts call. A URL that is not local gives an empty
// path, which is no folder, so it goes to the import as well.
void SidebarView::handleSourcesDrop(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            // The model adds only existing folders that are not sources yet, and selects it.
            m_model.addFolder(FileURL::fromFolderPath(QFileInfo(path).absoluteFilePath()));
        } else {
            files.append(url);
        }
    }
    if (!files.isEmpty()) {
        m_model.importFonts(files, std::nullopt);
    }
}

} // namespace vantyr
