#include "fonts/LicenseText.h"

#include "text/Graphemes.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <utility>
#include <vector>

namespace vantyr {

namespace {

// Code-unit position after the first `n` user-perceived characters (the end when shorter).
qsizetype graphemeOffset(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 once there is no further boundary.
        if (next < 0) {
            return text.size();
        }
        position = next;
    }
    return position;
}

bool isGraphemeBoundary(const QString& text, qsizetype position)
{
    // Both ends of the text count as boundaries, so a prefix that is the whole text is accepted.
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// A prefix test on whole characters: "©" is not a prefix of "©" followed by a combining mark.
bool hasCharacterPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) && isGraphemeBoundary(text, prefix.size());
}

QString dropFirstCharacters(const QString& text, qsizetype n)
{
    return text.mid(graphemeOffset(text, n));
}

bool isSeparator(QStringView character)
{
    if (character == u":" || character == u"," || character == u"-") {
        return true;
    }
    // Without this an empty view would pass the loop below and count as a space.
    if (character.isEmpty()) {
        return false;
    }
    // One character can hold several code units, such as a carriage return with its line feed, and
    // all of them must be spaces.
    for (const QChar c : character) {
        if (!c.isSpace()) {
            return false;
        }
    }
    return true;
}

QString dropLeadingSeparators(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        const qsizetype next = finder.toNextBoundary();
        // The first test also catches the finder's -1, so the loop either advances or ends.
        if (next <= start || !isSeparator(QStringView(text).mid(start, next - start))) {
            break;
        }
        start = next;
    }
    return text.mid(start);
}

// The short names are shown as they stand here, in every language.
const std::vector<std::pair<QStringList, QString>>& licenseKeywordTable()
{
    // Keywords must be in lower case, since they are searched for in lowered text. Entries are
    // tried from top to bottom and the first hit wins, so order matters for texts that mention
    // several licenses.
    static const std::vector<std::pair<QStringList, QString>> table{
        {{QStringLiteral("sil open font license"), QStringLiteral("openfontlicense.org"),
          QStringLiteral("scripts.sil.org")},
         QStringLiteral("SIL Open Font License 1.1")},
        {{QStringLiteral("apache license")}, QStringLiteral("Apache License 2.0")},
        {{QStringLiteral("ubuntu font licence"), QStringLiteral("ubuntu font license")},
         QStringLiteral("Ubuntu Font License 1.0")},
        {{QStringLiteral("mit license"), QStringLiteral("mit licence")},
         QStringLiteral("MIT License")},
        {{QStringLiteral("creative commons zero"), QStringLiteral("cc0 1.0")},
         QStringLiteral("CC0 1.0 (общественное достояние)")},
        {{QStringLiteral("gnu general public license")}, QStringLiteral("GNU GPL")},
    };
    return table;
}

} // namespace

QString shortLicenseName(const QString& license)
{
    const QString trimmed = license.trimmed();
    // Up to 60 characters are shown as they are, even when they contain a keyword.
    if (graphemeCount(trimmed) < 61) {
        return trimmed;
    }
    const QString lower = trimmed.toLower();
    for (const auto& [keywords, name] : licenseKeywordTable()) {
        for (const QString& keyword : keywords) {
            if (lower.contains(keyword)) {
                return name;
            }
        }
    }
    return trimmed;
}

QString cleanCopyrightText(const QString& copyright)
{
    QString text = copyright.trimmed();
    if (hasCharacterPrefix(text.toLower(), QStringLiteral("copyright"))) {
        // The separators have to go before the next test, which expects the sign at the very
        // start.
        text = dropLeadingSeparators(dropFirstCharacters(text, 9));
    }
    if (hasCharacterPrefix(text, QStringLiteral("©"))) {
        text = dropFirstCharacters(text, 1);
    } else if (hasCharacterPrefix(text.toLower(), QStringLiteral("(c)"))) {
        text = dropFirstCharacters(text, 3);
    }
    text = dropLeadingSeparators(text);
    // A text made up only of the word, a sign and separators would vanish, so the original is
    // returned, untrimmed.
    if (text.isEmpty()) {
        return copyright;
    }
    return text;
}

} // namespace vantyr
