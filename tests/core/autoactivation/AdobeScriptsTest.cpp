/*
 * Exercises the AdobeScripts functions with no Adobe program running. Most tests hand them a
 * bridge that holds one prepared reply and remembers the event it was given, so a test sets the
 * reply, makes the call, then checks both the returned value and the recorded event. Other tests
 * feed text, rows or XMP bytes straight to the parsers that turn a script's answer or a saved file
 * into documents and fonts. The last test also uses the Linux bridge itself, to pin down what
 * callers get where no scripting is possible.
 */
#include "autoactivation/AdobeScripts.h"
#include "autoactivation/LinuxScriptBridge.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <sys/stat.h>

using namespace vantyr;
using namespace vantyr::testing;
using namespace vantyr::AdobeScripts;

namespace {

// Key of an Apple event's direct parameter. It serves both directions here: an outgoing event
// carries the script text under it, and a reply carries the result under it.
constexpr quint32 kDirect = fourCharCode("----");

// Answers every event with the reply the test sets, and keeps the last event.
class CannedBridge : public ScriptBridge {
public:
    // Stays in force for each later send until a test replaces it. The initial empty record is a
    // delivered reply that has neither result nor error.
    Result<ScriptValue> reply = ScriptValue::record();
    int permissionStatus = 0;
    // Empty until determinePermission runs, so a test can tell "never called" from "called with
    // false".
    std::optional<bool> askedUser;
    ScriptEvent last;
    int sent = 0;

    // The look-ups find nothing. The tests pass process ids directly, so the functions under test
    // must reach send without relying on these.
    QList<ScriptableApplication> runningApplications(const QString&) const override { return {}; }
    std::optional<ScriptableApplication> application(qint32) const override { return {}; }
    std::optional<ScriptableApplication> frontmostApplication() const override { return {}; }
    Result<ScriptValue> send(const ScriptEvent& event, int timeoutMs) override
    {
        // Holds each call that goes through this bridge to the same 3000 ms limit. It has to be
        // EXPECT, because the ASSERT macros return void and cannot stand in a function that
        // returns a value.
        EXPECT_EQ(timeoutMs, 3000);
        last = event;
        ++sent;
        return reply;
    }
    int determinePermission(qint32, bool askUser) override
    {
        askedUser = askUser;
        return permissionStatus;
    }
    void openAutomationSettings() override {}

