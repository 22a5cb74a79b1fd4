#include "platform/AppPaths.h"
#include "platform/Date.h"
#include "platform/Environment.h"
#include "platform/FileURL.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/SystemFontFolders.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QObject>
#include <cmath>
#include <limits>

using namespace vantyr;
using vantyr::testing::IsolatedTest;

class PlatformBasics : public IsolatedTest {};

TEST_F(PlatformBasics, PathsFollowTheXdgVariables)
{
    EXPECT_EQ(AppPaths::applicationSupportDirectories(), QStringList{env().dataHome()});
    EXPECT_EQ(AppPaths::userFontsDirectory(), env().dataHome() + "/fonts");
    EXPECT_EQ(AppPaths::preferencesFile(), env().configHome() + "/Vantyr/Vantyr.conf");
    EXPECT_EQ(AppPaths::runtimeDirectory(), env().runtimeHome() + "/vantyr");
    EXPECT_TRUE(AppPaths::documentsDirectories().first().startsWith(env().home()));

    Environment::setForTesting("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(AppPaths::dataHome(), env().home() + "/.local/share");
}

TEST_F(PlatformBasics, OverridesCanHideADirectoryKind)
{
    AppPaths::setOverridesForTesting({QStringList{}, QStringList{}});
    EXPECT_TRUE(AppPaths::applicationSupportDirectories().isEmpty());
    EXPECT_TRUE(AppPaths::documentsDirectories().isEmpty());
}

TEST_F(PlatformBasics, PreferencesReadDefaultsAndPersist)
{
    Preferences& prefs = Preferences::shared();
    EXPECT_EQ(prefs.stringValue("appLanguage"), "ru");
    EXPECT_FALSE(prefs.boolValue("hasMigratedToTags"));
    EXPECT_FALSE(prefs.contains("hasMigratedToTags"));
    EXPECT_FALSE(prefs.value("noSuchKey").isValid());

    prefs.setValue("hasMigratedToTags", true);
    prefs.setValue("Vantyr.fontsCacheParserVersion", 21);
    prefs.sync();
    prefs.resetForTesting();
    EXPECT_TRUE(prefs.boolValue("hasMigratedToTags"));
    EXPECT_EQ(prefs.intValue("Vantyr.fontsCacheParserVersion"), 21);
    EXPECT_TRUE(QFile::exists(env().configHome() + "/Vantyr/Vantyr.conf"));

    prefs.remove("hasMigratedToTags");
    EXPECT_FALSE(prefs.boolValue("hasMigratedToTags"));
}

// The store keeps its file open between reads; a test that moves HOME gets the new home's file,
// and the old home's values are written before it goes.
TEST_F(PlatformBasics, PreferencesFollowAMovedHome)
{
    Preferences& prefs = Preferences::shared();
    prefs.setValue("appLanguage", "en");
    const QString outerFile = AppPaths::preferencesFile();
    {
        vantyr::testing::ScopedHome inner;
        EXPECT_NE(AppPaths::preferencesFile(), outerFile);
        EXPECT_EQ(prefs.stringValue("appLanguage"), "ru");
        prefs.setValue("appLanguage", "fr");
    }
    EXPECT_EQ(prefs.stringValue("appLanguage"), "en");
    EXPECT_TRUE(QFile::exists(outerFile));
}

TEST(FileURLTest, TextFormIsFullyPercentEncoded)
{
    const QUrl url = FileURL::fromPath("/My Fonts/Été #1.otf");
    EXPECT_EQ(FileURL::absoluteString(url), "file:///My%20Fonts/%C3%89t%C3%A9%20%231.otf");
    EXPECT_EQ(FileURL::fromString(FileURL::absoluteString(url)), url);
    EXPECT_EQ(FileURL::path(url), "/My Fonts/Été #1.otf");
    EXPECT_EQ(FileURL::lastPathComponent(url), "Été #1.otf");
    EXPECT_EQ(FileURL::pathExtension(FileURL::fromPath("/a/B.TTF")), "ttf");
    EXPECT_EQ(FileURL::pathExtension(FileURL::fromPath("/a/.hidden")), "");
    EXPECT_EQ(FileURL::fromFolderPath("/a/b/"), FileURL::fromFolderPath("/a/b"));
}

TEST(FileURLTest, StoredTextsReadAsTheStrictParserReadsThem)
{
    // Stored URL texts are read in bulk (tens of thousands from the font cache at every start):
    // however they are read, the result is the strict parser's, valid or not.
    const char* texts[] = {
        "file:///home/u/Fonts/Inter-Regular.otf",
        "file:///home/u/My%20Fonts/A%2fB%41.ttf",
        "file:///a/b/~x_y-z.(1)+2,3;4=5@6:7!$&'*.otf",
        "file:///%C3%89t%C3%A9.otf",
        "file:///a/%zz.otf",
        "file:///a/%4.otf",
        "file:///a/b%",
        "file:///a b.otf",
        "file:///Été.otf",
        "file:///a#b.otf",
        "file:///a?b.otf",
        "file:///a/[b].otf",
        "file://host/a.otf",
        "file://%41/a.otf",
        "file:/a.otf",
        "FILE:///a.otf",
        "file:///",
        "file:////a//b/../c.otf",
        "http://example.org/a.otf",
        "",
    };
    for (const char* text : texts) {
        const QString string = QString::fromUtf8(text);
        const QUrl strict(string, QUrl::StrictMode);
        const QUrl read = FileURL::fromString(string);
        EXPECT_EQ(read.isValid(), strict.isValid()) << text;
        if (strict.isValid()) {
            EXPECT_EQ(read, strict) << text;
            EXPECT_EQ(read.toString(QUrl::FullyEncoded), strict.toString(QUrl::FullyEncoded))
                << text;
            EXPECT_EQ(FileURL::path(read), FileURL::path(strict)) << text;
        }
    }
}

TEST(FileURLTest, InsideComparesOnASlashBoundary)
{
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/usr/share/fonts/a.ttf", "/usr/share/fonts", true},
        {"/usr/share/fonts2/a.ttf", "/usr/share/fonts", false},
        {"/usr/share/fonts", "/usr/share/fonts", false},
        {"/usr/share/fonts/a.ttf", "/usr/share/fonts/", true},
        {"/x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileURL::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
    EXPECT_TRUE(FileURL::isPath("/usr/share/fonts", "/usr/share/fonts"));
}

TEST(DateTest, ReferenceDateAndIsoForms)
{
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0).secondsSinceReferenceDate, 0.0);
    const Date d = Date::fromSecondsSinceReferenceDate(757382400.5);
    EXPECT_EQ(d.iso8601(), "2025-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromIso8601("2025-01-01T00:00:00Z")->secondsSinceReferenceDate, 757382400.0);
    EXPECT_FALSE(Date::fromIso8601("yesterday").has_value());
    EXPECT_LT(Date::distantPast(), Date::fromUnixSeconds(0));
}

TEST(DateTest, DatesFromDamagedFilesConvertWithinTheYearsIsoCanWrite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* iso;
    } cases[] = {
        {1e300, "9999-12-31T23:59:59Z"},        {inf, "9999-12-31T23:59:59Z"},
        {-1e300, "0001-01-01T00:00:00Z"},       {-inf, "0001-01-01T00:00:00Z"},
        {std::nan(""), "2001-01-01T00:00:00Z"}, {0.0, "2001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        const Date date = Date::fromSecondsSinceReferenceDate(c.seconds);
        EXPECT_EQ(date.iso8601(), c.iso) << c.seconds;
        EXPECT_TRUE(Date::fromIso8601(date.iso8601()).has_value()) << c.seconds;
        EXPECT_EQ(date.toQDateTime().toString(Qt::ISODate), c.iso) << c.seconds;
    }
}

TEST(NotificationCenterTest, DeliversOnlyTheObservedName)
{
    QObject context;
    QList<QVariant> seen;
    NotificationCenter::shared().observe(Notifications::activatedFontsChanged, &context,
                                         [&](const QVariant& object) { seen.append(object); });
    NotificationCenter::shared().post(Notifications::shortcutAction, 1);
    NotificationCenter::shared().post(Notifications::activatedFontsChanged, 2);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().toInt(), 2);
}

