#pragma once

namespace vantyr::StartTrace {

// With VANTYR_TRACE_START=1 the program writes each step of its start to the standard error as
// "vantyr: start: <step> at <ms> ms since the epoch" (to a tenth of a millisecond), so that the
// time between the steps of a start can be read from outside beside the first frame's trace.
// Costs one check of a cached flag otherwise.
void mark(const char* step);

} // namespace vantyr::StartTrace
