// Python classes of typed combinations and envelopes (`Combination`,
// `Envelope`), of typed-envelope results (`NodeEnvelope`, `EffortEnvelope`),
// and the bodies of the `Results` methods that combine and envelope.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "analysis/statics/result_db.hpp"
#include "analysis/statics/typed_envelope.hpp"
#include "py/binding/args.hpp"
#include "py/statics/results.hpp"

namespace vantelorix {

struct PyEnvelope {
  vlx_analysis::statics::TypedEnvelope env;
  static PyTypeObject* py_type();
};

struct PyCombination {
  vlx_analysis::statics::TypedCombination comb;
  static PyTypeObject* py_type();
};

// Entry position by node or bar id (the first entry of a repeated id), built
// once with the object so that `at` finds an entry in constant time.
using EntryIndex = std::unordered_map<int64_t, size_t>;

struct PyNodeEnvelope {
  vlx_analysis::statics::NodeEnvelope env;
  EntryIndex index;
  explicit PyNodeEnvelope(vlx_analysis::statics::NodeEnvelope e);
  static PyTypeObject* py_type();
};

struct PyEffortEnvelope {
  vlx_analysis::statics::EffortEnvelope env;
  EntryIndex index;
  explicit PyEffortEnvelope(vlx_analysis::statics::EffortEnvelope e);
  static PyTypeObject* py_type();
};

// A term's source-kind word, ASCII case-insensitive; raises ValueError
// "unknown result-ref kind '{}' (case/comb/env/etat/phasage/spectre/historique)".
vlx_analysis::statics::ResultRefKind parse_result_ref(std::string_view word);

// "effort:<comp>", "depla:<dof>" or "reaction:<dof>"; raises ValueError.
vlx_analysis::statics::PrivilegedComponent parse_privileged(std::string_view text);

// Results.combine($self, terms)
PyObject* results_combine(const PyResults& self, vlx_py::Args& a);
// Results.envelope($self, combos)
PyObject* results_envelope(const PyResults& self, vlx_py::Args& a);
// Results.eval_node_envelope($self, env)
PyObject* results_eval_node_envelope(const PyResults& self, vlx_py::Args& a);
// Results.eval_effort_envelope($self, env)
PyObject* results_eval_effort_envelope(const PyResults& self, vlx_py::Args& a);

}  // namespace vantelorix
