#pragma once

#include "system/FileOperations.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vantyr {

// The preference store: an INI file in $XDG_CONFIG_HOME/Vantyr/ behind typed getters. Every
// documented key has its default here; a key that was never written reads as that default.
// Safe to use from any thread.
//
// The values live in memory; the file is read when the store opens and written on the next turn
// of the event loop after a change (at once where there is no application object), by sync(), and
// when the application object goes. That is the last write: nothing of the store reads or writes
// the file once the application object is gone (what converts Qt's format is torn down in the exit
// handlers), and the store's own end writes nothing. A write that fails (a read-only folder, a full
// disk) keeps every value in memory; the next change, sync() and the quit try again, and the
// trouble listener hears of it once until a write goes through. Qt's INI format is kept, but
// QSettings never sees the file itself: it would open whatever stands under the name without
// looking (a FIFO waits for good) and rename its new file over whatever a link leads to (a device
// node included). Every read and write looks at the file first, as the data files are looked at
// (system/SafeFiles.h). A file that changed on disk since it was read is read again before a
// write, and the changes made here since go on top of it.
//
// A damaged file is never read as preferences nor written over: one that is no regular file, far
// larger than any preference file, or has content of which Qt can read no setting, is set aside
// beside itself and the store starts from the defaults. Lines that hold bytes no text has (Qt
// writes UTF-8 with every control character escaped) cost only their own values when each of
// them still names its key: the file as it was is set aside, and the store goes on with every
// other value. Otherwise such bytes make the whole file damaged. One that cannot be set aside,
// or that this user may not read, is left as it is, and what is set while the program runs lasts
// until it quits. A file that is a link to a regular file (a set of dotfiles kept elsewhere) stays
// a link: writes go to what it leads to, and damaged contents are copied aside instead of the link
// being moved.
//
// Something that is no regular file put in the file's place while the program runs (a FIFO, a
// device or a link to one, a folder) is set aside at the next read or write, the link itself when
// it is one, and the values the store holds go to a new regular file; the trouble listener hears
// of it.
class Preferences {
public:
    // What was wrong with the file when the store opened it, for the user to be told.
    struct Trouble {
        enum class Kind {
            setAside,
            valuesDropped,
            notSetAside,
            unreadable,
            // Found unfit while the program ran: set aside, and the values the store held were
            // written to a new file.
            replacedWhileRunning,
            // A write failed; the values stay in memory and later writes try again.
            notWritten,
        };
        Kind kind = Kind::setAside;
        QString path;
        // Where the file as it was lies now (setAside, valuesDropped and replacedWhileRunning).
        QString copyPath;
        // The keys whose values could not be read and read as their defaults now
        // (valuesDropped only), in file order.
        QStringList droppedKeys;
        // Why the write failed (notWritten only): the errno (0 when no system call failed) and
        // the text for the log.
        int errorNumber = 0;
        QString error;
    };
    // The largest file read as preferences; the program itself writes a few kilobytes.
    static constexpr qint64 maximumFileSize = 8 * 1024 * 1024;

    static Preferences& shared();

    // The oldest trouble not taken yet: of the file when the store opened it, or found since.
    // Each is given once; nothing when all were taken.
    std::optional<Trouble> takeTrouble();
    // Runs, on the thread that found it and outside the store's lock, whenever trouble is found
    // after the store opened (the trouble of the opening itself is the start's to tell). Empty to
    // stop.
    void setTroubleListener(std::function<void()> listener);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringListValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // The documented default of a key (an invalid QVariant when the key has none).
    static QVariant defaultValue(const QString& key);

    // Changes whenever what the getters return may have changed (a write, a removal, a sync that
    // may have read the file again, a reset): a reader that keeps a value it derived from the
    // store compares this number instead of reading the store again.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

    // Drops the open store so that the next call reads the file under the current XDG paths.
    // The file's path is settled when the store opens (HOME and XDG_CONFIG_HOME do not move
    // while the program runs); a test that moves them calls this.
    // What is waiting to be written is written first.
    void resetForTesting();

private:
    // One change made here since the last write: a value set, or a key removed with its subkeys.
    struct Change {
        QString key;
        std::optional<QVariant> value;
    };

    Preferences() = default;
    // Writes nothing: it runs in the exit handlers, after the last write (see writeAtQuit).
    ~Preferences() = default;
    void openLocked() const;
    void ensureOpenLocked() const
    {
        // Every read comes here (an animation asks whether motion is reduced): the path is worked
        // out only when the store opens.
        if (!m_open) {
            openLocked();
        }
    }
    // Brings the file and the values in step; true when it found new trouble for the listener.
    bool syncLocked();
    void syncFileLocked();
    // Writes the values to the file; false when the write failed (the trouble is queued the first
    // time in a row).
    bool writeLocked();
    // Keeps a change for the next write; a later change of a key makes its earlier ones moot.
    void recordChangeLocked(const QString& key, std::optional<QVariant> value);
    // Writes what a change made now (or a failed write before it) left to write: on the next
    // turn of the event loop where there is an application object, else at once. True when the
    // write found new trouble for the listener.
    bool writeSoonLocked();
    // The last write, as the application object goes.
    void writeAtQuit();
    void notifyTrouble(bool found);
    void flushQueued();
    // What the getters return may have changed.
    void bumpGeneration() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    mutable QMutex m_mutex;
    mutable bool m_open = false;
    mutable QString m_path;
    mutable QMap<QString, QVariant> m_values;
    mutable std::vector<Change> m_changes;
    // False while a file that could not be read or set aside stands there: nothing is written.
    mutable bool m_writable = true;
    mutable fileops::FileStamp m_stamp;
    mutable std::deque<Trouble> m_troubles;
    // The last write failed and the listener heard of it.
    bool m_writeFailing = false;
    bool m_writeQueued = false;
    bool m_postRoutineAdded = false;
    // The application object went: nothing is read or written any more.
    bool m_applicationGone = false;
    std::function<void()> m_troubleListener;
    std::atomic<quint64> m_generation{0};
};

} // namespace vantyr
