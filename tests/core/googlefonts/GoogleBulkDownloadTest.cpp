#include "GoogleServiceTestSupport.h"

#include "support/ChildProcess.h"
#include "support/LogCapture.h"

#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class GoogleBulkDownload : public GoogleServiceTest {
protected:
    void SetUp() override
    {
        GoogleServiceTest::SetUp();
        QObject::connect(&service(), &GoogleFontsService::bulkProgressChanged, &m_observer,
                         [this] { progress.append(service().bulkProgress()); });
    }

    // `count` families of one file each, served held or not; the paths are /bulk/F<i>-Regular.ttf.
    QList<GoogleFont> families(int count, bool heldAnswers, const QSet<int>& failing = {})
    {
        QList<GoogleFont> result;
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/bulk/F%1-Regular.ttf").arg(i);
            LocalHttpServer::Response response{failing.contains(i) ? 404 : 200, debianFontBytes()};
            response.held = heldAnswers;
            server().serve(path, response);
            result.append(family(QStringLiteral("F%1").arg(i), {server().url(path)}));
        }
        return result;
    }

    static QString path(int i) { return QStringLiteral("/bulk/F%1-Regular.ttf").arg(i); }

    bool runEnds()
    {
        return waitUntil([&] { return !service().isBulkDownloadActive(); }, 60000);
    }

    QList<std::optional<GoogleBulkProgress>> progress;

private:
    QObject m_observer;
};

} // namespace

TEST_F(GoogleBulkDownload, FetchesInBatchesOfSixAndSumsUpTheFailures)
{
    publish(families(13, true, {4, 11}));
    // Stored already: not part of the run. Without files: not part of it either.
    service().downloadEntireLibrary();
    service().downloadEntireLibrary(); // a second start while running does nothing

    // The second batch begins only when every download of the first has ended.
    for (const auto& [first, end] : {std::pair{0, 6}, std::pair{6, 12}, std::pair{12, 13}}) {
        ASSERT_TRUE(waitUntil([&] { return server().totalRequests() == end; }, 30000)) << first;
        ASSERT_TRUE(service().bulkProgress().has_value());
        EXPECT_EQ(service().bulkProgress()->done, first);
        for (int i = first; i < end; ++i) {
            server().release(path(i));
        }
    }
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(server().totalRequests(), 13);
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.first(), (GoogleBulkProgress{0, 13}));
    EXPECT_EQ(progress[progress.size() - 2], (GoogleBulkProgress{13, 13}));
    EXPECT_FALSE(progress.last().has_value());
    for (qsizetype i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_EQ(progress[i]->done, progress[i - 1]->done + 1);
    }
    EXPECT_EQ(service().lastError(), "Some fonts failed to download. (2)");
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files).size(), 11);
    ASSERT_TRUE(waitUntil([&] { return service().missingPreviewFileCount() == 2; }));
}

TEST_F(GoogleBulkDownload, SkipsStoredFilesAndFamiliesWithoutFiles)
{
    QList<GoogleFont> catalogue = families(3, false);
    catalogue.append(family("Fileless", {}));
    publish(catalogue);
    ASSERT_TRUE(writeFile(storeFile("F1-Regular.ttf"), debianFontBytes()));
    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(progress.first(), (GoogleBulkProgress{0, 2}));
    EXPECT_EQ(server().totalRequests(), 2);
    EXPECT_EQ(server().requestCount(path(1)), 0);
    EXPECT_FALSE(service().lastError().has_value());

    // Nothing missing any more: no run, no progress.
    progress.clear();
    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(server().totalRequests(), 2);
}

TEST_F(GoogleBulkDownload, ACancelClearsTheProgressAtOnceAndReportsNothing)
{
    publish(families(8, true, {6, 7}));
    service().downloadEntireLibrary();
    ASSERT_TRUE(waitUntil([&] { return server().totalRequests() == 6; }, 30000));
    for (int i = 0; i < 6; ++i) {
        server().release(path(i));
    }
    ASSERT_TRUE(waitUntil([&] { return server().totalRequests() == 8; }, 30000));
    service().cancelBulkDownload();
    EXPECT_FALSE(service().bulkProgress().has_value());
    EXPECT_FALSE(service().isBulkDownloadActive());
    server().release(path(6));
    server().release(path(7));

    // A new run right away has its own progress, which the cancelled one never touches.
    progress.clear();
    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), (GoogleBulkProgress{0, 2}));
    for (const auto& step : progress) {
        EXPECT_TRUE(!step || step->total == 2);
    }
    // Its own failures are summed up; the cancelled run said nothing.
    EXPECT_EQ(service().lastError(), "Some fonts failed to download. (2)");
}

