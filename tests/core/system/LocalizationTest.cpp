/*
 * Tests how texts are looked up, counted and filled in Russian and English, and checks the shipped
 * tables against the program's sources. The language comes from a stored preference and is held by
 * a shared manager, so the fixture resets that manager whenever the preference is changed behind
 * its back. One part of the tests compares single lookups, plural forms and filled formats with
 * fixed results. The other reads the JSON tables and scans the source tree for lookup calls, so
 * that a text without a translation or with altered placeholders fails here and not in front of a
 * user.
 */
#include "system/Localization.h"
#include "basics/Json.h"
#include "support/TestEnvironment.h"
#include "system/Preferences.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

class LocalizationTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The manager is shared by all tests of the process. It is reset after the base set-up, so
        // that it takes its language from this test's preferences and not from the previous test.
        LocalizationManager::shared().resetForTesting();
    }
    // Stores the raw string directly, past setCurrentLanguage(), so a test can also store a value
    // that names no language. The reset makes the next lookup read it.
    void useLanguage(const char* raw)
    {
        Preferences::shared().setValue(QStringLiteral("appLanguage"), QString::fromUtf8(raw));
        LocalizationManager::shared().resetForTesting();
    }
};

// Turns the inside of a C++ string literal into the text it stands for, as the tables hold the
// text and not its spelling. \n becomes a line break and any other escaped character stands for
// itself: Say \"hi\" becomes Say "hi".
QString unescape(const QString& literal)
{
    QString out;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (literal[i] == QLatin1Char('\\') && i + 1 < literal.size()) {
            const QChar c = literal[++i];
            out += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// Keys are whole texts that are looked up as they stand. Stems are completed with _one, _few or
// _many first, so the two are checked differently.
struct LookedUp {
    QSet<QString> keys;
    QSet<QString> stems;
};

// Every text the program looks up by a literal: L("..."), Lf("...", ...), LT("...") and the
// plural stems of Lplural(n, "...") / Lcount(n, "...").
void scanText(const QString& source, LookedUp& found)
{
    // The word boundary keeps out names that merely end in L, and the bracket right after the name
    // keeps out Lplural. The group runs to the first quote without a backslash, so escaped quotes
    // stay inside the key. A call whose first argument is a variable does not match.
    static const QRegularExpression keyCall(
        QStringLiteral(R"re(\b(?:L|Lf|LT)\(\s*"((?:[^"\\]|\\.)*)")re"));
    // The count may be an expression with brackets or commas, such as files.size(). It may hold no
    // semicolon or quote, which stops a match from running on into a later statement or past
    // another string.
    static const QRegularExpression stemCall(
        QStringLiteral(R"re(\b(?:Lplural|Lcount)\([^;"]*?,\s*"((?:[^"\\]|\\.)*)")re"));
    // Usage examples in comments are not texts of the program.
    QStringList lines = source.split(QLatin1Char('\n'));
    // Drops lines that hold nothing but a comment. A comment after code on the same line is still
    // scanned.
    lines.removeIf([](const QString& l) { return l.trimmed().startsWith(QLatin1String("//")); });
    // Joined again instead of scanned line by line, so that a call whose text stands on the next
    // line is found too.
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto m = keyCall.globalMatch(text); m.hasNext();) {
        found.keys.insert(unescape(m.next().captured(1)));
    }
    for (auto m = stemCall.globalMatch(text); m.hasNext();) {
        found.stems.insert(unescape(m.next().captured(1)));
    }
}

LookedUp scanSources()
{
    LookedUp found;
    // The macro has to be a string literal, as it is joined with "/src" at compile time. The
    // sources must still be at that place when the test runs.
    QDirIterator it(QStringLiteral(VANTYR_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            scanText(QString::fromUtf8(file.readAll()), found);
        }
    }
    return found;
}

} // namespace

