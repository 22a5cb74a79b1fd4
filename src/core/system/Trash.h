#pragma once

#include <QString>

// The freedesktop Trash, as file managers and QFile::moveToTrash use it: files in the home's file
// system go to $XDG_DATA_HOME/Trash, files on other mounts to that mount's own ".Trash/<uid>" or
// ".Trash-<uid>" folder. A move is a rename, so it only works within one file system.
namespace vantyr::Trash {

// Whether the item at `path` can go to a Trash: its folder lets us take it out, and the Trash a
// move would use lies on the item's own file system. False on a mount whose Trash is missing and
// cannot be made (a read-only disk, a mount root we may not write to) when the home's Trash is on
// another file system. A path where nothing exists passes: the move itself then fails.
bool canTake(const QString& path);

// Moves the item (a file, a link or a folder) to its Trash with the information a file manager
// needs to put it back. The ".trashinfo" is written whole and flushed to the disk before the item
// moves, and removed again when the move fails, so that the Trash never holds an item without its
// information; a kill between the two steps leaves at most an information file without its item,
// which a later move clears away. False when the item stays where it was; `error` then says why.
// `inTrash` receives where the item is now.
bool moveToTrash(const QString& path, QString* inTrash = nullptr, QString* error = nullptr);

// Removes the information files of a Trash folder that have no item and were last written more
// than `minimumAgeSeconds` ago (younger ones may belong to a move still under way). Returns how
// many went.
int removeOrphanedInformation(const QString& trashFolder, qint64 minimumAgeSeconds = 600);

// The user's own Trash folder: "Trash" in the data home.
QString homeTrashPath();

} // namespace vantyr::Trash
