/*
 * Writes one timestamped line per start step to the standard error, when the environment asks for
 * it.
 */
#include "ui/kit/StartTrace.h"

#include <QtGlobal>
#include <chrono>
#include <cstdio>

namespace vantyr::StartTrace {

void mark(const char* step)
{
    // Read once, at the first call; a later change goes unnoticed.
    static const bool enabled = qEnvironmentVariableIntValue("VANTYR_TRACE_START") == 1;
    if (!enabled) {
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    std::fprintf(stderr, "vantyr: start: %s at %.1f ms since the epoch\n", step, ms);
    std::fflush(stderr);
}

} // namespace vantyr::StartTrace
