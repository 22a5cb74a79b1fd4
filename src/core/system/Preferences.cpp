#include "system/Preferences.h"

#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QUtf8StringView>
#include <cerrno>
#include <utility>

namespace vantyr {

namespace {

const QHash<QString, QVariant>& defaults()
{
    static const QHash<QString, QVariant> table = {
        // Interface language: Russian unless the user picked English.
        {QStringLiteral("appLanguage"), QStringLiteral("ru")},

        // One-time migrations of stored data; a missing flag means "not done yet".
        {QStringLiteral("hasMigratedLegacyFolders"), false},
        {QStringLiteral("hasMigratedToTags"), false},
        // Parser version that wrote fonts_cache.json; the cache is used only when it matches the
        // running parser, so "never written" must differ from every real version.
        {QStringLiteral("Vantyr.fontsCacheParserVersion"), 0},

        // Launch, quit and the menu-bar (system tray) item.
        {QStringLiteral("launchAtLogin"), false},
        {QStringLiteral("showMenuBarIcon"), true},
        {QStringLiteral("deactivateOnQuit"), false},
        {QStringLiteral("reactivateOnLaunch"), true},
        {QStringLiteral("autoBackupOnQuit"), true},

        // Sidebar rows the user can hide.
        {QStringLiteral("showAllFonts"), true},
        {QStringLiteral("showSystemFonts"), true},
        {QStringLiteral("showActivated"), true},
        {QStringLiteral("showRecent"), true},
        {QStringLiteral("showFavorites"), true},
        {QStringLiteral("showTags"), true},
        {QStringLiteral("showFolders"), true},

        // Appearance and previews.
        {QStringLiteral("appTheme"), QStringLiteral("System")},
        {QStringLiteral("defaultViewMode"), QStringLiteral("grid")},
        {QStringLiteral("previewFontSize"), 24.0},
        {QStringLiteral("previewText"), QString()},
        {QStringLiteral("cardSize"), QStringLiteral("Medium")},

        // Main window panes, in points; a width of 0 means the pane is closed.
        {QStringLiteral("sidebarWidth"), 220.0},
        {QStringLiteral("sidebarLastExpandedWidth"), 220.0},
        {QStringLiteral("detailPanelWidth"), 0.0},
        {QStringLiteral("detailPanelLastExpandedWidth"), 350.0},
        // What a double click on the window title does ("None", "Minimize", anything else zooms).
        {QStringLiteral("AppleActionOnDoubleClick"), QStringLiteral("Maximize")},

        // Library sort order. The Google catalogue's "googleSortMode" and "googleSortAscending"
        // have no fixed default here: their reader decides what a missing value means.
        {QStringLiteral("librarySortMode"), QStringLiteral("name")},
        {QStringLiteral("librarySortAscending"), true},

        // Auto-activation and the applications it serves.
        {QStringLiteral("autoActivation"), true},
        {QStringLiteral("autoActivationOtherApps"), true},
        {QStringLiteral("autoActivationDisabledApps"), QStringList()},
        {QStringLiteral("temporaryActivations"), QVariantMap()},
        {QStringLiteral("adobeAutomationPermissions"), QVariantMap()},

        // Update checks: the feed read (HTTPS), whether it is read daily on its own, and when it
        // was read last (seconds since 2001-01-01 UTC). Nothing is read without the user's word.
        {QStringLiteral("updateFeedURL"),
         QStringLiteral("https://vantyr.app/updates/linux/appcast.xml")},
        {QStringLiteral("automaticallyChecksForUpdates"), false},
        {QStringLiteral("lastUpdateCheckDate"), 0.0},

        // "keyboardShortcuts", "keyboardShortcutsCleared" and "listColumnWidths" have no entry:
        // their owners treat a missing key as "use the built-in bindings / widths".
    };
    return table;
}

enum class FileCheck { fine, damaged, unreadable };

// Text as Qt writes it and an editor leaves it: UTF-8 without control characters but tabs and
// line ends.
bool isText(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return false;
        }
    }
    return QUtf8StringView(bytes).isValidUtf8();
}

// Whether the file has lines besides blank ones and comments.
bool hasContent(const QByteArray& bytes)
{
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(';') && !trimmed.startsWith('#')) {
            return true;
        }
    }
    return false;
}

