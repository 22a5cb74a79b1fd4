/*
 * Turns a list of fonts into lookup maps and answers a program's font request with the files to
 * serve. build() works out each font's keys in parallel, then fills the maps by PostScript name,
 * full name, family with face, and family, ranking the copies under a key so that the preferred
 * one comes first. resolve() normalizes the request with the same key functions, tries the maps in
 * a fixed order and takes the first copy whose file still exists. LazyAutoActivationIndex puts the
 * build off until the first get() and guards it with a mutex.
 */
#include "autoactivation/AutoActivationIndex.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "duplicates/DuplicateCopy.h"

#include <QDir>
#include <QFile>
#include <QStringBuilder>
#include <algorithm>
#include <optional>
#include <unistd.h>
#include <vector>

namespace vantyr {

namespace {

// Texts below U+0300 hold no combining marks and are composed already; most names are.
QString composed(QString text)
{
    // The test is coarse: Greek or Chinese text also passes U+0300 and is normalized, which costs
    // time but changes no result. An "e" followed by U+0301 becomes the single character U+00E9.
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() >= 0x300) {
            return text.normalized(QString::NormalizationForm_C);
        }
    }
    return text;
}

// One font during the build. The copy and isVariable serve the ranking only; what ends up in the
// maps is the entry.
struct Candidate {
    DuplicateCopy copy;
    bool isVariable = false;
    // Made once; every list that holds the font shares it.
    AutoActivationIndex::Entry entry;
    // Normalized. Fonts of one family with equal keys here are copies of the same face.
    QString postScriptKey;
};

// A static font before a variable one, whatever the marks; then the duplicate clean-up's order.
bool ranksBefore(const Candidate& a, const Candidate& b)
{
    if (a.isVariable != b.isVariable) {
        return !a.isVariable;
    }
    return DuplicateCopy::keepOrder(a.copy, b.copy);
}

// Takes indexes into candidates and returns their entries, best first, with each file listed once.
// The sort is stable, so copies that rank equal keep their input order; of two fonts in one file,
// the better-ranked entry stays.
QList<AutoActivationIndex::Entry> entriesOf(QList<int> group, const QList<Candidate>& candidates)
{
    if (group.size() == 1) {
        return {candidates[group.first()].entry};
    }
    std::stable_sort(group.begin(), group.end(), [&candidates](int a, int b) {
        return ranksBefore(candidates[a], candidates[b]);
    });
    QList<AutoActivationIndex::Entry> entries;
    entries.reserve(group.size());
    for (const int i : std::as_const(group)) {
        const AutoActivationIndex::Entry& entry = candidates[i].entry;
        const bool seen = std::any_of(entries.cbegin(), entries.cend(),
                                      [&entry](const auto& e) { return e.url == entry.url; });
        if (!seen) {
            entries.append(entry);
        }
    }
    return entries;
}

// Builds one map in place. Nearly every key has one font, which needs no ranking, so the
// candidates of a key are remembered only once it has a second one.
struct Grouping {
    // Until rank() has run, a key with several fonts holds them here in input order, possibly with
    // the same file twice.
    QHash<QString, QList<AutoActivationIndex::Entry>>& map;
    QHash<QString, int> firstCandidate;
    QHash<QString, QList<int>> shared;

    // For a key met at candidates 3, 7 and 9, the first call only notes 3, the second starts the
    // shared list as {3, 7} and the third appends 9.
    void add(const QString& key, int index, const QList<Candidate>& candidates)
    {
        // Fonts without a usable key stay out of the map, so they are not gathered under a blank
        // name.
        if (key.isEmpty()) {
            return;
        }
        QList<AutoActivationIndex::Entry>& entries = map[key];
        entries.append(candidates[index].entry);
        if (entries.size() == 1) {
            firstCandidate.insert(key, index);
        } else if (entries.size() == 2) {
            shared.insert(key, {firstCandidate.value(key), index});
        } else {
            shared[key].append(index);
        }
    }

    // Has to run after the last add(): it replaces the list of each shared key with the ranked
    // one. Keys with a single font are already final.
    void rank(const QList<Candidate>& candidates)
    {
        for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
            map[it.key()] = entriesOf(it.value(), candidates);
        }
    }
};

// Asks only whether the path exists, not whether it can be read. access() follows symbolic links,
// so a link whose target is gone counts as missing.
bool fileExists(const QUrl& url)
{
    return ::access(QFile::encodeName(FileURL::path(url)).constData(), F_OK) == 0;
}

} // namespace

bool AutoActivationIndex::Entry::operator==(const Entry& other) const
{
    // Names that differ only in their Unicode form count as equal; the URL has to match exactly.
    return url == other.url && composed(name) == composed(other.name) &&
           composed(family) == composed(other.family);
}

