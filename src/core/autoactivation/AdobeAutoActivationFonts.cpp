// One document's missing fonts: looked up in the library, turned on until logout for the
// program that needs them, and put on the waiting list; and the test for fonts that are on
// already from files outside the library.
#include "autoactivation/AdobeAutoActivation.h"

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "system/RunningApplication.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>

namespace vantyr {

namespace {

using Pair = QPair<AdobeDocumentFont, AutoActivationIndex::Entry>;

// How a font the library lacks is named in the log.
QString logName(const AdobeDocumentFont& font)
{
    // Fonts can arrive without a PostScript name; such a font is logged by family and style, so
    // "Garamond" and "Bold" give "Garamond Bold".
    if (!font.postScriptName.isEmpty()) {
        return font.postScriptName;
    }
    return font.family + QLatin1Char(' ') + font.style;
}

} // namespace

// What one document's pass carries from classify through decide to turnOn. Each waiting callback
// holds the shared pointer, so the pass lives until its last step ends. Every path calls done
// once: false when the fonts could not be read, which makes handOver forget the document, and true
// otherwise, even if no font was turned on.
struct AdobeAutoActivation::Pass {
    AdobeDocument document;
    AdobeApp app = AdobeApp::illustrator;
    ScriptableApplication running;
    std::function<void(bool)> done;

