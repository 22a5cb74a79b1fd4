// Waiting for pick-up: the program is asked whether it now uses the fonts turned on for a
// document; fonts it has not taken up are registered again, at most every 3 seconds, for a minute
// of polls with the program in front.
#include "autoactivation/AdobeAutoActivation.h"

#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"

namespace vantyr {

namespace {

using Answers = QHash<QString, QList<AdobeAutoActivation::Watched>>;

// Returns the fonts for which the test holds, in their old order. An empty result means that the
// document has everything it waited for.
template <typename Missing>
QList<AdobeAutoActivation::Watched> stillMissing(const QList<AdobeAutoActivation::Watched>& fonts,
                                                 Missing isMissing)
{
    QList<AdobeAutoActivation::Watched> missing;
    for (const AdobeAutoActivation::Watched& font : fonts) {
        if (isMissing(font)) {
            missing.append(font);
        }
    }
    return missing;
}

} // namespace

// Makes family names comparable when they differ only in case or spacing: "Minion Pro" and
// "minionpro" both give "minionpro".
QString AdobeAutoActivation::familyKey(const QString& family)
{
    QString key = family.toLower();
    key.removeIf([](QChar c) { return c.isSpace(); });
    return key;
}

// A font is missing only while the document lists it as not installed. One that the document no
// longer lists counts as picked up, so the wait for it ends.
bool AdobeAutoActivation::isStillMissing(const Watched& font,
                                         const QList<AdobeDocumentFont>& documentFonts)
{
    return std::any_of(documentFonts.cbegin(), documentFonts.cend(),
                       [&font](const AdobeDocumentFont& listed) {
                           // The state is optional, and an unknown state differs from false too,
                           // so it does not count as missing.
                           if (listed.isInstalled != false) {
                               return false;
                           }
                           // PostScript names decide alone when both sides have one; family and
                           // style are compared only when either name is empty.
                           if (!font.postScriptName.isEmpty() && !listed.postScriptName.isEmpty()) {
                               return listed.postScriptName == font.postScriptName;
                           }
                           return listed.family == font.family && listed.style == font.style;
                       });
}

// Works from the families Illustrator reports by PostScript name. A name it could not find has no
// row in the reply, so its lookup gives an empty family and the font is still missing.
bool AdobeAutoActivation::isStillMissingInIllustrator(const Watched& font,
                                                      const QHash<QString, QString>& families)
{
    const QString family = families.value(font.postScriptName);
    if (family.isEmpty()) {
        return true;
    }
    // Either sign is enough: the reported family matches the library's, or it has changed since
    // before. If "Foo" was reported earlier and "Foo Pro" is now, the font is picked up whatever
    // the library calls it. Without an earlier family only the first test can succeed.
    const bool pickedUp = familyKey(family) == familyKey(font.libraryFamily) ||
                          (font.familyBefore && family != *font.familyBefore);
    return !pickedUp;
}

// One poll for one process. It picks the entries that are due, asks the program about them and
// hands the answers to applyAnswers. The callback runs on every path, also when nothing waits or
// the request fails.
void AdobeAutoActivation::checkWaiting(AdobeApp app, qint32 pid, Done done)
{
    if (std::none_of(m_waiting.cbegin(), m_waiting.cend(),
                     [pid](const Waiting& entry) { return entry.pid == pid; })) {
        return done();
    }
    const Date now = clock();
    QList<Waiting> due;
    // The counter goes up by one per poll, for paused entries too; it is not measured time, so it
    // matches seconds only if polls come once a second.
    for (Waiting& entry : m_waiting) {
        if (entry.pid != pid) {
            continue;
        }
        ++entry.frontmostSeconds;
        if (!entry.isPaused && now.secondsSince(entry.lastSignal) >= pickUpIntervalSeconds) {
            // A copy, because the waiting list can change before the answer arrives.
            due.append(entry);
        }
    }
    if (due.isEmpty()) {
        return done();
    }
    ScriptBridge* bridge = m_bridge.get();
    if (app == AdobeApp::illustrator) {
        // One request for every due font of the process, each name once.
        QSet<QString> unique;
        for (const Waiting& entry : std::as_const(due)) {
            for (const Watched& font : entry.fonts) {
                unique.insert(font.postScriptName);
            }
        }
        // A set has no fixed order; sorting gives the same request for the same fonts.
        QStringList names(unique.cbegin(), unique.cend());
        names.sort();
        onQueue(
            [bridge, names, pid] { return AdobeScripts::illustratorFamilies(*bridge, names, pid); },
            [this, app, pid, due, now, done](AdobeResult<QHash<QString, QString>> families) {
                // Asked again at the next poll.
                if (!families.ok()) {
                    return done();
                }
                Answers answers;
                for (const Waiting& entry : due) {
                    answers.insert(entry.document.key,
                                   stillMissing(entry.fonts, [&families](const Watched& font) {
                                       return isStillMissingInIllustrator(font, families.value());
                                   }));
                }
                applyAnswers(app, pid, answers, now);
                done();
            });
        return;
    }
    // Shared between the chain of requests that fills it and the final callback that reads it.
    auto answers = std::make_shared<Answers>();
    askInDesign(pid, due, 0, answers, [this, app, pid, answers, now, done] {
        applyAnswers(app, pid, *answers, now);
        done();
    });
}

// InDesign is asked document by document, each request started from the answer to the previous
// one. A failed request adds no answer but does not stop the rest.
void AdobeAutoActivation::askInDesign(qint32 pid, QList<Waiting> due, qsizetype next,
                                      std::shared_ptr<Answers> answers, Done done)
{
    if (next >= due.size()) {
        return done();
    }
    ScriptBridge* bridge = m_bridge.get();
    // Taken before the list is moved into the callback below.
    const QString id = due[next].document.key;
    onQueue([bridge, id, pid] { return AdobeScripts::inDesignDocumentFonts(*bridge, id, pid); },
            [this, pid, due = std::move(due), next, answers,
             done](AdobeResult<QList<AdobeDocumentFont>> fonts) mutable {
                // A document that could not be asked stays due.
                if (fonts.ok()) {
                    const Waiting& entry = due[next];
                    answers->insert(entry.document.key,
                                    stillMissing(entry.fonts, [&fonts](const Watched& font) {
                                        return isStillMissing(font, fonts.value());
                                    }));
                }
                askInDesign(pid, std::move(due), next + 1, answers, done);
            });
}

// Updates the waiting list from the answers. Documents without an answer are left untouched, so
// their last signal stays old and they are due again at the next poll.
void AdobeAutoActivation::applyAnswers(AdobeApp app, qint32 pid, const Answers& answers, Date now)
{
    QList<QUrl> pending;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        // The list may have changed while the program was asked.
        const auto entry = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) {
            return w.pid == pid && w.document.key == it.key();
        });
        if (entry == m_waiting.end()) {
            continue;
        }
        const QList<Watched>& missing = it.value();
        if (missing.isEmpty()) {
            VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): %s %s picked up the fonts",
                      qUtf8Printable(displayName(app)), qUtf8Printable(entry->document.name));
            // The erase ends the use of this iterator; the loop itself runs over the answers, so
            // it can go on.
            m_waiting.erase(entry);
            continue;
        }
        // Narrowed to what is still missing, so fonts already taken up are not registered again
        // for this document.
        entry->fonts = missing;
        if (entry->frontmostSeconds < pickUpPollLimit) {
            // Restarts the interval from the time the poll began, not from when the answer came.
            entry->lastSignal = now;
            for (const Watched& font : missing) {
                // Two documents can wait for the same file; it is registered again once.
                if (!pending.contains(font.url)) {
                    pending.append(font.url);
                }
            }
            continue;
        }
        QStringList files;
        for (const Watched& font : missing) {
            files.append(FileURL::lastPathComponent(font.url));
        }
        // clang-format off
        VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): %s %s hasn't picked up %s in a minute — waiting until it comes to the front again",
                  qUtf8Printable(displayName(app)), qUtf8Printable(entry->document.name),
                  qUtf8Printable(files.join(QStringLiteral(", "))));
        // clang-format on
        entry->isPaused = true;
    }
    // One call after the loop covers all documents of this round.
    if (!pending.isEmpty()) {
        TemporaryActivations::shared().reactivate(pending);
    }
}

} // namespace vantyr
