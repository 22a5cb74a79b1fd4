#pragma once

// The registry's own pieces, shared by its source files and by nothing else. FontRegistry.cpp
// holds the registrations and this process's fonts, FontRegistryLinks.cpp makes and removes the
// links, FontRegistryCacheWorker.cpp rebuilds fontconfig's caches and FontRegistrySessionConfig.cpp
// keeps the fragment that lists the session folder.
#include "basics/Result.h"
#include "systemfonts/FontRegistry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <mutex>

namespace vantyr {

namespace fontregistry {

QByteArray encoded(const QString& path);
// A FontRegistryError (insufficientPermissions for a refusal, else registrationFailed) whose
// message is `what` and the system's text for `error`.
Error fileSystemError(int error, const QString& what);
QString parentOf(const QString& folder);
// The folder fontconfig itself is told about: caches below it are ours to keep current.
QString scopeRoot(FontScope scope);
// The folder that holds the scope's links.
QString scopeFolder(FontScope scope);
// The bit of a scope in AppFont::holders.
inline unsigned holderBit(FontScope scope)
{
    return 1u << static_cast<unsigned>(scope);
}

// The target of a symbolic link, exactly as stored; empty when `link` is not a link.
QByteArray readLink(const QByteArray& link);
// Whether `link` is a symbolic link to exactly `target`, as this program makes them.
bool isOwnLink(const QByteArray& link, const QByteArray& target);
// A link whose target cannot be reached any more.
bool isDangling(const QByteArray& link);
// Whether an entry readdir gave for `path` is a symbolic link (asking the file system only when
// the folder's file system does not say).
bool isLinkEntry(const dirent& entry, const QByteArray& path);

// Link folders taken out of the fonts' tree whole are renamed to this prefix, which fontconfig
// passes over as it does every hidden name.
inline constexpr char takenOutPrefix[] = ".vantyr-off-";
// Removes the links in a link folder taken out of the fonts' tree, then the folder. Anything but
// a link found in it stays, and the folder with it. A folder already gone counts as removed.
bool removeTakenOutFolder(const QByteArray& folder);

} // namespace fontregistry

struct FontRegistry::Impl {
    FcConfig* config = nullptr;
    QString configKey;
    // Receives the end of each cache rebuild on the main thread.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    ~Impl()
    {
        if (config) {
            FcConfigDestroy(config);
        }
    }

    // The configuration cache files are written with, loaded again when the user's folders move.
    FcConfig* cacheConfig();
};

// Rebuilds fontconfig caches on a pool thread, one rebuild after the other, so that two never
// write the same folder's cache at once.
struct FontRegistry::CacheWorker {
    struct Job {
        quint64 ticket = 0;
        // A reference of its own: the registry may load another configuration meanwhile.
        FcConfig* config = nullptr;
        // Deepest first. A folder that is gone when its turn comes has its cache deleted.
        QList<QByteArray> folders;
        QObject* context = nullptr;
        FontRegistry* registry = nullptr;
        // The program that rebuilds caches in processes of their own; empty: none found.
        QByteArray helper;
        // Link folders taken out of the fonts' tree, removed before the caches are read.
        QList<QByteArray> takenOut;
    };

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool running = false;

    void submit(const std::shared_ptr<CacheWorker>& self, Job job);
    void waitUntilIdle();
    void drain();
    static void run(const Job& job);
    // Removing a link may wait for the disk (see unlinkFonts): the folders go side by side.
    static void removeTakenOut(const QList<QByteArray>& folders);
};

} // namespace vantyr
