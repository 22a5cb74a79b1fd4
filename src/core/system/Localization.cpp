/*
 * Looks up interface texts in per-language JSON tables, using the English text or a stem-based
 * name as the key, and fills printf-like placeholders without printf. A single manager holds the
 * current language and an immutable table; a mutex guards both, and each load swaps them together.
 * Lookups copy the table pointer under that mutex and search without it. Formats go through one
 * tokenizer, which serves both the check of a translation against its English key and the filling
 * itself. A key without a translation is returned unchanged, so a missing table leaves keys on
 * screen instead of failing.
 */
#include "system/Localization.h"

#include "basics/Json.h"
#include "basics/Logging.h"
#include "system/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace vantyr {

namespace {
const QString kLanguageKey = QStringLiteral("appLanguage");
}

QString appLanguageRawValue(AppLanguage language)
{
    return language == AppLanguage::english ? QStringLiteral("en") : QStringLiteral("ru");
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("ru")) {
        return AppLanguage::russian;
    }
    if (raw == QLatin1String("en")) {
        return AppLanguage::english;
    }
    return std::nullopt;
}

QList<AppLanguage> allAppLanguages()
{
    return {AppLanguage::russian, AppLanguage::english};
}

// ---- FormatArg ----

QString FormatArg::toString() const
{
    if (const auto* i = std::get_if<qlonglong>(&m_value)) {
        return QString::number(*i);
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        return QString::number(*d);
    }
    // The variant has three alternatives and two are ruled out above, so this get cannot throw.
    return std::get<QString>(m_value);
}

// A double loses its fraction toward zero (2.9 gives 2), and a text that is not a whole number
// gives 0.
qlonglong FormatArg::toInteger() const
{
    if (const auto* i = std::get_if<qlonglong>(&m_value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        return qlonglong(*d);
    }
    return std::get<QString>(m_value).toLongLong();
}

double FormatArg::toDouble() const
{
    if (const auto* i = std::get_if<qlonglong>(&m_value)) {
        return double(*i);
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        return *d;
    }
    return std::get<QString>(m_value).toDouble();
}

// ---- TextFormat ----

namespace TextFormat {

namespace {

// One conversion found in a format. The start and length let fill() copy the literal text between
// tokens untouched.
struct Token {
    qsizetype start = 0;
    qsizetype length = 0;
    bool literalPercent = false;
    std::optional<int> position; // 1-based from "%N$"
    Placeholder placeholder;
};

// Reads one conversion starting at format[i] == '%'. Gives nothing for a form we do not know.
std::optional<Token> readToken(const QString& format, qsizetype i)
{
    Token token;
    token.start = i;
    qsizetype j = i + 1;
    const qsizetype n = format.size();
    if (j < n && format[j] == QLatin1Char('%')) {
        token.literalPercent = true;
        token.length = 2;
        return token;
    }
    // Optional position "N$".
    qsizetype k = j;
    int number = 0;
    // Three digits at most keep the number within 999, far from overflow. Digits count as a
    // position only if '$' follows; otherwise j stays before them and "%5d" is refused below,
    // because '5' is no conversion letter.
    while (k < n && format[k].isDigit() && k - j < 3) {
        number = number * 10 + format[k].digitValue();
        ++k;
    }
    if (k > j && k < n && format[k] == QLatin1Char('$')) {
        // Positions count from 1; "%0$@" would turn into argument index -1.
        if (number < 1) {
            return std::nullopt;
        }
        token.position = number;
        j = k + 1;
    }
    // Optional precision ".N".
    if (j < n && format[j] == QLatin1Char('.')) {
        ++j;
        int precision = 0;
        const qsizetype digitsStart = j;
        // Stops after two digits, so in "%.123f" the '3' is taken for the conversion letter and
        // the format is refused. "%.f", with no digits, is refused as well.
        while (j < n && format[j].isDigit() && j - digitsStart < 2) {
            precision = precision * 10 + format[j].digitValue();
            ++j;
        }
        if (j == digitsStart) {
            return std::nullopt;
        }
        token.placeholder.precision = precision;
    }
    // Length modifiers.
    if (j < n && format[j] == QLatin1Char('z')) {
        // Length modifiers are skipped without being recorded: FormatArg already holds every
        // integer as qlonglong, so "%d" and "%lld" fill alike.
        ++j;
    } else {
        for (int l = 0; l < 2 && j < n && format[j] == QLatin1Char('l'); ++l) {
            ++j;
        }
    }
    // The text ended inside a conversion, as in "100%".
    if (j >= n) {
        return std::nullopt;
    }
    const QChar c = format[j];
    if (c == QLatin1Char('@') || c == QLatin1Char('s')) {
        token.placeholder.kind = Kind::text;
    } else if (c == QLatin1Char('d') || c == QLatin1Char('i') || c == QLatin1Char('u')) {
        token.placeholder.kind = Kind::integer;
    } else if (c == QLatin1Char('f')) {
        token.placeholder.kind = Kind::real;
    } else {
        return std::nullopt;
    }
    if (token.placeholder.precision >= 0 && token.placeholder.kind != Kind::real) {
        return std::nullopt;
    }
    // Counts from the '%' through the conversion letter: "%1$.2f" at 0 ends with j at 5, which
    // gives 6.
    token.length = j + 1 - i;
    return token;
}

// Splits a format into its conversions in text order and settles which argument each takes. One
// unreadable conversion rejects the whole format, so callers never work with a partial list.
std::optional<QList<Token>> tokenize(const QString& format)
{
    QList<Token> tokens;
    int sequential = 0;
    bool sawPositional = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != QLatin1Char('%')) {
            continue;
        }
        std::optional<Token> token = readToken(format, i);
        if (!token) {
            return std::nullopt;
        }
        if (!token->literalPercent) {
            if (token->position) {
                sawPositional = true;
                token->placeholder.argumentIndex = *token->position - 1;
            } else {
                // Plain placeholders take arguments in order of appearance: "%d of %@" gets 0 and
                // 1. "%%" takes none and does not advance the count.
                token->placeholder.argumentIndex = sequential++;
            }
        }
        tokens.append(*token);
        // The loop's own ++i supplies the last step. Without this skip, the second '%' of "%%"
        // would be read as the start of another conversion.
        i += token->length - 1;
    }
    // Mixing "%@" and "%1$@" in one format has no clear meaning.
    if (sawPositional && sequential > 0) {
        return std::nullopt;
    }
    return tokens;
}

} // namespace

