// system_fonts_cache.json: the parsed system fonts with the dates of the folders they came from.
#include "persistence/LatestOnlySaves.h"
#include "persistence/PersistenceService.h"

#include "persistence/RecordCoding.h"
#include "platform/BackgroundTasks.h"
#include "platform/FileOperations.h"
#include "platform/FileURL.h"
#include "platform/JsonDecoding.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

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
    for (const QString& folder : folders) {
        modTimes[json::toStd(folder)] = dates.value(folder).secondsSinceReferenceDate;
    }
    object["directoryModTimes"] = modTimes;
    object["savedAt"] = Date::now().secondsSinceReferenceDate;
    return json::dumpPretty(object);
}

std::optional<PersistenceService::SystemFontsCache> decodeSystemFontsCache(const QByteArray& bytes)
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
    PersistenceService::SystemFontsCache cache;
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

} // namespace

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
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return decodeSystemFontsCache(file.readAll());
    });
}

} // namespace vantyr
