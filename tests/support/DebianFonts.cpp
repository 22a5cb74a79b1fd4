/*
 * Turns Debian package names into the list of font files those packages put on this machine. Names
 * come from the caller or, when none are given, from the packages file set at build time. Each
 * name leads to dpkg's list of installed paths, which is filtered down to font files that exist.
 * Trouble is recorded as a test failure while the functions still return what they have, so a
 * caller can get a short or empty list in a test already marked failed.
 */
#include "support/DebianFonts.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace vantyr::testing {

namespace {

bool isFontFile(const QString& path)
{
    return path.startsWith(QLatin1String("/usr/share/fonts/")) &&
           (path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf")) ||
            path.endsWith(QLatin1String(".ttc")));
}

// What dpkg recorded as installed by `package` (architecture-independent packages have no
// ":arch" in the name of their list).
std::optional<QStringList> installedFiles(const QString& package)
{
    // The plain name is tried first, and the first list that opens is used. No result means
    // neither list could be opened, which differs from a package with an empty list.
    for (const QString& name : {package, package + QStringLiteral(":all")}) {
        QFile list(QStringLiteral("/var/lib/dpkg/info/") + name + QStringLiteral(".list"));
        if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }
    return std::nullopt;
}

} // namespace

QStringList debianFontPackages()
{
    QFile file(QStringLiteral(VANTYR_DEBIAN_FONTS_LIST));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << VANTYR_DEBIAN_FONTS_LIST;
        return {};
    }
    QStringList packages;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Cuts a trailing remark and keeps the first word: "fonts-cantarell  extra # note" gives
        // "fonts-cantarell". Blank and remark-only lines come out empty and are skipped below.
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        const QString package = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!package.isEmpty() && !packages.contains(package)) {
            packages.append(package);
        }
    }
    return packages;
}

QList<QUrl> debianFontFiles(const QStringList& packages)
{
    QList<QUrl> urls;
    for (const QString& package : packages.isEmpty() ? debianFontPackages() : packages) {
        const std::optional<QStringList> files = installedFiles(package);
        if (!files) {
            ADD_FAILURE() << "the test reads the fonts of " << package.toStdString()
                          << ", which is not installed: run scripts/setup";
            continue;
        }
        for (const QString& path : *files) {
            if (isFontFile(path) && QFileInfo(path).isFile()) {
                urls.append(QUrl::fromLocalFile(path));
            }
        }
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    return urls;
}

QList<QUrl> debianFamilyFiles()
{
    return debianFontFiles(
        {QStringLiteral("fonts-dejavu-core"), QStringLiteral("fonts-dejavu-extra"),
         QStringLiteral("fonts-liberation2"), QStringLiteral("fonts-crosextra-carlito"),
         QStringLiteral("fonts-linuxlibertine"), QStringLiteral("fonts-cantarell"),
         QStringLiteral("fonts-freefont-ttf")});
}

} // namespace vantyr::testing
