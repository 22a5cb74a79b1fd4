#include "filtering/PreparedFonts.h"

#include "basics/BackgroundTasks.h"
#include "filtering/Collation.h"

#include <QCollatorSortKey>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace vantyr::FontFilter {

namespace {

// Dense ranks of `count` items under a three-way comparison: equal items share a rank.
template <typename Compare> std::vector<int> ranksOf(int count, Compare compare)
{
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<int> ranks(static_cast<size_t>(count));
    int rank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && compare(order[k - 1], order[k]) != 0) {
            ++rank;
        }
        ranks[size_t(order[k])] = rank;
    }
    return ranks;
}

// Sorts `items` by `less` in runs on every core, the runs then merged in place.
template <typename Less> void sortOnEveryCore(std::vector<int>& items, Less less)
{
    constexpr size_t runs = 8;
    constexpr size_t smallest = 2048;
    if (items.size() < smallest) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const size_t length = (items.size() + runs - 1) / runs;
    const auto bound = [&](size_t run) {
        return items.begin() + std::min(items.size(), run * length);
    };
    tasks::parallelFor(runs, 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype run = begin; run < end; ++run) {
            std::sort(bound(size_t(run)), bound(size_t(run) + 1), less);
        }
    });
    for (size_t width = 1; width < runs; width *= 2) {
        for (size_t run = 0; run + width < runs; run += 2 * width) {
            std::inplace_merge(bound(run), bound(run + width),
                               bound(std::min(runs, run + 2 * width)), less);
        }
    }
}

} // namespace

struct KeyCache::Impl {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const SearchText>> texts;

    // Every "Family Style" name seen, with its collation key and its rank among all of them.
    // Ranks of a superset order any subset correctly, so a list whose names are all known needs
    // no sorting at all.
    // By family, its styles with their indices: a family has few styles, and a list's faces of a
    // family mostly come together, so that a run of them looks the family up once.
    struct StyleIndex {
        QString style;
        int index;
    };
    QHash<QString, std::vector<StyleIndex>> nameIndex;
    const QString* lastFamily = nullptr;
    std::vector<StyleIndex>* lastStyles = nullptr;
    std::vector<QCollatorSortKey> nameKeys;
    // Names given an index but no key yet, in index order after those of nameKeys.
    // (family, style): the name is put together where its key is made, on every core.
    std::vector<std::pair<QString, QString>> unkeyedNames;
    std::vector<int> nameRanks;
    std::vector<int> rankedOrder; // name indices in collation order
    QString sortKeyLocale;

    std::shared_ptr<const SearchText> text(const QString& s)
    {
        if (const auto it = texts.constFind(s); it != texts.cend()) {
            return it.value();
        }
        if (texts.size() >= maximumEntries) {
            texts.clear();
        }
        auto entry = std::make_shared<const SearchText>(s);
        texts.insert(s, entry);
        return entry;
    }

    // The index of a name, new names added unranked and without a key (see rankNewNames).
    // `family` must stay as it is until the next call (a font of the list being read).
    int name(const QString& family, const QString& style)
    {
        if (!lastFamily || *lastFamily != family) {
            lastStyles = &nameIndex[family];
        }
        lastFamily = &family;
        for (const StyleIndex& known : *lastStyles) {
            if (known.style == style) {
                return known.index;
            }
        }
        unkeyedNames.emplace_back(family, style);
        nameRanks.push_back(-1);
        const int index = int(nameRanks.size()) - 1;
        lastStyles->push_back({style, index});
        return index;
    }

    // Ends a run of name() calls over one list.
    void forgetLastFamily()
    {
        lastFamily = nullptr;
        lastStyles = nullptr;
    }

