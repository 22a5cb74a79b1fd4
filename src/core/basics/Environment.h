#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The process's environment as the program reads the variables that tests change: HOME and the
// XDG folders, TMPDIR, the display, and the program's own switches (VANTYR_REDUCE_MOTION,
// VANTYR_COMPOSITING). A test never changes the real environment once a thread runs, since the
// threads of GLib, Qt and the workers read it, and a variable added or removed can pull the table
// from under one of them: it gives a variable a value of its own here instead, which every read
// below sees in place of the process's. Libraries and child programs keep seeing the real one.
namespace vantyr::Environment {

// The value of `name`, decoded as a file name; empty when it is not set.
QString variable(const char* name);
QByteArray bytes(const char* name);
bool isEmpty(const char* name);
// `name` as a whole number (0 when it is none); `ok`, when given, tells whether it is one.
int intValue(const char* name, bool* ok = nullptr);

// Tests only. A value of a test's own for a variable; std::nullopt reads as not set.
using Overrides = QHash<QByteArray, std::optional<QByteArray>>;
void setForTesting(const char* name, std::optional<QByteArray> value);
// The values tests gave, to be put back with setOverridesForTesting (a home inside a home).
Overrides overridesForTesting();
void setOverridesForTesting(const Overrides& overrides);
// `name` reads the process's own again.
void resetForTesting(const char* name);
// Every variable reads the process's own again.
void resetForTesting();

} // namespace vantyr::Environment
