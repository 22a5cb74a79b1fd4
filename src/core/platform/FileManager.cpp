/*
 * Opens file manager windows through an asynchronous bus call and turns to QDesktopServices when
 * that route is closed. showItems and openTrash share callFileManager, which keeps a fallback
 * until the reply arrives, while revealFile picks its route before it sends. An opener set for
 * tests receives the URLs in place of both routes.
 */
#include "platform/FileManager.h"

#include "platform/FileURL.h"
#include "platform/Trash.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

// Asks the file manager on the bus; when nobody answers, `fallback` runs instead.
void callFileManager(const QString& method, const QStringList& uris, std::function<void()> fallback)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // ShowItems and ShowFolders take the same two arguments, the URIs and a startup id, which is
    // left empty here.
    message << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no reply could ever arrive, so the fallback runs at once, before this
    // function returns.
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    // The reply comes through the event loop of this thread, so a fallback for a failed call runs
    // only after the caller has moved on.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback = std::move(fallback)] {
                         // The watcher has no parent and is still emitting its signal here, so it
                         // is deleted later from the event loop.
                         watcher->deleteLater();
                         if (watcher->isError()) {
                             fallback();
                         }
                     });
}

} // namespace

void setOpenerForTesting(Opener opener)
{
    testOpener() = std::move(opener);
}

void revealFile(const QString& path)
{
    if (testOpener()) {
        testOpener()(QStringLiteral("revealFile"), {QUrl::fromLocalFile(path)});
        return;
    }
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        bus.asyncCall(call);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void showItems(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        return;
    }
    if (testOpener()) {
        testOpener()(QStringLiteral("showItems"), urls);
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls) {
        uris.append(FileURL::absoluteString(url));
    }
    // absolutePath() gives the folder that holds the item: "/fonts/A.otf" gives "/fonts". It is
    // worked out now and captured by value because the fallback may run after `urls` is gone.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(FileURL::path(urls.first())).absolutePath());
    callFileManager(QStringLiteral("ShowItems"), uris,
                    [folder] { QDesktopServices::openUrl(folder); });
}

void openTrash()
{
    const QString trash = Trash::homeTrashPath();
    // This check comes before the test opener, so tests see no call either when there is no Trash
    // folder.
    if (!QFileInfo(trash).isDir()) {
        return;
    }
    const QUrl files = QUrl::fromLocalFile(trash + QStringLiteral("/files"));
    if (testOpener()) {
        testOpener()(QStringLiteral("openTrash"), {files});
        return;
    }
    callFileManager(QStringLiteral("ShowFolders"), {QStringLiteral("trash:///")},
                    [files] { QDesktopServices::openUrl(files); });
}

} // namespace vantyr::FileManager
