/*
 * Defines the log channels, each a function around one Qt category, and the default rule that
 * silences their debug lines.
 */
#include "basics/Logging.h"

namespace vantyr::Logger {

// `name` must be a string literal, since it is joined to the prefix at compile time. The static is
// built on the first call, so a channel works even during static initialisation.
#define VANTYR_CHANNEL(fn, name)                                                                   \
    const QLoggingCategory& fn()                                                                   \
    {                                                                                              \
        static const QLoggingCategory category("vantyr." name, QtInfoMsg);                         \
        return category;                                                                           \
    }

VANTYR_CHANNEL(scanner, "scanner")
VANTYR_CHANNEL(parser, "parser")
VANTYR_CHANNEL(activation, "activation")
VANTYR_CHANNEL(persistence, "persistence")
VANTYR_CHANNEL(ui, "ui")
VANTYR_CHANNEL(fileWatcher, "fileWatcher")
VANTYR_CHANNEL(app, "app")
VANTYR_CHANNEL(update, "update")
VANTYR_CHANNEL(pack, "pack")
VANTYR_CHANNEL(googleFonts, "googlefonts")

#undef VANTYR_CHANNEL

void installDefaultRules()
{
    // Rules from the environment leave this one unset; the shared prefix lets one pattern cover
    // every channel.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        QLoggingCategory::setFilterRules(QStringLiteral("vantyr.*.debug=false"));
    }
}

} // namespace vantyr::Logger
