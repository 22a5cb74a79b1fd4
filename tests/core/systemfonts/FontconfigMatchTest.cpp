#include "systemfonts/FontconfigMatch.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontconfigConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace vantyr;

namespace {

const FcChar8* text(const char* value)
{
    return reinterpret_cast<const FcChar8*>(value);
}

// A request as Qt makes it when it opens a face at a size: the family, the face's file and index
// and the pixel size, then the configuration's rules and fontconfig's defaults.
FcPattern* faceRequest(FcConfig* config, const std::string& family, const std::string& file,
                       int index, double pixelSize, int weight = -1)
{
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, text(family.c_str()));
    }
    if (!file.empty()) {
        FcPatternAddString(pattern, FC_FILE, text(file.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, index);
    }
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    if (weight >= 0) {
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

std::string described(FcPattern* pattern)
{
    FcChar8* formatted = FcPatternFormat(
        pattern, text("%{family[0]} %{style[0]} %{file}#%{index} hinting=%{hinting} "
                      "hintstyle=%{hintstyle} antialias=%{antialias} embolden=%{embolden}"));
    std::string described = formatted ? reinterpret_cast<const char*>(formatted) : "?";
    FcStrFree(formatted);
    return described;
}

// The shorter match and fontconfig's own give equal patterns (or both none) with equal results.
void expectSameMatch(FcConfig* config, FcPattern* pattern)
{
    FcResult fullResult = FcResultNoMatch;
    FcResult ownResult = FcResultNoMatch;
    FcPattern* full = FcFontMatch(config, pattern, &fullResult);
    FcPattern* own = FontconfigMatch::match(config, pattern, &ownResult, &FcFontMatch);
    EXPECT_EQ(ownResult, fullResult);
    ASSERT_EQ(own == nullptr, full == nullptr);
    if (own) {
        EXPECT_TRUE(FcPatternEqual(own, full))
            << "own: " << described(own) << "\nfontconfig: " << described(full);
        FcPatternDestroy(own);
        FcPatternDestroy(full);
    }
}

struct Face {
    std::string family;
    std::string file;
    int index = 0;
};

std::vector<Face> facesOf(FcFontSet* set, int stride)
{
    std::vector<Face> faces;
    for (int i = 0; set && i < set->nfont; i += stride) {
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family);
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        if (family && file) {
            faces.push_back({reinterpret_cast<const char*>(family),
                             reinterpret_cast<const char*>(file), index});
        }
    }
    return faces;
}

class FontconfigMatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = Fontconfig::loadUserConfig(true);
        ASSERT_NE(m_config, nullptr);
    }
    void TearDown() override
    {
        FontconfigMatch::resetForTesting();
        if (m_config) {
            FcConfigDestroy(m_config);
        }
    }

    vantyr::testing::ScopedHome m_home;
    FcConfig* m_config = nullptr;
};

} // namespace

// Faces across the installed fonts, a collection's second face, a variable font's named instances
// asked at weights of their neighbours, and sizes a window uses: the same answer every time.
TEST_F(FontconfigMatchTest, AFaceOpenedByItsFileGetsFontconfigsOwnMatch)
{
    FcFontSet* installed = FcConfigGetFonts(m_config, FcSetSystem);
    ASSERT_NE(installed, nullptr);
    ASSERT_GT(installed->nfont, 20);
    std::vector<Face> faces = facesOf(installed, std::max(1, installed->nfont / 40));
    faces.push_back(
        {"WenQuanYi Micro Hei Mono", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 1});
    for (const int instance : {0, 1, 3, 5}) {
        faces.push_back(
            {"Inter", "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", instance << 16});
    }
    faces.push_back({"DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0});
    for (const Face& face : faces) {
        SCOPED_TRACE(face.file + " #" + std::to_string(face.index));
        for (const double size : {10.0, 12.5, 14.0}) {
            FcPattern* request = faceRequest(m_config, face.family, face.file, face.index, size);
            expectSameMatch(m_config, request);
            FcPatternDestroy(request);
        }
        FcPattern* bold = faceRequest(m_config, face.family, face.file, face.index, 13, 200);
        expectSameMatch(m_config, bold);
        FcPatternDestroy(bold);
    }
}

// A font the program added to the configuration itself, alone or beside an installed copy of the
// same file; requests without a file, with a file nothing comes from, or with two files.
TEST_F(FontconfigMatchTest, AddedFontsAndRequestsItCannotShortenGetTheSameAnswer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("Added.ttf"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), copy));
    const std::string added = QFile::encodeName(copy).toStdString();
    const std::string installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(FcConfigAppFontAddFile(m_config, text(added.c_str())));
    ASSERT_TRUE(FcConfigAppFontAddFile(m_config, text(installed.c_str())));

    std::vector<FcPattern*> requests{
        faceRequest(m_config, "DejaVu Serif", added, 0, 12),
        faceRequest(m_config, "DejaVu Sans", installed, 0, 12),
        faceRequest(m_config, "DejaVu Sans", installed, 0, 12, 200),
        faceRequest(m_config, "sans-serif", "", 0, 12),
        faceRequest(m_config, "monospace", "", 0, 11),
        faceRequest(m_config, "DejaVu Sans", "/nowhere/Missing.ttf", 0, 12),
    };
    FcPattern* twoFiles = faceRequest(m_config, "DejaVu Sans", installed, 0, 12);
    FcPatternAddString(twoFiles, FC_FILE, text(added.c_str()));
    requests.push_back(twoFiles);
    for (FcPattern* request : requests) {
        SCOPED_TRACE(described(request));
        expectSameMatch(m_config, request);
        FcPatternDestroy(request);
    }
}

