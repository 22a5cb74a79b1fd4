/*
 * Reads the manifest of a font pack out of its zip archive and turns it into typed records, or
 * into an error that can be shown to the user. readFontPackManifest() opens the archive, reads a
 * limited number of bytes, parses them as JSON and hands the result to FontPackManifest::decode(),
 * which goes down through decodeEntry() and decodeFace(). Decoding errors collect in an
 * ObjectReader: the helpers return empty values after a failure, so a result counts only once ok()
 * has been checked. The exact decoding message goes to the log, while the caller gets a
 * FontPackError.
 */
#include "packs/FontPack.h"

#include "basics/FileURL.h"
#include "basics/JsonDecoding.h"
#include "basics/Logging.h"
#include "system/Localization.h"
#include "system/ZipArchive.h"

namespace vantyr {

namespace {

using json::ObjectReader;

// An absent key gives nothing and leaves the reader as it was; a value of another type, such as
// the string "true", fails it. After an earlier failure the key is not looked up at all.
std::optional<bool> optionalBool(ObjectReader& reader, const char* key)
{
    const Json* value = reader.ok() ? reader.member(key) : nullptr;
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        reader.fail(json::typeMismatch, QStringLiteral("Expected a boolean at \"%1\" but found %2")
                                            .arg(reader.pathOf(key), json::typeName(*value)));
        return std::nullopt;
    }
    return value->get<bool>();
}

// Every element of an array of strings; a non-string element fails the reader.
QStringList strings(ObjectReader& reader, const Json& array, const QString& path)
{
    QStringList list;
    if (!reader.expectArray(array, path)) {
        return list;
    }
    qsizetype i = 0;
    for (const Json& item : array) {
        // The index goes into the path, so a bad second element is reported at a path ending in
        // "[1]".
        if (!reader.expectString(item, path + QStringLiteral("[%1]").arg(i++))) {
            // The strings gathered so far are dropped, so a failed array does not pass on a
            // partial list.
            return {};
        }
        list.append(json::toQString(item.get_ref<const std::string&>()));
    }
    return list;
}

// An empty list may mean an empty array or a failure; the reader's ok() tells which.
QStringList requiredStrings(ObjectReader& reader, const char* key)
{
    const Json* value = reader.required(key);
    return value ? strings(reader, *value, reader.pathOf(key)) : QStringList();
}

// Keeps an absent key apart from an empty array: the first gives nothing, the second a list
// without elements.
std::optional<QStringList> optionalStrings(ObjectReader& reader, const char* key)
{
    const Json* value = reader.ok() ? reader.member(key) : nullptr;
    if (!value) {
        return std::nullopt;
    }
    return strings(reader, *value, reader.pathOf(key));
}

// Decodes each object of an array with `decode`, which reports into the reader it is given.
template <typename T, typename Decode>
QList<T> objects(ObjectReader& reader, const Json& array, const QString& path, Decode decode)
{
    QList<T> list;
    if (!reader.expectArray(array, path)) {
        return list;
    }
    qsizetype i = 0;
    for (const Json& item : array) {
        // Each element gets a reader of its own, whose path names the element, so that messages
        // from nested decoders point to the right place.
        ObjectReader element(item, path + QStringLiteral("[%1]").arg(i++));
        T value = decode(element);
        if (!element.ok()) {
            // The outer reader does not see failures of the element's reader, so the error is
            // copied over. Without this a broken face or entry would end in an empty list with the
            // outer reader still ok.
            reader.fail(element.error().code, element.error().message);
            return {};
        }
        list.append(std::move(value));
    }
    return list;
}

FontPackFace decodeFace(ObjectReader& reader)
{
    // No field is checked here: after a failure the remaining reads still run, and objects()
    // throws the half-filled face away.
    FontPackFace face;
    face.postScriptName = reader.requiredString("postScriptName");
    face.family = reader.optionalString("family");
    face.variable = optionalBool(reader, "variable");
    return face;
}

FontPackEntry decodeEntry(ObjectReader& reader)
{
    FontPackEntry entry;
    entry.slug = reader.requiredString("slug");
    entry.name = reader.requiredString("name");
    entry.designer = reader.optionalString("designer");
    entry.authorURL = reader.optionalString("authorURL");
    entry.license = reader.optionalString("license");
    // Faces are optional, but when present each must decode: one bad face fails the entry, and
    // through it the whole manifest.
    if (const Json* faces = reader.ok() ? reader.member("faces") : nullptr) {
        entry.faces = objects<FontPackFace>(reader, *faces, reader.pathOf("faces"), &decodeFace);
    }
    entry.files = requiredStrings(reader, "files");
    entry.licenseFiles = optionalStrings(reader, "licenseFiles");
    entry.previews = optionalStrings(reader, "previews");
    entry.cover = reader.optionalString("cover");
    return entry;
}

} // namespace

QString FontPackManifest::sourceName() const
{
    // A short name of spaces alone counts as missing. The fallback `name` is given as stored, not
    // trimmed.
    const QString trimmed = shortName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? name : trimmed;
}

