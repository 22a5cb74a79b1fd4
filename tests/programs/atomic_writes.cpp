// Writes the file named on its command line again and again with the program's own atomic write,
// 4 MiB each time, until it is ended. The tests of what a save killed half-way leaves stop it and
// kill it in the middle of a write.
#include "system/FileOperations.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    const QByteArray bytes(4 * 1024 * 1024, 'x');
    for (;;) {
        QString error;
        if (!vantyr::fileops::writeAtomically(path, bytes, &error)) {
            std::fprintf(stderr, "could not write %s: %s\n", argv[1], qPrintable(error));
            return 1;
        }
    }
}
