// The stored-results family's methods of `Model` (signatures and docstrings).
#include "py/io/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/io/stored_results.hpp"

namespace vantelorix {

using namespace vlx_py;

// The array is static, so the returned span stays valid after the call. It has no empty closing
// entry because the span carries the length, which lets the caller join several runs.
std::span<const PyMethodDef> io_stored_results_methods() {
  static const PyMethodDef methods[] = {
    method<"results_to_json($self, results, generator=\"vantelorix\", note=\"\")\n--\n\n"
           "**INF-4 results store.** Serialize the solved results to a JSON string (round-trips via\n"
           "`results_from_json`). `generator`/`note` are recorded as provenance.",
           model_results_to_json>(),
  };
  return methods;
}

}  // namespace vantelorix