TEST_F(LocalizationTest, LanguageComesFromThePreferenceAndDefaultsToRussian)
{
    struct Case {
        const char* stored; // nullptr: never written
        AppLanguage expected;
    };
    // The stored value has to match exactly: "EN" and "en_US" do not count as English and give the
    // default, like an unknown language.
    const Case cases[] = {{nullptr, AppLanguage::russian}, {"en", AppLanguage::english},
                          {"ru", AppLanguage::russian},    {"EN", AppLanguage::russian},
                          {"en_US", AppLanguage::russian}, {"de", AppLanguage::russian},
                          {"", AppLanguage::russian}};
    for (const Case& c : cases) {
        // Removed before each case, so that the first one really finds no value and no case sees
        // the value of the one before.
        Preferences::shared().remove(QStringLiteral("appLanguage"));
        if (c.stored) {
            Preferences::shared().setValue(QStringLiteral("appLanguage"),
                                           QString::fromUtf8(c.stored));
        }
        LocalizationManager::shared().resetForTesting();
        EXPECT_EQ(LocalizationManager::shared().currentLanguage(), c.expected)
            << (c.stored ? c.stored : "(absent)");
    }
    // Reading the default writes nothing back.
    Preferences::shared().remove(QStringLiteral("appLanguage"));
    LocalizationManager::shared().resetForTesting();
    // The lookup makes the manager settle on the default language. The check after it shows that
    // this leaves the preference absent.
    EXPECT_EQ(L("Error"), QStringLiteral("Ошибка"));
    EXPECT_FALSE(Preferences::shared().contains(QStringLiteral("appLanguage")));
}

