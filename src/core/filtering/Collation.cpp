/*
 * Orders names in two ways: by the user's locale through QCollator, and by code point without a
 * locale. The localized functions fetch their collators through collators(), which checks the
 * default locale each time, so a changed locale takes effect on a thread at its next call. Sort
 * keys come from those same collators, so keys made before and after a locale change must not be
 * mixed in one sort.
 */
#include "filtering/Collation.h"

#include <algorithm>

namespace vantyr::Collation {

namespace {

// QCollator objects are not safe to share between threads while they set themselves up, so
// each thread keeps its own, renewed when the default locale changes.
struct ThreadCollators {
    QString localeName;
    QCollator caseInsensitive;
    QCollator standard;
    QCollator standardCaseSensitive;

    void refresh()
    {
        const QLocale locale = sortLocale();
        const QString name = locale.bcp47Name();
        // The name starts empty, so a thread's first call sets up the collators; later calls
        // return here until the locale changes.
        if (name == localeName) {
            return;
        }
        localeName = name;
        caseInsensitive = QCollator(locale);
        caseInsensitive.setCaseSensitivity(Qt::CaseInsensitive);
        standard = QCollator(locale);
        standard.setCaseSensitivity(Qt::CaseInsensitive);
        standard.setNumericMode(true);
        standardCaseSensitive = QCollator(locale);
        standardCaseSensitive.setCaseSensitivity(Qt::CaseSensitive);
        standardCaseSensitive.setNumericMode(true);
    }
};

ThreadCollators& collators()
{
    thread_local ThreadCollators instance;
    instance.refresh();
    return instance;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

QLocale sortLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return locale;
}

int localizedCaseInsensitiveCompare(QStringView a, QStringView b)
{
    return sign(collators().caseInsensitive.compare(a, b));
}

int localizedStandardCompare(QStringView a, QStringView b)
{
    ThreadCollators& c = collators();
    if (const int r = c.standard.compare(a, b); r != 0) {
        return sign(r);
    }
    if (const int r = c.standardCaseSensitive.compare(a, b); r != 0) {
        return sign(r);
    }
    // Canonically equal spellings, such as "é" as one code point or as "e" plus an accent, can tie
    // in both collators; this step still separates them.
    return codePointCompare(a, b);
}

QCollatorSortKey caseInsensitiveSortKey(const QString& text)
{
    return collators().caseInsensitive.sortKey(text);
}

// The reference is to this thread's own object, which a later call overwrites in place if the
// locale has changed.
const QCollator& caseInsensitiveCollator()
{
    return collators().caseInsensitive;
}

QCollatorSortKey standardSortKey(const QString& text)
{
    return collators().standard.sortKey(text);
}

int codePointCompare(QStringView a, QStringView b)
{
    // UTF-16 code units order like code points except that surrogates (U+D800..U+DFFF) sort
    // below U+E000..U+FFFF, while the code points they encode lie above: lift them past.
    const auto weight = [](char16_t c) -> quint32 {
        // U+1F600 starts with the unit 0xD83D, lifted to 0xF83D, while 0xFF01 drops to 0xF701, so
        // U+FF01 rightly sorts first.
        return c >= 0xD800 && c <= 0xDFFF ? quint32(c) + 0x2000
                                          : (c >= 0xE000 ? quint32(c) - 0x800 : c);
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca != cb) {
            return weight(ca) < weight(cb) ? -1 : 1;
        }
    }
    // When one text begins with the other, the shorter comes first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int ordinalCompare(QStringView a, QStringView b)
{
    const QString ca = a.toString().normalized(QString::NormalizationForm_C);
    const QString cb = b.toString().normalized(QString::NormalizationForm_C);
    return codePointCompare(ca, cb);
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b) {
        return true;
    }
    return a.toString().normalized(QString::NormalizationForm_D) ==
           b.toString().normalized(QString::NormalizationForm_D);
}

} // namespace vantyr::Collation
