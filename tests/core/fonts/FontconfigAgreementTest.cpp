// The parser must read the names, weight class and italic flag of real fonts as fontconfig does
// (the desktop's own reading, through fc-scan), for every face of a set of Debian font packages.
#include "fonts/FontParser.h"
#include "fonts/GlyphGeometry.h"
#include "support/TestEnvironment.h"

#include <QHash>
#include <QProcess>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// One face as fc-scan reports it. The weight is on fontconfig's own scale, where regular is 80 and
// bold is 200, so it has to be converted before it is compared with an OpenType weight class.
struct FcFace {
    QString family;
    QString style;
    QString postScriptName;
    double weight = -1;
    bool italic = false;
};

// Returns the program's standard output, or an empty string if it does not start, crashes or takes
// longer than two minutes. The exit code is not looked at, so output printed before a non-zero
// exit is still used.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// dpkg-query lists everything a package installs, directories and documentation included, so the
// paths are filtered by extension. Symbolic links are dropped because they could bring the same
// font in twice under different paths.
QStringList packageFontFiles(const QString& package)
{
    QStringList files;
    for (const QString& line : run(QStringLiteral("dpkg-query"), {QStringLiteral("-L"), package})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString lower = line.toLower();
        if ((lower.endsWith(QLatin1String(".ttf")) || lower.endsWith(QLatin1String(".otf")) ||
             lower.endsWith(QLatin1String(".ttc"))) &&
            QFileInfo(line).isFile() && !QFileInfo(line).isSymLink()) {
            files.append(line);
        }
    }
    return files;
}

// fc-scan's faces by file, in face order. Named instances of variable fonts and the variable
// pattern itself are left out: the parser reads a variable face once, as its default instance.
QHash<QString, QList<FcFace>> scan(const QStringList& files)
{
    QHash<QString, QList<QPair<int, FcFace>>> byFile;
    // Eight tab-separated fields, one line per face. The doubled backslashes pass \t and \n on to
    // fc-scan, which expands them itself. The [0] takes the first of several family or style
    // names.
    const QString format = QStringLiteral(
        "%{file}\\t%{index}\\t%{family[0]}\\t%{style[0]}\\t%{postscriptname}\\t%{weight}\\t%{slant}"
        "\\t%{variable}\\n");
    const QString output =
        run(QStringLiteral("fc-scan"), QStringList{QStringLiteral("--format"), format} + files);
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the split into lines, so a face without a
        // PostScript name still has eight fields.
        const QStringList f = line.split(QLatin1Char('\t'));
        // Fontconfig keeps the face number in the low 16 bits of the index and the named instance
        // above them: 65536 is the first instance of face 0.
        if (f.size() != 8 || f[1].toInt() >= 0x10000 || f[7] == QLatin1String("True")) {
            continue;
        }
        // Roman is slant 0, italic 100 and oblique 110, so oblique faces count as italic too.
        byFile[f[0]].append(
            {f[1].toInt(), FcFace{f[2], f[3], f[4], f[5].toDouble(), f[6].toDouble() > 0}});
    }
    QHash<QString, QList<FcFace>> result;
    for (auto it = byFile.begin(); it != byFile.end(); ++it) {
        // The test pairs faces by position, so they must be in index order whatever order the
        // lines came in.
        std::sort(it->begin(), it->end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, face] : *it) {
            result[it.key()].append(face);
        }
    }
    return result;
}

} // namespace

