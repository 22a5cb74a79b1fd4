#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

// The desktop's file manager, reached through org.freedesktop.FileManager1 on the session bus;
// without one, the folder is opened with the desktop's default handler instead.
namespace vantyr::FileManager {

// Shows a file in the user's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems over the session bus); without such a file manager,
// opens the file's folder. The answer is not waited for.
void revealFile(const QString& path);

// Opens file manager windows with the items selected. Without a file manager on the bus, the
// folder of the first item opens. Returns at once; the outcome is not reported.
void showItems(const QList<QUrl>& urls);

// Shows the user's Trash. Does nothing when the Trash folder does not exist.
void openTrash();

// Tests and end-to-end runs see what would be opened instead of a file manager starting:
// `what` is "revealFile", "showItems" or "openTrash" with the URLs handed over. Empty: the
// desktop's again.
using Opener = std::function<void(const QString& what, const QList<QUrl>& urls)>;
void setOpenerForTesting(Opener opener);

} // namespace vantyr::FileManager
