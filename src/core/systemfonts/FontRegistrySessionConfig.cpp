// The fontconfig fragment that lists the folder of the fonts turned on until logout.
#include "systemfonts/FontRegistry.h"

#include "basics/Logging.h"
#include "system/AppPaths.h"
#include "system/FileOperations.h"
#include "system/SafeFiles.h"
#include "system/SetAsideNotices.h"
#include "systemfonts/FontRegistryInternals.h"

#include <QDir>
#include <QFileInfo>

namespace vantyr {

using namespace fontregistry;

namespace {

QString sessionConfigText()
{
    // The folder's path is escaped because a character such as & in it would make the XML
    // unreadable to fontconfig. ensureSessionConfig compares the file with this whole text, so any
    // change to the wording has existing fragments written anew.
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                          "<!-- Written by Vantyr: the fonts it turns on until you log out. -->\n"
                          "<fontconfig>\n"
                          "  <dir>%1</dir>\n"
                          "</fontconfig>\n")
        .arg(FontRegistry::sessionFolder().toHtmlEscaped());
}

// Writes the fragment in place of what is there (a regular file, or a link to one, which keeps
// leading there).
Result<void> writeSessionConfig(const QString& file, const QByteArray& text)
{
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(parentOf(file))) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't create the folder %1").arg(parentOf(file))};
    }
    QString writeError;
    if (!fileops::writeAtomically(file, text, &writeError)) {
        return Error{FontRegistryError::insufficientPermissions,
                     QStringLiteral("Can't write %1: %2").arg(file, writeError)};
    }
    VLOG_INFO(Logger::activation(), "Wrote the fontconfig fragment for temporary fonts: %s",
              qPrintable(file));
    return {};
}

// Sets aside what stands under the fragment's name and is no fragment; what lies where, or
// nothing when it could not be moved.
std::optional<SetAsideNotices::Notice> setAsideSessionConfig(const QString& file,
                                                             const QString& reason)
{
    QString error;
    const std::optional<QString> copy = safefiles::setAsideOwnFile(file, &error);
    if (!copy) {
        VLOG_ERROR(Logger::activation(), "Cannot set aside the fontconfig fragment %s (%s): %s",
                   qPrintable(file), qPrintable(reason), qPrintable(error));
        // Nothing was moved, so callers must not write the fragment: what stands under its name
        // would be lost.
        return std::nullopt;
    }
    VLOG_ERROR(Logger::activation(), "Set aside the fontconfig fragment %s as %s: %s",
               qPrintable(file), qPrintable(QFileInfo(*copy).fileName()), qPrintable(reason));
    return SetAsideNotices::Notice{SetAsideNotices::Kind::fontconfigFragment, file, *copy, reason};
}

} // namespace

QString FontRegistry::sessionConfigFile()
{
    return AppPaths::configHome() + QStringLiteral("/fontconfig/conf.d/60-vantyr.conf");
}

// Safe to call before every session link: a fragment that already says the right thing is left
// untouched. A missing or outdated one is written, and a damaged one is moved away first.
Result<void> FontRegistry::ensureSessionConfig()
{
    const QString file = sessionConfigFile();
    const QByteArray text = sessionConfigText().toUtf8();
    safefiles::OwnFile existing;
    const std::optional<QByteArray> bytes =
        safefiles::readOwnFile(file, sessionConfigSizeLimit, &existing);
    // An optional without a value never equals the text, so a file that could not be read goes on
    // to the steps below.
    if (bytes == text) {
        return {};
    }
    // Put in its place while the program runs: never written through, as at the start, and told
    // as at the start.
    if (existing.state == safefiles::OwnFile::State::damaged) {
        const std::optional<SetAsideNotices::Notice> setAside =
            setAsideSessionConfig(file, existing.reason);
        // Ends before the write. linkFonts then fails every planned path and makes no session
        // link.
        if (!setAside) {
            return Error{
                FontRegistryError::insufficientPermissions,
                QStringLiteral("Can't set aside %1, which is %2").arg(file, existing.reason)};
        }
        SetAsideNotices::shared().record(*setAside);
    }
    return writeSessionConfig(file, text);
}

// Asks only whether the file is damaged; its text is not compared, so an outdated fragment counts
// as readable too.
bool FontRegistry::sessionConfigIsReadable()
{
    safefiles::OwnFile existing;
    safefiles::readOwnFile(sessionConfigFile(), sessionConfigSizeLimit, &existing);
    return existing.state != safefiles::OwnFile::State::damaged;
}

// Repairs a damaged fragment and nothing else: a missing or outdated one is left for
// ensureSessionConfig. Returns a notice only when a file was really moved.
std::optional<SetAsideNotices::Notice> FontRegistry::checkSessionConfig()
{
    const QString file = sessionConfigFile();
    safefiles::OwnFile existing;
    safefiles::readOwnFile(file, sessionConfigSizeLimit, &existing);
    if (existing.state != safefiles::OwnFile::State::damaged) {
        return std::nullopt;
    }
    std::optional<SetAsideNotices::Notice> setAside = setAsideSessionConfig(file, existing.reason);
    if (!setAside) {
        return std::nullopt;
    }
    // A failed write is logged but not returned, since the old file has been moved either way and
    // the notice must still go out. The next ensureSessionConfig tries the write again.
    if (Result<void> written = writeSessionConfig(file, sessionConfigText().toUtf8()); !written) {
        VLOG_ERROR(Logger::activation(), "%s", qPrintable(written.error().message));
    }
    SetAsideNotices::shared().record(*setAside);
    return setAside;
}

} // namespace vantyr
