#pragma once

#include <QString>
#include <functional>

// Running part of a test in a forked child, for what must not touch the test process itself: a
// private mount namespace, a lowered resource limit, dropped privileges.
namespace vantyr::testing {

// Runs `body` in a child process and returns what it returned: empty for success, else a
// description of what went wrong. A child that dies instead gives a description of how.
QString runInChild(const std::function<QString()>& body);

// In a child run as root: drops the capabilities that let root read and write any file, so that
// permission bits apply as they do to a user. True when permissions now apply.
bool dropFileAccessPrivileges();

// In a child: gives the child its own mount namespace and mounts a tmpfs of `bytes` at `folder`.
// False (and nothing changed outside the child) where mounting is not allowed.
bool mountSmallTmpfs(const QString& folder, qint64 bytes);

} // namespace vantyr::testing
