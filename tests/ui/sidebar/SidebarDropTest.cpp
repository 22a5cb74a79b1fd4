/*
 * Sends synthetic drags to the sidebar's rows and to its sources block, then checks which payloads
 * are taken and what they change in the model or on disk. A fixture builds a library of two fonts
 * and a third font outside it. makeMime turns a payload kind into drag data, and dragAndDrop walks
 * that data through enter, move and drop and reports whether it was taken. Reorder drags also need
 * the sidebar's shared state to name the dragged tag or source, and a successful reorder clears
 * it. The last test calls the zone and payload functions directly, without a window.
 */
#include "SidebarTestSupport.h"

#include "persistence/PersistenceService.h"
#include "ui/sidebar/SidebarLibrarySection.h"
#include "ui/sidebar/SidebarWidgets.h"
#include "ui/sidebar/SourceTreeNode.h"
#include "ui/sidebar/TagRowView.h"

#include <QDragEnterEvent>
#include <QMimeData>

using namespace vantyr;

namespace {

enum class Payload { fontFile, remoteFile, foreignText, knownFontJson, remoteFontJson };

// What the file manager or the program's font views put on a drag.
std::unique_ptr<QMimeData> makeMime(Payload payload, const QString& localFont, const Font& known)
{
    // The caller owns the result. A temporary passed as makeMime(...).get() lives until the whole
    // call expression ends, which covers the synchronous events sent inside dragAndDrop.
    auto mime = std::make_unique<QMimeData>();
    switch (payload) {
    case Payload::fontFile:
        mime->setUrls({QUrl::fromLocalFile(localFont)});
        break;
    case Payload::remoteFile:
        mime->setUrls({QUrl(QStringLiteral("https://fonts.example.com/Remote.ttf"))});
        break;
    case Payload::foreignText:
        mime->setText(QStringLiteral("just some words"));
        break;
    case Payload::knownFontJson:
        // A single record here; the favorites test puts a list of records under the same type.
        mime->setData(QStringLiteral("public.json"), json::dumpCompact(toJson(known)));
        break;
    case Payload::remoteFontJson: {
        // Works on a copy, so the record differs from the known font only in its file URL.
        Font remote = known;
        remote.fileURL = QUrl(QStringLiteral("https://fonts.example.com/Remote.ttf"));
        mime->setData(QStringLiteral("public.json"), json::dumpCompact(toJson(remote)));
        break;
    }
    }
    return mime;
}

// Moves a drag onto `target` at `y` and drops it there when it was accepted. Returns whether
// the drop was taken.
bool dragAndDrop(QWidget* target, const QMimeData* mime, int y = -1, bool drop = true)
{
    // A negative y means the middle of the target. For a row 30 high that is 15, which already
    // counts as the lower half, so the reorder tests pass y = 2 to land in the upper one.
    const QPointF at(target->width() / 2.0, y < 0 ? target->height() / 2.0 : y);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Qt constructs drag and drop events as ignored, so a target that does not handle this one
    // also counts as refusing it.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        // The target accepted the enter, so it is told that the drag is over before the next one
        // starts; otherwise its hover state could leak into later checks.
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return false;
    }
    // With drop = false the drag is left hovering, and the caller has to send the leave event
    // itself.
    if (!drop) {
        return true;
    }
    QDropEvent dropEvent(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    // Tells whether the target accepted the event, not whether anything changed: the favorites row
    // accepts an unknown file and still adds nothing.
    return dropEvent.isAccepted();
}

} // namespace

