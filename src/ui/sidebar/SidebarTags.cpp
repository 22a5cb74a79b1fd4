// The tags block of the sidebar: the tag rows in the user's order, the inline fields that create
// and rename a tag, and the card shown while there are no tags.
#include "system/Localization.h"
#include "ui/kit/Style.h"
#include "ui/sidebar/SidebarEmptyCard.h"
#include "ui/sidebar/SidebarRows.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/sidebar/SidebarWidgets.h"
#include "ui/sidebar/TagRowView.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace vantyr {

namespace {
// The "#" of a tag field, centred in the column where the tag rows draw theirs, so that the field's
// text starts where the row's name was.
QLabel* makeHashLabel()
{
    auto* hash = new QLabel(QStringLiteral("#"));
    hash->setFixedWidth(SidebarLook::tagGlyphColumn);
    hash->setAlignment(Qt::AlignCenter);
    Palette::pin(hash, {QPalette::WindowText}, Palette::tertiaryLabel);
    return hash;
}

// Returns a copy of the tag as it is now, or nothing when no tag has this id any more.
std::optional<Tag> findTag(const QList<Tag>& tags, const QUuid& id)
{
    for (const Tag& tag : tags) {
        if (tag.id == id) {
            return tag;
        }
    }
    return std::nullopt;
}
} // namespace

QList<Tag> SidebarView::displayOrder(const QList<Tag>& tags)
{
    QList<Tag> ordered = tags;
    // Stable, so that tags with equal sortOrder keep the model's order: orders 2, 1, 1 give the
    // two 1s as they stood, then the 2.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Tag& a, const Tag& b) { return a.sortOrder < b.sortOrder; });
    return ordered;
}

// The object behind the returned base pointer is a SidebarLineEdit, and the callers' static_casts
// depend on that.
QLineEdit* SidebarView::makeTagField(const QString& placeholder)
{
    auto* field = new SidebarLineEdit();
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    return field;
}

// Brings the rows in line with the model's tags and with the two states kept in this view,
// m_isAddingTag and m_renamingTagId. Whoever changes one of those has to call this afterwards, as
// no model signal tells of it. Rows are found again by tag id, so a renamed or moved tag keeps its
// widget.
void SidebarView::rebuildTags()
{
    const QList<Tag> ordered = displayOrder(m_model.tags());
    QSet<QUuid> ids;
    for (const Tag& tag : ordered) {
        ids.insert(tag.id);
    }
    for (auto it = m_tagRows.begin(); it != m_tagRows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_tagRows.erase(it);
    }
    // The tag being renamed has gone. This has to come before the layout is filled, because no row
    // would claim the field there and it would be left standing outside the layout.
    if (m_renamingTagId && !ids.contains(*m_renamingTagId)) {
        closeTagRenameField();
    }

    while (QLayoutItem* item = m_tagsLayout->takeAt(0)) {
        delete item;
    }
    m_tagsLayout->addWidget(m_tagsEmpty);
    // While a new tag is typed, its field stands in for the card even if there are no tags yet.
    m_tagsEmpty->setVisible(ordered.isEmpty() && !m_isAddingTag);
    for (const Tag& tag : ordered) {
        TagRowView* row = m_tagRows.value(tag.id);
        if (!row) {
            row = new TagRowView(tag, m_model, *m_shared, m_tagsBlock);
            const QUuid id = tag.id;
            row->onTap = [this, id] { selectSidebarItem(SidebarSelection::tag(id)); };
            // The row can outlive the tag data it was made with, so its commands keep only the id
            // and look the tag up when they run. A rename then starts from the current name, and a
            // tag that has gone makes the command do nothing.
            auto withTag = [this, id](void (SidebarView::*step)(const Tag&)) {
                return [this, id, step] {
                    if (const std::optional<Tag> current = findTag(m_model.tags(), id)) {
                        (this->*step)(*current);
                    }
                };
            };
            row->onRename = withTag(&SidebarView::beginRenamingTag);
            row->onClear = withTag(&SidebarView::requestClearTag);
            row->onDelete = withTag(&SidebarView::requestDeleteTag);
            row->onNewTag = [this] { beginNewTag(); };
            m_tagRows.insert(tag.id, row);
        } else {
            row->setTag(tag);
        }
        row->setSelected(m_model.selection() == SidebarSelection::tag(tag.id));
        // With no rename open the optional is empty and equals no id. When it is set,
        // m_tagRenameRow exists, since beginRenamingTag makes the row before it calls this.
        const bool renaming = m_renamingTagId == tag.id;
        if (renaming) {
            m_tagsLayout->addWidget(m_tagRenameRow);
        }
        m_tagsLayout->addWidget(row);
        row->setVisible(!renaming);
    }
    if (m_isAddingTag) {
        // Made once per entry. Later rebuilds add the same row again, so a change of the tags does
        // not lose what has been typed.
        if (!m_newTagRow) {
            auto* field = static_cast<SidebarLineEdit*>(makeTagField(L("Tag name…")));
            field->setObjectName(QStringLiteral("sidebarNewTagField"));
            m_newTagRow = makeFieldRow(m_tagsBlock, makeHashLabel(), field, 6);
            m_newTagRow->setObjectName(QStringLiteral("sidebarNewTagRow"));
            m_newTagField = field;
            connect(field, &QLineEdit::returnPressed, this, &SidebarView::commitNewTag);
            connect(field, &SidebarLineEdit::escapePressed, this, &SidebarView::cancelNewTag);
            connect(field, &SidebarLineEdit::focusMovedAway, this, [this, field] {
                // Hiding the field while it closes can itself move the focus away. The flag is
                // already false by then, so the field is not closed a second time.
                if (m_isAddingTag && m_newTagField == field) {
                    cancelNewTag();
                }
            });
        }
        m_tagsLayout->addWidget(m_newTagRow);
        m_newTagRow->show();
    }
    stackInLayoutOrder(m_tagsLayout);
}