std::optional<QList<Placeholder>> placeholders(const QString& format)
{
    const auto tokens = tokenize(format);
    if (!tokens) {
        return std::nullopt;
    }
    QList<Placeholder> result;
    for (const Token& t : *tokens) {
        if (!t.literalPercent) {
            result.append(t.placeholder);
        }
    }
    // Sorting by argument lets a translation reorder its words: "%2$@: %1$d" yields the same list
    // as "%d of %@".
    std::sort(result.begin(), result.end(), [](const Placeholder& a, const Placeholder& b) {
        return a.argumentIndex < b.argumentIndex;
    });
    return result;
}

// Compares the two sorted lists pair by pair. "%@ %d" fails against "%d of %@" because argument 0
// is text in one and an integer in the other. Precision is not compared, so "%.1f" may stand for
// "%.2f". A format that cannot be read matches nothing, not even itself.
bool compatible(const QString& format, const QString& reference)
{
    const auto a = placeholders(format);
    const auto b = placeholders(reference);
    if (!a || !b || a->size() != b->size()) {
        return false;
    }
    for (qsizetype i = 0; i < a->size(); ++i) {
        // Every argument must be used exactly once, with the reference's kind.
        if ((*a)[i].argumentIndex != (*b)[i].argumentIndex || (*a)[i].kind != (*b)[i].kind) {
            return false;
        }
    }
    return true;
}

