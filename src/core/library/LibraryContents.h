#pragma once

#include "fonts/Font.h"
#include "library/LatestJob.h"
#include "library/LibraryRebuild.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace vantyr {

// The fonts a library knows: those of its sources as the last rebuild left them (one record per
// face, later copies set aside as duplicates), those of the system's font folders, and
// the lookup tables beside them. The tables are only ever replaced together with the lists they
// index, so a lookup always agrees with the lists.
class LibraryContents {
public:
    const QList<Font>& libraryFonts() const { return m_library; }
    const QList<Font>& duplicates() const { return m_duplicates; }
    const QList<Font>& systemFonts() const { return m_system; }
    // File URL to the first face of that file in the library (duplicates included). Made when
    // first asked for after a change: few need it, and on a large library it is megabytes.
    const QHash<QUrl, Font>& fontsByURL() const;
    // Collection files of the library to their faces.
    const QHash<QUrl, QList<Font>>& collectionFaces() const { return m_indexes.collectionFaces; }
    // Folder path (no trailing "/") to the number of distinct families in it or below it.
    const QHash<QString, qint64>& folderCounts() const { return m_folderCounts; }

    // A finished rebuild: its lists, the tables made from fonts + duplicates, and the counts.
    void setLibrary(const LibraryRebuild::Output& output, const LibraryRebuild::Indexes& indexes,
                    const QHash<QString, qint64>& folderCounts);
    void setSystemFonts(const QList<Font>& fonts);
    // Makes the system fonts' tables again from the list.
    void reindexSystemFonts();
    // Gives every font of the family in every list and table the category.
    void setCategory(const QString& familyName, FontCategory category);

    // Every face of a file: the library's, else the system's; empty when neither has it.
    QList<Font> facesForFile(const QUrl& file) const;
    // The library's faces of a file (duplicates included).
    QList<Font> libraryFaces(const QUrl& file) const;
    // The fonts of the files: library order, then duplicates, then system fonts, each id once.
    QList<Font> fontsOfFiles(const QSet<QUrl>& files) const;
    QSet<QString> familiesOfFiles(const QSet<QUrl>& files) const;
    // The styles of a family: library fonts, then system fonts, each face (FaceKey) once, by
    // style name in the user's language.
    QList<Font> familyMembers(const QString& familyName) const;
    qint64 libraryFamilyCount() const;
    qint64 systemFamilyCount() const;
    // The number of families in a folder of a source; 0 for any other folder.
    qint64 folderFamilyCount(const QUrl& folder) const;

private:
    // The library's font at a position of fonts + duplicates, the list its tables index.
    const Font& libraryFontAt(qsizetype position) const
    {
        return position < m_library.size() ? m_library[position]
                                           : m_duplicates[position - m_library.size()];
    }

    QList<Font> m_library;
    QList<Font> m_duplicates;
    QList<Font> m_system;
    LibraryRebuild::Indexes m_indexes;
    mutable std::optional<QHash<QUrl, Font>> m_fontsByURL;
    // Positions in the system fonts.
    QHash<QUrl, QList<qsizetype>> m_systemFacesByFile;
    QHash<QString, qint64> m_folderCounts;
};

// How the last rebuild of a library went (for the log and for tests).
struct LibraryRebuildStats {
    qint64 filesFound = 0;
    qint64 filesReused = 0;
    qint64 filesParsed = 0;
    qint64 filesWithUndecodableNames = 0;
};

// The library's background reads: the rebuild of the sources, the scan of the system folders and
// the load of the shown list, each of which only the newest counts, with the parser's records that
// the next rebuild or scan reuses.
struct LibraryScans {
    bool isScanningLibrary = false;
    bool isScanningSystemFonts = false;
    bool isSystemFontsLoaded = false;
    // Raised by each published rebuild, so that the sidebar's folder tree is made again.
    int sourcesTreeVersion = 0;
    LibraryRebuildStats lastRebuildStats;
    // Per source folder path, how many font files with names that are not UTF-8 the user was
    // last told of.
    QHash<QString, qint64> toldUndecodable;
    // Per folder, how many font files this user may not read the user was last told of (-1 for
    // a folder that may not be opened).
    QHash<QString, qint64> toldUnreadable;

    LatestJob rebuild;
    // The parser's records of the last rebuild (mostly the library's own list, shared), grouped
    // by file only when the next rebuild reuses them. Until the first rebuild they come from the
    // font cache file.
    QList<Font> parsedRecords;
    bool parsedRecordsLoaded = false;
    // Records read elsewhere (the import reads every file it copies), in place of those held for
    // the same files, so that the next rebuild takes them as they are while their files are
    // unchanged. Until the first rebuild the records to reuse are the cache file's, and these
    // are left to be read again.
    void addParsedRecords(const QList<Font>& fonts);

    LatestJob systemScan;
    LibraryRebuild::RecordsByFile systemFontRecords;

    qint64 loadGeneration = 0;
};

} // namespace vantyr
