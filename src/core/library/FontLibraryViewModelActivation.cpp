#include "library/FontLibraryViewModel.h"

#include "activation/FontActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "persistence/PersistenceService.h"
#include "system/Localization.h"
#include "system/NotificationCenter.h"
#include "systemfonts/FontRegistry.h"
#include "systemfonts/SystemFontFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <utility>

namespace vantyr {

namespace {

// At most this many fonts are turned on or off at once; more run in steps with progress.
constexpr qsizetype immediateBatchLimit = 20;
// Work done per step of a long run before the event loop gets its turn.
constexpr qint64 stepBudgetMs = 12;

// The files of fonts[begin, end).
QList<QUrl> fileURLs(const QList<Font>& fonts, qsizetype begin, qsizetype end)
{
    QList<QUrl> urls;
    urls.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        urls.append(fonts[i].fileURL);
    }
    return urls;
}

} // namespace

// ---- Published state

void FontLibraryViewModel::setActivatedFonts(const QHash<QUrl, Font>& fonts)
{
    m_activations.setFonts(fonts);
    Q_EMIT activatedFontsChanged();
}

bool FontLibraryViewModel::isActivated(const Font& font) const
{
    return m_activations.isActivated(font);
}

bool FontLibraryViewModel::allSelectedActivated() const
{
    return m_selectionState.allSelected([this](const Font& font) { return isActivated(font); });
}

bool FontLibraryViewModel::anySelectedActivated() const
{
    return m_selectionState.anySelected([this](const Font& font) { return isActivated(font); });
}

// ---- Saving and announcing

bool FontLibraryViewModel::saveActivatedFonts(bool preserveUnavailable, QString* failure)
{
    return PersistenceService::shared().saveActivatedFonts(
        recordedActivations(), preserveUnavailable, m_activations.unrestoredPaths(), failure);
}

QList<Font> FontLibraryViewModel::recordedActivations() const
{
    if (!m_activationRun || m_activationRun->fonts.isEmpty()) {
        return activatedFonts().values();
    }
    const ActivationRun& run = *m_activationRun;
    const FontActivationService& service = FontActivationService::shared();
    QHash<QUrl, Font> fonts = activatedFonts();
    if (run.activate) {
        // Only the half that makes a font drawable in this process is still to come for a font
        // whose link is made ahead: every other program sees it on already, and so does the next
        // start.
        for (const Font& font : run.fonts) {
            if (service.linkedAhead().contains(font.fileURL)) {
                fonts.insert(font.fileURL, font);
            }
        }
    } else if (run.savedOff) {
        // Every font the run has still to turn off is saved as off, whoever saves: its link may go
        // at any moment after this save.
        for (qsizetype i = run.handled; i < run.fonts.size(); ++i) {
            fonts.remove(run.fonts[i].fileURL);
        }
    } else {
        // As the links stand: those removed ahead are off for every other program already.
        for (const Font& font : run.fonts) {
            if (service.unlinkedAhead().contains(font.fileURL)) {
                fonts.remove(font.fileURL);
            }
        }
    }
    return fonts.values();
}

bool FontLibraryViewModel::saveRunAsOff(QString* failure)
{
    if (!m_activationRun || m_activationRun->activate || m_activationRun->savedOff) {
        return true;
    }
    m_activationRun->savedOff = true;
    if (!saveActivatedFonts(true, failure)) {
        m_activationRun->savedOff = false;
        return false;
    }
    return true;
}

bool FontLibraryViewModel::saveAsOffFirst(const QList<Font>& fonts, QString* failure,
                                          const QList<Font>& on)
{
    QSet<QUrl> off;
    QSet<QString> unrestored = m_activations.unrestoredPaths();
    for (const Font& font : fonts) {
        off.insert(font.fileURL);
        unrestored.remove(FileURL::path(font.fileURL));
    }
    QList<Font> records = recordedActivations();
    records.removeIf([&off](const Font& font) { return off.contains(font.fileURL); });
    records.append(on);
    return PersistenceService::shared().saveActivatedFonts(records, true, unrestored, failure);
}

