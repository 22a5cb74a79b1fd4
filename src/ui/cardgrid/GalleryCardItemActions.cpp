// The gallery card's click, context menu, buttons and menu actions, drag and image drop.
#include "ui/cardgrid/GalleryCardItem.h"

#include "basics/FileURL.h"
#include "fonts/CoverFiles.h"
#include "fonts/FontTransfer.h"
#include "system/Localization.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>

namespace vantyr {

// The press count decides the path. A second press on the image area tries the viewer before the
// Ctrl test, so it opens there with or without Ctrl; one elsewhere, or on a card without covers,
// falls through to the selection code. The family takes part in the selection through its
// representative font alone.
void GalleryCardItem::handleClick(Qt::KeyboardModifiers modifiers, QPoint position, int clickCount)
{
    if (!m_viewModel || !m_family) {
        return;
    }
    // A double click on a cover opens the viewer at the cover on screen; the selection made by
    // its first click stays as it is.
    if (clickCount > 1 && imageRect().contains(position) && openLightbox()) {
        return;
    }
    const bool toggle = modifiers & Qt::ControlModifier;
    // The first click of a double click already added or removed the card: the second must not
    // take that back.
    if (toggle && clickCount > 1) {
        return;
    }
    m_viewModel->commitFolderRename();
    dropFocusOfOthers();
    const Font representative = m_family->representativeFont();
    if (toggle) {
        m_viewModel->toggleFontSelection(representative);
    } else {
        // Replaces the whole selection, so the second press of a plain double click ends with the
        // same single font selected as the first.
        m_viewModel->setSelectedFonts({representative});
    }
    refresh();
}

// The point passed on lies in the strip under the image, 22 pixels above the bottom edge for a
// stripHeight of 44, and the count is 1, so handleClick only selects here.
void GalleryCardItem::activateFromKeyboard()
{
    // A double click: its first click selects the card, its second opens the covers when there
    // are any.
    handleClick(Qt::NoModifier, QPoint(width() / 2, height() - stripHeight / 2), 1);
    openLightbox();
}

bool GalleryCardItem::openLightbox()
{
    // An unset list and an empty one both give false, which lets a double click in handleClick go
    // on to select the card.
    if (!m_viewModel || !m_imageURLs || m_imageURLs->isEmpty()) {
        return false;
    }
    m_viewModel->openCoverLightbox(*m_imageURLs, m_currentImageIndex);
    return true;
}

void GalleryCardItem::addDroppedImage(const QUrl& url)
{
    if (!m_viewModel || !m_family) {
        return;
    }
    m_viewModel->addCover(url, m_family->name, m_family->members);
}

// ---- Menu

QMenu* GalleryCardItem::buildMenu()
{
    // The result is null without a model or a family, so callers must check it. Otherwise the menu
    // is a child of the card and is deleted with it at the latest.
    if (!m_viewModel || !m_family) {
        return nullptr;
    }
    // The actions work on the family the menu was built for, even if the card is given another
    // family while the menu is open.
    m_menuFamily = m_family;
    const FontFamily& family = *m_menuFamily;
    const bool activated = anyMemberActivated(family);
    const bool favorite = anyMemberFavorite(family);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("galleryCardMenu"));
    menu->setAccessibleName(L("Font actions"));
    const QColor tint = Palette::label(this);
    QPointer<GalleryCardItem> self(this);
    auto add = [&](const QString& title, const char* symbol, const char* name,
                   void (GalleryCardItem::*action)()) {
        QAction* item =
            menu->addAction(Icons::tintedIcon(QString::fromLatin1(symbol), tint), title);
        item->setObjectName(QString::fromLatin1(name));
        // This handler outlives the call, so it copies the guarded pointer and the action, while
        // add itself may capture by reference. With the item as context, the connection ends when
        // the item is deleted.
        connect(item, &QAction::triggered, item, [self, action] {
            if (self) {
                (self->*action)();
            }
        });
        return item;
    };
    // System families get no activation entry. Both variants below share one object name and one
    // handler, because toggleActivation works out the direction when it runs.
    if (!isSystemFamily(family)) {
        if (activated) {
            add(L("Deactivate"), "bolt.slash", "ctxAct", &GalleryCardItem::ctxAct);
        } else {
            add(L("Activate"), "bolt", "ctxAct", &GalleryCardItem::ctxAct);
        }
    }
    if (favorite) {
        add(L("Remove from Favorites"), "heart.slash", "ctxFav", &GalleryCardItem::ctxFav);
    } else {
        add(L("Add to Favorites"), "heart", "ctxFav", &GalleryCardItem::ctxFav);
    }
    menu->addSeparator();
    add(L("Export..."), "square.and.arrow.up", "ctxExport", &GalleryCardItem::ctxExport);
    if (m_hasScopedCover) {
        add(L("Remove cover"), "photo.badge.arrow.down", "ctxRemoveCover",
            &GalleryCardItem::ctxRemoveCover);
    }
    if (family.members.size() > 1) {
        add(L("Show all styles in this family"), "rectangle.grid.2x2", "ctxShowFamily",
            &GalleryCardItem::ctxShowFamily);
    }
    menu->addSeparator();
    add(L("Copy Font Name"), "doc.on.doc", "ctxCopyName", &GalleryCardItem::ctxCopyName);
    add(L("Show in File Manager"), "folder", "ctxReveal", &GalleryCardItem::ctxReveal);
    return menu;
}

