#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>

// Name comparisons the way the user's locale orders them. Every thread gets its own collators,
// so these can be called from background work as well as from the main thread.
namespace vantyr::Collation {

// The locale that orders names: the default QLocale, except that the C locale orders like
// English, so that "Éclair" still sorts among the E names instead of after "Zebra".
QLocale sortLocale();

// Locale-aware and case-insensitive; accents still count ("e" before "é"). Negative, zero or
// positive as a before, equal to or after b.
int localizedCaseInsensitiveCompare(QStringView a, QStringView b);

// The ordering of file lists: case-insensitive, digits compared as numbers ("Font 9" before
// "Font 10"), and never equal for different texts (case, then code points decide last).
int localizedStandardCompare(QStringView a, QStringView b);

// A key whose comparison gives the result of localizedCaseInsensitiveCompare, for sorting many
// names with few collator calls.
QCollatorSortKey caseInsensitiveSortKey(const QString& text);
// The collator those keys come from, as this thread keeps it for the current locale: a run of
// keys made on one thread asks for the locale once instead of once per key. Used on the thread
// that asked for it only.
const QCollator& caseInsensitiveCollator();

// A key whose comparison gives the first, case-insensitive and numeric, step of
// localizedStandardCompare: texts with equal keys still need localizedStandardCompare.
QCollatorSortKey standardSortKey(const QString& text);

// Compares the canonically composed forms of two texts code point by code point (case-sensitive,
// not localized).
int ordinalCompare(QStringView a, QStringView b);

// Compares two texts that are already in composed form code point by code point.
int codePointCompare(QStringView a, QStringView b);

// Whether two texts are the same under Unicode canonical equivalence.
bool canonicallyEqual(QStringView a, QStringView b);

} // namespace vantyr::Collation
