/*
 * Works in one pass over the texts, in order, so earlier texts get first choice of letters and a
 * changed order can change the marks. Letters are compared in upper case.
 */
#include "ui/kit/Mnemonics.h"

#include <QSet>

namespace vantyr {

namespace {

QString escaped(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The position of the letter to mark, or -1.
qsizetype chooseLetter(const QString& text, const QSet<QChar>& taken)
{
    qsizetype first = 0;
    while (first < text.size() && !text.at(first).isLetter()) {
        ++first;
    }
    if (first == text.size()) {
        return -1;
    }
    const QChar::Script script = text.at(first).script();
    auto usable = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c.isLetter() && !c.isSurrogate() && c.script() == script &&
               !taken.contains(c.toUpper());
    };
    // Word starts come first. After "Size" has taken S, "Sort" finds no free one here, and the
    // next loop gives it "S&ort".
    for (qsizetype i = first; i < text.size(); ++i) {
        if (usable(i) && (i == 0 || !text.at(i - 1).isLetterOrNumber())) {
            return i;
        }
    }
    for (qsizetype i = first; i < text.size(); ++i) {
        if (usable(i)) {
            return i;
        }
    }
    return -1;
}

} // namespace

QStringList Mnemonics::assign(const QStringList& texts)
{
    QSet<QChar> taken;
    QStringList result;
    result.reserve(texts.size());
    for (const QString& text : texts) {
        const qsizetype at = chooseLetter(text, taken);
        if (at < 0) {
            result << escaped(text);
            continue;
        }
        taken.insert(text.at(at).toUpper());
        // Each side is escaped separately, as escaping the joined text would double the mark too.
        result << escaped(text.left(at)) + QLatin1Char('&') + escaped(text.mid(at));
    }
    return result;
}

QString Mnemonics::plain(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after an ampersand is copied unread, so "&Save && Exit" becomes "Save &
        // Exit". An ampersand at the very end stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        result += text.at(i);
    }
    return result;
}

} // namespace vantyr