// ---- Buttons and menu actions

void GalleryCardItem::toggleFavorite(const std::optional<FontFamily>& family)
{
    if (!family || !m_viewModel) {
        return;
    }
    // The family switches as a whole. If anyMemberFavorite answers true for a family of four, all
    // four members are set to false; the next toggle that finds it false sets all four to true.
    m_viewModel->setFavorite(!anyMemberFavorite(*family), family->members);
    refresh();
}

void GalleryCardItem::toggleActivation(const std::optional<FontFamily>& family)
{
    if (!family || !m_viewModel) {
        return;
    }
    m_viewModel->setActivation(!anyMemberActivated(*family), family->members, true);
    refresh();
}

void GalleryCardItem::toggleFav()
{
    toggleFavorite(m_family);
}

void GalleryCardItem::toggleAct()
{
    toggleActivation(m_family);
}

// The menu handlers read m_menuFamily while the buttons read m_family; the two differ once the
// card is bound to another family with its menu open.
void GalleryCardItem::ctxAct()
{
    toggleActivation(m_menuFamily);
}

void GalleryCardItem::ctxFav()
{
    toggleFavorite(m_menuFamily);
}

// Exports the representative font alone, not every member of the family.
void GalleryCardItem::ctxExport()
{
    if (!m_menuFamily || !m_viewModel) {
        return;
    }
    m_viewModel->exportFonts({m_menuFamily->representativeFont()});
}

void GalleryCardItem::ctxRemoveCover()
{
    if (!m_menuFamily || !m_viewModel) {
        return;
    }
    m_viewModel->removeCovers(m_menuFamily->name, m_menuFamily->members);
}

void GalleryCardItem::ctxShowFamily()
{
    if (!m_menuFamily || !m_viewModel) {
        return;
    }
    m_viewModel->clearSimilarFonts();
    m_viewModel->setExpandedFamily(m_menuFamily->name);
}

// Needs no model, so it still works after the model is gone. The text copied is the
// representative's PostScript name, not the family name on the card.
void GalleryCardItem::ctxCopyName()
{
    if (!m_menuFamily) {
        return;
    }
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_menuFamily->representativeFont().postScriptName);
}

void GalleryCardItem::ctxReveal()
{
    if (!m_menuFamily) {
        return;
    }
    QDesktopServices::openUrl(CoverFiles::folderOf(m_menuFamily->representativeFont().fileURL));
}

// ---- Drag

QMimeData* GalleryCardItem::dragItems() const
{
    if (!m_family) {
        return nullptr;
    }
    const QString representative = m_family->representativeFont().id();
    QList<Font> fonts;
    // With A, B and C selected, dragging the card of A carries all three, while dragging the card
    // of D carries D alone. Fonts are matched by id.
    if (m_viewModel && m_viewModel->selectedFonts().size() > 1) {
        const QList<Font>& selection = m_viewModel->selectedFonts();
        if (std::any_of(selection.begin(), selection.end(),
                        [&](const Font& font) { return font.id() == representative; })) {
            fonts = selection;
        }
    }
    if (fonts.isEmpty()) {
        fonts = {m_family->representativeFont()};
    }
    // Created without a parent, so it belongs to the caller until a QDrag takes it over.
    auto* data = new QMimeData();
    fonttransfer::write(*data, fonts);
    return data;
}

// Renders the widget with its visible children, so the buttons appear in the picture too.
QPixmap GalleryCardItem::cardSnapshot()
{
    return grab();
}

} // namespace vantyr
