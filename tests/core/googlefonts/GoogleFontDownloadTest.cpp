/*
 * Runs the service's downloadFile against a local HTTP server and judges each case by three
 * things: the bool its callback delivers, the file in the store folder, and the requests the
 * server counted. A test first tells the server what to answer, then downloads, then compares,
 * since the server's counters and the store only mean something once the callback has arrived.
 * Between them the tests fix which answers are written, what is tried a second time and how late,
 * the size cap, the accepted schemes, and what cancelling does.
 */
#include "GoogleServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// Turns the callback interface into a blocking call, so a test can look at the store and the
// server's counters as soon as it returns. Within one test a second download of the same name
// meets the file the first one left, which the replacement test relies on.
class GoogleFontDownload : public GoogleServiceTest {
protected:
    // Downloads `path` of the server into the store as `name` and waits for the answer.
    bool download(const QString& path, const QString& name)
    {
        // The callback reports into this local, so the wait has to come before its value is read.
        Answer<bool> answer;
        service().downloadFile(server().url(path), FileURL::fromPath(storeFile(name)),
                               answer.callback());
        // EXPECT, because a fatal ASSERT does a plain return and does not compile in a function
        // that returns bool.
        EXPECT_TRUE(arrives(answer)) << path.toStdString();
        return answer.value;
    }
};

} // namespace

TEST(GoogleFontSignature, AcceptsTheSixFontSignaturesWithABody)
{
    // The binary cases pass their length because a QByteArray built from a bare char pointer ends
    // at the first zero byte, which here is the very first one, and would be empty.
    const struct {
        QByteArray bytes;
        bool font;
    } cases[] = {
        {QByteArray("\x00\x01\x00\x00\x00", 5), true},
        {QByteArray("\x00\x01\x00\x01\x00", 5), false},
        {"OTTO", false}, // a signature alone is no font
        {"OTTO!", true},
        {"true.", true},
        {"ttcf.", true},
        {"wOFF.", true},
        {"wOF2.", true},
        {"<!DOCTYPE html>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoogleFontsService::looksLikeFontData(c.bytes), c.font) << c.bytes.toStdString();
    }
}

// What the server answers decides, after one request, whether the file lands in the store.
TEST_F(GoogleFontDownload, WritesOnlyFontBodiesOfSuccessfulAnswers)
{
    // An empty body would be refused whatever the status, so the 404, 500 and 300 cases would pass
    // without testing the status at all.
    const QByteArray font = debianFontBytes();
    ASSERT_FALSE(font.isEmpty());
    // Status and body must both be right. A good font with 404 or 500 is refused for its status, a
    // 200 with a page or a bare signature for its body. 299 and 300 stand on either side of the
    // upper end of the success range.
    const struct {
        const char* name;
        LocalHttpServer::Response response;
        bool stored;
    } cases[] = {
        {"ok.ttf", {200, font}, true},
        {"no-content.ttf", {204, QByteArray()}, false}, // no body, so no font
        {"edge.ttf", {299, font}, true},
        {"missing.ttf", {404, font}, false},
        {"server-error.ttf", {500, font}, false},
        {"choices.ttf", {300, font}, false},
        {"not-modified.ttf", {304, QByteArray()}, false},
        {"page.ttf", {200, "<html><body>Rate limited</body></html>"}, false},
        {"short.ttf", {200, "OTTO"}, false},
        {"woff2.ttf", {200, "wOF2x"}, true},
        {"streamed.ttf", {200, font, 0, true}, true},
    };
    // Each case has its own path and file name, so neither a stored file nor an attempt count can
    // come from an earlier case.
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/fonts/") + QString::fromUtf8(c.name);
        server().serve(path, c.response);
        EXPECT_EQ(download(path, QString::fromUtf8(c.name)), c.stored) << c.name;
        EXPECT_EQ(QFileInfo::exists(storeFile(QString::fromUtf8(c.name))), c.stored) << c.name;
        EXPECT_EQ(server().attempts(path), 1) << c.name; // none of these is tried again
    }
    // Existence alone would not show a body that was cut short or altered on its way to the disk.
    EXPECT_EQ(readFile(storeFile("ok.ttf")), font);
    EXPECT_EQ(readFile(storeFile("streamed.ttf")), font);
}

