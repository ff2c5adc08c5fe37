// MemoryError with the engine's own account of what a computation needs,
// for the calls whose memory grows faster than their input (dense modal
// work, response spectra): the engine throws vlx_base::OutOfMemory and the
// method raises it here, with the interpreter lock held again.
#pragma once
#include <utility>

#include "base/out_of_memory.hpp"
#include "py/binding/ref.hpp"

namespace vantelorix {

template <class F>
auto raising_memory_error(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const vlx_base::OutOfMemory& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
    throw vlx_py::PyErrSet{};
  }
}

}  // namespace vantelorix
