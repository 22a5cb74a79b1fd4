#pragma once

#include "basics/FileURL.h"
#include "ui/app/ShellTestSupport.h"
#include "ui/sidebar/SidebarView.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

// A sidebar on a library model of its own, in a window of the sidebar's width, with source
// folders made of copies of Debian's fonts.
class SidebarTest : public ShellTest {
protected:
    void TearDown() override
    {
        m_window.reset();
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

    vantyr::SidebarView& sidebar()
    {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_window->resize(260, 720);
            auto* layout = new QVBoxLayout(m_window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            m_sidebar = new vantyr::SidebarView(model(), m_window.get());
            layout->addWidget(m_sidebar);
            m_window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
            EXPECT_TRUE(vantyr::testing::activateWindow(m_window->windowHandle()));
        }
        return *m_sidebar;
    }

    // Copies DejaVu files into `relative` paths under a folder of the test; returns its URL.
    QUrl fontFolder(const QString& name, const QList<QPair<QString, QString>>& files)
    {
        const QString root = env().path(name);
        QDir().mkpath(root);
        for (const auto& [relative, dejaVu] : files) {
            const QString target = root + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(target).absolutePath());
            EXPECT_TRUE(
                QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + dejaVu, target))
                << qPrintable(target);
        }
        return vantyr::FileURL::fromFolderPath(root);
    }

    // Adds a source and waits until the library has been rebuilt with it.
    void addSource(const QUrl& folder)
    {
        QSignalSpy rebuilt(&model(), &vantyr::FontLibraryViewModel::libraryRebuilt);
        model().addFolder(folder);
        ASSERT_TRUE(vantyr::testing::waitUntil([&] { return rebuilt.count() > 0; }, 20000));
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return vantyr::testing::waitUntil(condition);
    }

    std::unique_ptr<vantyr::FontLibraryViewModel> m_model;
    std::unique_ptr<QWidget> m_window;
    vantyr::SidebarView* m_sidebar = nullptr;
};
