#pragma once

#include <QString>
#include <chrono>
#include <functional>

// Looks at source folders, which may lie on a network or FUSE mount whose server stopped
// answering: a look there waits in the kernel for good, and nothing ends it. So a look runs on a
// worker, and whoever asked waits for it only `answerWait`: a folder whose look has not come back
// by then is taken as not answering, and the look that goes on tells when it answers again.
namespace vantyr::FolderLooks {

// How long a look at a source folder may take before the folder counts as not answering. A
// folder that answers later comes back then, so this need not cover a slow disk spinning up.
inline constexpr std::chrono::milliseconds answerWait{2000};

// Whether `path` is an existing folder (following links) now. Blocks as long as its file system
// does: for workers only.
bool isFolder(const QString& path);

// Every look at a folder calls this first, on the worker that looks (`isFolder` does, and so does
// the start-up load before it resolves a folder's bookmark).
void beforeLook(const QString& path);
// Runs `hook` in beforeLook, with the folder's path; a test makes it wait as a folder on a mount
// that stopped answering would. Empty to stop.
void setBeforeLookForTesting(std::function<void(const QString& path)> hook);

} // namespace vantyr::FolderLooks
