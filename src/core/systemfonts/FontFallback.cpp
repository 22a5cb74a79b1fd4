#include "systemfonts/FontFallback.h"

#include "systemfonts/FontconfigConfig.h"

#include <QFile>
#include <QHash>
#include <fontconfig/fontconfig.h>
#include <mutex>

namespace vantyr::FontFallback {

namespace {
std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}
QHash<char32_t, std::optional<FaceLocation>>& characterAnswers()
{
    static QHash<char32_t, std::optional<FaceLocation>> answers;
    return answers;
}
QHash<int, std::optional<FaceLocation>>& weightAnswers()
{
    static QHash<int, std::optional<FaceLocation>> answers;
    return answers;
}

// A configuration of our own, used only under lock(): Qt adds and removes application fonts on
// the current configuration from the main thread, and fontconfig does not guard a sort on a
// configuration against such changes, so workers that sorted the current one crashed now and
// then. Fallback answers need only the fonts installed on the system and for the user. It is
// freed at exit under lock(), so that no lookup is using it then (and the leak check finds
// nothing held); without it the process's current configuration is used.
class OwnConfig {
public:
    OwnConfig()
        : m_config(Fontconfig::loadUserConfig(true))
    {}
    ~OwnConfig()
    {
        std::lock_guard guard(lock());
        if (m_sansSerifOrder) {
            FcFontSetDestroy(m_sansSerifOrder);
            m_sansSerifOrder = nullptr;
        }
        if (m_config) {
            FcConfigDestroy(m_config);
            m_config = nullptr;
        }
    }
    OwnConfig(const OwnConfig&) = delete;
    OwnConfig& operator=(const OwnConfig&) = delete;
    FcConfig* get() const { return m_config; }
    // Every face, in the order fontconfig prefers them for "sans-serif", sorted once: the
    // fallback for a character is the first of them that has it. Sorting with the character in
    // the pattern puts the faces that have it first and keeps this order among them, but sorts
    // every face again for each character, tens of milliseconds apiece: the first previews of
    // fonts without the sample's letters waited for one sort per letter.
    FcFontSet* sansSerifOrder();

private:
    FcConfig* m_config;
    FcFontSet* m_sansSerifOrder = nullptr;
    bool m_sorted = false;
};

OwnConfig& ownConfig()
{
    static OwnConfig own;
    return own;
}

FcConfig* fallbackConfig()
{
    return ownConfig().get();
}

// fontconfig's weight scale from a CSS weight.
int fcWeight(int weight)
{
    return FcWeightFromOpenType(std::clamp(weight, 1, 1000));
}

std::optional<FaceLocation> location(FcPattern* font)
{
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // Named instances of variable fonts carry the instance in the high bits.
    return FaceLocation{QFile::decodeName(reinterpret_cast<const char*>(file)), index & 0xFFFF};
}

// The best face for a pattern that has a file.
std::optional<FaceLocation> match(FcPattern* pattern)
{
    FcConfig* config = fallbackConfig();
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::optional<FaceLocation> found;
    FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont && !found; ++i) {
            found = location(set->fonts[i]);
        }
        FcFontSetDestroy(set);
    }
    return found;
}

FcFontSet* OwnConfig::sansSerifOrder()
{
    if (!m_sorted) {
        m_sorted = true;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        m_sansSerifOrder = FcFontSort(m_config, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    return m_sansSerifOrder;
}
} // namespace

std::optional<FaceLocation> faceForCharacter(char32_t character)
{
    std::lock_guard guard(lock());
    if (const auto it = characterAnswers().constFind(character);
        it != characterAnswers().constEnd()) {
        return it.value();
    }
    std::optional<FaceLocation> found;
    if (FcFontSet* order = ownConfig().sansSerifOrder()) {
        for (int i = 0; i < order->nfont && !found; ++i) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(order->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                FcCharSetHasChar(charset, FcChar32(character))) {
                found = location(order->fonts[i]);
            }
        }
    }
    // The table stays small: one entry per distinct character met in previews.
    if (characterAnswers().size() > 4096) {
        characterAnswers().clear();
    }
    characterAnswers().insert(character, found);
    return found;
}

std::optional<FaceLocation> systemFace(int weight)
{
    std::lock_guard guard(lock());
    if (const auto it = weightAnswers().constFind(weight); it != weightAnswers().constEnd()) {
        return it.value();
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight(weight));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    const std::optional<FaceLocation> found = match(pattern);
    FcPatternDestroy(pattern);
    weightAnswers().insert(weight, found);
    return found;
}

std::optional<QString> matchedFamily(const QString& name)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return std::nullopt;
    }
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    std::optional<QString> found;
    if (FcPattern* font = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family && *family) {
            found = QString::fromUtf8(reinterpret_cast<const char*>(family));
        }
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return found;
}

namespace {
struct ExpectedFamily {
    QString name;
    std::shared_future<std::optional<QString>> answer;
};
std::optional<ExpectedFamily>& expectedFamily()
{
    static std::optional<ExpectedFamily> expected;
    return expected;
}
} // namespace

void expectMatchedFamily(const QString& name, std::shared_future<std::optional<QString>> answer)
{
    std::lock_guard guard(lock());
    expectedFamily() = ExpectedFamily{name, std::move(answer)};
}

std::optional<std::optional<QString>> expectedMatchedFamily(const QString& name)
{
    std::shared_future<std::optional<QString>> answer;
    {
        std::lock_guard guard(lock());
        const std::optional<ExpectedFamily>& expected = expectedFamily();
        if (!expected || expected->name.compare(name, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        answer = expected->answer;
    }
    return answer.get();
}

void resetForTesting()
{
    std::lock_guard guard(lock());
    characterAnswers().clear();
    weightAnswers().clear();
}

} // namespace vantyr::FontFallback
