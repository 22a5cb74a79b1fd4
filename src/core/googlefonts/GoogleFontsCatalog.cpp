#include "googlefonts/GoogleFontsCatalog.h"

#include "platform/JsonDecoding.h"

#include <QByteArray>
#include <QFile>
#include <QResource>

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
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        bytes = file.readAll();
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
    QString parseError;
    const std::optional<Json> document = json::parse(bytes, &parseError);
    if (!document) {
        return Error{json::dataCorrupted, parseError};
    }
    json::ObjectReader reader(*document);
    GoogleFontsCatalog catalog;
    catalog.version = reader.requiredInt64("version");
    catalog.count = reader.requiredInt64("count");
    const Json* families = reader.required("families");
    if (families != nullptr && reader.expectArray(*families, reader.pathOf("families"))) {
        catalog.families.reserve(qsizetype(families->size()));
        for (size_t i = 0; i < families->size(); ++i) {
            Result<GoogleFont> family =
                googleFontFromJson((*families)[i], QStringLiteral("families[%1]").arg(i));
            if (!family) {
                return family.error();
            }
            catalog.families.append(std::move(family).value());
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
