#pragma once

#include <QLoggingCategory>

// The program's log channels. Each is a Qt logging category named "vantyr.<channel>"; lines go to
// stderr (and the journal when run from a desktop session). Levels: debug -> qCDebug,
// info -> qCInfo, error -> qCWarning, fault -> qCCritical.
namespace vantyr::Logger {

const QLoggingCategory& scanner();
const QLoggingCategory& parser();
const QLoggingCategory& activation();
const QLoggingCategory& persistence();
const QLoggingCategory& ui();
const QLoggingCategory& fileWatcher();
const QLoggingCategory& app();
const QLoggingCategory& update();
const QLoggingCategory& pack();
const QLoggingCategory& googleFonts();

// Debug lines are off unless QT_LOGGING_RULES turns them on.
void installDefaultRules();

} // namespace vantyr::Logger

#define VLOG_DEBUG(channel, ...) qCDebug(channel, __VA_ARGS__)
#define VLOG_INFO(channel, ...) qCInfo(channel, __VA_ARGS__)
#define VLOG_ERROR(channel, ...) qCWarning(channel, __VA_ARGS__)
#define VLOG_FAULT(channel, ...) qCCritical(channel, __VA_ARGS__)