    // Makes the search texts of the strings the cache does not hold yet, on every core: on a
    // first look at a large library this Unicode work is most of the preparation. Which strings
    // are missing is looked up on every core as well (reads only, under the cache's lock), each
    // slice dropping its own repeats; a string missing in several slices is made in each and
    // stored once. Only the storing is left to one thread.
    void prepareTexts(const std::vector<const QString*>& strings)
    {
        constexpr qsizetype grain = 2048;
        const auto count = qsizetype(strings.size());
        const qsizetype slices = (count + grain - 1) / grain;
        struct Slice {
            std::vector<QString> missing;
            std::vector<std::shared_ptr<const SearchText>> made;
        };
        std::vector<Slice> found(static_cast<size_t>(slices));
        const QHash<QString, std::shared_ptr<const SearchText>>& known = texts;
        tasks::parallelFor(count, grain, [&](qsizetype begin, qsizetype end) {
            Slice& slice = found[size_t(begin / grain)];
            QSet<QStringView> seen;
            for (qsizetype k = begin; k < end; ++k) {
                const QString& s = *strings[size_t(k)];
                if (!known.contains(s) && !seen.contains(s)) {
                    seen.insert(s);
                    slice.missing.push_back(s);
                }
            }
        });
        qsizetype missing = 0;
        for (const Slice& slice : found) {
            missing += qsizetype(slice.missing.size());
        }
        if (missing == 0) {
            return;
        }
        if (texts.size() + missing >= maximumEntries) {
            texts.clear();
        }
        tasks::parallelFor(slices, 1, [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k) {
                Slice& slice = found[size_t(k)];
                slice.made.reserve(slice.missing.size());
                for (const QString& s : slice.missing) {
                    slice.made.push_back(std::make_shared<const SearchText>(s));
                }
            }
        });
        texts.reserve(texts.size() + missing);
        for (Slice& slice : found) {
            for (size_t k = 0; k < slice.missing.size(); ++k) {
                texts.insert(slice.missing[k], std::move(slice.made[k]));
            }
        }
    }

    // The collation keys of the names added since the last ranking, made on every core (each
    // thread has collators of its own).
    void keyNewNames()
    {
        if (unkeyedNames.empty()) {
            return;
        }
        std::vector<std::optional<QCollatorSortKey>> made(unkeyedNames.size());
        tasks::parallelFor(qsizetype(unkeyedNames.size()), 256,
                           [&](qsizetype begin, qsizetype end) {
                               const QCollator& collator = Collation::caseInsensitiveCollator();
                               for (qsizetype k = begin; k < end; ++k) {
                                   const auto& [family, style] = unkeyedNames[size_t(k)];
                                   made[size_t(k)] = collator.sortKey(family + u' ' + style);
                               }
                           });
        nameKeys.reserve(nameKeys.size() + made.size());
        for (std::optional<QCollatorSortKey>& key : made) {
            nameKeys.push_back(std::move(*key));
        }
        unkeyedNames.clear();
    }

    void rankNewNames()
    {
        keyNewNames();
        const int known = int(rankedOrder.size());
        const int all = int(nameKeys.size());
        if (known == all) {
            return;
        }
        const auto less = [this](int a, int b) {
            return nameKeys[size_t(a)].compare(nameKeys[size_t(b)]) < 0;
        };
        std::vector<int> added(size_t(all - known));
        std::iota(added.begin(), added.end(), known);
        sortOnEveryCore(added, less);
        std::vector<int> merged;
        merged.reserve(size_t(all));
        std::merge(rankedOrder.begin(), rankedOrder.end(), added.begin(), added.end(),
                   std::back_inserter(merged), less);
        rankedOrder.swap(merged);
        int rank = 0;
        for (size_t k = 0; k < rankedOrder.size(); ++k) {
            if (k > 0 && nameKeys[size_t(rankedOrder[k - 1])].compare(
                             nameKeys[size_t(rankedOrder[k])]) != 0) {
                ++rank;
            }
            nameRanks[size_t(rankedOrder[k])] = rank;
        }
    }

    // Keys of one locale do not order the names of another; past the bound, start over.
    void prepareNames()
    {
        const QString locale = Collation::sortLocale().bcp47Name();
        if (locale != sortKeyLocale || nameKeys.size() >= size_t(maximumEntries)) {
            nameIndex.clear();
            forgetLastFamily();
            nameKeys.clear();
            unkeyedNames.clear();
            nameRanks.clear();
            rankedOrder.clear();
            sortKeyLocale = locale;
        }
    }
};