// Fixture with one source holding two fonts in the subfolders Sans and Serif, plus a font file
// that belongs to no source. Tests that need more sources or tags add them on top.
class SidebarDropTest : public SidebarTest {
protected:
    void SetUp() override
    {
        // This override replaces the base class's SetUp, so the base has to be called explicitly,
        // before its helpers are used.
        SidebarTest::SetUp();
        m_source = fontFolder(
            QStringLiteral("Library"),
            {{QStringLiteral("Sans/DejaVuSans.ttf"), QStringLiteral("DejaVuSans.ttf")},
             {QStringLiteral("Serif/DejaVuSerif.ttf"), QStringLiteral("DejaVuSerif.ttf")}});
        // A font file outside the library, as the file manager would hand it over.
        fontFolder(QStringLiteral("Downloads"),
                   {{QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono.ttf")}});
        // Downloads is never passed to addSource, so the model does not know this font until a
        // test drops it.
        m_newFont = env().path(QStringLiteral("Downloads/DejaVuSansMono.ttf"));
        addSource(m_source);
        // A fatal failure here makes GoogleTest skip the test body, and it guards first() below,
        // which must not be called on an empty list.
        ASSERT_FALSE(model().allFontsCache().isEmpty());
        m_known = model().allFontsCache().first();
    }

    // Where the import is expected to put its copy of m_newFont. Tests poll for it with waitFor,
    // because the file need not exist yet when the drop returns.
    QString importedFile() const
    {
        return FileURL::path(PersistenceService::shared().appFolderURL()) +
               QStringLiteral("/Imported Fonts/DejaVuSansMono.ttf");
    }

    QUrl m_source;
    QString m_newFont;
    Font m_known;
};

TEST_F(SidebarDropTest, ActivatedRowImportsLocalFontFilesAndRefusesEverythingElse)
{
    ActivatedRow* row = sidebar().librarySection()->activatedRow();
    // The JSON of a known font is refused here although the tag row accepts the same payload: this
    // row takes files only.
    for (Payload refused : {Payload::remoteFile, Payload::foreignText, Payload::knownFontJson}) {
        SCOPED_TRACE(int(refused));
        EXPECT_FALSE(dragAndDrop(row, makeMime(refused, m_newFont, m_known).get()));
        EXPECT_FALSE(row->isDropTargeted());
    }
    // The outline shows while the drag is over the row, selected or not.
    auto mime = makeMime(Payload::fontFile, m_newFont, m_known);
    ASSERT_TRUE(dragAndDrop(row, mime.get(), -1, false));
    EXPECT_TRUE(row->isDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isDropTargeted());

    // The leave event above ended the first drag, so the same data can start a fresh one.
    EXPECT_TRUE(dragAndDrop(row, mime.get()));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(importedFile()); }));
}

TEST_F(SidebarDropTest, FavoritesRowAddsKnownFontsOnlyAndNeverRemovesOne)
{
    FavoritesRowView* row = sidebar().librarySection()->favoritesRow();
    EXPECT_FALSE(dragAndDrop(row, makeMime(Payload::remoteFile, m_newFont, m_known).get()));
    EXPECT_FALSE(dragAndDrop(row, makeMime(Payload::foreignText, m_newFont, m_known).get()));

    // A file from the file manager is taken but is no font the library knows yet.
    EXPECT_TRUE(dragAndDrop(row, makeMime(Payload::fontFile, m_newFont, m_known).get()));
    EXPECT_TRUE(model().favoriteFonts().isEmpty());
    // A record that names a file elsewhere than this computer is skipped.
    dragAndDrop(row, makeMime(Payload::remoteFontJson, m_newFont, m_known).get());
    EXPECT_TRUE(model().favoriteFonts().isEmpty());

    // The same font twice in one drop is added once; dropping it again keeps it.
    QMimeData twice;
    twice.setData(QStringLiteral("public.json"),
                  json::dumpCompact(fontsToJson({m_known, m_known})));
    // If the row toggled fonts, the two equal entries would cancel out and leave the set empty.
    // The second drop checks the same across separate drops.
    EXPECT_TRUE(dragAndDrop(row, &twice));
    EXPECT_EQ(model().favoriteFonts(), QSet<QUrl>{m_known.fileURL});
    EXPECT_TRUE(dragAndDrop(row, &twice));
    EXPECT_EQ(model().favoriteFonts(), QSet<QUrl>{m_known.fileURL});
}

