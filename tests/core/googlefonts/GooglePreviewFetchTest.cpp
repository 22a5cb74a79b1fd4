/*
 * Runs the service's preview and whole-family loading against a local HTTP server and real font
 * files. Each test builds catalogue families, starts a call and waits with arrives() until the
 * Answer is filled before it looks at the value. A response marked as held stays back until
 * release(), which gives a test a known moment to join or cancel a download. Request counts, store
 * files and index entries then show whether a result came from the network, the store or memory.
 */
#include "GoogleServiceTestSupport.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

using FamilyAnswer = Answer<std::optional<FontFamily>>;

class GooglePreviewFetch : public GoogleServiceTest {
protected:
    // A 200 answer with a real font that the server keeps back until release() is called for its
    // path. Tests wait until heldRequests() reaches 1 before they cancel or release, so the
    // download is known to be under way by then.
    LocalHttpServer::Response held(const QString& dejaVu = QStringLiteral("DejaVuSans.ttf"))
    {
        LocalHttpServer::Response response{200, debianFontBytes(dejaVu)};
        response.held = true;
        return response;
    }
};

} // namespace

TEST_F(GooglePreviewFetch, TwoCardsShareOneDownloadAndOneRead)
{
    server().serve("/fonts/Hand-Regular.ttf", held());
    // "Handwriting" is the catalogue name that the service turns into FontCategory::script. The
    // bytes served are plain DejaVu Sans.
    const GoogleFont hand =
        family("Hand", {server().url("/fonts/Hand-Regular.ttf")}, QStringLiteral("Handwriting"));
    FamilyAnswer first;
    FamilyAnswer second;
    service().previewFamily(hand, std::nullopt, first.callback());
    // The same file named explicitly is the same fetch.
    service().previewFamily(hand, hand.staticFiles.first(), second.callback());
    // Nothing has waited yet, so the loading state has to be set within the previewFamily call
    // itself. The cache stays empty until the file has been read.
    EXPECT_EQ(service().familyState("Hand"), GoogleFamilyState::loading);
    EXPECT_FALSE(service().cachedPreviewFamily(hand, std::nullopt).has_value());
    ASSERT_TRUE(waitUntil([&] { return server().heldRequests("/fonts/Hand-Regular.ttf") == 1; }));
    server().release("/fonts/Hand-Regular.ttf");
    ASSERT_TRUE(arrives(first));
    ASSERT_TRUE(arrives(second));

    EXPECT_EQ(server().requestCount("/fonts/Hand-Regular.ttf"), 1);
    ASSERT_TRUE(first.value.has_value());
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(first.value->name, "DejaVu Sans");
    // Asserted rather than expected, because first() below needs a list that is not empty.
    ASSERT_EQ(first.value->members.size(), 1);
    const Font& font = first.value->members.first();
    EXPECT_EQ(font.category, FontCategory::script); // the catalogue's, not the file's
    // The answer is not the only result: the file lies in the store under the last part of its
    // address, is activated for previews, and has an index entry with the same category.
    EXPECT_EQ(font.fileURL, FileURL::fromPath(storeFile("Hand-Regular.ttf")));
    EXPECT_TRUE(FontActivationService::shared().previewActivatedFonts().contains(font.fileURL));
    EXPECT_EQ(service().storeIndex().value(font.fileURL).category, FontCategory::script);
    EXPECT_EQ(service().familyState("Hand"), GoogleFamilyState::ready);
    EXPECT_EQ(service().cachedPreviewFamily(hand, std::nullopt), first.value);

    // Answered from the cache from now on, without another request.
    FamilyAnswer third;
    service().previewFamily(hand, std::nullopt, third.callback());
    ASSERT_TRUE(arrives(third));
    EXPECT_EQ(third.value, first.value);
    EXPECT_EQ(server().requestCount("/fonts/Hand-Regular.ttf"), 1);
}

