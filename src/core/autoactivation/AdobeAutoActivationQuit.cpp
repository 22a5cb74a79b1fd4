// An Adobe program quit: the temporary fonts no program holds any more go off, unless the
// other Adobe program, running, uses them in an open document; it then holds them instead.
#include "autoactivation/AdobeAutoActivation.h"

#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "systemfonts/FontRegistry.h"

namespace vantyr {

// Asks every Adobe app except the one that quit. The set of kept paths is shared, because it is
// filled in callbacks that run after this call has returned.
void AdobeAutoActivation::releaseTemporaryFonts(QList<QUrl> candidates, AdobeApp quitApp)
{
    QList<AdobeApp> others;
    for (const AdobeApp app : allAdobeApps()) {
        if (app != quitApp) {
            others.append(app);
        }
    }
    releaseFor(std::move(others), std::move(candidates), quitApp,
               std::make_shared<QSet<QString>>());
}

// Each call takes one app off the list and calls itself again once that app's answer is in, so the
// apps are asked one after another. Only the call that finds the list empty turns fonts off. With
// candidates A and B, and B in use elsewhere, the kept paths end as B and only A is released.
void AdobeAutoActivation::releaseFor(QList<AdobeApp> others, QList<QUrl> candidates,
                                     AdobeApp quitApp, std::shared_ptr<QSet<QString>> keptPaths)
{
    if (others.isEmpty()) {
        QList<QUrl> release;
        for (const QUrl& url : std::as_const(candidates)) {
            if (!keptPaths->contains(FileURL::path(url))) {
                release.append(url);
            }
        }
        {
            // The inner block ends the batch before the log line and the signal, so listeners run
            // with no batch open here.
            FontRegistry::Batch batch;
            TemporaryActivations::shared().turnOff(release);
        }
        if (!keptPaths->isEmpty()) {
            VLOG_INFO(Logger::activation(),
                      "Auto-activation (Adobe): %s quit, %ld temporary fonts kept for another "
                      "Adobe app",
                      qUtf8Printable(displayName(quitApp)), long(keptPaths->size()));
        }
        // Sent even when nothing was released, so a listener can rely on it as the end of the run.
        Q_EMIT releaseFinished();
        return;
    }
    const AdobeApp other = others.takeFirst();
    const std::optional<ScriptableApplication> running = runningApplication(other);
    // A program that is not running has no open documents, so it is passed over and keeps nothing
    // on.
    if (!running) {
        return releaseFor(std::move(others), std::move(candidates), quitApp, keptPaths);
    }
    fontsInUse(other, running->pid, candidates,
               [this, others, candidates, quitApp, keptPaths,
                other](const std::optional<QSet<QString>>& answer) {
                   QSet<QString> inUse;
                   // An empty set and no answer differ: the first means that no candidate is in
                   // use, the second keeps all of them.
                   if (answer) {
                       inUse = *answer;
                   } else {
                       // Whether it uses them cannot be told: they stay on for it.
                       for (const QUrl& url : candidates) {
                           inUse.insert(FileURL::path(url));
                       }
                   }
                   TemporaryActivations& temporary = TemporaryActivations::shared();
                   const QString holder = bundleID(other);
                   for (const QUrl& url : candidates) {
                       const QString path = FileURL::path(url);
                       if (!inUse.contains(path)) {
                           continue;
                       }
                       // Turned on for good meanwhile: not taken back into the list.
                       const auto held = temporary.list.apps.constFind(path);
                       // A path that is gone from the list is not added again, yet it still counts
                       // as kept below and so is not turned off.
                       if (held != temporary.list.apps.constEnd() && !held->contains(holder)) {
                           temporary.list.add(path, holder);
                           temporary.save();
                       }
                   }
                   keptPaths->unite(inUse);
                   releaseFor(others, candidates, quitApp, keptPaths);
               });
}

// Asks in three steps, each started from the answer to the one before: permission, open documents,
// then the fonts of each document. Every early exit passes no value, which the caller takes as
// "cannot be told".
void AdobeAutoActivation::fontsInUse(AdobeApp app, qint32 pid, const QList<QUrl>& candidates,
                                     std::function<void(std::optional<QSet<QString>>)> done)
{
    if (!hasLibraryIndex()) {
        return done(std::nullopt);
    }
    // Paths are compared instead of URLs, the same key that the caller looks up in the answer.
    auto wanted = std::make_shared<QSet<QString>>();
    for (const QUrl& url : candidates) {
        wanted->insert(FileURL::path(url));
    }
    ScriptBridge* bridge = m_bridge.get();
    onQueue([bridge, pid] { return AdobeScripts::determinePermission(*bridge, pid, false); },
            [this, app, pid, wanted, done, bridge](AutomationPermission permission) {
                // Never a prompt here, and the answer is not recorded.
                if (permission != AutomationPermission::granted) {
                    return done(std::nullopt);
                }
                onQueue(
                    [bridge, app, pid] { return AdobeScripts::listDocuments(*bridge, app, pid); },
                    [this, app, pid, wanted, done](AdobeResult<QList<AdobeDocument>> listed) {
                        if (!listed.ok()) {
                            logFailure(listed.error(), app,
                                       QStringLiteral("checking fonts in use"));
                            return done(std::nullopt);
                        }
                        fontsInDocuments(app, pid, std::move(listed).value(), 0, wanted,
                                         std::make_shared<QSet<QString>>(), done);
                    });
            });
}

// Reads one document per call and moves on by index, collecting matches in the shared set. A
// single unreadable document discards the partial result, since a font missing from it could not
// be ruled out.
void AdobeAutoActivation::fontsInDocuments(AdobeApp app, qint32 pid, QList<AdobeDocument> documents,
                                           qsizetype next, std::shared_ptr<QSet<QString>> wanted,
                                           std::shared_ptr<QSet<QString>> found,
                                           std::function<void(std::optional<QSet<QString>>)> done)
{
    // Also reached at once when no document is open; the answer is then an empty set, not a
    // missing one.
    if (next >= documents.size()) {
        return done(*found);
    }
    // Copied out first, because the list is moved into the callback just below and the name and
    // key are still needed after that.
    const AdobeDocument document = documents[next];
    const auto take = [this, app, pid, documents = std::move(documents), next, wanted, found,
                       done](AdobeResult<Fonts> fonts) {
        if (!fonts.ok()) {
            logFailure(fonts.error(), app, QStringLiteral("checking fonts in use"));
            return done(std::nullopt);
        }
        AutoActivationService& service = AutoActivationService::shared();
        for (const AdobeDocumentFont& font : fonts.value()) {
            // A document names fonts, not files, so each one is resolved to its library entry, and
            // it counts only if that entry's file is among the candidates.
            const std::optional<AutoActivationIndex::Entry> entry = service.findLibraryEntry(font);
            if (entry && wanted->contains(FileURL::path(entry->url))) {
                found->insert(FileURL::path(entry->url));
            }
        }
        fontsInDocuments(app, pid, documents, next + 1, wanted, found, done);
    };
    if (app == AdobeApp::illustrator) {
        readIllustratorFonts(document.name, document.path, pid, take);
        return;
    }
    ScriptBridge* bridge = m_bridge.get();
    // InDesign documents are addressed by the id held in the key; Illustrator documents above go
    // by name and path.
    onQueue([bridge, id = document.key,
             pid] { return AdobeScripts::inDesignDocumentFonts(*bridge, id, pid); },
            take);
}

} // namespace vantyr
