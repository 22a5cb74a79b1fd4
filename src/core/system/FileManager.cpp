#include "system/FileManager.h"

#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/Trash.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace vantyr::FileManager {

namespace {

Opener& testOpener()
{
    static Opener opener;
    return opener;
}

const QString defaultService = QStringLiteral("org.freedesktop.FileManager1");

QString& serviceName()
{
    static QString name = defaultService;
    return name;
}

// Opens `folder` with the desktop's default handler, as the file manager's stand-in.
Shown openFolder(const QUrl& folder)
{
    if (QDesktopServices::openUrl(folder)) {
        return Shown::folderOpened;
    }
    VLOG_ERROR(Logger::ui(), "Could not open the folder %s", qUtf8Printable(folder.toString()));
    return Shown::failed;
}

// Asks the file manager on the bus; when nobody answers, `fallback` runs instead. `done` hears
// how it went.
void callFileManager(const QString& method, const QStringList& uris,
                     std::function<Shown()> fallback, std::function<void(Shown)> done)
{
    auto finish = [done](Shown shown) {
        if (done) {
            done(shown);
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish(fallback());
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        serviceName(), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    message << uris << QString();
    // Asked without first asking whether the name is taken: that would block on the bus, and a
    // file manager the bus starts on demand owns no name until it runs. One that has to start
    // may take a while; the folder opens only when none answers at all.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback = std::move(fallback), finish] {
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         if (!reply.isError()) {
                             finish(Shown::selected);
                             return;
                         }
                         VLOG_INFO(Logger::ui(), "No file manager answers (%s)",
                                   qUtf8Printable(reply.error().name()));
                         finish(fallback());
                     });
}

} // namespace

void setOpenerForTesting(Opener opener)
{
    testOpener() = std::move(opener);
}

void setServiceNameForTesting(const QString& service)
{
    serviceName() = service.isEmpty() ? defaultService : service;
}

void revealFile(const QString& path)
{
    if (testOpener()) {
        testOpener()(QStringLiteral("revealFile"), {QUrl::fromLocalFile(path)});
        return;
    }
    showItems({QUrl::fromLocalFile(path)});
}

void showItems(const QList<QUrl>& urls, std::function<void(Shown)> done)
{
    if (urls.isEmpty()) {
        if (done) {
            done(Shown::failed);
        }
        return;
    }
    if (testOpener()) {
        testOpener()(QStringLiteral("showItems"), urls);
        if (done) {
            done(Shown::selected);
        }
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls) {
        uris.append(FileURL::absoluteString(url));
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(FileURL::path(urls.first())).absolutePath());
    callFileManager(
        QStringLiteral("ShowItems"), uris, [folder] { return openFolder(folder); },
        std::move(done));
}

void showFolder(const QUrl& folder)
{
    if (testOpener()) {
        testOpener()(QStringLiteral("showFolder"), {folder});
        return;
    }
    callFileManager(QStringLiteral("ShowFolders"), {FileURL::absoluteString(folder)},
                    [folder] { return openFolder(folder); }, {});
}

void openTrash()
{
    const QString trash = Trash::homeTrashPath();
    if (!QFileInfo(trash).isDir()) {
        return;
    }
    const QUrl files = QUrl::fromLocalFile(trash + QStringLiteral("/files"));
    if (testOpener()) {
        testOpener()(QStringLiteral("openTrash"), {files});
        return;
    }
    callFileManager(QStringLiteral("ShowFolders"), {QStringLiteral("trash:///")},
                    [files] { return openFolder(files); }, {});
}

} // namespace vantyr::FileManager
