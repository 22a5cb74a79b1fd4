#include "persistence/FontsCacheReader.h"

#include "basics/FileURL.h"
#include "basics/JsonDecoding.h"
#include "persistence/RecordCoding.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace vantyr::fontscache {

namespace dom = simdjson::dom;

Error malformed(const QString& what)
{
    return Error{json::dataCorrupted, QStringLiteral("The data isn't valid JSON: %1").arg(what)};
}

namespace {

// The members of a record and of a variation axis, in the order they are written.
enum FontKey {
    kFileURL,
    kFamilyName,
    kStyleName,
    kPostScriptName,
    kSupportsCyrillic,
    kWeight,
    kIsItalic,
    kWidthClass,
    kCategory,
    kCopyright,
    kDesigner,
    kManufacturer,
    kLicense,
    kTrademark,
    kSupportedLanguages,
    kFileModificationDate,
    kVariationAxes,
    kFontKeyCount
};
constexpr std::array<std::string_view, kFontKeyCount> fontKeys{
    "fileURL",          "familyName", "styleName",          "postScriptName",
    "supportsCyrillic", "weight",     "isItalic",           "widthClass",
    "category",         "copyright",  "designer",           "manufacturer",
    "license",          "trademark",  "supportedLanguages", "fileModificationDate",
    "variationAxes"};

enum AxisKey { kTag, kName, kMinValue, kMaxValue, kDefaultValue, kAxisKeyCount };
constexpr std::array<std::string_view, kAxisKeyCount> axisKeys{"tag", "name", "minValue",
                                                               "maxValue", "defaultValue"};

// Records are about a kilobyte; the parser grows by doubling from here. Small buffers stay on
// the heap instead of costing a mapping of their own per slice of work.
constexpr size_t kInitialCapacity = 4 * 1024;

QString typeName(const dom::element& value)
{
    switch (value.type()) {
    case dom::element_type::NULL_VALUE:
        return QStringLiteral("null");
    case dom::element_type::OBJECT:
        return QStringLiteral("object");
    case dom::element_type::ARRAY:
        return QStringLiteral("array");
    case dom::element_type::STRING:
        return QStringLiteral("string");
    case dom::element_type::BOOL:
        return QStringLiteral("boolean");
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE:
        return QStringLiteral("number");
    }
    return QStringLiteral("other");
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One QString per distinct text: a library repeats its family names, styles, licences and
// designers from face to face, and each repeat then costs a reference instead of a copy. The faces
// of a family come one after another and mostly repeat the last face's texts: each member keeps
// the text it read last, so that a repeat is one comparison instead of hashing the whole text
// (licences run to kilobytes).
class StringTable {
public:
    // `slot` names the member the text was read from; texts without one are only hashed.
    static constexpr size_t noSlot = size_t(-1);

    QString get(std::string_view utf8, size_t slot = noSlot)
    {
        if (Recent* recent = recentFor(slot, utf8)) {
            return recent->entry.text;
        }
        Entry& found = entry(utf8);
        remember(slot, utf8, found);
        return found.text;
    }

    // The same, held as one OptionalText that every record given this text shares.
    OptionalText optional(std::string_view utf8, size_t slot = noSlot)
    {
        if (Recent* recent = recentFor(slot, utf8); recent && recent->entry.optional) {
            return recent->entry.optional;
        }
        Entry& found = entry(utf8);
        if (!found.optional) {
            found.optional = found.text;
        }
        remember(slot, utf8, found);
        return found.optional;
    }

private:
    struct Entry {
        QString text;
        OptionalText optional;
    };
    struct Recent {
        std::string utf8;
        Entry entry;
    };
    // The last few texts of one member, the newest replacing the oldest.
    struct Recents {
        std::array<Recent, 4> texts;
        size_t used = 0;
        size_t next = 0;
    };

    Recent* recentFor(size_t slot, std::string_view utf8)
    {
        if (slot >= m_recent.size()) {
            return nullptr;
        }
        Recents& recents = m_recent[slot];
        for (size_t i = 0; i < recents.used; ++i) {
            if (std::string_view(recents.texts[i].utf8) == utf8) {
                return &recents.texts[i];
            }
        }
        return nullptr;
    }

    void remember(size_t slot, std::string_view utf8, const Entry& found)
    {
        if (slot >= m_recent.size()) {
            return;
        }
        Recents& recents = m_recent[slot];
        Recent& recent = recents.texts[recents.next];
        recent.utf8.assign(utf8);
        recent.entry = found;
        recents.next = (recents.next + 1) % recents.texts.size();
        recents.used = std::min(recents.used + 1, recents.texts.size());
    }

    Entry& entry(std::string_view utf8)
    {
        const auto size = static_cast<qsizetype>(utf8.size());
        const auto found = m_strings.find(QByteArray::fromRawData(utf8.data(), size));
        if (found != m_strings.end()) {
            return *found;
        }
        return *m_strings.insert(QByteArray(utf8.data(), size), Entry{fromUtf8(utf8), {}});
    }

    QHash<QByteArray, Entry> m_strings;
    std::array<Recents, size_t(kFontKeyCount) + size_t(kAxisKeyCount)> m_recent;
};

QString pathOfElement(const QString& arrayPath, size_t index)
{
    return QStringLiteral("%1[%2]").arg(arrayPath).arg(index);
}

// Where an object sits, for error texts: "[12]" or "[12].variationAxes[0]". Only a failure
// spells it out.
struct Place {
    qsizetype record = 0;
    qsizetype axis = -1;

    QString path() const
    {
        const QString recordPath = coding::pathIndex(QString(), record);
        return axis < 0 ? recordPath
                        : pathOfElement(recordPath + QStringLiteral(".variationAxes"),
                                        static_cast<size_t>(axis));
    }
};

// Reads the members of one object in the order the caller asks for them, with the rules and error
// texts of json::ObjectReader: absent and null are alike for optional keys, the first failure is
// kept and every later read gives a default.
template <size_t N> class MemberReader {
public:
    MemberReader(const dom::element& value, const std::array<std::string_view, N>& keys,
                 Place place)
        : m_keys(keys)
        , m_place(place)
    {
        dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS) {
            fail(json::typeMismatch, QStringLiteral("Expected an object at %1 but found %2")
                                         .arg(m_place.path(), typeName(value)));
            return;
        }
        // A key written twice counts with its last value, as the general reader takes it.
        size_t expected = 0;
        for (const dom::key_value_pair field : object) {
            size_t slot = expected < N && field.key == keys[expected] ? expected : N;
            for (size_t i = 0; slot == N && i < N; ++i) {
                if (field.key == keys[i]) {
                    slot = i;
                }
            }
            if (slot < N) {
                m_values[slot] = field.value;
                m_present[slot] = true;
                expected = slot + 1;
            }
        }
    }

    bool ok() const { return !m_error.has_value(); }
    const Error& error() const { return *m_error; }
    void fail(int code, const QString& message)
    {
        if (!m_error) {
            m_error = Error{code, message};
        }
    }
    QString pathOf(size_t key) const
    {
        return m_place.path() + QLatin1Char('.') + fromUtf8(m_keys[key]);
    }

    // The member, or nullptr when it is absent or null (or an earlier read failed).
    const dom::element* member(size_t key) const
    {
        if (!ok() || !m_present[key] || m_values[key].type() == dom::element_type::NULL_VALUE) {
            return nullptr;
        }
        return &m_values[key];
    }

    const dom::element* required(size_t key)
    {
        if (!ok()) {
            return nullptr;
        }
        if (!m_present[key]) {
            fail(json::keyNotFound, QStringLiteral("No value for the key \"%1\"").arg(pathOf(key)));
            return nullptr;
        }
        if (m_values[key].type() == dom::element_type::NULL_VALUE) {
            fail(json::valueNotFound, QStringLiteral("The key \"%1\" holds null").arg(pathOf(key)));
            return nullptr;
        }
        return &m_values[key];
    }

    // Checks the type of a value (DOUBLE stands for any number); `path` gives its place for the
    // error text, which only a failure needs.
    template <typename Path>
    bool expectAt(const dom::element& value, dom::element_type type, const Path& path)
    {
        const bool matches =
            type == dom::element_type::DOUBLE ? value.is_number() : value.type() == type;
        if (matches) {
            return true;
        }
        const char* wanted = type == dom::element_type::STRING  ? "a string"
                             : type == dom::element_type::ARRAY ? "an array"
                             : type == dom::element_type::BOOL  ? "a boolean"
                                                                : "a number";
        fail(json::typeMismatch, QStringLiteral("Expected %1 at \"%2\" but found %3")
                                     .arg(QLatin1String(wanted), path(), typeName(value)));
        return false;
    }
    bool expect(const dom::element& value, dom::element_type type, size_t key)
    {
        return expectAt(value, type, [&] { return pathOf(key); });
    }

    // The text of a string member; nothing when it is absent, null or not a string.
    std::optional<std::string_view> string(const dom::element* value, size_t key)
    {
        if (!value || !expect(*value, dom::element_type::STRING, key)) {
            return std::nullopt;
        }
        return value->get_string().value_unsafe();
    }

    std::optional<std::string_view> requiredString(size_t key)
    {
        return string(required(key), key);
    }
    std::optional<std::string_view> optionalString(size_t key) { return string(member(key), key); }

    std::optional<double> number(const dom::element* value, size_t key)
    {
        if (!value || !expect(*value, dom::element_type::DOUBLE, key)) {
            return std::nullopt;
        }
        return value->get_double().value_unsafe();
    }

    double requiredDouble(size_t key) { return number(required(key), key).value_or(0.0); }
    std::optional<double> optionalDouble(size_t key) { return number(member(key), key); }

    bool boolOr(size_t key, bool fallback)
    {
        const dom::element* value = member(key);
        if (!value || !expect(*value, dom::element_type::BOOL, key)) {
            return fallback;
        }
        return value->get_bool().value_unsafe();
    }

private:
    const std::array<std::string_view, N>& m_keys;
    Place m_place;
    std::array<dom::element, N> m_values{};
    std::array<bool, N> m_present{};
    std::optional<Error> m_error;
};

class FontDecoder {
public:
    FontDecoder(StringTable& strings, QStringList& lastLanguages)
        : m_strings(strings)
        , m_lastLanguages(lastLanguages)
    {}

