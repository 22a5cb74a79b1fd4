/*
 * Builds a small font library on disk and runs the duplicates sheet on it. A test copies fonts
 * into its home with place(), makes their folder a source with addSource() and then calls
 * openSheet(); the last two wait for the scan and the search behind them, so the test can check
 * results at once. The library has to be filled before the sheet opens, because the search is part
 * of opening. The sheet works on the lazily made model, so it must be destroyed first.
 */
#pragma once

#include "basics/FileURL.h"
#include "duplicates/DuplicateFinder.h"
#include "library/FontLibraryViewModel.h"
#include "system/FileManager.h"
#include "system/FileOperations.h"
#include "ui/app/ShellTestSupport.h"
#include "ui/duplicates/DuplicateRow.h"
#include "ui/duplicates/DuplicatesListView.h"
#include "ui/duplicates/DuplicatesStatusViews.h"
#include "ui/duplicates/DuplicatesView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

// A library model of the test's own whose sources hold copies of Debian's DejaVu fonts, and a
// duplicates sheet on it. Every file manager request is recorded instead of carried out.
class DuplicatesTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        vantyr::FileManager::setOpenerForTesting(
            [this](const QString& what, const QList<QUrl>& urls) {
                opened.append({what, urls});
            });
    }

    void TearDown() override
    {
        // The sheet refers to the model, so it goes before it. The opener is cleared because its
        // lambda holds this fixture's address.
        m_sheet.reset();
        m_model.reset();
        vantyr::FileManager::setOpenerForTesting({});
        ShellTest::TearDown();
    }

    QString fonts(const QString& relative) { return env().home() + "/Fonts/" + relative; }

    // A copy of a DejaVu file, `daysAgo` days old.
    QString place(const QString& dejaVu, const QString& relative, int daysAgo)
    {
        const QString path = fonts(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/" + dejaVu, path))
            << qPrintable(path);
        vantyr::fileops::setModificationDate(path, QDateTime::currentDateTime().addDays(-daysAgo));
        return path;
    }

    vantyr::FontLibraryViewModel& model()
    {
        if (!m_model) {
            vantyr::FontLibraryViewModel::Environment environment;
            // With no system folders, the installed DejaVu files can't pair up with the copies a
            // test places.
            environment.systemFontFolders = QStringList();
            m_model = std::make_unique<vantyr::FontLibraryViewModel>(environment);
        }
        return *m_model;
    }

    void addSource(const QString& relative)
    {
        model().addFolder(vantyr::FileURL::fromFolderPath(fonts(relative)));
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return !model().isScanningLibrary(); }));
    }

    // The sheet, shown, once its first screen after the search is up.
    vantyr::DuplicatesView& openSheet(QSize size = {})
    {
        m_sheet = std::make_unique<vantyr::DuplicatesView>(model());
        if (size.isValid()) {
            m_sheet->resize(size);
        }
        m_sheet->show();
        // EXPECT, because a function that returns a reference can't use ASSERT: after a timeout
        // the sheet is still returned.
        EXPECT_TRUE(
            waitFor([&] { return m_sheet->phase() != vantyr::DuplicatesView::Phase::searching; }));
        return *m_sheet;
    }

    void closeSheet() { m_sheet.reset(); }

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return vantyr::testing::waitUntil(condition, timeoutMs);
    }

    static vantyr::DuplicateCopy copyAt(const QString& path, qint64 size = 0)
    {
        vantyr::DuplicateCopy copy;
        copy.url = vantyr::FileURL::fromPath(path);
        copy.fileSize = size;
        copy.canTrash = true;
        return copy;
    }

    QList<QPair<QString, QList<QUrl>>> opened;
    std::unique_ptr<vantyr::FontLibraryViewModel> m_model;
    std::unique_ptr<vantyr::DuplicatesView> m_sheet;
};
