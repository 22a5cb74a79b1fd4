#pragma once

#include "googlefonts/GoogleFont.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vantyr {

// The whole Google Fonts catalogue document. Only `families` is used; `version` and `count` are
// carried as read.
struct GoogleFontsCatalog {
    qint64 version = 0;
    qint64 count = 0;
    QList<GoogleFont> families;

    bool operator==(const GoogleFontsCatalog&) const = default;

    // The catalogue of `url` when it reads and decodes, else the one shipped with the program,
    // else nothing. Blocking file work; safe on any thread.
    static std::optional<GoogleFontsCatalog> load(const QUrl& url);
    // The same with another fallback resource, so that the fallback path can be tested.
    static std::optional<GoogleFontsCatalog> load(const QUrl& url, const QString& fallbackPath);

    // All or nothing: any missing or mistyped key anywhere fails the whole document.
    static Result<GoogleFontsCatalog> fromJson(const QByteArray& bytes);
    QByteArray toJsonBytes() const;
};

// Where the catalogue shipped with the program lives.
QString shippedGoogleFontsCatalogPath();

} // namespace vantyr
