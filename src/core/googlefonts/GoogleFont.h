#pragma once

#include "basics/Json.h"
#include "basics/Result.h"
#include "fonts/Font.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace vantyr {

// One family of the Google Fonts catalogue. Its identity is the family name; equality compares
// every field.
struct GoogleFont {
    QString family;
    QString category; // the catalogue's own name ("Sans Serif", "Handwriting", ...)
    QStringList subsets;
    bool hasCyrillic = false;
    QStringList weights; // "regular", "italic", "700", "700i", ...; one entry per style
    qint64 popularity = 0;
    QString license;
    bool isVariable = false;
    QList<QUrl> variableFiles;
    QList<QUrl> staticFiles;

    const QString& id() const { return family; }
    bool operator==(const GoogleFont&) const = default;

    // Static files that are upright and name a weight, with that weight, in catalogue order.
    QList<QPair<FontWeight, QUrl>> uprightStaticFiles() const;
    // The file that stands for the family when no weight is asked for.
    std::optional<QUrl> defaultPreviewFile() const;
    // The file a card shows for a weight filter (empty: regular).
    std::optional<QUrl> previewFile(const QSet<FontWeight>& weights) const;
};

size_t qHash(const GoogleFont& font, size_t seed = 0) noexcept;

// The catalogue's form: all ten keys required, no nulls, file addresses must be URLs.
Json toJson(const GoogleFont& font);
Result<GoogleFont> googleFontFromJson(const Json& value, const QString& path = QString());

// The name a downloaded catalogue file is stored under in the flat store folder, or the empty
// text when the address names nothing that can be stored there. An address with a fragment names
// its file there (the shipped catalogue's addresses are opaque, so each carries the readable name:
// ".../KFOMCnqEu92F.ttf#Roboto-BoldItalic.ttf"); otherwise the last path component names it.
// Percent-escapes are removed ("My%20Font-Regular.ttf" is stored as "My Font-Regular.ttf"), unless
// what they give is not UTF-8. Empty, ".", "..", or holding "/" or NUL once decoded: unstorable.
QString googleStoreFileName(const QUrl& url);

} // namespace vantyr