KeyCache::KeyCache()
    : d(std::make_unique<Impl>())
{}

KeyCache::~KeyCache() = default;

void KeyCache::warm(const QList<Font>& fonts)
{
    std::lock_guard lock(d->mutex);
    d->prepareNames();
    std::vector<const QString*> texts;
    texts.reserve(size_t(fonts.size()) * 2);
    for (const Font& font : fonts) {
        texts.push_back(&font.familyName);
        texts.push_back(&font.styleName);
    }
    // The names and the search texts are tables of their own: made side by side.
    tasks::parallelFor(2, 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype part = begin; part < end; ++part) {
            if (part == 0) {
                d->forgetLastFamily();
                for (const Font& font : fonts) {
                    d->name(font.familyName, font.styleName);
                }
                d->forgetLastFamily();
                d->rankNewNames();
            } else {
                d->prepareTexts(texts);
            }
        }
    });
}

void PreparedFonts::TextBlock::reserve(size_t texts, size_t units)
{
    m_units.reserve(units);
    m_marks.reserve(units + texts);
    m_starts.reserve(texts + 1);
    m_characters.reserve(texts);
}

void PreparedFonts::TextBlock::append(const SearchText& text)
{
    const QString& folded = text.folded();
    const char16_t* units = reinterpret_cast<const char16_t*>(folded.constData());
    m_units.insert(m_units.end(), units, units + folded.size());
    m_marks.insert(m_marks.end(), text.marks().cbegin(), text.marks().cend());
    m_starts.push_back(m_units.size());
    m_characters.push_back(text.characterCount());
}

std::shared_ptr<const PreparedFonts> PreparedFonts::make(const QList<Font>& fonts, KeyCache* cache)
{
    std::shared_ptr<PreparedFonts> prepared(new PreparedFonts);
    prepared->m_fonts = fonts;
    if (cache != nullptr) {
        prepared->build(*cache, &cache->d->mutex);
    } else {
        KeyCache local;
        prepared->build(local, nullptr);
    }
    return prepared;
}

std::shared_ptr<const PreparedFonts> PreparedFonts::recategorized(const PreparedFonts& from,
                                                                  const QList<Font>& fonts)
{
    if (fonts.size() != from.size()) {
        return make(fonts); // not the same faces
    }
    std::shared_ptr<PreparedFonts> prepared(new PreparedFonts);
    prepared->m_fonts = fonts;
    prepared->m_rows = from.m_rows;
    prepared->m_familyTexts = from.m_familyTexts;
    prepared->m_styleTexts = from.m_styleTexts;
    prepared->m_postScriptTexts = from.m_postScriptTexts;
    prepared->m_languageBits = from.m_languageBits;
    prepared->m_nameRankCount = from.m_nameRankCount;
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        prepared->m_rows[size_t(i)].category = fonts.at(i).category;
    }
    return prepared;
}

