/*
 * Turns a BackupData into JSON bytes and back, and cuts a decoded backup down to the input limits.
 * decodeBackup is all or nothing: the first member that does not decode fails the whole backup.
 * boundBackup works the other way, dropping single entries and counting them by kind and reason,
 * and backupLeftOutMessage puts those counts into words. It changes the backup in place, so it has
 * to run after decoding and before the data is used. peekBackupVersion stands apart and reads the
 * version without needing the other members to fit.
 */
#include "persistence/BackupData.h"

#include "basics/FileURL.h"
#include "basics/InputLimits.h"
#include "basics/JsonDecoding.h"
#include "system/Localization.h"

#include <QMap>
#include <algorithm>
#include <utility>
#include <vector>

namespace vantyr {

namespace {

// Reading and writing have to name the same encoding, or a backup written here could not be read
// back.
constexpr DateEncoding kIso = DateEncoding::iso8601;

// Member of the top-level object that must be there, as an array decoded by `decode`.
template <typename T, typename Decode>
std::optional<T> requiredArray(const Json& top, const char* key, Decode decode, Error& error)
{
    // `error` is shared by a row of calls, and a message in it means that an earlier member
    // failed. The later calls then do nothing, so the first failure is the one reported.
    if (!error.message.isEmpty()) {
        return std::nullopt;
    }
    const auto it = top.find(key);
    if (it == top.end() || it->is_null()) {
        // A missing key and a null value share the message but differ in the code.
        error = Error{it == top.end() ? json::keyNotFound : json::valueNotFound,
                      QStringLiteral("No value for the key \"%1\"").arg(QLatin1String(key))};
        return std::nullopt;
    }
    Result<T> decoded = decode(*it);
    if (!decoded) {
        // The key is put in front so that the message tells where it went wrong, as in "favorites:
        // Expected an array". This also makes the message non-empty, which the callers rely on as
        // the mark of failure.
        error = Error{decoded.error().code,
                      QStringLiteral("%1: %2").arg(QLatin1String(key), decoded.error().message)};
        return std::nullopt;
    }
    return std::move(decoded).value();
}

// Missing and null both give nothing and leave `error` alone. A value that is there but malformed
// is still an error, as for a required member, so callers have to look at `error` to tell the two
// empty results apart.
template <typename T, typename Decode>
std::optional<T> optionalArray(const Json& top, const char* key, Decode decode, Error& error)
{
    const auto it = top.find(key);
    if (it == top.end() || it->is_null()) {
        return std::nullopt;
    }
    return requiredArray<T>(top, key, decode, error);
}

// One element that is not a string, null included, refuses the whole list; nothing is skipped
// silently.
Result<QStringList> stringList(const Json& value)
{
    if (!value.is_array()) {
        return Error{json::typeMismatch, QStringLiteral("Expected an array")};
    }
    QStringList list;
    for (const Json& element : value) {
        if (!element.is_string()) {
            return Error{json::typeMismatch, QStringLiteral("Expected a string")};
        }
        list.append(json::toQString(element.get_ref<const std::string&>()));
    }
    return list;
}

// As strict as stringList: a single value that is not a string refuses the whole map.
Result<QHash<QString, QString>> stringMap(const Json& value)
{
    if (!value.is_object()) {
        return Error{json::typeMismatch, QStringLiteral("Expected an object")};
    }
    QHash<QString, QString> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it->is_string()) {
            return Error{json::typeMismatch, QStringLiteral("Expected a string")};
        }
        map.insert(json::toQString(it.key()), json::toQString(it->get_ref<const std::string&>()));
    }
    return map;
}

using Kind = BackupLeftOut::Kind;
using Reason = BackupLeftOut::Reason;

