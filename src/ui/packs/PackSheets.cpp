/*
 * Builds the font and pack sheets and asks the user for the files they open. Both choose functions
 * go through one replaceable file chooser, keep only local files with a fitting extension, and
 * store the result in the shared AppState before raising the flag for the sheet. A cancelled or
 * unsuitable choice leaves that state untouched.
 */
#include "ui/packs/PackSheets.h"

#include "basics/FileURL.h"
#include "library/AppState.h"
#include "system/Localization.h"
#include "ui/packs/ImportFontView.h"
#include "ui/packs/PackImportView.h"

#include <QFileDialog>

namespace vantyr::PackSheets {

namespace {

QList<QUrl> askWithPanel(QWidget* parent, const QString& title, const QString& filter, bool several)
{
    if (several) {
        return QFileDialog::getOpenFileUrls(parent, title, QUrl(), filter);
    }
    const QUrl url = QFileDialog::getOpenFileUrl(parent, title, QUrl(), filter);
    // A cancelled dialog yields an empty URL, which becomes an empty list so callers test both
    // modes alike.
    return url.isEmpty() ? QList<QUrl>() : QList<QUrl>{url};
}

// Returns a reference so that setFileChooser can assign through it.
FileChooser& chooser()
{
    static FileChooser current = askWithPanel;
    return current;
}

bool hasExtension(const QUrl& url, const QStringList& extensions)
{
    return url.isLocalFile() && extensions.contains(FileURL::pathExtension(url));
}

} // namespace

QDialog* makePackSheet(const QUrl& packURL, FontLibraryViewModel& model, QWidget* parent)
{
    return new PackImportView(packURL, model, parent);
}

QDialog* makeImportSheet(const QList<QUrl>& urls, FontLibraryViewModel& model, QWidget* parent)
{
    return new ImportFontView(urls, model, parent);
}

// An empty function restores the file dialog, so the stored chooser stays callable.
void setFileChooser(FileChooser newChooser)
{
    chooser() = newChooser ? std::move(newChooser) : FileChooser(askWithPanel);
}

void chooseFontsToImport(QWidget* parent)
{
    const QList<QUrl> chosen =
        chooser()(parent, L("Import Fonts"), L("Fonts (*.ttf *.otf *.ttc)"), true);
    QList<QUrl> fonts;
    for (const QUrl& url : chosen) {
        // Unsuitable picks drop out singly: a.ttf chosen with b.txt still imports a.ttf.
        if (hasExtension(url,
                         {QStringLiteral("ttf"), QStringLiteral("otf"), QStringLiteral("ttc")})) {
            fonts.append(FileURL::fromPath(url.toLocalFile()));
        }
    }
    if (fonts.isEmpty()) {
        return;
    }
    AppState& state = AppState::shared();
    state.setImportFontURLs(fonts);
    state.setShowImportSheet(true);
}

void choosePackToOpen(QWidget* parent)
{
    const QList<QUrl> chosen =
        chooser()(parent, L("Open Font Pack"), L("Font packs (*.vantyr)"), false);
    // Emptiness is tested before first(), which needs a non-empty list.
    if (chosen.isEmpty() || !hasExtension(chosen.first(), {QStringLiteral("vantyr")})) {
        return;
    }
    AppState& state = AppState::shared();
    state.setPackURL(FileURL::fromPath(chosen.first().toLocalFile()));
    state.setShowPackSheet(true);
}

} // namespace vantyr::PackSheets