TEST_F(GooglePreviewFetch, AFetchStopsOnlyWhenEveryWaiterHasGone)
{
    server().serve("/fonts/Kept-Regular.ttf", held());
    const GoogleFont kept = family("Kept", {server().url("/fonts/Kept-Regular.ttf")});
    FamilyAnswer leaving;
    FamilyAnswer staying;
    GoogleFontsRequest left = service().previewFamily(kept, std::nullopt, leaving.callback());
    // The returned request is dropped here and the answer still arrives, so letting go of the
    // handle does not cancel. The first call keeps its handle because it is cancelled below.
    service().previewFamily(kept, std::nullopt, staying.callback());
    ASSERT_TRUE(waitUntil([&] { return server().heldRequests("/fonts/Kept-Regular.ttf") == 1; }));
    left.cancel();
    server().release("/fonts/Kept-Regular.ttf");
    ASSERT_TRUE(arrives(staying));
    EXPECT_TRUE(staying.value.has_value());
    // Checked after the other waiter has its answer, when a callback to the cancelled one would
    // have been due as well.
    EXPECT_FALSE(leaving.arrived);
    EXPECT_TRUE(service().cachedPreviewFamily(kept, std::nullopt).has_value());

    // Both gone: the download stops, nothing is stored, and the next card starts afresh.
    server().serve("/fonts/Gone-Regular.ttf", held());
    const GoogleFont gone = family("Gone", {server().url("/fonts/Gone-Regular.ttf")});
    FamilyAnswer a;
    FamilyAnswer b;
    GoogleFontsRequest ra = service().previewFamily(gone, std::nullopt, a.callback());
    {
        // The card is the context object of the second call, and its end counts as that waiter
        // leaving. ra is cancelled inside the block, so the card is the last waiter when it is
        // destroyed, and the download has nobody left.
        QObject card;
        service().previewFamily(gone, std::nullopt, b.callback(), &card);
        ASSERT_TRUE(
            waitUntil([&] { return server().heldRequests("/fonts/Gone-Regular.ttf") == 1; }));
        ra.cancel();
    } // the second card is destroyed
    // An abandoned download ends as failed, not as loading. Waiting for that state also gives a
    // stray callback time to run before the checks that neither arrived.
    ASSERT_TRUE(
        waitUntil([&] { return service().familyState("Gone") == GoogleFamilyState::failed; }));
    EXPECT_FALSE(a.arrived);
    EXPECT_FALSE(b.arrived);
    EXPECT_FALSE(QFileInfo::exists(storeFile("Gone-Regular.ttf")));

    // Serving the same path again replaces the held response, so this download finishes without
    // release(). The request count carries on: one for the stopped download and one for this one
    // make 2.
    server().serve("/fonts/Gone-Regular.ttf", debianFontBytes());
    FamilyAnswer again;
    service().previewFamily(gone, std::nullopt, again.callback());
    ASSERT_TRUE(arrives(again));
    EXPECT_TRUE(again.value.has_value());
    EXPECT_EQ(server().requestCount("/fonts/Gone-Regular.ttf"), 2);
}

TEST_F(GooglePreviewFetch, UsesStoredAndIndexedFilesWithoutTheNetwork)
{
    ASSERT_TRUE(writeFile(storeFile("Local-Regular.ttf"), debianFontBytes()));
    // The index has to be built before the call, so that the stored file is already known when the
    // preview is asked for.
    service().loadStoreIndexIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return service().storeIndexBuilt(); }));
    const GoogleFont local =
        family("Local", {server().url("/fonts/Local-Regular.ttf")}, QStringLiteral("Serif"));
    FamilyAnswer answer;
    service().previewFamily(local, std::nullopt, answer.callback());
    ASSERT_TRUE(arrives(answer));
    ASSERT_TRUE(answer.value.has_value());
    // The index was built from the folder alone, before this family was named, yet the answer
    // carries the catalogue's category.
    EXPECT_EQ(answer.value->members.first().category, FontCategory::serif);
    EXPECT_EQ(server().totalRequests(), 0);
}