// Counts what is left out, by kind and reason.
class LeftOutCounts {
public:
    void add(Kind kind, Reason reason, qint64 count = 1)
    {
        // A count of zero makes no entry, so list() never reports a kind from which nothing was
        // taken.
        if (count > 0) {
            m_counts[{int(kind), int(reason)}] += count;
        }
    }
    QList<BackupLeftOut> list() const
    {
        QList<BackupLeftOut> result;
        // QMap iterates by key, that is by kind and then reason as numbers. The order of the
        // enumerators is therefore the order of the lines the user reads.
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it) {
            result.append({Kind(it.key().first), Reason(it.key().second), it.value()});
        }
        return result;
    }

private:
    QMap<std::pair<int, int>, qint64> m_counts;
};

// Why a path is refused, if it is.
std::optional<Reason> pathFault(const QString& path)
{
    // The root is tested first: a relative path that is also too long is counted once, as
    // notAbsolute.
    if (!inputlimits::isAbsolutePath(path)) {
        return Reason::notAbsolute;
    }
    if (!inputlimits::fitsPath(path)) {
        return Reason::tooLong;
    }
    return std::nullopt;
}

bool fitsName(const QString& name)
{
    return inputlimits::fitsBytes(name, inputlimits::nameBytes);
}

// Keeps the elements `fault` finds nothing wrong with, counting the others under `kind`.
template <typename List, typename Fault>
void keepSound(List& list, Kind kind, LeftOutCounts& counts, Fault fault)
{
    // The order of the kept elements does not change, which keepFirst needs in order to keep the
    // first ones of the original list.
    List kept;
    for (const auto& element : list) {
        if (const std::optional<Reason> reason = fault(element)) {
            counts.add(kind, *reason);
        } else {
            kept.append(element);
        }
    }
    list = std::move(kept);
}

// The most entries of a kind: lists that may hold a whole library hold as many fonts as it may.
qsizetype mostOf(Kind kind)
{
    switch (kind) {
    case Kind::tagFonts:
    case Kind::favorites:
    case Kind::activatedFonts:
        return inputlimits::fontCount;
    default:
        return inputlimits::entryCount;
    }
}

template <typename List> void keepFirst(List& list, Kind kind, LeftOutCounts& counts)
{
    const qsizetype most = mostOf(kind);
    // Runs after keepSound, so faulty entries do not use up places: with a limit of 3 and five
    // entries of which the first is faulty, the second to fourth stay and one is counted as
    // tooMany.
    if (list.size() > most) {
        counts.add(kind, Reason::tooMany, list.size() - most);
        list.resize(most);
    }
}

// The fonts of a tag or a collection: file URLs of absolute paths, no more than a library's worth,
// and no more than `room` is left of the fonts of all tags together (it is lowered by what is
// kept). A set has no order of its own: the ones kept are the first by their text, so that the
// same backup always keeps the same ones.
void keepSoundFonts(QSet<QUrl>& fonts, LeftOutCounts& counts, qsizetype& room)
{
    for (auto it = fonts.begin(); it != fonts.end();) {
        // A URL that is no local file has no path to test and is counted as notAbsolute directly.
        const std::optional<Reason> fault =
            it->isLocalFile() ? pathFault(FileURL::path(*it)) : std::optional(Reason::notAbsolute);
        if (fault) {
            counts.add(Kind::tagFonts, *fault);
            it = fonts.erase(it);
        } else {
            ++it;
        }
    }
    const qsizetype most = mostOf(Kind::tagFonts);
    // The sort is only needed when something has to go. A set that fits both limits is left as it
    // is.
    if (fonts.size() > most || fonts.size() > room) {
        // Each text made once, not at every comparison.
        std::vector<std::pair<QString, QUrl>> ordered;
        ordered.reserve(size_t(fonts.size()));
        for (const QUrl& url : std::as_const(fonts)) {
            ordered.emplace_back(url.toString(), url);
        }
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        qsizetype keep = qsizetype(ordered.size());
        // The limit per tag comes before the shared one, so that each font dropped is counted
        // under one reason. With a limit of 5, room for 3 and 7 fonts, 2 are counted as tooMany,
        // then 2 as tooManyTogether, and 3 stay.
        if (keep > most) {
            counts.add(Kind::tagFonts, Reason::tooMany, keep - most);
            keep = most;
        }
        if (keep > room) {
            counts.add(Kind::tagFonts, Reason::tooManyTogether, keep - room);
            keep = room;
        }
        fonts.clear();
        fonts.reserve(keep);
        for (qsizetype i = 0; i < keep; ++i) {
            fonts.insert(std::move(ordered[size_t(i)].second));
        }
    }
    // Lowered by what stayed, not by what was there, so dropped fonts cost the following tags
    // nothing. `keep` never exceeds `room`, so it does not fall below zero.
    room -= fonts.size();
}

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::folders:
        return L("source folders");
    case Kind::tags:
        return L("tags");
    case Kind::tagFonts:
        return L("fonts in tags");
    case Kind::collections:
        return L("collections");
    case Kind::favorites:
        return L("favorites");
    case Kind::activatedFonts:
        return L("activated fonts");
    case Kind::recentFonts:
        return L("recent fonts");
    case Kind::textPresets:
        return L("text presets");
    case Kind::categoryOverrides:
        return L("category choices");
    }
    return {};
}

