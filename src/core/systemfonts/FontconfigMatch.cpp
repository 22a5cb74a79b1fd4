#include "systemfonts/FontconfigMatch.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantyr::FontconfigMatch {

namespace {

// The pattern's font file when it names exactly one.
const FcChar8* onlyFile(FcPattern* pattern)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) {
        return nullptr;
    }
    FcValue second;
    if (FcPatternGet(pattern, FC_FILE, 1, &second) != FcResultNoId) {
        return nullptr;
    }
    return file;
}

bool comesFrom(FcPattern* face, const FcChar8* file)
{
    FcChar8* own = nullptr;
    return FcPatternGetString(face, FC_FILE, 0, &own) == FcResultMatch &&
           std::strcmp(reinterpret_cast<const char*>(own), reinterpret_cast<const char*>(file)) ==
               0;
}

// Where each file's faces lie in the system set of the configuration last asked about. That set
// is made once per configuration (fontconfig makes a new configuration when it rescans), and it
// is indexed again whenever the set asked about is not the one indexed. The configuration is not
// held (Qt lets the program's go at exit): the index keeps copies of the file names and
// positions only, and every face it gives is checked against the file, so nothing of a
// configuration that has gone is ever read, and one made at the same place is indexed afresh.
class SystemFiles {
public:
    // The faces of `file` in `config`'s system set, in the set's order.
    void collect(FcConfig* config, const FcChar8* file, std::vector<FcPattern*>& faces)
    {
        FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
        if (!set) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        if (!indexes(config, set) || !gather(set, file, faces)) {
            index(config, set);
            faces.clear();
            gather(set, file, faces);
        }
    }

    void forget()
    {
        const std::lock_guard lock(m_mutex);
        m_config = nullptr;
        m_set = nullptr;
        m_fonts = nullptr;
        m_count = 0;
        m_byFile.clear();
    }

private:
    bool indexes(const FcConfig* config, const FcFontSet* set) const
    {
        return config == m_config && set == m_set && set->fonts == m_fonts && set->nfont == m_count;
    }

    // False when a face the index gives does not come from the file.
    bool gather(const FcFontSet* set, const FcChar8* file, std::vector<FcPattern*>& faces) const
    {
        const auto found = m_byFile.find(reinterpret_cast<const char*>(file));
        if (found == m_byFile.end()) {
            return true;
        }
        for (const int i : found->second) {
            if (!comesFrom(set->fonts[i], file)) {
                return false;
            }
            faces.push_back(set->fonts[i]);
        }
        return true;
    }

    void index(const FcConfig* config, const FcFontSet* set)
    {
        m_config = config;
        m_set = set;
        m_fonts = set->fonts;
        m_count = set->nfont;
        m_byFile.clear();
        m_byFile.reserve(std::size_t(set->nfont));
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                m_byFile[reinterpret_cast<const char*>(file)].push_back(i);
            }
        }
    }

    std::mutex m_mutex;
    const FcConfig* m_config = nullptr;
    const FcFontSet* m_set = nullptr;
    const FcPattern* const* m_fonts = nullptr;
    int m_count = 0;
    std::unordered_map<std::string, std::vector<int>> m_byFile;
};

SystemFiles& systemFiles()
{
    // Never destroyed: fontconfig may still be asked while the program's statics go.
    static auto* files = new SystemFiles();
    return *files;
}

} // namespace

FcPattern* match(FcConfig* config, FcPattern* pattern, FcResult* result, FullMatch fullMatch)
{
    const FcChar8* file = onlyFile(pattern);
    FcConfig* current = file ? FcConfigReference(config) : nullptr;
    if (!current) {
        return fullMatch(config, pattern, result);
    }
    std::vector<FcPattern*> faces;
    systemFiles().collect(current, file, faces);
    // Application fonts come and go one by one, so their set is gone through every time (Qt
    // changes it only under the same lock it asks for matches under).
    if (FcFontSet* added = FcConfigGetFonts(current, FcSetApplication)) {
        for (int i = 0; i < added->nfont; ++i) {
            if (comesFrom(added->fonts[i], file)) {
                faces.push_back(added->fonts[i]);
            }
        }
    }
    FcFontSet* candidates = faces.empty() ? nullptr : FcFontSetCreate();
    if (!candidates) {
        FcConfigDestroy(current);
        return fullMatch(config, pattern, result);
    }
    for (FcPattern* face : faces) {
        // The set releases its faces when it goes; these stay the configuration's.
        FcPatternReference(face);
        FcFontSetAdd(candidates, face);
    }
    FcPattern* best = FcFontSetMatch(current, &candidates, 1, pattern, result);
    FcFontSetDestroy(candidates);
    FcConfigDestroy(current);
    return best;
}

void prepare()
{
    if (FcConfig* current = FcConfigReference(nullptr)) {
        std::vector<FcPattern*> faces;
        systemFiles().collect(current, reinterpret_cast<const FcChar8*>(""), faces);
        FcConfigDestroy(current);
    }
}

void resetForTesting()
{
    systemFiles().forget();
}

} // namespace vantyr::FontconfigMatch
