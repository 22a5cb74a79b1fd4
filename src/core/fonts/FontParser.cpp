#include "fonts/FontParser.h"

#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "fonts/CategoryClassifier.h"
#include "fonts/FaceCategoryEvidence.h"
#include "fonts/GlyphGeometry.h"
#include "fonts/ScriptCoverage.h"
#include "system/FileOperations.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <cmath>

namespace vantyr {

namespace {

// Parsing has a pool of its own so that a large folder never starves the shared pool that the
// rest of the program uses for short tasks.
QThreadPool& parserPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(FontParser::concurrencyLimit());
        tasks::keepIdleThreads(*p);
        return p;
    }();
    return *pool;
}

// The texts that many records repeat (a family's licence, copyright and trademark, the list of
// writing systems), kept once: a large library's records would otherwise hold thousands of
// copies of the same licence. The records read exactly as before; they only share their text.
class SharedTexts {
public:
    void share(Font& font)
    {
        share(font.copyright);
        share(font.designer);
        share(font.manufacturer);
        share(font.license);
        share(font.trademark);
        font.familyName = shared(font.familyName);
        const auto it = m_languages.constFind(font.supportedLanguages);
        if (it == m_languages.constEnd()) {
            m_languages.insert(font.supportedLanguages);
        } else {
            font.supportedLanguages = *it;
        }
    }

private:
    QString shared(const QString& text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd()) {
            return *it;
        }
        m_texts.insert(text);
        return text;
    }
    void share(OptionalText& text)
    {
        if (!text) {
            return;
        }
        const auto it = m_optionalTexts.constFind(*text);
        if (it != m_optionalTexts.constEnd()) {
            text = *it;
        } else {
            m_optionalTexts.insert(*text, text);
        }
    }

    QSet<QString> m_texts;
    QHash<QString, OptionalText> m_optionalTexts;
    QSet<QStringList> m_languages;
};

} // namespace

int FontParser::concurrencyLimit(int processors)
{
    const int limit = 2 * processors;
    return limit < 3 ? 2 : limit;
}

int FontParser::concurrencyLimit()
{
    return concurrencyLimit(QThread::idealThreadCount());
}

QList<Font> FontParser::parseAll(const QList<QUrl>& urls, const std::function<bool()>& shouldStop)
{
    QList<Font> result;
    if (urls.isEmpty()) {
        return result;
    }
    result.reserve(urls.size());

    // Each worker takes the next file in list order when its file is done, so at most `limit`
    // files are in flight and no thread waits on a dispatcher between files.
    struct State {
        QMutex mutex;
        QWaitCondition allDone;
        qsizetype next = 0;
        int workers = 0;
        bool stopped = false;
    } state;
    QThreadPool& pool = parserPool();
    const int limit = int(std::min<qsizetype>(concurrencyLimit(), urls.size()));
    state.workers = limit;
    state.next = limit;
    for (int i = 0; i < limit; ++i) {
        pool.start([&state, &urls, &result, &shouldStop, first = qsizetype(i)] {
            qsizetype index = first;
            // Each worker keeps its own texts, so that sharing them costs no time under the lock.
            SharedTexts texts;
            while (true) {
                QList<Font> fonts = parseFile(urls.at(index));
                for (Font& font : fonts) {
                    texts.share(font);
                }
                QMutexLocker lock(&state.mutex);
                if (!state.stopped && shouldStop && shouldStop()) {
                    state.stopped = true;
                }
                if (state.stopped || state.next >= urls.size()) {
                    if (!state.stopped) {
                        result.append(std::move(fonts));
                    }
                    if (--state.workers == 0) {
                        state.allDone.wakeAll();
                    }
                    return;
                }
                result.append(std::move(fonts));
                index = state.next++;
            }
        });
    }
    QMutexLocker lock(&state.mutex);
    while (state.workers > 0) {
        state.allDone.wait(&state.mutex);
    }
    return result;
}

