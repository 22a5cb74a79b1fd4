#include "platform/Preferences.h"

#include "platform/AppPaths.h"
#include "platform/FileOperations.h"
#include "platform/Logging.h"
#include "platform/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUtf8StringView>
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

// Reads the file at `path` into `bytes` when it may be read as preferences; a missing file is
// fine. `reason` says what is wrong otherwise, for the log.
FileCheck checkFile(const QString& path, QByteArray* bytes, QString* reason)
{
    safefiles::OwnFile checked;
    std::optional<QByteArray> read =
        safefiles::readOwnFile(path, Preferences::maximumFileSize, &checked);
    *reason = checked.reason;
    switch (checked.state) {
    case safefiles::OwnFile::State::missing:
        return FileCheck::fine;
    case safefiles::OwnFile::State::unreadable:
        return FileCheck::unreadable;
    case safefiles::OwnFile::State::damaged:
        return FileCheck::damaged;
    case safefiles::OwnFile::State::fine:
        break;
    }
    *bytes = std::move(*read);
    return FileCheck::fine;
}

// A store that reads nothing from its file and never writes it: what is set stays in memory.
QSettings::Format sealedFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), [](QIODevice&, QSettings::SettingsMap&) { return true; },
        [](QIODevice&, const QSettings::SettingsMap&) { return false; });
    return format;
}

} // namespace

Preferences& Preferences::shared()
{
    static Preferences instance;
    return instance;
}

QSettings& Preferences::settingsLocked() const
{
    // Every read comes here (an animation asks whether motion is reduced): the path is worked
    // out only when the store opens.
    if (!m_settings) {
        m_settings = openLocked();
    }
    return *m_settings;
}

std::unique_ptr<QSettings> Preferences::openLocked() const
{
    const QString path = AppPaths::preferencesFile();
    const QByteArray fileName = QFileInfo(path).fileName().toUtf8();
    QByteArray bytes;
    QString reason;
    FileCheck check = checkFile(path, &bytes, &reason);
    std::optional<Salvage> kept;
    if (check == FileCheck::fine && !isText(bytes)) {
        kept = salvage(bytes);
        if (!kept) {
            check = FileCheck::damaged;
            reason = QStringLiteral("bytes that are no text");
        }
    }
    if (check == FileCheck::fine && !kept) {
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        // Qt reads what it can of a file with a stray line; one of which it reads nothing would
        // be replaced by the next write. Qt parses the lines when they are first asked for, and
        // only then knows of a line it cannot read.
        const bool readsSomething = !settings->allKeys().isEmpty();
        if (readsSomething || settings->status() != QSettings::FormatError || !hasContent(bytes)) {
            return settings;
        }
        check = FileCheck::damaged;
        reason = QStringLiteral("no setting can be read from it");
    }
    if (check == FileCheck::unreadable) {
        VLOG_ERROR(Logger::persistence(), "Cannot read %s, leaving it where it is: %s",
                   fileName.constData(), qUtf8Printable(reason));
        m_trouble = Trouble{Trouble::Kind::unreadable, path, QString(), {}};
        return std::make_unique<QSettings>(path, sealedFormat());
    }
    if (kept) {
        VLOG_ERROR(Logger::persistence(), "Preference file %s has values that are no text: %s",
                   fileName.constData(), qUtf8Printable(kept->droppedKeys.join(u", ")));
    } else {
        VLOG_ERROR(Logger::persistence(), "Preference file %s is damaged: %s", fileName.constData(),
                   qUtf8Printable(reason));
    }
    // The file as it was goes aside whole, the link itself when it is one, before anything is
    // written in its place.
    const QString copyPath = fileops::setAsideCopyPath(path);
    QString error;
    if (!fileops::moveItem(path, copyPath, &error)) {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   fileName.constData(), qUtf8Printable(error));
        m_trouble = Trouble{Trouble::Kind::notSetAside, path, QString(), {}};
        return std::make_unique<QSettings>(path, sealedFormat());
    }
    if (kept && fileops::writeAtomically(path, kept->bytes, &error)) {
        m_trouble = Trouble{Trouble::Kind::valuesDropped, path, copyPath, kept->droppedKeys};
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    if (kept) {
        VLOG_ERROR(Logger::persistence(), "Cannot write the readable part of %s: %s",
                   fileName.constData(), qUtf8Printable(error));
    }
    m_trouble = Trouble{Trouble::Kind::setAside, path, copyPath, {}};
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<Preferences::Trouble> Preferences::takeTrouble()
{
    QMutexLocker lock(&m_mutex);
    settingsLocked();
    return std::exchange(m_trouble, std::nullopt);
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return settingsLocked().contains(key);
}

QVariant Preferences::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings& s = settingsLocked();
    if (s.contains(key)) {
        return s.value(key);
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
    QMutexLocker lock(&m_mutex);
    settingsLocked().setValue(key, value);
    changed();
}

void Preferences::remove(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().remove(key);
    changed();
}

void Preferences::sync()
{
    QMutexLocker lock(&m_mutex);
    settingsLocked().sync();
    changed();
}

QVariant Preferences::defaultValue(const QString& key)
{
    return defaults().value(key);
}

void Preferences::resetForTesting()
{
    QMutexLocker lock(&m_mutex);
    m_settings.reset();
    m_trouble.reset();
    changed();
}

} // namespace vantyr
