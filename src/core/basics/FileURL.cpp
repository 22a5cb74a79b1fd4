/*
 * Converts between a file's path as text, its path as raw bytes, and its URL. Two routes lead back
 * out of a URL: path and lastPathComponent go through QString, while the checks and readable names
 * decode the percent escapes to bytes with pathBytes, so that a name that is not UTF-8 survives.
 * isPath and isInside compare plain strings and touch no URL. Nothing is kept between calls.
 */
#include "basics/FileURL.h"

#include <QFileInfo>
#include <QUtf8StringView>

namespace vantyr::FileURL {

QUrl fromPath(const QString& absolutePath)
{
    return QUrl::fromLocalFile(absolutePath);
}

QUrl fromFolderPath(const QString& absolutePath)
{
    QString p = absolutePath;
    // The size test keeps the root: "/Fonts//" becomes "/Fonts", but "/" stays "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return QUrl::fromLocalFile(p);
}

QString absoluteString(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A local file URL without a host whose text holds only characters that a URL carries as they
// are (and whole percent escapes): the tolerant parser reads it exactly as the strict one, valid
// or not, and takes about half as long. Font caches hold tens of thousands of these.
bool isPlainFileURL(const QString& text)
{
    if (!text.startsWith(QLatin1String("file:///"))) {
        return false;
    }
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            continue;
        }
        switch (c) {
        case u'-':
        case u'.':
        case u'_':
        case u'~':
        case u'/':
        case u':':
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
        case u'@':
            continue;
        case u'%':
            // The bound comes first so that a "%4" at the very end reads nothing past the text.
            // The jump of 2 and the loop's own step pass over the whole escape.
            if (i + 2 < size && isHexDigit(units[i + 1]) && isHexDigit(units[i + 2])) {
                i += 2;
                continue;
            }
            return false;
        // A space, "?", "#" or a non-ASCII character ends up here. False does not mean that the
        // text is invalid, only that the two parsers might differ on it.
        default:
            return false;
        }
    }
    return true;
}

} // namespace

QUrl fromString(const QString& text)
{
    return QUrl(text, isPlainFileURL(text) ? QUrl::TolerantMode : QUrl::StrictMode);
}

QString path(const QUrl& url)
{
    return url.toLocalFile();
}

QString lastPathComponent(const QUrl& url)
{
    QString p = url.toLocalFile();
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // For "/Fonts/A.otf" the last slash is at 6 and the name starts at 7. The root gives an empty
    // name.
    return slash < 0 ? p : p.mid(slash + 1);
}

QUrl fromPathBytes(const QByteArray& absolutePath)
{
    if (QUtf8StringView(absolutePath).isValidUtf8()) {
        return fromPath(QString::fromUtf8(absolutePath));
    }
    return QUrl::fromEncoded("file://" + absolutePath.toPercentEncoding("/"));
}

namespace {

// The path as the file system's bytes, undoing the URL's percent-encoding.
QByteArray pathBytes(const QUrl& url)
{
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// The length of the UTF-8 character that starts with `lead`, 0 for a byte no character starts
// with.
int utf8Length(unsigned char lead)
{
    // Only the high bits are tested: 0xE9 is 1110 1001, so 3. A lead such as 0xC0 still gets 2
    // here, and the isValidUtf8 test in readablePath turns it down.
    return lead < 0x80           ? 1
           : (lead >> 5) == 0x6  ? 2
           : (lead >> 4) == 0xE  ? 3
           : (lead >> 3) == 0x1E ? 4
                                 : 0;
}

} // namespace

bool hasUTF8Path(const QUrl& url)
{
    return QUtf8StringView(pathBytes(url)).isValidUtf8();
}

bool hasNulInPath(const QUrl& url)
{
    return pathBytes(url).contains('\0');
}

QString readableName(const QUrl& url)
{
    QByteArray bytes = pathBytes(url);
    while (bytes.size() > 1 && bytes.endsWith('/')) {
        bytes.chop(1);
    }
    return readablePath(bytes.mid(bytes.lastIndexOf('/') + 1));
}

QString readablePath(const QByteArray& bytes)
{
    QString name;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8Length(static_cast<unsigned char>(bytes[i]));
        const QByteArray character = bytes.mid(i, length);
        // Each test has its case. Without length > 0 an empty slice would pass and i would never
        // move on; the size test catches a character cut off at the end of the bytes; NUL is valid
        // UTF-8 and has to be excluded by hand.
        if (length > 0 && character.size() == length && character != QByteArrayView("\0", 1) &&
            QUtf8StringView(character).isValidUtf8()) {
            name += QString::fromUtf8(character);
            i += length;
        } else {
            name += QStringLiteral("\\x") +
                    QString::number(uint(static_cast<unsigned char>(bytes[i])), 16)
                        .toUpper()
                        .rightJustified(2, QLatin1Char('0'));
            // Moves on by one byte, not by the length the lead promised: in "caf\xE9.ttf" the byte
            // E9 asks for three, "\xE9.t" is not valid, and ".ttf" is still read as it stands.
            ++i;
        }
    }
    return name;
}

QString pathExtension(const QUrl& url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at 0 marks a hidden file, not an extension: ".otf" has none, "A.tar.gz" has "gz".
    if (dot <= 0) {
        return QString();
    }
    return name.mid(dot + 1).toLower();
}

QString deletingPathExtension(const QString& fileName)
{
    // Expects a bare file name: the last dot is sought in the whole text, so one in a folder's
    // name would count too. ".otf" comes back whole, as pathExtension finds no extension in it.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return fileName;
    }
    return fileName.left(dot);
}

bool isPath(const QString& path, const QString& folder)
{
    return path == folder || isInside(path, folder);
}

bool isInside(const QString& path, const QString& folder)
{
    // Every text starts with the empty one, so without this any absolute path would count as
    // inside.
    if (folder.isEmpty()) {
        return false;
    }
    if (folder.endsWith(QLatin1Char('/'))) {
        return path.size() > folder.size() && path.startsWith(folder);
    }
    // The character after the folder must be a slash: "/Fonts2/A.otf" starts with "/Fonts" but has
    // "2" at 6. The size test also keeps at() in range and leaves out "/Fonts/", which names
    // nothing inside.
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

} // namespace vantyr::FileURL
