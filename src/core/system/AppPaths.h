#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantyr {

// Where things live on disk, always derived from HOME and the XDG variables (as
// basics/Environment.h reads them) at the moment of the call, so that a test that points them
// at a temporary folder never touches real files.
class AppPaths {
public:
    // The stand-in for the user's Application Support directories: $XDG_DATA_HOME
    // (~/.local/share). Empty when there is none.
    static QStringList applicationSupportDirectories();
    // The user's Documents directories (XDG user-dirs, else ~/Documents). Empty when none.
    static QStringList documentsDirectories();
    static QString homeDirectory();
    static QString dataHome();
    static QString configHome();
    static QString cacheHome();
    // $XDG_RUNTIME_DIR, or a private folder under the temporary directory when it is not set or
    // not a folder we can write to (a stale value from an ended session). Empty when neither
    // can be had.
    static QString runtimeHome();
    // Vantyr's own runtime folder (<runtime home>/vantyr), created with mode 0700; empty when
    // there is no runtime home.
    static QString runtimeDirectory();
    // Why no runtime folder can be had, for the user, in the interface language.
    static QString runtimeFolderProblem();
    // The folder for temporary files: $TMPDIR, else /tmp.
    static QString temporaryDirectory();
    // The user's font folder that fontconfig reads by default ($XDG_DATA_HOME/fonts).
    static QString userFontsDirectory();
    // The preference store's INI file.
    static QString preferencesFile();

    // Tests can pretend that a kind of directory does not exist (std::nullopt = real lookup).
    struct Overrides {
        std::optional<QStringList> applicationSupport;
        std::optional<QStringList> documents;
    };
    static void setOverridesForTesting(const Overrides& overrides);
};

} // namespace vantyr
