#pragma once

#include <QString>

// The quarantine mark that downloads and copies from other systems carry in an extended attribute.
// Fonts are registered only after it is gone, so that nothing later refuses or questions them.
namespace vantyr::Quarantine {

inline constexpr char attributeName[] = "user.com.apple.quarantine";

struct StripOutcome {
    enum Kind { none, stripped, failed };
    Kind kind = none;
    // errno of a failed removal.
    int error = 0;
};

// Removes the attribute from the file at `path` when it has one. A file without it, or on a file
// system without extended attributes, gives `none`. Safe from any thread; touches only the file.
StripOutcome strip(const QString& path);

} // namespace vantyr::Quarantine