TEST_F(SidebarDropTest, TagRowTagsFontsImportsFilesAndReordersTags)
{
    const Tag first = *model().createTag(QStringLiteral("first"));
    const Tag second = *model().createTag(QStringLiteral("second"));
    TagRowView* row = sidebar().tagRow(first.id);
    ASSERT_NE(row, nullptr);
    // Looks the tag up in the model on every call, because first and second are copies made at
    // creation and do not see fonts added later. An unknown id gives an empty set.
    auto tagFonts = [&](const QUuid& id) {
        for (const Tag& tag : model().tags()) {
            if (tag.id == id) {
                return tag.fontURLs;
            }
        }
        return QSet<QUrl>();
    };

    EXPECT_FALSE(dragAndDrop(row, makeMime(Payload::remoteFile, m_newFont, m_known).get()));
    EXPECT_FALSE(dragAndDrop(row, makeMime(Payload::foreignText, m_newFont, m_known).get()));
    EXPECT_FALSE(dragAndDrop(row, makeMime(Payload::remoteFontJson, m_newFont, m_known).get()));
    EXPECT_TRUE(tagFonts(first.id).isEmpty());

    EXPECT_TRUE(dragAndDrop(row, makeMime(Payload::knownFontJson, m_newFont, m_known).get()));
    EXPECT_EQ(tagFonts(first.id), QSet<QUrl>{m_known.fileURL});
    EXPECT_EQ(row->dropZone(), SidebarDropZone::none);

    // A file is imported into the library and tagged there.
    EXPECT_TRUE(dragAndDrop(row, makeMime(Payload::fontFile, m_newFont, m_known).get()));
    // Two fonts: m_known from the drop before, and the imported file, which is tagged some time
    // after the drop returns.
    EXPECT_TRUE(waitFor([&] { return tagFonts(first.id).size() == 2; }));

    // A tag drag that did not start in this window is no reorder.
    QMimeData tagDrag;
    tagDrag.setData(TagDragData::contentType(), SidebarDrops::encodeTagDrag(second.id));
    EXPECT_FALSE(dragAndDrop(row, &tagDrag, 2));
    // From this window: the upper half puts the dragged tag before the row's tag; its own row
    // takes nothing.
    sidebar().shared().setDraggingTagId(second.id);
    EXPECT_FALSE(dragAndDrop(sidebar().tagRow(second.id), &tagDrag, 2));
    EXPECT_TRUE(dragAndDrop(row, &tagDrag, 2));
    // The tags were created as first, second; dropping second on the upper half of first has to
    // give second, first.
    EXPECT_TRUE(waitFor([&] {
        const QList<Tag> ordered = SidebarView::displayOrder(model().tags());
        return ordered.size() == 2 && ordered.first().id == second.id;
    }));
    EXPECT_FALSE(sidebar().shared().draggingTagId());
}

TEST_F(SidebarDropTest, FolderRowsCopyFilesAndReorderOnlySources)
{
    const QUrl other = fontFolder(
        QStringLiteral("Other"),
        {{QStringLiteral("DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")}});
    addSource(other);
    SidebarView& view = sidebar();
    SourceTreeNode* library = view.sourceNode(m_source);
    SourceTreeNode* second = view.sourceNode(other);
    ASSERT_TRUE(library && second);

    EXPECT_FALSE(
        dragAndDrop(library->row(), makeMime(Payload::remoteFile, m_newFont, m_known).get()));
    EXPECT_FALSE(
        dragAndDrop(library->row(), makeMime(Payload::foreignText, m_newFont, m_known).get()));
    // The copy lands in the folder of the row dropped on, not in the imported fonts folder.
    EXPECT_TRUE(dragAndDrop(second->row(), makeMime(Payload::fontFile, m_newFont, m_known).get()));
    EXPECT_TRUE(waitFor([&] {
        return QFile::exists(FileURL::path(other) + QStringLiteral("/DejaVuSansMono.ttf"));
    }));

    QMimeData sourceDrag;
    sourceDrag.setData(SourceDragData::contentType(),
                       SidebarDrops::encode(SourceDragData{FileURL::path(other)}));
    // Not from this window, over itself, or over a subfolder: no reorder.
    EXPECT_FALSE(dragAndDrop(library->row(), &sourceDrag, 2));
    view.shared().setDraggingSourceURL(other);
    EXPECT_FALSE(dragAndDrop(second->row(), &sourceDrag, 2));
    library->toggleExpanded();
    SourceTreeNode* sans = nullptr;
    // The child node may appear only some time after the expansion, so the lookup is repeated
    // until it returns one, and the captured pointer is kept for the drop below.
    ASSERT_TRUE(waitFor([&] {
        sans = library->childNode(FileURL::fromFolderPath(FileURL::path(m_source) + "/Sans"));
        return sans != nullptr;
    }));
    EXPECT_FALSE(dragAndDrop(sans->row(), &sourceDrag, 2));
    // The upper half of the first source puts the second before it.
    EXPECT_TRUE(dragAndDrop(library->row(), &sourceDrag, 2));
    // The order was m_source, other before the drop.
    EXPECT_TRUE(waitFor([&] { return model().folders() == QList<QUrl>{other, m_source}; }));
    EXPECT_FALSE(view.shared().draggingSourceURL());
    EXPECT_EQ(library->row()->dropZone(), SidebarDropZone::none);
}

