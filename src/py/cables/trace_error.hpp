// ValueError carrying the iteration trace of a run that did not converge:
// the texts of those failures say "trace attached", and the trace is the
// exception's attribute `trace` (a list of floats).
#pragma once
#include <string>
#include <vector>

namespace vantelorix {

// Raises ValueError(text); with a non-empty trace, the exception carries it
// as `trace`.
[[noreturn]] void raise_with_trace(const std::string& text, const std::vector<double>& trace);

}  // namespace vantelorix