void PreparedFonts::build(KeyCache& cache, std::mutex* cacheMutex)
{
    const qsizetype n = m_fonts.size();
    m_rows.resize(size_t(n));

    QHash<QString, int> familyIds;
    QHash<QString, int> styleIds;
    familyIds.reserve(n / 4 + 1);
    std::vector<QString> families;
    std::vector<QString> styles;
    std::vector<double> dates(static_cast<size_t>(n));

    // Ids are stored plus one, so that the 0 of a new slot means "not seen yet".
    const auto idOf = [](QHash<QString, int>& ids, std::vector<QString>& list, const QString& s) {
        int& slot = ids[s];
        if (slot == 0) {
            list.push_back(s);
            slot = int(list.size());
        }
        return slot - 1;
    };

    // What needs only the list comes first, without the cache: another list may be warming it
    // (the names of a library read from its cache are keyed while the library is arranged).
    // The faces of a family come one after another as a rule, and share their family's name and
    // often its list of languages: a run of them looks these up once.
    size_t postScriptUnits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Font& font = m_fonts.at(i);
        Row& row = m_rows[size_t(i)];
        const Font* previous = i > 0 ? &m_fonts.at(i - 1) : nullptr;
        const Row* previousRow = i > 0 ? &m_rows[size_t(i - 1)] : nullptr;
        row.family = previous && previous->familyName == font.familyName
                         ? previousRow->family
                         : idOf(familyIds, families, font.familyName);
        row.style = idOf(styleIds, styles, font.styleName);
        row.weight = font.weight;
        row.category = font.category;
        row.italic = font.isItalic;
        row.variable = font.variationAxes.has_value() && !font.variationAxes->isEmpty();
        dates[size_t(i)] =
            font.fileModificationDate.value_or(Date::distantPast()).secondsSinceReferenceDate;
        if (previous &&
            previous->supportedLanguages.constData() == font.supportedLanguages.constData() &&
            previous->supportedLanguages.size() == font.supportedLanguages.size()) {
            row.languages = previousRow->languages;
            row.manyLanguages = previousRow->manyLanguages;
        } else {
            for (const QString& script : font.supportedLanguages) {
                auto bit = m_languageBits.constFind(script);
                if (bit == m_languageBits.cend() && m_languageBits.size() < 64) {
                    bit = m_languageBits.insert(script, quint64(1) << m_languageBits.size());
                }
                if (bit == m_languageBits.cend()) {
                    row.manyLanguages = true;
                } else {
                    row.languages |= bit.value();
                }
            }
        }
        postScriptUnits += size_t(font.postScriptName.size());
    }

    // A PostScript name belongs to one face and is plain ASCII as a rule, which is quick to
    // fold: kept in the cache, a large library's names would take as much again as the block.
    // They are made here instead, a run at a time on every core, and only the block keeps them.
    m_postScriptTexts.reserve(size_t(n), postScriptUnits + postScriptUnits / 8);
    constexpr qsizetype textRun = 4096;
    std::vector<SearchText> run;
    for (qsizetype first = 0; first < n; first += textRun) {
        const qsizetype count = std::min(textRun, n - first);
        run.assign(size_t(count), SearchText());
        tasks::parallelFor(count, 512, [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k) {
                run[size_t(k)] = SearchText(m_fonts.at(first + k).postScriptName);
            }
        });
        for (const SearchText& text : run) {
            m_postScriptTexts.append(text);
        }
    }

    // Ranks stand in for the string comparisons of the sorts: sorting by rank gives the order
    // (and the ties) of comparing the names themselves.
    std::vector<QCollatorSortKey> styleKeys;
    std::vector<QString> composedStyles;
    styleKeys.reserve(styles.size());
    composedStyles.reserve(styles.size());
    const QCollator& collator = Collation::caseInsensitiveCollator();
    for (const QString& style : styles) {
        styleKeys.push_back(collator.sortKey(style));
        composedStyles.push_back(style.normalized(QString::NormalizationForm_C));
    }
    const std::vector<int> styleRanks = ranksOf(int(styles.size()), [&](int a, int b) {
        return styleKeys[size_t(a)].compare(styleKeys[size_t(b)]);
    });
    const std::vector<int> styleOrdinals = ranksOf(int(styles.size()), [&](int a, int b) {
        return Collation::codePointCompare(composedStyles[size_t(a)], composedStyles[size_t(b)]);
    });

    std::vector<int> dateOrder(static_cast<size_t>(n));
    std::iota(dateOrder.begin(), dateOrder.end(), 0);
    std::sort(dateOrder.begin(), dateOrder.end(),
              [&](int a, int b) { return dates[size_t(a)] < dates[size_t(b)]; });
    int dateRank = 0;
    for (size_t k = 0; k < dateOrder.size(); ++k) {
        if (k > 0 && dates[size_t(dateOrder[k - 1])] < dates[size_t(dateOrder[k])]) {
            ++dateRank;
        }
        m_rows[size_t(dateOrder[k])].dateRank = dateRank;
    }
    for (qsizetype i = 0; i < n; ++i) {
        Row& row = m_rows[size_t(i)];
        row.styleRank = styleRanks[size_t(row.style)];
        row.styleOrdinal = styleOrdinals[size_t(row.style)];
    }

    // Then the names' ranks and the search texts, from the cache.
    std::unique_lock<std::mutex> lock;
    if (cacheMutex) {
        lock = std::unique_lock(*cacheMutex);
    }
    KeyCache::Impl& keys = *cache.d;
    keys.prepareNames();
    std::vector<int> nameOfRow(static_cast<size_t>(n));
    keys.forgetLastFamily();
    for (qsizetype i = 0; i < n; ++i) {
        const Font& font = m_fonts.at(i);
        nameOfRow[size_t(i)] = keys.name(font.familyName, font.styleName);
    }
    keys.forgetLastFamily();
    keys.rankNewNames();

    // Search texts: the cache holds the Unicode work of the names that faces share, the blocks
    // hold copies in row order.
    std::vector<const QString*> textsNeeded;
    textsNeeded.reserve(families.size() + styles.size());
    for (const QString& family : families) {
        textsNeeded.push_back(&family);
    }
    for (const QString& style : styles) {
        textsNeeded.push_back(&style);
    }
    keys.prepareTexts(textsNeeded);
    for (const QString& family : families) {
        m_familyTexts.append(*keys.text(family));
    }
    for (const QString& style : styles) {
        m_styleTexts.append(*keys.text(style));
    }

    for (qsizetype i = 0; i < n; ++i) {
        Row& row = m_rows[size_t(i)];
        row.nameRank = keys.nameRanks[size_t(nameOfRow[size_t(i)])];
        m_nameRankCount = std::max(m_nameRankCount, row.nameRank + 1);
    }
}

