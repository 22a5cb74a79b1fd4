/*
 * Hands the auto-activation service the library's fonts, the paths the user has marked and the
 * folders the program manages. The duplicate search takes the same marked paths and folders, and
 * also the skipped folders, which auto-activation is not given.
 */
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "library/FontLibraryViewModel.h"
#include "persistence/PersistenceService.h"

#include <QFileInfo>

namespace vantyr {

// Favourites, activated fonts and tagged files merge into one set, so a file marked in several
// ways appears once. Paths are taken as the URLs spell them, with no links resolved.
QSet<QString> FontLibraryViewModel::currentMarkedPaths() const
{
    QSet<QString> paths;
    for (const QUrl& url : favoriteFonts()) {
        paths.insert(FileURL::path(url));
    }
    const QHash<QUrl, Font>& activated = activatedFonts();
    for (auto it = activated.cbegin(); it != activated.cend(); ++it) {
        paths.insert(FileURL::path(it.key()));
    }
    for (const Tag& tag : tags()) {
        for (const QUrl& url : tag.fontURLs) {
            paths.insert(FileURL::path(url));
        }
    }
    return paths;
}

FontLibraryViewModel::ManagedAndSkippedFolders
FontLibraryViewModel::managedAndSkippedFolders() const
{
    PersistenceService& persistence = PersistenceService::shared();
    ManagedAndSkippedFolders result;
    result.skipped << persistence.googleFontsFolderURL();
    for (const QUrl& source : pausedSources()) {
        // A paused source counts only while it is still among the library's folders.
        if (!folders().contains(source)) {
            continue;
        }
        // The canonical path is empty when the folder does not exist, for example on an unmounted
        // drive; the source's own URL then stands in for it.
        const QString resolved = QFileInfo(FileURL::path(source)).canonicalFilePath();
        result.skipped << source
                       << (resolved.isEmpty() ? source : FileURL::fromFolderPath(resolved));
    }
    result.managed << persistence.importedFontsFolderURL() << persistence.packsFolderURL();
    return result;
}

void FontLibraryViewModel::handLibraryToAutoActivation()
{
    // Without duplicates the library's own list is handed on, shared rather than copied.
    const QList<Font>& duplicates = duplicateFontsCache();
    AutoActivationService::shared().updateLibrary(
        duplicates.isEmpty() ? allFontsCache() : allFontsCache() + duplicates, currentMarkedPaths(),
        managedAndSkippedFolders().managed);
}

} // namespace vantyr