void FontLibraryViewModel::tellActivationUnsaved(bool activate, qsizetype count,
                                                 const QString& failure)
{
    // Beside what the failed save told, if anything, rather than in its place.
    // clang-format off
    addErrorMessage(activate
        ? Lf("Couldn't activate %d font(s): the list of activated fonts could not be saved (%@). They stay off.", count, failure)
        : Lf("Couldn't deactivate %d font(s): the list of activated fonts could not be saved (%@). They stay on.", count, failure));
    // clang-format on
}

bool FontLibraryViewModel::activationsDidChange(QString* failure)
{
    const bool saved = saveActivatedFonts(true, failure);
    NotificationCenter::shared().post(Notifications::activatedFontsChanged);
    if (m_selectionState.shows(
            {SidebarSelection::Kind::activated, SidebarSelection::Kind::recent})) {
        loadFonts();
    }
    return saved;
}

void FontLibraryViewModel::turnOffUnsaved(const QList<Font>& fonts, const QString& failure)
{
    // Only what the activation did turn on: a font it could not turn on was told of as such.
    QList<Font> on;
    for (const Font& font : fonts) {
        if (isActivated(font)) {
            on.append(font);
        }
    }
    if (on.isEmpty()) {
        return;
    }
    // The saved list never named them: nothing is saved before their links go, and what is saved
    // after (as nothing changed for it) is tried quietly, the user hearing of this failure once.
    auto finish = [this, count = on.size(), failure](qint64 stayOn) {
        Q_EMIT activatedFontsChanged();
        QString again;
        activationsDidChange(&again);
        tellTurnedOffUnsaved(count - stayOn, stayOn, failure);
    };
    if (on.size() <= immediateBatchLimit) {
        qint64 stayOn = 0;
        {
            FontActivationService::Batch batch;
            for (const Font& font : std::as_const(on)) {
                stayOn += applyActivation(false, font) ? 0 : 1;
            }
        }
        finish(stayOn);
        return;
    }
    runActivationSteps(
        L("Deactivating fonts..."), on.size(),
        [this, on](qsizetype i) { return applyActivation(false, on[i]); }, finish,
        unlinkingAhead(on), ActivationRun{false, on, 0, true});
}

void FontLibraryViewModel::tellTurnedOffUnsaved(qint64 off, qint64 stayOn, const QString& failure)
{
    QStringList told;
    // clang-format off
    if (off > 0) {
        told.append(Lf("Couldn't activate %d font(s): the list of activated fonts could not be saved (%@). They stay off.", off, failure));
    }
    if (stayOn > 0) {
        told.append(off > 0
            ? Lf("%d other font(s) could not be turned off again and stay on.", stayOn)
            : Lf("The list of activated fonts could not be saved (%@), and %d font(s) just turned on could not be turned off again: they stay on.", failure, stayOn));
    }
    // clang-format on
    addErrorMessage(told.join(QLatin1Char(' ')));
}

// ---- One font

bool FontLibraryViewModel::applyActivation(bool activate, const Font& font)
{
    FontActivationService& service = FontActivationService::shared();
    if (activate) {
        if (!service.activate(font.fileURL)) {
            return false;
        }
        m_activations.turnedOn(font);
        noteRecentFont(font.fileURL, false);
    } else {
        if (!service.deactivate(font.fileURL, true)) {
            return false;
        }
        m_activations.turnedOff(font.fileURL);
    }
    return true;
}

