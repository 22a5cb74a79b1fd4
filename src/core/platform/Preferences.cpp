#include "platform/Preferences.h"

#include "platform/AppPaths.h"
#include "platform/FileOperations.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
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
bool isText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            return false;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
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

// Reads the file at `path` into `bytes` when it may be read as preferences; a missing file is
// fine. `reason` says what is wrong otherwise, for the log.
FileCheck checkFile(const QString& path, QByteArray* bytes, QString* reason)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        *reason = fileops::errorText(error);
        if (error == ENOENT) {
            return FileCheck::fine;
        }
        return fileops::isPermissionDenied(error) ? FileCheck::unreadable : FileCheck::damaged;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = QStringLiteral("not a regular file");
        return FileCheck::damaged;
    }
    if (st.st_size > Preferences::maximumFileSize) {
        *reason = QStringLiteral("%1 bytes, far more than preferences take").arg(st.st_size);
        return FileCheck::damaged;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        const int error = ::access(name.constData(), R_OK) == 0 ? 0 : errno;
        return fileops::isPermissionDenied(error) ? FileCheck::unreadable : FileCheck::damaged;
    }
    // One byte more than allowed tells a file that grew since the check.
    *bytes = file.read(Preferences::maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return FileCheck::damaged;
    }
    if (bytes->size() > Preferences::maximumFileSize) {
        *reason = QStringLiteral("far more than preferences take");
        return FileCheck::damaged;
    }
    if (!isText(*bytes)) {
        *reason = QStringLiteral("bytes that are no text");
        return FileCheck::damaged;
    }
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
    if (check == FileCheck::fine) {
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
        m_trouble = Trouble{Trouble::Kind::unreadable, path, QString()};
        return std::make_unique<QSettings>(path, sealedFormat());
    }
    VLOG_ERROR(Logger::persistence(), "Preference file %s is damaged: %s", fileName.constData(),
               qUtf8Printable(reason));
    const QString copyPath = fileops::setAsideCopyPath(path);
    QString error;
    if (!fileops::moveItem(path, copyPath, &error)) {
        VLOG_ERROR(Logger::persistence(), "Failed to move corrupted file %s: %s",
                   fileName.constData(), qUtf8Printable(error));
        m_trouble = Trouble{Trouble::Kind::notSetAside, path, QString()};
        return std::make_unique<QSettings>(path, sealedFormat());
    }
    m_trouble = Trouble{Trouble::Kind::setAside, path, copyPath};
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