// A file of which only some lines are no text, each of them a setting whose key still reads:
// the file without those lines, and the keys they set (as the store names them: "group/key"
// outside the general section).
struct Salvage {
    QByteArray bytes;
    QStringList droppedKeys;
};

std::optional<Salvage> salvage(const QByteArray& bytes)
{
    Salvage result;
    QString section;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (isText(line)) {
            if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
                section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
            }
            result.bytes += line + '\n';
            continue;
        }
        // A line that names no key (a run of zero bytes left by a crash, random bytes) is no
        // single damaged value: the whole file is damaged.
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals < 0 ? QByteArray() : line.left(equals).trimmed();
        if (key.isEmpty() || key.startsWith('[') || key.startsWith(';') || key.startsWith('#') ||
            !isText(key)) {
            return std::nullopt;
        }
        // Qt writes a "/" of a key as "\\".
        QString name = QString::fromUtf8(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!section.isEmpty() && section != QLatin1String("General")) {
            name = section + QLatin1Char('/') + name;
        }
        if (!result.droppedKeys.contains(name)) {
            result.droppedKeys.append(name);
        }
    }
    result.bytes.chop(1); // the line end the split took from the last line
    return result;
}

// Qt's INI format applied to bytes. QSettings reads and writes a file of its own in a new folder
// only this process knows (made afresh each time, so nothing can stand in it), never the
// preference file: in the temporary folder, or beside the preference file where there is no
// temporary folder to write to.
class IniScratch {
public:
    explicit IniScratch(const QString& preferenceFile)
    {
        const QString beside = QFileInfo(preferenceFile).absolutePath();
        for (const QString& parent : {AppPaths::temporaryDirectory(), beside}) {
            if (parent == beside) {
                QDir().mkpath(beside);
            }
            m_folder.emplace(parent + QStringLiteral("/.vantyr-preferences-XXXXXX"));
            if (m_folder->isValid()) {
                return;
            }
        }
    }
    bool isValid() const { return m_folder && m_folder->isValid(); }
    QString path() const { return m_folder->filePath(QStringLiteral("Vantyr.conf")); }

private:
    std::optional<QTemporaryDir> m_folder;
};

struct ParsedIni {
    QMap<QString, QVariant> values;
    // Qt met a line it could not read.
    bool formatError = false;
};

std::optional<ParsedIni> parseIni(const QByteArray& bytes, const QString& preferenceFile)
{
    const IniScratch scratch(preferenceFile);
    if (!scratch.isValid()) {
        return std::nullopt;
    }
    {
        QFile file(scratch.path());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return std::nullopt;
        }
    }
    const QSettings settings(scratch.path(), QSettings::IniFormat);
    ParsedIni parsed;
    // Qt parses the lines when they are first asked for, and only then knows of a line it cannot
    // read.
    for (const QString& key : settings.allKeys()) {
        parsed.values.insert(key, settings.value(key));
    }
    parsed.formatError = settings.status() == QSettings::FormatError;
    return parsed;
}