    // Builds a successful reply by putting the value under the direct key, where the code under
    // test looks for a result.
    void answer(ScriptValue result)
    {
        ScriptValue record = ScriptValue::record();
        record.setField(kDirect, std::move(result));
        reply = record;
    }
    // Builds a reply that was delivered but reports a script error, unlike assigning an Error to
    // reply, which makes the send itself fail. The number is a ScriptValue so that a test can also
    // pass one that is not a number; without a text the "errs" field is absent.
    void answerError(ScriptValue number, std::optional<QString> text)
    {
        ScriptValue record = ScriptValue::record();
        record.setField(fourCharCode("errn"), std::move(number));
        if (text) {
            record.setField(fourCharCode("errs"), ScriptValue::fromText(*text));
        }
        reply = record;
    }
};

// A null list gives an empty result, so a missing parameter shows up as a failed comparison
// instead of a crash.
QList<QString> texts(const ScriptValue* list)
{
    QList<QString> result;
    if (list) {
        for (const ScriptValue& item : list->items) {
            result.append(item.text);
        }
    }
    return result;
}

TEST(AdobeScriptsTest, ScriptsAreTheFixedTextsByteForByte)
{
    // The sizes are UTF-8 byte counts, so any edit to a script, even to its blanks, needs its
    // number here changed too. Addresses are taken, which works only while these functions return
    // references to lasting strings.
    const QList<QPair<const QString*, int>> scripts{{&illustratorDocumentListing(), 258},
                                                    {&inDesignDocumentListing(), 285},
                                                    {&inDesignDocumentFontsScript(), 500},
                                                    {&illustratorXMPScript(), 248},
                                                    {&illustratorFamilyScript(), 242}};
    for (const auto& [script, bytes] : scripts) {
        EXPECT_EQ(script->toUtf8().size(), bytes) << qPrintable(*script);
        EXPECT_FALSE(script->endsWith(QLatin1Char('\n')));
        EXPECT_FALSE(script->contains(QLatin1Char('\t'))) << "tabs are written as escapes";
    }
    // The doubled backslash means the script source holds a backslash and a t. JavaScript turns
    // that into a real tab when it runs, giving rows of name, tab, family.
    EXPECT_TRUE(illustratorFamilyScript().contains(
        QStringLiteral("r.push(arguments[i] + \"\\t\" + app.textFonts.getByName(arguments[i])")));
}

// A name full of quotes, backslashes and a line break is an argument of the event; the script
// text stays exactly what it is.
TEST(AdobeScriptsTest, ScriptsGoToEachProgramWithTheirArgumentsBesideThem)
{
    // Pasted into script source, this text would close a string literal and run app.quit(). The
    // trailing backslash and line break would break a literal as well.
    const QString hostile = QStringLiteral("Poster\"); app.quit(); (\"\\\n");
    CannedBridge bridge;
    // Empty text is a valid result, and the reply stays set, so it serves the four sends up to the
    // family look-ups.
    bridge.answer(ScriptValue::fromText(QString()));
    ASSERT_TRUE(illustratorDocumentFonts(bridge, hostile, 77).ok());
    EXPECT_EQ(bridge.last.pid, 77);
    EXPECT_EQ(bridge.last.eventClass, fourCharCode("misc"));
    EXPECT_EQ(bridge.last.eventID, fourCharCode("DjxM"));
    // Comparing the whole script text proves that no part of the document name was merged into it.
    EXPECT_EQ(bridge.last.parameters.field(kDirect)->text, illustratorXMPScript());
    EXPECT_EQ(texts(bridge.last.parameters.field(fourCharCode("JArg"))), QStringList{hostile});

    ASSERT_TRUE(inDesignDocumentFonts(bridge, hostile, 78).ok());
    // The two blanks belong to the code, which is always four characters long. InDesign's event
    // also differs from Illustrator's in naming the script language in a parameter of its own.
    EXPECT_EQ(bridge.last.eventClass, fourCharCode("K2  "));
    EXPECT_EQ(bridge.last.eventID, fourCharCode("dosc"));
    EXPECT_EQ(*bridge.last.parameters.field(fourCharCode("doLg")),
              ScriptValue::enumerated(fourCharCode("JSLg")));
    EXPECT_EQ(bridge.last.parameters.field(kDirect)->text, inDesignDocumentFontsScript());
    EXPECT_EQ(texts(bridge.last.parameters.field(fourCharCode("wArg"))), QStringList{hostile});

    // Without arguments the parameter is left out.
    ASSERT_TRUE(listDocuments(bridge, AdobeApp::illustrator, 77).ok());
    EXPECT_EQ(bridge.last.parameters.field(fourCharCode("JArg")), nullptr);
    EXPECT_EQ(bridge.last.parameters.field(kDirect)->text, illustratorDocumentListing());
    ASSERT_TRUE(listDocuments(bridge, AdobeApp::indesign, 78).ok());
    EXPECT_EQ(bridge.last.parameters.field(fourCharCode("wArg")), nullptr);
    EXPECT_EQ(bridge.last.parameters.field(kDirect)->text, inDesignDocumentListing());

    // Family look-ups: every name once as an argument, none sends nothing.
    const int sent = bridge.sent;
    const auto none = illustratorFamilies(bridge, {}, 77);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isEmpty());
    EXPECT_EQ(bridge.sent, sent);
    // Four rows come back. "A-Bold" appears twice and the later family, A2, wins; the row with a
    // blank name is dropped; "B-Bold" has a blank family but stays in the hash with an empty
    // string.
    bridge.answer(ScriptValue::fromText(QStringLiteral("A-Bold\tA\n\tX\nB-Bold\t\nA-Bold\tA2")));
    const auto families =
        illustratorFamilies(bridge, {QStringLiteral("A-Bold"), QStringLiteral("B-Bold")}, 77);
    ASSERT_TRUE(families.ok());
    EXPECT_EQ(families.value(),
              (QHash<QString, QString>{{QStringLiteral("A-Bold"), QStringLiteral("A2")},
                                       {QStringLiteral("B-Bold"), QString()}}));
    EXPECT_EQ(texts(bridge.last.parameters.field(fourCharCode("JArg"))),
              (QStringList{QStringLiteral("A-Bold"), QStringLiteral("B-Bold")}));
}

