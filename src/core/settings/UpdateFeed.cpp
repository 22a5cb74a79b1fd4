/*
 * Turns an RSS update feed into a list of offers and picks the one worth showing. parse() first
 * collects raw items with readItem(), then drops those that do not apply and cleans the text and
 * links of the rest. newestNewerThan() takes that list and ranks it with compareVersions(), which
 * splits versions into number and word tokens. Feed text reaches an UpdateItem only through
 * plainText() or pageURL(), so a caller gets bounded, single-line text and a page that
 * isOpenablePage() accepts.
 */
#include "settings/UpdateFeed.h"

#include "system/HttpGet.h"

#include <QXmlStreamReader>

namespace vantyr {

namespace {

const QString kSparkleNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

struct RawItem {
    QString version;
    QString shortVersion;
    QString link;
    QString releaseNotes;
    QString channel;
    QString os;
};

bool isSparkle(const QXmlStreamReader& xml, QLatin1String name)
{
    // Compares the namespace URI and not the prefix, which a feed may choose freely.
    return xml.name() == name && xml.namespaceUri() == kSparkleNamespace;
}

QUrl pageURL(const QString& text)
{
    // Strict mode makes a malformed address invalid instead of repairing it. An address that is
    // refused comes back empty, just like a missing one, so parse() can simply try the next
    // candidate.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return UpdateFeed::isOpenablePage(url) ? url : QUrl();
}

// Reads one <item>; the reader stands on its start element.
RawItem readItem(QXmlStreamReader& xml)
{
    RawItem item;
    // readNextStartElement() returns false at the end of the current element. Each branch must
    // therefore consume its element whole, or the loop would go on inside it and take its children
    // for fields of the item.
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("link")) {
            item.link = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("enclosure")) {
            // Copied before skipCurrentElement(), which moves the reader on and replaces the
            // current attributes.
            const QXmlStreamAttributes attributes = xml.attributes();
            // The enclosure only fills gaps, while the version elements below overwrite, so an
            // element wins whichever of the two comes first.
            if (item.version.isEmpty()) {
                item.version =
                    attributes.value(kSparkleNamespace, QStringLiteral("version")).toString();
            }
            if (item.shortVersion.isEmpty()) {
                item.shortVersion =
                    attributes.value(kSparkleNamespace, QStringLiteral("shortVersionString"))
                        .toString();
            }
            item.os = attributes.value(kSparkleNamespace, QStringLiteral("os")).toString();
            xml.skipCurrentElement();
        } else if (isSparkle(xml, QLatin1String("version"))) {
            item.version = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isSparkle(xml, QLatin1String("shortVersionString"))) {
            item.shortVersion = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isSparkle(xml, QLatin1String("releaseNotesLink"))) {
            item.releaseNotes = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (isSparkle(xml, QLatin1String("channel"))) {
            item.channel = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else {
            xml.skipCurrentElement();
        }
    }
    return item;
}

enum class TokenKind { number, text, separator };

struct Token {
    TokenKind kind;
    QString text;
};

QList<Token> tokenize(const QString& version)
{
    QList<Token> tokens;
    for (const QChar c : version) {
        const TokenKind kind = c.isDigit() ? TokenKind::number
                               : (c == QLatin1Char('.') || c.isSpace() || c == QLatin1Char('-') ||
                                  c == QLatin1Char('_') || c == QLatin1Char('+'))
                                   ? TokenKind::separator
                                   : TokenKind::text;
        // Neighbouring characters of one kind join into a token, while separators stay single:
        // "1.0b12" becomes 1, ".", 0, "b", 12.
        if (!tokens.isEmpty() && tokens.last().kind == kind && kind != TokenKind::separator) {
            tokens.last().text += c;
        } else {
            tokens << Token{kind, QString(c)};
        }
    }
    return tokens;
}

int compareNumbers(QString a, QString b)
{
    // Numbers are compared as text, so a very long one cannot overflow. Once leading zeros are
    // gone, the longer number is the larger, and equal lengths compare digit by digit: "007"
    // becomes "7" and ranks below "12". One digit always stays, so "000" becomes "0".
    while (a.size() > 1 && a.startsWith(QLatin1Char('0'))) {
        a.remove(0, 1);
    }
    while (b.size() > 1 && b.startsWith(QLatin1Char('0'))) {
        b.remove(0, 1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

} // namespace

Result<QList<UpdateItem>> UpdateFeed::parse(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    QList<RawItem> raw;
    QString channelLink;
    bool sawChannel = false;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")) {
        return Error{malformed, QStringLiteral("not an RSS feed")};
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (xml.readNextStartElement()) {
            if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("item")) {
                raw << readItem(xml);
            } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("link")) {
                channelLink = xml.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // The loops above end in the same way on an error as at the end of the feed. This check throws
    // away the items read so far when the document is cut short or broken.
    if (xml.hasError()) {
        return Error{malformed, xml.errorString()};
    }
    if (!sawChannel) {
        return Error{malformed, QStringLiteral("the feed has no channel")};
    }
    QList<UpdateItem> items;
    for (const RawItem& r : raw) {
        // An item needs a version, and one that names a channel of its own is not offered.
        const QString version = plainText(r.version, maxVersionLength);
        if (version.isEmpty() || !r.channel.trimmed().isEmpty()) {
            continue;
        }
        // An item that names no system is taken to fit.
        if (!r.os.isEmpty() &&
            r.os.trimmed().compare(QLatin1String("linux"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The page is the first usable of the item's link, its release notes and the channel's
        // link. The channel link is looked at only after the whole feed is read, so it may stand
        // below the items. With no usable page the item is dropped.
        QUrl page = pageURL(r.link);
        if (page.isEmpty()) {
            page = pageURL(r.releaseNotes);
        }
        if (page.isEmpty()) {
            page = pageURL(channelLink);
        }
        if (page.isEmpty()) {
            continue;
        }
        QString display = plainText(r.shortVersion, maxVersionLength);
        if (display.isEmpty()) {
            display = version;
        }
        items << UpdateItem{version, display, page};
    }
    return items;
}

std::optional<UpdateItem> UpdateFeed::newestNewerThan(const QList<UpdateItem>& items,
                                                      const QString& currentVersion)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0) {
            continue;
        }
        // The strict comparison keeps the earlier item of the feed when two versions rank the
        // same.
        if (!best || compareVersions(item.version, best->version) > 0) {
            best = item;
        }
    }
    return best;
}

int UpdateFeed::compareVersions(const QString& a, const QString& b)
{
    // Separators only divide tokens and do not count themselves, so "1.0" and "1-0" are equal.
    auto significant = [](const QList<Token>& tokens) {
        QList<Token> out;
        for (const Token& t : tokens) {
            if (t.kind != TokenKind::separator) {
                out << t;
            }
        }
        return out;
    };
    const QList<Token> x = significant(tokenize(a));
    const QList<Token> y = significant(tokenize(b));
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        const Token& p = x[i];
        const Token& q = y[i];
        if (p.kind == TokenKind::number && q.kind == TokenKind::number) {
            if (const int c = compareNumbers(p.text, q.text); c != 0) {
                return c;
            }
        } else if (p.kind == TokenKind::text && q.kind == TokenKind::text) {
            if (const int c = p.text.compare(q.text, Qt::CaseInsensitive); c != 0) {
                return c < 0 ? -1 : 1;
            }
        } else {
            // A number outranks a pre-release word: 1.0.1 is newer than 1.0b.
            return p.kind == TokenKind::number ? 1 : -1;
        }
    }
    if (x.size() == y.size()) {
        return 0;
    }
    // The longer one is newer unless what it adds starts with a word (1.0b1 is older than 1.0).
    if (x.size() > y.size()) {
        // common is the index of the first extra token. For 1.0b1 against 1.0 it is 2 and the
        // token is "b", so the result is -1; for 1.0.1 the token is the number 1, so the result is
        // 1. By the same rule 1.0.0 ranks above 1.0.
        return x[common].kind == TokenKind::text ? -1 : 1;
    }
    return y[common].kind == TokenKind::text ? 1 : -1;
}

QString UpdateFeed::plainText(const QString& text, int maxLength)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxLength + 1));
    bool pendingSpace = false;
    for (const QChar c : text) {
        // Control and invisible format characters count as blanks too, so line breaks and
        // direction marks cannot reach the display.
        const bool blank = c.isSpace() || c.category() == QChar::Other_Control ||
                           c.category() == QChar::Other_Format;
        if (blank) {
            // A blank is only noted here and written before the next visible character. Runs
            // shrink to one space, and blanks at either end vanish.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out += QLatin1Char(' ');
            pendingSpace = false;
        }
        out += c;
        // Stops as soon as the text is known to be too long, so a huge input is not copied whole.
        if (out.size() > maxLength) {
            break;
        }
    }
    if (out.size() > maxLength) {
        // Leaves room for the ellipsis: with maxLength 5, "abcdefg" is cut to "abcd" and returned
        // as "abcd…", five characters.
        out.truncate(maxLength - 1);
        // Never leave half of a surrogate pair behind.
        if (!out.isEmpty() && out.back().isHighSurrogate()) {
            out.chop(1);
        }
        out = out.trimmed() + QChar(0x2026);
    }
    return out;
}

bool UpdateFeed::isOpenablePage(const QUrl& url)
{
    // Addresses with a user part are refused, since the text before the "@" can pass for the host
    // name.
    return HttpGet::isSecureOrLoopback(url) && url.userInfo().isEmpty();
}

} // namespace vantyr
