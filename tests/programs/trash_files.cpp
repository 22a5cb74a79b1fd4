// Moves each file named on its command line to the Trash, one after another, with the program's
// own Trash code, and prints "moved N" after each. The Trash tests kill it at any moment.
#include "system/Trash.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (!vantyr::Trash::moveToTrash(QFile::decodeName(argv[i]))) {
            std::fprintf(stderr, "could not move %s\n", argv[i]);
            return 1;
        }
        std::printf("moved %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
