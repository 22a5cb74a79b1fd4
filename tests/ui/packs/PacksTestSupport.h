#pragma once

#include "basics/FileURL.h"
#include "support/PackArchives.h"
#include "ui/app/ShellTestSupport.h"
#include "ui/packs/ImportFontView.h"
#include "ui/packs/PackImportView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// The pack and import sheets on a library model of their own, with source folders made of
// copies of Debian's fonts and packs written by the test.
class PacksTest : public ShellTest {
protected:
    void TearDown() override
    {
        m_sheets.clear();
        m_model.reset();
        ShellTest::TearDown();
    }

    vantyr::FontLibraryViewModel& model()
    {
        if (!m_model) {
            m_model = makeLibraryModel();
        }
        return *m_model;
    }

    QString packsPath()
    {
        return vantyr::FileURL::path(vantyr::PersistenceService::shared().packsFolderURL());
    }

    // Copies DejaVu files into `relative` paths under `root`; returns the folder's URL.
    static QUrl fontFolder(const QString& root, const QList<QPair<QString, QString>>& files)
    {
        QDir().mkpath(root);
        for (const auto& [relative, dejaVu] : files) {
            const QString target = root + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(target).absolutePath());
            EXPECT_TRUE(QFile::copy(vantyr::testing::dejaVuPath(dejaVu), target))
                << qPrintable(target);
        }
        return vantyr::FileURL::fromFolderPath(root);
    }

    // Adds a source and waits until the library has been rebuilt with it.
    void addSource(const QUrl& folder)
    {
        QSignalSpy rebuilt(&model(), &vantyr::FontLibraryViewModel::libraryRebuilt);
        model().addFolder(folder);
        ASSERT_TRUE(waitFor([&] { return rebuilt.count() > 0 && !model().isScanningLibrary(); }));
    }

    QUrl writePack(const vantyr::testing::ZipWriter& writer,
                   const QString& name = QStringLiteral("pack.vantyr"))
    {
        const QString path = env().path(QStringLiteral("Downloads/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(writer.write(path));
        return vantyr::FileURL::fromPath(path);
    }

    // A pack sheet, shown, once it has loaded.
    vantyr::PackImportView* openPack(const QUrl& url)
    {
        auto* sheet = new vantyr::PackImportView(url, model());
        m_sheets.emplace_back(sheet);
        QSignalSpy loaded(sheet, &vantyr::PackImportView::loaded);
        sheet->show();
        EXPECT_TRUE(waitFor([&] { return loaded.count() > 0; }));
        return sheet;
    }

    // The sheet of a pack of two fonts the library lacks ("One" and "Two"), shown once loaded.
    vantyr::PackImportView* openPackOfTwo()
    {
        const vantyr::Json manifest = vantyr::testing::packManifest(
            QStringLiteral("Keys"), QStringLiteral("keys"),
            {{"one", "One", {"One-Regular"}}, {"two", "Two", {"Two-Regular"}}});
        return openPack(writePack(vantyr::testing::ZipWriter()
                                      .manifest(manifest)
                                      .file("fonts/one/O.ttf", "x")
                                      .file("fonts/two/T.ttf", "x")));
    }

    // A copy of a DejaVu file in the test's Downloads folder, under its own name or `name`.
    QUrl copyOf(const QString& dejaVu, const QString& name = QString())
    {
        const QString path =
            env().path(QStringLiteral("Downloads/") + (name.isEmpty() ? dejaVu : name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(vantyr::testing::dejaVuPath(dejaVu), path));
        return vantyr::FileURL::fromPath(path);
    }

    // Waits until the library model has finished an import it was handed.
    bool importDone()
    {
        vantyr::FontLibraryViewModel& m = model();
        return waitFor([&] { return !m.operationProgress() && !m.isScanningLibrary(); });
    }

    vantyr::ImportFontView* openImport(const QList<QUrl>& urls)
    {
        auto* sheet = new vantyr::ImportFontView(urls, model());
        m_sheets.emplace_back(sheet);
        sheet->show();
        return sheet;
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return vantyr::testing::waitUntil(condition, 20000);
    }

    std::unique_ptr<vantyr::FontLibraryViewModel> m_model;
    std::vector<std::unique_ptr<QDialog>> m_sheets;
};
