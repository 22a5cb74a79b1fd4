/*
 * Makes FIFOs, folders, devices and links to them where a regular file belongs, and later tells
 * whether such a thing is still what was made. The constructor sets up the targets that make()
 * links to and isMade() compares against.
 */
#include "support/UnfitFiles.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantyr::testing {

namespace {

const QString systemZero = QStringLiteral("/dev/zero");

} // namespace

UnfitFiles::UnfitFiles(const QString& folder)
    : m_device(folder + QStringLiteral("/zero"))
    , m_fifo(folder + QStringLiteral("/fifo"))
{
    QDir().mkpath(folder);
    m_haveDevice = makeSpecialFile(m_device, SpecialFile::zeroDevice);
    makeSpecialFile(m_fifo, SpecialFile::fifo);
}

bool UnfitFiles::make(Kind kind, const QString& path) const
{
    switch (kind) {
    case Kind::fifo:
        return makeSpecialFile(path, SpecialFile::fifo);
    case Kind::folder:
        return makeSpecialFile(path, SpecialFile::folder);
    case Kind::linkToSystemZero:
        return QFile::link(systemZero, path);
    case Kind::linkToDevice:
        // QFile::link would also make a link to a missing target, so the device has to be there
        // first.
        return m_haveDevice && QFile::link(m_device, path);
    case Kind::linkToFifo:
        return QFile::link(m_fifo, path);
    }
    return false;
}

bool UnfitFiles::isMade(Kind kind, const QString& path) const
{
    switch (kind) {
    case Kind::fifo:
        return isSpecialFile(path, SpecialFile::fifo);
    case Kind::folder:
        return isSpecialFile(path, SpecialFile::folder);
    case Kind::linkToSystemZero:
        return QFileInfo(path).symLinkTarget() == systemZero;
    case Kind::linkToDevice:
        // symLinkTarget gives an absolute path, so this match needs the constructor's folder to
        // have been absolute.
        return QFileInfo(path).symLinkTarget() == m_device &&
               isSpecialFile(m_device, SpecialFile::zeroDevice);
    case Kind::linkToFifo:
        return QFileInfo(path).symLinkTarget() == m_fifo &&
               isSpecialFile(m_fifo, SpecialFile::fifo);
    }
    return false;
}

void UnfitFiles::remove(const QString& path)
{
    // isDir follows links: without the second test, a link to a folder would have its target's
    // contents deleted instead of the link itself.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

} // namespace vantyr::testing