std::optional<QByteArray> encodeIni(const QMap<QString, QVariant>& values,
                                    const QString& preferenceFile)
{
    const IniScratch scratch(preferenceFile);
    if (!scratch.isValid()) {
        return std::nullopt;
    }
    {
        QSettings settings(scratch.path(), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return std::nullopt;
        }
    }
    QFile file(scratch.path());
    if (!file.exists()) {
        return QByteArray(); // nothing set: Qt writes no file
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// What the file under the store's name holds, looked at without opening anything that could wait.
struct FileReading {
    enum class State { fine, damaged, salvaged, unreadable };
    State state = State::fine;
    QMap<QString, QVariant> values;
    // salvaged: the file without its lines that are no text, and the keys they set.
    std::optional<Salvage> kept;
    // Why it is damaged or unreadable, for the log.
    QString reason;
    // The file as it stood before it was read: a write that lands while it is read makes the
    // next look differ from it, and the file is read again then.
    fileops::FileStamp stamp;
};

FileReading readPreferenceFile(const QString& path)
{
    FileReading reading;
    reading.stamp = fileops::stampOf(path);
    safefiles::OwnFile checked;
    std::optional<QByteArray> bytes =
        safefiles::readOwnFile(path, Preferences::maximumFileSize, &checked);
    reading.reason = checked.reason;
    switch (checked.state) {
    case safefiles::OwnFile::State::missing:
        return reading;
    case safefiles::OwnFile::State::unreadable:
        reading.state = FileReading::State::unreadable;
        return reading;
    case safefiles::OwnFile::State::damaged:
        reading.state = FileReading::State::damaged;
        return reading;
    case safefiles::OwnFile::State::fine:
        break;
    }
    if (!isText(*bytes)) {
        reading.kept = salvage(*bytes);
        if (!reading.kept) {
            reading.state = FileReading::State::damaged;
            reading.reason = QStringLiteral("bytes that are no text");
            return reading;
        }
        reading.state = FileReading::State::salvaged;
        bytes = reading.kept->bytes;
    }
    std::optional<ParsedIni> parsed = parseIni(*bytes, path);
    if (!parsed) {
        // Nothing is known to be wrong with the file: it is left as it is.
        reading.state = FileReading::State::unreadable;
        reading.reason = QStringLiteral("no temporary file could be made to read it");
        return reading;
    }
    // Qt reads what it can of a file with a stray line; one of which it reads nothing would be
    // replaced by the next write.
    if (parsed->values.isEmpty() && parsed->formatError && hasContent(*bytes)) {
        reading.state = FileReading::State::damaged;
        reading.reason = QStringLiteral("no setting can be read from it");
        reading.kept.reset();
        return reading;
    }
    reading.values = std::move(parsed->values);
    return reading;
}

// Removes `key` and every key below it, as QSettings does.
void removeTree(QMap<QString, QVariant>& values, const QString& key)
{
    values.remove(key);
    const QString prefix = key + QLatin1Char('/');
    for (auto it = values.lowerBound(prefix); it != values.end() && it.key().startsWith(prefix);) {
        it = values.erase(it);
    }
}

} // namespace

Preferences& Preferences::shared()
{
    static Preferences instance;
    return instance;
}

void Preferences::openLocked() const
{
    m_open = true;
    m_path = AppPaths::preferencesFile();
    m_values.clear();
    m_changes.clear();
    m_writable = true;
    const QString& path = m_path;
    const QByteArray fileName = QFileInfo(path).fileName().toUtf8();
    FileReading reading = readPreferenceFile(path);
    switch (reading.state) {
    case FileReading::State::fine:
        m_values = std::move(reading.values);
        m_stamp = reading.stamp;
        return;
    case FileReading::State::unreadable:
        VLOG_ERROR(Logger::persistence(), "Cannot read %s, leaving it where it is: %s",
                   fileName.constData(), qUtf8Printable(reading.reason));
        m_troubles.push_back(Trouble{Trouble::Kind::unreadable, path, QString(), {}});
        m_writable = false;
        return;
    case FileReading::State::salvaged:
        VLOG_ERROR(Logger::persistence(), "Preference file %s has values that are no text: %s",
                   fileName.constData(), qUtf8Printable(reading.kept->droppedKeys.join(u", ")));
        break;
    case FileReading::State::damaged:
        VLOG_ERROR(Logger::persistence(), "Preference file %s is damaged: %s", fileName.constData(),
                   qUtf8Printable(reading.reason));
        break;
    }
    // The file as it was goes aside whole before anything is written in its place: the link
    // itself when it is one, or, for a link to a regular file, a copy of what it leads to.
    const bool keptLink = QFileInfo(path).isSymLink() && QFileInfo(path).isFile();
    QString error;
    const std::optional<QString> copyPath = safefiles::setAsideOwnFile(path, &error);
    if (!copyPath) {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   fileName.constData(), qUtf8Printable(error));
        m_troubles.push_back(Trouble{Trouble::Kind::notSetAside, path, QString(), {}});
        m_writable = false;
        return;
    }
    fileops::FileStamp written;
    if (reading.state == FileReading::State::salvaged) {
        if (fileops::writeAtomically(path, reading.kept->bytes, &error, nullptr, &written)) {
            m_values = std::move(reading.values);
            m_stamp = written;
            m_troubles.push_back(
                Trouble{Trouble::Kind::valuesDropped, path, *copyPath, reading.kept->droppedKeys});
            return;
        }
        VLOG_ERROR(Logger::persistence(), "Cannot write the readable part of %s: %s",
                   fileName.constData(), qUtf8Printable(error));
    }
    if (keptLink && !fileops::writeAtomically(path, QByteArray(), &error, nullptr, &written)) {
        // What the link leads to still holds the damage: the next write tries again.
        VLOG_ERROR(Logger::persistence(), "Cannot empty %s: %s", fileName.constData(),
                   qUtf8Printable(error));
    }
    m_stamp = written.exists ? written : fileops::stampOf(path);
    m_troubles.push_back(Trouble{Trouble::Kind::setAside, path, *copyPath, {}});
}

