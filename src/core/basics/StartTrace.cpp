#include "basics/StartTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace vantyr::StartTrace {

bool enabled()
{
    static const bool on = [] {
        const char* value = std::getenv("VANTYR_TRACE_START");
        return value && *value && *value != '0';
    }();
    return on;
}

void mark(const char* stage, const char* what)
{
    if (!enabled()) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    // One write per line, so that lines of threads marking at once do not mix.
    std::fprintf(stderr, "vantyr: start %s %s %lld thread %d\n", stage, what, micros,
                 static_cast<int>(::gettid()));
}

Span::Span(const char* stage)
    : m_stage(stage)
{
    mark(m_stage, "begin");
}

Span::~Span()
{
    mark(m_stage, "end");
}

} // namespace vantyr::StartTrace