    QStringList notInLibrary;
    // Found in the library, not on yet: turned on unless on from elsewhere meanwhile.
    QList<Pair> candidates;
    QList<Pair> toTurnOn;
    // Fonts that go into the document's waiting entry: those just turned on, and those the
    // temporary list held already while the document still called them missing.
    QList<Pair> toWatch;
    QStringList turnedOn;
    // Filled for Illustrator only, and left empty when its answer fails.
    QHash<QString, QString> familiesBefore;
    // Stays unset when no candidate has a PostScript name, since isAlreadyOnOutside then returns
    // before it needs the set.
    std::optional<AvailableFonts> availableNames;
};

void AdobeAutoActivation::activateMissingFonts(const AdobeDocument& document, AdobeApp app,
                                               const ScriptableApplication& running,
                                               std::function<void(bool)> done)
{
    auto pass = std::make_shared<Pass>();
    // Document and program are copied because the caller's references need not last until the
    // queued answers arrive.
    pass->document = document;
    pass->app = app;
    pass->running = running;
    pass->done = std::move(done);
    // Shared by both programs' branches. A failed read ends the pass with false, so the document
    // is tried again at a later poll.
    const auto read = [this, pass](AdobeResult<Fonts> fonts) {
        if (!fonts.ok()) {
            logFailure(fonts.error(), pass->app, QStringLiteral("reading fonts"));
            return pass->done(false);
        }
        classify(pass, fonts.value());
    };
    if (app == AdobeApp::illustrator) {
        readIllustratorFonts(document.name, document.path, running.pid, read);
        return;
    }
    ScriptBridge* bridge = m_bridge.get();
    // The work runs on the queue's thread, so it captures the bridge and plain copies and touches
    // none of the watcher's main-thread state.
    onQueue([bridge, id = document.key,
             pid = running.pid] { return AdobeScripts::inDesignDocumentFonts(*bridge, id, pid); },
            read);
}

// Sorts the document's fonts without turning any on: not in the library, on already through the
// temporary list, on by other means, or a candidate for decide.
void AdobeAutoActivation::classify(const std::shared_ptr<Pass>& pass, const Fonts& fonts)
{
    AutoActivationService& service = AutoActivationService::shared();
    TemporaryActivations& temporary = TemporaryActivations::shared();
    const QString holder = bundleID(pass->app);
    for (const AdobeDocumentFont& font : fonts) {
        const std::optional<AutoActivationIndex::Entry> entry = service.findLibraryEntry(font);
        if (!entry) {
            // Only a font the document marks as not installed is worth a log line; one the library
            // lacks but the program has is no loss.
            if (font.isInstalled == false) {
                pass->notInLibrary.append(logName(font));
            }
            continue;
        }
        const QString path = FileURL::path(entry->url);
        const auto held = temporary.list.apps.constFind(path);
        if (held != temporary.list.apps.constEnd()) {
            // The file is on already, so this program is only added as a further holder; the list
            // is saved just when that changes it.
            if (!held->contains(holder)) {
                temporary.list.add(path, holder);
                temporary.save();
            }
            // On, yet the document still lists it as missing: the program has not taken it up, so
            // it is watched without being registered again.
            if (font.isInstalled == false) {
                pass->toWatch.append({font, *entry});
            }
            continue;
        }
        // Nothing is left to do for a font the program has or the user has activated, and it gets
        // no holder either.
        if (font.isInstalled == true ||
            FontActivationService::shared().activatedFonts().contains(entry->url)) {
            continue;
        }
        pass->candidates.append({font, *entry});
    }
    // Without candidates this is false too, and decide still runs at once to log the fonts not in
    // the library and to finish the pass.
    const bool needsAvailableNames =
        std::any_of(pass->candidates.cbegin(), pass->candidates.cend(),
                    [](const Pair& pair) { return !pair.first.postScriptName.isEmpty(); });
    if (!needsAvailableNames) {
        return decide(pass);
    }
    // Reading every font fontconfig knows takes a moment: not on the main thread.
    onQueue([] { return AvailableFonts::read(); },
            [this, pass](AvailableFonts available) {
                pass->availableNames = std::move(available);
                decide(pass);
            });
}

void AdobeAutoActivation::decide(const std::shared_ptr<Pass>& pass)
{
    for (const Pair& pair : std::as_const(pass->candidates)) {
        // The user may have turned the file on for good while the fonts were read.
        if (FontActivationService::shared().activatedFonts().contains(pair.second.url)) {
            continue;
        }
        if (isAlreadyOnOutside(pair.first.postScriptName, pair.second, pass->availableNames)) {
            continue;
        }
        pass->toTurnOn.append(pair);
    }
    if (!pass->notInLibrary.isEmpty()) {
        VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): %s %s → not in library: %s",
                  qUtf8Printable(displayName(pass->app)), qUtf8Printable(pass->document.name),
                  qUtf8Printable(pass->notInLibrary.join(QStringLiteral(", "))));
    }
    // toWatch alone is reason enough to go on: fonts that were on before this pass still need a
    // waiting entry.
    if (pass->toTurnOn.isEmpty() && pass->toWatch.isEmpty()) {
        return pass->done(true);
    }
    if (pass->app != AdobeApp::illustrator) {
        return turnOn(pass);
    }
    // What Illustrator calls these names now tells later whether it has taken the fonts up.
    QStringList names;
    // Fonts in toWatch at this point are left out: they are on already, so it is too late to learn
    // their family from before.
    for (const Pair& pair : std::as_const(pass->toTurnOn)) {
        names.append(pair.first.postScriptName);
    }
    ScriptBridge* bridge = m_bridge.get();
    onQueue(
        [bridge, names, pid = pass->running.pid] {
            return AdobeScripts::illustratorFamilies(*bridge, names, pid);
        },
        [this, pass](AdobeResult<QHash<QString, QString>> families) {
            // A failed answer does not stop the pass; the fonts are turned on all the same, only
            // without a family to compare with later.
            if (families.ok()) {
                pass->familiesBefore = families.value();
            }
            turnOn(pass);
        });
}