TEST_F(LocalizationTest, SwitchingLanguageWritesThePreferenceAndChangesTheNextLookup)
{
    useLanguage("en");
    EXPECT_EQ(L("Error"), QStringLiteral("Error"));
    int signals = 0;
    // The function captures a local counter and has no context object, so the connection would
    // outlive this test. It has to be cut at the end, while the counter still exists.
    QObject::connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged,
                     [&](AppLanguage) { ++signals; });
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("appLanguage")),
              QStringLiteral("ru"));
    EXPECT_EQ(L("Error"), QStringLiteral("Ошибка"));
    // Choosing the current language again still writes and announces it.
    Preferences::shared().remove(QStringLiteral("appLanguage"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    EXPECT_TRUE(Preferences::shared().contains(QStringLiteral("appLanguage")));
    // One signal for each of the two calls of setCurrentLanguage(), although the second one
    // changed nothing.
    EXPECT_EQ(signals, 2);
    // With null for signal and receiver this cuts all connections made from the shared manager,
    // not just the one above.
    QObject::disconnect(&LocalizationManager::shared(), nullptr, nullptr, nullptr);
}

TEST_F(LocalizationTest, MissingKeysComeBackUnchanged)
{
    for (const char* lang : {"ru", "en"}) {
        useLanguage(lang);
        EXPECT_EQ(L("No such text anywhere"), QStringLiteral("No such text anywhere"));
        // A plural stem without entries shows its key.
        EXPECT_EQ(Lcount(5, "nostem"), QStringLiteral("5 nostem_many"));
    }
}

TEST_F(LocalizationTest, PluralRules)
{
    struct Case {
        qlonglong count;
        const char* russian;
        const char* english;
    };
    // In Russian the last digit decides: 1 gives one and 2 to 4 give few, unless the last two
    // digits are 11 to 14, which give many. So 21 is one, 111 is many and 1004 is few. English has
    // one for exactly 1. Negative counts take many in both, even -1.
    const Case cases[] = {
        {0, "many", "many"},   {1, "one", "one"},      {2, "few", "many"},    {3, "few", "many"},
        {4, "few", "many"},    {5, "many", "many"},    {10, "many", "many"},  {11, "many", "many"},
        {12, "many", "many"},  {14, "many", "many"},   {19, "many", "many"},  {21, "one", "many"},
        {22, "few", "many"},   {25, "many", "many"},   {31, "one", "many"},   {101, "one", "many"},
        {102, "few", "many"},  {111, "many", "many"},  {112, "many", "many"}, {1001, "one", "many"},
        {1004, "few", "many"}, {1012, "many", "many"}, {-1, "many", "many"},  {-2, "many", "many"},
    };
    const auto& m = LocalizationManager::shared();
    const QString one = QStringLiteral("one"), few = QStringLiteral("few"),
                  many = QStringLiteral("many");
    for (const Case& c : cases) {
        // The language is passed in, so both are checked without switching the manager.
        EXPECT_EQ(m.localizedPluralForm(c.count, one, few, many, AppLanguage::russian), c.russian)
            << c.count;
        EXPECT_EQ(m.localizedPluralForm(c.count, one, few, many, AppLanguage::english), c.english)
            << c.count;
    }
}

TEST_F(LocalizationTest, StylesCountInBothLanguages)
{
    useLanguage("ru");
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(1), QStringLiteral("1 стиль"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(3), QStringLiteral("3 стиля"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(21), QStringLiteral("21 стиль"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(12), QStringLiteral("12 стилей"));
    // Lplural gives the word alone, while Lcount puts the number in front.
    EXPECT_EQ(Lplural(5, "dup_files"), QStringLiteral("файлов"));
    useLanguage("en");
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(1), QStringLiteral("1 style"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(21), QStringLiteral("21 styles"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(0), QStringLiteral("0 styles"));
    EXPECT_EQ(LocalizationManager::shared().localizedStylesCount(-3), QStringLiteral("-3 styles"));
}

TEST_F(LocalizationTest, FormatsAreFilledSafely)
{
    struct Case {
        QString format;
        QList<FormatArg> args;
        QString expected;
    };
    // Numbered placeholders pick their argument by position, so "%2$@ then %1$@" with a and b
    // gives "b then a". The count of 5000000000 does not fit into 32 bits and would come out wrong
    // if it were narrowed on the way.
    const QList<Case> cases = {
        {"%d of %d", {3, 10}, "3 of 10"},
        {"Version %@ (%@)", {"1.0", "7"}, "Version 1.0 (7)"},
        {"Saved %ld text presets", {long(12)}, "Saved 12 text presets"},
        {"%lld bytes, %lu files",
         {(long long)(5000000000LL), (unsigned long)(3)},
         "5000000000 bytes, 3 files"},
        {"%2$@ then %1$@", {"a", "b"}, "b then a"},
        {"100%% done: %.2f", {0.5}, "100% done: 0.50"},
        {"%.0f pt", {400.6}, "401 pt"},
        // Too few arguments: the placeholder stays, nothing is read past the list.
        {"%@ and %@ and %d", {"x"}, "x and %@ and %d"},
        // Conversions we do not know are shown as they are.
        {"%n%s%x", {"a"}, "%n%s%x"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextFormat::fill(c.format, c.args), c.expected) << qPrintable(c.format);
    }
    // A translation may reorder numbered placeholders, but has to use the same arguments with the
    // same types. The last case fails because it takes the first argument twice and leaves out the
    // second.
    EXPECT_TRUE(TextFormat::compatible("%d из %d", "%d of %d"));
    EXPECT_TRUE(TextFormat::compatible("%2$@ — %1$@", "%1$@ — %2$@"));
    EXPECT_FALSE(TextFormat::compatible("%@ из %@", "%d of %d"));
    EXPECT_FALSE(TextFormat::compatible("%d", "%d of %d"));
    EXPECT_FALSE(TextFormat::compatible("%1$d %1$d", "%d of %d"));
}

TEST_F(LocalizationTest, TranslationWithWrongPlaceholdersFallsBackToEnglish)
{
    useLanguage("ru");
    // The text is looked up first and its translation is filled afterwards, so the arguments land
    // in the Russian sentence. With a single argument, as in the LfList call below, the second
    // placeholder stays visible.
    EXPECT_EQ(Lf("%d of %d", 3, 10), QStringLiteral("3 из 10"));
    EXPECT_EQ(Lf("Version %@ (%@)", "1.0", "1"), QStringLiteral("Версия 1.0 (1)"));
    // Only the check between key and translation stands between a bad table and the output.
    EXPECT_EQ(LfList("%d of %d", {3}), QStringLiteral("3 из %d"));
    useLanguage("en");
    EXPECT_EQ(Lf("%d of %d", 3, 10), QStringLiteral("3 of 10"));
}

TEST_F(LocalizationTest, EveryTableIsValidAndKeepsThePlaceholdersOfItsKey)
{
    for (AppLanguage language : allAppLanguages()) {
        const QString folder = LocalizationManager::tableFolder(language);
        QDirIterator it(folder, {"*.json"}, QDir::Files);
        // Created anew for each language, so texts are compared across the files of one folder and
        // never between languages.
        QHash<QString, QString> seen;
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
            const auto parsed = json::parse(f.readAll());
            ASSERT_TRUE(parsed && parsed->is_object())
                << qPrintable(path) << " is not a JSON object";
            for (auto e = parsed->begin(); e != parsed->end(); ++e) {
                const QString key = json::toQString(e.key());
                ASSERT_TRUE(e.value().is_string()) << qPrintable(path) << ": " << qPrintable(key);
                const QString value = json::toQString(e.value().get<std::string>());
                // A key may stand in several files as long as its text is the same. Otherwise the
                // text shown would depend on which file is read last.
                if (seen.contains(key)) {
                    EXPECT_EQ(seen.value(key), value)
                        << qPrintable(key) << " has two different texts in " << qPrintable(folder);
                }
                seen.insert(key, value);
                // The key is itself the format the callers' arguments were chosen for, so the
                // translation is measured against it. A key for which placeholders() gives no
                // result is exempt.
                EXPECT_TRUE(TextFormat::compatible(value, key) || !TextFormat::placeholders(key))
                    << qPrintable(path) << ": the text of \"" << qPrintable(key)
                    << "\" does not keep its placeholders";
            }
        }
        // A wrong or empty folder would otherwise pass, as the loop would have nothing to check.
        EXPECT_GT(files, 0) << qPrintable(folder);
    }
}

// Guards the scanner itself: if its patterns stopped matching, the test of the Russian entries
// would find no keys and pass. The sample covers a space after the bracket, escaped quotes, a call
// as the count and a commented line that must be left out.
TEST(LocalizationScanTest, FindsEveryFormOfLookup)
{
    LookedUp found;
    scanText(QStringLiteral(
                 "a = L(\"Plain\"); b = Lf( \"%d of %d\", x, y); c = LT(\"Say \\\"hi\\\"\");\n"
                 "  // L(\"In a comment\")\n"
                 "d = Lcount(n, \"style\"); e = Lplural(files.size(), \"dup_files\");"),
             found);
    EXPECT_EQ(found.keys, (QSet<QString>{"Plain", "%d of %d", "Say \"hi\""}));
    EXPECT_EQ(found.stems, (QSet<QString>{"style", "dup_files"}));
}

TEST_F(LocalizationTest, EveryLookedUpTextHasARussianEntry)
{
    const auto russian = LocalizationManager::loadTable(AppLanguage::russian);
    const auto english = LocalizationManager::loadTable(AppLanguage::english);
    const LookedUp used = scanSources();
    QStringList missing;
    // Keys are checked against the Russian table alone, because a key without an entry comes back
    // unchanged and is already the English text.
    for (const QString& key : used.keys) {
        if (!russian.contains(key)) {
            missing << key;
        }
    }
    for (const QString& stem : used.stems) {
        // A stem is no readable text, so it needs entries in both languages. All three forms are
        // demanded of the English table too, although its plural rule picks just one and many.
        for (const char* suffix : {"_one", "_few", "_many"}) {
            if (!russian.contains(stem + suffix)) {
                missing << stem + suffix;
            }
            if (!english.contains(stem + suffix)) {
                missing << stem + suffix + QStringLiteral(" (English)");
            }
        }
    }
    // The sets have no fixed order. Sorting keeps the failure message the same from run to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty())
        << "No Russian text for:\n  " << qPrintable(missing.join(QStringLiteral("\n  ")));
}
