#pragma once

#include "duplicates/DuplicateGroup.h"
#include "fonts/Font.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// Finding the fonts of the library that exist as more than one file, and turning the user's
// choice of groups into the list of files to move to the Trash. The search reads the file system
// (existence, links, sizes, cover images) and changes nothing; it blocks, so it runs on a
// background task.
namespace vantyr::DuplicateFinder {

// Per folder and family: whether named covers lie there; per folder: whether numbered images
// lie there or above it. One pair of caches serves one search.
struct CoverCaches {
    QHash<QString, bool> named;
    QHash<QString, bool> folder;
};

// The groups of copies, each ranked best copy first, sorted by their titles. `fonts` are the
// library's records in the library's order; `markedPaths` the paths of files with user data;
// fonts under `skippedFolders` take no part; copies under `managedFolders` rank last.
// Copies are records of one face (FaceKey: the same PostScript name and the same style) in
// distinct files. Fonts without a PostScript name are never grouped: an empty name says nothing
// about the face.
QList<DuplicateGroup> findGroups(const QList<Font>& fonts, const QSet<QString>& markedPaths,
                                 const QList<QUrl>& managedFolders,
                                 const QList<QUrl>& skippedFolders, CoverCaches& caches);

// Whether the font's file belongs to a folder that presents its family with cover images.
bool isPresentationCopy(const Font& font, CoverCaches& caches);

// The files to move and the copy each makes way for: every removable copy of every group that is
// not in `skipped` (group identities), leaving out files that an included group keeps, files of
// skipped groups and files already listed. No file is both kept and trashed or trashed twice.
QList<DuplicatePair> plan(const QList<DuplicateGroup>& groups, const QSet<QString>& skipped);

// The folder URLs as path prefixes that end with "/", so that a prefix only matches whole folder
// names ("/Fonts/Packs/" does not match "/Fonts/Packs2/x.otf").
QStringList folderPrefixes(const QList<QUrl>& folders);

} // namespace vantyr::DuplicateFinder

namespace vantyr {

// Whether the cleaned path of the file URL begins with one of the prefixes (plain text test, in
// list order; an empty list gives false).
bool urlIsUnderAnyPrefix(const QUrl& url, const QStringList& prefixes);

} // namespace vantyr
