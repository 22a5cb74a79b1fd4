#pragma once

#include "GridTestSupport.h"

#include "basics/FileURL.h"
#include "googlefonts/GoogleFontsService.h"
#include "persistence/PersistenceService.h"
#include "support/LocalHttpServer.h"
#include "ui/cardgrid/GoogleCardItem.h"

#include <QEnterEvent>

// Google cards and the catalogue area against a local server that hands out real fonts: each
// family's files are served under /fonts/<Family>-<n>.ttf from a few Debian faces.
class GoogleUiTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // A service an earlier test of this program made keeps that test's store folder, which is
        // gone: this test's downloads would make it again outside this test's home.
        vantyr::GoogleFontsService::resetSharedForTesting();
        server = std::make_unique<vantyr::testing::LocalHttpServer>();
    }

    void TearDown() override
    {
        grid.reset();
        model.reset();
        vantyr::GoogleFontsService::resetSharedForTesting();
        server.reset();
        GridTest::TearDown();
    }

    vantyr::GoogleFontsService& service() { return vantyr::GoogleFontsService::shared(); }

    static vantyr::testing::LocalHttpServer::Response fontFile(int index, bool held = false)
    {
        static const QStringList faces = {
            QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
            QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("DejaVuSansMono.ttf")};
        vantyr::testing::LocalHttpServer::Response response{
            200, vantyr::testing::debianFontBytes(faces.at(index % faces.size()))};
        response.held = held;
        return response;
    }

    static QString path(const QString& family, int file)
    {
        QString name = family;
        name.remove(QLatin1Char(' '));
        return QStringLiteral("/fonts/%1-%2.ttf").arg(name).arg(file);
    }

    // A static family of `files` files (regular, then 100, 200, ...) with `styles` catalogue
    // weights, served unless `served` is false.
    vantyr::GoogleFont family(const QString& name, int files = 1, int styles = 0,
                              bool served = true, bool held = false)
    {
        vantyr::GoogleFont font;
        font.family = name;
        font.category = QStringLiteral("Sans Serif");
        font.subsets = {QStringLiteral("latin")};
        font.license = QStringLiteral("SIL Open Font License, 1.1");
        for (int i = 0; i < std::max(files, styles); ++i) {
            font.weights.append(i == 0 ? QStringLiteral("regular") : QString::number(100 * i));
        }
        for (int i = 0; i < files; ++i) {
            if (served) {
                server->serve(path(name, i), fontFile(i, held));
            }
            font.staticFiles.append(server->url(path(name, i)));
        }
        return font;
    }

    void publish(const QList<vantyr::GoogleFont>& families)
    {
        vantyr::GoogleFontsCatalog catalog;
        catalog.version = 1;
        catalog.count = families.size();
        catalog.families = families;
        service().apply(catalog);
    }

    // The shipped catalogue with every file address moved to the local server (which answers
    // 404 unless a test serves the path), so that nothing here reaches the internet.
    vantyr::GoogleFontsCatalog localCatalogue()
    {
        QFile shipped(vantyr::shippedGoogleFontsCatalogPath());
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        auto catalog = vantyr::GoogleFontsCatalog::fromJson(shipped.readAll());
        EXPECT_TRUE(catalog.ok());
        const auto move = [this](QList<QUrl>& urls) {
            for (QUrl& url : urls) {
                url.setScheme(QStringLiteral("http"));
                url.setHost(QStringLiteral("127.0.0.1"));
                url.setPort(server->port());
            }
        };
        for (vantyr::GoogleFont& font : catalog->families) {
            move(font.staticFiles);
            move(font.variableFiles);
        }
        return *catalog;
    }

    // Puts the local catalogue where the service looks first: the data folder.
    void writeLocalCatalogue()
    {
        const QString path =
            vantyr::FileURL::path(vantyr::PersistenceService::shared().appFolderURL()) +
            QStringLiteral("/google_fonts_catalog.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(localCatalogue().toJsonBytes());
    }

    // The preview family of `font`, fetched into the service's cache.
    std::optional<vantyr::FontFamily> fetchPreview(const vantyr::GoogleFont& font)
    {
        bool arrived = false;
        std::optional<vantyr::FontFamily> result;
        service().previewFamily(font, std::nullopt, [&](std::optional<vantyr::FontFamily> f) {
            result = std::move(f);
            arrived = true;
        });
        EXPECT_TRUE(vantyr::testing::waitUntil([&] { return arrived; }));
        return result;
    }

    // The card of `grid` that shows the catalogue's family `family`; none when none does.
    static vantyr::GoogleCardItem* card(const vantyr::FontCollectionGrid& grid,
                                        const QString& family)
    {
        for (vantyr::NativeCardItem* c : grid.visibleCards()) {
            auto* google = static_cast<vantyr::GoogleCardItem*>(c);
            if (google->googleFont() && google->googleFont()->family == family) {
                return google;
            }
        }
        return nullptr;
    }

    static void hover(QWidget* widget, bool enter)
    {
        if (enter) {
            QEnterEvent event(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QCoreApplication::sendEvent(widget, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &event);
        }
    }

    std::unique_ptr<vantyr::testing::LocalHttpServer> server;
};
