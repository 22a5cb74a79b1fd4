#pragma once

#include "basics/BackgroundTasks.h"
#include "basics/Date.h"
#include "fonts/Font.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// File work of the library model that touches no model state: finding the font files of a folder
// and copying font files into folders. Everything here is safe on any thread and blocks, so the
// model runs it in background tasks.
namespace vantyr::LibraryFiles {

// "ttf", "otf" and "ttc": the files the library reads and accepts from drops.
const QSet<QString>& fontFileExtensions();
// True when the lower-cased extension of the URL's last path component is one of them.
bool hasFontFileExtension(const QUrl& url);
// The URLs that pass hasFontFileExtension, in their order.
QList<QUrl> fontFileURLs(const QList<QUrl>& urls);

// What a folder walk left out because this user may not read it.
struct UnreadableItems {
    // Folder path -> the number of font files in it that may not be read (no read permission on
    // the file, or no search permission on the folder).
    QMap<QString, qint64> filesByFolder;
    // Folders that may not be opened, in the order met; what they hold is not known.
    QStringList folders;

    bool isEmpty() const { return filesByFolder.isEmpty() && folders.isEmpty(); }
    void add(const UnreadableItems& other);
    bool operator==(const UnreadableItems&) const = default;
};

// Font files a folder walk left out because their path is not valid UTF-8: how many, and the
// first few of their paths below the folder walked, for people to read (every byte that is not
// part of a UTF-8 character written as \xNN, as FileURL::readableName writes it).
struct UndecodableFiles {
    static constexpr qsizetype namesKept = 5;
    qint64 count = 0;
    QStringList names;