QString AutoActivationIndex::Request::displayName() const
{
    // A name stands alone, even when family and face are given too. Without one, "Arial" and
    // "Bold" give "Arial Bold", and a request with no fields gives an empty text.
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
    // Missing, not text and empty all become "not given". A text of blanks passes, which is why
    // resolve() still tests the normalized keys.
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

// Stored names and requested names both pass through here, so the two sides change together. "
// Helvetica NEUE " becomes "helvetica neue"; blanks inside the text are kept.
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
    // The null character keeps the parts apart: "ab" with "c" and "a" with "bc" give different
    // keys. build() puts the same key together itself, so both places must keep the same form.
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
        // The closing slash limits the match to whole folder names: "/data/Fonts/" does not match
        // "/data/Fonts2/a.ttf". cleanPath() leaves a slash at the end only for the root.
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        prefixes << path;
    }
    // Composed like the font paths below, since the set lookup compares character by character.
    QSet<QString> marked;
    marked.reserve(markedPaths.size());
    for (const QString& path : markedPaths) {
        marked.insert(composed(path));
    }

    // The texts of every font are worked out on all cores; the maps are then filled in input
    // order on this thread, which keeps every list's order what one pass would give.
    struct Prepared {
        Candidate candidate;
        QString fullNameKey;
        QString familyKey;
        QString familyFaceKey;
    };
    // One slot per font, at the font's own index. Each range writes only its own slots, so no lock
    // is needed and the input order survives.
    std::vector<std::optional<Prepared>> prepared(size_t(fonts.size()));
    tasks::parallelFor(fonts.size(), 512, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const Font& font = fonts[i];
            // The slot stays empty, so a font without a PostScript name enters none of the maps,
            // not even the one by family.
            if (font.postScriptName.isEmpty()) {
                continue;
            }
            Prepared p;
            Candidate& candidate = p.candidate;
            candidate.isVariable = font.variationAxes && !font.variationAxes->isEmpty();
            candidate.copy.url = font.fileURL;
            candidate.copy.modified = font.fileModificationDate;
            const QString path = composed(FileURL::path(font.fileURL));
            candidate.copy.isMarked = !marked.isEmpty() && marked.contains(path);
            if (!prefixes.isEmpty()) {
                // cleanPath() runs only for paths that may need it. "/." covers "." and ".."
                // segments, and also hidden folders such as "/home/a/.fonts", for which the call
                // is merely superfluous.
                const bool clean =
                    !path.contains(QLatin1String("/.")) && !path.contains(QLatin1String("//"));
                const QString standardized = clean ? path : QDir::cleanPath(path);
                candidate.copy.isManagedCopy = std::any_of(
                    prefixes.cbegin(), prefixes.cend(), [&standardized](const QString& prefix) {
                        return standardized.startsWith(prefix);
                    });
            }
            // Built at their size (kept for every font, they would otherwise carry the room
            // that appending leaves).
            const QString fullName = font.familyName % QLatin1Char(' ') % font.styleName;
            candidate.entry = Entry{font.fileURL, fullName, font.familyName};
            candidate.postScriptKey = normalizedKey(font.postScriptName);
            p.fullNameKey = normalizedKey(fullName);
            p.familyKey = normalizedKey(font.familyName);
            if (!p.familyKey.isEmpty()) {
                // The same key as familyFaceKey() gives, without normalizing the family a second
                // time.
                p.familyFaceKey = p.familyKey % QChar(0) % normalizedKey(font.styleName);
            }
            prepared[size_t(i)] = std::move(p);
        }
    });

    QList<Candidate> candidates;
    candidates.reserve(fonts.size());
    // Runs parallel to candidates: position n is the same font in both. The pointers lead into
    // prepared, which must therefore neither be resized nor go away before the maps are filled.
    std::vector<const Prepared*> keys;
    keys.reserve(prepared.size());
    for (std::optional<Prepared>& p : prepared) {
        if (p) {
            // Copied and not moved, because the map by PostScript name still reads the key from
            // this candidate through keys.
            candidates.append(p->candidate);
            keys.push_back(&*p);
        }
    }

    // Each map is filled in input order by a thread of its own.
    AutoActivationIndex index;
    // Fills one map from the key that keyOf picks. The position in keys is passed on as the
    // candidate's index, which holds because both lists have the same order.
    const auto fillMap = [&](QHash<QString, QList<Entry>>& map, auto keyOf) {
        Grouping grouping{map, {}, {}};
        map.reserve(candidates.size());
        grouping.firstCandidate.reserve(candidates.size());
        for (int at = 0; at < int(keys.size()); ++at) {
            grouping.add(keyOf(*keys[size_t(at)]), at, candidates);
        }
        grouping.rank(candidates);
    };
    const auto fillFamilies = [&] {
        QHash<QString, QList<int>> familyGroups;
        for (int at = 0; at < int(keys.size()); ++at) {
            if (!keys[size_t(at)]->familyKey.isEmpty()) {
                familyGroups[keys[size_t(at)]->familyKey].append(at);
            }
        }
        index.byFamily.reserve(familyGroups.size());
        for (auto family = familyGroups.cbegin(); family != familyGroups.cend(); ++family) {
            // Faces are the family's PostScript names in ascending order (a name of blanks only
            // is a face of its own, sorted first); each face keeps the fonts' input order.
            QList<int> members = family.value();
            // Sorting brings copies of a face together. With a bold at 0 and 2 and a regular at 1,
            // the members become 0, 2, 1, and the loop below cuts them into the faces {0, 2} and
            // {1}.
            std::stable_sort(members.begin(), members.end(), [&candidates](int a, int b) {
                return candidates[a].postScriptKey < candidates[b].postScriptKey;
            });
            QList<QList<Entry>> faces;
            for (qsizetype first = 0; first < members.size();) {
                qsizetype last = first + 1;
                while (last < members.size() && candidates[members[last]].postScriptKey ==
                                                    candidates[members[first]].postScriptKey) {
                    ++last;
                }
                faces.append(entriesOf(members.mid(first, last - first), candidates));
                first = last;
            }
            index.byFamily.insert(family.key(), std::move(faces));
        }
    };
    // The parts share candidates and keys for reading only, and each writes a different map of the
    // index, so they need no lock among themselves. A new part needs its own case and a higher
    // count here.
    tasks::parallelFor(4, 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype part = begin; part < end; ++part) {
            switch (part) {
            case 0:
                fillMap(index.byPostScript,
                        [](const Prepared& p) { return p.candidate.postScriptKey; });
                break;
            case 1:
                fillMap(index.byFullName, [](const Prepared& p) { return p.fullNameKey; });
                break;
            case 2:
                fillMap(index.byFamilyFace, [](const Prepared& p) { return p.familyFaceKey; });
                break;
            default:
                fillFamilies();
                break;
            }
        }
    });
    return index;
}