// A change of selection alters only the rows' look, so the layout and any open field are left as
// they are.
void SidebarView::refreshTagRows()
{
    for (auto it = m_tagRows.cbegin(); it != m_tagRows.cend(); ++it) {
        it.value()->setSelected(m_model.selection() == SidebarSelection::tag(it.key()));
    }
}

// Saves a pending folder rename and empties a new-tag field that is already open. The card's
// button skips both by calling startNewTagFromCard directly.
void SidebarView::beginNewTag()
{
    commitPendingFolderRename();
    if (m_newTagField) {
        m_newTagField->clear();
    }
    startNewTagFromCard();
}

void SidebarView::startNewTagFromCard()
{
    m_isAddingTag = true;
    rebuildTags();
    // rebuildTags has just made the field if there was none, because the flag was set before it.
    QLineEdit* field = m_newTagField;
    afterFieldDelay(
        field, [this, field] { return m_isAddingTag && m_newTagField == field; },
        [field] { field->setFocus(Qt::OtherFocusReason); });
}

void SidebarView::commitNewTag()
{
    if (!m_isAddingTag || !m_newTagField) {
        return;
    }
    // A name of nothing but spaces and tabs becomes empty here, and the field closes without a tag
    // being made.
    const QString name = trimSpacesAndTabs(m_newTagField->text());
    if (!name.isEmpty()) {
        if (const std::optional<Tag> tag = m_model.createTag(name)) {
            // Set on the model directly, because selectSidebarItem would save a pending folder
            // rename first.
            m_model.setSelection(SidebarSelection::tag(tag->id));
        }
    }
    // Closed in every case, a refused name included; a folder rename is left alone.
    closeNewTagField();
}

void SidebarView::cancelNewTag()
{
    closeNewTagField();
}

void SidebarView::endNewTagEntry()
{
    // Called for presses in the list, so it does nothing, not even a rebuild, while no new tag is
    // being entered.
    if (m_isAddingTag) {
        closeNewTagField();
    }
}

void SidebarView::closeNewTagField()
{
    // Cleared before the field is hidden, so that a loss of focus caused by the hiding finds the
    // entry already over. The rebuild at the end brings the card back when there are still no
    // tags.
    m_isAddingTag = false;
    if (m_newTagRow) {
        m_tagsLayout->removeWidget(m_newTagRow);
        m_newTagRow->hide();
        m_newTagRow->deleteLater();
        m_newTagRow = nullptr;
        m_newTagField = nullptr;
    }
    rebuildTags();
}

void SidebarView::beginRenamingTag(const Tag& tag)
{
    // A rename open on another tag is dropped unsaved; a new-tag field stays.
    closeTagRenameField();
    // Set after closeTagRenameField, which resets it, and before rebuildTags, which uses it to put
    // the field in the row's place.
    m_renamingTagId = tag.id;
    auto* field = static_cast<SidebarLineEdit*>(makeTagField(L("Tag name")));
    field->setObjectName(QStringLiteral("sidebarTagRenameField"));
    field->setText(tag.name);
    m_tagRenameRow = makeFieldRow(m_tagsBlock, makeHashLabel(), field, 6);
    m_tagRenameRow->setObjectName(QStringLiteral("sidebarTagRenameRow"));
    m_tagRenameField = field;
    connect(field, &QLineEdit::returnPressed, this, &SidebarView::commitTagRename);
    connect(field, &SidebarLineEdit::escapePressed, this, &SidebarView::cancelTagRename);
    rebuildTags();
    field->setFocus(Qt::OtherFocusReason);
    const QUuid id = tag.id;
    // The focus is asked for a second time after the delay, which wins it back if something other
    // than the user took it in between.
    afterFieldDelay(
        field, [this, field, id] { return m_renamingTagId == id && m_tagRenameField == field; },
        [field] { field->setFocus(Qt::OtherFocusReason); });
}

void SidebarView::commitTagRename()
{
    if (!m_renamingTagId || !m_tagRenameField) {
        return;
    }
    // Copied out first, because a rebuild during renameTag may end the rename and reset the
    // member.
    const QUuid id = *m_renamingTagId;
    const QString name = trimSpacesAndTabs(m_tagRenameField->text());
    // A refused name (blank, too long, another tag's) closes the field without a word.
    if (!name.isEmpty()) {
        m_model.renameTag(id, name);
    }
    closeTagRenameField();
    rebuildTags();
}

void SidebarView::cancelTagRename()
{
    closeTagRenameField();
    rebuildTags();
}

// Does not rebuild, since rebuildTags calls it too. The other callers rebuild afterwards, which
// shows the tag's row again.
void SidebarView::closeTagRenameField()
{
    m_renamingTagId.reset();
    if (m_tagRenameRow) {
        m_tagsLayout->removeWidget(m_tagRenameRow);
        m_tagRenameRow->hide();
        m_tagRenameRow->deleteLater();
        m_tagRenameRow = nullptr;
        m_tagRenameField = nullptr;
    }
}

} // namespace vantyr
