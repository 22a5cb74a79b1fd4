#include "system/Quarantine.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace vantyr::Quarantine {

StripOutcome strip(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    if (::getxattr(file.constData(), attributeName, nullptr, 0) < 0) {
        // ENODATA (no mark), ENOTSUP (no attributes here), ENOENT: nothing to strip.
        return {};
    }
    if (::removexattr(file.constData(), attributeName) == 0) {
        return {StripOutcome::stripped, 0};
    }
    const int error = errno;
    if (error == ENODATA) {
        return {};
    }
    return {StripOutcome::failed, error};
}

} // namespace vantyr::Quarantine
