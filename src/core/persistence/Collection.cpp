/*
 * Converts collections to JSON and back, one at a time or as a whole array. The array functions
 * hand each element to the single-record functions, so both forms share one set of keys, and
 * reading reports a bad record as an error instead of a partly filled collection.
 */
#include "persistence/Collection.h"

#include "persistence/RecordCoding.h"

namespace vantyr {

Json toJson(const Collection& collection)
{
    Json object = Json::object();
    object["id"] = json::toStd(coding::uuidString(collection.id));
    object["name"] = json::toStd(collection.name);
    object["fontURLs"] = coding::encodeURLSet(collection.fontURLs);
    if (collection.parentId) {
        object["parentId"] = json::toStd(coding::uuidString(*collection.parentId));
    }
    return object;
}

Result<Collection> collectionFromJson(const Json& value, const QString& path)
{
    json::ObjectReader reader(value, path);
    Collection collection;
    collection.id = coding::requiredUuid(reader, "id");
    collection.name = reader.requiredString("name");
    collection.fontURLs = coding::requiredURLSet(reader, "fontURLs");
    collection.parentId = coding::optionalUuid(reader, "parentId");
    // Checked once after all four reads; on failure the half-filled collection is dropped and only
    // the error leaves.
    if (!reader.ok()) {
        return reader.error();
    }
    return collection;
}

Json collectionsToJson(const QList<Collection>& collections)
{
    return coding::encodeArray(collections, [](const Collection& c) { return toJson(c); });
}

Result<QList<Collection>> collectionsFromJson(const Json& value)
{
    return coding::decodeArray<Collection>(value, [](const Json& element, const QString& path) {
        return collectionFromJson(element, path);
    });
}

} // namespace vantyr
