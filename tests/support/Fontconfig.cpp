/*
 * Answers what fontconfig tells a program started now, and lets permission bits bind a thread
 * running as root. Font questions go through a new fc-list process whose output is parsed into
 * records, and the family and file checks are built on that list. The cache check asks the
 * fontconfig library in this process instead. The permission guard works through the kernel's
 * capability calls: its constructor saves and clears, its destructor puts back.
 */
#include "support/Fontconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fontconfig/fontconfig.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantyr::testing {

namespace {

// The system's configuration with the user's cache folder first: fc-list writes the caches it has
// to build into the first writable cache folder, which for root would be the system's.
QString configKeepingCachesInHome()
{
    FcChar8* systemFile = FcConfigFilename(nullptr);
    // Copied into a QString before the next line frees fontconfig's own string.
    const QString system = QFile::decodeName(reinterpret_cast<const char*>(systemFile));
    FcStrFree(systemFile);
    const QString file = qEnvironmentVariable("HOME") + QStringLiteral("/.fc-list-test.conf");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        out.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                 "<cachedir prefix=\"xdg\">fontconfig</cachedir>\n"
                                 "<include>%1</include>\n</fontconfig>\n")
                      .arg(system.toHtmlEscaped())
                      .toUtf8());
    }
    return file;
}

} // namespace

QList<ListedFont> freshFontconfigList()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set only for the child process; this process's own environment stays as it is.
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), configKeepingCachesInHome());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("fc-list"),
                  {QStringLiteral("--format"), QStringLiteral("%{family[0]}\\t%{file}\\n")});
    // A process that cannot start or runs past 60 seconds gives an empty list, the same as one
    // that lists no fonts.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    QList<ListedFont> fonts;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // Splitting at newlines leaves an empty piece after the last one; having no tab, it is
        // skipped here.
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) {
            continue;
        }
        ListedFont font;
        font.family = QString::fromUtf8(line.left(tab));
        font.file = QFile::decodeName(line.mid(tab + 1));
        font.resolvedFile = QFileInfo(font.file).canonicalFilePath();
        fonts.append(font);
    }
    return fonts;
}

QStringList freshFontconfigFamilies()
{
    QStringList families;
    for (const ListedFont& font : freshFontconfigList()) {
        families.append(font.family);
    }
    return families;
}

bool freshFontconfigSeesFile(const QString& path)
{
    // Both sides are compared with links resolved, so a link and its target count as the same
    // file.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const ListedFont& font : freshFontconfigList()) {
        if (font.resolvedFile == wanted) {
            return true;
        }
    }
    return false;
}

bool hasCurrentFontconfigCache(const QString& folder)
{
    FcConfig* config = FcInitLoadConfig();
    if (!config) {
        return false;
    }
    const QByteArray dir = QFile::encodeName(folder);
    // Gives null when the folder has no cache or its cache is out of date, so a non-null result is
    // the whole answer.
    FcCache* cache =
        FcDirCacheLoad(reinterpret_cast<const FcChar8*>(dir.constData()), config, nullptr);
    const bool current = cache != nullptr;
    if (cache) {
        FcDirCacheUnload(cache);
    }
    FcConfigDestroy(config);
    return current;
}

namespace {
// These capabilities are numbered 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies wholly in the
// first of the two 32-bit words.
constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
}

PermissionBitsApply::PermissionBitsApply()
{
    if (::geteuid() != 0) {
        return;
    }
    // Process id 0 means the calling thread, so the guard must end on the thread that created it.
    // Version 3 of the interface fills two data entries, hence the arrays of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    // Only the effective set is cleared. The permitted set keeps the capabilities, which is what
    // allows the destructor to raise them again.
    data[0].effective &= ~kOverrides;
    m_dropped = ::syscall(SYS_capset, &header, data) == 0;
}

PermissionBitsApply::~PermissionBitsApply()
{
    if (!m_dropped) {
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // Reads the sets afresh so that the permitted and inheritable ones are written back as they
    // are now, with only the effective set replaced.
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    data[0].effective = m_savedEffective[0];
    data[1].effective = m_savedEffective[1];
    ::syscall(SYS_capset, &header, data);
}

} // namespace vantyr::testing
