#pragma once

// With VANTYR_TRACE_START=1 the program writes to stderr when each stage of its start begins and
// ends, with the thread it runs on, so that the stages of a start can be laid out on a timeline
// from outside: "vantyr: start <stage> <begin|end|at> <microseconds since the epoch> thread
// <id>". Without it a mark costs one load of a flag.
namespace vantyr::StartTrace {

bool enabled();
// One moment of the start.
void mark(const char* stage, const char* what = "at");

// Marks the beginning of a stage and, when it goes, its end.
class Span {
public:
    explicit Span(const char* stage);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    const char* m_stage;
};

} // namespace vantyr::StartTrace