// Engines open on several threads at once (pictures drawn on workers): each gets its own answer.
TEST_F(FontconfigMatchTest, ThreadsAskingAtOnceEachGetFontconfigsAnswer)
{
    const std::vector<Face> faces = facesOf(FcConfigGetFonts(m_config, FcSetSystem), 97);
    ASSERT_FALSE(faces.empty());
    std::vector<std::thread> threads;
    std::vector<int> differences(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = std::size_t(t); i < faces.size(); i += 2) {
                FcPattern* request =
                    faceRequest(m_config, faces[i].family, faces[i].file, faces[i].index, 11 + t);
                FcResult fullResult = FcResultNoMatch;
                FcResult ownResult = FcResultNoMatch;
                FcPattern* full = FcFontMatch(m_config, request, &fullResult);
                FcPattern* own =
                    FontconfigMatch::match(m_config, request, &ownResult, &FcFontMatch);
                if (!own || !full || !FcPatternEqual(own, full) || ownResult != fullResult) {
                    ++differences[std::size_t(t)];
                }
                FcPatternDestroy(own);
                FcPatternDestroy(full);
                FcPatternDestroy(request);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(differences, std::vector<int>(4, 0));
}

// Asked about one configuration after another (fontconfig makes a new one when it rescans), each
// gets its own answer: a file only the newer one lists, and the other way round.
TEST_F(FontconfigMatchTest, EachConfigurationIsAnsweredFromItsOwnFonts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("fonts/Copy.ttf"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("fonts"))));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), copy));
    const QByteArray xml =
        QStringLiteral("<?xml version=\"1.0\"?><fontconfig><dir>%1</dir>"
                       "<cachedir>%2</cachedir></fontconfig>")
            .arg(folder.filePath(QStringLiteral("fonts")), folder.filePath(QStringLiteral("cache")))
            .toUtf8();
    FcConfig* own = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoadFromMemory(own, text(xml.constData()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(own));
    const std::string copied = QFile::encodeName(copy).toStdString();
    const std::string installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    for (FcConfig* config : {m_config, own, m_config, own}) {
        for (const std::string& file : {copied, installed}) {
            SCOPED_TRACE(file);
            FcPattern* request = faceRequest(config, "DejaVu Sans Mono", file, 0, 12);
            expectSameMatch(config, request);
            FcPatternDestroy(request);
        }
    }
    FontconfigMatch::resetForTesting();
    FcConfigDestroy(own);
}

// The index made ahead of the first request, as the program does while it starts, for the
// process's current configuration: its answers are fontconfig's.
TEST_F(FontconfigMatchTest, AnIndexMadeAheadAnswersForTheCurrentConfiguration)
{
    FontconfigMatch::prepare();
    for (const Face& face : facesOf(FcConfigGetFonts(nullptr, FcSetSystem), 211)) {
        SCOPED_TRACE(face.file);
        FcPattern* request = faceRequest(nullptr, face.family, face.file, face.index, 12);
        expectSameMatch(nullptr, request);
        FcPatternDestroy(request);
    }
}
