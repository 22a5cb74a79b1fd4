#include "persistence/BackupData.h"

#include "platform/JsonDecoding.h"

#include <algorithm>

namespace vantyr {

namespace {

constexpr DateEncoding kIso = DateEncoding::iso8601;

// Member of the top-level object that must be there, as an array decoded by `decode`.
template <typename T, typename Decode>
std::optional<T> requiredArray(const Json& top, const char* key, Decode decode, Error& error)
{
    if (!error.message.isEmpty()) {
        return std::nullopt;
    }
    const auto it = top.find(key);
    if (it == top.end() || it->is_null()) {
        error = Error{it == top.end() ? json::keyNotFound : json::valueNotFound,
                      QStringLiteral("No value for the key \"%1\"").arg(QLatin1String(key))};
        return std::nullopt;
    }
    Result<T> decoded = decode(*it);
    if (!decoded) {
        error = Error{decoded.error().code,
                      QStringLiteral("%1: %2").arg(QLatin1String(key), decoded.error().message)};
        return std::nullopt;
    }
    return std::move(decoded).value();
}

template <typename T, typename Decode>
std::optional<T> optionalArray(const Json& top, const char* key, Decode decode, Error& error)
{
    const auto it = top.find(key);
    if (it == top.end() || it->is_null()) {
        return std::nullopt;
    }
    return requiredArray<T>(top, key, decode, error);
}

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

} // namespace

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
        for (auto it = backup.categoryOverrides->begin(); it != backup.categoryOverrides->end();
             ++it) {
            overrides[json::toStd(it.key())] = json::toStd(it.value());
        }
    }
    object["categoryOverrides"] = overrides;
    // nlohmann's plain json keeps object members in a sorted map: going through it sorts the keys
    // of every object at every depth.
    const nlohmann::json sorted = nlohmann::json::parse(object.dump());
    const std::string text = sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<qint64> peekBackupVersion(const QByteArray& bytes)
{
    const std::optional<Json> value = json::parse(bytes);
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
    backup.version = reader.requiredInt64("version");
    backup.createdAt = coding::requiredDate(reader, "createdAt", kIso);
    if (!reader.ok()) {
        return reader.error();
    }
    const Json& top = *value;
    Error error;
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
    if (!error.message.isEmpty()) {
        return error;
    }
    backup.collections = std::move(*collections);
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
