#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// The desktop's file manager, reached through org.freedesktop.FileManager1 on the session bus;
// without one, the folder is opened with the desktop's default handler instead.
namespace vantyr::FileManager {

// How a file was shown: selected by the desktop's file manager, or its folder opened.
enum class Shown { selected, folderOpened, failed };

// Shows one file the same way as `showItems`. The answer is not waited for.
void revealFile(const QString& path);

// Opens file manager windows with the items selected (ShowItems on the session bus). Without a
// file manager that answers, the folder of the first item opens. Paths are passed as URLs,
// never through a shell. Returns at once; `done`, when given, hears how it went on the main
// thread.
void showItems(const QList<QUrl>& urls, std::function<void(Shown)> done = {});

// Opens a file manager window on the folder itself, nothing selected (ShowFolders); without a
// file manager on the bus, the desktop's default handler opens it.
void showFolder(const QUrl& folder);

// Shows the user's Trash. Does nothing when the Trash folder does not exist.
void openTrash();

// Tests and end-to-end runs see what would be opened instead of a file manager starting:
// `what` is "revealFile", "showItems", "showFolder" or "openTrash" with the URLs handed over.
// Empty: the desktop's again.
using Opener = std::function<void(const QString& what, const QList<QUrl>& urls)>;
void setOpenerForTesting(Opener opener);

// The D-Bus name asked; tests point it at a file manager of their own. Empty: the desktop's.
void setServiceNameForTesting(const QString& service);

} // namespace vantyr::FileManager