// A null list means that the key was not in the map. The lists are ranked, so when the best copy
// has been deleted since the build, the next one that exists is served.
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

// Gives one copy per face, in the order of the PostScript names, and leaves out faces with no file
// left. Four faces in one collection file give a single entry, named after the first of them.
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

// A name is tried as PostScript name, then full name, then family. If none has an existing file,
// the family and face of the same request are tried, so a wrong name does not spoil an otherwise
// good request.
QList<AutoActivationIndex::Entry> AutoActivationIndex::resolve(const Request& request) const
{
    // The pointer leads into the map itself, which avoids copying the list; it stays valid because
    // resolve() does not change the index.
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
    // A face of blanks counts as none and leads to the whole family.
    if (request.face && !normalizedKey(*request.face).isEmpty()) {
        // A request that names a face never falls back to the whole family.
        const std::optional<Entry> entry =
            firstExistingEntry(lookUp(byFamilyFace, familyFaceKey(*request.family, *request.face)));
        return entry ? QList<Entry>{*entry} : QList<Entry>{};
    }
    return wholeFamilyEntries(familyKey);
}

LazyAutoActivationIndex::LazyAutoActivationIndex()
{
    // One state, already marked as built and holding an empty index, serves all
    // default-constructed objects, so get() never looks for a build function there.
    static const std::shared_ptr<State> none = [] {
        auto state = std::make_shared<State>();
        state->built = true;
        return state;
    }();
    m_state = none;
}

// The function is kept until the first get(), which calls it without a test, so it must not be
// empty.
LazyAutoActivationIndex::LazyAutoActivationIndex(std::function<AutoActivationIndex()> build)
    : m_state(std::make_shared<State>())
{
    m_state->build = std::move(build);
}

LazyAutoActivationIndex::LazyAutoActivationIndex(AutoActivationIndex built)
    : m_state(std::make_shared<State>())
{
    m_state->index = std::move(built);
    m_state->built = true;
}

const AutoActivationIndex& LazyAutoActivationIndex::get() const
{
    // Held during the build, so other threads wait and the function runs once. The function must
    // not call get() on the same object, as that call could not finish. If it throws, built stays
    // false and the next call tries again.
    QMutexLocker locker(&m_state->lock);
    if (!m_state->built) {
        m_state->index = m_state->build();
        m_state->built = true;
        // What it was made from is let go: the index holds what it needs of it.
        m_state->build = {};
    }
    // The reference outlives the lock: once built is set, the index is not written again. It is
    // valid as long as the state exists.
    return m_state->index;
}

bool LazyAutoActivationIndex::isBuilt() const
{
    // While another thread is inside get() building the index, this waits for it and then answers
    // true.
    QMutexLocker locker(&m_state->lock);
    return m_state->built;
}

} // namespace vantyr