// Runs on the main thread without a wait, so the temporary list cannot change under the loop
// except through the loop itself.
void AdobeAutoActivation::turnOn(const std::shared_ptr<Pass>& pass)
{
    TemporaryActivations& temporary = TemporaryActivations::shared();
    const QString holder = bundleID(pass->app);
    const qint32 pid = pass->running.pid;
    {
        // The block bounds the batch: it spans all registrations and ends before the waiting entry
        // is made.
        FontRegistry::Batch batch;
        for (const Pair& pair : std::as_const(pass->toTurnOn)) {
            const AutoActivationIndex::Entry& entry = pair.second;
            const QString path = FileURL::path(entry.url);
            const QString fileName = FileURL::lastPathComponent(entry.url);
            // Another face of the same collection file, or listed while Illustrator answered.
            if (temporary.list.apps.contains(path)) {
                temporary.list.add(path, holder);
                temporary.save();
                // When Regular and Bold come from one collection file, Regular registers it and
                // Bold lands here: watched, but neither registered nor recorded a second time.
                pass->toWatch.append(pair);
                continue;
            }
            FontActivationService::stripQuarantine(entry.url);
            FontActivationService::shared().unregisterPreview(entry.url);
            const SessionFontRegistrar::Result result =
                temporary.registrar().registerFont(entry.url);
            switch (result.kind) {
            case SessionFontRegistrar::Result::registered: {
                // Listed and saved after each success, not once after the loop: the next face of
                // the same file must find the path, and the stored list then names each file as
                // soon as it is on.
                temporary.list.add(path, holder);
                temporary.save();
                pass->turnedOn.append(fileName);
                RunningApplication process;
                process.pid = pid;
                AutoActivationService::shared().recordAdobeEvent(entry, pass->app, process);
                pass->toWatch.append(pair);
                break;
            }
            // Neither listed nor watched: a file that something else turned on must not be turned
            // off when this program quits.
            case SessionFontRegistrar::Result::alreadyRegistered:
                VLOG_INFO(Logger::activation(),
                          "Auto-activation (Adobe): %s is already on outside Vantyr",
                          qUtf8Printable(fileName));
                break;
            // One failure does not end the loop. The pass still reports true, so the document
            // counts as handled and this font is not tried again at each poll.
            case SessionFontRegistrar::Result::failed:
                VLOG_ERROR(Logger::activation(),
                           "Auto-activation (Adobe): couldn't turn on %s, code %ld",
                           qUtf8Printable(fileName), long(result.code));
                break;
            }
        }
    }
    if (!pass->turnedOn.isEmpty()) {
        VLOG_INFO(Logger::activation(), "Auto-activation (Adobe): %s %s → %s",
                  qUtf8Printable(displayName(pass->app)), qUtf8Printable(pass->document.name),
                  qUtf8Printable(pass->turnedOn.join(QStringLiteral(", "))));
    }
    if (pass->toWatch.isEmpty()) {
        return pass->done(true);
    }
    const QString key = pass->document.key;
    // Keeps at most one waiting entry per process and document; the new one replaces the old with
    // its counters.
    m_waiting.removeIf([pid, &key](const Waiting& entry) {
        return entry.pid == pid && entry.document.key == key;
    });
    Waiting waiting;
    waiting.app = pass->app;
    waiting.pid = pid;
    waiting.document = pass->document;
    // familyBefore stays empty for InDesign, after a failed families request, and for a name
    // missing from Illustrator's answer.
    for (const auto& [font, entry] : std::as_const(pass->toWatch)) {
        const auto before = pass->familiesBefore.constFind(font.postScriptName);
        waiting.fonts.append({font.postScriptName, font.family, font.style, entry.url, entry.family,
                              before != pass->familiesBefore.constEnd()
                                  ? std::optional<QString>(*before)
                                  : std::nullopt});
    }
    // The pick-up interval counts from here, while frontmostSeconds and isPaused start from their
    // defaults of 0 and false.
    waiting.lastSignal = clock();
    m_waiting.append(std::move(waiting));
    pass->done(true);
}

QString AdobeAutoActivation::comparisonPath(const QString& path)
{
    // Works on the text alone, without reading the disk: "/Fonts/a/../B.otf" becomes
    // "/Fonts/B.otf", and an "e" followed by a combining accent becomes the single "é". Symbolic
    // links are not resolved.
    return QDir::cleanPath(path).normalized(QString::NormalizationForm_C);
}

bool AdobeAutoActivation::isAlreadyOnOutside(const QString& postScriptName,
                                             const AutoActivationIndex::Entry& entry,
                                             std::optional<AvailableFonts>& available)
{
    // Without a name there is nothing to look up, so the font counts as not on and the costly read
    // is spared.
    if (postScriptName.isEmpty()) {
        return false;
    }
    if (!available) {
        available = AvailableFonts::read();
    }
    if (!available->contains(postScriptName)) {
        return false;
    }
    const QString mine = comparisonPath(FileURL::path(entry.url));
    const QStringList files = available->files(postScriptName);
    // One foreign file is enough. With the library's file at /L/A.otf, the list [/L/A.otf] gives
    // false and [/L/A.otf, /S/A.otf] gives true. An entry without a path counts as foreign,
    // because it cannot be matched to the library's file.
    return std::any_of(files.cbegin(), files.cend(), [&mine](const QString& file) {
        return file.isEmpty() || comparisonPath(file) != mine;
    });
}

} // namespace vantyr