std::optional<QString> FontPackManifest::identity() const
{
    // An empty packId is treated like an absent one, so that packs without a real id are not taken
    // for the same pack.
    if (packId && !packId->isEmpty()) {
        return packId;
    }
    return std::nullopt;
}

std::variant<FontPackManifest, QString> FontPackManifest::decode(const Json& json)
{
    ObjectReader reader(json);
    FontPackManifest manifest;
    // The fields are read in a row and ok() is checked at the end, so the variant holds either a
    // complete manifest or the error message, not a partial manifest.
    manifest.format = reader.requiredInt64("format");
    manifest.name = reader.requiredString("name");
    manifest.packId = reader.optionalString("packId");
    manifest.shortName = reader.optionalString("shortName");
    manifest.author = reader.optionalString("author");
    manifest.note = reader.optionalString("note");
    manifest.created = reader.optionalString("created");
    manifest.appVersion = reader.optionalString("appVersion");
    if (const Json* fonts = reader.required("fonts")) {
        manifest.fonts =
            objects<FontPackEntry>(reader, *fonts, reader.pathOf("fonts"), &decodeEntry);
    }
    // A fraction is not a format number, however it rounds.
    if (reader.ok() && !json.at("format").is_number_integer()) {
        // at() throws for a missing key, which is why the condition asks ok() first: a required
        // "format" has been read by then. The number 1 passes, while 1.0 is parsed as a float and
        // fails.
        reader.fail(json::typeMismatch, QStringLiteral("Expected an integer at \"format\""));
    }
    if (!reader.ok()) {
        return reader.error().message;
    }
    return manifest;
}

QString FontPackError::message() const
{
    // There is no default, so a compiler that warns about unhandled enum values can point out a
    // new kind. Kind::other leaves the switch and shows its text as it is.
    switch (kind) {
    case Kind::formatTooNew:
        return L("This pack was made by a newer version of Vantyr. Please update the app.");
    case Kind::unpackFailed:
        return Lf("Couldn't unpack: %@", text);
    case Kind::manifestMissing:
        return L("This file isn't an Vantyr pack.");
    case Kind::manifestUnreadable:
        return L("The pack is damaged and can't be read.");
    case Kind::nothingToInstall:
        return L("Nothing selected to add.");
    case Kind::other:
        break;
    }
    return text;
}

QString fontPackErrorMessage(const FontPackError& error)
{
    return error.message();
}

PackResult<FontPackManifest> readFontPackManifest(const QUrl& packURL)
{
    // A missing file, a file that is no zip archive and an archive without a manifest are all
    // "not a pack"; nothing is logged for them.
    const std::unique_ptr<ZipArchive> archive = ZipArchive::open(FileURL::path(packURL));
    if (!archive) {
        return FontPackError::manifestMissing();
    }
    const std::optional<qint64> index = archive->find(QStringLiteral("manifest.json"));
    if (!index) {
        return FontPackError::manifestMissing();
    }
    // One byte past the limit tells a manifest that is too large from one that just fits.
    QString readError;
    const std::optional<QByteArray> bytes =
        archive->read(*index, fontPackManifestByteLimit + 1, &readError);
    // From here on the archive has a manifest entry, so a failure means a damaged pack: it is
    // logged and reported as unreadable, not as missing.
    if (!bytes) {
        VLOG_ERROR(Logger::pack(), "manifest decode failed: %s", qUtf8Printable(readError));
        return FontPackError::manifestUnreadable();
    }
    // An entry without bytes is treated as no manifest at all, and like the other "not a pack"
    // cases it is not logged.
    if (bytes->isEmpty()) {
        return FontPackError::manifestMissing();
    }
    if (bytes->size() > fontPackManifestByteLimit) {
        VLOG_ERROR(Logger::pack(), "manifest is larger than %ld bytes — refusing",
                   long(fontPackManifestByteLimit));
        return FontPackError::manifestUnreadable();
    }
    QString parseError;
    const std::optional<Json> parsed = json::parse(*bytes, &parseError);
    if (!parsed) {
        VLOG_ERROR(Logger::pack(), "manifest decode failed: %s", qUtf8Printable(parseError));
        return FontPackError::manifestUnreadable();
    }
    std::variant<FontPackManifest, QString> decoded = FontPackManifest::decode(*parsed);
    if (const QString* error = std::get_if<QString>(&decoded)) {
        VLOG_ERROR(Logger::pack(), "manifest decode failed: %s", qUtf8Printable(*error));
        return FontPackError::manifestUnreadable();
    }
    const FontPackManifest& manifest = std::get<FontPackManifest>(decoded);
    // The bound itself is refused: a format equal to fontPackNewestUnknownFormat is too new, one
    // below it is accepted. The number goes into the error for the caller.
    if (manifest.format >= fontPackNewestUnknownFormat) {
        return FontPackError::formatTooNew(manifest.format);
    }
    return manifest;
}

} // namespace vantyr
