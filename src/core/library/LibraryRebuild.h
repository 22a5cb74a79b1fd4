#pragma once

#include "basics/Date.h"
#include "fonts/CategoryOverrides.h"
#include "fonts/Font.h"
#include "library/LibraryFiles.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The library rebuild as one blocking computation, run by the library model in a background
// task: scan the sources, reuse the records of files that have not changed, parse the rest, set
// aside second copies of a face and give every family its category.
namespace vantyr::LibraryRebuild {

// The records of each file as the parser made them, before families are harmonised and the
// user's categories applied: what the font cache keeps and what a later rebuild reuses.
using RecordsByFile = QHash<QUrl, QList<Font>>;

// Groups records by file, keeping each file's faces in their order.
RecordsByFile recordsByFile(const QList<Font>& records);

struct Input {
    // Source folders to scan, in sidebar order (paused ones and those that do not answer
    // already left out).
    QList<QUrl> sources;
    // Records of the previous rebuild (or of the font cache file).
    RecordsByFile previous;
    // Records of the files of sources that do not answer now, which are not walked: kept as
    // they are for the cache and the next rebuild (after `Output::records`' own), and left out
    // of the fonts. They are not in `previous`.
    QList<Font> held;
    // Read with the rebuild's result; an empty map applies no user categories.
    CategoryOverrideMap overrides;
};

struct Output {
    // One entry per face (FaceKey), the first met in scan order.
    QList<Font> fonts;
    // Faces that an earlier file of the scan already has (same FaceKey).
    QList<Font> duplicates;
    // The parser's records of every file found, then those held (`Input::held`), for the cache
    // and the next rebuild.
    QList<Font> records;
    qint64 filesFound = 0;
    qint64 filesReused = 0;
    qint64 filesParsed = 0;
    // Font files left out because their path is not valid UTF-8: in all, and per source that
    // has any, in the order of the sources.
    qint64 filesWithUndecodableNames = 0;
    QList<std::pair<QUrl, LibraryFiles::UndecodableFiles>> undecodableBySource;
    // Font files and folders left out because this user may not read them.
    LibraryFiles::UnreadableItems unreadable;
    // Whether `records` differ from `Input::previous` (a file parsed, added or gone).
    bool recordsChanged = false;
};

// Reads the faces of files (every face of every readable file); the library passes the parser.
using ParseFunction =
    std::function<QList<Font>(const QList<QUrl>&, const std::function<bool()>& shouldStop)>;
using ModificationDateFunction = std::function<std::optional<Date>(const QUrl&)>;

// The records of `files` in their order: a file whose cached records all carry its current
// modification date keeps them, the others are parsed. Nothing when stopped on the way.
struct ReadResult {
    QList<Font> records;
    qint64 filesReused = 0;
    qint64 filesParsed = 0;
    // Parsed files that gave records (a file that is no font gives none, every time).
    qint64 filesParsedWithRecords = 0;
};
// `knownDates`, when given, holds each file's date as its folder's walk read it, in the order of
// `files`; a file without one is asked of `modificationDate`.
std::optional<ReadResult> readFiles(const QList<QUrl>& files, const RecordsByFile& previous,
                                    const ParseFunction& parse,
                                    const ModificationDateFunction& modificationDate,
                                    const std::function<bool()>& stopped,
                                    const QList<std::optional<Date>>* knownDates = nullptr);

// The font files of the sources, each once where it is first met, with the dates their walk read.
struct ScannedFiles {
    QList<QUrl> files;
    QList<std::optional<Date>> dates;
    qint64 undecodable = 0;
    QList<std::pair<QUrl, LibraryFiles::UndecodableFiles>> undecodableBySource;
    LibraryFiles::UnreadableItems unreadable;
};
// Nothing when stopped on the way.
std::optional<ScannedFiles> scanSources(const QList<QUrl>& sources,
                                        const std::function<bool()>& stopped);

// `records` split into those of files inside `heldSources` (second) and the others (first), each
// in their order.
std::pair<QList<Font>, QList<Font>> splitHeld(const QList<Font>& records,
                                              const QList<QUrl>& heldSources);

// Whether a walk found exactly the files of `records` (the parser's records of each file
// together), in their order, each with the modification date that its records carry: a rebuild
// over that walk reuses every record as it stands.
bool walkConfirms(const QList<Font>& records, const ScannedFiles& scanned);

// Nothing when `cancelled` was set before the work was done.
std::optional<Output> run(const Input& input, const ParseFunction& parse,
                          const ModificationDateFunction& modificationDate,
                          const std::shared_ptr<std::atomic<bool>>& cancelled);
// The same over files already scanned (`input.sources` is not read), so that a caller can walk
// the folders while it reads the records to reuse.
std::optional<Output> run(const Input& input, const ScannedFiles& scanned,
                          const ParseFunction& parse,
                          const ModificationDateFunction& modificationDate,
                          const std::shared_ptr<std::atomic<bool>>& cancelled);

// The system's fonts: every font file in the folders, except below `excludedFolders`, with the
// modification date of every folder walked, by which a later start sees whether anything changed.
struct SystemScanOutput {
    QList<Font> records;
    QHash<QString, Date> folderDates;
    qint64 filesReused = 0;
    qint64 filesParsed = 0;
};
std::optional<SystemScanOutput>
scanSystemFonts(const QStringList& folders, const QStringList& excludedFolders,
                const RecordsByFile& previous, const ParseFunction& parse,
                const ModificationDateFunction& modificationDate,
                const std::shared_ptr<std::atomic<bool>>& cancelled);
// The modification dates of the folders and every folder below them (same exclusions).
QHash<QString, Date> systemFolderDates(const QStringList& folders,
                                       const QStringList& excludedFolders);

// The lookup tables the model keeps beside its font lists.
struct Indexes {
    // Collection files to their faces.
    QHash<QUrl, QList<Font>> collectionFaces;
    // File URL to the positions of all its faces in the list the tables were made from: a list
    // of records per file would hold every record of the library once more.
    QHash<QUrl, QList<qsizetype>> facesByFile;
};
// Over `fonts` in their order (a later face of a file joins the file's list).
Indexes buildIndexes(const QList<Font>& fonts);

// Collection files ("ttc", "otc") to their faces, each PostScript name once per file.
QHash<QUrl, QList<Font>> collectionFaces(const QList<Font>& fonts);

// For every folder that is a source or lies below one: the number of distinct family names of
// the fonts in it or anywhere below it. Keys are paths without a trailing "/".
QHash<QString, qint64> folderFamilyCounts(const QList<Font>& fonts, const QList<QUrl>& sources);

// Splits a list in scan order into first copies and later copies of each face (FaceKey).
void setAsideDuplicates(const QList<Font>& ordered, QList<Font>& fonts, QList<Font>& duplicates);

// The library's two lists from the parser's records in scan order: later copies of a face set
// aside, families harmonised over both lists together and the user's categories applied.
struct Arranged {
    QList<Font> fonts;
    QList<Font> duplicates;
};
Arranged arrange(const QList<Font>& records, const CategoryOverrideMap& overrides);
// The same in its two steps: the later copies set aside, then the families harmonised and the
// user's categories applied. The second step keeps the faces of both lists in their order and
// changes their categories only.
Arranged setAsideCopies(const QList<Font>& records);
Arranged categorize(const Arranged& faces, const CategoryOverrideMap& overrides);

} // namespace vantyr::LibraryRebuild
