/*
 * Converts the stored records to JSON and back. Writing builds one object per record and leaves
 * out optional members that are not set. Reading goes through an ObjectReader, which remembers a
 * failure while the remaining members are read, so a single check at the end decides between the
 * record and the error. The list functions apply these single-record functions to each element.
 * Dates must be read with the same DateEncoding they were written with.
 */
#include "persistence/PersistenceRecords.h"

namespace vantyr {

Json toJson(const SavedFolder& folder, DateEncoding dates)
{
    Json object = Json::object();
    object["path"] = json::toStd(folder.path);
    // Tests whether a bookmark is set, not whether it has content: an empty one is written as ""
    // and stays distinct from none. The bytes 01 02 03 become "AQID".
    if (folder.bookmarkData) {
        const QByteArray base64 = folder.bookmarkData->toBase64();
        object["bookmarkData"] = std::string(base64.constData(), size_t(base64.size()));
    }
    if (folder.displayName) {
        object["displayName"] = json::toStd(*folder.displayName);
    }
    object["isPaused"] = folder.isPaused;
    if (folder.lastSyncedAt) {
        object["lastSyncedAt"] = coding::encodeDate(*folder.lastSyncedAt, dates);
    }
    return object;
}

// The path says where the value sits in the document and is used for error messages; it has
// nothing to do with the folder's own path.
Result<SavedFolder> savedFolderFromJson(const Json& value, DateEncoding dates, const QString& path)
{
    json::ObjectReader reader(value, path);
    SavedFolder folder;
    folder.path = reader.requiredString("path");
    if (const std::optional<QString> base64 = reader.optionalString("bookmarkData")) {
        // Without the abort flag Qt skips characters that are not Base64, so "AQ*ID" would quietly
        // decode like "AQID". With it, such text is an error.
        const auto decoded = QByteArray::fromBase64Encoding(
            base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            // Recorded in the reader rather than returned here, so it leaves through the same
            // check as the other failures.
            reader.fail(
                json::dataCorrupted,
                QStringLiteral("\"%1\" is not valid Base64").arg(reader.pathOf("bookmarkData")));
        } else {
            folder.bookmarkData = *decoded;
        }
    }
    folder.displayName = reader.optionalString("displayName");
    folder.isPaused = reader.boolOr("isPaused", false);
    folder.lastSyncedAt = coding::optionalDate(reader, "lastSyncedAt", dates);
    // Until this check the folder may be only partly filled; it must not be returned before it.
    if (!reader.ok()) {
        return reader.error();
    }
    return folder;
}

Json savedFoldersToJson(const QList<SavedFolder>& folders, DateEncoding dates)
{
    return coding::encodeArray(folders, [dates](const SavedFolder& f) { return toJson(f, dates); });
}

Result<QList<SavedFolder>> savedFoldersFromJson(const Json& value, DateEncoding dates)
{
    // decodeArray supplies each element's path, which is passed on so that an error can name the
    // element it came from.
    return coding::decodeArray<SavedFolder>(value, [dates](const Json& v, const QString& path) {
        return savedFolderFromJson(v, dates, path);
    });
}

Json toJson(const ActivatedFont& font)
{
    Json object = Json::object();
    object["path"] = json::toStd(font.path);
    object["postScriptName"] = json::toStd(font.postScriptName);
    object["familyName"] = json::toStd(font.familyName);
    return object;
}

// A record lacking any one of the three members gives an error, not a font with empty names.
Result<ActivatedFont> activatedFontFromJson(const Json& value, const QString& path)
{
    json::ObjectReader reader(value, path);
    ActivatedFont font;
    font.path = reader.requiredString("path");
    font.postScriptName = reader.requiredString("postScriptName");
    font.familyName = reader.requiredString("familyName");
    if (!reader.ok()) {
        return reader.error();
    }
    return font;
}

Json activatedFontsToJson(const QList<ActivatedFont>& fonts)
{
    return coding::encodeArray(fonts, [](const ActivatedFont& f) { return toJson(f); });
}

Result<QList<ActivatedFont>> activatedFontsFromJson(const Json& value)
{
    // The lambda is needed because decodeArray hands over both value and path, and it leaves no
    // doubt about which overload is meant.
    return coding::decodeArray<ActivatedFont>(
        value, [](const Json& v, const QString& path) { return activatedFontFromJson(v, path); });
}

// The date is written in the encoding asked for; a reader has to be given the same one, since the
// object does not say which was used.
Json toJson(const RecentFont& font, DateEncoding dates)
{
    Json object = Json::object();
    object["path"] = json::toStd(font.path);
    object["lastUsedDate"] = coding::encodeDate(font.lastUsedDate, dates);
    return object;
}

Result<RecentFont> recentFontFromJson(const Json& value, DateEncoding dates, const QString& path)
{
    json::ObjectReader reader(value, path);
    RecentFont font;
    font.path = reader.requiredString("path");
    // Required here, unlike a folder's lastSyncedAt: a missing date makes the whole record fail.
    font.lastUsedDate = coding::requiredDate(reader, "lastUsedDate", dates);
    if (!reader.ok()) {
        return reader.error();
    }
    return font;
}

Json recentFontsToJson(const QList<RecentFont>& fonts, DateEncoding dates)
{
    return coding::encodeArray(fonts, [dates](const RecentFont& f) { return toJson(f, dates); });
}

Result<QList<RecentFont>> recentFontsFromJson(const Json& value, DateEncoding dates)
{
    // The encoding is captured by value, so every element of the list is read with the same one.
    return coding::decodeArray<RecentFont>(value, [dates](const Json& v, const QString& path) {
        return recentFontFromJson(v, dates, path);
    });
}

} // namespace vantyr
