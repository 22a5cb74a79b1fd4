#pragma once

#include <QString>
#include <QtGlobal>

// How much of a document from outside the program (a font pack, a backup) is taken: names,
// paths, texts and the number of entries of one kind. What passes fits the file system and what
// the screens show; what does not is left out and told, never cut, since a cut name or path
// would be another one.
namespace vantyr::inputlimits {

// A file name's limit in UTF-8 bytes on Linux file systems (NAME_MAX); also the longest name of
// anything else (a tag, a font's family) taken from such a document.
inline constexpr qsizetype nameBytes = 255;
// The longest path the system takes, in UTF-8 bytes without its final zero (PATH_MAX).
inline constexpr qsizetype pathBytes = 4095;
// The longest free text (a text sample): a few pages.
inline constexpr qsizetype textBytes = 65536;
// The most entries of one kind: the files of a pack, the tags or text samples of a backup.
inline constexpr qsizetype entryCount = 10000;
// The most fonts of one list that may hold a whole library (the favourites, the activated fonts,
// the fonts of one tag): the largest library the program is built and measured for.
inline constexpr qsizetype fontCount = 50000;
// The most fonts of all tags together: every font of the largest library in ten tags. Each tag
// keeps fontCount at most, and with entryCount tags a document could otherwise name hundreds of
// millions.
inline constexpr qsizetype taggedFontCount = 10 * fontCount;

// True when the text takes at most `limit` bytes in UTF-8. Each UTF-16 unit takes one to three
// bytes: most texts are told without a conversion.
inline bool fitsBytes(const QString& text, qsizetype limit)
{
    if (text.size() > limit) {
        return false;
    }
    return text.size() * 3 <= limit || text.toUtf8().size() <= limit;
}

// A path from the root ("/..."): a relative one would be read against whatever folder the
// program happens to run in.
inline bool isAbsolutePath(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

inline bool fitsPath(const QString& path)
{
    return fitsBytes(path, pathBytes);
}

} // namespace vantyr::inputlimits
