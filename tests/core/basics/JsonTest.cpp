#include "basics/Json.h"
#include "support/TestEnvironment.h"

using namespace vantyr;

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