TEST_F(GooglePreviewFetch, AFailedOrUnusableFileGivesNothingAndIsTriedAgain)
{
    // A stored file that is no font and that the index does not know is deleted.
    ASSERT_TRUE(writeFile(storeFile("Damaged-Regular.ttf"), "damaged"));
    // fontURL() also serves a good font at this address. The first call still fails without a
    // request, because the stored file is tried first and its failure does not lead to a download
    // within the same call.
    const GoogleFont damaged = family("Damaged", {fontURL("Damaged-Regular.ttf")});
    FamilyAnswer first;
    service().previewFamily(damaged, std::nullopt, first.callback());
    ASSERT_TRUE(arrives(first));
    EXPECT_FALSE(first.value.has_value());
    EXPECT_FALSE(QFileInfo::exists(storeFile("Damaged-Regular.ttf")));
    EXPECT_EQ(service().familyState("Damaged"), GoogleFamilyState::failed);
    EXPECT_EQ(server().totalRequests(), 0);

    // The bad file is gone from the store, so this call downloads the good one. The earlier failed
    // state does not block it.
    FamilyAnswer second;
    service().previewFamily(damaged, std::nullopt, second.callback());
    ASSERT_TRUE(arrives(second));
    EXPECT_TRUE(second.value.has_value());
    EXPECT_EQ(server().requestCount("/fonts/Damaged-Regular.ttf"), 1);

    // No file at all, or only files that cannot be stored: nothing, at once.
    FamilyAnswer none;
    service().previewFamily(family("Empty", {}), std::nullopt, none.callback());
    ASSERT_TRUE(arrives(none));
    EXPECT_FALSE(none.value.has_value());
}

TEST_F(GooglePreviewFetch, AWholeFamilyKeepsWhatCouldBeHad)
{
    server().serve("/fonts/Trio-Bold.ttf", LocalHttpServer::Response{404, "missing"});
    // Two of the three files can be had; the body of the 404 must not end up in the store as the
    // bold. The names checked below come from the font data, so Trio-Italic.ttf shows up as
    // DejaVuSans-Oblique.
    const GoogleFont trio =
        family("Trio",
               {fontURL("Trio-Regular.ttf"), server().url("/fonts/Trio-Bold.ttf"),
                fontURL("Trio-Italic.ttf", "DejaVuSans-Oblique.ttf")},
               QStringLiteral("Slab Serif"));
    FamilyAnswer answer;
    service().loadFamily(trio, answer.callback());
    ASSERT_TRUE(arrives(answer));
    ASSERT_TRUE(answer.value.has_value());
    QStringList names;
    for (const Font& member : answer.value->members) {
        names.append(member.postScriptName);
        EXPECT_EQ(member.category, FontCategory::unknown); // "Slab Serif" is not a catalogue name
        EXPECT_EQ(service().storeIndex().value(member.fileURL), member);
        EXPECT_TRUE(
            FontActivationService::shared().previewActivatedFonts().contains(member.fileURL));
    }
    // Sorting makes the comparison independent of the order of the members.
    names.sort();
    EXPECT_EQ(names, (QStringList{"DejaVuSans", "DejaVuSans-Oblique"}));
    EXPECT_FALSE(QFileInfo::exists(storeFile("Trio-Bold.ttf")));

    // Everything stored and indexed now: no request and no read, the same members.
    const int requests = server().totalRequests();
    server().serve("/fonts/Trio-Bold.ttf", LocalHttpServer::Response{404, "missing"});
    FamilyAnswer again;
    service().loadFamily(trio, again.callback());
    ASSERT_TRUE(arrives(again));
    EXPECT_EQ(again.value->members.size(), 2);
    EXPECT_EQ(server().totalRequests(), requests + 1); // only the missing bold is asked again

    // A variable family without variable files has nothing to download and gives what an
    // earlier call left for it.
    GoogleFont variable = trio;
    variable.isVariable = true;
    FamilyAnswer cached;
    service().loadFamily(variable, cached.callback());
    ASSERT_TRUE(arrives(cached));
    EXPECT_EQ(cached.value, again.value);
    EXPECT_EQ(server().totalRequests(), requests + 1);
}

