/*
 * Tests the service around the catalogue: loading and publishing it, the error line, counting
 * missing previews, syncing from a remote address, and refusing file names that would leave the
 * store. The tests publish a catalogue by way of a file, a sync or directly, then read the
 * service's state and count signals and server requests. Loads and syncs finish through callbacks,
 * so each test waits for those first. File writes run on the utility pool and may end later, which
 * is why the pool is drained before files are compared.
 */
#include "GoogleServiceTestSupport.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class GoogleFontsServiceTest : public GoogleServiceTest {
protected:
    // A fatal failure in here leaves only this helper, not the test that called it. The flag is
    // captured by reference, so the wait also keeps it alive until the callback has set it.
    void loadCatalog()
    {
        bool done = false;
        service().loadCatalogIfNeeded([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // The count is taken from the list, so the text is consistent as well as decodable.
    QByteArray catalogueText(const QList<GoogleFont>& families)
    {
        GoogleFontsCatalog catalog;
        catalog.version = 1;
        catalog.count = families.size();
        catalog.families = families;
        return catalog.toJsonBytes();
    }

    // Every file under the test's home but the preferences, which are written when Qt likes.
    QStringList filesUnderHome()
    {
        QStringList files;
        QDirIterator it(env().root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.startsWith(env().configHome())) {
                files.append(file);
            }
        }
        // QDirIterator promises no order, and two listings are only comparable when sorted.
        files.sort();
        return files;
    }
};

} // namespace

TEST_F(GoogleFontsServiceTest, PublishesTheDataFolderCatalogueWhenItIsValid)
{
    GoogleFont four = family("Four", {});
    // Styles are counted from the weights, not from files, as these families have none: 4 + 1 + 0
    // gives the 5 expected below.
    four.weights = {"regular", "italic", "700", "700i"};
    GoogleFont one = family("One", {});
    one.weights = {"regular"};
    GoogleFont none = family("None", {});
    none.weights = {};
    ASSERT_TRUE(writeFile(dataPath("google_fonts_catalog.json"), catalogueText({four, one, none})));

    // The spy has to exist before the load, or the signal of the first publication would be
    // missed.
    QSignalSpy families(&service(), &GoogleFontsService::familiesChanged);
    loadCatalog();
    EXPECT_EQ(families.size(), 1);
    ASSERT_EQ(service().families().size(), 3);
    EXPECT_EQ(service().totalStyles(), 5);
    EXPECT_EQ(service().family("One")->weights, QStringList{"regular"});
    EXPECT_FALSE(service().family("Two").has_value());
    EXPECT_FALSE(service().lastError().has_value());

    loadCatalog(); // published: nothing to do
    EXPECT_EQ(families.size(), 1);
}

TEST_F(GoogleFontsServiceTest, ADamagedDataFolderCatalogueGivesWayToTheShippedOne)
{
    // The object is never closed, so it does not decode. Falling back to the shipped catalogue
    // counts as success and sets no error.
    ASSERT_TRUE(writeFile(dataPath("google_fonts_catalog.json"), "{\"version\": 1"));
    loadCatalog();
    EXPECT_GT(service().families().size(), 1500);
    EXPECT_GT(service().totalStyles(), service().families().size());
    EXPECT_FALSE(service().lastError().has_value());
    EXPECT_GT(service().family("Roboto")->popularity, 0);
}

TEST_F(GoogleFontsServiceTest, NoCatalogueIsOneClearLine)
{
    QSignalSpy errors(&service(), &GoogleFontsService::lastErrorChanged);
    // Hands over the empty result directly, because a real load would find the shipped catalogue.
    // The second call leaves the text as it was, and the signal still has to fire again.
    service().apply(std::nullopt);
    service().apply(std::nullopt);
    EXPECT_EQ(service().lastError(), "Couldn't load the Google Fonts catalog.");
    EXPECT_EQ(errors.size(), 2); // each failed action says so
    EXPECT_TRUE(service().families().isEmpty());

    // A later success leaves the old line in place.
    publish({family("A", {})});
    EXPECT_EQ(service().lastError(), "Couldn't load the Google Fonts catalog.");
}

