#pragma once

#include "basics/Json.h"
#include "basics/Result.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace vantyr {

// The older grouping of font files that tags replaced; still read from collections.json and
// from old backups so that it can be merged into tags.
struct Collection {
    QUuid id;
    QString name;
    QSet<QUrl> fontURLs;
    std::optional<QUuid> parentId;

    bool operator==(const Collection&) const = default;
};

// "id", "name" and "fontURLs" are required; "parentId" is written only when present.
Json toJson(const Collection& collection);
Result<Collection> collectionFromJson(const Json& value, const QString& path = QString());
Json collectionsToJson(const QList<Collection>& collections);
Result<QList<Collection>> collectionsFromJson(const Json& value);

} // namespace vantyr