TEST_F(GooglePreviewFetch, ACollectionGivesItsFirstFaceAndAnUnreadableFileIsDropped)
{
    // The test needs this system font file. It is a collection, which holds several faces in one
    // file, yet it adds a single member.
    server().serve("/fonts/Collection.ttc",
                   readFile(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")));
    // "OTTO" is the tag at the start of an OpenType font with CFF outlines, so a look at the first
    // four bytes alone would accept this text. It fails only when the font is read.
    server().serve("/fonts/Junk-Regular.ttf", "OTTO but nothing of a font follows");
    const GoogleFont mixed = family(
        "Mixed", {server().url("/fonts/Collection.ttc"), server().url("/fonts/Junk-Regular.ttf")});
    FamilyAnswer answer;
    service().loadFamily(mixed, answer.callback());
    ASSERT_TRUE(arrives(answer));
    ASSERT_TRUE(answer.value.has_value());
    ASSERT_EQ(answer.value->members.size(), 1);
    EXPECT_EQ(answer.value->members.first().fileURL,
              FileURL::fromPath(storeFile("Collection.ttc")));
    // The family is named after the font that was read, not "Mixed" as in the catalogue.
    EXPECT_EQ(answer.value->name, answer.value->members.first().familyName);
    EXPECT_FALSE(QFileInfo::exists(storeFile("Junk-Regular.ttf")));
}

TEST_F(GooglePreviewFetch, ACancelledFamilyDownloadStillKeepsWhatArrived)
{
    server().serve("/fonts/Slow-Bold.ttf", held("DejaVuSans-Bold.ttf"));
    const GoogleFont slow =
        family("Slow", {fontURL("Slow-Regular.ttf"), server().url("/fonts/Slow-Bold.ttf")});
    FamilyAnswer answer;
    GoogleFontsRequest request = service().loadFamily(slow, answer.callback());
    // Both waits are needed before the cancel: the bold must be in flight and the regular already
    // stored. Cancelling earlier could leave nothing to keep, and the index size of 1 below would
    // not hold.
    ASSERT_TRUE(waitUntil([&] { return server().heldRequests("/fonts/Slow-Bold.ttf") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(storeFile("Slow-Regular.ttf")); }));
    request.cancel();
    // The index is looked at only once the family has left the loading state, since the cancelled
    // call gives no answer to wait for.
    ASSERT_TRUE(
        waitUntil([&] { return service().familyState("Slow") != GoogleFamilyState::loading; }));
    EXPECT_FALSE(answer.arrived);
    EXPECT_FALSE(QFileInfo::exists(storeFile("Slow-Bold.ttf")));
    EXPECT_EQ(service().storeIndex().size(), 1);
}

// Cards whose previews come but find no room in the store (here a file-size limit on this
// process) fail, and the user reads once that the disk is full, however many cards fail so. With
// room again, the next card's preview is stored and nothing more is said.
TEST_F(GooglePreviewFetch, PreviewsThatFindNoRoomAreToldOnceAsAFullDisk)
{
    QList<GoogleFont> cards;
    for (const QString& name : {QStringLiteral("Aa"), QStringLiteral("Bb"), QStringLiteral("Cc")}) {
        const QString path = QStringLiteral("/fonts/%1-Regular.ttf").arg(name);
        server().serve(path, debianFontBytes());
        cards.append(family(name, {server().url(path)}));
    }
    QStringList lines;
    // Declared after lines and so destroyed before it, which ends the connection while the list
    // still exists.
    QObject observer;
    // Every change is recorded, and a cleared error would add an empty line. The size of the list
    // therefore shows repeated messages and clearing alike.
    QObject::connect(&service(), &GoogleFontsService::lastErrorChanged, &observer,
                     [&] { lines.append(service().lastError().value_or(QString())); });
    // 64 * 1024 is 65536 bytes, less than the font has, so the download succeeds but the write to
    // the store does not.
    ScopedFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.isSet());
    // Each callback holds the address of its Answer. The pointers keep those addresses fixed while
    // the list grows.
    QList<std::shared_ptr<FamilyAnswer>> answers;
    for (const GoogleFont& card : cards.mid(0, 2)) {
        answers.append(std::make_shared<FamilyAnswer>());
        service().previewFamily(card, std::nullopt, answers.last()->callback());
    }
    // The outcome is collected here and asserted after lift(), so a failure is not reported while
    // the limit still applies to the process. After one timeout the && skips the remaining waits.
    bool allArrived = true;
    for (const auto& answer : answers) {
        allArrived = allArrived && arrives(*answer);
    }
    limit.lift();
    ASSERT_TRUE(allArrived);
    for (const auto& answer : answers) {
        EXPECT_FALSE(answer->value.has_value());
    }
    EXPECT_EQ(lines, QStringList{"Not enough disk space to save the downloaded fonts. Free some "
                                 "space and try again."});

    FamilyAnswer stored;
    service().previewFamily(cards[2], std::nullopt, stored.callback());
    ASSERT_TRUE(arrives(stored));
    EXPECT_TRUE(stored.value.has_value());
    // Still the one line: the stored preview neither repeats the message nor clears it.
    EXPECT_EQ(lines.size(), 1);
}
