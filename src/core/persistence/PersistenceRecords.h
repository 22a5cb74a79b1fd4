#pragma once

#include "basics/Date.h"
#include "basics/Json.h"
#include "basics/Result.h"
#include "persistence/RecordCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vantyr {

// One source folder in folders.json.
struct SavedFolder {
    QString path; // absolute, no trailing slash
    std::optional<QByteArray> bookmarkData;
    std::optional<QString> displayName; // only when it differs from the folder's own name
    bool isPaused = false;
    std::optional<Date> lastSyncedAt;

    bool operator==(const SavedFolder&) const = default;
};

// One activated font file in activated_fonts.json.
struct ActivatedFont {
    QString path;
    QString postScriptName;
    QString familyName;

    bool operator==(const ActivatedFont&) const = default;
};

// One recently used font in recent_fonts.json.
struct RecentFont {
    QString path;
    // When the path first entered the list; kept while it stays there.
    Date lastUsedDate;

    bool operator==(const RecentFont&) const = default;
};

// "path" and "isPaused" are always written, the optional members only when present; the bookmark
// is Base64 text. A missing or null "isPaused" reads as false.
Json toJson(const SavedFolder& folder, DateEncoding dates = DateEncoding::referenceSeconds);
Result<SavedFolder> savedFolderFromJson(const Json& value,
                                        DateEncoding dates = DateEncoding::referenceSeconds,
                                        const QString& path = QString());
Json savedFoldersToJson(const QList<SavedFolder>& folders,
                        DateEncoding dates = DateEncoding::referenceSeconds);
Result<QList<SavedFolder>>
savedFoldersFromJson(const Json& value, DateEncoding dates = DateEncoding::referenceSeconds);

// All three members are required.
Json toJson(const ActivatedFont& font);
Result<ActivatedFont> activatedFontFromJson(const Json& value, const QString& path = QString());
Json activatedFontsToJson(const QList<ActivatedFont>& fonts);
Result<QList<ActivatedFont>> activatedFontsFromJson(const Json& value);

// Both members are required.
Json toJson(const RecentFont& font, DateEncoding dates = DateEncoding::referenceSeconds);
Result<RecentFont> recentFontFromJson(const Json& value,
                                      DateEncoding dates = DateEncoding::referenceSeconds,
                                      const QString& path = QString());
Json recentFontsToJson(const QList<RecentFont>& fonts,
                       DateEncoding dates = DateEncoding::referenceSeconds);
Result<QList<RecentFont>> recentFontsFromJson(const Json& value,
                                              DateEncoding dates = DateEncoding::referenceSeconds);

} // namespace vantyr
