#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantyr::testing {

// The words of three Latin letters or more in `text` (a Russian screen's accessible text) that
// are not among `names` (lower-case words of the fonts', files' and program's own names, which
// stay as they are): what a Russian screen left in English. Paths and file names are the user's
// own and are passed over.
inline QStringList englishWords(QString text, const QSet<QString>& names)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z’']{2,}"));
    static const QRegularExpression file(QStringLiteral("\\S*[/.]\\S+"));
    text.replace(file, QStringLiteral(" "));
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!names.contains(w.toLower())) {
            found << w;
        }
    }
    return found;
}

} // namespace vantyr::testing