TEST_F(GoogleFontsServiceTest, CountsFamiliesWhosePreviewFileIsMissing)
{
    Answer<qint64> empty;
    service().countMissingPreviewFiles(empty.callback());
    ASSERT_TRUE(arrives(empty));
    EXPECT_EQ(empty.value, 0);

    const QUrl shared = server().url("/a/Shared-Regular.ttf");
    // A and B have different addresses but the same stored name. At first A, B and C lack their
    // file, which makes 3, and Fileless has no preview file to miss. Writing the one shared file
    // settles A and B together and leaves 1.
    publish({family("A", {shared}), family("B", {server().url("/b/Shared-Regular.ttf")}),
             family("C", {server().url("/c/C-Regular.ttf")}), family("Fileless", {})});
    Answer<qint64> before;
    service().countMissingPreviewFiles(before.callback());
    ASSERT_TRUE(arrives(before));
    EXPECT_EQ(before.value, 3); // one stored name counts for each family
    EXPECT_EQ(service().missingPreviewFileCount(), 3);

    ASSERT_TRUE(writeFile(storeFile("Shared-Regular.ttf"), debianFontBytes()));
    Answer<qint64> after;
    service().countMissingPreviewFiles(after.callback());
    ASSERT_TRUE(arrives(after));
    EXPECT_EQ(after.value, 1);
    // Counting only looks at the disk and never asks the server.
    EXPECT_EQ(server().totalRequests(), 0);
}