TEST(AdobeScriptsTest, RepliesGiveTheResultTheErrorOrARefusal)
{
    // A set text means the call must succeed with that value, and code and message are then
    // ignored. Without a text the call must fail with exactly that code and message.
    struct Case {
        const char* what;
        std::function<void(CannedBridge&)> reply;
        std::optional<QString> text;
        qint64 code;
        QString message;
    };
    // An error number of 0 counts as success, just like a reply with no fields, and both give an
    // empty string. A number result is turned into text, so 5 becomes "5". Raw bytes as a result,
    // or as the error number, give unreadableReply rather than a guess at their meaning.
    const QList<Case> cases{
        {"no result", [](CannedBridge& b) { b.reply = ScriptValue::record(); }, QString(), 0, {}},
        {"text", [](CannedBridge& b) { b.answer(ScriptValue::fromText("a\tb")); }, "a\tb", 0, {}},
        {"number", [](CannedBridge& b) { b.answer(ScriptValue::fromInteger(5)); }, "5", 0, {}},
        {"error number 0",
         [](CannedBridge& b) { b.answerError(ScriptValue::fromInteger(0), {}); },
         QString(),
         0,
         {}},
        {"script error",
         [](CannedBridge& b) { b.answerError(ScriptValue::fromInteger(-2753), "undefined"); },
         std::nullopt, -2753, "undefined"},
        {"error without text",
         [](CannedBridge& b) { b.answerError(ScriptValue::fromInteger(24), std::nullopt); },
         std::nullopt, 24, ""},
        {"not delivered",
         [](CannedBridge& b) {
             // Here the send itself fails and no record exists; its code and message must reach
             // the caller unchanged.
             b.reply = Error{-1712, QStringLiteral("timed out")};
         },
         std::nullopt, -1712, "timed out"},
        {"bytes, not text",
         [](CannedBridge& b) { b.answer(ScriptValue::fromData(QByteArray("\x01\x02", 2))); },
         std::nullopt, unreadableReply, "the script's result is not text"},
        {"error number that is no number",
         [](CannedBridge& b) { b.answerError(ScriptValue::fromData("xx"), "?"); }, std::nullopt,
         unreadableReply, "the reply's error number is not a number"},
    };
    for (const Case& c : cases) {
        CannedBridge bridge;
        c.reply(bridge);
        const AdobeResult<QString> result =
            runJavaScript(bridge, illustratorDocumentListing(), {}, AdobeApp::illustrator, 1);
        // Must be fatal, since the lines below read value() or error() on the strength of it. A
        // mismatch therefore ends the test and leaves the later cases unrun.
        ASSERT_EQ(result.ok(), c.text.has_value()) << c.what;
        if (c.text) {
            EXPECT_EQ(result.value(), *c.text) << c.what;
        } else {
            EXPECT_EQ(result.error(), (AdobeAutomationError{c.code, c.message})) << c.what;
        }
    }
}

