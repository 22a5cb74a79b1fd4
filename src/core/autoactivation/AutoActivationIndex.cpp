#include "autoactivation/AutoActivationIndex.h"

#include "duplicates/DuplicateCopy.h"
#include "platform/FileURL.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <unistd.h>

namespace vantyr {

namespace {

// Texts below U+0300 hold no combining marks and are composed already; most names are.
QString composed(QString text)
{
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() >= 0x300) {
            return text.normalized(QString::NormalizationForm_C);
        }
    }
    return text;
}

struct Candidate {
    const Font* font = nullptr;
    DuplicateCopy copy;
    bool isVariable = false;
};

// A static font before a variable one, whatever the marks; then the duplicate clean-up's order.
bool ranksBefore(const Candidate& a, const Candidate& b)
{
    if (a.isVariable != b.isVariable) {
        return !a.isVariable;
    }
    return DuplicateCopy::keepOrder(a.copy, b.copy);
}

QList<AutoActivationIndex::Entry> entriesOf(QList<int> group, const QList<Candidate>& candidates)
{
    if (group.size() > 1) {
        std::stable_sort(group.begin(), group.end(), [&candidates](int a, int b) {
            return ranksBefore(candidates[a], candidates[b]);
        });
    }
    QList<AutoActivationIndex::Entry> entries;
    entries.reserve(group.size());
    for (const int i : std::as_const(group)) {
        const Font& font = *candidates[i].font;
        const bool seen = std::any_of(entries.cbegin(), entries.cend(),
                                      [&font](const auto& e) { return e.url == font.fileURL; });
        if (!seen) {
            entries.append({font.fileURL, font.familyName + QLatin1Char(' ') + font.styleName,
                            font.familyName});
        }
    }
    return entries;
}

void addToGroup(QHash<QString, QList<int>>& groups, const QString& key, int index)
{
    if (!key.isEmpty()) {
        groups[key].append(index);
    }
}

bool fileExists(const QUrl& url)
{
    return ::access(QFile::encodeName(FileURL::path(url)).constData(), F_OK) == 0;
}

} // namespace

bool AutoActivationIndex::Entry::operator==(const Entry& other) const
{
    return url == other.url && composed(name) == composed(other.name) &&
           composed(family) == composed(other.family);
}

