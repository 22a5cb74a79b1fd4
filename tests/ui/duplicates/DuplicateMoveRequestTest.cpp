// Auto-activation and the duplicates move of the library model together: a program that asks
// for a font while its copies are being moved.
#include "core/library/LibraryModelTestSupport.h"

#include "autoactivation/AutoActivationService.h"
#include "duplicates/DuplicateFinder.h"
#include "system/FileOperations.h"

#include <QDateTime>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

class DuplicateMoveRequestTest : public LibraryModelTest {
protected:
    QString fonts(const QString& relative)
    {
        return env().home() + QStringLiteral("/Fonts/") + relative;
    }

    // A copy of a Debian font at `relative`, `daysAgo` days old.
    QString place(const QString& source, const QString& relative, int daysAgo)
    {
        const QString path = fonts(relative);
        EXPECT_TRUE(copyFont(source, path)) << qPrintable(path);
        fileops::setModificationDate(path, QDateTime::currentDateTime().addDays(-daysAgo));
        return path;
    }

    static QStringList paths(const QList<QUrl>& urls)
    {
        QStringList out;
        for (const QUrl& url : urls) {
            out.append(FileURL::path(url));
        }
        return out;
    }
};

} // namespace

// A program asks for a font while its extra copy is on its way to the Trash: it is answered with
// the copy that stays, during the move and after it, never with the one that goes.
TEST_F(DuplicateMoveRequestTest, AFontRequestDuringTheMoveIsAnsweredWithTheCopyThatStays)
{
    AutoActivationService::resetSharedForTesting();
    AutoActivationService& service = AutoActivationService::shared();
    service.responder().socketPath = env().path(QStringLiteral("test.sock"));
    service.setEnabled(true);
    const QString older = place("DejaVuSans.ttf", "Studio/A/DejaVuSans.ttf", 30);
    const QString newer = place("DejaVuSans.ttf", "Studio/B/DejaVuSans.ttf", 1);
    QSignalSpy indexed(&service, &AutoActivationService::indexUpdated);
    FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(fonts("Studio"))});
    ASSERT_TRUE(
        waitUntil([&] { return !indexed.isEmpty() && !service.isRebuildPending(); }, 20000));
    const QList<DuplicatePair> plan = DuplicateFinder::plan(searchDuplicates(model), {});
    ASSERT_EQ(plan.size(), 1);
    ASSERT_EQ(plan.first().trash, FileURL::fromPath(older));
    // Another program: requests of this one are not answered.
    const auto served = [&] {
        const auto reply = service.responder().handleRequest(
            {{QStringLiteral("name"), QStringLiteral("DejaVuSans")}}, qint32(::getppid()));
        QStringList files;
        if (reply && reply->outcome == AutoActivationResponder::Reply::Outcome::served) {
            for (const AutoActivationIndex::Entry& entry : reply->entries) {
                files.append(FileURL::path(entry.url));
            }
        }
        return files;
    };

    // The move waits for a worker: the request comes while it is under way.
    QThreadPool& pool = tasks::pool(tasks::Priority::userInitiated);
    const auto gate = std::make_shared<QSemaphore>();
    const int workers = pool.maxThreadCount();
    for (int i = 0; i < workers; ++i) {
        pool.start([gate] { gate->acquire(); });
    }
    std::optional<DuplicateTrashResult> result;
    model.moveDuplicatesToTrash(plan, [&result](const DuplicateTrashResult& r) { result = r; });
    EXPECT_TRUE(model.operationProgress());
    EXPECT_EQ(served(), QStringList{newer});
    gate->release(workers);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(paths(result->moved), QStringList{older});
    EXPECT_EQ(served(), QStringList{newer});
    EXPECT_TRUE(QFile::exists(newer));
    AutoActivationService::resetSharedForTesting();
}
