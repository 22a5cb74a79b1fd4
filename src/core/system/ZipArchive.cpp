/*
 * Opens a zip archive for reading and gives out its members by index: what they are, their bytes,
 * or a copy into a file descriptor. open() first makes sure that the path is a regular file and
 * only then hands it to libzip; the object it returns owns the libzip archive until it is
 * destroyed. entry() and find() look only at what the archive records about its members, while
 * read() and copyTo() unpack the content in pieces of at most 64 KiB. Those two bound their output
 * by the bytes that really come out, not by the declared size.
 */
#include "system/ZipArchive.h"

#include "system/FileOperations.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace vantyr {

struct ZipArchive::Handle {
    zip_t* archive = nullptr;
    ~Handle()
    {
        if (archive) {
            // The archive was opened read-only, so there is nothing to save: this frees it and
            // closes its file without writing anything back.
            zip_discard(archive);
        }
    }
};

namespace {

// A member being read, closed however the read ends.
struct OpenMember {
    zip_file_t* file = nullptr;
    ~OpenMember()
    {
        if (file) {
            zip_fclose(file);
        }
    }
};

QString archiveError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

QString memberError(zip_file_t* file)
{
    return QString::fromUtf8(zip_file_strerror(file));
}

// Writes the whole block or fails. One write() may take only a part, so the loop moves on by what
// went out; a call interrupted by a signal is repeated, and a return of 0, which sets no errno, is
// reported as EIO.
bool writeAll(int fd, const char* data, qint64 size, QString* error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (error) {
                *error = fileops::errorText(n < 0 ? errno : EIO);
            }
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle)
    : d(std::move(handle))
{}

// Defaulted here and not in the header because unique_ptr can only delete a Handle where its full
// type is known.
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::open(const QString& path, OpenError* error,
                                             QString* description)
{
    const auto fail = [&](OpenError kind, const QString& text) {
        if (error) {
            *error = kind;
        }
        if (description) {
            *description = text;
        }
        return nullptr;
    };
    // A path that holds a NUL names no file: opened, it would be another one, cut short there.
    if (path.contains(QChar(0))) {
        return fail(OpenError::missing, fileops::errorText(EINVAL));
    }
    // Only a regular file is read: a FIFO or a device would block or never end.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return fail(OpenError::missing, fileops::errorText(errno));
    }
    struct stat st;
    // O_NONBLOCK kept the open from waiting for a FIFO's writer, so the kind of file can be tested
    // here; the flag is cleared again before libzip reads.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(OpenError::missing, fileops::errorText(EINVAL));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int code = 0;
    // On success libzip takes the descriptor over and it must not be closed here any more; on
    // failure it is still ours to close.
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!archive) {
        ::close(fd);
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return fail(OpenError::notAnArchive, text);
    }
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(handle)));
}

qint64 ZipArchive::entryCount() const
{
    return qint64(zip_get_num_entries(d->archive, 0));
}

std::optional<ZipArchive::Entry> ZipArchive::entry(qint64 index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(d->archive, zip_uint64_t(index), ZIP_FL_ENC_GUESS, &st) != 0 ||
        !(st.valid & ZIP_STAT_NAME)) {
        return std::nullopt;
    }
    Entry entry;
    entry.name = QString::fromUtf8(st.name);
    entry.declaredSize = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const bool slash = entry.name.endsWith(QLatin1Char('/'));
    entry.type = slash ? EntryType::folder : EntryType::file;

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(d->archive, zip_uint64_t(index), 0, &system,
                                         &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // Unix archivers keep st_mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
        // 0120777, whose type bits are S_IFLNK, so the member is a link whatever its name looks
        // like.
        const mode_t mode = mode_t(attributes >> 16);
        switch (mode & S_IFMT) {
        case 0: // no type recorded: the name decides
            break;
        case S_IFREG:
            // The mode says file but the name says folder: a member that contradicts itself is
            // taken as neither.
            entry.type = slash ? EntryType::other : EntryType::file;
            break;
        case S_IFDIR:
            entry.type = EntryType::folder;
            break;
        case S_IFLNK:
            entry.type = EntryType::symbolicLink;
            break;
        default:
            entry.type = EntryType::other;
            break;
        }
    }
    return entry;
}

std::optional<qint64> ZipArchive::find(const QString& name) const
{
    const zip_int64_t index =
        zip_name_locate(d->archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        return std::nullopt;
    }
    return qint64(index);
}

std::optional<QByteArray> ZipArchive::read(qint64 index, qint64 limit, QString* error) const
{
    OpenMember member{zip_fopen_index(d->archive, zip_uint64_t(index), 0)};
    if (!member.file) {
        if (error) {
            *error = archiveError(d->archive);
        }
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    // With a limit of 100000 the first request is for 65536 bytes and, if it is filled, the next
    // for 34464. A longer member is cut at the limit without notice, and a limit of 0 gives an
    // empty array.
    while (bytes.size() < limit) {
        const zip_uint64_t want =
            zip_uint64_t(std::min<qint64>(sizeof buffer, limit - bytes.size()));
        const zip_int64_t n = zip_fread(member.file, buffer, want);
        if (n < 0) {
            if (error) {
                *error = memberError(member.file);
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

ZipArchive::CopyResult ZipArchive::copyTo(qint64 index, int fd, qint64& budget,
                                          QString* error) const
{
    OpenMember member{zip_fopen_index(d->archive, zip_uint64_t(index), 0)};
    if (!member.file) {
        if (error) {
            *error = archiveError(d->archive);
        }
        return CopyResult::failed;
    }
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(member.file, buffer, sizeof buffer);
        if (n < 0) {
            if (error) {
                *error = memberError(member.file);
            }
            return CopyResult::failed;
        }
        if (n == 0) {
            return CopyResult::done;
        }
        // Tested before the write, so no byte beyond the budget reaches `fd`, though earlier
        // pieces stay there. The budget drops to 0 so that later members sharing it fail at their
        // first byte; an empty member still succeeds.
        if (n > budget) {
            budget = 0;
            return CopyResult::tooLarge;
        }
        if (!writeAll(fd, buffer, n, error)) {
            return CopyResult::failed;
        }
        budget -= n;
    }
}

} // namespace vantyr
