// An import's copies reach the disk before anything records them: after a power cut no tag, no
// saved activation and no list of the library names a copy whose bytes were lost. What is seen
// here is the order, through the moment the program's own flush of the copies ends: that the
// device really holds the bytes then (and that a power cut loses nothing) takes a machine whose
// power can be cut, which no test here has.
#include "LibraryModelTestSupport.h"

#include "support/SaveBlock.h"
#include "system/FileOperations.h"

#include <QDirIterator>
#include <mutex>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// How the import ends: by itself, or cut short by the quit while it copies.
enum class Ending { finished, cutShort };

class ImportDurabilityTest : public LibraryModelTest, public ::testing::WithParamInterface<Ending> {
protected:
    void TearDown() override
    {
        fileops::setDurabilityObserverForTesting({});
        LibraryModelTest::TearDown();
    }

    // Every data file of the program that names one of `copies`, by path or as a file URL.
    static QStringList recordsNaming(const QStringList& copies)
    {
        QStringList naming;
        QDirIterator it(FileURL::path(PersistenceService::shared().appFolderURL()), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QByteArray bytes = readFile(file);
            for (const QString& copy : copies) {
                if (bytes.contains(copy.toUtf8()) ||
                    bytes.contains(QUrl::fromLocalFile(copy).toEncoded())) {
                    naming.append(QFileInfo(file).fileName());
                    break;
                }
            }
        }
        return naming;
    }

    // One flush of copies: what it named, and which data files named any of them as it ended.
    struct Flush {
        QStringList paths;
        QStringList recordsThen;
    };
    std::mutex m_mutex;
    QList<Flush> m_flushes;
};

TEST_P(ImportDurabilityTest, TheCopiesAreOnTheDiskBeforeAnythingRecordsThem)
{
    const QList<QUrl> files = filesToImport(30);
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    const Tag tag = *model.createTag("new");
    settleBackgroundWork();
    fileops::setDurabilityObserverForTesting([this](const QStringList& paths) {
        const QStringList records = recordsNaming(paths);
        std::lock_guard lock(m_mutex);
        m_flushes.append({paths, records});
    });

    model.importFonts(files, tag.id);
    if (GetParam() == Ending::cutShort) {
        // Once a file is in, the quit stops the rest and records what was copied.
        ASSERT_TRUE(waitUntil(
            [&] { return !model.operationProgress() || model.operationProgress()->current > 0; }));
        model.flushPendingSaves();
    } else {
        ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }, 60000));
    }
    settleBackgroundWork();

    const QString imported = FileURL::path(PersistenceService::shared().importedFontsFolderURL());
    QStringList copies;
    for (const QString& name : QDir(imported).entryList(QDir::Files)) {
        copies.append(imported + "/" + name);
    }
    copies.sort();
    ASSERT_FALSE(copies.isEmpty());
    if (GetParam() == Ending::finished) {
        EXPECT_EQ(copies.size(), files.size());
    }
    std::lock_guard lock(m_mutex);
    ASSERT_EQ(m_flushes.size(), 1) << "one flush for the whole import";
    QStringList flushed = m_flushes.first().paths;
    flushed.sort();
    EXPECT_EQ(flushed, copies) << "every copy, and only those";
    EXPECT_EQ(m_flushes.first().recordsThen, QStringList())
        << "nothing named a copy before it was on the disk";
    // Afterwards the tag and the saved activations name every copy.
    EXPECT_TRUE(recordsNaming(copies).contains("tags.json"));
    const QSet<QString> activated = recordedActivationPaths();
    for (const QString& copy : std::as_const(copies)) {
        EXPECT_TRUE(activated.contains(copy)) << copy.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ImportDurabilityTest,
                         ::testing::Values(Ending::finished, Ending::cutShort),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return info.param == Ending::finished ? "Finished" : "CutShort";
                         });

} // namespace