bool PreparedFonts::isPreparedFrom(const QList<Font>& fonts) const
{
    if (fonts.isEmpty() || m_fonts.isEmpty()) {
        return fonts.isEmpty() && m_fonts.isEmpty();
    }
    return m_fonts.constData() == fonts.constData() && m_fonts.size() == fonts.size();
}

quint64 PreparedFonts::languageBit(const QString& script) const
{
    return m_languageBits.value(script, 0);
}

void PreparedFonts::buildURLIndex() const
{
    std::call_once(m_urlIndexOnce, [this] {
        const qsizetype n = m_fonts.size();
        m_nextRowOfURL.assign(size_t(n), -1);
        m_firstRowOfURL.reserve(n);
        for (qsizetype i = n - 1; i >= 0; --i) {
            // Stored plus one, so that a new slot reads 0.
            int& first = m_firstRowOfURL[m_fonts[i].fileURL];
            m_nextRowOfURL[size_t(i)] = first - 1;
            first = int(i) + 1;
        }
    });
}

template <typename Container>
void PreparedFonts::markRowsOf(const Container& urls, std::vector<char>& marks) const
{
    const qsizetype n = size();
    marks.assign(size_t(n), 0);
    if (urls.isEmpty() || n == 0) {
        return;
    }
    buildURLIndex();
    for (const QUrl& url : urls) {
        const auto it = m_firstRowOfURL.constFind(url);
        if (it == m_firstRowOfURL.cend()) {
            continue;
        }
        for (int r = it.value() - 1; r >= 0; r = m_nextRowOfURL[size_t(r)]) {
            marks[size_t(r)] = 1;
        }
    }
}

void PreparedFonts::markRows(const QSet<QUrl>& urls, std::vector<char>& marks) const
{
    markRowsOf(urls, marks);
}

void PreparedFonts::markRows(const QList<QUrl>& urls, std::vector<char>& marks) const
{
    markRowsOf(urls, marks);
}

} // namespace vantyr::FontFilter
