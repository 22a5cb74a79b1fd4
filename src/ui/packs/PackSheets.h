#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QWidget;

namespace vantyr {

class FontLibraryViewModel;

// How a window comes to its pack and import sheets: the factories the content view installs,
// and the menu commands that ask for files and request the sheets as files handed to the
// program do.
namespace PackSheets {

QDialog* makePackSheet(const QUrl& packURL, FontLibraryViewModel& model, QWidget* parent);
QDialog* makeImportSheet(const QList<QUrl>& urls, FontLibraryViewModel& model, QWidget* parent);

// "Import Fonts…": font files chosen in a panel go to the import sheet.
void chooseFontsToImport(QWidget* parent);
// "Open Font Pack…": the chosen pack goes to the pack sheet.
void choosePackToOpen(QWidget* parent);

// Asks for files to open: a title, a name filter, several or one. Tests put in their own.
using FileChooser = std::function<QList<QUrl>(QWidget* parent, const QString& title,
                                              const QString& filter, bool several)>;
void setFileChooser(FileChooser chooser);

} // namespace PackSheets
} // namespace vantyr