TEST_F(GoogleBulkDownload, ACancelWhileTheRunIsPlannedStartsNothing)
{
    publish(families(3, false));
    service().downloadEntireLibrary();
    EXPECT_TRUE(service().isBulkDownloadActive());
    service().cancelBulkDownload();
    EXPECT_FALSE(service().isBulkDownloadActive());
    // The plan is made in the background; once it is back, nothing follows from it.
    tasks::pool(tasks::Priority::utility).waitForDone();
    Answer<qint64> count;
    service().countMissingPreviewFiles(count.callback());
    ASSERT_TRUE(arrives(count));
    EXPECT_EQ(count.value, 3);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(server().totalRequests(), 0);
}

// Without a network, or without room on the disk, every download of a batch fails after its two
// tries; the run still goes through every batch, since the server may answer again and room may
// be made meanwhile, and ends with one line that counts every failure: whether nothing listens
// at the server's port, the server breaks off every answer, or every font finds the disk full
// (here a file-size limit on this process).
TEST_F(GoogleBulkDownload, WholeBatchesThatFailDoNotEndTheRun)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    enum class Fault { refused, cutOff, diskFull };
    struct Case {
        const char* name;
        Fault fault;
        const char* message;
    };
    for (const Case& c :
         {Case{"refused", Fault::refused, "Some fonts failed to download. (13)"},
          Case{"cutoff", Fault::cutOff, "Some fonts failed to download. (13)"},
          Case{"diskfull", Fault::diskFull,
               "Not enough disk space to save the downloaded fonts. Fonts not saved: 13. Free "
               "some space and download them again."}}) {
        SCOPED_TRACE(c.name);
        const auto file = [&c](int i) {
            return QStringLiteral("/%1/F%2-Regular.ttf").arg(QLatin1String(c.name)).arg(i);
        };
        QList<GoogleFont> catalogue;
        for (int i = 0; i < 13; ++i) {
            LocalHttpServer::Response response{200, debianFontBytes()};
            response.failuresFirst = c.fault == Fault::cutOff ? 1000 : 0;
            server().serve(file(i), response);
            const QUrl url =
                c.fault == Fault::refused
                    ? QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(closedPort).arg(file(i)))
                    : server().url(file(i));
            catalogue.append(
                family(QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(i), {url}));
        }
        publish(catalogue);
        progress.clear();
        QObject observer;
        QStringList told;
        QObject::connect(&service(), &GoogleFontsService::lastErrorChanged, &observer,
                         [&] { told.append(service().lastError().value_or(QString())); });
        LogCapture log;
        std::optional<ScopedFileSizeLimit> limit;
        if (c.fault == Fault::diskFull) {
            limit.emplace(64 * 1024);
            ASSERT_TRUE(limit->isSet());
        }
        service().downloadEntireLibrary();
        const bool ended = runEnds();
        limit.reset();
        ASSERT_TRUE(ended);
        EXPECT_EQ(told, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(log.count("vantyr.googlefonts", "Downloaded 0 of 13 preview files"), 1);
        // Every file was dealt with, one at a time, through all three batches.
        ASSERT_GE(progress.size(), 3);
        EXPECT_EQ(progress.first(), (GoogleBulkProgress{0, 13}));
        EXPECT_EQ(progress[progress.size() - 2], (GoogleBulkProgress{13, 13}));
        EXPECT_FALSE(progress.last().has_value());
        for (qsizetype i = 1; i + 1 < progress.size(); ++i) {
            EXPECT_EQ(progress[i]->done, progress[i - 1]->done + 1) << i;
        }
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(server().attempts(file(i)), c.fault == Fault::refused ? 0 : 2) << i;
        }
        EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// Room made while the run goes on: the batch that found the disk full fails whole, the next
// batches store their fonts, and the line at the end counts every font not saved, a missing one
// with those that found no room, under the reason the user can do something about.
TEST_F(GoogleBulkDownload, RoomMadeDuringTheRunLetsTheNextBatchesStore)
{
    publish(families(13, true, {9}));
    std::optional<ScopedFileSizeLimit> limit(std::in_place, 64 * 1024);
    ASSERT_TRUE(limit->isSet());
    service().downloadEntireLibrary();
    ASSERT_TRUE(waitUntil([&] { return server().totalRequests() == 6; }, 30000));
    for (int i = 0; i < 6; ++i) {
        server().release(path(i));
    }
    // The second batch's answers are held, so nothing of it is written before the room is made.
    ASSERT_TRUE(waitUntil([&] { return server().totalRequests() == 6 * 2 + 6; }, 30000));
    ASSERT_TRUE(service().bulkProgress().has_value());
    EXPECT_EQ(service().bulkProgress()->done, 6);
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    limit.reset();
    for (int i = 6; i < 13; ++i) {
        server().release(path(i));
    }
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(service().lastError(), "Not enough disk space to save the downloaded fonts. Fonts "
                                     "not saved: 7. Free some space and download them again.");
    QStringList expected;
    for (int i = 6; i < 13; ++i) {
        if (i != 9) {
            expected.append(QStringLiteral("F%1-Regular.ttf").arg(i));
        }
    }
    QStringList stored = QDir(storePath()).entryList(QDir::Files | QDir::Hidden);
    stored.sort();
    expected.sort();
    EXPECT_EQ(stored, expected);
}

