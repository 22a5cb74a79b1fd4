#pragma once

#include "platform/Result.h"

#include <QString>

namespace vantyr {

// Launch at login on freedesktop systems: a desktop entry in $XDG_CONFIG_HOME/autostart that
// starts this program when the user logs in.
namespace AutostartEntry {

enum class Status { enabled, requiresApproval, notRegistered };

QString path();
// Enabled when our entry is there and not hidden. Freedesktop sessions ask for no approval.
Status status();
// Writes the entry for `program` (this program when empty). Fails with the system's reason.
Result<void> registerEntry(const QString& program = QString());

} // namespace AutostartEntry

} // namespace vantyr
