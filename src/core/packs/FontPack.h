#pragma once

#include "basics/Json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>
#include <variant>

// A font pack is a zip archive ("*.vantyr") that carries fonts for one or more families with a
// JSON manifest at its root:
//
//     manifest.json          the pack's name, identity and entries
//     fonts/<slug>/...       the font files of one entry (and whatever the pack puts beside them)
//     previews/<slug>/...    preview material of the same entry
//
// The program only reads packs. Nothing but these members is ever taken from an archive.
namespace vantyr {

struct FontPackFace {
    QString postScriptName;
    std::optional<QString> family;
    std::optional<bool> variable;

    bool operator==(const FontPackFace&) const = default;
};

struct FontPackEntry {
    QString slug;
    QString name;
    std::optional<QString> designer;
    std::optional<QString> authorURL;
    std::optional<QString> license;
    // Absent is not the same as empty: an entry without faces is never "already in the library".
    std::optional<QList<FontPackFace>> faces;
    QStringList files;
    std::optional<QStringList> licenseFiles;
    std::optional<QStringList> previews;
    std::optional<QString> cover;

    bool operator==(const FontPackEntry&) const = default;
};

struct FontPackManifest {
    qint64 format = 0;
    QString name;
    // The pack's identity across versions: its earlier install is the folder whose marker holds
    // it. Without one every install is a new one.
    std::optional<QString> packId;
    std::optional<QString> shortName;
    std::optional<QString> author;
    std::optional<QString> note;
    // "yyyy-MM-dd".
    std::optional<QString> created;
    std::optional<QString> appVersion;
    QList<FontPackEntry> fonts;

    bool operator==(const FontPackManifest&) const = default;

    // The name of the source folder an installed pack becomes: the trimmed short name when it
    // has any text, else the name as it stands.
    QString sourceName() const;
    // The pack id when present and not empty.
    std::optional<QString> identity() const;

    // Strict decoding: required keys present and not null, optional keys absent or null, every
    // present value of its JSON type, unknown keys ignored. Any fault rejects the whole manifest;
    // the text says where.
    static std::variant<FontPackManifest, QString> decode(const Json& json);
};

// What went wrong with a pack. Callers show `message()`; the kinds are told apart by tests and
// by the sheet.
struct FontPackError {
    enum class Kind {
        formatTooNew,
        unpackFailed,
        manifestMissing,
        manifestUnreadable,
        nothingToInstall,
        // A file-system failure or another condition outside the pack, with its own text.
        other,
    };

    Kind kind = Kind::other;
    // The manifest's format number (formatTooNew).
    qint64 format = 0;
    // What failed (unpackFailed), or the whole message (other).
    QString text;

    static FontPackError formatTooNew(qint64 format) { return {Kind::formatTooNew, format, {}}; }
    static FontPackError unpackFailed(const QString& text) { return {Kind::unpackFailed, 0, text}; }
    static FontPackError manifestMissing() { return {Kind::manifestMissing, 0, {}}; }
    static FontPackError manifestUnreadable() { return {Kind::manifestUnreadable, 0, {}}; }
    static FontPackError nothingToInstall() { return {Kind::nothingToInstall, 0, {}}; }
    static FontPackError other(const QString& text) { return {Kind::other, 0, text}; }

    // The text for the user, in the interface language.
    QString message() const;
    bool operator==(const FontPackError&) const = default;
};

// A value or the pack error that stopped it.
template <typename T> class PackResult {
public:
    PackResult(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    {}
    PackResult(FontPackError error)
        : m_data(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return m_data.index() == 0; }
    const T& value() const { return std::get<0>(m_data); }
    const FontPackError& error() const { return std::get<1>(m_data); }

private:
    std::variant<T, FontPackError> m_data;
};

// The largest manifest read; a bigger one is refused as damaged.
inline constexpr qint64 fontPackManifestByteLimit = 16777216;
// Manifests of this format or newer were made by a newer program.
inline constexpr qint64 fontPackNewestUnknownFormat = 2;

// Reads and checks the manifest of the pack without unpacking anything. Blocks while it reads;
// call it off the main thread.
PackResult<FontPackManifest> readFontPackManifest(const QUrl& packURL);

// The text for the user of a failed pack operation.
QString fontPackErrorMessage(const FontPackError& error);

} // namespace vantyr