QString reasonText(Kind kind, Reason reason)
{
    switch (reason) {
    case Reason::notAbsolute:
        return L("the path does not begin with “/”");
    case Reason::tooLong:
        return L("a name, path or text is too long");
    case Reason::tooMany:
        // The number comes from mostOf, the same function keepFirst cuts by, so the text cannot
        // drift away from the limit applied.
        return Lf("more than %d", int(mostOf(kind)));
    case Reason::tooManyTogether:
        return Lf("more than %d in all tags together", int(inputlimits::taggedFontCount));
    }
    return {};
}

} // namespace

QList<BackupLeftOut> boundBackup(BackupData& backup)
{
    LeftOutCounts counts;
    // Each kind goes through the same two steps, first the faulty entries, then those past the
    // limit. A folder is counted once even if both its path and its name are at fault, because the
    // path is tested first.
    keepSound(backup.folders, Kind::folders, counts,
              [](const SavedFolder& folder) -> std::optional<Reason> {
                  if (const std::optional<Reason> fault = pathFault(folder.path)) {
                      return fault;
                  }
                  if (folder.displayName && !fitsName(*folder.displayName)) {
                      return Reason::tooLong;
                  }
                  return std::nullopt;
              });
    keepFirst(backup.folders, Kind::folders, counts);
    if (backup.tags) {
        keepSound(*backup.tags, Kind::tags, counts, [](const Tag& tag) -> std::optional<Reason> {
            return fitsName(tag.name) ? std::nullopt : std::optional(Reason::tooLong);
        });
        keepFirst(*backup.tags, Kind::tags, counts);
        // Shared by the tags in their order and counted after surplus tags are gone. If it were 10
        // and the tags held 6, 6 and 2 fonts, they would keep 6, 4 and 0, with 4 counted as
        // tooManyTogether.
        qsizetype room = inputlimits::taggedFontCount;
        for (Tag& tag : *backup.tags) {
            keepSoundFonts(tag.fontURLs, counts, room);
        }
    }
    // Beside tags, collections are not restored at all: nothing of them is told as left out.
    if (!backup.tags) {
        keepSound(backup.collections, Kind::collections, counts,
                  [](const Collection& collection) -> std::optional<Reason> {
                      return fitsName(collection.name) ? std::nullopt
                                                       : std::optional(Reason::tooLong);
                  });
        keepFirst(backup.collections, Kind::collections, counts);
        qsizetype room = inputlimits::taggedFontCount;
        // Fonts of collections are counted as tagFonts too, under the same shared limit as those
        // of tags.
        for (Collection& collection : backup.collections) {
            keepSoundFonts(collection.fontURLs, counts, room);
        }
    }
    // Favorites are plain paths, so pathFault can serve as the test itself.
    keepSound(backup.favorites, Kind::favorites, counts, pathFault);
    keepFirst(backup.favorites, Kind::favorites, counts);
    keepSound(backup.activatedFonts, Kind::activatedFonts, counts,
              [](const ActivatedFont& font) -> std::optional<Reason> {
                  if (const std::optional<Reason> fault = pathFault(font.path)) {
                      return fault;
                  }
                  if (!fitsName(font.postScriptName) || !fitsName(font.familyName)) {
                      return Reason::tooLong;
                  }
                  return std::nullopt;
              });
    keepFirst(backup.activatedFonts, Kind::activatedFonts, counts);
    keepSound(backup.recentFonts, Kind::recentFonts, counts,
              [](const RecentFont& font) { return pathFault(font.path); });
    keepFirst(backup.recentFonts, Kind::recentFonts, counts);
    if (backup.textPresets) {
        keepSound(*backup.textPresets, Kind::textPresets, counts,
                  [](const TextPreset& preset) -> std::optional<Reason> {
                      // Only the text gets the larger limit for texts; the language code is held
                      // to that of a name.
                      if (!inputlimits::fitsBytes(preset.text, inputlimits::textBytes) ||
                          !fitsName(preset.languageCode)) {
                          return Reason::tooLong;
                      }
                      return std::nullopt;
                  });
        keepFirst(*backup.textPresets, Kind::textPresets, counts);
    }
    if (backup.categoryOverrides) {
        // In the order of their family names, so that the same backup always keeps the same ones.
        QStringList families = backup.categoryOverrides->keys();
        std::sort(families.begin(), families.end());
        QHash<QString, QString> kept;
        for (const QString& family : families) {
            const QString& category = (*backup.categoryOverrides)[family];
            if (!fitsName(family) || !fitsName(category)) {
                counts.add(Kind::categoryOverrides, Reason::tooLong);
            } else if (kept.size() == mostOf(Kind::categoryOverrides)) {
                counts.add(Kind::categoryOverrides, Reason::tooMany);
            } else {
                kept.insert(family, category);
            }
        }
        // A map that was there stays there, even if nothing in it was kept; absent and empty
        // remain different.
        backup.categoryOverrides = std::move(kept);
    }
    return counts.list();
}

