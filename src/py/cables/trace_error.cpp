/*
 * Turns a failure text and its iteration values into a Python ValueError, building the list only
 * when there are values.
 */
#include "py/cables/trace_error.hpp"

#include "py/binding/args.hpp"
#include "py/binding/error.hpp"
#include "py/binding/ref.hpp"

namespace vantelorix {

using namespace vlx_py;

void raise_with_trace(const std::string& text, const std::vector<double>& trace) {
  if (trace.empty()) raise_value_error(text);
  Ref list = Ref::steal(py_f64_list(trace));
  if (!list) throw PyErrSet{};
  raise_value_error_with(text, "trace", std::move(list));
}

}  // namespace vantelorix
