// system_fonts_cache.json: the parsed system fonts with the dates of the folders they came from.
#include "persistence/SystemFontsCache.h"

#include "persistence/LatestOnlySaves.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/JsonDecoding.h"
#include "basics/Logging.h"
#include "persistence/FontsCache.h"
#include "persistence/RecordCoding.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QStringList>
#include <algorithm>
#include <simdjson.h>

namespace vantyr {

namespace {

QByteArray encodeSystemFontsCache(const QList<Font>& fonts, const QHash<QString, Date>& dates)
{
    Json object = Json::object();
    object["version"] = PersistenceService::fontsCacheParserVersion;
    object["fonts"] = fontsToJson(fonts);
    QStringList folders = dates.keys();
    folders.sort();
    Json modTimes = Json::object();
    json::ObjectMembers members(modTimes);
    for (const QString& folder : folders) {
        members[json::toStd(folder)] = dates.value(folder).secondsSinceReferenceDate;
    }
    object["directoryModTimes"] = modTimes;
    object["savedAt"] = Date::now().secondsSinceReferenceDate;
    return json::dumpPretty(object);
}

} // namespace

namespace systemfontscache {

// The general reader of the file: it decides whatever the fast one below is not sure of.
std::optional<Cache> decodeInGeneral(const QByteArray& bytes)
{
    const std::optional<Json> value = json::parse(bytes);
    if (!value) {
        return std::nullopt;
    }
    json::ObjectReader reader(*value);
    const qint64 version = reader.requiredInt64("version");
    const Json* fonts = reader.required("fonts");
    const Json* modTimes = reader.required("directoryModTimes");
    coding::requiredDate(reader, "savedAt", DateEncoding::referenceSeconds);
    if (!reader.ok() || !modTimes->is_object()) {
        return std::nullopt;
    }
    Cache cache;
    for (auto it = modTimes->begin(); it != modTimes->end(); ++it) {
        if (!it->is_number()) {
            return std::nullopt;
        }
        cache.directoryModTimes.insert(json::toQString(it.key()),
                                       Date::fromSecondsSinceReferenceDate(it->get<double>()));
    }
    Result<QList<Font>> decoded = fontsFromJson(*fonts);
    if (!decoded || version != PersistenceService::fontsCacheParserVersion) {
        return std::nullopt;
    }
    cache.fonts = std::move(decoded).value();
    return cache;
}

// The file read with simdjson, its fonts by the font cache's record reader on every core. A file
// of the current format with fonts that all decode gives what the general reader gives; for
// anything else (another version aside) it answers nothing and leaves the verdict to that reader.
std::optional<std::optional<Cache>> decodeFast(const QByteArray& bytes)
{
    namespace od = simdjson::ondemand;
    using Verdict = std::optional<std::optional<Cache>>;
    const simdjson::padded_string text(bytes.constData(), size_t(bytes.size()));
    od::parser parser;
    od::document document;
    od::object object;
    if (parser.iterate(text).get(document) != simdjson::SUCCESS ||
        document.get_object().get(object) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::optional<int64_t> version;
    std::optional<std::string_view> fonts;
    std::optional<QHash<QString, Date>> modTimes;
    bool hasSavedAt = false;
    // A key given twice counts with its last value, as in the general reader.
    for (auto member : object) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) != simdjson::SUCCESS ||
            field.unescaped_key().get(key) != simdjson::SUCCESS) {
            return std::nullopt;
        }
        od::value value = field.value();
        if (key == "version") {
            int64_t number = 0;
            if (value.get_int64().get(number) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            version = number;
        } else if (key == "fonts") {
            od::array array;
            std::string_view raw;
            if (value.get_array().get(array) != simdjson::SUCCESS ||
                array.raw_json().get(raw) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            fonts = raw;
        } else if (key == "directoryModTimes") {
            od::object dates;
            if (value.get_object().get(dates) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            QHash<QString, Date> read;
            for (auto date : dates) {
                od::field entry;
                std::string_view folder;
                double seconds = 0;
                if (std::move(date).get(entry) != simdjson::SUCCESS ||
                    entry.unescaped_key().get(folder) != simdjson::SUCCESS) {
                    return std::nullopt;
                }
                // Copied before the next key reuses the parser's buffer.
                const QString path = QString::fromUtf8(folder.data(), qsizetype(folder.size()));
                if (entry.value().get_double().get(seconds) != simdjson::SUCCESS) {
                    return std::nullopt;
                }
                read.insert(path, Date::fromSecondsSinceReferenceDate(seconds));
            }
            modTimes = std::move(read);
        } else if (key == "savedAt") {
            double seconds = 0;
            if (value.get_double().get(seconds) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            hasSavedAt = true;
        }
    }
    // Anything after the object (which the general reader refuses) leaves the parser inside the
    // text; at its end there is no location.
    const char* after = nullptr;
    if (document.current_location().get(after) == simdjson::SUCCESS || !version || !fonts ||
        !modTimes || !hasSavedAt) {
        return std::nullopt;
    }
    if (*version != PersistenceService::fontsCacheParserVersion) {
        return Verdict(std::in_place, std::nullopt);
    }
    Result<QList<Font>> decoded = fontscache::decode(fonts->data(), qsizetype(fonts->size()));
    if (!decoded) {
        return std::nullopt;
    }
    Cache cache;
    cache.fonts = std::move(decoded).value();
    cache.directoryModTimes = std::move(*modTimes);
    return Verdict(std::in_place, std::move(cache));
}

std::optional<Cache> decode(const QByteArray& bytes)
{
    if (auto verdict = decodeFast(bytes)) {
        return std::move(*verdict);
    }
    return decodeInGeneral(bytes);
}

} // namespace systemfontscache

QFuture<void>
PersistenceService::saveSystemFontsCache(const QList<Font>& fonts,
                                         const QHash<QString, Date>& directoryModTimes)
{
    static LatestOnlySaves saves;
    const QString path = FileURL::path(dataFileURL(systemFontsCacheFile));
    const quint64 ticket = saves.request();
    return tasks::run(tasks::Priority::utility, [fonts, directoryModTimes, path, ticket] {
        saves.runIfLatest(ticket, [&] {
            QString error;
            if (!fileops::writeAtomically(path, encodeSystemFontsCache(fonts, directoryModTimes),
                                          &error)) {
                VLOG_ERROR(Logger::persistence(), "Failed to save system fonts cache off-main: %s",
                           qUtf8Printable(error));
                return;
            }
            VLOG_DEBUG(Logger::persistence(), "Saved system fonts cache (off-main): %ld fonts",
                       long(fonts.size()));
        });
    });
}

QFuture<std::optional<PersistenceService::SystemFontsCache>>
PersistenceService::loadSystemFontsCache()
{
    const QString path = FileURL::path(dataFileURL(systemFontsCacheFile));
    return tasks::run(tasks::Priority::userInitiated, [path]() -> std::optional<SystemFontsCache> {
        // An unusable cache is only left out, never set aside: the next save replaces it.
        const std::optional<QByteArray> bytes =
            safefiles::readOwnFile(path, safefiles::ownCacheSizeLimit);
        if (!bytes) {
            return std::nullopt;
        }
        return systemfontscache::decode(*bytes);
    });
}

} // namespace vantyr
