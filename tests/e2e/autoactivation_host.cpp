// A small window that holds the auto-activation settings sections with the real service behind
// them, for the end-to-end check until the settings window hosts them. Usage:
//   e2e_autoactivation_host FONT_FILE...
// The files make up the library that requests are answered from.
#include "autoactivation/AutoActivationService.h"
#include "fonts/FontParser.h"
#include "platform/FileURL.h"
#include "platform/Localization.h"
#include "platform/Logging.h"
#include "ui/app/Style.h"
#include "ui/settings/AutoActivationSettingsContent.h"

#include <QApplication>
#include <QScrollArea>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantyr"));
    vantyr::Logger::installDefaultRules();
    vantyr::Theme::apply();

    QList<QUrl> files;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        files << vantyr::FileURL::fromPath(argument);
    }
    vantyr::AutoActivationService& service = vantyr::AutoActivationService::shared();
    service.updateLibrary(vantyr::FontParser::parseAll(files), {}, {});
    service.start();

    QScrollArea window;
    window.setWindowTitle(vantyr::L("Auto-Activation"));
    window.setWidgetResizable(true);
    window.setWidget(new vantyr::AutoActivationSettingsContent());
    window.resize(640, 760);
    window.show();
    return app.exec();
}
