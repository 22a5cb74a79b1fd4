#pragma once

#include <QString>

namespace vantyr::FileManager {

// Shows a file in the user's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems over the session bus); without such a file manager,
// opens the file's folder. The answer is not waited for.
void revealFile(const QString& path);

} // namespace vantyr::FileManager
