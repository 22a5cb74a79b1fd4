#pragma once

#include <QHash>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

// Every user-visible text goes through here. The English text is the key; the string tables in
// resources/strings/<language>/*.json translate it. Typical use:
//
//     label->setText(vantyr::L("Show All Fonts"));
//     status = vantyr::Lf("Couldn't activate %d font(s)", failed);
//     text = vantyr::Lcount(n, "style");   // "5 styles" / "5 стилей"
//
// Never hand a looked-up text to printf-style formatting: a translation is outside text, and
// Lf() checks its placeholders against the English key before filling them in.
namespace vantyr {

enum class AppLanguage { russian, english };

QString appLanguageRawValue(AppLanguage language);
// Accepts exactly "ru" and "en"; anything else gives nothing.
std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw);
// The languages in the order the settings picker lists them.
QList<AppLanguage> allAppLanguages();

// One argument of a format: an integer, a floating-point number or a text.
class FormatArg {
public:
    FormatArg(int v)
        : m_value(qlonglong(v))
    {}
    FormatArg(long v)
        : m_value(qlonglong(v))
    {}
    FormatArg(long long v)
        : m_value(qlonglong(v))
    {}
    FormatArg(unsigned v)
        : m_value(qlonglong(v))
    {}
    FormatArg(unsigned long v)
        : m_value(qlonglong(v))
    {}
    FormatArg(unsigned long long v)
        : m_value(qlonglong(v))
    {}
    FormatArg(double v)
        : m_value(v)
    {}
    FormatArg(const QString& v)
        : m_value(v)
    {}
    FormatArg(const char* v)
        : m_value(QString::fromUtf8(v))
    {}

    QString toString() const;
    qlonglong toInteger() const;
    double toDouble() const;

private:
    std::variant<qlonglong, double, QString> m_value;
};

namespace TextFormat {

// The kind of value a placeholder takes.
enum class Kind { text, integer, real };

struct Placeholder {
    Kind kind = Kind::text;
    int argumentIndex = 0; // 0-based; "%2$@" takes the second argument
    int precision = -1;    // "%.2f" gives 2
};

// The placeholders of a format in argument order, or nothing when the format holds one that we
// do not understand. "%%" is a literal percent sign.
std::optional<QList<Placeholder>> placeholders(const QString& format);

// True when both formats take the same arguments with the same kinds.
bool compatible(const QString& format, const QString& reference);

// Fills %@, %s, %d, %i, %u, %ld, %lld, %lu, %llu, %zd, %zu, %f, %.Nf and their positional forms
// (%1$@) from `args`. Never reads past `args`: a placeholder without an argument stays as it is.
QString fill(const QString& format, const QList<FormatArg>& args);

} // namespace TextFormat

// The interface language and its string tables. One shared instance; lookups are safe from any
// thread, the language changes on the main thread (the settings picker).
class LocalizationManager : public QObject {
    Q_OBJECT
public:
    using Table = QHash<QString, QString>;

    static LocalizationManager& shared();

    AppLanguage currentLanguage() const;
    // Always writes "appLanguage" and reloads the table, also for the language already current.
    void setCurrentLanguage(AppLanguage language);

    // The translation of `key`, or `key` itself when the table has none.
    QString localized(const QString& key) const;

    // One of the three noun forms for `count`, by the rule of the current language.
    static QString localizedPluralForm(qlonglong count, const QString& one, const QString& few,
                                       const QString& many);
    QString localizedPluralForm(qlonglong count, const QString& one, const QString& few,
                                const QString& many, AppLanguage language) const;
    // "<count> <form>" with the forms looked up under stem + "_one" / "_few" / "_many".
    QString localizedCount(qlonglong count, const QString& stem) const;
    QString localizedStylesCount(qlonglong count) const;

    // Every table file of a language (":/strings/<code>/*.json"), merged in file-name order.
    static Table loadTable(AppLanguage language);
    static QString tableFolder(AppLanguage language);

    // Reads "appLanguage" again and reloads the table, as at a fresh start.
    void resetForTesting();

Q_SIGNALS:
    void languageChanged(vantyr::AppLanguage language);

private:
    LocalizationManager();
    void load(AppLanguage language);

    mutable QMutex m_mutex;
    AppLanguage m_language = AppLanguage::russian;
    std::shared_ptr<const Table> m_table;
};

// The locale of the interface language (English of the United States, Russian of Russia): the
// dates, numbers and sizes the user reads are written by it, as the texts around them are,
// whatever the system's locale says.
QLocale interfaceLocale();

// Short forms for code everywhere.
QString L(const char* english);
QString L(const QString& english);
// Looks the format up and fills it; a translation whose placeholders differ from the English
// format's is not used.
QString LfList(const QString& englishFormat, const QList<FormatArg>& args);
template <typename... Args> QString Lf(const char* englishFormat, const Args&... args)
{
    return LfList(QString::fromUtf8(englishFormat), QList<FormatArg>{FormatArg(args)...});
}
// The noun form alone for a plural stem ("style" -> "styles" for 5 in English).
QString Lplural(qlonglong count, const char* stem);
// The number, a space and the noun form.
QString Lcount(qlonglong count, const char* stem);

// Marks a literal that is looked up later (a title kept in a table and passed to L() at run
// time), so that the string-table check finds it.
#define LT(english) english

// Older spelling kept for callers written before the manager existed.
inline QString localized(const QString& english)
{
    return L(english);
}

} // namespace vantyr