QString fill(const QString& format, const QList<FormatArg>& args)
{
    const auto tokens = tokenize(format);
    if (!tokens) {
        // Unknown conversions: show the text as it is rather than guess.
        return format;
    }
    QString out;
    out.reserve(format.size() + 16);
    // End of the last token handled; the text from here to the next token is literal. "%d%% of %@"
    // with 5 and "x" has tokens at 0, 2 and 8, each two long, and gives "5% of x".
    qsizetype last = 0;
    for (const Token& t : *tokens) {
        out += QStringView(format).mid(last, t.start - last);
        last = t.start + t.length;
        if (t.literalPercent) {
            out += QLatin1Char('%');
            continue;
        }
        const int index = t.placeholder.argumentIndex;
        // Too few arguments: the placeholder is copied as written, which keeps args[index] in
        // range.
        if (index < 0 || index >= args.size()) {
            out += QStringView(format).mid(t.start, t.length);
            continue;
        }
        const FormatArg& arg = args[index];
        // The format decides the conversion, not the argument's stored type: a text "12" under
        // "%d" is parsed and printed as 12.
        switch (t.placeholder.kind) {
        case Kind::text:
            out += arg.toString();
            break;
        case Kind::integer:
            out += QString::number(arg.toInteger());
            break;
        case Kind::real: {
            // Six decimals is also printf's default for a bare "%f".
            const int precision = t.placeholder.precision >= 0 ? t.placeholder.precision : 6;
            out += QString::number(arg.toDouble(), 'f', precision);
            break;
        }
        }
    }
    // The tail after the last token, or the whole text when there were no tokens.
    out += QStringView(format).mid(last);
    return out;
}

} // namespace TextFormat

// ---- LocalizationManager ----

LocalizationManager& LocalizationManager::shared()
{
    // Initialisation of a local static is thread-safe, so concurrent first calls create one
    // instance. Nothing here deletes it, so it stays usable while other statics are destroyed at
    // exit. Code run by the constructor must not call shared() again, as that would re-enter this
    // initialisation.
    static LocalizationManager* instance = new LocalizationManager();
    return *instance;
}

LocalizationManager::LocalizationManager()
{
    // A first lookup may come from a worker; the language signal belongs to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
    }
    const QString stored = Preferences::shared().stringValue(kLanguageKey);
    // Everything except "en" selects Russian, including a preference that was never written.
    load(stored == QLatin1String("en") ? AppLanguage::english : AppLanguage::russian);
}

void LocalizationManager::load(AppLanguage language)
{
    // Reading and parsing happen before the lock is taken, so lookups on other threads wait only
    // for the swap. Language and table change under one lock; a reader still holding the previous
    // table keeps it alive through its own pointer.
    auto table = std::make_shared<const Table>(loadTable(language));
    QMutexLocker lock(&m_mutex);
    m_language = language;
    m_table = std::move(table);
}

QString LocalizationManager::tableFolder(AppLanguage language)
{
    return QStringLiteral(":/strings/") + appLanguageRawValue(language);
}

LocalizationManager::Table LocalizationManager::loadTable(AppLanguage language)
{
    Table table;
    QDir dir(tableFolder(language));
    // The name order matters because files are merged: insert() replaces an existing key, so the
    // later file wins. A missing folder gives an empty list and therefore an empty table.
    const QStringList files =
        dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString error;
        const auto json = json::parse(file.readAll(), &error);
        // A broken file costs only its own entries; the remaining files still load.
        if (!json || !json->is_object()) {
            VLOG_ERROR(Logger::app(), "String table %s is not a JSON object: %s",
                       qUtf8Printable(name), qUtf8Printable(error));
            continue;
        }
        for (auto it = json->begin(); it != json->end(); ++it) {
            // Values of other types are left out, so their keys fall back to themselves in
            // localized(). The check must precede get_ref, which throws on a type mismatch.
            if (it.value().is_string()) {
                table.insert(json::toQString(it.key()),
                             json::toQString(it.value().get_ref<const std::string&>()));
            }
        }
    }
    return table;
}

AppLanguage LocalizationManager::currentLanguage() const
{
    QMutexLocker lock(&m_mutex);
    return m_language;
}

QLocale interfaceLocale()
{
    return LocalizationManager::shared().currentLanguage() == AppLanguage::russian
               ? QLocale(QLocale::Russian, QLocale::Russia)
               : QLocale(QLocale::English, QLocale::UnitedStates);
}

