#pragma once

#include "basics/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vantyr {

// One release announced by the update feed: an RSS "appcast" whose items carry
// sparkle:version (the build compared with ours), sparkle:shortVersionString (the version shown
// to people) and a page about the release (<link>, else sparkle:releaseNotesLink, else the
// channel's <link>). We only ever read the feed and open that page; nothing is downloaded.
struct UpdateItem {
    QString version;        // compared with the running build
    QString displayVersion; // shown; plain text, at most UpdateFeed::maxVersionLength characters
    QUrl page;

    bool operator==(const UpdateItem&) const = default;
};

namespace UpdateFeed {

inline constexpr qint64 maxFeedBytes = 1024 * 1024;
inline constexpr int maxVersionLength = 40;

enum ErrorCode { malformed = 1 };

// The items of a feed that name a version and a page we may open, in feed order. Items for
// another channel or another operating system are left out. A document that is not a
// well-formed RSS feed is an error; a feed without usable items is not.
Result<QList<UpdateItem>> parse(const QByteArray& document);

// The newest item whose version is newer than `currentVersion`, if any.
std::optional<UpdateItem> newestNewerThan(const QList<UpdateItem>& items,
                                          const QString& currentVersion);

// Compares versions the way release numbers read: "1.10" > "1.9", "1.0" > "1.0b2",
// "2.0.1" > "2.0". Negative, zero or positive.
int compareVersions(const QString& a, const QString& b);

// A feed's text as shown: control characters and line breaks become spaces, runs of spaces
// one, trimmed, and cut to `maxLength` characters (an ellipsis marks a cut).
QString plainText(const QString& text, int maxLength);

// A release page we may hand to the browser: HTTPS, or HTTP on this computer.
bool isOpenablePage(const QUrl& url);

} // namespace UpdateFeed

} // namespace vantyr
