#pragma once

#include "fonts/Font.h"
#include "persistence/PersistenceRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace vantyr {

// The fonts this window has turned on, by file, and the saved activations that the start-up
// restore has not turned on again yet. A saved activation is settled (leaves the pending set) as
// soon as its file is turned on or off here; the saves keep the pending ones in the file.
class ActivationState {
public:
    const QHash<QUrl, Font>& fonts() const { return m_fonts; }
    void setFonts(const QHash<QUrl, Font>& fonts) { m_fonts = fonts; }
    // True when the font itself (its file and PostScript name) is the activation of its file.
    bool isActivated(const Font& font) const;
    bool hasFile(const QUrl& file) const { return m_fonts.contains(file); }

    // A font turned on (also by the restore) or a file turned off; either settles its file.
    void turnedOn(const Font& font);
    void turnedOff(const QUrl& file);
    // A file turned off by turning everything off, which settles all files at its end.
    void forget(const QUrl& file) { m_fonts.remove(file); }

    // Paths of saved activations the restore has still to turn on.
    const QSet<QString>& unrestoredPaths() const { return m_unrestoredPaths; }
    void expectRestore(const QString& path) { m_unrestoredPaths.insert(path); }
    void settleAll() { m_unrestoredPaths.clear(); }

    // The start-up restore runs in steps; starting or stopping one makes the steps of an older one
    // stop at their next turn.
    qint64 startRestore() { return ++m_restoreGeneration; }
    void stopRestore() { ++m_restoreGeneration; }
    bool isCurrentRestore(qint64 generation) const { return generation == m_restoreGeneration; }
    qint64 currentRestore() const { return m_restoreGeneration; }
    // A saved activation the restore left for later, its file's source not answering (turning it
    // on reads the file): it stays unrestored, and saved, until the source answers.
    void holdRestore(const Font& font) { m_heldRestores.append(font); }
    // The held ones whose files lie inside `folderPath` (a path without a trailing "/"), which
    // are then no longer held.
    QList<Font> takeHeldRestores(const QString& folderPath);

    // Whether the restore turns the saved fonts off instead of on: when fonts are turned off at
    // quit ("deactivateOnQuit") and the user does not want them back at the next start
    // ("reactivateOnLaunch" stored as false).
    static bool keepsSavedActivationsOff();
    // One record per file to restore, named as the saved records name it (the last record of a
    // path counts); a file without a record gets a bare one.
    static QList<Font> savedFonts(const QList<QUrl>& files, const QList<ActivatedFont>& records);

private:
    QHash<QUrl, Font> m_fonts;
    QSet<QString> m_unrestoredPaths;
    QList<Font> m_heldRestores;
    qint64 m_restoreGeneration = 0;
};

} // namespace vantyr
