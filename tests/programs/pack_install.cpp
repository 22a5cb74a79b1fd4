// Installs the named entries of a pack into a packs folder with the program's own installer:
// pack_install PACK PACKS-FOLDER NAME PACK-ID SLUG... After each entry it has unpacked it prints
// "unpacked N" and waits for a line on its input, so that a test can kill it at that point.
#include "basics/FileURL.h"
#include "packs/FontPackInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s PACK PACKS-FOLDER NAME PACK-ID SLUG...\n", argv[0]);
        return 2;
    }
    QList<vantyr::FontPackEntry> entries;
    for (int i = 5; i < argc; ++i) {
        vantyr::FontPackEntry entry;
        entry.slug = QString::fromUtf8(argv[i]);
        entry.name = entry.slug;
        entries.append(entry);
    }
    const vantyr::PackResult<QUrl> installed = vantyr::unpackPackEntries(
        vantyr::FileURL::fromPath(QFile::decodeName(argv[1])), entries, QString::fromUtf8(argv[3]),
        QString::fromUtf8(argv[4]), vantyr::FileURL::fromFolderPath(QFile::decodeName(argv[2])),
        [](qint64 done, qint64) {
            std::printf("unpacked %lld\n", static_cast<long long>(done));
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        });
    if (!installed.ok()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(installed.error().message()));
        return 1;
    }
    std::printf("installed %s\n", qUtf8Printable(vantyr::FileURL::path(installed.value())));
    return 0;
}
