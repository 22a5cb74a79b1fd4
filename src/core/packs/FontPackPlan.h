#pragma once

#include "fonts/Font.h"
#include "packs/FontPack.h"
#include "packs/FontPackInstaller.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vantyr {

// The key by which a PostScript name of a pack and one of the library are compared: lower-cased,
// without white space, "-" and "_". So "Inter-Bold", "Inter_Bold", "inter bold" and "INTERBOLD"
// are one font.
QString fontNameKey(const QString& name);
QList<QString> fontNameKeys(const QSet<QString>& names);

// An entry of a pack that the install would not take, and why (in the interface language).
struct SkippedPackEntry {
    FontPackEntry entry;
    QString reason;
    bool operator==(const SkippedPackEntry&) const = default;
};

// What opening a pack would change: the entries the library lacks, those it has already, the
// entries the install would skip, and the folders of an earlier install of the same pack that the
// new version no longer carries.
struct FontPackPlan {
    FontPackManifest manifest;
    // Entries the library does not have, in manifest order.
    QList<FontPackEntry> fresh;
    // Entries with at least one face, each of which the library has, in manifest order.
    QList<FontPackEntry> existing;
    // Entries the install cannot take (a folder name it refuses, a file name too long to write,
    // no files in the archive), in manifest order: neither offered nor counted.
    QList<SkippedPackEntry> skipped;
    // Folder names of the earlier install to remove, in ascending order; set by the sheet.
    QStringList stale;
    // One display name per element of `stale`.
    QStringList staleNames;

    FontPackPlan() = default;
    // `slugFiles`: what the archive holds in the entries' folders (packSlugFiles); without it
    // every entry with a safe folder name counts as having files it can write.
    FontPackPlan(const FontPackManifest& manifest, const QSet<QString>& libraryPostScriptNames,
                 const std::optional<PackSlugFiles>& slugFiles = std::nullopt);
    bool operator==(const FontPackPlan&) const = default;
};

// Library fonts grouped by the folder of the earlier install they lie in.
using FontsByPackFolder = QHash<QString, QList<Font>>;

// Folder names of the earlier install of the pack that the manifest no longer lists, in
// ascending order. Reads the packs folder; empty without a pack id or an earlier install.
QStringList staleFolderCandidates(const std::optional<QString>& packId,
                                  const FontPackManifest& manifest, const QUrl& packsFolder);

// The library's fonts (`libraryFonts` first, then `duplicateFonts`) that lie inside one of the
// candidate folders of the earlier install, by candidate.
FontsByPackFolder libraryFontsByPackFolder(const QStringList& candidates,
                                           const std::optional<QUrl>& earlierInstall,
                                           const QList<Font>& libraryFonts,
                                           const QList<Font>& duplicateFonts);

// The candidates that stay stale: a folder one of whose fonts the new pack still carries under
// another entry (its slug changed) is kept on disk.
QStringList dropRenamedStaleFolders(const QStringList& candidates,
                                    const QHash<QString, QStringList>& postScriptNamesByFolder,
                                    const FontPackManifest& manifest);

// The families of the folder's fonts, sorted and joined; the folder name when the library knows
// no font in it.
QString staleDisplayName(const QString& folder, const FontsByPackFolder& fontsByFolder);

// Plain text order by Unicode scalar values, as file names are compared here.
bool scalarLess(const QString& a, const QString& b);

} // namespace vantyr
