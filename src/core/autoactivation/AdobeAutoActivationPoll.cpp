// The once-a-second poll of the frontmost Adobe program: its cheap checks, the document names,
// and the document read when they changed.
#include "autoactivation/AdobeAutoActivation.h"

#include "autoactivation/AutoActivationAppFilter.h"
#include "autoactivation/AutoActivationService.h"

namespace vantyr {

// Starts the timer again only after tick has called back, so polls do not overlap and the pause is
// counted from the end of one to the start of the next.
void AdobeAutoActivation::runPoll()
{
    if (!m_poll) {
        return;
    }
    // A copy, because m_poll may be cleared or replaced while tick waits. If poll 7 ends when
    // m_poll already holds 8, the ids differ and poll 7 does not start the timer.
    const PollTask task = *m_poll;
    tick(task.app, task.running, [this, id = task.id] {
        Q_EMIT tickFinished();
        // Cancelled meanwhile: another program came to the front.
        if (m_poll && m_poll->id == id) {
            m_pollTimer.start(pollInterval);
        }
    });
}

// Each check that fails just calls done, which ends this poll but not the polling, so a changed
// setting takes effect at a later poll.
void AdobeAutoActivation::tick(AdobeApp app, const ScriptableApplication& running, Done done)
{
    // Asked again by pid, since the copy kept in the poll dates from when the poll was set up and
    // the program may have quit since.
    const std::optional<ScriptableApplication> now = m_bridge->application(running.pid);
    if (!now || !now->isFinishedLaunching || now->isTerminated) {
        return done();
    }
    if (!AutoActivationService::shared().isEnabled()) {
        return done();
    }
    if (AutoActivationAppFilter::load().disabled.contains(bundleID(app))) {
        return done();
    }
    checkPermission(app, running.pid, [this, app, running, done](bool permitted) {
        if (!permitted) {
            return done();
        }
        documentsPhase(app, running, done);
    });
}

void AdobeAutoActivation::checkPermission(AdobeApp app, qint32 pid, std::function<void(bool)> done)
{
    const auto known = m_permissions.constFind(app);
    // A granted permission is taken from memory and costs no query; the recheck limit below
    // applies to the other answers.
    if (known != m_permissions.constEnd() && *known == AutomationPermission::granted) {
        return done(true);
    }
    const Date now = clock();
    const auto checked = m_permissionCheckedAt.constFind(pid);
    // After a query at 10.0 s, polls before 15.0 s are refused without asking, and one at 15.0 s
    // asks again. The time is kept per pid, so a program started anew is asked about at once.
    if (checked != m_permissionCheckedAt.constEnd() &&
        now.secondsSince(*checked) < permissionRecheckSeconds) {
        return done(false);
    }
    // Set before the query is queued, so the interval counts from its start.
    m_permissionCheckedAt.insert(pid, now);
    ScriptBridge* bridge = m_bridge.get();
    // Builds the same query in its silent and its prompting form.
    const auto query = [bridge, pid](bool askUser) {
        return [bridge, pid, askUser] {
            return AdobeScripts::determinePermission(*bridge, pid, askUser);
        };
    };
    onQueue(query(false), [this, app, pid, done, query](AutomationPermission answer) {
        // Stores whichever answer came last, and lets the poll go on only when it is granted.
        const auto finish = [this, app, done](AutomationPermission permission) {
            record(permission, app);
            done(permission == AutomationPermission::granted);
        };
        // The system's prompt comes from a poll at most once per process.
        if (answer == AutomationPermission::notAsked && !m_askedPIDs.contains(pid)) {
            m_askedPIDs.insert(pid);
            onQueue(query(true), finish);
            return;
        }
        // Also reached when the answer is still notAsked but this process has had its prompt: the
        // poll ends here without a second one.
        finish(answer);
    });
}

// Asks for the names at each poll and reads the documents only when the list differs from the
// stored one. The first poll of a process has no stored list and so reads them.
void AdobeAutoActivation::documentsPhase(AdobeApp app, const ScriptableApplication& running,
                                         Done done)
{
    ScriptBridge* bridge = m_bridge.get();
    const qint32 pid = running.pid;
    onQueue([bridge, pid] { return AdobeScripts::documentNames(*bridge, pid); },
            [this, app, running, done](AdobeResult<QStringList> names) {
                const qint32 pid = running.pid;
                if (!names.ok()) {
                    logFailure(names.error(), app, QStringLiteral("listing documents"));
                    return done();
                }
                const auto last = m_lastNames.constFind(pid);
                // The order counts: [A, B] after [B, A] is a change too. That costs one more
                // listing, but handOver skips the documents handled before.
                if (last != m_lastNames.constEnd() && *last == names.value()) {
                    return checkWaiting(app, pid, done);
                }
                readDocuments(app, running,
                              [this, app, pid, done, list = names.value()](bool complete) {
                                  // A read that did not complete is tried again next time.
                                  if (complete) {
                                      // Stores the names fetched before the read, so a document
                                      // opened during it still shows up as a change at the next
                                      // poll.
                                      m_lastNames.insert(pid, list);
                                  }
                                  checkWaiting(app, pid, done);
                              });
            });
}

void AdobeAutoActivation::readDocuments(AdobeApp app, const ScriptableApplication& running,
                                        std::function<void(bool)> done)
{
    // Reporting false keeps the names from being stored, so the documents are looked at again once
    // the index has fonts instead of counting as handled.
    if (!hasLibraryIndex()) {
        return done(false);
    }
    ScriptBridge* bridge = m_bridge.get();
    const qint32 pid = running.pid;
    onQueue([bridge, app, pid] { return AdobeScripts::listDocuments(*bridge, app, pid); },
            [this, app, running, done](AdobeResult<QList<AdobeDocument>> listed) {
                if (!listed.ok()) {
                    logFailure(listed.error(), app, QStringLiteral("reading documents"));
                    return done(false);
                }
                const qint32 pid = running.pid;
                QSet<QString> open;
                for (const AdobeDocument& document : listed.value()) {
                    open.insert(document.key);
                }
                // Forgets closed documents so that they are handled afresh when reopened: handled
                // {a, b} with open {b, c} leaves {b}, and c is then handed over.
                QSet<QString> stillOpen = m_handled.value(pid);
                stillOpen.intersect(open);
                m_handled.insert(pid, stillOpen);
                // Fonts of a document that is no longer open need no more watching for pick-up.
                m_waiting.removeIf([pid, &open](const Waiting& entry) {
                    return entry.pid == pid && !open.contains(entry.document.key);
                });
                handOver(app, running, std::move(listed).value(), 0, true, done);
            });
}

// Takes the documents strictly one after another, calling itself from each one's callback. Once a
// document fails, result stays false to the end, but the rest still get their turn.
void AdobeAutoActivation::handOver(AdobeApp app, const ScriptableApplication& running,
                                   QList<AdobeDocument> documents, qsizetype next, bool result,
                                   std::function<void(bool)> done)
{
    const qint32 pid = running.pid;
    // Documents that were handed over already (an earlier hand-over may have waited) and
    // documents listed twice under one key are skipped.
    while (next < documents.size() && m_handled.value(pid).contains(documents[next].key)) {
        ++next;
    }
    if (next >= documents.size()) {
        return done(result);
    }
    const AdobeDocument document = documents[next];
    // Marked before the waiting begins, so that neither a second entry with this key nor another
    // hand-over starts the same document; a failure takes the mark back.
    m_handled[pid].insert(document.key);
    activateMissingFonts(document, app, running,
                         [this, app, running, documents = std::move(documents), next, result, done,
                          key = document.key](bool activated) mutable {
                             if (!activated) {
                                 const qint32 pid = running.pid;
                                 // Looked up anew because the set may have gone during the wait;
                                 // find, unlike operator[], does not create one again for that
                                 // pid.
                                 const auto it = m_handled.find(pid);
                                 if (it != m_handled.end()) {
                                     it->remove(key);
                                 }
                                 // With A done and B failed, the names are not stored, so the next
                                 // poll lists the documents again, skips A and retries B.
                                 result = false;
                             }
                             handOver(app, running, std::move(documents), next + 1, result, done);
                         });
}

void AdobeAutoActivation::readIllustratorFonts(const QString& name,
                                               const std::optional<QString>& path, qint32 pid,
                                               std::function<void(AdobeResult<Fonts>)> done)
{
    // A saved document is read from its file as last saved, without asking Illustrator.
    if (path) {
        onQueue([path = *path] { return AdobeScripts::xmpFonts(path); },
                [this, done, path = *path](const XMPFonts& fonts) {
                    // Damage is logged but is no error: the fonts that were read are passed on and
                    // the document counts as handled.
                    if (fonts.isDamaged) {
                        logDamagedXMP(path);
                    }
                    done(fonts.fonts);
                });
        return;
    }
    ScriptBridge* bridge = m_bridge.get();
    onQueue(
        [bridge, name, pid] { return AdobeScripts::illustratorDocumentFonts(*bridge, name, pid); },
        [this, done, name](AdobeResult<XMPFonts> fonts) {
            // Passed on without logging, since the callback in activateMissingFonts logs it.
            if (!fonts.ok()) {
                return done(fonts.error());
            }
            if (fonts.value().isDamaged) {
                // A document without a path can only be logged by its name.
                logDamagedXMP(name);
            }
            done(fonts.value().fonts);
        });
}

} // namespace vantyr