    Result<Font> decode(const dom::element& value, qsizetype index)
    {
        MemberReader<kFontKeyCount> reader(value, fontKeys, Place{index});
        Font font;

        if (const auto url = reader.requiredString(kFileURL)) {
            font.fileURL = FileURL::fromString(fromUtf8(*url));
            if (url->empty() || !font.fileURL.isValid()) {
                reader.fail(
                    json::dataCorrupted,
                    QStringLiteral("Invalid URL string at \"%1\"").arg(reader.pathOf(kFileURL)));
            }
        }
        font.familyName = shared(reader.requiredString(kFamilyName), kFamilyName);
        font.styleName = shared(reader.requiredString(kStyleName), kStyleName);
        if (const auto name = reader.requiredString(kPostScriptName)) {
            font.postScriptName = fromUtf8(*name);
        }
        font.supportsCyrillic = reader.boolOr(kSupportsCyrillic, false);

        if (const auto weight = reader.optionalString(kWeight)) {
            const QString text = m_strings.get(*weight, kWeight);
            if (const auto parsed = fontWeightFromRawValue(text)) {
                font.weight = *parsed;
            } else {
                reader.fail(json::dataCorrupted,
                            invalidFontWeightText(text, reader.pathOf(kWeight)));
            }
        }

        font.isItalic = reader.boolOr(kIsItalic, false);
        if (const auto width = reader.optionalDouble(kWidthClass)) {
            font.widthClass = widthClassFromNumber(*width);
        }

        if (const auto category = reader.optionalString(kCategory)) {
            const QString text = m_strings.get(*category, kCategory);
            if (const auto parsed = fontCategoryFromRawValue(text)) {
                font.category = *parsed;
            } else if (text == QLatin1String("Blackletter")) {
                // Catalogues of some versions stored blackletter as its own category.
                font.category = FontCategory::display;
            }
        }

        font.copyright = optionalShared(reader.optionalString(kCopyright), kCopyright);
        font.designer = optionalShared(reader.optionalString(kDesigner), kDesigner);
        font.manufacturer = optionalShared(reader.optionalString(kManufacturer), kManufacturer);
        font.license = optionalShared(reader.optionalString(kLicense), kLicense);
        font.trademark = optionalShared(reader.optionalString(kTrademark), kTrademark);
        font.supportedLanguages = languages(reader);
        if (const auto seconds = reader.optionalDouble(kFileModificationDate)) {
            font.fileModificationDate = Date::fromSecondsSinceReferenceDate(*seconds);
        }
        if (const dom::element* axes = reader.member(kVariationAxes)) {
            font.variationAxes = variationAxes(reader, *axes, index);
        }

        if (!reader.ok()) {
            return reader.error();
        }
        return font;
    }

private:
    QString shared(std::optional<std::string_view> text, size_t slot)
    {
        return text ? m_strings.get(*text, slot) : QString();
    }

