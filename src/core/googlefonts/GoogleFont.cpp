/*
 * Reads and writes one catalogue family as JSON, picks the file that previews it and works out the
 * name a file is stored under. Decoding runs through one ObjectReader that collects failures, so
 * the helpers return empty placeholders and the reader is asked once at the end. The preview
 * choice builds on the upright static files, whose weights are read from their store names.
 */
#include "googlefonts/GoogleFont.h"

#include "basics/JsonDecoding.h"

#include <QHashFunctions>
#include <QStringDecoder>

namespace vantyr {

namespace {

// False is both a real value and the placeholder for a missing or mistyped key, so callers must
// check reader.ok() before using the result.
bool requiredBool(json::ObjectReader& reader, const char* key)
{
    const Json* v = reader.required(key);
    if (v == nullptr) {
        return false;
    }
    if (!v->is_boolean()) {
        reader.fail(json::typeMismatch, QStringLiteral("Expected a boolean at \"%1\" but found %2")
                                            .arg(reader.pathOf(key), json::typeName(*v)));
        return false;
    }
    return v->get<bool>();
}

QStringList requiredStringList(json::ObjectReader& reader, const char* key)
{
    const Json* v = reader.required(key);
    if (v == nullptr || !reader.expectArray(*v, reader.pathOf(key))) {
        return {};
    }
    QStringList list;
    list.reserve(qsizetype(v->size()));
    for (size_t i = 0; i < v->size(); ++i) {
        const Json& element = (*v)[i];
        if (!reader.expectString(element,
                                 QStringLiteral("%1[%2]").arg(reader.pathOf(key)).arg(i))) {
            // One element that is not a string empties the whole list, so a partly read list never
            // gets out.
            return {};
        }
        list.append(json::toQString(element.get_ref<const std::string&>()));
    }
    return list;
}

QList<QUrl> requiredUrlList(json::ObjectReader& reader, const char* key)
{
    const QStringList texts = requiredStringList(reader, key);
    QList<QUrl> urls;
    urls.reserve(texts.size());
    // The reader is shared by all fields, so a failure in an earlier one also ends this loop
    // before any address is parsed.
    for (qsizetype i = 0; i < texts.size() && reader.ok(); ++i) {
        // Strict mode refuses malformed addresses, such as one with a broken percent-escape, where
        // the tolerant default would try to mend them.
        const QUrl url(texts[i], QUrl::StrictMode);
        if (texts[i].isEmpty() || !url.isValid()) {
            reader.fail(
                json::dataCorrupted,
                QStringLiteral("Invalid URL string at \"%1[%2]\"").arg(reader.pathOf(key)).arg(i));
            return {};
        }
        urls.append(url);
    }
    return urls;
}

Json urlsToJson(const QList<QUrl>& urls)
{
    Json array = Json::array();
    for (const QUrl& url : urls) {
        // Fully encoded text keeps spaces and the like as percent-escapes, so requiredUrlList can
        // parse it again in strict mode.
        array.push_back(url.toString(QUrl::FullyEncoded));
    }
    return array;
}

Json stringsToJson(const QStringList& texts)
{
    Json array = Json::array();
    for (const QString& text : texts) {
        array.push_back(text);
    }
    return array;
}

// Families list weights by file name only: the thin and semibold files count with their
// neighbours, so a card asking for bold also takes a semibold file.
FontWeight coarsened(FontWeight weight)
{
    switch (weight) {
    case FontWeight::thin:
        return FontWeight::light;
    case FontWeight::semibold:
        return FontWeight::bold;
    default:
        return weight;
    }
}

} // namespace

QString googleStoreFileName(const QUrl& url)
{
    QString encoded;
    // A fragment wins even when it is empty: an address ending in a bare "#" gives no name and is
    // refused below, without falling back to the path.
    if (url.hasFragment()) {
        encoded = url.fragment(QUrl::FullyEncoded);
    } else {
        encoded = url.path(QUrl::FullyEncoded);
        // Trailing slashes would leave an empty last component: "/fonts/A.ttf//" is cut to
        // "/fonts/A.ttf" and gives "A.ttf". A path of just "/" is left alone and gives the empty
        // text.
        while (encoded.size() > 1 && encoded.endsWith(QLatin1Char('/'))) {
            encoded.chop(1);
        }
        encoded = encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1);
    }

