#pragma once

#include "basics/Date.h"
#include "persistence/PersistenceRecords.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace vantyr {

// What the sidebar is editing inline: the name of a source folder being typed, or nothing.
struct SidebarEditingState {
    enum class Kind { none, renamingFolder };
    Kind kind = Kind::none;
    QUrl url;
    QString name;

    static SidebarEditingState none() { return {}; }
    static SidebarEditingState renamingFolder(const QUrl& url, const QString& name)
    {
        return {Kind::renamingFolder, url, name};
    }
    bool operator==(const SidebarEditingState&) const = default;
};

// The source folders of a library and what the sidebar shows about them. Folders are compared as
// URLs, except where a step says it compares paths (a path here has no trailing "/").
struct SourceList {
    QList<QUrl> folders; // in sidebar order
    QHash<QUrl, QString> displayNames;
    QSet<QUrl> paused;
    QHash<QUrl, Date> lastSyncedAt;
    // Sources that were no existing folder at the newest availability check.
    QSet<QUrl> unavailable;
    // The number of the newest availability check started; only its answer counts.
    qint64 unavailableCheckGeneration = 0;
    // Sources whose look did not come back within FolderLooks::answerWait, at the start-up load
    // or the newest availability check: on a mount that stopped answering. Until they answer
    // they are neither walked nor watched nor listed, and the records of their fonts are kept
    // for when they do.
    QSet<QUrl> unresponsive;
    // Sources with a look under way: at most one each, as a look at a folder that does not
    // answer keeps its worker for good.
    QSet<QUrl> looking;

    // One availability check: the folders it covers and the answers that came so far.
    struct AvailabilityCheck {
        QList<QUrl> folders;
        // Folders taken as unavailable without a look: their volume went away.
        QSet<QUrl> onMissingVolumes;
        // Whether each folder that answered is a folder.
        QHash<QUrl, bool> isFolder;

        bool isAnswered() const { return unanswered().isEmpty(); }
        // The folders that answered as no folder, and those on a missing volume.
        QSet<QUrl> unavailable() const;
        QSet<QUrl> unanswered() const;
    };
    // The newest check, until every folder answered or its wait ended.
    std::optional<AvailabilityCheck> pendingCheck;
    SidebarEditingState editing;

    // The path of a folder URL without a trailing "/".
    static QString folderPath(const QUrl& folder);
    // Whether replacing `previous` by `next` changes which fonts the library holds: true when
    // `next` is empty, or has another length or another set of folders; a reorder does not.
    static bool changesLibrary(const QList<QUrl>& previous, const QList<QUrl>& next);
    // `urls` with `dragged` moved just before or after `target`; nothing when the two are equal,
    // either is missing or the order would not change.
    static std::optional<QList<QUrl>> reorderedURLs(const QList<QUrl>& urls, const QUrl& dragged,
                                                    const QUrl& target, bool before);

    // The sources that are scanned and watched: those not paused, in sidebar order.
    QList<QUrl> active() const;
    // What a rebuild walks: the active sources that answer, in sidebar order.
    QList<QUrl> walked() const;
    // The active sources that do not answer: a rebuild keeps their records as they are.
    QList<QUrl> held() const;
    // Whether `folder` is a source that does not answer or lies inside one.
    bool liesInUnresponsive(const QUrl& folder) const;
    // The user's name for the folder, else the folder's own name.
    QString displayName(const QUrl& folder) const;
    // Whether a source has the folder's path.
    bool containsPath(const QUrl& folder) const;
    // The names with `folder` named `name` trimmed, or without a name when that is empty.
    QHash<QUrl, QString> renamed(const QUrl& folder, const QString& name) const;
    // The list with `folder` taken out of the folders, the paused sources and the rescan dates
    // (its name stays, for when it comes back).
    SourceList without(const QUrl& folder) const;
    // The list with the folders found again after a late mount appended, with what their
    // records say; folders already listed are left as they are.
    SourceList withRecovered(const QList<QPair<QUrl, SavedFolder>>& recovered) const;
};

} // namespace vantyr