QString AutoActivationIndex::Request::displayName() const
{
    if (name) {
        return *name;
    }
    QStringList parts;
    if (family) {
        parts << *family;
    }
    if (face) {
        parts << *face;
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> AutoActivationIndex::Request::attributeString(const QVariantMap& attributes,
                                                                     const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    QString text = it->toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

AutoActivationIndex::Request
AutoActivationIndex::Request::fromAttributes(const QVariantMap& attributes)
{
    return Request{attributeString(attributes, QStringLiteral("name")),
                   attributeString(attributes, QStringLiteral("family")),
                   attributeString(attributes, QStringLiteral("face"))};
}

QString AutoActivationIndex::normalizedKey(const QString& text)
{
    return composed(text.trimmed().toLower());
}

QString AutoActivationIndex::familyFaceKey(const QString& family, const QString& face)
{
    const QString familyKey = normalizedKey(family);
    if (familyKey.isEmpty()) {
        return {};
    }
    return familyKey + QChar(0) + normalizedKey(face);
}

const AutoActivationIndex& AutoActivationIndex::empty()
{
    static const AutoActivationIndex index;
    return index;
}

AutoActivationIndex AutoActivationIndex::build(const QList<Font>& fonts,
                                               const QSet<QString>& markedPaths,
                                               const QList<QUrl>& managedFolders)
{
    QStringList prefixes;
    for (const QUrl& folder : managedFolders) {
        QString path = composed(QDir::cleanPath(FileURL::path(folder)));
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        prefixes << path;
    }
    QSet<QString> marked;
    marked.reserve(markedPaths.size());
    for (const QString& path : markedPaths) {
        marked.insert(composed(path));
    }

    QList<Candidate> candidates;
    candidates.reserve(fonts.size());
    QHash<QString, QList<int>> postScriptGroups;
    QHash<QString, QList<int>> fullNameGroups;
    QHash<QString, QList<int>> familyFaceGroups;
    // Family -> face (normalised PostScript name, ordered) -> candidates.
    QHash<QString, QMap<QString, QList<int>>> familyGroups;
    for (const Font& font : fonts) {
        if (font.postScriptName.isEmpty()) {
            continue;
        }
        Candidate candidate;
        candidate.font = &font;
        candidate.isVariable = font.variationAxes && !font.variationAxes->isEmpty();
        candidate.copy.url = font.fileURL;
        candidate.copy.modified = font.fileModificationDate;
        const QString path = composed(FileURL::path(font.fileURL));
        candidate.copy.isMarked = marked.contains(path);
        const QString standardized = composed(QDir::cleanPath(FileURL::path(font.fileURL)));
        candidate.copy.isManagedCopy =
            std::any_of(prefixes.cbegin(), prefixes.cend(),
                        [&standardized](const QString& p) { return standardized.startsWith(p); });
        const int index = int(candidates.size());
        candidates.append(std::move(candidate));

        const QString postScriptKey = normalizedKey(font.postScriptName);
        addToGroup(postScriptGroups, postScriptKey, index);
        addToGroup(fullNameGroups,
                   normalizedKey(font.familyName + QLatin1Char(' ') + font.styleName), index);
        addToGroup(familyFaceGroups, familyFaceKey(font.familyName, font.styleName), index);
        const QString familyKey = normalizedKey(font.familyName);
        if (!familyKey.isEmpty()) {
            // A PostScript name of blanks only is a face of its own here, sorted first.
            familyGroups[familyKey][postScriptKey].append(index);
        }
    }

    AutoActivationIndex index;
    const auto fill = [&candidates](const QHash<QString, QList<int>>& groups,
                                    QHash<QString, QList<Entry>>& map) {
        map.reserve(groups.size());
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            map.insert(it.key(), entriesOf(it.value(), candidates));
        }
    };
    fill(postScriptGroups, index.byPostScript);
    fill(fullNameGroups, index.byFullName);
    fill(familyFaceGroups, index.byFamilyFace);
    index.byFamily.reserve(familyGroups.size());
    for (auto family = familyGroups.cbegin(); family != familyGroups.cend(); ++family) {
        QList<QList<Entry>> faces;
        faces.reserve(family.value().size());
        for (const QList<int>& face : family.value()) {
            faces.append(entriesOf(face, candidates));
        }
        index.byFamily.insert(family.key(), std::move(faces));
    }
    return index;
}

std::optional<AutoActivationIndex::Entry>
AutoActivationIndex::firstExistingEntry(const QList<Entry>* entries)
{
    if (!entries) {
        return std::nullopt;
    }
    for (const Entry& entry : *entries) {
        if (fileExists(entry.url)) {
            return entry;
        }
    }
    return std::nullopt;
}

QList<AutoActivationIndex::Entry> AutoActivationIndex::wholeFamilyEntries(const QString& key) const
{
    const auto family = byFamily.constFind(key);
    if (family == byFamily.constEnd()) {
        return {};
    }
    QList<Entry> answer;
    for (const QList<Entry>& face : *family) {
        const std::optional<Entry> entry = firstExistingEntry(&face);
        if (!entry) {
            continue;
        }
        const bool seen = std::any_of(answer.cbegin(), answer.cend(),
                                      [&entry](const Entry& e) { return e.url == entry->url; });
        if (!seen) {
            answer.append(*entry);
        }
    }
    return answer;
}

QList<AutoActivationIndex::Entry> AutoActivationIndex::resolve(const Request& request) const
{
    const auto lookUp = [](const QHash<QString, QList<Entry>>& map, const QString& key) {
        const auto it = map.constFind(key);
        return it == map.constEnd() ? nullptr : &*it;
    };
    if (request.name) {
        const QString key = normalizedKey(*request.name);
        if (!key.isEmpty()) {
            std::optional<Entry> entry = firstExistingEntry(lookUp(byPostScript, key));
            if (!entry) {
                entry = firstExistingEntry(lookUp(byFullName, key));
            }
            if (entry) {
                return {*entry};
            }
            // A program may ask for a family by its name alone.
            QList<Entry> family = wholeFamilyEntries(key);
            if (!family.isEmpty()) {
                return family;
            }
        }
    }
    if (!request.family) {
        return {};
    }
    const QString familyKey = normalizedKey(*request.family);
    if (familyKey.isEmpty()) {
        return {};
    }
    if (request.face && !normalizedKey(*request.face).isEmpty()) {
        // A request that names a face never falls back to the whole family.
        const std::optional<Entry> entry =
            firstExistingEntry(lookUp(byFamilyFace, familyFaceKey(*request.family, *request.face)));
        return entry ? QList<Entry>{*entry} : QList<Entry>{};
    }
    return wholeFamilyEntries(familyKey);
}

} // namespace vantyr
