#pragma once

// Saves of the data files made to fail for real, and the three places that tell which fonts are
// on: the saved list, our links and what a newly started program finds through fontconfig.
#include "basics/FileURL.h"
#include "persistence/PersistenceService.h"
#include "support/Fontconfig.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace vantyr::testing {

// What keeps the data files from being written. Both hold for root too.
enum class Blocker {
    // A file-size limit of one byte: every write of a file fails as on a full disk (EFBIG).
    fileSizeLimit,
    // The data folder made read-only, with the capabilities that let root write there anyway
    // dropped on this thread, which makes every save (EACCES).
    readOnlyDataFolder,
};

inline std::string nameOf(Blocker blocker)
{
    return blocker == Blocker::fileSizeLimit ? "FileSizeLimit" : "ReadOnlyFolder";
}

// While it lives, saves of the data files fail.
class SaveBlock {
public:
    explicit SaveBlock(Blocker blocker, const QString& dataFolder = FileURL::path(
                                            PersistenceService::shared().appFolderURL()))
        : m_blocker(blocker)
        , m_folder(dataFolder)
    {
        if (blocker == Blocker::fileSizeLimit) {
            // Past the limit a write fails instead of the process getting SIGXFSZ.
            m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_previousLimit);
            rlimit limit = m_previousLimit;
            limit.rlim_cur = 1;
            m_blocking = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        } else {
            m_permissionBits.emplace();
            m_blocking = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~SaveBlock() { release(); }
    SaveBlock(const SaveBlock&) = delete;
    SaveBlock& operator=(const SaveBlock&) = delete;

    bool blocking() const { return m_blocking; }

    void release()
    {
        if (!m_blocking) {
            return;
        }
        m_blocking = false;
        if (m_blocker == Blocker::fileSizeLimit) {
            ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
            std::signal(SIGXFSZ, m_previousHandler);
        } else {
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_permissionBits.reset();
        }
    }

    // The reason the user is told.
    QString reason() const
    {
        return m_blocker == Blocker::fileSizeLimit ? QStringLiteral("not enough disk space")
                                                   : QStringLiteral("permission denied");
    }

private:
    Blocker m_blocker;
    QString m_folder;
    bool m_blocking = false;
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = SIG_DFL;
    std::optional<PermissionBitsApply> m_permissionBits;
};

// The paths activated_fonts.json names.
inline QSet<QString> recordedActivationPaths()
{
    const QString file = FileURL::path(PersistenceService::shared().appFolderURL()) +
                         QStringLiteral("/activated_fonts.json");
    QSet<QString> paths;
    const QJsonArray records = QJsonDocument::fromJson(readFile(file)).array();
    for (const QJsonValue& record : records) {
        paths.insert(record.toObject().value(QStringLiteral("path")).toString());
    }
    return paths;
}

// The font files our links for every program lead to.
inline QSet<QString> linkedFontPaths()
{
    const QStringList paths = FontRegistry::shared().registeredPaths(FontScope::user);
    return QSet<QString>(paths.begin(), paths.end());
}

// The font files a program started now finds.
inline QSet<QString> listedFontFiles()
{
    QSet<QString> files;
    for (const ListedFont& font : freshFontconfigList()) {
        files.insert(font.resolvedFile);
    }
    return files;
}

} // namespace vantyr::testing