// The store's disk is full (here a file-size limit on this process): every font fails, none is
// stored or half-stored, the run says why and how many were not saved, and the next run with
// room fetches them all.
TEST_F(GoogleBulkDownload, AFullDiskFailsEveryFileWithoutLeavingPartsAndTheNextRunFetchesThem)
{
    publish(families(4, false));
    ScopedFileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.isSet());
    service().downloadEntireLibrary();
    const bool ended = runEnds();
    limit.lift();
    ASSERT_TRUE(ended);
    EXPECT_EQ(service().lastError(), "Not enough disk space to save the downloaded fonts. Fonts "
                                     "not saved: 4. Free some space and download them again.");
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden), QStringList());

    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    const QStringList stored = QDir(storePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(stored.size(), 4) << stored.join(", ").toStdString();
    for (const QString& name : stored) {
        EXPECT_EQ(readFile(storeFile(name)), debianFontBytes()) << name.toStdString();
    }
}

// The data folder is a small disk of its own that fills up during the run: what fits is stored,
// every other font is still asked for, and the user reads that the disk is full, not that Google
// Fonts cannot be reached. The store index that finds no room either is told of as
// the data files' saves are.
TEST_F(GoogleBulkDownload, ASmallDiskThatFillsUpIsToldAsAFullDiskAndSoIsTheIndex)
{
    VANTYR_RUN_IN_FRESH_PROCESS(FreshProcess::withPrivateMounts);
    const QString data = FileURL::path(PersistenceService::shared().appFolderURL());
    if (!mountTmpfs(data, 2 * 1024 * 1024)) {
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    }
    QStringList told;
    PersistenceService::shared().onSaveError = [&told](const QString& message) {
        told.append(message);
    };
    publish(families(20, false));
    LogCapture log;
    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    const qsizetype stored = QDir(storePath()).entryList(QDir::Files).size();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 6);
    ASSERT_TRUE(service().lastError());
    EXPECT_EQ(*service().lastError(),
              QStringLiteral("Not enough disk space to save the downloaded fonts. Fonts not "
                             "saved: %1. Free some space and download them again.")
                  .arg(20 - stored));
    EXPECT_EQ(log.count("vantyr.googlefonts", "cannot be reached"), 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_GE(server().attempts(path(i)), 1) << i;
    }
    // No half-written file stays.
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files | QDir::Hidden).size(), stored);

    // The disk full to the brim, the index of the stored files cannot be written.
    QFile filler(data + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    EXPECT_FALSE(service().storedFont(FileURL::fromPath(storeFile("F0-Regular.ttf"))));
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    settleBackgroundWork();
    EXPECT_EQ(told, QStringList{"Not enough disk space to save google_store_index.json. The "
                                "earlier version of the file is kept, and Vantyr will try again "
                                "at the next save."});
    EXPECT_FALSE(QFileInfo::exists(dataPath("google_store_index.json")));
    PersistenceService::shared().onSaveError = nullptr;
}

// The real service in a program of its own, killed while it stores the files of a bulk run: the
// store holds only whole fonts, what a killed write left is cleared at the next start, and the
// next run fetches only what is missing.
TEST_F(GoogleBulkDownload, AKillDuringTheRunLeavesOnlyWholeFilesAndTheNextRunFetchesTheRest)
{
    const QList<GoogleFont> catalogue = families(40, false);
    GoogleFontsCatalog catalog;
    catalog.version = 1;
    catalog.count = catalogue.size();
    catalog.families = catalogue;
    ASSERT_TRUE(writeFile(dataPath("google_fonts_catalog.json"), catalog.toJsonBytes()));
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VANTYR_GOOGLE_BULK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += program.readAllStandardOutput();
            return output.contains("progress 3/40");
        },
        60000))
        << output.constData();
    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(60000));

    qsizetype whole = 0;
    for (const QString& name : QDir(storePath()).entryList(QDir::Files)) {
        EXPECT_EQ(readFile(storeFile(name)), debianFontBytes()) << name.toStdString();
        ++whole;
    }
    ASSERT_LT(whole, 40) << "the kill came after the run";
    const int requestsBefore = server().totalRequests();

    // The next start, which reads the store as auto-activation's start asks it to.
    GoogleFontsService::resetSharedForTesting();
    service().loadStoreIndexIfNeeded();
    service().loadCatalogNowIfNeeded();
    service().downloadEntireLibrary();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(server().totalRequests() - requestsBefore, 40 - whole);
    ASSERT_TRUE(waitUntil([&] { return service().storeIndexBuilt(); }));
    const QStringList stored = QDir(storePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(stored.size(), 40) << stored.join(", ").toStdString();
    EXPECT_FALSE(service().lastError().has_value());
}