    OptionalText optionalShared(std::optional<std::string_view> text, size_t slot)
    {
        if (!text) {
            return std::nullopt;
        }
        return m_strings.optional(*text, slot);
    }

    template <size_t N> QStringList languages(MemberReader<N>& reader)
    {
        const dom::element* value = reader.member(kSupportedLanguages);
        if (!value || !reader.expect(*value, dom::element_type::ARRAY, kSupportedLanguages)) {
            return {};
        }
        const dom::array array = value->get_array().value_unsafe();
        QStringList list;
        list.reserve(static_cast<qsizetype>(array.size()));
        size_t index = 0;
        for (const dom::element element : array) {
            const auto path = [&] {
                return pathOfElement(reader.pathOf(kSupportedLanguages), index);
            };
            if (!reader.expectAt(element, dom::element_type::STRING, path)) {
                return {};
            }
            list.append(m_strings.get(element.get_string().value_unsafe()));
            ++index;
        }
        // Faces of one family usually list the same languages: they share one list.
        if (list == m_lastLanguages) {
            return m_lastLanguages;
        }
        m_lastLanguages = list;
        return list;
    }

    template <size_t N>
    QList<VariationAxis> variationAxes(MemberReader<N>& reader, const dom::element& value,
                                       qsizetype record)
    {
        QList<VariationAxis> list;
        if (!reader.expect(value, dom::element_type::ARRAY, kVariationAxes)) {
            return list;
        }
        const dom::array array = value.get_array().value_unsafe();
        list.reserve(static_cast<qsizetype>(array.size()));
        qsizetype index = 0;
        for (const dom::element element : array) {
            MemberReader<kAxisKeyCount> axisReader(element, axisKeys, Place{record, index++});
            VariationAxis axis;
            axis.tag = shared(axisReader.requiredString(kTag), size_t(kFontKeyCount) + kTag);
            axis.name = shared(axisReader.requiredString(kName), size_t(kFontKeyCount) + kName);
            axis.minValue = axisReader.requiredDouble(kMinValue);
            axis.maxValue = axisReader.requiredDouble(kMaxValue);
            axis.defaultValue = axisReader.requiredDouble(kDefaultValue);
            if (!axisReader.ok()) {
                reader.fail(axisReader.error().code, axisReader.error().message);
                break;
            }
            list.append(std::move(axis));
        }
        return list;
    }

