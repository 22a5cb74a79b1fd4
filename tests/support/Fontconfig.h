#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantyr::testing {

// One font as a newly started program sees it through fontconfig.
struct ListedFont {
    QString family;
    QString file;
    // The file with every symbolic link resolved (the font file a link of ours stands for).
    QString resolvedFile;
};

// Runs `fc-list` as a new process with this process's environment (the test's HOME and XDG
// folders) and returns what it lists.
QList<ListedFont> freshFontconfigList();
// The families such a program can use.
QStringList freshFontconfigFamilies();
// Whether such a program sees the font file at `path` (through any link to it).
bool freshFontconfigSeesFile(const QString& path);

// True when fontconfig holds a cache for `folder` that matches the folder as it is now, so that a
// new program reads the cache instead of scanning the folder.
bool hasCurrentFontconfigCache(const QString& folder);

// While it lives, permission bits bind the calling thread even when the tests run as root
// (it drops the capabilities that override them). Lets a test make a folder truly read-only.
class PermissionBitsApply {
public:
    PermissionBitsApply();
    ~PermissionBitsApply();
    PermissionBitsApply(const PermissionBitsApply&) = delete;
    PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

private:
    bool m_dropped = false;
    unsigned m_savedEffective[2] = {0, 0};
};

} // namespace vantyr::testing