    void add(const UndecodableFiles& other);
    bool operator==(const UndecodableFiles&) const = default;
};

// Every font file in `folder` and below it, in directory order: hidden files and folders are left
// out, links to folders are not followed, a link with a font extension is returned under its own
// URL (also when it points nowhere, so that reading it fails later). An unreadable folder gives
// an empty list and one error line. Files whose path is not valid UTF-8 cannot be named by a URL
// here and are left out; with `undecodable`, they are added to it. Files and folders this user
// may not read are left out too, and with `unreadable`, added to it.
QList<QUrl> scanFolderForFonts(const QUrl& folder, UndecodableFiles* undecodable = nullptr,
                               UnreadableItems* unreadable = nullptr);
// The same files with the modification date the walk read for them (as
// FontParser::fileModificationDate gives it), so that a rebuild needs no second look at each.
struct FoundFontFile {
    QUrl url;
    std::optional<Date> modified;
};
QList<FoundFontFile> scanFolderForFontFiles(const QUrl& folder,
                                            UndecodableFiles* undecodable = nullptr,
                                            UnreadableItems* unreadable = nullptr);

// A file name with a counter: ("Font.otf", "_", 2) gives "Font_2.otf"; a name without an
// extension gets none ("Font_2", not "Font_2.").
QString numberedFileName(const QString& fileName, const QString& separator, qint64 number);

// Copies `source` into `folder` under its own name or, when that is taken, the first free of
// name_1.ext, name_2.ext, ... An existing file is never replaced, also when one appears at the
// chosen name while copying. Returns the written file, or an empty URL after a failure (which is
// logged with `description`, the font's family and style).
QUrl exportFile(const QUrl& source, const QUrl& folder, const QString& description);

// Result of copying dropped files into a folder.
struct CopyCounts {
    qint64 copied = 0;
    qint64 existed = 0;
    qint64 failed = 0;
    bool operator==(const CopyCounts&) const = default;
};
// Copies each file into `folder` under its own name; a name that is already taken counts as
// existing and is left alone.
CopyCounts copyFilesIntoFolder(const QList<QUrl>& files, const QUrl& folder);

// The PostScript names of all faces of a font file; empty when the file cannot be read as fonts.
QSet<QString> postScriptNamesInFile(const QUrl& url);
using PostScriptNameReader = std::function<QSet<QString>(const QUrl&)>;

// What became of one file given to the import.
struct ImportedFile {
    enum class Kind {
        // Copied into the folder under a new name.
        copied,
        // A byte-identical file was in the folder already and is used.
        existing,
        // Put in place of a file with the same fonts (the earlier one went to the Trash).
        replaced,
        // A font that could not be copied: it is used from where it lies, and `reason` says why.
        notCopied,
        // Not taken at all (no regular file, no font, a name no path can hold): `reason` says why.
        refused,
    };
    Kind kind = Kind::refused;
    // The file to read: the copy, or the source for notCopied; empty when refused.
    QUrl file;
    QString reason;
    // A copy the import wrote itself, which it removes again when the file gives no font.
    bool isNewCopy() const { return kind == Kind::copied; }
    bool operator==(const ImportedFile&) const = default;
};

// Result of copying files into the import folder.
struct ImportCopyResult {
    // One per source, in source order.
    QList<ImportedFile> files;
    // Files in the folder whose earlier version went to the Trash and was replaced.
    QList<QUrl> replacedFiles;
    bool operator==(const ImportCopyResult&) const = default;
};
// Why a file given to the import is not taken before anything is copied: it is no regular file
// (a named pipe, a device or a folder is never opened for reading), its name is not UTF-8, or
// `postScriptNames` finds no font in it. Empty when it may be copied. `names` receives what the
// reader found.
QString importRefusal(const QUrl& source, const PostScriptNameReader& postScriptNames,
                      QSet<QString>* names = nullptr);
// Copies each source into `folder`, settling name clashes: a byte-identical file is used as it
// is, a file with exactly the same PostScript names is replaced by the new version (the old one
// goes to the Trash), any other clash gets the next free name-2.ext, name-3.ext, ... Files that
// importRefusal refuses are not copied; a copy that fails leaves nothing behind.
ImportCopyResult copyFilesForImport(const QList<QUrl>& sources, const QUrl& folder,
                                    const PostScriptNameReader& postScriptNames);

// What the import read from the files it took.
struct ImportResult {
    QList<Font> fonts;
    QList<QUrl> replacedFiles;
    // The files that gave no font, each as its readable name and why.
    QStringList failedNames;
    // Files whose copy failed and whose fonts are used from where they lie, and why (each
    // reason once). They are not counted as imported.
    qint64 notCopied = 0;
    QStringList notCopiedReasons;
    // How many of the files given to the import it handled: all of them unless it was stopped.
    qsizetype handled = 0;
    // How many of `total` files given to the import are in the library's folder now.
    qint64 imported(qint64 total) const { return total - failedNames.size() - notCopied; }
};
// Reads the fonts of what copyFilesForImport made of `sources` (in the background: it blocks); a
// new copy that gives no font is removed again. `progress` hears how many files are done.
ImportResult readImportedFiles(const QList<QUrl>& sources, const ImportCopyResult& copied,
                               const std::function<void(qsizetype)>& progress);
// Copies and reads the sources, each as copyFilesForImport and readImportedFiles do, many files
// side by side: each is read as soon as it is copied, before its worker takes the next. Sources
// that may claim the same name in the folder (one name, or a numbered name of another, such as
// Text-2.ttf beside Text.ttf) are copied one after the other in their order, so that clashes are
// settled as copying every source in order would. The result lists everything in source order.
// `stop` is asked before each file (from any worker): once it says so, no further file is begun,
// the files under way are finished, and the result holds what was copied and read until then.
// `read` hears the fonts of each file as soon as they are read, and then `progress` how many files
// are done, both from the worker that did the file: `progress` one call at a time, `read` side by
// side. The copies it made are on the disk when it returns (fileops::makeDurable, once for all of
// them), so that whatever records them afterwards never names a file a power cut emptied. The
// files are taken side by side on the pool of `priority`.
ImportResult importFiles(const QList<QUrl>& sources, const QUrl& folder,
                         const PostScriptNameReader& postScriptNames,
                         const std::function<void(qsizetype)>& progress,
                         const std::function<bool()>& stop,
                         const std::function<void(const QList<Font>&)>& read = {},
                         tasks::Priority priority = tasks::Priority::userInitiated);
// The message the user gets after an import, when anything failed or was not copied.
std::optional<QString> importSummary(const ImportResult& result, qint64 total);

// Byte-for-byte comparison of two files; false when either cannot be read.
bool contentsEqual(const QString& a, const QString& b);

} // namespace vantyr::LibraryFiles
