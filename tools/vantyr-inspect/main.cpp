// Prints the Font records of the given font files and folders as one JSON array, in the form of
// the font cache. With --time, prints how many files per second were parsed to stderr.
#include "basics/FileURL.h"
#include "basics/Json.h"
#include "fonts/FontParser.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

using namespace vantyr;

namespace {

// Turns the command line into a list of font file URLs, parses them in one call and writes the
// resulting records to standard output as JSON. Folders are searched recursively and filtered by
// isFontFile, while files named directly skip that filter. The extension test ignores case, so
// "Inter.TTF" passes.
bool isFontFile(const QString& path)
{
    static const QStringList extensions{QStringLiteral("ttf"), QStringLiteral("otf"),
                                        QStringLiteral("ttc"), QStringLiteral("otc")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool timing = false;
    QList<QUrl> urls;
    const QStringList arguments = app.arguments().mid(1);
    auto usage = [] {
        std::fprintf(stderr, "usage: vantyr-inspect [--time] FILE-OR-FOLDER...\n");
        return 2;
    };
    if (arguments.isEmpty()) {
        return usage();
    }
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--time")) {
            timing = true;
            continue;
        }
        // A dash argument is refused only when no such file exists, so a font whose name starts
        // with a dash can still be given.
        if (argument.startsWith(QLatin1Char('-')) && !QFileInfo::exists(argument)) {
            return usage();
        }
        const QFileInfo info(argument);
        if (info.isDir()) {
            QStringList files;
            QDirIterator it(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (isFontFile(path)) {
                    files.append(path);
                }
            }
            // QDirIterator promises no order; sorting makes repeated runs list the same folder
            // alike. Each folder is sorted by itself, and the order of the arguments is kept.
            files.sort();
            for (const QString& path : files) {
                urls.append(FileURL::fromPath(path));
            }
        } else {
            // Named files are read whatever their extension, so damaged files can be tried.
            urls.append(FileURL::fromPath(info.absoluteFilePath()));
        }
    }

    // Started after the folder search, so the time covers parsing but neither the search nor the
    // JSON output.
    QElapsedTimer timer;
    timer.start();
    const QList<Font> fonts = FontParser::parseAll(urls);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    const QByteArray text = json::dumpPretty(fontsToJson(fonts));
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    if (timing) {
        // Goes to standard error to keep standard output pure JSON. The rate counts files, not
        // faces: 50 files in 0.5 s give 100.0 files/s.
        std::fprintf(stderr, "%lld files, %lld faces in %.3f s: %.1f files/s\n",
                     static_cast<long long>(urls.size()), static_cast<long long>(fonts.size()),
                     seconds, seconds > 0 ? double(urls.size()) / seconds : 0.0);
    }
    return 0;
}