void LocalizationManager::setCurrentLanguage(AppLanguage language)
{
    Preferences::shared().setValue(kLanguageKey, appLanguageRawValue(language));
    load(language);
    // Emitted last, after load() has released the mutex: slots that look texts up again get the
    // new table and do not deadlock on the lock.
    Q_EMIT languageChanged(language);
}

QString LocalizationManager::localized(const QString& key) const
{
    std::shared_ptr<const Table> table;
    {
        QMutexLocker lock(&m_mutex);
        // Copying the pointer keeps this table alive if load() replaces it during the search, and
        // the table is const, so several threads can read it at once.
        table = m_table;
    }
    if (table) {
        const auto it = table->constFind(key);
        if (it != table->constEnd()) {
            return it.value();
        }
    }
    return key;
}

QString LocalizationManager::localizedPluralForm(qlonglong count, const QString& one,
                                                 const QString& few, const QString& many)
{
    const LocalizationManager& m = shared();
    return m.localizedPluralForm(count, one, few, many, m.currentLanguage());
}

QString LocalizationManager::localizedPluralForm(qlonglong count, const QString& one,
                                                 const QString& few, const QString& many,
                                                 AppLanguage language) const
{
    if (language == AppLanguage::english) {
        // English has two forms: 0, -1 and 5 all take `many`, and `few` is not used.
        return count == 1 ? one : many;
    }
    // C++ remainders truncate toward zero, so negative counts land on "many".
    const qlonglong mod100 = count % 100;
    const qlonglong mod10 = count % 10;
    // Must come before the last-digit tests: 11 and 112 take `many` although they end in 1 and 2,
    // while 21 takes `one`, 22 `few` and 25 `many`.
    if (mod100 >= 11 && mod100 <= 19) {
        return many;
    }
    if (mod10 == 1) {
        return one;
    }
    if (mod10 >= 2 && mod10 <= 4) {
        return few;
    }
    return many;
}

// Looks up all three forms before choosing, so a form absent from the table matters only when
// chosen, and then its key is shown, as in "5 style_many". The number is written without digit
// grouping.
QString LocalizationManager::localizedCount(qlonglong count, const QString& stem) const
{
    const QString form = localizedPluralForm(
        count, localized(stem + QStringLiteral("_one")), localized(stem + QStringLiteral("_few")),
        localized(stem + QStringLiteral("_many")), currentLanguage());
    return QString::number(count) + QLatin1Char(' ') + form;
}

QString LocalizationManager::localizedStylesCount(qlonglong count) const
{
    return localizedCount(count, QStringLiteral("style"));
}

// Unlike setCurrentLanguage(), this writes no preference and emits no signal, so connected objects
// are not told of the change.
void LocalizationManager::resetForTesting()
{
    const QString stored = Preferences::shared().stringValue(kLanguageKey);
    load(stored == QLatin1String("en") ? AppLanguage::english : AppLanguage::russian);
}

// ---- short forms ----

QString L(const char* english)
{
    return LocalizationManager::shared().localized(QString::fromUtf8(english));
}

QString L(const QString& english)
{
    return LocalizationManager::shared().localized(english);
}

QString LfList(const QString& englishFormat, const QList<FormatArg>& args)
{
    QString format = LocalizationManager::shared().localized(englishFormat);
    // An untranslated format equals its key and skips the check. A translation that fails it is
    // dropped for the English text, so arguments are not put into placeholders of another kind.
    if (format != englishFormat && !TextFormat::compatible(format, englishFormat)) {
        VLOG_ERROR(Logger::app(), "Translation of \"%s\" has other placeholders; using English",
                   qUtf8Printable(englishFormat));
        format = englishFormat;
    }
    return TextFormat::fill(format, args);
}

QString Lplural(qlonglong count, const char* stem)
{
    const LocalizationManager& m = LocalizationManager::shared();
    const QString s = QString::fromUtf8(stem);
    return m.localizedPluralForm(count, m.localized(s + QStringLiteral("_one")),
                                 m.localized(s + QStringLiteral("_few")),
                                 m.localized(s + QStringLiteral("_many")), m.currentLanguage());
}

QString Lcount(qlonglong count, const char* stem)
{
    return LocalizationManager::shared().localizedCount(count, QString::fromUtf8(stem));
}

} // namespace vantyr