void FontLibraryViewModel::activateFont(const Font& font)
{
    if (!applyActivation(true, font)) {
        if (QFileInfo::exists(FileURL::path(font.fileURL))) {
            setErrorMessage(Lf("Couldn't activate “%@ %@”. The file may be damaged.",
                               font.familyName, font.styleName));
        } else {
            setErrorMessage(Lf("Couldn't activate “%@ %@” — its file is missing.", font.familyName,
                               font.styleName));
        }
        return;
    }
    Q_EMIT activatedFontsChanged();
    saveRecentFontsNow();
    if (QString failure; !activationsDidChange(&failure)) {
        turnOffUnsaved({font}, failure);
    }
}

void FontLibraryViewModel::deactivateFont(const Font& font)
{
    if (QString failure; !saveAsOffFirst({font}, &failure)) {
        tellActivationUnsaved(false, 1, failure);
        return;
    }
    if (!applyActivation(false, font)) {
        // Saved as off a moment ago: the list names it again.
        saveActivatedFonts(true);
        setErrorMessage(Lf("Couldn't deactivate “%@ %@”. Quit the app that uses it and try again.",
                           font.familyName, font.styleName));
        return;
    }
    Q_EMIT activatedFontsChanged();
    activationsDidChange();
}

// ---- Many fonts

void FontLibraryViewModel::setActivation(bool activate, const QList<Font>& fonts,
                                         bool skipSystemFonts)
{
    if (m_operationProgress) {
        return;
    }
    QList<Font> targets;
    for (const Font& font : fonts) {
        if (isActivated(font) == activate) {
            continue;
        }
        if (activate && skipSystemFonts &&
            SystemFontFolders::contains(FileURL::path(font.fileURL))) {
            continue;
        }
        targets.append(font);
    }
    if (targets.isEmpty()) {
        return;
    }
    if (targets.size() == 1) {
        if (activate) {
            activateFont(targets.first());
        } else {
            deactivateFont(targets.first());
        }
        return;
    }
    // Fonts go off only once the saved list says so. A long run that turns them on first saves
    // the list as it stands, so that one that cannot be written (a full disk) stops the run
    // before it links anything; a few are turned off again if their save fails.
    const bool longRun = targets.size() > immediateBatchLimit;
    if (QString failure; !activate ? !saveAsOffFirst(targets, &failure)
                                   : longRun && !saveActivatedFonts(true, &failure)) {
        tellActivationUnsaved(activate, targets.size(), failure);
        return;
    }
    if (!longRun) {
        qint64 failed = 0;
        {
            FontActivationService::Batch batch;
            for (const Font& font : targets) {
                if (!applyActivation(activate, font)) {
                    ++failed;
                }
            }
        }
        finishActivationBatch(activate, failed, targets);
        return;
    }

    // Every link is made (or removed) first, so that the system's caches are rebuilt while this
    // process reads the fonts (or lets them go) rather than after it. Removals wait for the disk
    // and go side by side, a slice of them at a time.
    Preparation prepare;
    if (activate) {
        prepare.step = [targets](qsizetype begin, qsizetype end) {
            FontActivationService::shared().prepareActivation(fileURLs(targets, begin, end));
        };
        // Linked side by side, a slice at a time.
        prepare.slice = 256;
    } else {
        prepare = unlinkingAhead(targets);
    }
    runActivationSteps(
        activate ? L("Activating fonts...") : L("Deactivating fonts..."), targets.size(),
        [this, activate, targets](qsizetype i) { return applyActivation(activate, targets[i]); },
        [this, activate, targets](qint64 failed) {
            finishActivationBatch(activate, failed, targets);
        },
        std::move(prepare), ActivationRun{activate, targets, 0, !activate});
}

FontLibraryViewModel::Preparation FontLibraryViewModel::unlinkingAhead(const QList<Font>& fonts)
{
    Preparation prepare;
    prepare.first = [fonts] {
        FontActivationService::shared().prepareDeactivation(
            fileURLs(fonts, 0, fonts.size()), FontActivationService::Unlinking::wholeFoldersOnly);
    };
    prepare.step = [fonts](qsizetype begin, qsizetype end) {
        FontActivationService::shared().prepareDeactivation(fileURLs(fonts, begin, end));
    };
    prepare.slice = 128;
    return prepare;
}