QString backupLeftOutMessage(const QList<BackupLeftOut>& leftOut)
{
    // The heading is there even for an empty list, so callers have to check whether anything was
    // left out before they show the message.
    QStringList lines{L("Some entries of the backup were not restored:")};
    for (const BackupLeftOut& part : leftOut) {
        lines.append(Lf("%@: %ld (%@)", kindText(part.kind), long(part.count),
                        reasonText(part.kind, part.reason)));
    }
    return lines.join(QLatin1Char('\n'));
}

// The position is the only thing that tells the kinds apart: autoBackupOnQuit compares two of
// these arrays index by index. Absent optional parts count as zero, like empty ones.
std::array<qint64, 8> BackupData::counts() const
{
    return {collections.size(),
            tags ? tags->size() : 0,
            favorites.size(),
            folders.size(),
            activatedFonts.size(),
            recentFonts.size(),
            textPresets ? textPresets->size() : 0,
            categoryOverrides ? categoryOverrides->size() : 0};
}

QByteArray encodeBackup(const BackupData& backup)
{
    Json object = Json::object();
    object["version"] = backup.version;
    object["createdAt"] = coding::encodeDate(backup.createdAt, kIso);
    object["collections"] = collectionsToJson(backup.collections);
    // An absent list is encoded as an empty one, so the member is written either way. The same
    // goes for the text presets and the category overrides below.
    object["tags"] = tagsToJson(backup.tags.value_or(QList<Tag>()), kIso);
    Json favorites = Json::array();
    for (const QString& path : backup.favorites) {
        favorites.push_back(json::toStd(path));
    }
    object["favorites"] = favorites;
    object["folders"] = savedFoldersToJson(backup.folders, kIso);
    object["activatedFonts"] = activatedFontsToJson(backup.activatedFonts);
    object["recentFonts"] = recentFontsToJson(backup.recentFonts, kIso);
    object["textPresets"] =
        textPresetsToJson(backup.textPresets.value_or(QList<TextPreset>()), kIso);
    Json overrides = Json::object();
    if (backup.categoryOverrides) {
        json::ObjectMembers members(overrides);
        for (auto it = backup.categoryOverrides->begin(); it != backup.categoryOverrides->end();
             ++it) {
            members[json::toStd(it.key())] = json::toStd(it.value());
        }
    }
    object["categoryOverrides"] = std::move(overrides);
    // nlohmann's plain json keeps object members in a sorted map: going through it sorts the keys
    // of every object at every depth.
    const nlohmann::json sorted = nlohmann::json::parse(object.dump());
    const std::string text = sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<qint64> peekBackupVersion(const QByteArray& bytes)
{
    // Only the top-level "version" is built: the rest of a large backup is read past.
    const std::optional<Json> value =
        json::parseFiltered(bytes, [](int depth, Json::parse_event_t event, Json& parsed) {
            // Depth 0 is the top-level value and depth 1 its members. Refusing a key drops its
            // value too, so of an object only "version" remains. What is not a key has to pass at
            // depth 1, or the version number itself would be dropped.
            return depth == 0 ||
                   (depth == 1 && (event != Json::parse_event_t::key || parsed == "version"));
        });
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    json::ObjectReader reader(*value);
    const qint64 version = reader.requiredInt64("version");
    if (!reader.ok()) {
        return std::nullopt;
    }
    return version;
}

Result<BackupData> decodeBackup(const QByteArray& bytes)
{
    QString parseError;
    const std::optional<Json> value = json::parse(bytes, &parseError);
    if (!value) {
        return Error{json::dataCorrupted, parseError};
    }
    json::ObjectReader reader(*value);
    BackupData backup;
    // The version is only stored: no number is refused here, so judging it is up to the caller.
    // The two scalar members are checked together by the one ok() below.
    backup.version = reader.requiredInt64("version");
    backup.createdAt = coding::requiredDate(reader, "createdAt", kIso);
    if (!reader.ok()) {
        return reader.error();
    }
    const Json& top = *value;
    Error error;
    // From here on the calls share `error`, and their order decides which of several bad members
    // is reported.
    auto collections =
        requiredArray<QList<Collection>>(top, "collections", collectionsFromJson, error);
    auto tags = optionalArray<QList<Tag>>(
        top, "tags", [](const Json& v) { return tagsFromJson(v, kIso); }, error);
    auto favorites = requiredArray<QStringList>(top, "favorites", stringList, error);
    auto folders = requiredArray<QList<SavedFolder>>(
        top, "folders", [](const Json& v) { return savedFoldersFromJson(v, kIso); }, error);
    auto activated =
        requiredArray<QList<ActivatedFont>>(top, "activatedFonts", activatedFontsFromJson, error);
    auto recent = requiredArray<QList<RecentFont>>(
        top, "recentFonts", [](const Json& v) { return recentFontsFromJson(v, kIso); }, error);
    auto presets = optionalArray<QList<TextPreset>>(
        top, "textPresets", [](const Json& v) { return textPresetsFromJson(v, kIso); }, error);
    auto overrides =
        optionalArray<QHash<QString, QString>>(top, "categoryOverrides", stringMap, error);
    // Has to come before the moves below: only without an error do the required members hold a
    // value that may be dereferenced.
    if (!error.message.isEmpty()) {
        return error;
    }
    backup.collections = std::move(*collections);
    // Moved over as an optional, so an old backup without tags stays different from one with an
    // empty list. boundBackup relies on this to decide whether the collections matter.
    backup.tags = std::move(tags);
    backup.favorites = std::move(*favorites);
    backup.folders = std::move(*folders);
    backup.activatedFonts = std::move(*activated);
    backup.recentFonts = std::move(*recent);
    backup.textPresets = std::move(presets);
    backup.categoryOverrides = std::move(overrides);
    return backup;
}

} // namespace vantyr