// Differences are collected as text and reported together at the end, so one run shows every face
// that disagrees instead of stopping at the first.
TEST(FontconfigAgreement, NamesWeightsAndItalicsOfDebianFonts)
{
    const QStringList packages{
        "fonts-dejavu-core",  "fonts-dejavu-extra",      "fonts-liberation2",    "fonts-noto-core",
        "fonts-noto-mono",    "fonts-crosextra-carlito", "fonts-linuxlibertine", "fonts-cantarell",
        "fonts-freefont-ttf", "fonts-wqy-microhei",
    };
    QStringList files;
    for (const QString& package : packages) {
        const QStringList packageFiles = packageFontFiles(package);
        EXPECT_FALSE(packageFiles.isEmpty()) << package.toStdString() << " is not installed";
        files += packageFiles;
    }
    // A floor on the number of files, so that the test cannot pass by comparing next to nothing.
    ASSERT_GT(files.size(), 300);
    const QHash<QString, QList<FcFace>> expected = scan(files);
    ASSERT_FALSE(expected.isEmpty()) << "fc-scan gave nothing";

    int faces = 0;
    QStringList mismatches;
    for (const QString& file : files) {
        // A file that fc-scan did not report gives an empty list, which shows up as a difference
        // in face count if the parser found any.
        const QList<FcFace> fc = expected.value(file);
        const QList<Font> fonts = FontParser::parseFile(FileURL::fromPath(file));
        // With unequal counts, position i could mean different faces on the two sides, so the file
        // is reported once and its faces are skipped.
        if (fonts.size() != fc.size()) {
            mismatches.append(QStringLiteral("%1: %2 faces, fc-scan %3")
                                  .arg(file)
                                  .arg(fonts.size())
                                  .arg(fc.size()));
            continue;
        }
        for (qsizetype i = 0; i < fonts.size(); ++i) {
            ++faces;
            const Font& font = fonts[i];
            const auto face = FontFace::open(file, int(i), 12.0);
            ASSERT_TRUE(face);
            const QString where = QStringLiteral("%1 #%2").arg(file).arg(i);
            if (font.familyName != fc[i].family) {
                mismatches.append(
                    where +
                    QStringLiteral(" family '%1' vs '%2'").arg(font.familyName, fc[i].family));
            }
            if (font.styleName != fc[i].style) {
                mismatches.append(
                    where + QStringLiteral(" style '%1' vs '%2'").arg(font.styleName, fc[i].style));
            }
            if (font.postScriptName != fc[i].postScriptName) {
                mismatches.append(where + QStringLiteral(" PostScript '%1' vs '%2'")
                                              .arg(font.postScriptName, fc[i].postScriptName));
            }
            // Every face of the set has a weight class, so a missing one is a misreading too.
            const std::optional<int> weightClass = FontParser::os2WeightClass(*face);
            // The parser's class is converted to fontconfig's scale, for example 700 to 200. A
            // missing class is tested first, so the optional is not read when empty, and is
            // reported as -1.
            if (!weightClass || FcWeightFromOpenTypeDouble(*weightClass) != fc[i].weight) {
                mismatches.append(where + QStringLiteral(" weight class %1 vs fontconfig weight %2")
                                              .arg(weightClass.value_or(-1))
                                              .arg(fc[i].weight));
            }
            // The record's weight is the one fontconfig's weight class names, unless the drawn
            // strokes plainly contradict it.
            const int fcWeightClass = int(std::lround(FcWeightToOpenTypeDouble(fc[i].weight)));
            // The expected weight passes through the same stroke correction, so this compares the
            // weight class behind it and does not test the correction itself.
            const FontWeight expectedWeight =
                GlyphGeometry::correctedWeight(fontWeightFromWeightClass(fcWeightClass), *face);
            if (font.weight != expectedWeight) {
                mismatches.append(where + QStringLiteral(" weight %1 vs %2 from weight class %3")
                                              .arg(rawValue(font.weight), rawValue(expectedWeight))
                                              .arg(fcWeightClass));
            }
            // A face that leans is italic here even when it does not call itself so.
            const bool leans = face->traits().slant > 0.05;
            // The allowance goes one way: an italic record for a face fontconfig calls upright
            // passes if the slant is above 0.05, but an upright record for a face fontconfig calls
            // italic is always a mismatch.
            if (font.isItalic != fc[i].italic && !(font.isItalic && leans)) {
                mismatches.append(
                    where +
                    QStringLiteral(" italic %1 vs %2").arg(font.isItalic).arg(fc[i].italic));
            }
        }
    }
    // Counts just the faces that were really compared, since files with differing face counts add
    // none.
    EXPECT_GT(faces, 300);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(QLatin1Char('\n')).toStdString();
}