#include "platform/Json.h"

TEST(JsonTest, KeepsKeyOrderAndConvertsQString)
{
    Json object;
    object["zeta"] = QStringLiteral("Ünïcode / slash");
    object["alpha"] = 1;
    const QByteArray text = json::dumpPretty(object);
    EXPECT_LT(text.indexOf("zeta"), text.indexOf("alpha"));
    const auto back = json::parse(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)["zeta"].get<QString>(), QStringLiteral("Ünïcode / slash"));
    EXPECT_EQ(json::parse("{\"a\":\"\\/x\"}")->at("a").get<QString>(), "/x");
    QString error;
    EXPECT_FALSE(json::parse("{broken", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(json::parse("").has_value());
}

// Text from outside may nest without end: beyond the limit it is refused before it is parsed.
// Brackets inside strings, escaped quotes among them, are no nesting.
TEST(JsonTest, RefusesTextNestedBeyondTheLimit)
{
    auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    struct Case {
        QByteArray text;
        int limit;
        bool parsed;
    };
    const Case cases[] = {
        {nested(json::documentDepthLimit), json::documentDepthLimit, true},
        {nested(json::documentDepthLimit + 1), json::documentDepthLimit, false},
        {nested(200000), json::documentDepthLimit, false},
        {R"({"open": ["/a.ttf"], "more": {"a": [1]}})", json::requestDepthLimit, true},
        {R"({"open": [[[["/a.ttf"]]]]})", json::requestDepthLimit, false},
        {R"(["[[[[[[", "\"[[[[[[", "{{{{{{{"])", 2, true},
        {R"([["\\"], [[]]])", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        QString error;
        EXPECT_EQ(json::parse(c.text, &error, c.limit).has_value(), c.parsed);
        EXPECT_EQ(json::nestsWithin(c.text, c.limit), c.parsed);
        if (!c.parsed) {
            EXPECT_EQ(error,
                      QStringLiteral("The data is nested more than %1 levels deep.").arg(c.limit));
        }
    }
}

namespace {

// The same value with the same types (an unsigned number is no signed one) and the members of
// every object in the same order.
bool sameValue(const Json& a, const Json& b)
{
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !sameValue(*x, *y)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// An object of `members` members in which every seventh key comes again later with another
// value, a few members holding objects and arrays of their own.
QByteArray objectWithRepeatedKeys(int members)
{
    QByteArray text = "{";
    for (int i = 0; i < members; ++i) {
        if (i > 0) {
            text += ',';
        }
        const int key = i % 7 == 6 ? i / 2 : i;
        text += "\"Family " + QByteArray::number(key) + "\":";
        if (i % 50 == 3) {
            text += objectWithRepeatedKeys(members / 50) + ",\"list " + QByteArray::number(i) +
                    "\":[1,-2,18446744073709551615,2.5e3,true,null,\"x\",{},[]]";
        } else {
            text += "\"Serif " + QByteArray::number(i) + "\"";
        }
    }
    return text + "}";
}

} // namespace

// The reader builds objects its own way; every text reads as nlohmann's own reader reads it: the
// same values and types, members in their order, a repeated key in its first place with its last
// value, and the same texts refused.
TEST(JsonTest, ReadsEveryTextAsNlohmannsOwnReader)
{
    const QByteArray texts[] = {
        "",
        "null",
        "-0",
        "[1, 1.0, -1, 18446744073709551615, \"\\u00e9\\ud83d\\ude00\"]",
        "1e400",
        R"({"b": 1, "a": {"d": [], "c": {}}, "b": 2})",
        R"({"x": {"y": {"x": 1, "y": 2, "x": 3}}, "x": [4]})",
        objectWithRepeatedKeys(10),
        objectWithRepeatedKeys(17),
        objectWithRepeatedKeys(3000),
        "[" + objectWithRepeatedKeys(40) + "," + objectWithRepeatedKeys(40) + "]",
        "{\"a\": 1,}",
        "{\"a\" 1}",
        "[1, 2",
        "{} {}",
        "[] x",
        "\"\\ud800\"",
        "\"\xff\"",
        "nul",
        "{\"a\": [1, {\"b\": ]}",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.left(80).toStdString());
        const std::optional<Json> read = json::parse(text);
        const bool accepted = Json::accept(text.constData(), text.constData() + text.size());
        ASSERT_EQ(read.has_value(), accepted);
        if (accepted) {
            const Json expected = Json::parse(text.constData(), text.constData() + text.size());
            EXPECT_TRUE(sameValue(*read, expected)) << read->dump() << "\n" << expected.dump();
        }
    }
}

// Filled through ObjectMembers, an object is the one member-by-member assignment makes, for a few
// members and for many, with repeated keys, and when it held members before.
TEST(JsonTest, ObjectMembersFillAnObjectAsAssignmentDoes)
{
    for (const int members : {0, 5, 15, 16, 17, 2000}) {
        SCOPED_TRACE(members);
        for (const int before : {0, 3, 20}) {
            Json assigned = Json::object();
            Json filled = Json::object();
            for (int i = 0; i < before; ++i) {
                assigned["held " + std::to_string(i)] = i;
                filled["held " + std::to_string(i)] = i;
            }
            json::ObjectMembers fill(filled);
            for (int i = 0; i < members; ++i) {
                const std::string key = i % 5 == 4     ? "key " + std::to_string(i / 3)
                                        : i % 11 == 10 ? "held " + std::to_string(i % 20)
                                                       : "key " + std::to_string(i);
                assigned[key] = i;
                fill[key] = i;
            }
            EXPECT_TRUE(sameValue(filled, assigned)) << filled.dump() << "\n" << assigned.dump();
        }
    }
    Json null;
    json::ObjectMembers fill(null);
    fill["a"] = 1;
    EXPECT_EQ(null.dump(), R"({"a":1})");
}

TEST(SystemFontFoldersTest, MatchesOnAFolderBoundaryAfterCleaning)
{
    const struct {
        const char* path;
        bool inside;
    } cases[] = {
        {"/System/Library/Fonts/Helvetica.ttc", true},
        {"/Library/Fonts/Arial.ttf", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true},
        {"/usr/local/share/fonts/a.otf", true},
        {"/Library/FontsExtra/a.otf", false},
        {"/usr/share/fonts", false},
        {"/home/u/.local/share/fonts/a.ttf", false},
        {"/usr/share/fonts/../doc/a.ttf", false},
        {"/tmp/../usr/share/fonts/a.ttf", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemFontFolders::contains(QString::fromUtf8(c.path)), c.inside) << c.path;
    }
}

#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(PlatformBasics, WithoutASessionRuntimeFolderOnlyAPrivateFolderOfOurOwnIsUsed)
{
    const QString tmp = env().path("tmp");
    QDir().mkpath(tmp);
    Environment::setForTesting("TMPDIR", QFile::encodeName(tmp));
    Environment::setForTesting("XDG_RUNTIME_DIR", std::nullopt);
    const QString expected = tmp + QStringLiteral("/vantyr-runtime-%1").arg(getuid());

    // Someone placed a link under the expected name: it must not be followed.
    const QString elsewhere = env().path("elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, expected));
    const QString chosen = AppPaths::runtimeHome();
    EXPECT_NE(chosen, expected);
    EXPECT_TRUE(chosen.startsWith(tmp + "/vantyr-runtime-"));
    const QFileInfo info(chosen);
    EXPECT_TRUE(info.isDir() && !info.isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(chosen).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(AppPaths::runtimeHome(), chosen);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Our own folder under the expected name is used, and made private.
    QFile::remove(expected);
    ASSERT_TRUE(QDir().mkpath(expected));
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    EXPECT_EQ(AppPaths::runtimeHome(), expected);
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another user's folder under the expected name is not used (needs root to set up).
    if (getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 65534, 65534), 0);
        EXPECT_NE(AppPaths::runtimeHome(), expected);
    }
}
