/*
 * Answers lookups by file, family and folder over three font lists: library, duplicates and
 * system. Library positions run through m_library and on into m_duplicates, while system positions
 * count in m_system alone. setLibrary() and setSystemFonts() replace lists together with their
 * tables; setCategory() edits records in place, which leaves positions valid.
 * LibraryScans::addParsedRecords() works apart from these lists, on the parser records kept for
 * the next rebuild.
 */
#include "library/LibraryContents.h"

#include "basics/FileURL.h"

#include <QCollator>
#include <algorithm>

namespace vantyr {

namespace {

// Names are compared exactly, so two spellings that differ only in case count as two families.
qint64 distinctFamilies(const QList<Font>& fonts)
{
    QSet<QString> names;
    for (const Font& font : fonts) {
        names.insert(font.familyName);
    }
    return names.size();
}

} // namespace

// The output and indexes must belong together: libraryFontAt() applies the tables' positions to
// these lists without a range check of its own.
void LibraryContents::setLibrary(const LibraryRebuild::Output& output,
                                 const LibraryRebuild::Indexes& indexes,
                                 const QHash<QString, qint64>& folderCounts)
{
    m_library = output.fonts;
    m_duplicates = output.duplicates;
    m_indexes = indexes;
    m_fontsByURL.reset();
    m_folderCounts = folderCounts;
}

void LibraryContents::setSystemFonts(const QList<Font>& fonts)
{
    m_system = fonts;
    reindexSystemFonts();
}

void LibraryContents::reindexSystemFonts()
{
    m_systemFacesByFile = LibraryRebuild::buildIndexes(m_system).facesByFile;
}

void LibraryContents::setCategory(const QString& familyName, FontCategory category)
{
    for (QList<Font>* list : {&m_library, &m_duplicates, &m_system}) {
        for (Font& font : *list) {
            if (font.familyName == familyName) {
                font.category = category;
            }
        }
    }
    // The tables of faces by file hold positions in the lists changed above; the collections'
    // copies are changed where they are, which at 20,000 faces costs a pass instead of building
    // the tables again on the main thread. The first faces are made again when next asked for.
    QHash<QUrl, QList<Font>>& collections = m_indexes.collectionFaces;
    for (auto it = collections.begin(); it != collections.end(); ++it) {
        // Read through a const reference first: a mutable loop over it.value() would detach a
        // shared list, copying even a collection without this family.
        const QList<Font>& faces = std::as_const(it.value());
        if (std::any_of(faces.cbegin(), faces.cend(),
                        [&](const Font& font) { return font.familyName == familyName; })) {
            for (Font& font : it.value()) {
                if (font.familyName == familyName) {
                    font.category = category;
                }
            }
        }
    }
    m_fontsByURL.reset();
}

// The returned reference holds until setLibrary() or setCategory() resets the map.
const QHash<QUrl, Font>& LibraryContents::fontsByURL() const
{
    if (!m_fontsByURL) {
        QHash<QUrl, Font> first;
        first.reserve(m_indexes.facesByFile.size());
        for (auto it = m_indexes.facesByFile.cbegin(); it != m_indexes.facesByFile.cend(); ++it) {
            // Needs at least one position per file, as first() requires. With 3 library fonts,
            // position 4 reads m_duplicates[1].
            first.insert(it.key(), libraryFontAt(it.value().first()));
        }
        m_fontsByURL = std::move(first);
    }
    return *m_fontsByURL;
}

QList<Font> LibraryContents::libraryFaces(const QUrl& file) const
{
    QList<Font> faces;
    for (const qsizetype position : m_indexes.facesByFile.value(file)) {
        faces.append(libraryFontAt(position));
    }
    return faces;
}

QList<Font> LibraryContents::facesForFile(const QUrl& file) const
{
    // The two sources are never mixed: a file the library knows gives no system faces.
    if (m_indexes.facesByFile.contains(file)) {
        return libraryFaces(file);
    }
    QList<Font> faces;
    for (const qsizetype position : m_systemFacesByFile.value(file)) {
        faces.append(m_system[position]);
    }
    return faces;
}

QList<Font> LibraryContents::fontsOfFiles(const QSet<QUrl>& files) const
{
    // In library order (duplicates and system fonts after), so that the list is stable.
    QList<Font> shown;
    QSet<QString> ids;
    for (const QList<Font>* list : {&m_library, &m_duplicates, &m_system}) {
        for (const Font& font : *list) {
            if (files.contains(font.fileURL)) {
                const QString id = font.id();
                // The first record with an id wins, so a library font hides a duplicate or system
                // font with the same id.
                if (!ids.contains(id)) {
                    ids.insert(id);
                    shown.append(font);
                }
            }
        }
    }
    return shown;
}

QSet<QString> LibraryContents::familiesOfFiles(const QSet<QUrl>& files) const
{
    QSet<QString> names;
    for (const QUrl& url : files) {
        // Going through facesForFile() means system families count only for files the library
        // lacks.
        for (const Font& font : facesForFile(url)) {
            names.insert(font.familyName);
        }
    }
    return names;
}

QList<Font> LibraryContents::familyMembers(const QString& familyName) const
{
    QList<Font> members;
    QSet<FaceKey> taken;
    // m_duplicates is not searched; the library comes first, so its record is kept when a system
    // font has the same key.
    for (const QList<Font>* list : {&m_library, &m_system}) {
        for (const Font& font : *list) {
            if (font.familyName != familyName) {
                continue;
            }
            FaceKey key = FaceKey::of(font);
            if (!taken.contains(key)) {
                taken.insert(std::move(key));
                members.append(font);
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so styles that compare equal, such as "Bold" and "bold", keep library fonts before
    // system ones.
    std::stable_sort(members.begin(), members.end(), [&collator](const Font& a, const Font& b) {
        return collator.compare(a.styleName, b.styleName) < 0;
    });
    return members;
}

qint64 LibraryContents::libraryFamilyCount() const
{
    return distinctFamilies(m_library);
}

qint64 LibraryContents::systemFamilyCount() const
{
    return distinctFamilies(m_system);
}

qint64 LibraryContents::folderFamilyCount(const QUrl& folder) const
{
    QString path = FileURL::path(folder);
    // "/fonts/" is looked up as "/fonts", while the root "/" has size 1 and stays whole.
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return m_folderCounts.value(path, 0);
}

void LibraryScans::addParsedRecords(const QList<Font>& fonts)
{
    if (!parsedRecordsLoaded || fonts.isEmpty()) {
        return;
    }
    QSet<QUrl> files;
    for (const Font& font : fonts) {
        files.insert(font.fileURL);
    }
    // Matches by file, not by face: if a file held with 3 faces is now read with 2, all 3 old
    // records go before the 2 are appended.
    const auto isReplaced = [&files](const Font& font) { return files.contains(font.fileURL); };
    // The list is mostly shared with the library's: it is copied only when a record goes.
    if (std::any_of(parsedRecords.cbegin(), parsedRecords.cend(), isReplaced)) {
        parsedRecords.removeIf(isReplaced);
    }
    parsedRecords.append(fonts);
}

} // namespace vantyr