    // Stateless makes a sequence cut off at the end an error instead of something to be continued
    // by a later call: a lone "%C3" therefore stays "%C3".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() says something only after
    // this assignment. Decoding must also come before the checks below: "..%2Fa.ttf" shows its
    // slash only once decoded.
    QString decoded = utf8.decode(QByteArray::fromPercentEncoding(encoded.toUtf8()));
    if (utf8.hasError()) {
        decoded = encoded;
    }
    // The store folder is flat and the name is joined to it: anything that is not one plain
    // entry of that folder would write elsewhere or over the folder itself.
    if (decoded.isEmpty() || decoded == QLatin1String(".") || decoded == QLatin1String("..") ||
        decoded.contains(QLatin1Char('/')) || decoded.contains(QChar(0))) {
        return QString();
    }
    return decoded;
}

QList<QPair<FontWeight, QUrl>> GoogleFont::uprightStaticFiles() const
{
    QList<QPair<FontWeight, QUrl>> result;
    for (const QUrl& url : staticFiles) {
        const QString name = googleStoreFileName(url).toLower();
        if (name.contains(QLatin1String("italic"))) {
            continue;
        }
        if (const auto weight = fontWeightFromStyleName(name)) {
            result.append({*weight, url});
        }
    }
    return result;
}

// Tries the first variable file, then the first upright regular, then the first static file, which
// may be an italic or any weight. Nothing comes back only when both lists are empty.
std::optional<QUrl> GoogleFont::defaultPreviewFile() const
{
    if (!variableFiles.isEmpty()) {
        return variableFiles.first();
    }
    for (const auto& [weight, url] : uprightStaticFiles()) {
        if (weight == FontWeight::regular) {
            return url;
        }
    }
    if (!staticFiles.isEmpty()) {
        return staticFiles.first();
    }
    return std::nullopt;
}

std::optional<QUrl> GoogleFont::previewFile(const QSet<FontWeight>& wanted) const
{
    // Weights are not looked at for a variable family. One flagged variable but listing no
    // variable files goes straight to the default choice, even if a static file would match the
    // filter.
    if (isVariable) {
        if (!variableFiles.isEmpty()) {
            return variableFiles.first();
        }
        return defaultPreviewFile();
    }
    const QSet<FontWeight> effective =
        wanted.isEmpty() ? QSet<FontWeight>{FontWeight::regular} : wanted;
    // The first match in catalogue order wins, not the closest: with bold wanted, a semibold file
    // listed before the bold one is taken. Thin or semibold in the wanted set matches nothing,
    // since coarsened() never returns them.
    for (const auto& [weight, url] : uprightStaticFiles()) {
        if (effective.contains(coarsened(weight))) {
            return url;
        }
    }
    return defaultPreviewFile();
}

size_t qHash(const GoogleFont& font, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    const auto list = [&](const auto& items) {
        // The length goes in ahead of the items so that neighbouring lists stay apart: one address
        // in variableFiles hashes differently from the same address in staticFiles. Each field
        // compared by operator== is hashed, and a new one should be added here as well.
        seed = combine(seed, size_t(items.size()));
        for (const auto& item : items) {
            seed = combine(seed, item);
        }
    };
    seed = combine(seed, font.family);
    seed = combine(seed, font.category);
    list(font.subsets);
    seed = combine(seed, font.hasCyrillic);
    list(font.weights);
    seed = combine(seed, font.popularity);
    seed = combine(seed, font.license);
    seed = combine(seed, font.isVariable);
    list(font.variableFiles);
    list(font.staticFiles);
    return seed;
}

Json toJson(const GoogleFont& font)
{
    Json object = Json::object();
    object["family"] = font.family;
    object["category"] = font.category;
    object["subsets"] = stringsToJson(font.subsets);
    object["hasCyrillic"] = font.hasCyrillic;
    object["weights"] = stringsToJson(font.weights);
    object["popularity"] = font.popularity;
    object["license"] = font.license;
    object["isVariable"] = font.isVariable;
    object["variableFiles"] = urlsToJson(font.variableFiles);
    object["staticFiles"] = urlsToJson(font.staticFiles);
    return object;
}

// Reads every field even after a failure and hands out the font only if the reader is still fine,
// so placeholders never reach a caller. The keys must match those written by toJson.
Result<GoogleFont> googleFontFromJson(const Json& value, const QString& path)
{
    json::ObjectReader reader(value, path);
    GoogleFont font;
    font.family = reader.requiredString("family");
    font.category = reader.requiredString("category");
    font.subsets = requiredStringList(reader, "subsets");
    font.hasCyrillic = requiredBool(reader, "hasCyrillic");
    font.weights = requiredStringList(reader, "weights");
    font.popularity = reader.requiredInt64("popularity");
    font.license = reader.requiredString("license");
    font.isVariable = requiredBool(reader, "isVariable");
    font.variableFiles = requiredUrlList(reader, "variableFiles");
    font.staticFiles = requiredUrlList(reader, "staticFiles");
    if (!reader.ok()) {
        return reader.error();
    }
    return font;
}

} // namespace vantyr
