#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "duplicates/DuplicateFinder.h"
#include "persistence/PersistenceService.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Trash.h"

#include <QCoreApplication>
#include <QPointer>

namespace vantyr {

namespace {

// The main thread hears from the move once per this many files.
constexpr qsizetype progressStep = 20;
// Problem texts name at most this many files.
constexpr qsizetype namedFiles = 5;

QString firstNames(const QStringList& names)
{
    return names.mid(0, namedFiles).join(QStringLiteral(", "));
}

QStringList fileNames(const QList<QUrl>& urls)
{
    QStringList names;
    for (const QUrl& url : urls) {
        names.append(FileURL::lastPathComponent(url));
    }
    return names;
}

// The result's problems, always in this order: files that stayed, kept copies left off, pairs
// that were skipped.
QStringList trashProblems(const QList<QUrl>& failed, const QStringList& notActivated,
                          qint64 skipped)
{
    QStringList problems;
    if (!failed.isEmpty()) {
        problems.append(Lf("Couldn't move %d files to the Trash: %@", failed.size(),
                           firstNames(fileNames(failed))));
    }
    if (!notActivated.isEmpty()) {
        problems.append(Lf("Couldn't turn on the kept copy: %@. Turn it on by hand.",
                           firstNames(notActivated)));
    }
    if (skipped > 0) {
        // clang-format off
        problems.append(Lf("Skipped %d files: the copy to keep was missing or the file is kept in another group.", skipped));
        // clang-format on
    }
    return problems;
}

// Runs `work` on the main thread, after whatever the main thread was asked to do before.
template <typename Work> void onMainThread(Work work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

// ---- The search

QFuture<QList<DuplicateGroup>> FontLibraryViewModel::findDuplicates()
{
    // Both lists are shared, not copied, here: joining 20,000 records is left to the task, so
    // the main thread only takes the snapshot.
    const QList<Font> library = allFontsCache();
    const QList<Font> setAside = duplicateFontsCache();
    const QSet<QString> marked = currentMarkedPaths();
    const ManagedAndSkippedFolders folders = managedAndSkippedFolders();
    // It looks at every file of the library and the folders they lie in: a source that stopped
    // answering holds up no quit.
    return tasks::run(tasks::Priority::scanning, [library, setAside, marked, folders] {
        const QList<Font> fonts = library + setAside;
        DuplicateFinder::CoverCaches caches;
        return DuplicateFinder::findGroups(fonts, marked, folders.managed, folders.skipped, caches);
    });
}

// ---- Carrying the user's data over

QStringList FontLibraryViewModel::carryOverUserData(const QList<DuplicatePair>& pairs)
{
    // Tags: every tag that holds a file to trash holds its copy to keep instead.
    QList<Tag> changedTags = tags();
    bool tagsChanged = false;
    for (Tag& tag : changedTags) {
        for (const DuplicatePair& pair : pairs) {
            if (tag.fontURLs.remove(pair.trash)) {
                tag.fontURLs.insert(pair.keep);
                tagsChanged = true;
            }
        }
    }
    if (tagsChanged) {
        setTags(changedTags);
        saveTags();
        updateTagFamilyCounts();
    }

    // Favourites.
    QSet<QUrl> favorites = favoriteFonts();
    bool favoritesChanged = false;
    for (const DuplicatePair& pair : pairs) {
        if (favorites.remove(pair.trash)) {
            favorites.insert(pair.keep);
            favoritesChanged = true;
        }
    }
    if (favoritesChanged) {
        setFavoriteFonts(favorites);
        PersistenceService::shared().saveFavorites(favoriteFonts());
    }

    // Activation: the file that goes is turned off while it is still in place, the copy that
    // stays is turned on.
    QStringList notActivated;
    bool activationChanged = false;
    {
        FontActivationService& service = FontActivationService::shared();
        FontActivationService::Batch batch;
        for (const DuplicatePair& pair : pairs) {
            if (!carriesActivation(pair)) {
                continue;
            }
            activationChanged = true;
            // Off in any case: the file is on its way out, a stale activation must not outlive it.
            service.deactivate(pair.trash, false);
            m_activations.turnedOff(pair.trash);
            if (m_activations.hasFile(pair.keep)) {
                continue;
            }
            const auto record = fontsByURL().constFind(pair.keep);
            // A kept copy the library has no record of cannot be listed as on; the user hears of
            // it instead of finding the font silently off.
            if (record != fontsByURL().constEnd() && service.activate(pair.keep)) {
                m_activations.turnedOn(*record);
            } else {
                notActivated.append(FileURL::lastPathComponent(pair.keep));
                VLOG_ERROR(Logger::app(), "duplicates: couldn't activate the kept copy");
            }
        }
    }
    if (activationChanged) {
        Q_EMIT activatedFontsChanged();
        activationsDidChange();
    }

    // Recent fonts: the copy that stays takes the place of the one that goes, once.
    QHash<QUrl, QUrl> replacements;
    for (const DuplicatePair& pair : pairs) {
        if (!replacements.contains(pair.trash)) {
            replacements.insert(pair.trash, pair.keep);
        }
    }
    bool recentAffected = false;
    const QList<QUrl> recent = recentFontURLs();
    for (const QUrl& url : recent) {
        if (replacements.contains(url)) {
            recentAffected = true;
            break;
        }
    }
    if (recentAffected) {
        QList<QUrl> recents;
        QSet<QUrl> present;
        for (const QUrl& url : recent) {
            const QUrl replaced = replacements.value(url, url);
            if (!present.contains(replaced)) {
                present.insert(replaced);
                recents.append(replaced);
            }
        }
        setRecentFontURLs(recents);
        saveRecentFontsNow();
    }
    return notActivated;
}

bool FontLibraryViewModel::carriesActivation(const DuplicatePair& pair) const
{
    return m_activations.hasFile(pair.trash) ||
           m_activations.unrestoredPaths().contains(FileURL::path(pair.trash));
}

bool FontLibraryViewModel::saveCarriedActivations(const QList<DuplicatePair>& pairs,
                                                  QString* failure)
{
    QList<Font> off;
    QHash<QUrl, Font> on;
    for (const DuplicatePair& pair : pairs) {
        if (!carriesActivation(pair)) {
            continue;
        }
        Font going;
        going.fileURL = pair.trash;
        off.append(going);
        // Only a kept copy the library has a record of is turned on (carryOverUserData).
        if (const auto record = fontsByURL().constFind(pair.keep);
            !m_activations.hasFile(pair.keep) && record != fontsByURL().constEnd()) {
            on.insert(pair.keep, *record);
        }
    }
    return off.isEmpty() || saveAsOffFirst(off, failure, on.values());
}

// ---- Moving the files

void FontLibraryViewModel::moveDuplicatesToTrash(
    const QList<DuplicatePair>& plan, std::function<void(const DuplicateTrashResult&)> completion)
{
    if (plan.isEmpty()) {
        completion(DuplicateTrashResult{});
        return;
    }
    if (m_operationProgress) {
        completion(DuplicateTrashResult{
            {}, {L("Wait for the current operation to finish, then try again.")}});
        return;
    }

    QSet<QString> keptPaths;
    for (const DuplicatePair& pair : plan) {
        keptPaths.insert(fileops::resolvedPath(FileURL::path(pair.keep)));
    }
    QList<DuplicatePair> valid;
    QSet<QString> seen;
    qint64 skipped = 0;
    for (const DuplicatePair& pair : plan) {
        const QString target = fileops::resolvedPath(FileURL::path(pair.trash));
        if (!fileops::existsFollowingLinks(FileURL::path(pair.keep)) ||
            keptPaths.contains(target)) {
            ++skipped;
        } else if (!seen.contains(target)) {
            seen.insert(target);
            valid.append(pair);
        }
    }
    if (valid.isEmpty()) {
        completion(DuplicateTrashResult{
            {}, {L("Nothing was moved: the copies to keep are no longer in place.")}});
        return;
    }

    // A file whose Trash cannot take it (a mount without one of its own, a folder we may not
    // change) stays where it is with its tags, favourite mark and activation: it is reported as
    // not moved instead of losing its data to a copy that it does not make way for.
    QList<DuplicatePair> movable;
    QSet<QUrl> failed;
    for (const DuplicatePair& pair : valid) {
        if (Trash::canTake(FileURL::path(pair.trash))) {
            movable.append(pair);
        } else {
            failed.insert(pair.trash);
        }
    }
    auto failedInPlanOrder = [valid](const QSet<QUrl>& failedURLs) {
        QList<QUrl> ordered;
        for (const DuplicatePair& pair : valid) {
            if (failedURLs.contains(pair.trash)) {
                ordered.append(pair.trash);
            }
        }
        return ordered;
    };
    if (movable.isEmpty()) {
        VLOG_INFO(Logger::app(), "duplicates: moved %ld to Trash, failed %ld", 0L,
                  long(failed.size()));
        completion(DuplicateTrashResult{{}, trashProblems(failedInPlanOrder(failed), {}, skipped)});
        return;
    }

    // A file that goes carries its activation over to the copy that stays: the list is saved as
    // it will stand before any link changes. When it cannot be, such files stay where they are,
    // on, with their tags and marks, rather than leave a list that would turn a file in the
    // Trash on again at the next start while the kept copy stays off.
    QStringList unsaved;
    if (QString failure; !saveCarriedActivations(movable, &failure)) {
        const qsizetype before = movable.size();
        movable.removeIf([this](const DuplicatePair& pair) { return carriesActivation(pair); });
        // clang-format off
        unsaved.append(Lf("Couldn't move %d files to the Trash: the list of activated fonts could not be saved (%@). They stay on, with their tags and marks.", before - movable.size(), failure));
        // clang-format on
    }
    if (movable.isEmpty()) {
        completion(DuplicateTrashResult{
            {}, unsaved + trashProblems(failedInPlanOrder(failed), {}, skipped)});
        return;
    }

    const QStringList notActivated = carryOverUserData(movable);
    setOperationProgress(
        OperationProgress{L("Moving duplicates to the Trash..."), 0, qint64(movable.size())});

    QList<QUrl> files;
    for (const DuplicatePair& pair : movable) {
        files.append(pair.trash);
    }
    QPointer<FontLibraryViewModel> model(this);
    tasks::run(tasks::Priority::userInitiated, [model, files, failed, notActivated, skipped,
                                                unsaved, failedInPlanOrder, completion]() mutable {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (!Trash::moveToTrash(FileURL::path(files[i]))) {
                failed.insert(files[i]);
            }
            if ((i + 1) % progressStep == 0) {
                onMainThread([model, handled = qint64(i + 1)] {
                    if (model && model->m_operationProgress) {
                        OperationProgress progress = *model->m_operationProgress;
                        progress.current = handled;
                        model->setOperationProgress(progress);
                    }
                });
            }
        }
        QList<QUrl> moved;
        for (const QUrl& url : files) {
            if (!failed.contains(url)) {
                moved.append(url);
            }
        }
        onMainThread([model, moved, failed, notActivated, skipped, unsaved, failedInPlanOrder,
                      completion] {
            if (!model) {
                return;
            }
            model->setOperationProgress(std::nullopt);
            VLOG_INFO(Logger::app(), "duplicates: moved %ld to Trash, failed %ld",
                      long(moved.size()), long(failed.size()));
            model->rebuildFontCache();
            completion(DuplicateTrashResult{
                moved, unsaved + trashProblems(failedInPlanOrder(failed), notActivated, skipped)});
        });
    });
}

} // namespace vantyr
