/*
 * Sorts the entries of an opened pack into fresh, existing and skipped, and finds the folders that
 * an earlier install left behind. The constructor does the sorting. The stale side is a chain of
 * free functions: staleFolderCandidates reads the disk, libraryFontsByPackFolder groups library
 * fonts under those folders, dropRenamedStaleFolders removes folders whose fonts live on under
 * another slug, and staleDisplayName makes the label. Both sides compare PostScript names only
 * through fontNameKey, so they agree on what counts as the same font.
 */
#include "packs/FontPackPlan.h"

#include "basics/FileURL.h"
#include "packs/FontPackInstaller.h"
#include "system/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vantyr {

namespace {

// Cleaned so that paths can be compared as text: "/packs//Inter/" and "/packs/Inter" come out the
// same.
QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(FileURL::path(url));
}

} // namespace

bool scalarLess(const QString& a, const QString& b)
{
    // UTF-16 order puts U+E000..U+FFFF before the supplementary planes; scalar order does not.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    // Example: U+FF21 sorts before U+1F600 here, while in UTF-16 the surrogate D83D of the latter
    // would come first. A name that is the beginning of another sorts before it.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString fontNameKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    // Walks whole scalars, so a character outside the basic plane is tested and appended in one
    // piece, not as two surrogates. A name made only of separators gives an empty key.
    for (const char32_t c : name.toLower().toUcs4()) {
        // isSpace covers every Unicode separator, the line ends and the ASCII controls of space.
        if (c == U'-' || c == U'_' || QChar::isSpace(c)) {
            continue;
        }
        key.append(QString::fromUcs4(&c, 1));
    }
    return key;
}

// One key per name, in the set's arbitrary order. Names that differ only in case or separators
// give the same key twice; the constructor collapses them by putting the list into a set.
QList<QString> fontNameKeys(const QSet<QString>& names)
{
    QList<QString> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.append(fontNameKey(name));
    }
    return keys;
}

FontPackPlan::FontPackPlan(const FontPackManifest& manifest,
                           const QSet<QString>& libraryPostScriptNames,
                           const std::optional<PackSlugFiles>& slugFiles)
    : manifest(manifest)
{
    const QList<QString> keyList = fontNameKeys(libraryPostScriptNames);
    const QSet<QString> libraryKeys(keyList.begin(), keyList.end());
    for (const FontPackEntry& entry : manifest.fonts) {
        // The install's own rules: what it would skip is shown as skipped, never counted.
        if (!isSafePackFolderName(entry.slug)) {
            skipped.append({entry, L("its folder name is not allowed")});
            continue;
        }
        if (slugFiles && slugFiles->withUnwritableNames.contains(entry.slug)) {
            skipped.append({entry, L("a file name in it is too long for the file system")});
            continue;
        }
        if (slugFiles && !slugFiles->withFiles.contains(entry.slug)) {
            skipped.append({entry, L("the pack holds no files for it")});
            continue;
        }
        const QList<FontPackFace> faces = entry.faces.value_or(QList<FontPackFace>());
        // Starts false for an entry without faces and for an empty library, so both end up in
        // `fresh`. Otherwise one missing face is enough: with "A-Regular" in the library and
        // "A-Bold" not, the entry is fresh.
        bool allPresent = !faces.isEmpty() && !libraryKeys.isEmpty();
        for (const FontPackFace& face : faces) {
            if (!allPresent) {
                break;
            }
            allPresent = libraryKeys.contains(fontNameKey(face.postScriptName));
        }
        (allPresent ? existing : fresh).append(entry);
    }
}

QStringList staleFolderCandidates(const std::optional<QString>& packId,
                                  const FontPackManifest& manifest, const QUrl& packsFolder)
{
    if (!packId || packId->isEmpty()) {
        return {};
    }
    const std::optional<QUrl> earlier = findPackInstall(*packId, packsFolder);
    if (!earlier) {
        return {};
    }
    const QString folder = FileURL::path(*earlier);
    QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    // Every slug of the manifest counts, also those of entries the plan skips: their earlier
    // folder is not offered for removal.
    QSet<QString> slugs;
    for (const FontPackEntry& entry : manifest.fonts) {
        slugs.insert(entry.slug);
    }
    QStringList candidates;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A name the installer would refuse is passed over as well, so only names that could be a
        // pack folder become candidates.
        if (!isSafePackFolderName(name) || slugs.contains(name)) {
            continue;
        }
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // isDir() follows links, so the second test is needed to keep a link to a folder out of
        // the list.
        if (info.isDir() && !info.isSymLink()) {
            candidates.append(name);
        }
    }
    std::sort(candidates.begin(), candidates.end(), scalarLess);
    return candidates;
}

FontsByPackFolder libraryFontsByPackFolder(const QStringList& candidates,
                                           const std::optional<QUrl>& earlierInstall,
                                           const QList<Font>& libraryFonts,
                                           const QList<Font>& duplicateFonts)
{
    FontsByPackFolder result;
    if (!earlierInstall || candidates.isEmpty()) {
        return result;
    }
    const QSet<QString> wanted(candidates.begin(), candidates.end());
    // The closing slash keeps siblings apart: without it "/packs/Inter" would also match
    // "/packs/InterOld/a.ttf".
    const QString prefix = standardizedPath(*earlierInstall) + QLatin1Char('/');
    const auto collect = [&](const QList<Font>& fonts) {
        for (const Font& font : fonts) {
            const QString path = standardizedPath(font.fileURL);
            if (!path.startsWith(prefix)) {
                continue;
            }
            const QString rest = path.mid(prefix.size());
            // The first part below the install is the candidate folder, however deep the font
            // lies: "Inter/static/a.ttf" gives "Inter".
            const QString key = rest.section(QLatin1Char('/'), 0, 0);
            if (wanted.contains(key)) {
                result[key].append(font);
            }
        }
    };
    collect(libraryFonts);
    collect(duplicateFonts);
    return result;
}

QStringList dropRenamedStaleFolders(const QStringList& candidates,
                                    const QHash<QString, QStringList>& postScriptNamesByFolder,
                                    const FontPackManifest& manifest)
{
    QSet<QString> packKeys;
    for (const FontPackEntry& entry : manifest.fonts) {
        for (const FontPackFace& face : entry.faces.value_or(QList<FontPackFace>())) {
            packKeys.insert(fontNameKey(face.postScriptName));
        }
    }
    QStringList stale;
    for (const QString& candidate : candidates) {
        // A folder without known names gives an empty list and therefore stays stale. One shared
        // name is enough to keep a folder: if "Inter" held "Inter-Bold" and the new pack lists
        // that face under "InterNew", "Inter" is dropped from the result.
        const QStringList names = postScriptNamesByFolder.value(candidate);
        const bool carriedOn = std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return packKeys.contains(fontNameKey(name));
        });
        if (!carriedOn) {
            stale.append(candidate);
        }
    }
    return stale;
}

QString staleDisplayName(const QString& folder, const FontsByPackFolder& fontsByFolder)
{
    const QList<Font> fonts = fontsByFolder.value(folder);
    if (fonts.isEmpty()) {
        return folder;
    }
    QStringList families;
    QSet<QString> seen;
    for (const Font& font : fonts) {
        // Each family is named once, however many styles of it the folder holds.
        if (!seen.contains(font.familyName)) {
            seen.insert(font.familyName);
            families.append(font.familyName);
        }
    }
    std::sort(families.begin(), families.end(), scalarLess);
    return families.join(QStringLiteral(", "));
}

} // namespace vantyr