bool Preferences::writeLocked()
{
    const QByteArray fileName = QFileInfo(m_path).fileName().toUtf8();
    const std::optional<QByteArray> bytes = encodeIni(m_values, m_path);
    QString error;
    int errorNumber = 0;
    fileops::FileStamp written;
    if (!bytes) {
        error = QStringLiteral("no temporary file could be made to write it");
    } else if (fileops::makeFolders(QFileInfo(m_path).absolutePath(), &error, &errorNumber) &&
               fileops::writeAtomically(m_path, *bytes, &error, &errorNumber, &written)) {
        // The stamp of the file written, not of whatever stands under the name by now.
        m_stamp = written;
        m_changes.clear();
        m_writeFailing = false;
        return true;
    }
    VLOG_ERROR(Logger::persistence(), "Cannot write %s: %s", fileName.constData(),
               qUtf8Printable(error));
    if (!m_writeFailing) {
        m_writeFailing = true;
        Trouble trouble{Trouble::Kind::notWritten, m_path, QString(), {}};
        trouble.errorNumber = errorNumber;
        trouble.error = error;
        m_troubles.push_back(std::move(trouble));
    }
    return false;
}

bool Preferences::syncLocked()
{
    const std::size_t known = m_troubles.size();
    syncFileLocked();
    return m_troubles.size() > known;
}

void Preferences::syncFileLocked()
{
    ensureOpenLocked();
    if (!m_writable) {
        // What is set lasts until the program quits.
        m_changes.clear();
        return;
    }
    const fileops::FileStamp now = fileops::stampOf(m_path);
    // A file that went (or a link that leads nowhere now) takes nothing from what is held here.
    if (now == m_stamp || !now.exists) {
        if (!m_changes.empty()) {
            writeLocked();
        }
        return;
    }
    // Someone changed the file since it was read or written: it is looked at as at the start.
    const QByteArray fileName = QFileInfo(m_path).fileName().toUtf8();
    FileReading reading = readPreferenceFile(m_path);
    if (reading.state == FileReading::State::fine) {
        // Qt's rule: what was changed here since goes on top of what the file says now.
        m_values = std::move(reading.values);
        for (const Change& change : m_changes) {
            if (change.value) {
                m_values.insert(change.key, *change.value);
            } else {
                removeTree(m_values, change.key);
            }
        }
        bumpGeneration();
        if (!m_changes.empty()) {
            writeLocked();
        } else {
            m_stamp = reading.stamp;
        }
        return;
    }
    if (reading.state == FileReading::State::unreadable) {
        VLOG_ERROR(Logger::persistence(), "Cannot read %s, leaving it where it is: %s",
                   fileName.constData(), qUtf8Printable(reading.reason));
        m_writable = false;
        m_changes.clear();
        m_troubles.push_back(Trouble{Trouble::Kind::unreadable, m_path, QString(), {}});
        return;
    }
    VLOG_ERROR(Logger::persistence(), "Preference file %s was replaced by one that is unfit: %s",
               fileName.constData(), qUtf8Printable(reading.reason));
    QString error;
    const std::optional<QString> copyPath = safefiles::setAsideOwnFile(m_path, &error);
    if (!copyPath) {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   fileName.constData(), qUtf8Printable(error));
        m_writable = false;
        m_changes.clear();
        m_troubles.push_back(Trouble{Trouble::Kind::notSetAside, m_path, QString(), {}});
        return;
    }
    m_troubles.push_back(Trouble{Trouble::Kind::replacedWhileRunning, m_path, *copyPath, {}});
    // The values held here go to a new regular file (through the link, when one to a regular
    // file stays).
    writeLocked();
}

