#include "googlefonts/GoogleFontsCatalog.h"

#include "basics/JsonDecoding.h"
#include "system/SafeFiles.h"

#include <QByteArray>
#include <QResource>
#include <optional>

namespace vantyr {

namespace {

std::optional<GoogleFontsCatalog> readCatalogFile(const QString& path)
{
    QByteArray bytes;
    if (path.startsWith(QLatin1Char(':'))) {
        // The shipped catalogue: its bytes as stored, or unpacked once (reading it as a file
        // would unpack it and then copy it again into a growing buffer).
        const QResource resource(path);
        if (!resource.isValid()) {
            return std::nullopt;
        }
        bytes = resource.uncompressedData();
    } else {
        // A catalogue placed in the data folder that is a FIFO, a device or far too large is
        // passed over like any unusable one, without waiting on it.
        std::optional<QByteArray> read =
            safefiles::readOwnFile(path, safefiles::ownDocumentSizeLimit);
        if (!read) {
            return std::nullopt;
        }
        bytes = std::move(*read);
    }
    Result<GoogleFontsCatalog> catalog = GoogleFontsCatalog::fromJson(bytes);
    if (!catalog) {
        return std::nullopt;
    }
    return std::move(catalog).value();
}

} // namespace

QString shippedGoogleFontsCatalogPath()
{
    return QStringLiteral(":/google_fonts_catalog.json");
}

Result<GoogleFontsCatalog> GoogleFontsCatalog::fromJson(const QByteArray& bytes)
{
    // Each element of the top-level "families" array is decoded as soon as it has been read and
    // then left out of the document, so that the document of the whole catalogue (a few times
    // the size of its text) is never held at once.
    GoogleFontsCatalog catalog;
    std::optional<Error> familyError;
    QString topKey;
    bool inFamilies = false;
    const Json::parser_callback_t decodeFamilies = [&](int depth, Json::parse_event_t event,
                                                       Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 1 && event == Event::key) {
            topKey = QString::fromStdString(parsed.get<std::string>());
        } else if (depth == 1 && event == Event::array_start) {
            inFamilies = topKey == QLatin1String("families");
            if (inFamilies) {
                // A repeated key keeps its last value, as the document would.
                catalog.families.clear();
                familyError.reset();
            }
        } else if (depth == 1 && event == Event::array_end) {
            inFamilies = false;
        } else if (inFamilies && depth == 2 &&
                   (event == Event::object_end || event == Event::array_end ||
                    event == Event::value)) {
            if (!familyError) {
                Result<GoogleFont> family = googleFontFromJson(
                    parsed, QStringLiteral("families[%1]").arg(catalog.families.size()));
                if (family) {
                    catalog.families.append(std::move(family).value());
                } else {
                    familyError = family.error();
                }
            }
            return false;
        }
        return true;
    };
    QString parseError;
    const std::optional<Json> document = json::parseFiltered(bytes, decodeFamilies, &parseError);
    if (!document) {
        return Error{json::dataCorrupted, parseError};
    }
    json::ObjectReader reader(*document);
    catalog.version = reader.requiredInt64("version");
    catalog.count = reader.requiredInt64("count");
    const Json* families = reader.required("families");
    if (families != nullptr && reader.expectArray(*families, reader.pathOf("families"))) {
        if (familyError) {
            return *familyError;
        }
    }
    if (!reader.ok()) {
        return reader.error();
    }
    return catalog;
}

QByteArray GoogleFontsCatalog::toJsonBytes() const
{
    Json object = Json::object();
    object["version"] = version;
    object["count"] = count;
    Json list = Json::array();
    for (const GoogleFont& family : families) {
        list.push_back(toJson(family));
    }
    object["families"] = std::move(list);
    return json::dumpPretty(object);
}

std::optional<GoogleFontsCatalog> GoogleFontsCatalog::load(const QUrl& url)
{
    return load(url, shippedGoogleFontsCatalogPath());
}

std::optional<GoogleFontsCatalog> GoogleFontsCatalog::load(const QUrl& url,
                                                           const QString& fallbackPath)
{
    if (url.isLocalFile()) {
        if (auto catalog = readCatalogFile(url.toLocalFile())) {
            return catalog;
        }
    }
    return readCatalogFile(fallbackPath);
}

} // namespace vantyr