QList<Font> FontParser::parseFile(const QUrl& url)
{
    QList<Font> fonts;
    const QString path = FileURL::path(url);
    const QByteArray name = FileURL::lastPathComponent(url).toUtf8();
    // A face the engine would not open for its axes is not asked about again: even counting
    // the faces of such a file makes FreeType read every axis.
    auto tooManyAxes = [&](int index) {
        const int axes = FontFace::declaredAxisCount(path, index);
        if (axes <= maxVariationAxes) {
            return false;
        }
        VLOG_ERROR(Logger::parser(),
                   "%s declares %d variation axes, more than the %d a font may — skipping",
                   name.constData(), axes, maxVariationAxes);
        return true;
    };
    auto face = FontFace::open(path, 0, 12.0);
    if (!face && tooManyAxes(0)) {
        return fonts;
    }
    const int faces = face ? face->faceCountInFile() : FontFace::faceCount(path);
    // A file that holds no font (not a font, damaged, gone) simply gives no records: the folder
    // walk tells the user about files it may not read.
    if (faces <= 0) {
        return fonts;
    }
    // Reading a face costs about the same for every face, so a file that holds more than any
    // real collection would cost as much as thousands of fonts: it is left out whole.
    if (faces > maxFacesPerFile) {
        VLOG_ERROR(Logger::parser(),
                   "%s holds %d faces, more than the %d a font file may — skipping",
                   name.constData(), faces, maxFacesPerFile);
        return fonts;
    }
    // The open file's date spares a second walk of its path.
    const std::optional<Date> date =
        face ? std::optional<Date>(dateFromModificationMSecs(face->fileModificationMSecs()))
             : fileModificationDate(url);
    int unreadable = 0;
    for (int index = 0; index < faces; ++index) {
        if (index > 0) {
            face = FontFace::open(path, index, 12.0);
        }
        if (!face) {
            if (index > 0 && tooManyAxes(index)) {
                return {};
            }
            ++unreadable;
            continue;
        }
        if (auto font = makeFont(*face, url, date)) {
            fonts.append(std::move(*font));
        }
        face.reset();
    }
    if (unreadable > 0 && unreadable < faces) {
        VLOG_ERROR(Logger::parser(), "%d of %d faces of %s can't be read — skipping them",
                   unreadable, faces, name.constData());
    }
    return fonts;
}

std::optional<Date> FontParser::fileModificationDate(const QUrl& url)
{
    // The same value as modificationDateOf(QFileInfo), which the library's folder walk compares
    // with it, without QFileInfo's turn through the local time zone (a stat of the zone file
    // every time).
    const std::optional<qint64> modified = fileops::modificationTimeMSecs(FileURL::path(url));
    if (!modified) {
        return std::nullopt;
    }
    return dateFromModificationMSecs(*modified);
}

Date FontParser::dateFromModificationMSecs(qint64 msecs)
{
    return Date::fromUnixSeconds(double(msecs) / 1000.0);
}