TEST_F(GoogleFontDownload, AFailedAnswerLeavesTheStoredFileAndAGoodOneReplacesIt)
{
    // These bytes differ from both the 404 body and the font, so reading the file back tells which
    // of the three is on disk.
    ASSERT_TRUE(writeFile(storeFile("Kept.ttf"), "older bytes"));
    server().serve("/fonts/Kept.ttf", LocalHttpServer::Response{404, "gone"});
    EXPECT_FALSE(download("/fonts/Kept.ttf", "Kept.ttf"));
    EXPECT_EQ(readFile(storeFile("Kept.ttf")), "older bytes");

    server().serve("/fonts/Kept.ttf", debianFontBytes());
    EXPECT_TRUE(download("/fonts/Kept.ttf", "Kept.ttf"));
    EXPECT_EQ(readFile(storeFile("Kept.ttf")), debianFontBytes());
    // No temporary file of the atomic write is left behind.
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(GoogleFontDownload, ALostConnectionIsTriedOnceMoreAfterAPause)
{
    LocalHttpServer::Response once{200, debianFontBytes()};
    once.failFirstBurst = true;
    server().serve("/fonts/Once.ttf", once);
    EXPECT_TRUE(download("/fonts/Once.ttf", "Once.ttf"));
    EXPECT_EQ(server().attempts("/fonts/Once.ttf"), 2);
    // The list may hold more than two entries, as the network layer can resend by itself, so the
    // first and last are compared rather than two neighbours.
    const QList<qint64> times = server().requestTimes("/fonts/Once.ttf");
    EXPECT_GE(times.last() - times.first(), GoogleFontsService::retryDelayMs);
    EXPECT_EQ(readFile(storeFile("Once.ttf")), debianFontBytes());

    // The server goes on failing past both attempts, which shows that a single retry is the limit:
    // the answer is then false and no file appears.
    server().serve("/fonts/Never.ttf", LocalHttpServer::Response{200, debianFontBytes(), 100});
    EXPECT_FALSE(download("/fonts/Never.ttf", "Never.ttf"));
    EXPECT_EQ(server().attempts("/fonts/Never.ttf"), 2);
    EXPECT_FALSE(QFileInfo::exists(storeFile("Never.ttf")));
}

// The second attempt comes 0.8 s after the first one failed, never earlier: measured from the
// moment the server closed the last cut-off answer of the first attempt (the network layer may
// send a request again at once on its own), which is before the service can see it fail.
TEST_F(GoogleFontDownload, TheRetryNeverComesBeforeItsPause)
{
    // Each round has its own path, so the last cut and the last request both belong to that round.
    for (const QString& name :
         {QStringLiteral("First.ttf"), QStringLiteral("Second.ttf"), QStringLiteral("Third.ttf")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QStringLiteral("/fonts/") + name;
        LocalHttpServer::Response once{200, debianFontBytes()};
        once.failFirstBurst = true;
        server().serve(path, once);
        EXPECT_TRUE(download(path, name));
        EXPECT_EQ(server().attempts(path), 2);
        const QList<qint64> cuts = server().cutTimes(path);
        const QList<qint64> requests = server().requestTimes(path);
        // last() needs a non-empty list. The last cut ends the first attempt and the last request
        // is the successful second one: with a delay of 800 ms, a cut at 1000 allows a request at
        // 1800 but not at 1799.
        ASSERT_FALSE(cuts.isEmpty());
        EXPECT_GE(requests.last() - cuts.last(), GoogleFontsService::retryDelayMs);
    }
}

TEST_F(GoogleFontDownload, ABodyOverTheCapIsDroppedWithOrWithoutALength)
{
    service().setMaxDownloadBytes(100000);
    // Repeating the font keeps its first bytes, so only the size can be the reason for a refusal.
    // A font of 60000 bytes would be doubled once, to 120000. The loop needs a non-empty font to
    // end.
    QByteArray big = debianFontBytes();
    while (big.size() <= 100000) {
        big += big;
    }
    server().serve("/fonts/Big.ttf", LocalHttpServer::Response{200, big});
    server().serve("/fonts/BigStream.ttf", LocalHttpServer::Response{200, big, 0, true});
    EXPECT_FALSE(download("/fonts/Big.ttf", "Big.ttf"));
    EXPECT_FALSE(download("/fonts/BigStream.ttf", "BigStream.ttf"));
    // Unlike a lost connection, a body over the cap is not asked for again.
    EXPECT_EQ(server().attempts("/fonts/Big.ttf"), 1);
    EXPECT_EQ(server().attempts("/fonts/BigStream.ttf"), 1);
    // Looking at the folder as a whole also catches a partial body left under another visible
    // name.
    EXPECT_TRUE(QDir(storePath()).isEmpty());

    // The same address and body now pass, so it was the cap that refused them.
    service().setMaxDownloadBytes(GoogleFontsService::defaultMaxDownloadBytes);
    EXPECT_TRUE(download("/fonts/Big.ttf", "Big.ttf"));
}

TEST_F(GoogleFontDownload, OnlyHttpAndHttpsAreFetched)
{
    const QString local = env().path("secret.ttf");
    ASSERT_TRUE(writeFile(local, debianFontBytes()));
    // Qt's network layer can open file, qrc and data addresses itself, so the refusal has to come
    // from the service. The local file holds a real font, which leaves its scheme as the only
    // ground.
    for (const QUrl& from : {QUrl::fromLocalFile(local), QUrl("qrc:/google_fonts_catalog.json"),
                             QUrl("data:application/octet-stream;base64,AAEAAAA=")}) {
        Answer<bool> answer;
        service().downloadFile(from, FileURL::fromPath(storeFile("Copied.ttf")), answer.callback());
        ASSERT_TRUE(arrives(answer));
        EXPECT_FALSE(answer.value) << from.toString().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(storeFile("Copied.ttf")));
}

TEST_F(GoogleFontDownload, ACancelledDownloadStopsAndCallsNobody)
{
    // The last field makes the server hold its answer until release(), so the cancel falls while
    // the request is under way.
    server().serve("/fonts/Slow.ttf",
                   LocalHttpServer::Response{200, debianFontBytes(), 0, false, true});
    Answer<bool> answer;
    GoogleFontsRequest request =
        service().downloadFile(server().url("/fonts/Slow.ttf"),
                               FileURL::fromPath(storeFile("Slow.ttf")), answer.callback());
    // Without this wait the cancel could come before the request reached the server, and the count
    // of one request checked below would not be certain.
    ASSERT_TRUE(waitUntil([&] { return server().heldRequests("/fonts/Slow.ttf") == 1; }));
    request.cancel();
    EXPECT_FALSE(request.isPending());
    // The answer is let go only after the cancel, which gives a late reply its chance to reach the
    // callback or the store.
    server().release("/fonts/Slow.ttf");

    // A later download of another file completes; the cancelled one has said nothing by then.
    Answer<bool> later;
    service().downloadFile(fontURL("Other.ttf"), FileURL::fromPath(storeFile("Other.ttf")),
                           later.callback());
    ASSERT_TRUE(arrives(later));
    EXPECT_FALSE(answer.arrived);
    EXPECT_FALSE(QFileInfo::exists(storeFile("Slow.ttf")));
    EXPECT_EQ(server().requestCount("/fonts/Slow.ttf"), 1);

    // A destroyed context cancels as well.
    Answer<bool> orphan;
    {
        // The context is destroyed right after the call, with no wait in between, so the download
        // is still unanswered when its context goes.
        QObject context;
        service().downloadFile(fontURL("Orphan.ttf"), FileURL::fromPath(storeFile("Orphan.ttf")),
                               orphan.callback(), &context);
    }
    Answer<bool> after;
    service().downloadFile(fontURL("After.ttf"), FileURL::fromPath(storeFile("After.ttf")),
                           after.callback());
    // That a callback stays silent cannot be waited for, so the arrival of this later answer marks
    // the moment to check.
    ASSERT_TRUE(arrives(after));
    EXPECT_FALSE(orphan.arrived);
}

TEST_F(GoogleFontDownload, MakesTheMissingFolderOfTheDestination)
{
    // Two folder levels are named here, so making only the last one would not be enough. The path
    // also lies outside the store: the file goes where the caller says.
    const QString destination = env().path("elsewhere/deep/Made.ttf");
    Answer<bool> answer;
    service().downloadFile(fontURL("Made.ttf"), FileURL::fromPath(destination), answer.callback());
    ASSERT_TRUE(arrives(answer));
    EXPECT_TRUE(answer.value);
    EXPECT_EQ(readFile(destination), debianFontBytes());
}
