// The content's side of its library model: the overlay and the alert that follow the model, the
// folder panel the model asks for, and the menu commands that act on the model.
#include "ui/app/ContentView.h"

#include "basics/FileURL.h"
#include "library/PreviewSettings.h"
#include "ui/app/KeyboardNavigation.h"

#include <QFileDialog>
#include <QMessageBox>
#include <algorithm>

namespace vantyr {

namespace {

// Both size commands move by this step and stop at the PreviewSettings limits. A size less than 4
// from a limit therefore lands on the limit, not beyond it.
constexpr double fontSizeStep = 4;
constexpr double largestFontSize = PreviewSettings::largestFontSize;
constexpr double smallestFontSize = PreviewSettings::smallestFontSize;

// Walks a closed ring, so four steps lead back to the start: grid, list, paragraph, gallery, grid.
// The switch has no default, which lets a compiler warn when a new mode is left out. The last
// return covers a value outside the enumeration.
ViewMode nextViewMode(ViewMode mode)
{
    switch (mode) {
    case ViewMode::grid:
        return ViewMode::list;
    case ViewMode::list:
        return ViewMode::paragraph;
    case ViewMode::paragraph:
        return ViewMode::gallery;
    case ViewMode::gallery:
        return ViewMode::grid;
    }
    return ViewMode::grid;
}

} // namespace

// Needs m_viewModel to be set, since it is dereferenced at once. Signals report later changes
// only, so the progress is also read once by hand at the end.
void ContentView::connectViewModel()
{
    FontLibraryViewModel& model = *m_viewModel;
    connect(&model, &FontLibraryViewModel::operationProgressChanged, this,
            [this] { setOperationProgress(m_viewModel->operationProgress()); });
    connect(&model, &FontLibraryViewModel::errorMessageChanged, this, &ContentView::showModelError);
    // The model gets a callback instead of a widget, so it can ask for a folder and wait for the
    // answer without knowing about dialogs.
    model.chooseFolder = [this](const QString& message, const QString& prompt) {
        return chooseFolder(message, prompt);
    };
    registerModelShortcuts();
    // The content owns the adapter and hands out a plain pointer to it, so the adapter has to live
    // as long as the navigation uses it.
    m_navigationTarget = std::make_unique<LibraryNavigationTarget>(model);
    setKeyboardNavigationTarget(m_navigationTarget.get());
    // The start-up load may already have begun an operation.
    setOperationProgress(model.operationProgress());
}

// The handlers capture the model pointer and not the content, so they are valid only while that
// model exists. Selection and state are read when a command runs, not at registration.
void ContentView::registerModelShortcuts()
{
    FontLibraryViewModel* model = m_viewModel;
    setShortcutHandler(ShortcutAction::showAllFonts,
                       [model] { model->setSelection(SidebarSelection::allFonts()); });
    setShortcutHandler(ShortcutAction::showFavorites,
                       [model] { model->setSelection(SidebarSelection::favorites()); });
    setShortcutHandler(ShortcutAction::showActivated,
                       [model] { model->setSelection(SidebarSelection::activated()); });
    setShortcutHandler(ShortcutAction::toggleViewMode,
                       [model] { model->setViewMode(nextViewMode(model->viewMode())); });
    setShortcutHandler(ShortcutAction::increaseFontSize, [model] {
        model->setFontSize(std::min(largestFontSize, model->fontSize() + fontSizeStep));
    });
    setShortcutHandler(ShortcutAction::decreaseFontSize, [model] {
        model->setFontSize(std::max(smallestFontSize, model->fontSize() - fontSizeStep));
    });
    // The font commands act on every selected font; the model leaves out those already in the
    // asked-for state and does nothing while another operation runs.
    setShortcutHandler(ShortcutAction::activateFont, [model] {
        const QList<Font> targets = model->selectedFonts();
        if (targets.isEmpty()) {
            return;
        }
        // A mixed selection is switched on first: with three fonts of which one is inactive this
        // is false, and the call below activates. Only when all three are active does it
        // deactivate. An empty list would count as all active, which is why it was turned away
        // above.
        const bool allActivated =
            std::all_of(targets.begin(), targets.end(),
                        [model](const Font& f) { return model->isActivated(f); });
        model->setActivation(!allActivated, targets, true);
    });
    setShortcutHandler(ShortcutAction::toggleFavorite, [model] {
        const QList<Font> targets = model->selectedFonts();
        if (targets.isEmpty()) {
            return;
        }
        // Favorites are matched by file URL, not by comparing fonts. The set is only a reference
        // into the model, so the answer is worked out before setFavorite may change it.
        const QSet<QUrl>& favorites = model->favoriteFonts();
        const bool allFavorite = std::all_of(targets.begin(), targets.end(), [&](const Font& f) {
            return favorites.contains(f.fileURL);
        });
        model->setFavorite(!allFavorite, targets);
    });
    setShortcutHandler(ShortcutAction::exportFont, [model] {
        const QList<Font> targets = model->selectedFonts();
        if (!targets.isEmpty()) {
            model->exportFonts(targets);
        }
    });
}

// Blocks in the dialog's own event loop until the user decides. Cancelling and an empty choice
// both come back as nullopt, so the caller has one case to handle for "no folder".
std::optional<QUrl> ContentView::chooseFolder(const QString& message, const QString& prompt)
{
    QFileDialog panel(window(), message);
    panel.setObjectName(QStringLiteral("folderPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, prompt);
    if (panel.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return std::nullopt;
    }
    return FileURL::fromFolderPath(chosen.first());
}

} // namespace vantyr
