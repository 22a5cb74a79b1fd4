/*
 * Builds and reads the tagged values that events and replies are made of. The factories here start
 * from a default value, set the kind and fill only the member that goes with it, so unused members
 * keep their defaults and the defaulted comparison finds equally built values equal.
 */
#include "autoactivation/ScriptBridge.h"

namespace vantyr {

namespace {

ScriptValue ofKind(ScriptValue::Kind kind)
{
    ScriptValue value;
    value.kind = kind;
    return value;
}

ScriptValue withCode(ScriptValue::Kind kind, quint32 code)
{
    ScriptValue value = ofKind(kind);
    value.code = code;
    return value;
}

} // namespace

ScriptValue ScriptValue::fromText(const QString& text)
{
    ScriptValue value = ofKind(Kind::text);
    value.text = text;
    return value;
}

ScriptValue ScriptValue::fromInteger(qint64 number)
{
    ScriptValue value = ofKind(Kind::integer);
    value.integer = number;
    return value;
}

ScriptValue ScriptValue::enumerated(quint32 code)
{
    return withCode(Kind::enumerated, code);
}

ScriptValue ScriptValue::typeCode(quint32 code)
{
    return withCode(Kind::typeCode, code);
}

ScriptValue ScriptValue::absoluteOrdinal(quint32 code)
{
    return withCode(Kind::absoluteOrdinal, code);
}

ScriptValue ScriptValue::list(QList<ScriptValue> items)
{
    ScriptValue value = ofKind(Kind::list);
    value.items = std::move(items);
    return value;
}

// Keys are taken as given, duplicates included; field and setField then reach only the first entry
// of a repeated key.
ScriptValue ScriptValue::record(QList<QPair<quint32, ScriptValue>> fields)
{
    ScriptValue value = ofKind(Kind::record);
    value.fields = std::move(fields);
    return value;
}

ScriptValue ScriptValue::fromData(const QByteArray& bytes)
{
    ScriptValue value = ofKind(Kind::data);
    value.data = bytes;
    return value;
}

// The pointer leads into this value's own list, so it holds only until the fields change or the
// value goes away.
const ScriptValue* ScriptValue::field(quint32 key) const
{
    for (const auto& [fieldKey, value] : fields) {
        if (fieldKey == key) {
            return &value;
        }
    }
    return nullptr;
}

void ScriptValue::setField(quint32 key, ScriptValue value)
{
    for (auto& entry : fields) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    // A new key goes last, while a replaced one keeps its place; the order counts when values are
    // compared.
    fields.append({key, std::move(value)});
}

ScriptValue ScriptValue::asObjectSpecifier() const
{
    ScriptValue specifier = *this;
    specifier.kind = Kind::objectSpecifier;
    return specifier;
}

std::optional<QString> ScriptValue::stringValue() const
{
    switch (kind) {
    case Kind::text:
        return text;
    case Kind::integer:
        return QString::number(integer);
    default:
        return std::nullopt;
    }
}

std::optional<qint64> ScriptValue::integerValue() const
{
    if (kind == Kind::integer) {
        return integer;
    }
    if (kind == Kind::text) {
        bool ok = false;
        // The whole trimmed text must be a decimal number within qint64's range: " 42 " gives 42,
        // while "4.5" and an empty text give nothing.
        const qint64 number = text.trimmed().toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace vantyr