bool Preferences::writeSoonLocked()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Once the application object has gone, what is left stays in memory.
        return !m_applicationGone && syncLocked();
    }
    m_applicationGone = false;
    if (!m_postRoutineAdded) {
        // The last changes of a run are written when the application object goes, as QSettings
        // wrote them when it went.
        m_postRoutineAdded = true;
        qAddPostRoutine([] { Preferences::shared().writeAtQuit(); });
    }
    if (m_writeQueued) {
        return false;
    }
    // One write for every change of one turn of the event loop, as QSettings did.
    m_writeQueued = true;
    QMetaObject::invokeMethod(
        app, [this] { flushQueued(); }, Qt::QueuedConnection);
    return false;
}

void Preferences::writeAtQuit()
{
    QMutexLocker lock(&m_mutex);
    // A write still queued goes with the application object; a later one asks anew.
    m_writeQueued = false;
    m_postRoutineAdded = false;
    if (m_open && !m_changes.empty()) {
        // Trouble found now is only logged: no window is left to tell it.
        syncLocked();
    }
    m_applicationGone = true;
}

void Preferences::flushQueued()
{
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        m_writeQueued = false;
        if (m_open && !m_changes.empty()) {
            found = syncLocked();
        }
    }
    notifyTrouble(found);
}

void Preferences::notifyTrouble(bool found)
{
    if (!found) {
        return;
    }
    std::function<void()> listener;
    {
        QMutexLocker lock(&m_mutex);
        listener = m_troubleListener;
    }
    if (listener) {
        listener();
    }
}

void Preferences::setTroubleListener(std::function<void()> listener)
{
    QMutexLocker lock(&m_mutex);
    m_troubleListener = std::move(listener);
}

std::optional<Preferences::Trouble> Preferences::takeTrouble()
{
    QMutexLocker lock(&m_mutex);
    ensureOpenLocked();
    if (m_troubles.empty()) {
        return std::nullopt;
    }
    Trouble trouble = std::move(m_troubles.front());
    m_troubles.pop_front();
    return trouble;
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    ensureOpenLocked();
    return m_values.contains(key);
}

QVariant Preferences::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    ensureOpenLocked();
    const auto it = m_values.constFind(key);
    if (it != m_values.cend()) {
        return *it;
    }
    return defaultValue(key);
}

bool Preferences::boolValue(const QString& key) const
{
    return value(key).toBool();
}

int Preferences::intValue(const QString& key) const
{
    return value(key).toInt();
}

double Preferences::doubleValue(const QString& key) const
{
    return value(key).toDouble();
}

QString Preferences::stringValue(const QString& key) const
{
    return value(key).toString();
}

QStringList Preferences::stringListValue(const QString& key) const
{
    return value(key).toStringList();
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        ensureOpenLocked();
        m_values.insert(key, value);
        recordChangeLocked(key, value);
        bumpGeneration();
        found = writeSoonLocked();
    }
    notifyTrouble(found);
}

void Preferences::remove(const QString& key)
{
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        ensureOpenLocked();
        removeTree(m_values, key);
        recordChangeLocked(key, std::nullopt);
        bumpGeneration();
        found = writeSoonLocked();
    }
    notifyTrouble(found);
}

void Preferences::sync()
{
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_applicationGone) {
            return;
        }
        found = syncLocked();
        bumpGeneration();
    }
    notifyTrouble(found);
}

void Preferences::recordChangeLocked(const QString& key, std::optional<QVariant> value)
{
    // While writes fail, changes gather here: a slider dragged for long leaves one, not one per
    // step. An earlier removal stays before a later value of its key, as it also took the key's
    // subkeys away; a later removal makes every earlier change of the key and below moot.
    const QString below = key + QLatin1Char('/');
    std::erase_if(m_changes, [&](const Change& earlier) {
        if (value) {
            return earlier.key == key && earlier.value.has_value();
        }
        return earlier.key == key || earlier.key.startsWith(below);
    });
    m_changes.push_back({key, std::move(value)});
}

QVariant Preferences::defaultValue(const QString& key)
{
    return defaults().value(key);
}

void Preferences::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    if (m_open && !m_changes.empty()) {
        syncLocked();
    }
    m_open = false;
    m_values.clear();
    m_changes.clear();
    m_stamp = {};
    m_troubles.clear();
    m_writeFailing = false;
    bumpGeneration();
}

} // namespace vantyr