    StringTable& m_strings;
    QStringList& m_lastLanguages;
};

} // namespace

struct RecordReader::State {
    dom::parser parser;
    std::string padded;
    StringTable strings;
    QStringList lastLanguages;
};

RecordReader::RecordReader()
    : d(std::make_unique<State>())
{}

RecordReader::~RecordReader() = default;

Result<Font> RecordReader::read(const char* begin, const char* end, const char* bufferEnd,
                                qsizetype index)
{
    const auto length = static_cast<size_t>(end - begin);
    const char* input = begin;
    if (static_cast<size_t>(bufferEnd - end) < simdjson::SIMDJSON_PADDING) {
        d->padded.assign(begin, length);
        d->padded.append(simdjson::SIMDJSON_PADDING, '\0');
        input = d->padded.data();
    }
    bool parsed = true;
    if (length > d->parser.capacity()) {
        const size_t capacity = std::max({length, 2 * d->parser.capacity(), kInitialCapacity});
        parsed = d->parser.allocate(capacity, size_t(recordDepthLimit)) == simdjson::SUCCESS;
    }
    dom::element root;
    if (parsed && d->parser.parse(input, length, false).get(root) == simdjson::SUCCESS) {
        return FontDecoder(d->strings, d->lastLanguages).decode(root, index);
    }
    // What the fast parser refuses, the general one decides on: the error of a damaged record,
    // or the value of a number too large for 64 bits.
    const std::optional<Json> value = json::parse(
        QByteArray::fromRawData(begin, static_cast<qsizetype>(length)), nullptr, recordDepthLimit);
    if (!value) {
        return malformed(QStringLiteral("element %1").arg(index));
    }
    return fontFromJson(*value, coding::pathIndex(QString(), index));
}

} // namespace vantyr::fontscache