std::optional<Date> FontParser::modificationDateOf(const QFileInfo& info)
{
    if (!info.exists()) {
        return std::nullopt;
    }
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return std::nullopt;
    }
    return Date::fromUnixSeconds(double(modified.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<Font> FontParser::makeFont(const FontFace& face, const QUrl& url,
                                         std::optional<Date> modificationDate)
{
    const std::optional<QString> familyName = face.familyName();
    const std::optional<QString> styleName = face.styleName();
    const QString postScriptName = face.postScriptName();
    if (postScriptName.isEmpty()) {
        return std::nullopt;
    }

    Font font;
    font.fileURL = url;
    font.postScriptName = postScriptName;
    font.copyright = face.name(FontNameID::copyright);
    font.designer = face.name(FontNameID::designer);
    font.manufacturer = face.name(FontNameID::manufacturer);
    font.license = face.name(FontNameID::license);
    font.trademark = face.name(FontNameID::trademark);
    font.supportsCyrillic = ScriptCoverage::supportsCyrillic(face);
    font.supportedLanguages = ScriptCoverage::supportedLanguages(face);
    std::tie(font.weight, font.isItalic) = readTraits(face);
    font.widthClass = os2WidthClass(face);
    // The chain gets the names as the face has them: a missing family is not "Unknown" to it.
    font.category =
        CategoryClassifier::classifyCategory(FaceCategoryEvidence(face), familyName, styleName);
    font.variationAxes = readVariationAxes(face);
    // The names as the file gives them, blanks included: only a missing name gets its default.
    font.familyName = familyName.value_or(QStringLiteral("Unknown"));
    font.styleName = styleName.value_or(QStringLiteral("Regular"));
    font.fileModificationDate = modificationDate;
    return font;
}

std::optional<int> FontParser::os2WeightClass(const FontFace& face)
{
    const auto os2 = face.table(fontTag("OS/2"));
    if (!os2 || os2->size() < 6) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(os2->constData());
    return (int(bytes[4]) << 8) | int(bytes[5]);
}

quint8 FontParser::os2WidthClass(const FontFace& face)
{
    const auto os2 = face.table(fontTag("OS/2"));
    if (!os2 || os2->size() < 8) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(os2->constData());
    return widthClassFromNumber((int(bytes[6]) << 8) | int(bytes[7]));
}

std::pair<FontWeight, bool> FontParser::readTraits(const FontFace& face)
{
    const FontFaceTraits traits = face.traits();
    const std::optional<int> weightClass = os2WeightClass(face);
    FontWeight weight = weightClass && *weightClass >= 1 ? fontWeightFromWeightClass(*weightClass)
                                                         : fontWeightFromWeightTrait(traits.weight);
    weight = GlyphGeometry::correctedWeight(weight, face);
    const bool italic = traits.slant > 0.05 || (traits.symbolic & FontFaceTraits::italicTrait);
    return {weight, italic};
}

QString FontParser::axisTag(quint32 identifier)
{
    const char bytes[4] = {char((identifier >> 24) & 0xFF), char((identifier >> 16) & 0xFF),
                           char((identifier >> 8) & 0xFF), char(identifier & 0xFF)};
    return QString::fromLatin1(bytes, 4);
}

bool FontParser::axisChangesOutlines(const FontFace& face, const FontVariationAxisInfo& axis)
{
    const auto atMin = face.copyWithVariation(axis.identifier, axis.minValue, 100.0);
    const auto atMax = face.copyWithVariation(axis.identifier, axis.maxValue, 100.0);
    std::vector<quint32> probes;
    for (const char32_t c : {U'H', U'O', U'a'}) {
        if (const quint32 glyph = face.glyphForCharacter(c)) {
            probes.push_back(glyph);
        }
    }
    if (probes.empty()) {
        if (face.glyphCount() < 2) {
            return false;
        }
        probes.push_back(1);
    }
    for (const quint32 glyph : probes) {
        const GlyphPath* a = atMin->glyphPathView(glyph);
        const GlyphPath* b = atMax->glyphPathView(glyph);
        if (a && b && *a != *b) {
            return true;
        }
    }
    for (const quint32 glyph : probes) {
        if (std::abs(atMin->glyphAdvance(glyph) - atMax->glyphAdvance(glyph)) > 0.5) {
            return true;
        }
    }
    return false;
}

std::optional<QList<VariationAxis>> FontParser::readVariationAxes(const FontFace& face)
{
    const QList<FontVariationAxisInfo> declared = face.variationAxes();
    if (declared.isEmpty()) {
        return std::nullopt;
    }
    const QList<quint32> tables = face.tableTags();
    if (!tables.contains(fontTag("fvar")) && !tables.contains(fontTag("CFF2"))) {
        return std::nullopt;
    }
    QList<VariationAxis> axes;
    for (const FontVariationAxisInfo& info : declared) {
        if (!(info.minValue < info.maxValue) || !axisChangesOutlines(face, info)) {
            continue;
        }
        axes.append(VariationAxis{axisTag(info.identifier), info.name, info.minValue, info.maxValue,
                                  info.defaultValue});
    }
    if (axes.isEmpty()) {
        return std::nullopt;
    }
    return axes;
}

} // namespace vantyr
