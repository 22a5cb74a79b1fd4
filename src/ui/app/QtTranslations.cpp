/*
 * Keeps at most one Russian translator for Qt's own texts installed, and replaces or removes it
 * whenever the interface language changes.
 */
#include "ui/app/QtTranslations.h"

#include "system/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantyr::QtTranslations {

namespace {

// Returns a reference so that `apply` can replace the pointer; null means that no translator is
// installed.
QTranslator*& translator()
{
    static QTranslator* t = nullptr;
    return t;
}

void apply(AppLanguage language)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // The old translator goes first, so a failed load below leaves Qt's built-in texts.
    if (QTranslator* old = translator()) {
        QCoreApplication::removeTranslator(old);
        delete old;
        translator() = nullptr;
    }
    if (language != AppLanguage::russian) {
        return;
    }
    auto* next = new QTranslator(app);
    if (!next->load(QStringLiteral("qtbase_ru"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete next;
        return;
    }
    QCoreApplication::installTranslator(next);
    translator() = next;
}

} // namespace

void install()
{
    LocalizationManager& manager = LocalizationManager::shared();
    // Repeated calls apply the language again but connect only once. The application object must
    // exist by the first call, as it is the connection's context.
    static bool connected = false;
    if (!connected) {
        connected = true;
        QObject::connect(&manager, &LocalizationManager::languageChanged,
                         QCoreApplication::instance(),
                         [](AppLanguage language) { apply(language); });
    }
    apply(manager.currentLanguage());
}

bool isRussianInstalled()
{
    return translator() != nullptr;
}

} // namespace vantyr::QtTranslations