TEST_F(GoogleFontsServiceTest, SyncNowWithoutAnAddressSaysSoAndChangesNothing)
{
    publish({family("A", {})});
    QSignalSpy syncing(&service(), &GoogleFontsService::isSyncingChanged);
    bool done = false;
    // The callback comes even though there is nothing to fetch, so a caller can rely on it. The
    // syncing state is not entered at all, not even briefly, as the spy shows.
    service().syncCatalog([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(service().lastError(), "Catalog updates aren't available yet.");
    EXPECT_EQ(service().families().size(), 1);
    EXPECT_FALSE(service().isSyncing());
    EXPECT_EQ(syncing.size(), 0);
    EXPECT_EQ(server().totalRequests(), 0);
}

TEST_F(GoogleFontsServiceTest, SyncNowFetchesStoresAndPublishesANewCatalogue)
{
    publish({family("Old", {})});
    const QByteArray newer = catalogueText({family("New", {}), family("Newer", {})});
    server().serve("/catalog.json", newer);
    server().serve("/broken.json", "<html>maintenance</html>");

    service().remoteSnapshotURL = server().url("/catalog.json");
    bool done = false;
    service().syncCatalog([&] { done = true; });
    // Checked before any wait: the state is already set when the call returns.
    EXPECT_TRUE(service().isSyncing());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(service().isSyncing());
    ASSERT_EQ(service().families().size(), 2);
    EXPECT_EQ(service().families().first().family, "New");
    EXPECT_FALSE(service().lastError().has_value());
    // The catalogue file is written on this pool and need not be finished when the callback runs.
    tasks::pool(tasks::Priority::utility).waitForDone();
    EXPECT_EQ(readFile(dataPath("google_fonts_catalog.json")), newer);

    service().remoteSnapshotURL = server().url("/broken.json");
    done = false;
    service().syncCatalog([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(service().lastError(), "Sync failed. Check your connection.");
    EXPECT_EQ(service().families().size(), 2);
    // Drained again so that a write of the broken answer would be on disk by now. Both the file
    // and the published families have to be those of the sync before.
    tasks::pool(tasks::Priority::utility).waitForDone();
    EXPECT_EQ(readFile(dataPath("google_fonts_catalog.json")), newer);
}

// Catalogue file names that would leave the store folder, or name none of its files, are never
// requested and never written; the rest of the family is unharmed.
TEST_F(GoogleFontsServiceTest, HostileFileNamesWriteNothingOutsideTheStore)
{
    const QByteArray font = debianFontBytes();
    // The server has a real font ready at each of these paths, so a request made by mistake would
    // succeed and be noticed.
    for (const char* path :
         {"/fonts/..%2F..%2Fx.ttf", "/fonts/%2F", "/", "/fonts/%2E%2E", "/fonts/ok.ttf"}) {
        server().serve(QString::fromLatin1(path), font);
    }
    // The first four are server addresses without a usable name, the last two have plain names but
    // are local files. A loop below checks only the first four for their names, so this order has
    // to stay.
    const QList<QUrl> hostile = {server().url("/fonts/..%2F..%2Fx.ttf"),
                                 server().url("/fonts/%2F"),
                                 server().url("/"),
                                 server().url("/fonts/%2E%2E"),
                                 QUrl("file:///etc/fonts/fonts.conf"),
                                 QUrl::fromLocalFile(env().path("planted.ttf"))};
    // With a real font in the planted file, its contents give no ground for refusing it.
    ASSERT_TRUE(writeFile(env().path("planted.ttf"), font));
    QList<GoogleFont> catalogue;
    for (const QUrl& url : hostile) {
        // The number in the name is the index in the list, which matches the index used in the
        // checks below.
        catalogue.append(family(QStringLiteral("Hostile %1").arg(catalogue.size()), {url}));
    }
    // This copy keeps all seven addresses, while publishing filters the service's own copy.
    // Passing it in later shows that the fetching calls refuse bad files themselves and do not
    // depend on that filter.
    GoogleFont mixed = family("Mixed", hostile + QList<QUrl>{server().url("/fonts/ok.ttf")});
    catalogue.append(mixed);
    publish(catalogue);
    service().storeDir();
    const QStringList before = filesUnderHome();

    // The published families hold only the files that can be stored.
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        EXPECT_TRUE(service().families()[i].staticFiles.isEmpty()) << i;
    }
    EXPECT_EQ(service().family("Mixed")->staticFiles, QList<QUrl>{server().url("/fonts/ok.ttf")});
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_FALSE(service().storeURL(hostile[i]).has_value()) << i;
    }

    // Whatever the caller passes, a fetch of such a file asks nothing and gives nothing.
    for (const QUrl& url : hostile) {
        Answer<std::optional<FontFamily>> preview;
        service().previewFamily(mixed, url, preview.callback());
        ASSERT_TRUE(arrives(preview));
        EXPECT_FALSE(preview.value.has_value()) << url.toString().toStdString();
    }
    Answer<std::optional<FontFamily>> whole;
    service().loadFamily(mixed, whole.callback());
    ASSERT_TRUE(arrives(whole));
    ASSERT_TRUE(whole.value.has_value());
    // Of the seven addresses only ok.ttf gives a member, and the six refused ones do not make the
    // whole load fail.
    EXPECT_EQ(whole.value->members.size(), 1);

    Answer<qint64> missing;
    service().countMissingPreviewFiles(missing.callback());
    ASSERT_TRUE(arrives(missing));
    EXPECT_EQ(missing.value, 0); // the hostile families have nothing to count

    service().downloadEntireLibrary();
    ASSERT_TRUE(waitUntil([&] { return !service().isBulkDownloadActive(); }, 30000));
    // Writes that are still queued must land before the second listing, or a stray file could
    // appear after it.
    tasks::pool(tasks::Priority::utility).waitForDone();

    // One request for the whole test: loading the mixed family fetched ok.ttf, and the bulk
    // download found it stored and did not ask again.
    EXPECT_EQ(server().totalRequests(), 1);
    EXPECT_EQ(server().requestCount("/fonts/ok.ttf"), 1);
    QStringList after = filesUnderHome();
    // The font and the store index are the only new files allowed, so with these two taken out the
    // listing has to equal the earlier one.
    after.removeAll(storeFile("ok.ttf"));
    after.removeAll(dataPath("google_store_index.json"));
    EXPECT_EQ(after.join('\n').toStdString(), before.join('\n').toStdString());
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"ok.ttf"});
}