void FontLibraryViewModel::runActivationSteps(const QString& title, qsizetype count,
                                              std::function<bool(qsizetype)> apply,
                                              std::function<void(qint64 failed)> finish,
                                              Preparation prepare, ActivationRun activationRun)
{
    struct Run {
        qsizetype count = 0;
        std::function<bool(qsizetype)> apply;
        std::function<void(qint64)> finish;
        Preparation prepare;
        qsizetype prepared = 0;
        qsizetype next = 0;
        qint64 failed = 0;
        // One update of the system's font caches for the whole run.
        FontActivationService::Batch batch;
    };
    auto run = std::make_shared<Run>();
    run->count = count;
    run->apply = std::move(apply);
    run->finish = std::move(finish);
    run->prepare = std::move(prepare);
    m_activationRun = std::move(activationRun);
    setOperationProgress(OperationProgress{title, 0, count});

    auto step = std::make_shared<std::function<void()>>();
    *step = [this, run, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (FontActivationService::shared().isTerminating()) {
            // The quit turns every font off and refuses to turn any on: the run ends here, and
            // the list saved as the quit began stays what the next start reads.
            m_activationRun.reset();
            return;
        }
        // Once, before the first link goes, and again only if a save as the links stand came in
        // between (the quit's, when the session keeps the program running). A save that fails
        // ends the run there.
        if (QString failure; !saveRunAsOff(&failure)) {
            // No further link goes. Those already removed ahead are off for every program and in
            // the list as last saved (the save as the links stood): they are turned off here too.
            const FontActivationService& service = FontActivationService::shared();
            qsizetype stayOn = 0;
            for (qsizetype i = run->next; i < run->count; ++i) {
                const bool unlinked =
                    service.unlinkedAhead().contains(m_activationRun->fonts[i].fileURL);
                if (!unlinked || !run->apply(i)) {
                    ++stayOn;
                }
            }
            setOperationProgress(std::nullopt);
            m_activationRun.reset();
            Q_EMIT activatedFontsChanged();
            QString again;
            activationsDidChange(&again);
            tellActivationUnsaved(false, stayOn, failure);
            return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        if (run->prepare.step) {
            if (run->prepare.first) {
                std::exchange(run->prepare.first, nullptr)();
            }
            while (run->prepared < run->count && elapsed.elapsed() < stepBudgetMs) {
                const qsizetype end = std::min(
                    run->count, run->prepared + std::max<qsizetype>(1, run->prepare.slice));
                run->prepare.step(run->prepared, end);
                run->prepared = end;
            }
            if (run->prepared == run->count) {
                run->prepare.step = nullptr;
                FontActivationService::shared().startCacheRebuild();
            }
        }
        const qsizetype handledBefore = run->next;
        while (!run->prepare.step && run->next < run->count && elapsed.elapsed() < stepBudgetMs) {
            if (!run->apply(run->next)) {
                ++run->failed;
            }
            m_activationRun->handled = ++run->next;
        }
        // A step that only made or removed links ahead changed nothing the views show: telling
        // them would have the views look at every font between the steps.
        if (run->next != handledBefore) {
            if (m_operationProgress) {
                OperationProgress progress = *m_operationProgress;
                progress.current = run->next;
                setOperationProgress(progress);
            }
            Q_EMIT activatedFontsChanged();
        }
        if (run->next < run->count) {
            if (auto again = weakStep.lock()) {
                QTimer::singleShot(0, this, [again] { (*again)(); });
            }
            return;
        }
        setOperationProgress(std::nullopt);
        m_activationRun.reset();
        run->finish(run->failed);
    };
    QTimer::singleShot(0, this, [step] { (*step)(); });
}

void FontLibraryViewModel::finishActivationBatch(bool activate, qint64 failed,
                                                 const QList<Font>& fonts)
{
    Q_EMIT activatedFontsChanged();
    if (activate) {
        saveRecentFontsNow();
    }
    QString failure;
    const bool saved = activationsDidChange(activate ? &failure : nullptr);
    if (failed > 0) {
        setErrorMessage(
            activate
                ? Lf("Couldn't activate %d font(s) — they may be missing or corrupted.", failed)
                : Lf("Couldn't deactivate %d font(s) — they may be in use by another app.",
                     failed));
    }
    // A list that cannot name what was turned on: it goes off again rather than stay on until
    // the next start takes it back. What is told of that comes after the fonts that failed.
    if (!saved && activate) {
        turnOffUnsaved(fonts, failure);
    }
}

void FontLibraryViewModel::deactivateAllFonts()
{
    if (m_operationProgress) {
        return;
    }
    m_activations.stopRestore(); // a start-up restore still running stops
    FontActivationService& service = FontActivationService::shared();
    const QList<QUrl> urls = service.activatedFonts().values();
    auto deactivate = [this, urls](qsizetype i) {
        if (!FontActivationService::shared().deactivate(urls[i], true)) {
            return false;
        }
        m_activations.forget(urls[i]);
        return true;
    };
    // The run names its fonts only by their files, which is all that saving them as off needs.
    QList<Font> fonts;
    fonts.reserve(urls.size());
    for (const QUrl& url : urls) {
        Font font;
        font.fileURL = url;
        fonts.append(font);
    }
    if (QString failure; !saveAsOffFirst(fonts, &failure)) {
        tellActivationUnsaved(false, fonts.size(), failure);
        return;
    }
    if (urls.size() <= immediateBatchLimit) {
        qint64 failed = 0;
        {
            FontActivationService::Batch batch;
            for (qsizetype i = 0; i < urls.size(); ++i) {
                failed += deactivate(i) ? 0 : 1;
            }
        }
        finishDeactivateAll(urls.size(), failed);
        return;
    }
    // As a batch turns fonts off: every link goes first, and the caches are rebuilt meanwhile.
    runActivationSteps(
        L("Deactivating fonts..."), urls.size(), deactivate,
        [this, total = urls.size()](qint64 failed) { finishDeactivateAll(total, failed); },
        unlinkingAhead(fonts), ActivationRun{false, fonts, 0, true});
}

void FontLibraryViewModel::letGoOfRestoredOff()
{
    const QSet<QUrl>& on = FontActivationService::shared().activatedFonts();
    bool changed = false;
    for (const QUrl& file : activatedFonts().keys()) {
        if (!on.contains(file)) {
            m_activations.turnedOff(file);
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT activatedFontsChanged();
        // Writes wait for the restart, which reads the restored list.
        activationsDidChange();
    }
}

void FontLibraryViewModel::finishDeactivateAll(qsizetype total, qint64 failed)
{
    m_activations.settleAll();
    Q_EMIT activatedFontsChanged();
    saveActivatedFonts(false);
    NotificationCenter::shared().post(Notifications::activatedFontsChanged);
    if (failed > 0) {
        setErrorMessage(
            Lf("Couldn't deactivate %d font(s) — they may be in use by another app.", failed));
    }
    loadFonts();
    VLOG_INFO(Logger::activation(), "Deactivated all fonts via Settings: %ld/%ld",
              long(total - failed), long(total));
}

// ---- Start-up

void FontLibraryViewModel::removeUnrecordedActivationLinks()
{
    // Without the folder no font was ever turned on here, and nothing needs the services yet.
    if (!QFileInfo::exists(FontRegistry::userFolder())) {
        return;
    }
    PersistenceService& persistence = PersistenceService::shared();
    const QString path = FileURL::path(persistence.appFolderURL()) + QLatin1Char('/') +
                         persistence.activatedFontsFile;
    const bool hadFile = QFileInfo::exists(path);
    const std::optional<QList<ActivatedFont>> records =
        persistence.loadJSONActivatedFonts(FileURL::fromPath(path));
    // A list that is there but cannot be read says nothing about what is on: nothing goes then.
    if (hadFile && !records) {
        return;
    }
    QSet<QString> recorded;
    for (const ActivatedFont& record : records.value_or(QList<ActivatedFont>())) {
        recorded.insert(QDir::cleanPath(record.path));
    }
    // A link that no saved record names was made by a run that ended (was killed) before it
    // could record it: the program would show the font as off while every other program has it.
    // The saved list is what the user last saw and what backups carry, so the link goes, before
    // the restore asks fontconfig to read the folder again.
    FontActivationService& service = FontActivationService::shared();
    FontActivationService::Batch batch(service);
    qint64 removed = 0;
    for (const QString& linked : FontRegistry::shared().registeredPaths(FontScope::user)) {
        if (!recorded.contains(QDir::cleanPath(linked)) &&
            service.deactivate(FileURL::fromPath(linked), false)) {
            ++removed;
        }
    }
    if (removed > 0) {
        VLOG_INFO(Logger::activation(), "Turned off %ld font(s) that no saved activation names",
                  long(removed));
    }
}

void FontLibraryViewModel::loadActivations()
{
    removeUnrecordedActivationLinks();
    PersistenceService& persistence = PersistenceService::shared();
    // The files to turn on again, and the faces that were on (a collection file has several).
    const QList<QUrl> urls = persistence.loadActivatedFonts();
    if (urls.isEmpty()) {
        return;
    }
    const QUrl file = FileURL::fromPath(FileURL::path(persistence.appFolderURL()) +
                                        QLatin1Char('/') + persistence.activatedFontsFile);
    const QList<Font> fonts = ActivationState::savedFonts(
        urls, persistence.loadJSONActivatedFonts(file).value_or(QList<ActivatedFont>{}));
    const bool keepOff = ActivationState::keepsSavedActivationsOff();
    if (!keepOff) {
        for (const Font& font : fonts) {
            m_activations.expectRestore(FileURL::path(font.fileURL));
        }
    }
    const qint64 generation = m_activations.startRestore();
    QTimer::singleShot(0, this, [this, fonts, keepOff, generation] {
        restoreActivationSteps(fonts, 0, keepOff, generation,
                               std::make_shared<FontActivationService::Batch>());
    });
}

void FontLibraryViewModel::restoreActivationSteps(
    QList<Font> fonts, qsizetype next, bool deactivate, qint64 generation,
    std::shared_ptr<FontActivationService::Batch> batch)
{
    if (!m_activations.isCurrentRestore(generation)) {
        return;
    }
    FontActivationService& service = FontActivationService::shared();
    QElapsedTimer step;
    step.start();
    while (next < fonts.size() && step.elapsed() < stepBudgetMs) {
        const Font& font = fonts[next++];
        if (deactivate) {
            service.deactivate(font.fileURL, false);
        } else if (m_sources.liesInUnresponsive(font.fileURL)) {
            // Turning it on reads its file, which would wait for good: it stays saved, and is
            // turned on again when its source answers.
            m_activations.holdRestore(font);
        } else if (service.activate(font.fileURL)) {
            m_activations.turnedOn(font);
        }
    }
    if (next < fonts.size()) {
        QTimer::singleShot(0, this, [this, fonts, next, deactivate, generation, batch] {
            restoreActivationSteps(fonts, next, deactivate, generation, batch);
        });
        return;
    }
    batch.reset();
    if (deactivate) {
        VLOG_INFO(Logger::activation(), "Deactivated %ld saved font(s) at launch",
                  long(fonts.size()));
    } else {
        VLOG_INFO(Logger::activation(), "Restored %ld of %ld activated font(s)",
                  long(fonts.size() - m_activations.unrestoredPaths().size()), long(fonts.size()));
    }
    Q_EMIT activatedFontsChanged();
    activationsDidChange();
}

} // namespace vantyr
