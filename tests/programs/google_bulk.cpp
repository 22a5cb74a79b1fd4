// The program's Google Fonts service downloading the whole library of the catalogue in the data
// folder, as "Download Entire Library" does: it prints "progress <done>/<total>" as files arrive
// and "done" at the end. The kill tests end it at any moment.
#include "googlefonts/GoogleFontsService.h"

#include <QCoreApplication>
#include <cstdio>

using namespace vantyr;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GoogleFontsService& service = GoogleFontsService::shared();
    service.loadCatalogNowIfNeeded();
    QObject::connect(&service, &GoogleFontsService::bulkProgressChanged, &app, [&service, &app] {
        if (const auto& progress = service.bulkProgress()) {
            std::printf("progress %lld/%lld\n", qlonglong(progress->done),
                        qlonglong(progress->total));
        } else {
            std::puts("done");
            app.quit();
        }
        std::fflush(stdout);
    });
    service.downloadEntireLibrary();
    return app.exec();
}