TEST(AdobeScriptsTest, DocumentNamesAskForEveryDocumentsName)
{
    CannedBridge bridge;
    bridge.answer(ScriptValue::list(
        {ScriptValue::fromText("One"), ScriptValue::fromData("x"), ScriptValue::fromText("Two")}));
    const auto names = documentNames(bridge, 5);
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.value(), (QStringList{"One", "Two"})) << "items without text are skipped";
    EXPECT_EQ(bridge.last.eventClass, fourCharCode("core"));
    EXPECT_EQ(bridge.last.eventID, fourCharCode("getd"));
    // The specifier nests from the inside out: the property "pnam" of the objects of class "docu",
    // chosen by the ordinal "all ", inside a null container, which in Apple events stands for the
    // application itself.
    const ScriptValue* name = bridge.last.parameters.field(kDirect);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->kind, ScriptValue::Kind::objectSpecifier);
    EXPECT_EQ(*name->field(fourCharCode("seld")), ScriptValue::typeCode(fourCharCode("pnam")));
    const ScriptValue* every = name->field(fourCharCode("from"));
    ASSERT_NE(every, nullptr);
    EXPECT_EQ(*every->field(fourCharCode("want")), ScriptValue::typeCode(fourCharCode("docu")));
    EXPECT_EQ(*every->field(fourCharCode("seld")),
              ScriptValue::absoluteOrdinal(fourCharCode("all ")));
    EXPECT_TRUE(every->field(fourCharCode("from"))->isNull());

    // A lone text is accepted in place of a list and becomes a list of one name.
    bridge.answer(ScriptValue::fromText("Only"));
    EXPECT_EQ(documentNames(bridge, 5).value(), QStringList{"Only"});
    // This one error becomes a successful empty list. Other errors, such as -1743 below, stay
    // errors, so a refusal is not mistaken for a program with no documents.
    bridge.answerError(ScriptValue::fromInteger(noSuchObject), "no documents");
    EXPECT_TRUE(documentNames(bridge, 5).value().isEmpty()) << "no such object: no documents";
    bridge.answerError(ScriptValue::fromInteger(-1743), "not permitted");
    EXPECT_EQ(documentNames(bridge, 5).error().code, -1743);
    // Data as the whole reply is an error, whereas a data item inside a list is merely skipped.
    bridge.answer(ScriptValue::fromData("\xff"));
    EXPECT_EQ(documentNames(bridge, 5).error().code, unreadableReply);
}