TEST_F(SidebarDropTest, SourcesBlockAddsFoldersAndImportsFiles)
{
    const QUrl dropped = fontFolder(
        QStringLiteral("Dropped Folder"),
        {{QStringLiteral("DejaVuSerif-Bold.ttf"), QStringLiteral("DejaVuSerif-Bold.ttf")}});
    auto* block = sidebar().findChild<SourcesBlock*>();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(dragAndDrop(block, makeMime(Payload::remoteFile, m_newFont, m_known).get()));
    EXPECT_FALSE(dragAndDrop(block, makeMime(Payload::foreignText, m_newFont, m_known).get()));
    EXPECT_FALSE(block->isDropTargeted());

    // One drop mixing a local folder, a local file and a remote address. The remote one, refused
    // when it comes alone, does not spoil the rest and leaves no entry in the folder list.
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(FileURL::path(dropped)), QUrl::fromLocalFile(m_newFont),
                  QUrl(QStringLiteral("https://fonts.example.com/Remote.ttf"))});
    EXPECT_TRUE(dragAndDrop(block, &both));
    // The folder is added; the import of the file records its own folder as it starts.
    EXPECT_EQ(
        model().folders(),
        (QList<QUrl>{m_source, dropped, PersistenceService::shared().importedFontsFolderURL()}));
    // The selection goes to the dropped folder, even though the import also adds a folder after
    // it.
    EXPECT_EQ(model().selection(), SidebarSelection::folder(dropped));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(importedFile()); }));
}

TEST(SidebarDropZones, ZoneTable)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.ttf"))});
    QMimeData source;
    source.setData(SourceDragData::contentType(), SidebarDrops::encode(SourceDragData{"/x"}));
    QMimeData tag;
    const QUuid dragged = QUuid::createUuid();
    tag.setData(TagDragData::contentType(), SidebarDrops::encodeTagDrag(dragged));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/f"));
    const QUrl x = QUrl::fromLocalFile(QStringLiteral("/x"));
    // One call of sourceRowZone for a row showing /f with a height of 30. The field dragging is
    // the source this window says it is dragging, empty when there is none.
    struct Case {
        const QMimeData* mime;
        bool isRoot;
        std::optional<QUrl> dragging;
        double y;
        SidebarDropZone zone;
    };
    // Files go to the center even at y = 1. A source drag needs a root row and a dragged source
    // other than the row's own. The split is at half of 30: 14.9 is above, while exactly 15 is
    // already below.
    const Case cases[] = {
        {&files, false, std::nullopt, 1, SidebarDropZone::center},
        {&source, true, std::nullopt, 1, SidebarDropZone::none},
        {&source, false, x, 1, SidebarDropZone::none},
        {&source, true, folder, 1, SidebarDropZone::none},
        {&source, true, x, 14.9, SidebarDropZone::above},
        {&source, true, x, 15, SidebarDropZone::below},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SidebarDrops::sourceRowZone(c.mime, c.isRoot, c.dragging, folder, c.y, 30),
                  c.zone);
    }
    const QUuid row = QUuid::createUuid();
    EXPECT_EQ(SidebarDrops::tagRowZone(&files, std::nullopt, row, 1, 30), SidebarDropZone::center);
    EXPECT_EQ(SidebarDrops::tagRowZone(&tag, std::nullopt, row, 1, 30), SidebarDropZone::none);
    // The dragged tag over its own row has no zone, whatever half the pointer is in.
    EXPECT_EQ(SidebarDrops::tagRowZone(&tag, dragged, dragged, 1, 30), SidebarDropZone::none);
    EXPECT_EQ(SidebarDrops::tagRowZone(&tag, dragged, row, 15, 30), SidebarDropZone::below);
    // Payloads read back what was written; damaged ones give nothing.
    EXPECT_EQ(SidebarDrops::decodeSourceDrag(SidebarDrops::encode(SourceDragData{"/a b/c"}))->path,
              QStringLiteral("/a b/c"));
    // Well-formed JSON whose path is a number is rejected just like text that is no JSON at all.
    EXPECT_EQ(SidebarDrops::decodeSourceDrag("{\"path\":1}"), std::nullopt);
    EXPECT_EQ(SidebarDrops::decodeTagDrag("not json"), std::nullopt);
}
