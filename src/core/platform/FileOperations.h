#pragma once

#include <QDateTime>
#include <QString>

// Small file operations with the exact semantics the data files rely on. Each reports failure
// through its result and, where given, an error text for the log or the user.
namespace vantyr::fileops {

// Something exists at the path (a dangling symbolic link counts as something).
bool exists(const QString& path);
// Moves a file or folder; fails, without touching anything, when the destination exists.
bool moveItem(const QString& from, const QString& to, QString* error = nullptr);
// Copies a file and keeps the source; fails when the destination exists.
bool copyFile(const QString& from, const QString& to, QString* error = nullptr);
bool removeFile(const QString& path, QString* error = nullptr);
bool setModificationDate(const QString& path, const QDateTime& date);
// Replaces `path` with `bytes` in one rename, so readers see the old or the whole new content.
// The folder must exist.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The local time as "yyyy-MM-dd_HH-mm-ss" in the fixed POSIX locale (Western digits whatever the
// user's locale), for file names.
QString localTimestamp(const QDateTime& when = QDateTime::currentDateTime());

} // namespace vantyr::fileops