TEST(AdobeScriptsTest, RowsSplitAtEveryLineBreakAndEveryTab)
{
    // The literal is split after \x0B and \x0C because a hex escape swallows every hex digit that
    // follows, so the d and the e would become part of it. Blank lines, as in \r\r and \n\n, give
    // no row, and neither does the final \n. Blank fields do count: a tab, j and a tab give three
    // fields.
    const QString text = QStringLiteral("a\tb\r\nc\x0B"
                                        "d\x0C"
                                        "e\u2028f\u2029g\u0085h\r\ri\n\n\tj\t\n");
    EXPECT_EQ(parseRows(text),
              (QList<QStringList>{
                  {"a", "b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}, {"i"}, {"", "j", ""}}));
    EXPECT_TRUE(parseRows(QString()).isEmpty());
}

TEST(AdobeScriptsTest, DocumentRowsFollowEachProgramsRule)
{
    ScopedHome home;
    // The file has to exist on disk, because an Illustrator path is reported only for a file that
    // is there.
    const QString saved = home.path("Poster.ai");
    ASSERT_TRUE(writeFile(saved, "x"));
    // Rows hold path, then name. The existing path serves as both id and path; for a missing file
    // or a blank path the name becomes the id and no path is given. A third field is ignored, and
    // a row with one field is dropped.
    const QList<QStringList> illustrator{{saved, "Poster.ai"},
                                         {"/nowhere/Flyer.ai", "Flyer.ai"},
                                         {"", "Untitled-1", "extra"},
                                         {"x"}};
    EXPECT_EQ(parseDocuments(illustrator, AdobeApp::illustrator),
              (QList<AdobeDocument>{{saved, "Poster.ai", saved},
                                    {"Flyer.ai", "Flyer.ai", std::nullopt},
                                    {"Untitled-1", "Untitled-1", std::nullopt}}));
    // Rows hold id, name, then path. The path is taken as given, with no file created for it, and
    // a blank or absent one means no path. Rows with a blank id or a single field are dropped.
    const QList<QStringList> indesign{
        {"7", "Book", ""}, {"8", "Saved", "/d/Saved.indd"}, {"", "No id", ""}, {"9", "Two"}, {"1"}};
    EXPECT_EQ(parseDocuments(indesign, AdobeApp::indesign),
              (QList<AdobeDocument>{{"7", "Book", std::nullopt},
                                    {"8", "Saved", "/d/Saved.indd"},
                                    {"9", "Two", std::nullopt}}));
}

TEST(AdobeScriptsTest, FontRowsAndFamilyRows)
{
    // The status must match exactly: "INSTALLED " with a trailing blank counts as not installed. A
    // blank font name is kept, but a row of three fields is dropped.
    EXPECT_EQ(parseInDesignFonts(parseRows("INSTALLED\tA-R\tA\tRegular\n"
                                           "INSTALLED \tB-R\tB\tRegular\n"
                                           "NOT_AVAILABLE\t\tC\tBold\n"
                                           "INSTALLED\tD-R\tD\n")),
              (QList<AdobeDocumentFont>{{"A-R", "A", "Regular", true},
                                        {"B-R", "B", "Regular", false},
                                        {"", "C", "Bold", false}}));
    EXPECT_NE((AdobeDocumentFont{"A", "A", "R", false}), (AdobeDocumentFont{"A", "A", "R"}))
        << "not installed is not the same as not said";
}

TEST(AdobeScriptsTest, XMPFontListsInBothFormsAndDamagedPackets)
{
    // The first item lies outside the font list and is ignored. The next two use child elements
    // and attributes, and both are kept although they share a name. The last two are dropped, one
    // having no name and the other a name element that never closes. The invalid byte \xff becomes
    // U+FFFD.
    const QByteArray packet =
        "<x:xmpmeta><rdf:li>outside the list<stFnt:fontName>Out</stFnt:fontName></rdf:li>"
        "<xmpTPg:Fonts><rdf:Bag>"
        "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName> A&amp;B </stFnt:fontName>"
        "<stFnt:fontFamily>A &amp;amp;lt; B</stFnt:fontFamily><stFnt:fontFace>Bold</stFnt:fontFace>"
        "</rdf:li>"
        "<rdf:li stFnt:fontName=\"A&amp;B\" stFnt:fontFamily=\"Fam\" stFnt:fontFace=\"It"
        "\xff\"/>"
        "<rdf:li><stFnt:fontFamily>No name</stFnt:fontFamily></rdf:li>"
        "<rdf:li><stFnt:fontName>Open only<stFnt:fontFamily>F</stFnt:fontFamily></rdf:li>"
        "</rdf:Bag></xmpTPg:Fonts></x:xmpmeta>";
    const XMPFonts fonts = parseXMPFonts(packet);
    // A broken item does not mark the packet as damaged; the list around it is properly closed.
    EXPECT_FALSE(fonts.isDamaged);
    EXPECT_EQ(fonts.fonts, (QList<AdobeDocumentFont>{{"A&B", "A &amp;lt; B", "Bold"},
                                                     {"A&B", "Fam", QStringLiteral("It\uFFFD")}}));
    // Decoding makes a single pass, so the ampersand it produces is not read again as the start of
    // another entity. Numeric references are left as they are.
    EXPECT_EQ(decodeXMLEntities("&lt;&gt;&quot;&apos;&amp;lt;&#38;"), "<>\"'&lt;&#38;");

    EXPECT_EQ(parseXMPFonts("<x:xmpmeta>no fonts</x:xmpmeta>"), XMPFonts{});
    const XMPFonts cut = parseXMPFonts("<xmpTPg:Fonts><rdf:li><stFnt:fontName>A</stFnt:fontName>");
    EXPECT_TRUE(cut.isDamaged);
    EXPECT_TRUE(cut.fonts.isEmpty()) << "a list that never ends gives nothing";
}

TEST(AdobeScriptsTest, SavedFilesAreReadOnlyWhenTheyArePlainFiles)
{
    ScopedHome home;
    const QString file = home.path("Poster.ai");
    // The zero byte is appended on its own because a QByteArray built from a C string stops at the
    // first one. The font list sits behind it, so the search must not end there, nor need the file
    // to be well-formed XML.
    QByteArray bytes("%PDF-1.5 binary");
    bytes.append('\0');
    bytes.append("\x01 <xmpTPg:Fonts><rdf:li stFnt:fontName=\"P\"/></xmpTPg:Fonts> trailing");
    ASSERT_TRUE(writeFile(file, bytes));
    EXPECT_EQ(xmpFonts(file).fonts, (QList<AdobeDocumentFont>{{"P", "", ""}}));
    EXPECT_EQ(xmpFonts(home.path("missing.ai")), XMPFonts{});
    // Asserted because a failed write would leave no file, and the missing-file result would then
    // let the next check pass for the wrong reason. The mkfifo call below is asserted for the same
    // reason.
    ASSERT_TRUE(writeFile(home.path("empty.ai"), QByteArray()));
    EXPECT_EQ(xmpFonts(home.path("empty.ai")), XMPFonts{});
    // A pipe under a document's name would block a read for ever.
    const QString pipe = home.path("pipe.ai");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(xmpFonts(pipe), XMPFonts{});
    EXPECT_EQ(xmpFonts(home.root()), XMPFonts{});
}

TEST(AdobeScriptsTest, PermissionStatusesAndThisSystemsBridge)
{
    // Two unrelated statuses, -600 and -50, both map to unknown, so an unfamiliar code is never
    // reported as granted or denied.
    const QList<QPair<int, AutomationPermission>> statuses{{0, AutomationPermission::granted},
                                                           {-1743, AutomationPermission::denied},
                                                           {-1744, AutomationPermission::notAsked},
                                                           {-600, AutomationPermission::unknown},
                                                           {-50, AutomationPermission::unknown}};
    for (const auto& [status, permission] : statuses) {
        // A new bridge for each status starts with askedUser empty, so the check below proves that
        // this very call passed the flag on.
        CannedBridge bridge;
        bridge.permissionStatus = status;
        EXPECT_EQ(determinePermission(bridge, 3, true), permission) << status;
        EXPECT_EQ(bridge.askedUser, true);
    }
    // An unrecognised spelling gives no value instead of some default, so callers have to handle
    // the empty case.
    EXPECT_EQ(automationPermissionFromRawValue("notAsked"), AutomationPermission::notAsked);
    EXPECT_EQ(automationPermissionFromRawValue("Granted"), std::nullopt);
    EXPECT_EQ(adobeAppFromBundleID("com.adobe.indesign"), std::nullopt);
    EXPECT_EQ(adobeAppFromBundleID("com.adobe.Illustrator"), std::nullopt);

    // On this bridge nothing is running, and a send fails with -600, which listDocuments passes on
    // unchanged. Permission comes out as unknown rather than denied, and the bridge must give a
    // non-empty reason for being unavailable.
    LinuxScriptBridge onThisSystem;
    EXPECT_TRUE(onThisSystem.runningApplications(bundleID(AdobeApp::illustrator)).isEmpty());
    EXPECT_EQ(onThisSystem.frontmostApplication(), std::nullopt);
    const auto listed = listDocuments(onThisSystem, AdobeApp::indesign, 4242);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(),
              (AdobeAutomationError{-600, QStringLiteral("application not running")}));
    EXPECT_EQ(determinePermission(onThisSystem, 4242, false), AutomationPermission::unknown);
    EXPECT_FALSE(onThisSystem.unavailableReason().isEmpty());
}

} // namespace
